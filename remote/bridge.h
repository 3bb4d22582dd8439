// SPDX-License-Identifier: MIT
#pragma once
// The shell's session, hosted on the receiver's control thread, for many clients at once.
//
// Statements come from the server's thread and must run one at a time, in the order they
// arrived, whichever client sent them. A statement may wait, and waiting runs the control
// thread's event loop, which would start the next statement inside the first. So statements
// queue here, and a drain runs them; a drain started while another runs (from a wait) leaves
// the queue to it. A drain runs one statement and posts the next: a long queue must not keep
// the serial port's notifications waiting, or its input would overflow.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/session.h"
#include "shell/waiting_loop.h"

namespace corvane::remote {

// Who a piece of output is for.
enum class Audience { Everyone, Sender, SenderQuits };

class Bridge : public shell::Output {
 public:
  // Called on the control thread, in the order the output arose.
  using Deliver = std::function<void(Audience, uint64_t client, QByteArray json)>;
  // On the control thread.
  Bridge(Component& control, Deliver deliver);
  ~Bridge() override;

  // From any thread: queues one statement of a client.
  void enqueue(uint64_t client, int64_t lineNumber, std::string line);
  // From any thread: drops what a departed client still has queued.
  void forget(uint64_t client);

  void event(const shell::Json& j) override;
  void reply(const shell::Json& j) override;

 private:
  // On the control thread: runs the next queued statement.
  void drain();
  void post();

  struct Statement {
    uint64_t client;
    int64_t lineNumber;
    std::string line;
  };

  Deliver deliver_;
  QObject context_;  // on the control thread: drains are posted to it
  std::mutex mutex_;
  std::deque<Statement> queue_;
  bool scheduled_ = false;
  bool draining_ = false;  // control thread only
  uint64_t sender_ = 0;    // control thread only: whose statement runs
  shell::WaitingLoop loop_;
  shell::WakingSink waker_{loop_};
  Component& control_;
  std::unique_ptr<shell::Session> session_;
};

}  // namespace corvane::remote
