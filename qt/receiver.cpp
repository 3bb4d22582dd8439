// SPDX-License-Identifier: MIT
// corvane::Receiver, the Receiver's side.
//
// The control answers nothing directly: a command returns once written, and its reply comes
// later as an event, matched to nothing. A Receiver gives each request a future that the next
// reply of its kind fulfils, with a deadline, and turns the control's way of reporting
// (ControlError events, failures of a call, a port that hangs up) into one error signal.
// Calls and events cross between this thread and the control's (control_thread.h) only as
// queued closures, so nothing here is touched by two threads at once.

#include "qt/receiver.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <list>

#include "automation/conversions.h"
#include "automation/dispatch.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "qt/control_thread.h"
#include "qt/values.h"

namespace corvane {

using qt::ControlThread;
using qt::Snapshot;

// ---- Error and the reply types -----------------------------------------------------------------

QString Error::toString() const {
  return QStringLiteral("%1: %2 (%3)").arg(number_).arg(description_, source_);
}

const char* Error::what() const noexcept {
  what_ = description_.toUtf8();
  return what_.constData();
}

namespace {
template <typename T>
QVariant valueOf(const std::optional<T>& v) {
  return v ? QVariant::fromValue(*v) : QVariant();
}
}  // namespace

QVariant PowerUpReply::lastDoingValue() const {
  return valueOf(lastDoing);
}
QVariant PowerUpReply::lastAudioServiceValue() const {
  return valueOf(lastAudioService);
}
QVariantMap ChipsetInfo::values() const {
  QVariantMap out;
  const std::pair<const char*, const std::optional<QString>*> fields[] = {
      {"CBM_Version", &cbmVersion},     {"CBM_Date", &cbmDate},
      {"XMSTK_Version", &xmstkVersion}, {"XMSTK_Date", &xmstkDate},
      {"SDEC_Version", &sdecVersion},   {"SDEC_Date", &sdecDate}};
  for (const auto& [name, value] : fields)
    if (*value) out.insert(QString::fromLatin1(name), **value);
  return out;
}
QVariant TuneReply::channelValue() const {
  return valueOf(channel);
}
QVariant ChannelInfo::nameValue() const {
  return valueOf(name);
}
QVariant ChannelInfo::genreValue() const {
  return valueOf(genre);
}
QVariant ChannelInfo::artistValue() const {
  return valueOf(artist);
}
QVariant ChannelInfo::titleValue() const {
  return valueOf(title);
}
QVariant ExtendedChannelInfo::artistValue() const {
  return valueOf(artist);
}
QVariant ExtendedChannelInfo::titleValue() const {
  return valueOf(title);
}
QVariant LabelUpdate::textValue() const {
  return valueOf(text);
}
QVariant ArtistTitleUpdate::artistValue() const {
  return valueOf(artist);
}
QVariant ArtistTitleUpdate::titleValue() const {
  return valueOf(title);
}
QVariant SongTime::elapsedValue() const {
  return valueOf(elapsed);
}
QVariant SongTime::durationValue() const {
  return valueOf(duration);
}
QVariant SongTime::remainingValue() const {
  return valueOf(remaining);
}
QVariant SongTime::endTimeValue() const {
  return valueOf(endTime);
}
QVariant ProgressInfo::secondsLeftValue() const {
  return valueOf(secondsLeft);
}
QVariant ProgressInfo::percentValue() const {
  return valueOf(percent);
}

// ---- ReceiverPrivate ---------------------------------------------------------------------------

namespace {

// How often a lost device's path is looked for: a few times a second, no faster.
constexpr int kWatchIntervalMs = 250;
// The port a device path is mapped to on the control's thread; the thread is the
// Receiver's alone, so any number serves.
constexpr int16_t kMappedPort = 1;

QString errorSource(const char* member) {
  return QString::fromLatin1(member);
}

Error failureError(const Failure& f, const QString& source) {
  return Error(f.number(), QString::fromStdString(f.description()), source);
}

QString eventName(int32_t id) {
  static const char* const names[] = {
      "",
      "respPoweredOn",
      "respGetChipsetInfo",
      "respPoweredOff",
      "respChannelChanged",
      "respMuteSet",
      "respExtendedChannelInfo",
      "respChannelInfo",
      "respRadioID",
      "respExtendedSignalQuality",
      "respLabelChangeMonitored",
      "respMonitorChannelName",
      "respMonitorChannelGenre",
      "respMonitorArtistTitle",
      "respMonitorExtendedArtist",
      "respMonitorExtendedTitle",
      "respMonitorSongTime",
      "respActivationIndicated",
      "respDeactivationIndicated",
      "respFatalError",
      "respUnknown",
      "respRAW",
      "respRAWALL",
      "Sending",
      "respSingle",
      "ProgressInformation",
      "ControlError",
  };
  return id > 0 && id < int32_t(std::size(names)) ? QString::fromLatin1(names[id])
                                                  : QString::number(id);
}

// Hex text as the control reads it: pieces of hex digits separated by spaces, each 0-255.
bool isHexText(const QString& hex) {
  bool any = false;
  for (const QString& piece : hex.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint value = piece.toUInt(&ok, 16);
    if (!ok || value > 255) return false;
    for (QChar c : piece)
      if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return false;
    any = true;
  }
  return any;
}

bool portIsOpen(Component& control, int16_t port) {
  std::vector<Variant> args{Variant(port)};
  return toBool(invoke(control, dispid::isCommOpen, args)) != 0;
}

QString byteRange(const char* what, int value) {
  return QStringLiteral("%1 must lie in 0-255, not %2").arg(QLatin1String(what)).arg(value);
}

}  // namespace

class ReceiverPrivate : public qt::ControlListener {
 public:
  explicit ReceiverPrivate(Receiver* receiver);
  ~ReceiverPrivate() override;

