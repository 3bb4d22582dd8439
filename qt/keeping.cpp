// SPDX-License-Identifier: MIT
#include "protocol/statement.h"
#include "qt/guarded.h"
#include "qt/keeping_p.h"

namespace corvane::qt {
namespace {
// The receiver carries at most 256 channels; a walk never asks more often than that.
constexpr int kMaxSteps = 256;
constexpr std::chrono::milliseconds kShortestSignalInterval{protocol::kShortestSignalInterval};

bool sameLineup(const QList<ChannelInfo>& a, const QList<ChannelInfo>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ChannelInfo& x, const ChannelInfo& y) {
                      return x.channel == y.channel && x.name == y.name && x.genre == y.genre &&
                             x.artist == y.artist && x.title == y.title;
                    });
}
}  // namespace

Keeping::Keeping(Receiver& receiver, std::function<bool()> remote,
                 std::function<void(const QByteArray&)> tell)
    : receiver_(receiver), remote_(std::move(remote)), tell_(std::move(tell)) {
  signalTimer_.setParent(&receiver_);
  QObject::connect(&signalTimer_, &QTimer::timeout, &receiver_, [this] { poll(); });
  QObject::connect(&receiver_, &Receiver::poweredChanged, &receiver_, [this] {
    if (remote_() || signalInterval_.count() == 0) return;
    if (receiver_.isPowered()) {
      signalTimer_.start();
      poll();
    } else {
      signalTimer_.stop();
    }
  });
}

QFuture<QList<ChannelInfo>> Keeping::lineup() {
  auto promise = std::make_shared<Promise>();
  QFuture<QList<ChannelInfo>> future = promise->future();
  promise->start();
  if (remote_() && told_) {
    promise->addResult(*told_);
    promise->finish();
    return future;
  }
  // Those who ask while a walk runs, or before the remote has told its line-up, share its end.
  waiting_.push_back(promise);
  if (!remote_() && !walking_) {
    walking_ = true;
    found_.clear();
    step(0, -1, 0);
  }
  return future;
}

// The receiver has no "list channels" command; it answers "the channel after N" instead. The
// walk asks for the channel after 0, then after each answer, one request at a time so that
// replies cannot be mixed up, until the answers wrap around to where they began.
void Keeping::step(int after, int first, int steps) {
  if (steps >= kMaxSteps) return walked(false);
  receiver_.requestChannelInfo(after, true)
      .then(guarded(&receiver_,
                    [this, after, first, steps](const ChannelInfo& info) {
                      // Answers wrap around past the last channel: the walk is complete when
                      // one comes back to the start or no longer climbs.
                      if (info.channel == first || (steps > 0 && info.channel <= after))
                        return walked(true);
                      found_.push_back(info);
                      step(info.channel, first < 0 ? info.channel : first, steps + 1);
                    }))
      .onFailed(guarded(&receiver_, [this](const Error& e) {
        walking_ = false;
        for (const auto& promise : std::exchange(waiting_, {})) {
          promise->setException(std::make_exception_ptr(e));
          promise->finish();
        }
      }));
}

void Keeping::walked(bool complete) {
  walking_ = false;
  if (!complete && found_.isEmpty()) {
    const Error e(Error::ReplyTimeout, QStringLiteral("The receiver named no channels"),
                  QStringLiteral("lineup"));
    for (const auto& promise : std::exchange(waiting_, {})) {
      promise->setException(std::make_exception_ptr(e));
      promise->finish();
    }
    return;
  }
  std::sort(found_.begin(), found_.end(),
            [](const ChannelInfo& a, const ChannelInfo& b) { return a.channel < b.channel; });
  settle(std::exchange(found_, {}));
}

void Keeping::settle(const QList<ChannelInfo>& channels) {
  const bool changed = !sameLineup(channels, last_);
  last_ = channels;
  // The news first, then the answers: one who waits for the answer hears the news as part of
  // it, not a second time.
  const auto waiting = std::exchange(waiting_, {});
  if (changed) emit receiver_.lineupChanged(channels);
  for (const auto& promise : waiting) {
    promise->addResult(channels);
    promise->finish();
  }
}

void Keeping::told(const QList<ChannelInfo>& channels) {
  told_ = channels;
  settle(channels);
}

void Keeping::cancel(const QString& why) {
  if (walking_) return;  // the walk's own requests fail with the connection
  const Error e(Error::RequestCancelled, why, QStringLiteral("lineup"));
  for (const auto& promise : std::exchange(waiting_, {})) {
    promise->setException(std::make_exception_ptr(e));
    promise->finish();
  }
}

void Keeping::linkUp() {
  // A connection of its own: the remote tells its line-up again once it has admitted us.
  told_.reset();
  if (signalInterval_.count() > 0)
    tell_(QByteArray::fromStdString(protocol::writeSignalInterval(signalInterval_.count())));
}

void Keeping::watchSignal(std::chrono::milliseconds interval) {
  if (interval.count() < 0) interval = {};
  if (interval.count() > 0) interval = std::max(interval, kShortestSignalInterval);
  interval = std::min(interval, std::chrono::milliseconds(protocol::kLongestSignalInterval));
  if (interval == signalInterval_) return;
  signalInterval_ = interval;
  if (remote_()) {
    tell_(QByteArray::fromStdString(protocol::writeSignalInterval(interval.count())));
    return;
  }
  signalTimer_.setInterval(interval);
  if (interval.count() == 0 || !receiver_.isPowered()) {
    signalTimer_.stop();
  } else if (!signalTimer_.isActive()) {
    signalTimer_.start();
    poll();
  }
}

void Keeping::poll() {
  if (!remote_() && receiver_.isPowered() && receiver_.isOpen()) receiver_.requestSignalQuality();
}

}  // namespace corvane::qt
