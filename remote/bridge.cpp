// SPDX-License-Identifier: MIT
#include "remote/bridge.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "automation/errors.h"
#include "automation/names.h"
#include "protocol/messages.h"
#include "protocol/statement.h"

namespace corvane::remote {
namespace {

// The serial component's failures name the device and the system's reason.
bool fromThePort(const shell::Json& j) {
  if (j.value("event", "") != "ControlError") return false;
  const auto* number = j.contains("params") && j["params"].contains("Number")
                           ? &j["params"]["Number"]["v"]
                           : nullptr;
  return number && number->is_number() && *number >= 8000 && *number < 9000;
}

}  // namespace

namespace {

// What each member of the control can do when a client on the network calls it. This is the
// one place that decides; a member the control gains later is refused until it is written here.
enum class Reach { Receiver, Lifecycle, Raw };
struct MemberReach {
  const char* name;
  Reach reach;
};
constexpr MemberReach kMemberReach[] = {
    {"ShowSplash", Reach::Receiver},
    // Each of these puts on the port whatever bytes its caller chose.
    {"SendCommand", Reach::Raw},
    {"SendRawCommandWithHeadAndTailAsHex", Reach::Raw},
    {"SendRawCommand", Reach::Raw},
    {"SendRawCommandWithOutHeadAndTailAsHex", Reach::Raw},
    // These open and close a port, which names a device of the caller's choosing.
    {"InitializeXM", Reach::Lifecycle},
    {"CloseXM", Reach::Lifecycle},
    {"PowerUpXM", Reach::Receiver},
    {"PowerDownXM", Reach::Receiver},
    {"GetRadioIDXM", Reach::Receiver},
    {"GetChipsetInformation", Reach::Receiver},
    {"GetSignalInformationXM", Reach::Receiver},
    {"ChangeChannelXM", Reach::Receiver},
    {"GetChannelInformationXM", Reach::Receiver},
    {"SetMuteXM", Reach::Receiver},
    {"GetExtendedChannelInformationXM", Reach::Receiver},
    {"MonitorLabelChangeXM", Reach::Receiver},
    {"Convert", Reach::Receiver},
    {"isCommOpen", Reach::Receiver},
    {"timeDifference", Reach::Receiver},
    {"timeDifference2", Reach::Receiver},
    {"timeDifference3", Reach::Receiver},
    {"CalcTime", Reach::Receiver},
    {"getCurrentArtist", Reach::Receiver},
    {"getCurrentTitle", Reach::Receiver},
    {"getCurrentChannelNumber", Reach::Receiver},
    {"getCurrentChannelName", Reach::Receiver},
    {"getCurrentSongEndTime", Reach::Receiver},
    {"getCurrentSongTotalTime", Reach::Receiver},
    {"getCurrentSongTotalSec", Reach::Receiver},
    {"getCuttentSongStartTime", Reach::Receiver},
    {"getCurrentMuted", Reach::Receiver},
    {"getCurrentGenre", Reach::Receiver},
    {"getCurrentRadioID", Reach::Receiver},
    {"GetProgressInformation", Reach::Receiver},
    {"getCurrentSongStartTime", Reach::Receiver},
};

}  // namespace

std::optional<std::string> refusedMember(const Policy& policy,
                                         const std::vector<MemberInfo>& members,
                                         std::string_view name) {
  const MemberInfo* member = nullptr;
  for (const MemberInfo& m : members)
    if (sameName(name, m.name)) member = &m;
  // Not a member: the session says so.
  if (!member) return std::nullopt;
  const MemberReach* row = nullptr;
  for (const MemberReach& r : kMemberReach)
    if (member->name == r.name) row = &r;
  if (!row)
    return member->name + " is refused over the network: corvane-remote does not know what it does";
  if (row->reach == Reach::Lifecycle && !policy.lifecycle)
    return member->name +
           " is refused over the network: the remote keeps its receiver's port "
           "(corvane-remote --allow-lifecycle lets it in)";
  if (row->reach == Reach::Raw && !policy.raw)
    return member->name +
           " is refused over the network: bytes of the caller's choosing could drive the "
           "receiver into any state (corvane-remote --allow-raw lets it in)";
  return std::nullopt;
}

Bridge::Bridge(Component& control, Deliver deliver, Policy policy, PortLeft portLeft)
    : deliver_(std::move(deliver)),
      portLeft_(std::move(portLeft)),
      policy_(policy),
      control_(control) {
  // Before the session, so that what an event says is known when the session prints it.
  control_.advise(&facts_);
  session_ = std::make_unique<shell::Session>(
      control_, *this, [this](int64_t ms, const std::function<bool()>& done) {
        // A client's sleep or wait ends early when its client goes or the remote stops.
        return loop_.run(std::min(ms, policy_.longestWaitMs),
                         [&] { return stopping_ || cancelled_ || done(); });
      });
  // After the session, so that an event has been counted by the time it wakes a wait.
  control_.advise(&waker_);
}

Bridge::~Bridge() {
  session_.reset();
  control_.unadvise(&waker_);
  control_.unadvise(&facts_);
}

void Bridge::close(std::function<void()> closed) {
  stopping_ = true;
  if (draining_) {
    // Deleted once the statement's own loop has returned, never from inside it.
    closed_ = std::move(closed);
    loop_.wake();
    return;
  }
  delete this;
  closed();
}

bool Bridge::enqueue(uint64_t client, int64_t lineNumber, std::string line, int64_t limit) {
  std::lock_guard lock(mutex_);
  int64_t& queued = queuedBytes_[client];
  if (queued + static_cast<int64_t>(line.size()) + 1 > limit) return false;
  queued += static_cast<int64_t>(line.size()) + 1;
  queue_.push_back({client, lineNumber, std::move(line)});
  if (!std::exchange(scheduled_, true)) post();
  return true;
}

void Bridge::forget(uint64_t client) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [client](const Statement& s) { return s.client == client; });
    queuedBytes_.erase(client);
  }
  if (running_ == client) {
    cancelled_ = true;
    wakeSoon();
  }
}