  // A request: `write` runs on the control's thread and may throw a Failure; its result
  // fulfils the future of a request without a reply. A request with a reply event waits for
  // that event, at most replyTimeout.
  using Write = std::function<QVariant(Component&)>;
  template <typename T>
  QFuture<T> request(const char* source, int32_t replyEvent, Write write, QString invalid = {},
                     int channel = -1);

  void opened(quint64 id, bool ok, const std::vector<Error>& errors, const QString& watchPath,
              bool restoring);
  void portLost(const Error& why);
  void watchTick();
  void reopen();
  void restore();
  void setState(Receiver::ConnectionState state);
  void cancelAll(const QString& why, bool report);
  void shutdown();

  void controlEvent(int32_t id, const QVariant& typed) override;
  void controlEventNamed(const QString& name, const QVariantMap& params) override;
  void controlState(const Snapshot& state) override;

  void emitEvent(int32_t id, const QVariant& v);
  void refreshLabels();
  void songReported(const SongTime& t);
  int songElapsed() const;

  // What open() needs, worked out from the device text.
  struct Port {
    int16_t number = kMappedPort;
    QString path;  // empty: a port number, mapped by the control itself
  };
  Port port() const;
  Write openWrite(bool restoring, quint64 id);

  struct Pending {
    quint64 id = 0;
    int32_t replyEvent = 0;
    int channel = -1;
    QString source;
    QTimer* timer = nullptr;
    std::function<void(const QVariant&)> fulfil;
    std::function<void(const Error&)> fail;
  };
  std::list<Pending>::iterator findPending(quint64 id);
  void fulfil(std::list<Pending>::iterator it, const QVariant& value);
  void fail(std::list<Pending>::iterator it, const Error& error, bool report);
  void report(const Error& error) { emit q->errorOccurred(error); }
  void reportLater(const Error& error);

  Receiver* q;
  QThread thread;
  qt::Outbox outbox;
  ControlThread* control;

  QString device;
  Receiver::ConnectionState state = Receiver::Closed;
  bool autoReconnect = false;
  int replyTimeout = Receiver::kDefaultReplyTimeout;

  bool powered = false;
  bool channelReported = false;
  int channel = Receiver::NoChannel;
  QString channelName, genre, artist, title, radioId;
  QString baseArtist, baseTitle;  // as the control stores them
  QString extArtist, extTitle;    // the receiver's long forms, for extChannel
  int extChannel = Receiver::NoChannel;
  bool muted = false;
  SignalQuality quality;

  bool songKnown = false;
  int songChannel = Receiver::NoChannel;
  int songElapsedAtReport = 0;
  int songDuration = 0;
  QElapsedTimer songClock;
  QTimer songTicker;
  QString songStart, songEnd;
  int songTotal = 0;

  std::list<Pending> pending;
  quint64 nextId = 0;

  // What a reconnect issues again.
  std::function<void()> restorePowerUp, restoreTune, restoreMonitor;
  QString watchPath;
  QTimer watchTimer;
  bool reopening = false;

