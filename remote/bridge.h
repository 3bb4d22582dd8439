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
//
// Every client hears every reply of the receiver, but each answers one request: the bridge
// sees every client's calls in the order they run, and gives each reply to the request it
// answers by the one set of rules (protocol/reply_matching.h). A client that gave its
// statement an id gets its copy of the reply marked as the answer to it; the others, and a
// client that gave none, get the plain event. A request waits for its reply as long as its
// client says it does (else the receiver's reply timeout, and never past the longest wait),
// then only for a late reply, so that a reply that never comes holds nothing up.

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "automation/dispatch.h"
#include "protocol/reply_matching.h"
#include "shell/session.h"
#include "shell/waiting_loop.h"

namespace corvane::remote {

// Who a piece of output is for; `Others`: everyone but the client named.
enum class Audience { Everyone, Sender, SenderQuits, Others };

// What clients on the network may do beyond driving the receiver.
struct Policy {
  // Members that open or close a port, which names a device of its own choosing.
  bool lifecycle = false;
  // Raw sends, which put any bytes at all on the port.
  bool raw = false;
  // The longest a sleep or a wait of a client may hold everyone's statements up.
  int64_t longestWaitMs = 60000;
  // How long a call waits for its reply before it only waits for a late one, unless its client
  // says (a Receiver's default); at most longestWaitMs.
  int replyTimeoutMs = 2000;
};

// The member of `members` (the control's) a network client may not call under this policy,
// with why; nothing when it may, or when the name is no member at all.
std::optional<std::string> refusedMember(const Policy& policy,
                                         const std::vector<MemberInfo>& members,
                                         std::string_view name);

class Bridge : public shell::Output {
 public:
  // Called on the control thread, in the order the output arose.
  using Deliver = std::function<void(Audience, uint64_t client, QByteArray json)>;
  // What a client's own InitializeXM or CloseXM (where allowed) left the port: open or not.
  // Called on the control thread, before the call's outcome is delivered.
  using PortLeft = std::function<void(bool open)>;
  // On the control thread.
  Bridge(Component& control, Deliver deliver, Policy policy = {}, PortLeft portLeft = {});

  // From any thread: queues one statement of a client; false when more than `limit` bytes of
  // the client's statements would wait.
  bool enqueue(uint64_t client, int64_t lineNumber, std::string line, int64_t limit = INT64_MAX);
  // From any thread: drops what a departed client still has queued and ends its sleep or wait.
  void forget(uint64_t client);
  // On the control thread: ends the bridge, at once or, when a statement waits, as soon as it
  // has given up; then calls `closed`.
  void close(std::function<void()> closed);

  void event(const shell::Json& j) override;
  void reply(const shell::Json& j) override;

  // Hears each event as it is raised, before the session prints it: what it says of whose
  // reply it is, from its values as the control raised them.
  class Facts : public EventSink {
   public:
    void onEvent(int32_t id, VariantRefs params) override {
      last = protocol::replyFactsOf(id, params);
    }
    std::optional<protocol::ReplyFacts> last;
  };

 private:
  // On the control thread: runs the next queued statement.
  ~Bridge() override;
  void drain();
  void post();
  void wakeSoon();
  // The call about to run waits for its reply, when it has one.
  void expectReply(uint64_t client, const std::string& name,
                   const std::vector<std::optional<Variant>>& args,
                   std::optional<int64_t> replyWithinMs);
  void deadlinePassed(protocol::ReplyMatcher::Id id);
  // Tells an event to everyone, marked for the client whose request it answers.
  void tellEvent(const shell::Json& j);

  struct Statement {
    uint64_t client;
    int64_t lineNumber;
    std::string line;
  };

  Deliver deliver_;
  PortLeft portLeft_;
  QObject context_;  // on the control thread: drains are posted to it
  std::mutex mutex_;
  std::deque<Statement> queue_;
  std::unordered_map<uint64_t, int64_t> queuedBytes_;
  bool scheduled_ = false;
  Policy policy_;
  bool draining_ = false;    // control thread only
  uint64_t sender_ = 0;      // control thread only: whose statement runs
  bool calling_ = false;     // control thread only: and it calls a member
  bool lifecycle_ = false;   // control thread only: a member that opens or closes the port
  bool opening_ = false;     // control thread only: and it is InitializeXM
  bool portFailed_ = false;  // control thread only: the port failed during that call
  std::string ref_;          // control thread only: the id its client gave it
  // Control thread only: which request waits for which reply, and whose each is.
  protocol::ReplyMatcher matcher_;
  struct Asker {
    uint64_t client;
    std::string ref;
  };
  std::unordered_map<protocol::ReplyMatcher::Id, Asker> askers_;
  protocol::ReplyMatcher::Id nextRequest_ = 0;
  std::optional<protocol::ReplyMatcher::Id> expecting_;  // the running call's request
  std::atomic<uint64_t> running_{0};
  std::atomic<bool> cancelled_{false};  // the running statement's client has gone
  bool stopping_ = false;               // control thread only
  std::function<void()> closed_;
  shell::WaitingLoop loop_;
  shell::WakingSink waker_{loop_};
  Facts facts_;
  Component& control_;
  std::unique_ptr<shell::Session> session_;
};

}  // namespace corvane::remote
