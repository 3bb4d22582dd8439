// SPDX-License-Identifier: MIT
#include "shell/session.h"

#include <stdexcept>

#include "automation/failure.h"
#include "protocol/statement.h"

namespace corvane::shell {

namespace {

class StreamOutput : public Output {
 public:
  explicit StreamOutput(std::ostream& out) : out_(out) {}
  void event(const Json& j) override { out_ << j.dump() << std::endl; }
  void reply(const Json& j) override { out_ << j.dump() << std::endl; }

 private:
  std::ostream& out_;
};

}  // namespace

// stream_ is declared before out_ and so is built first, which lets out_ refer to the object it
// owns. advise comes last, when an event can already be printed.
Session::Session(Component& control, std::ostream& out, EventLoop loop)
    : control_(control),
      stream_(std::make_unique<StreamOutput>(out)),
      out_(*stream_),
      loop_(std::move(loop)) {
  control_.advise(this);
}

Session::Session(Component& control, Output& out, EventLoop loop)
    : control_(control), out_(out), loop_(std::move(loop)) {
  control_.advise(this);
}

// The control was given a pointer to this sink, so it must outlive the session and be told to let
// go.
Session::~Session() {
  control_.unadvise(this);
}

void Session::print(const Json& j) {
  if (ref_.empty()) {
    out_.reply(j);
    return;
  }
  // Only replies pass here, so an event raised while a statement runs carries no ref. The mark
  // goes on a copy because j is const.
  Json marked = j;
  protocol::markRef(marked, ref_);
  out_.reply(marked);
}

void Session::error(int64_t line, const char* code, const std::string& description) {
  print(protocol::toJson(protocol::LineError{line, code, description, {}}));
}

void Session::onEvent(int32_t id, VariantRefs params) {
  ++unseen_[id];
  // An event the control does not describe is still printed, with its number as the name and the
  // positions "0", "1" as parameter names.
  const EventInfo* info = findEvent(control_.events(), id);
  protocol::Event e;
  e.name = info ? info->name : std::to_string(id);
  e.id = id;
  for (size_t i = 0; i < params.size(); ++i)
    e.params.emplace_back(
        info && i < info->params.size() ? info->params[i].name : std::to_string(i), *params[i]);
  out_.event(protocol::toJson(e));
}

void Session::call(const std::string& name, std::vector<std::optional<Variant>> args) {
  protocol::CallOutcome outcome;
  const auto& members = control_.members();
  auto id = dispidOfName(members, name);
  // A property with an argument is a put; without one, a get.
  MemberKind kind = MemberKind::Method;
  // "ShowSplash False" has an argument and a put form, so it is a put; "ShowSplash" alone stays a
  // Method and returns the value.
  if (id && findMember(members, *id, MemberKind::PropertyPut) && !args.empty())
    kind = MemberKind::PropertyPut;
  const MemberInfo* member = id ? findMember(members, *id, kind) : nullptr;
  outcome.member = member ? member->name : name;
  try {
    if (!member)
      throw Failure(err::kUnknownMember, "Object doesn't support this property or method: " + name);
    std::vector<Variant> values;
    // refs holds pointers into values: without the reserve, a push_back could move the elements
    // and leave those pointers dangling.
    values.reserve(args.size());
    std::vector<Variant*> refs;
    for (auto& a : args) {
      values.push_back(a.value_or(Variant()));
      refs.push_back(a ? &values.back() : nullptr);
    }
    Variant result = invoke(control_, member->dispid, kind, refs);
    outcome.result = std::move(result);
  } catch (const Failure& f) {
    outcome.error = protocol::CallError{f.number(), f.description()};
  } catch (const std::exception& e) {
    outcome.error = protocol::CallError{err::kInternal, e.what()};
  }
  // Printed after invoke returns, so events raised during the call stand before its outcome.
  print(protocol::toJson(outcome));
}

bool Session::runLine(int64_t lineNumber, std::string_view line) {
  // Read apart from the parse, so that a statement that cannot be parsed still has its id in the
  // error: "@a3 sleep x" is answered with ref a3.
  ref_ = protocol::statementRef(line);
  const bool more = runStatement(lineNumber, line);
  ref_.clear();
  return more;
}

bool Session::runStatement(int64_t lineNumber, std::string_view line) {
  using protocol::Statement;
  Statement s;
  try {
    s = protocol::parseStatement(line);
  } catch (const std::invalid_argument& e) {
    error(lineNumber, protocol::code::kStatement, e.what());
    return true;
  }
  switch (s.kind) {
    case Statement::Kind::Nothing:
      return true;
    case Statement::Kind::Quit:
      return false;
    case Statement::Kind::Sleep:
      // The condition never answers true, so the loop runs for the full time, and events that come
      // meanwhile are printed.
      loop_(s.milliseconds, [] { return false; });
      return true;
    case Statement::Kind::Call:
      call(s.name, std::move(s.args));
      return true;
    case Statement::Kind::Hello:
      // The shell runs every member: it allows what a remote may refuse.
      if (auto mismatch = protocol::versionMismatch(s.version, "this shell", "the script"))
        error(lineNumber, protocol::code::kVersion, *mismatch);
      else
        print(protocol::toJson(protocol::Hello{protocol::kVersion, {true, true}}));
      return true;
    case Statement::Kind::Wait: {
      const EventInfo* e = findEvent(control_.events(), std::string_view(s.name));
      if (!e) {
        error(lineNumber, protocol::code::kEvent, "no such event: " + s.name);
        return true;
      }
      int32_t id = e->id;
      // Events raised before the wait began count too, so one that came during the call just
      // before is not missed.
      bool seen = loop_(s.milliseconds, [&] { return unseen_[id] > 0; });
      // All counted events are used up together: after three of them, one wait succeeds and the
      // next needs a new one.
      unseen_[id] = 0;
      if (!seen)
        error(lineNumber, protocol::code::kTimeout,
              "timed out after " + std::to_string(s.milliseconds) + " ms waiting for " + e->name);
      return true;
    }
  }
  return true;
}

}  // namespace corvane::shell