  // Signals may be connected from any thread.
  std::atomic<int> connections[eventid::ControlError + 1] = {};
  std::atomic<int> namedConnections = 0;
};

ReceiverPrivate::ReceiverPrivate(Receiver* receiver)
    : q(receiver), outbox(receiver, *this), control(new ControlThread(outbox, *this)) {
  thread.setObjectName(QStringLiteral("corvane control"));
  control->moveToThread(&thread);
  thread.start();
  control->post([this, c = control] {
    c->createControl();
    if (c->creationError().number() != 0) {
      Error e = c->creationError();
      outbox.push([this, e] { report(e); });
    }
  });
  songTicker.setInterval(1000);
  QObject::connect(&songTicker, &QTimer::timeout, q, [this] {
    emit q->songProgressChanged();
    if (songElapsed() >= songDuration) songTicker.stop();
  });
  watchTimer.setInterval(kWatchIntervalMs);
  QObject::connect(&watchTimer, &QTimer::timeout, q, [this] { watchTick(); });
}

ReceiverPrivate::~ReceiverPrivate() {
  shutdown();
}

void ReceiverPrivate::shutdown() {
  if (!control) return;
  watchTimer.stop();
  songTicker.stop();
  cancelAll(QStringLiteral("The receiver was destroyed"), false);
  control->post([c = control] {
    c->endControl();
    QThread::currentThread()->quit();
  });
  thread.wait();
  delete control;
  control = nullptr;
}

std::list<ReceiverPrivate::Pending>::iterator ReceiverPrivate::findPending(quint64 id) {
  return std::find_if(pending.begin(), pending.end(),
                      [id](const Pending& p) { return p.id == id; });
}

void ReceiverPrivate::fulfil(std::list<Pending>::iterator it, const QVariant& value) {
  Pending p = std::move(*it);
  pending.erase(it);
  delete p.timer;
  p.fulfil(value);
}

void ReceiverPrivate::fail(std::list<Pending>::iterator it, const Error& error, bool toSignal) {
  Pending p = std::move(*it);
  pending.erase(it);
  delete p.timer;
  p.fail(error);
  if (toSignal) report(error);
}

void ReceiverPrivate::reportLater(const Error& error) {
  QMetaObject::invokeMethod(
      q, [this, error] { report(error); }, Qt::QueuedConnection);
}

void ReceiverPrivate::cancelAll(const QString& why, bool toSignal) {
  while (!pending.empty()) {
    const QString source = pending.front().source;
    fail(pending.begin(), Error(Error::RequestCancelled, why, source), toSignal);
  }
}

template <typename T>
QFuture<T> ReceiverPrivate::request(const char* member, int32_t replyEvent, Write write,
                                    QString invalid, int forChannel) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  const QString source = errorSource(member);
  Pending p;
  p.id = ++nextId;
  p.replyEvent = replyEvent;
  p.channel = forChannel;
  p.source = source;
  p.fulfil = [promise](const QVariant& value) {
    if constexpr (!std::is_void_v<T>)
      promise->addResult(value.value<T>());
    else
      (void)value;
    promise->finish();
  };
  p.fail = [promise](const Error& e) {
    promise->setException(e);
    promise->finish();
  };
  if (!invalid.isEmpty()) {
    const Error e(Error::InvalidArgument, invalid, source);
    p.fail(e);
    reportLater(e);
    return future;
  }
  const quint64 id = p.id;
  if (replyEvent != 0) {
    p.timer = new QTimer(q);
    p.timer->setSingleShot(true);
    QObject::connect(p.timer, &QTimer::timeout, q, [this, id, replyEvent, source] {
      auto it = findPending(id);
      if (it == pending.end()) return;
      fail(it,
           Error(Error::ReplyTimeout,
                 QStringLiteral("No %1 came within %2 ms")
                     .arg(eventName(replyEvent))
                     .arg(replyTimeout),
                 source),
           true);
    });
    p.timer->start(replyTimeout);
  }
  pending.push_back(std::move(p));
  control->post([this, c = control, id, replyEvent, source, write = std::move(write)] {
    auto done = [this](std::function<void(ReceiverPrivate&)> then) {
      outbox.push([this, then = std::move(then)] { then(*this); });
    };
    if (!c->component()) {
      Error e = c->creationError();
      e = Error(e.number(), e.description(), source);
      done([id, e](ReceiverPrivate& d) {
        if (auto it = d.findPending(id); it != d.pending.end()) d.fail(it, e, true);
      });
      return;
    }
    try {
      QVariant result = write(*c->component());
      if (replyEvent == 0)
        done([id, result](ReceiverPrivate& d) {
          if (auto it = d.findPending(id); it != d.pending.end()) d.fulfil(it, result);
        });
    } catch (const Failure& f) {
      const Error e = failureError(f, source);
      done([id, e](ReceiverPrivate& d) {
        if (auto it = d.findPending(id); it != d.pending.end()) d.fail(it, e, true);
      });
    } catch (const std::exception& ex) {
      const Error e(Error::InvalidArgument, QString::fromUtf8(ex.what()), source);
      done([id, e](ReceiverPrivate& d) {
        if (auto it = d.findPending(id); it != d.pending.end()) d.fail(it, e, true);
      });
    }
  });
  return future;
}

ReceiverPrivate::Port ReceiverPrivate::port() const {
  Port p;
  bool number = false;
  const int n = device.trimmed().toInt(&number);
  if (number) {
    p.number = static_cast<int16_t>(std::clamp(n, -32768, 32767));
  } else {
    p.path = device;
  }
  return p;
}

// Opens on the control's thread: maps the device, calls InitializeXM and learns from the
// port whether it opened. The control reports why not through ControlError; those reports
// are kept for the future and, unless reconnecting, passed on.
ReceiverPrivate::Write ReceiverPrivate::openWrite(bool restoring, quint64 id) {
  const Port where = port();
  return [this, c = control, where, restoring, id](Component& control) -> QVariant {
    std::vector<Error> errors;
    const bool mapped = c->mapPort(where.number, where.path);
    QString watch = where.path.isEmpty() ? c->deviceOfPort(where.number) : where.path;
    if (!mapped && !where.path.isEmpty())
      throw Failure(Error::CannotCreateControl,
                    "the control's library cannot be told a device path; name a port number");
    c->captureErrors(&errors, !restoring);
    try {
      // Reopening after an overflow: the port is still open, and the control deaf.
      if (portIsOpen(control, where.number)) invoke(control, dispid::CloseXM);
      std::vector<Variant> port{Variant(where.number)};
      invoke(control, dispid::InitializeXM, port);
    } catch (...) {
      c->captureErrors(nullptr, true);
      throw;
    }
    c->captureErrors(nullptr, true);
    const bool ok = portIsOpen(control, where.number);
    outbox.push(
        [this, id, ok, errors, watch, restoring] { opened(id, ok, errors, watch, restoring); });
    return {};
  };
}

