// SPDX-License-Identifier: MIT
#pragma once
// The radio on the desktop's media controls: MPRIS 2 on the session bus, so that media keys,
// the desktop's player applet and playerctl see what plays and can steer it.
//
// A radio has no pause: the receiver plays or it is muted. So:
//   PlaybackStatus  "Stopped" while the receiver is off or not connected, "Paused" while it
//                   is muted, "Playing" otherwise;
//   PlayPause       toggles mute (powers the receiver on when it is off);
//   Play / Pause    unmute (or power on) / mute;  Stop  powers the receiver off;
//   Next / Previous the channel above / below in the line-up.
// There is no volume to offer (the receiver has none) and no seeking in a broadcast.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace corvane::radio {

class Mpris : public QObject {
  Q_OBJECT
 public:
  enum class Status { Stopped, Paused, Playing };

  struct NowPlaying {
    Status status = Status::Stopped;
    int channel = -1;
    QString channelName;
    QString artist;
    QString title;
    // Seconds; negative while the song's time is not known.
    int lengthSeconds = -1;
    double positionSeconds = 0;
    // Counts songs, so that each has a track id of its own.
    int song = 0;
    // A picture of the channel, file://; empty when there is none.
    QString artUrl;
    bool canTune = false;
  };

  explicit Mpris(QObject* parent = nullptr);
  ~Mpris() override;

  // Registers on the session bus; false when there is none or the name is taken.
  bool start();
  QString serviceName() const { return service_; }

  // Takes what plays now, and tells the bus what changed.
  void update(const NowPlaying& now);
  const NowPlaying& now() const { return now_; }

  QVariantMap metadata() const;
  QString playbackStatus() const;
  qlonglong position() const;

 signals:
  void playRequested();
  void pauseRequested();
  void playPauseRequested();
  void stopRequested();
  void nextRequested();
  void previousRequested();
  void raiseRequested();
  void quitRequested();

 private:
  void propertiesChanged(const QString& interface, const QVariantMap& changed);

  NowPlaying now_;
  QString service_;
  bool registered_ = false;
};

}  // namespace corvane::radio
