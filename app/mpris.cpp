// SPDX-License-Identifier: MIT
#include "app/mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>

namespace corvane::radio {

namespace {
// Shows the radio on the session bus as a media player. Two adaptors hang on one Mpris object:
// what a client reads comes mostly from the NowPlaying held there, and a client's command leaves
// as one of that object's signals, for its owner to act on. start() exports the object and claims
// a name. update() stores the state at any time, but tells the bus about changes after start() has
// succeeded.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
}  // namespace

// QtDBus exports the properties and public slots under their C++ names, within the interface named
// in Q_CLASSINFO. Renaming one changes what clients see.
class MprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ none)
  Q_PROPERTY(QStringList SupportedMimeTypes READ none)
 public:
  explicit MprisRoot(Mpris* player) : QDBusAbstractAdaptor(player), player_(player) {}
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("Corvane Radio"); }
  QString desktopEntry() const { return QGuiApplication::desktopFileName(); }
  QStringList none() const { return {}; }

 public slots:
  void Raise() { emit player_->raiseRequested(); }
  void Quit() { emit player_->quitRequested(); }

 private:
  // Also the parent, which deletes this adaptor, so the pointer stays valid for every call from
  // the bus.
  Mpris* player_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ canTune)
  Q_PROPERTY(bool CanGoPrevious READ canTune)
  Q_PROPERTY(bool CanPlay READ yes)
  Q_PROPERTY(bool CanPause READ yes)
  Q_PROPERTY(bool CanSeek READ no)
  Q_PROPERTY(bool CanControl READ yes)
 public:
  explicit MprisPlayer(Mpris* player) : QDBusAbstractAdaptor(player), player_(player) {}
  QString playbackStatus() const { return player_->playbackStatus(); }
  // Serves the current, minimum and maximum rate alike: equal limits tell a client that the speed
  // cannot be changed.
  double rate() const { return 1.0; }
  QVariantMap metadata() const { return player_->metadata(); }
  qlonglong position() const { return player_->position(); }
  bool canTune() const { return player_->now().canTune; }
  bool yes() const { return true; }
  bool no() const { return false; }

 public slots:
  void Next() { emit player_->nextRequested(); }
  void Previous() { emit player_->previousRequested(); }
  void Pause() { emit player_->pauseRequested(); }
  void PlayPause() { emit player_->playPauseRequested(); }
  void Stop() { emit player_->stopRequested(); }
  void Play() { emit player_->playRequested(); }
  // A broadcast cannot be sought; MPRIS asks for these to be there all the same.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);

 private:
  Mpris* player_;
};

Mpris::Mpris(QObject* parent) : QObject(parent) {
  // Being children of this object is what lets ExportAdaptors in start() find both adaptors, and
  // what frees them.
  new MprisRoot(this);
  new MprisPlayer(this);
}

Mpris::~Mpris() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kPath);
  bus.unregisterService(service_);
}

bool Mpris::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object goes up before the name, so a client that sees the name appear already finds
  // something to ask.
  if (!bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors)) return false;
  // A second radio takes a name of its own, as MPRIS has players do.
  service_ = QStringLiteral("org.mpris.MediaPlayer2.corvane_radio");
  if (!bus.registerService(service_)) {
    // Process 4321 gets the ending ".instance4321"; the word is needed because a part of a bus
    // name may not begin with a digit.
    service_ += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(service_)) {
      // Takes the object back, as the destructor does nothing while registered_ is false.
      bus.unregisterObject(kPath);
      service_.clear();
      return false;
    }
  }
  registered_ = true;
  return true;
}

QString Mpris::playbackStatus() const {
  switch (now_.status) {
    case Status::Playing:
      return QStringLiteral("Playing");
    case Status::Paused:
      return QStringLiteral("Paused");
    case Status::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

QVariantMap Mpris::metadata() const {
  QVariantMap map;
  // Channel 0 counts as a channel; a negative one yields the track id alone, with the path MPRIS
  // keeps for "no track".
  if (now_.channel < 0) {
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/"
                                                                  "TrackList/NoTrack"))));
    return map;
  }
  // Channel 12 with song 3 gives /org/corvane/radio/channel12/song3. The wrapper type makes it
  // travel as an object path, not as a string.
  map.insert(
      QStringLiteral("mpris:trackid"),
      QVariant::fromValue(QDBusObjectPath(
          QStringLiteral("/org/corvane/radio/channel%1/song%2").arg(now_.channel).arg(now_.song))));
  // MPRIS defines the artist as a list, even for one name.
  if (!now_.artist.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{now_.artist});
  if (!now_.title.isEmpty()) map.insert(QStringLiteral("xesam:title"), now_.title);
  map.insert(QStringLiteral("xesam:album"),
             now_.channelName.isEmpty() ? QString::number(now_.channel) : now_.channelName);
  if (!now_.artUrl.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), now_.artUrl);
  // A length of zero or less is left out. Widening comes before multiplying: 2148 seconds make
  // 2,148,000,000 microseconds, already too many for a 32-bit int.
  if (now_.lengthSeconds > 0)
    map.insert(QStringLiteral("mpris:length"), qlonglong{now_.lengthSeconds} * 1'000'000);
  return map;
}

qlonglong Mpris::position() const {
  // Microseconds, with a negative position held at 0: 83.5 seconds give 83,500,000.
  return static_cast<qlonglong>(std::max(0.0, now_.positionSeconds) * 1e6);
}

void Mpris::update(const NowPlaying& now) {
  const NowPlaying was = now_;
  // Must precede the calls below, since playbackStatus() and metadata() read now_; the copy above
  // keeps the old values to compare with.
  now_ = now;
  if (!registered_) return;
  QVariantMap changed;
  if (was.status != now.status) changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
  // Metadata is a single property, so one differing field sends the whole map. A field newly used
  // in metadata() must be compared here too, or its change goes unannounced. The position is not
  // compared: a call that only moves it sends nothing, and clients read it when they want it.
  if (was.channel != now.channel || was.channelName != now.channelName ||
      was.artist != now.artist || was.title != now.title ||
      was.lengthSeconds != now.lengthSeconds || was.song != now.song || was.artUrl != now.artUrl)
    changed.insert(QStringLiteral("Metadata"), metadata());
  if (was.canTune != now.canTune) {
    changed.insert(QStringLiteral("CanGoNext"), now.canTune);
    changed.insert(QStringLiteral("CanGoPrevious"), now.canTune);
  }
  if (!changed.isEmpty()) propertiesChanged(kPlayerInterface, changed);
}

// QtDBus does not send this signal for an adaptor's properties by itself. The last argument would
// list properties changed without their new value; it is empty because the values are in the map.
void Mpris::propertiesChanged(const QString& interface, const QVariantMap& changed) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << interface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace corvane::radio

#include "mpris.moc"