void ReceiverPrivate::opened(quint64 id, bool ok, const std::vector<Error>& errors,
                             const QString& path, bool restoring) {
  watchPath = path;
  auto it = findPending(id);
  if (restoring) {
    reopening = false;
    if (state != Receiver::Reconnecting) return;
    if (!ok) return;  // the next look at the path tries again
    watchTimer.stop();
    setState(Receiver::Open);
    restore();
    return;
  }
  if (it == pending.end()) return;
  if (ok) {
    setState(Receiver::Open);
    fulfil(it, {});
    return;
  }
  setState(Receiver::Closed);
  if (!errors.empty())
    fail(it, Error(errors.front().number(), errors.front().description(), it->source), false);
  else
    fail(it, Error(8014, QStringLiteral("The port did not open"), it->source), true);
}

void ReceiverPrivate::portLost(const Error& why) {
  if (state != Receiver::Open) return;
  setState(Receiver::Lost);
  cancelAll(QStringLiteral("The connection was lost: ") + why.description(), true);
  if (!autoReconnect) return;
  setState(Receiver::Reconnecting);
  watchTimer.start();
}

void ReceiverPrivate::watchTick() {
  if (state != Receiver::Reconnecting) {
    watchTimer.stop();
    return;
  }
  if (reopening) return;
  if (!watchPath.isEmpty() && !QFileInfo::exists(watchPath)) return;
  reopen();
}

void ReceiverPrivate::reopen() {
  reopening = true;
  const quint64 id = ++nextId;
  control->post([this, c = control, id, write = openWrite(true, id)] {
    if (!c->component()) return;
    try {
      write(*c->component());
    } catch (const Failure&) {
      outbox.push([this] { reopening = false; });
    }
  });
}

void ReceiverPrivate::restore() {
  // Copies: issuing a request records it again.
  auto powerUp = restorePowerUp, tune = restoreTune, monitor = restoreMonitor;
  if (powerUp) powerUp();
  if (tune) tune();
  if (monitor) monitor();
}

void ReceiverPrivate::setState(Receiver::ConnectionState s) {
  if (state == s) return;
  state = s;
  emit q->connectionStateChanged(s);
}

void ReceiverPrivate::controlEvent(int32_t id, const QVariant& typed) {
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->replyEvent != id) continue;
    if (id == eventid::respExtendedChannelInfo && it->channel == channel) {
      const auto info = typed.value<ExtendedChannelInfo>();
      extChannel = channel;
      extArtist = info.artist.value_or(QString());
      extTitle = info.title.value_or(QString());
      refreshLabels();
    }
    fulfil(it, typed);
    break;
  }
  switch (id) {
    case eventid::respPoweredOn: {
      const auto reply = typed.value<PowerUpReply>();
      if (!powered) {
        powered = true;
        emit q->poweredChanged();
      }
      if (!reply.radioId.isEmpty() && reply.radioId != radioId) {
        radioId = reply.radioId;
        emit q->radioIdChanged();
      }
      break;
    }
    case eventid::respPoweredOff:
      if (powered) {
        powered = false;
        emit q->poweredChanged();
      }
      break;
    case eventid::respRadioID:
      if (typed.toString() != radioId) {
        radioId = typed.toString();
        emit q->radioIdChanged();
      }
      break;
    case eventid::respChannelChanged:
      if (typed.value<TuneReply>().status == TuneReply::Changed) channelReported = true;
      break;
    case eventid::respLabelChangeMonitored:
    case eventid::respMonitorChannelName:
    case eventid::respMonitorChannelGenre:
    case eventid::respMonitorArtistTitle:
      channelReported = true;
      break;
    case eventid::respMonitorExtendedArtist:
    case eventid::respMonitorExtendedTitle: {
      const auto update = typed.value<LabelUpdate>();
      if (update.channel != extChannel) {
        extChannel = update.channel;
        extArtist.clear();
        extTitle.clear();
      }
      (id == eventid::respMonitorExtendedArtist ? extArtist : extTitle) =
          update.text.value_or(QString());
      refreshLabels();
      break;
    }
    case eventid::respMonitorSongTime:
      channelReported = true;
      songReported(typed.value<SongTime>());
      break;
    case eventid::respExtendedSignalQuality: {
      const auto q2 = typed.value<SignalQuality>();
      if (!(q2 == quality)) {
        quality = q2;
        emit q->signalQualityChanged();
      }
      break;
    }
    case eventid::ControlError: {
      const Error e = typed.value<Error>();
      report(e);
      const bool fromPort = e.source() == QLatin1String(source::OnComm);
      if (fromPort && (e.number() == 8012 || e.number() == Error::ReceiveOverflow)) portLost(e);
      // An overrun (Error::HardwareOverrun) needs no recovery: the control still receives, and
      // what the receiver was told (tune, monitoring) still holds there, since only bytes on
      // their way to us were lost. A reply among them fails its future with ReplyTimeout.
      break;
    }
    default:
      break;
  }
  if (id != eventid::ControlError) emitEvent(id, typed);
}