void Bridge::wakeSoon() {
  QMetaObject::invokeMethod(
      &context_, [this] { loop_.wake(); }, Qt::QueuedConnection);
}

void Bridge::post() {
  QMetaObject::invokeMethod(
      &context_, [this] { drain(); }, Qt::QueuedConnection);
}

void Bridge::drain() {
  if (draining_ || stopping_) return;  // a wait's loop: the statement that waits posts the next
  Statement s;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      scheduled_ = false;
      return;
    }
    s = std::move(queue_.front());
    queue_.pop_front();
    auto it = queuedBytes_.find(s.client);
    if (it != queuedBytes_.end() && (it->second -= static_cast<int64_t>(s.line.size()) + 1) <= 0)
      queuedBytes_.erase(it);
  }
  draining_ = true;
  sender_ = s.client;
  running_ = s.client;
  cancelled_ = false;
  std::optional<std::string> refused;
  ref_ = protocol::statementRef(s.line);
  try {
    const protocol::Statement parsed = protocol::parseStatement(s.line);
    calling_ = parsed.kind == protocol::Statement::Kind::Call;
    if (calling_) refused = refusedMember(policy_, control_.members(), parsed.name);
    opening_ = calling_ && !refused && sameName(parsed.name, "InitializeXM");
    lifecycle_ = opening_ || (calling_ && !refused && sameName(parsed.name, "CloseXM"));
    if (refused)
      reply(protocol::toJson(protocol::CallOutcome{
          parsed.name, std::nullopt, protocol::CallError{err::kPermissionDenied, *refused}, ref_}));
    else if (calling_)
      expectReply(s.client, parsed.name, parsed.args, parsed.replyWithinMs);
  } catch (const std::invalid_argument&) {
    // The session says what is wrong with the line.
  }
  if (!refused && !session_->runLine(s.lineNumber, s.line)) {
    deliver_(Audience::SenderQuits, s.client, {});
    forget(s.client);
  }
  sender_ = 0;
  running_ = 0;
  ref_.clear();
  expecting_.reset();
  calling_ = false;
  lifecycle_ = false;
  opening_ = false;
  portFailed_ = false;
  draining_ = false;
  if (stopping_) {
    if (closed_) {
      auto closed = std::move(closed_);
      delete this;
      closed();
    }
    return;
  }
  std::lock_guard lock(mutex_);
  if (queue_.empty())
    scheduled_ = false;
  else
    post();
}

