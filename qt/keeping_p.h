// SPDX-License-Identifier: MIT
#pragma once
// What a Receiver keeps up to date for everyone who uses it: the channel line-up and the signal;
// not part of the Qt layer's API.
//
// On a device of its own the Receiver walks the line-up itself and asks for the signal on a
// timer. On a corvane-remote's receiver the remote does both once for all its clients: it tells
// each client its line-up (on admission and on every change), and asks for the signal as often
// as the most eager of its clients wants, every report reaching them all.

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qt/receiver.h"

namespace corvane::qt {

class Keeping {
 public:
  // `remote` tells whether the Receiver is on a remote; `tell` sends a line to it.
  Keeping(Receiver& receiver, std::function<bool()> remote,
          std::function<void(const QByteArray&)> tell);

  QFuture<QList<ChannelInfo>> lineup();
  // The remote's line-up, as it told it.
  void told(const QList<ChannelInfo>& channels);
  // The connection ended: what waits for the remote's line-up fails with `why`.
  void cancel(const QString& why);
  // The link to a remote is up (again): it hears what this Receiver wants.
  void linkUp();

  void watchSignal(std::chrono::milliseconds interval);
  std::chrono::milliseconds signalInterval() const { return signalInterval_; }

 private:
  using Promise = QPromise<QList<ChannelInfo>>;
  void step(int after, int first, int steps);
  void walked(bool complete);
  void settle(const QList<ChannelInfo>& channels);
  void poll();

  Receiver& receiver_;
  std::function<bool()> remote_;
  std::function<void(const QByteArray&)> tell_;
  std::vector<std::shared_ptr<Promise>> waiting_;
  std::optional<QList<ChannelInfo>> told_;  // the remote's, since the link last came up
  bool walking_ = false;
  QList<ChannelInfo> found_;  // by the walk under way
  QList<ChannelInfo> last_;   // the line-up last told through lineupChanged
  std::chrono::milliseconds signalInterval_{0};
  QTimer signalTimer_;
};

}  // namespace corvane::qt