void ReceiverPrivate::emitEvent(int32_t id, const QVariant& v) {
  using namespace eventid;
  switch (id) {
    case respPoweredOn:
      emit q->poweredOn(v.value<PowerUpReply>());
      break;
    case respGetChipsetInfo:
      emit q->chipsetInfoReceived(v.value<ChipsetInfo>());
      break;
    case respPoweredOff:
      emit q->poweredOff();
      break;
    case respChannelChanged:
      emit q->tuned(v.value<TuneReply>());
      break;
    case respMuteSet:
      emit q->muteSet(v.toBool());
      break;
    case respExtendedChannelInfo:
      emit q->extendedChannelInfoReceived(v.value<ExtendedChannelInfo>());
      break;
    case respChannelInfo:
      emit q->channelInfoReceived(v.value<ChannelInfo>());
      break;
    case respRadioID:
      emit q->radioIdReceived(v.toString());
      break;
    case respExtendedSignalQuality:
      emit q->signalQualityReceived(v.value<SignalQuality>());
      break;
    case respLabelChangeMonitored:
      emit q->monitoringStarted(v.toInt());
      break;
    case respMonitorChannelName:
      emit q->monitoredChannelName(v.value<LabelUpdate>());
      break;
    case respMonitorChannelGenre:
      emit q->monitoredGenre(v.value<LabelUpdate>());
      break;
    case respMonitorArtistTitle:
      emit q->monitoredArtistTitle(v.value<ArtistTitleUpdate>());
      break;
    case respMonitorExtendedArtist:
      emit q->monitoredExtendedArtist(v.value<LabelUpdate>());
      break;
    case respMonitorExtendedTitle:
      emit q->monitoredExtendedTitle(v.value<LabelUpdate>());
      break;
    case respMonitorSongTime:
      emit q->monitoredSongTime(v.value<SongTime>());
      break;
    case respActivationIndicated:
      emit q->activationIndicated();
      break;
    case respDeactivationIndicated:
      emit q->deactivationIndicated();
      break;
    case respFatalError:
      emit q->fatalErrorReported(v.toStringList());
      break;
    case respUnknown:
      emit q->unknownResponse(v.toStringList());
      break;
    case respRAW:
      emit q->rawFrameReceived(v.value<RawFrame>());
      break;
    case respRAWALL:
      emit q->rawBufferReceived(v.toString());
      break;
    case Sending:
      emit q->sending(v.toByteArray());
      break;
    case respSingle:
      emit q->byteReceived(v.toString());
      break;
    case ProgressInformation:
      emit q->progressReported(v.value<ProgressInfo>());
      break;
    default:
      break;
  }
}

void ReceiverPrivate::controlEventNamed(const QString& name, const QVariantMap& params) {
  emit q->eventRaised(name, params);
}

void ReceiverPrivate::controlState(const Snapshot& s) {
  auto update = [](auto& field, const auto& value, auto signal, Receiver* r) {
    if (field == value) return;
    field = value;
    emit(r->*signal)();
  };
  if (channelReported) {
    if (s.channel != songChannel && songKnown) {
      songKnown = false;
      songTicker.stop();
      emit q->songTimeChanged();
      emit q->songProgressChanged();
    }
    update(channel, s.channel, &Receiver::channelChanged, q);
  }
  update(channelName, s.channelName, &Receiver::channelNameChanged, q);
  update(genre, s.genre, &Receiver::genreChanged, q);
  update(muted, s.muted, &Receiver::mutedChanged, q);
  baseArtist = s.artist;
  baseTitle = s.title;
  refreshLabels();
  if (songStart != s.songStart || songEnd != s.songEnd || songTotal != s.songTotalSeconds) {
    songStart = s.songStart;
    songEnd = s.songEnd;
    songTotal = s.songTotalSeconds;
    emit q->songTimeChanged();
  }
}

// The receiver's long artist and title replace the short ones while they belong to the same
// song: a short label is the start of its long form.
void ReceiverPrivate::refreshLabels() {
  auto shown = [this](const QString& base, const QString& extended) {
    if (extChannel != channel || extended.isEmpty()) return base;
    return base.isEmpty() || extended.startsWith(base) ? extended : base;
  };
  const QString a = shown(baseArtist, extArtist);
  const QString t = shown(baseTitle, extTitle);
  if (a != artist) {
    artist = a;
    emit q->artistChanged();
  }
  if (t != title) {
    title = t;
    emit q->titleChanged();
  }
}

void ReceiverPrivate::songReported(const SongTime& t) {
  const bool known = t.elapsed && t.duration && *t.duration > 0;
  songChannel = t.channel;
  if (known) {
    songElapsedAtReport = *t.elapsed;
    songDuration = *t.duration;
    songClock.restart();
    songTicker.start();
  } else {
    songTicker.stop();
  }
  if (known != songKnown) {
    songKnown = known;
    emit q->songTimeChanged();
  }
  emit q->songProgressChanged();
}