void Bridge::event(const shell::Json& j) {
  if (fromThePort(j)) {
    // Device paths and the system's reasons go to the client whose call caused them, and to
    // no one else: others would learn which devices this machine has.
    if (calling_) {
      portFailed_ = true;
      deliver_(Audience::Sender, sender_, QByteArray::fromStdString(j.dump()));
      return;
    }
    shell::Json told = j;
    told["params"]["Description"]["v"] = "the receiver's serial port failed";
    deliver_(Audience::Everyone, 0, QByteArray::fromStdString(told.dump()));
    return;
  }
  tellEvent(j);
}

void Bridge::reply(const shell::Json& j) {
  // The control tells a failure to open as the port's ControlError during the call, then the
  // call's outcome; what the call did says what the port is now, until the receiver says more.
  if (lifecycle_ && portLeft_) portLeft_(opening_ && !portFailed_ && !j.contains("error"));
  // A call that failed sends nothing: no reply will come for it.
  if (expecting_ && j.contains("error")) {
    matcher_.remove(*expecting_);
    askers_.erase(*expecting_);
  }
  expecting_.reset();
  deliver_(Audience::Sender, sender_, QByteArray::fromStdString(j.dump()));
}

void Bridge::expectReply(uint64_t client, const std::string& name,
                         const std::vector<std::optional<Variant>>& args,
                         std::optional<int64_t> replyWithinMs) {
  const protocol::Expectation what = protocol::expectationOfCall(name, args);
  if (what.kind == 0) return;
  const protocol::ReplyMatcher::Id id = ++nextRequest_;
  matcher_.add(id, what);
  askers_.emplace(id, Asker{client, ref_});
  expecting_ = id;
  // As long as its client waits, within bounds: a request whose reply never comes waits no
  // longer than a client's wait may hold the others up.
  const int64_t ms = std::clamp<int64_t>(replyWithinMs.value_or(policy_.replyTimeoutMs), 1,
                                         std::max<int64_t>(1, policy_.longestWaitMs));
  QTimer::singleShot(std::chrono::milliseconds(ms), &context_, [this, id] { deadlinePassed(id); });
}

void Bridge::deadlinePassed(protocol::ReplyMatcher::Id id) {
  // A held reply settles now; the client that holds it too settles it at its own deadline.
  if (matcher_.deadlinePassed(id) == protocol::ReplyMatcher::Deadline::Held) askers_.erase(id);
  // Those the matcher no longer keeps for a late reply are forgotten here too.
  std::erase_if(askers_, [this](const auto& a) { return !matcher_.knows(a.first); });
}

void Bridge::tellEvent(const shell::Json& j) {
  const QByteArray plain = QByteArray::fromStdString(j.dump());
  using D = protocol::ReplyMatcher::Decision;
  const std::optional<protocol::ReplyFacts> facts = std::exchange(facts_.last, std::nullopt);
  const D d = facts ? matcher_.deliver(*facts) : D{};
  const auto asker = d.kind == D::Nothing ? askers_.end() : askers_.find(d.id);
  if (asker == askers_.end() || asker->second.ref.empty()) {
    if (asker != askers_.end() && d.kind != D::Hold) askers_.erase(asker);
    deliver_(Audience::Everyone, 0, plain);
    return;
  }
  const Asker who = asker->second;
  if (d.kind != D::Hold) askers_.erase(asker);
  shell::Json marked = j;
  protocol::markAnswer(marked, who.ref, d.kind == D::Hold);
  deliver_(Audience::Others, who.client, plain);
  deliver_(Audience::Sender, who.client, QByteArray::fromStdString(marked.dump()));
}

}  // namespace corvane::remote
