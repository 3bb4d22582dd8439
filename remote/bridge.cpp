// SPDX-License-Identifier: MIT
#include "remote/bridge.h"

#include <algorithm>

namespace corvane::remote {

Bridge::Bridge(Component& control, Deliver deliver)
    : deliver_(std::move(deliver)), control_(control) {
  session_ = std::make_unique<shell::Session>(
      control_, *this,
      [this](int64_t ms, const std::function<bool()>& done) { return loop_.run(ms, done); });
  // After the session, so that an event has been counted by the time it wakes a wait.
  control_.advise(&waker_);
}

Bridge::~Bridge() {
  session_.reset();
  control_.unadvise(&waker_);
}

void Bridge::enqueue(uint64_t client, int64_t lineNumber, std::string line) {
  std::lock_guard lock(mutex_);
  queue_.push_back({client, lineNumber, std::move(line)});
  if (!std::exchange(scheduled_, true)) post();
}

void Bridge::forget(uint64_t client) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [client](const Statement& s) { return s.client == client; });
}

void Bridge::post() {
  QMetaObject::invokeMethod(
      &context_, [this] { drain(); }, Qt::QueuedConnection);
}

void Bridge::drain() {
  if (draining_) return;  // a wait's loop: the statement that waits posts the next drain
  Statement s;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      scheduled_ = false;
      return;
    }
    s = std::move(queue_.front());
    queue_.pop_front();
  }
  draining_ = true;
  sender_ = s.client;
  if (!session_->runLine(s.lineNumber, s.line)) {
    deliver_(Audience::SenderQuits, s.client, {});
    forget(s.client);
  }
  sender_ = 0;
  draining_ = false;
  std::lock_guard lock(mutex_);
  if (queue_.empty())
    scheduled_ = false;
  else
    post();
}

void Bridge::event(const shell::Json& j) {
  deliver_(Audience::Everyone, 0, QByteArray::fromStdString(j.dump()));
}

void Bridge::reply(const shell::Json& j) {
  deliver_(Audience::Sender, sender_, QByteArray::fromStdString(j.dump()));
}

}  // namespace corvane::remote