int ReceiverPrivate::songElapsed() const {
  if (!songKnown) return 0;
  const qint64 since = songClock.isValid() ? songClock.elapsed() / 1000 : 0;
  return static_cast<int>(std::clamp<qint64>(songElapsedAtReport + since, 0, songDuration));
}

// ---- Receiver ----------------------------------------------------------------------------------

Receiver::Receiver(QObject* parent) : QObject(parent), d(std::make_unique<ReceiverPrivate>(this)) {}

Receiver::~Receiver() {
  d->shutdown();
}

QString Receiver::device() const {
  return d->device;
}
void Receiver::setDevice(const QString& device) {
  if (device == d->device) return;
  d->device = device;
  emit deviceChanged();
}
Receiver::ConnectionState Receiver::connectionState() const {
  return d->state;
}
bool Receiver::isOpen() const {
  return d->state == Open;
}
bool Receiver::autoReconnect() const {
  return d->autoReconnect;
}
void Receiver::setAutoReconnect(bool on) {
  if (on == d->autoReconnect) return;
  d->autoReconnect = on;
  if (!on && (d->state == Reconnecting)) {
    d->watchTimer.stop();
    d->setState(Lost);
  } else if (on && d->state == Lost) {
    d->setState(Reconnecting);
    d->watchTimer.start();
  }
  emit autoReconnectChanged();
}
int Receiver::replyTimeout() const {
  return d->replyTimeout;
}
void Receiver::setReplyTimeout(int milliseconds) {
  if (milliseconds < 1) {
    d->reportLater(
        Error(Error::InvalidArgument,
              QStringLiteral("replyTimeout must be at least 1 ms, not %1").arg(milliseconds),
              QStringLiteral("setReplyTimeout")));
    return;
  }
  if (milliseconds == d->replyTimeout) return;
  d->replyTimeout = milliseconds;
  emit replyTimeoutChanged();
}
bool Receiver::isPowered() const {
  return d->powered;
}
int Receiver::channel() const {
  return d->channel;
}
QString Receiver::channelName() const {
  return d->channelName;
}
QString Receiver::genre() const {
  return d->genre;
}
QString Receiver::artist() const {
  return d->artist;
}
QString Receiver::title() const {
  return d->title;
}
bool Receiver::isMuted() const {
  return d->muted;
}
QString Receiver::radioId() const {
  return d->radioId;
}
bool Receiver::isSongTimeKnown() const {
  return d->songKnown;
}
QString Receiver::songStartTime() const {
  return d->songStart;
}
QString Receiver::songEndTime() const {
  return d->songEnd;
}
int Receiver::songTotalSeconds() const {
  return d->songTotal;
}
int Receiver::songElapsedSeconds() const {
  return d->songElapsed();
}
int Receiver::songRemainingSeconds() const {
  return d->songKnown ? d->songDuration - d->songElapsed() : 0;
}
double Receiver::songProgressPercent() const {
  return d->songKnown ? 100.0 * d->songElapsed() / d->songDuration : 0.0;
}
SignalQuality Receiver::signalQuality() const {
  return d->quality;
}

QFuture<void> Receiver::open() {
  if (d->device.trimmed().isEmpty())
    return d->request<void>("open", 0, {}, QStringLiteral("No device is set"));
  d->watchTimer.stop();
  d->setState(Opening);
  // The request about to be made is the next one: the opening reports back under its id.
  const quint64 id = d->nextId + 1;
  return d->request<void>("open", 0, d->openWrite(false, id));
}

QFuture<void> Receiver::close() {
  d->watchTimer.stop();
  d->restorePowerUp = d->restoreTune = d->restoreMonitor = nullptr;
  d->cancelAll(QStringLiteral("The port was closed"), false);
  d->setState(Closed);
  return d->request<void>("close", 0, [](Component& c) {
    invoke(c, dispid::CloseXM);
    return QVariant();
  });
}

namespace {
Variant i2(int v) {
  return Variant(static_cast<int16_t>(v));
}
bool isByte(int v) {
  return v >= 0 && v <= 255;
}
}  // namespace

QFuture<PowerUpReply> Receiver::powerUp(int channelLabelSize, int categoryLabelSize,
                                        int artistTitleSize, int radioType,
                                        CompatibilityBytes compatibility) {
  QString invalid;
  const std::pair<const char*, int> bytes[] = {{"channelLabelSize", channelLabelSize},
                                               {"categoryLabelSize", categoryLabelSize},
                                               {"artistTitleSize", artistTitleSize},
                                               {"radioType", radioType}};
  for (const auto& [name, value] : bytes)
    if (invalid.isEmpty() && !isByte(value)) invalid = byteRange(name, value);
  if (invalid.isEmpty())
    d->restorePowerUp = [=, this] {
      powerUp(channelLabelSize, categoryLabelSize, artistTitleSize, radioType, compatibility);
    };
  return d->request<PowerUpReply>(
      "powerUp", eventid::respPoweredOn,
      [=](Component& c) {
        std::vector<Variant> args{
            i2(channelLabelSize), i2(categoryLabelSize), i2(artistTitleSize), i2(radioType),
            Variant::boolean(compatibility == CompatibilityBytes::Send ? -1 : 0)};
        invoke(c, dispid::PowerUpXM, args);
        return QVariant();
      },
      invalid);
}

