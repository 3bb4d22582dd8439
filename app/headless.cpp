// SPDX-License-Identifier: MIT
#include "app/headless.h"

#include <cstdio>

#include "qt/guarded.h"
#include "qt/receiver.h"

namespace corvane::radio {

// Prints what a receiver reports as lines of text on standard output. The constructor ties the
// receiver's signals to print(); start() then opens the device, powers it up, tunes and asks for
// song times, each step begun when the one before has answered. Song times feed a clock that a
// one-second timer reads to print progress between reports, and steady_ supplies the time for
// both.
HeadlessRadio::HeadlessRadio(const QString& device, int channel, QObject* parent)
    : QObject(parent), radio_(new Receiver(this)), device_(device), channel_(channel) {
  steady_.start();
  radio_->setAutoReconnect(true);
  connect(radio_, &Receiver::connectionStateChanged, this, [this](Receiver::ConnectionState s) {
    // Indexed by the state's number, so the order must follow Receiver::ConnectionState.
    static const char* const names[] = {"closed", "opening", "open", "lost", "reconnecting"};
    print("connection", QString::fromLatin1(names[s]));
  });
  connect(radio_, &Receiver::poweredChanged, this,
          [this] { print("power", radio_->isPowered() ? "on" : "off"); });
  connect(radio_, &Receiver::channelChanged, this, [this] {
    // The old channel's song time would otherwise go on being printed for the new one.
    clock_.clear();
    print("channel", QString::number(radio_->channel()));
  });
  connect(radio_, &Receiver::channelNameChanged, this,
          [this] { print("name", radio_->channelName()); });
  connect(radio_, &Receiver::genreChanged, this, [this] { print("genre", radio_->genre()); });
  connect(radio_, &Receiver::artistChanged, this, [this] { print("artist", radio_->artist()); });
  connect(radio_, &Receiver::titleChanged, this, [this] { print("title", radio_->title()); });
  connect(radio_, &Receiver::mutedChanged, this,
          [this] { print("muted", radio_->isMuted() ? "yes" : "no"); });
  connect(radio_, &Receiver::monitoredSongTime, this, [this](const SongTime& time) {
    if (time.channel != radio_->channel()) return;
    // A progress line needs both numbers; with either missing the clock is cleared and the lines
    // stop.
    if (time.elapsed && time.duration)
      clock_.report(*time.elapsed, *time.duration, steady_.elapsed());
    else
      clock_.clear();
  });
  connect(radio_, &Receiver::errorOccurred, this,
          [this](const Error& e) { print("error", e.toString()); });
  progressTimer_.setInterval(1000);
  connect(&progressTimer_, &QTimer::timeout, this, &HeadlessRadio::printProgress);
}

// Pending requests fail as the receiver goes; their handlers print through this object.
HeadlessRadio::~HeadlessRadio() {
  progressTimer_.stop();
  radio_->disconnect(this);
  // Deleted here and not left to QObject, which would delete it as a child after clock_,
  // lastProgress_ and the other members are gone.
  delete radio_;
}

void HeadlessRadio::setRemoteFiles(const QString& tokenFile, const QString& caFile) {
  if (!tokenFile.isEmpty()) radio_->setTokenFile(tokenFile);
  if (!caFile.isEmpty()) radio_->setCaFile(caFile);
}

void HeadlessRadio::start() {
  radio_->setDevice(device_);
  radio_->open()
      .then(qt::guarded(
          this,
          [this] {
            // This chain is not returned to the outer one, so onFailed() below does not wait for
            // it and failed() stands for opening alone.
            radio_->powerUp().then(qt::guarded(this, [this](const PowerUpReply&) {
              // Zero counts as a channel; a negative one means stay, and if the receiver reports
              // none either there is nothing to tune.
              const int channel = channel_ >= 0 ? channel_ : radio_->channel();
              if (channel < 0) return;
              radio_->tune(channel).then(qt::guarded(this, [this, channel](const TuneReply& reply) {
                if (reply.status != TuneReply::Changed) {
                  print("refused", reply.message);
                  return;
                }
                radio_->monitor(reply.channel.value_or(channel));
                radio_->requestExtendedChannelInfo(reply.channel.value_or(channel));
              }));
            }));
            progressTimer_.start();
          }))
      .onFailed(qt::guarded(this, [this](const Error& e) {
        print("error", QStringLiteral("no receiver on %1: %2").arg(device_, e.description()));
        emit failed();
      }));
}

void HeadlessRadio::print(const char* field, const QString& value) {
  std::printf("%s: %s\n", field, value.toUtf8().constData());
  // Into a pipe, stdout is buffered in blocks; without the flush a script would get the lines
  // late.
  std::fflush(stdout);
}

void HeadlessRadio::printProgress() {
  if (!clock_.isKnown()) return;
  const int elapsed = static_cast<int>(clock_.elapsedAt(steady_.elapsed()));
  const QString text = QStringLiteral("%1 / %2 (-%3)")
                           .arg(minutesSeconds(elapsed), minutesSeconds(clock_.duration()),
                                minutesSeconds(clock_.duration() - elapsed));
  // The finished text is compared, so a clock that stands still adds no lines.
  if (text == lastProgress_) return;
  lastProgress_ = text;
  print("progress", text);
}

}  // namespace corvane::radio