QFuture<void> Receiver::powerDown(PowerSave powerSave) {
  d->restorePowerUp = nullptr;
  return d->request<void>("powerDown", eventid::respPoweredOff, [=](Component& c) {
    std::vector<Variant> args{Variant::boolean(powerSave == PowerSave::On ? -1 : 0)};
    invoke(c, dispid::PowerDownXM, args);
    return QVariant();
  });
}

QFuture<TuneReply> Receiver::tune(int channel, int method, int audioData, int programType,
                                  int routing) {
  QString invalid;
  const std::pair<const char*, int> bytes[] = {{"channel", channel},
                                               {"method", method},
                                               {"audioData", audioData},
                                               {"programType", programType},
                                               {"routing", routing}};
  for (const auto& [name, value] : bytes)
    if (invalid.isEmpty() && !isByte(value)) invalid = byteRange(name, value);
  if (invalid.isEmpty())
    d->restoreTune = [=, this] { tune(channel, method, audioData, programType, routing); };
  return d->request<TuneReply>(
      "tune", eventid::respChannelChanged,
      [=](Component& c) {
        std::vector<Variant> args{i2(channel), i2(method), i2(audioData), i2(programType),
                                  i2(routing)};
        invoke(c, dispid::ChangeChannelXM, args);
        return QVariant();
      },
      invalid);
}

QFuture<bool> Receiver::setMuted(bool muted) {
  return d->request<bool>("setMuted", eventid::respMuteSet, [=](Component& c) {
    std::vector<Variant> args{Variant(int32_t{muted ? Mute : UnMute})};
    invoke(c, dispid::SetMuteXM, args);
    return QVariant();
  });
}

QFuture<ChannelInfo> Receiver::channelInfo(int channel, bool next, int programType) {
  QString invalid = !isByte(channel)       ? byteRange("channel", channel)
                    : !isByte(programType) ? byteRange("programType", programType)
                                           : QString();
  return d->request<ChannelInfo>(
      "channelInfo", eventid::respChannelInfo,
      [=](Component& c) {
        std::vector<Variant> args{i2(channel), Variant::boolean(next ? -1 : 0), i2(programType)};
        invoke(c, dispid::GetChannelInformationXM, args);
        return QVariant();
      },
      invalid);
}

QFuture<ExtendedChannelInfo> Receiver::extendedChannelInfo(int channel) {
  return d->request<ExtendedChannelInfo>(
      "extendedChannelInfo", eventid::respExtendedChannelInfo,
      [=](Component& c) {
        std::vector<Variant> args{i2(channel)};
        invoke(c, dispid::GetExtendedChannelInformationXM, args);
        return QVariant();
      },
      isByte(channel) ? QString() : byteRange("channel", channel), channel);
}

QFuture<int> Receiver::monitor(int channel, MonitorLabels labels) {
  const QString invalid = isByte(channel) ? QString() : byteRange("channel", channel);
  if (invalid.isEmpty()) {
    if (labels)
      d->restoreMonitor = [=, this] { monitor(channel, labels); };
    else
      d->restoreMonitor = nullptr;
  }
  return d->request<int>(
      "monitor", eventid::respLabelChangeMonitored,
      [=](Component& c) {
        auto on = [labels](MonitorLabel l) { return i2(labels.testFlag(l) ? 1 : 0); };
        std::vector<Variant> args{i2(channel), on(ServiceLabels), on(ProgramLabels), on(InfoLabels),
                                  on(ExtendedInfoLabels)};
        invoke(c, dispid::MonitorLabelChangeXM, args);
        return QVariant();
      },
      invalid);
}

QFuture<QString> Receiver::requestRadioId() {
  return d->request<QString>("requestRadioId", eventid::respRadioID, [](Component& c) {
    invoke(c, dispid::GetRadioIDXM);
    return QVariant();
  });
}

QFuture<ChipsetInfo> Receiver::chipsetInfo() {
  return d->request<ChipsetInfo>("chipsetInfo", eventid::respGetChipsetInfo, [](Component& c) {
    invoke(c, dispid::GetChipsetInformation);
    return QVariant();
  });
}

QFuture<SignalQuality> Receiver::requestSignalQuality() {
  return d->request<SignalQuality>("requestSignalQuality", eventid::respExtendedSignalQuality,
                                   [](Component& c) {
                                     invoke(c, dispid::GetSignalInformationXM);
                                     return QVariant();
                                   });
}

QFuture<void> Receiver::sendCommand(const QString& hex, Framing framing) {
  const QString invalid = isHexText(hex)
                              ? QString()
                              : QStringLiteral(
                                    "\"%1\" is no hex text: pieces of hex digits, each 0-255, "
                                    "separated by spaces")
                                    .arg(hex);
  return d->request<void>(
      "sendCommand", 0,
      [hex = hex.toStdString(), framing](Component& c) {
        std::vector<Variant> args{Variant(hex)};
        invoke(c,
               framing == Framing::Framed ? dispid::SendCommand
                                          : dispid::SendRawCommandWithOutHeadAndTailAsHex,
               args);
        return QVariant();
      },
      invalid);
}

QFuture<ProgressInfo> Receiver::progressInformation(int lowestToRegister) {
  return d->request<ProgressInfo>("progressInformation", eventid::ProgressInformation,
                                  [=](Component& c) {
                                    std::vector<Variant> args{i2(lowestToRegister)};
                                    invoke(c, dispid::GetProgressInformation, args);
                                    return QVariant();
                                  });
}

QFuture<void> Receiver::addEventSink(EventSink* sink) {
  return d->request<void>("addEventSink", 0, [c = d->control, sink](Component&) {
    c->addExtraSink(sink);
    return QVariant();
  });
}

QFuture<void> Receiver::removeEventSink(EventSink* sink) {
  return d->request<void>("removeEventSink", 0, [c = d->control, sink](Component&) {
    c->removeExtraSink(sink);
    return QVariant();
  });
}

QFuture<QVariant> Receiver::call(const QString& member, const QVariantList& args) {
  return d->request<QVariant>("call", 0, [name = member.toStdString(), args](Component& c) {
    const std::optional<int32_t> id = dispidOfName(c.members(), name);
    if (!id) throw Failure(err::kUnknownMember, "The control has no member named " + name);
    std::vector<Variant> values;
    values.reserve(static_cast<size_t>(args.size()));
    for (const QVariant& a : args) values.push_back(qt::toVariant(a));
    std::vector<Variant*> pointers;
    for (size_t i = 0; i < values.size(); ++i)
      pointers.push_back(args[static_cast<qsizetype>(i)].isValid() ? &values[i] : nullptr);
    return qt::toQVariant(invoke(c, *id, MemberKind::Method, pointers));
  });
}

void Receiver::postToControl(std::function<void(Component*)> job) {
  d->control->post([c = d->control, job = std::move(job)] { job(c->component()); });
}

Error Receiver::errorOf(std::exception_ptr failure) {
  const QString source = QStringLiteral("runOnControlThread");
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return e;
  } catch (const Failure& f) {
    return failureError(f, source);
  } catch (const std::exception& e) {
    return Error(Error::InvalidArgument, QString::fromUtf8(e.what()), source);
  } catch (...) {
  }
  return Error(Error::InvalidArgument, QStringLiteral("The job failed"), source);
}

namespace {
// The signals whose events the control's thread sends only while someone listens.
int32_t optionalEventOf(const QMetaMethod& signal) {
  static const std::pair<QMetaMethod, int32_t> table[] = {
      {QMetaMethod::fromSignal(&Receiver::activationIndicated), eventid::respActivationIndicated},
      {QMetaMethod::fromSignal(&Receiver::deactivationIndicated),
       eventid::respDeactivationIndicated},
      {QMetaMethod::fromSignal(&Receiver::fatalErrorReported), eventid::respFatalError},
      {QMetaMethod::fromSignal(&Receiver::unknownResponse), eventid::respUnknown},
      {QMetaMethod::fromSignal(&Receiver::rawFrameReceived), eventid::respRAW},
      {QMetaMethod::fromSignal(&Receiver::rawBufferReceived), eventid::respRAWALL},
      {QMetaMethod::fromSignal(&Receiver::sending), eventid::Sending},
      {QMetaMethod::fromSignal(&Receiver::byteReceived), eventid::respSingle},
  };
  for (const auto& [method, id] : table)
    if (method == signal) return id;
  return 0;
}
}  // namespace

void Receiver::connectNotify(const QMetaMethod& signal) {
  if (!d) return;
  if (signal == QMetaMethod::fromSignal(&Receiver::eventRaised)) {
    if (d->namedConnections++ == 0) d->control->setNamedWanted(true);
  } else if (const int32_t id = optionalEventOf(signal)) {
    if (d->connections[id]++ == 0) d->control->setWanted(id, true);
  }
}

void Receiver::disconnectNotify(const QMetaMethod& signal) {
  if (!d || !d->control) return;
  // An invalid method is a disconnect of everything.
  if (!signal.isValid()) {
    d->namedConnections = 0;
    d->control->setNamedWanted(isSignalConnected(QMetaMethod::fromSignal(&Receiver::eventRaised)));
    for (int32_t id = 1; id <= eventid::ControlError; ++id) {
      d->connections[id] = 0;
      d->control->setWanted(id, false);
    }
    return;
  }
  if (signal == QMetaMethod::fromSignal(&Receiver::eventRaised)) {
    if (d->namedConnections > 0 && --d->namedConnections == 0) d->control->setNamedWanted(false);
  } else if (const int32_t id = optionalEventOf(signal)) {
    if (d->connections[id] > 0 && --d->connections[id] == 0) d->control->setWanted(id, false);
  }
}

}  // namespace corvane
