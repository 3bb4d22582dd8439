// SPDX-License-Identifier: MIT
#include "shell/session.h"

#include <stdexcept>

#include "automation/failure.h"
#include "shell/statement.h"

namespace corvane::shell {

// Runs statements against a control and turns its answers and events into JSON. A line is parsed,
// then becomes a late-bound call, a sleep or a wait, and results and errors leave through reply().
// Events come in through onEvent(), even in the middle of a call or while the loop runs, and leave
// through event(). The two sides meet in unseen_, which onEvent() raises and a wait checks and
// clears, so a wait also accepts an event that came before it.
std::string jsonText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The two-byte UTF-8 form of U+0080..U+00FF: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29
      // = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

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

Json valueJson(const Variant& v) {
  Json j;
  j["t"] = typeName(v.type());
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      j["v"] = nullptr;
      break;
    case VarType::I2:
    case VarType::I4:
      // Both widths are read as 32 bits; "t" still tells i2 from i4.
      j["v"] = v.i4();
      break;
    case VarType::R8:
      j["v"] = v.r8();
      break;
    case VarType::Bool:
      j["v"] = v.boolRaw() != 0;
      break;
    case VarType::Str:
      j["v"] = jsonText(v.str());
      break;
    case VarType::Array: {
      Json items = Json::array();
      for (const auto& item : v.array()) items.push_back(valueJson(item));
      j["v"] = std::move(items);
      break;
    }
  }
  return j;
}

// stream_ is declared before out_ in the class and so is built first; in the other order out_
// would be bound through an empty pointer.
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

// The control was given this object's address, so it has to outlive the session and forget it
// here.
Session::~Session() {
  control_.unadvise(this);
}

void Session::print(const Json& j) {
  out_.reply(j);
}

void Session::error(int64_t line, const std::string& description) {
  Json j;
  j["error"]["line"] = line;
  j["error"]["description"] = jsonText(description);
  print(j);
}

void Session::onEvent(int32_t id, std::span<Variant* const> params) {
  // Counted whether or not anyone waits, and even for an id the control's table lacks.
  ++unseen_[id];
  const EventInfo* info = findEvent(control_.events(), id);
  Json j;
  j["event"] = info ? jsonText(info->name) : std::to_string(id);
  j["id"] = id;
  Json values = Json::object();
  for (size_t i = 0; i < params.size(); ++i) {
    // An event or parameter without an entry in the table is shown under its number rather than
    // dropped.
    std::string name = info && i < info->params.size() ? info->params[i].name : std::to_string(i);
    values[jsonText(name)] = valueJson(*params[i]);
  }
  j["params"] = std::move(values);
  out_.event(j);
}

void Session::call(const std::string& name, std::vector<std::optional<Variant>> args) {
  Json j;
  const auto& members = control_.members();
  auto id = dispidOfName(members, name);
  // A property with an argument is a put; without one, a get.
  MemberKind kind = MemberKind::Method;
  if (id && findMember(members, *id, MemberKind::PropertyPut) && !args.empty())
    kind = MemberKind::PropertyPut;
  const MemberInfo* member = id ? findMember(members, *id, kind) : nullptr;
  // Shows the declared spelling once the member is found, "getCurrentArtist" for a typed
  // "getcurrentartist"; an unknown name is shown as typed.
  j["call"] = jsonText(member ? member->name : name);
  try {
    if (!member)
      throw Failure(err::kUnknownMember, "Object doesn't support this property or method: " + name);
    std::vector<Variant> values;
    // refs holds pointers into values, so values must not reallocate while it grows. An omitted
    // argument still takes a slot but is passed as a null pointer.
    values.reserve(args.size());
    std::vector<Variant*> refs;
    for (auto& a : args) {
      values.push_back(a.value_or(Variant()));
      refs.push_back(a ? &values.back() : nullptr);
    }
    // Events raised during the call are printed before its own line, which is written only at the
    // end.
    Variant result = invoke(control_, member->dispid, kind, refs);
    j["result"] = valueJson(result);
  } catch (const Failure& f) {
    j["error"]["number"] = f.number();
    j["error"]["description"] = jsonText(f.description());
  } catch (const std::exception& e) {
    j["error"]["number"] = err::kInternal;
    j["error"]["description"] = jsonText(e.what());
  }
  print(j);
}

bool Session::runLine(int64_t lineNumber, std::string_view line) {
  Statement s;
  try {
    s = parseStatement(line);
  } catch (const std::invalid_argument& e) {
    error(lineNumber, e.what());
    return true;
  }
  switch (s.kind) {
    case Statement::Kind::Nothing:
      return true;
    case Statement::Kind::Quit:
      return false;
    case Statement::Kind::Sleep:
      // The condition is never met, so the loop runs its full time and events go on arriving.
      loop_(s.milliseconds, [] { return false; });
      return true;
    case Statement::Kind::Call:
      call(s.name, std::move(s.args));
      return true;
    case Statement::Kind::Wait: {
      const EventInfo* e = findEvent(control_.events(), std::string_view(s.name));
      if (!e) {
        error(lineNumber, "no such event: " + s.name);
        return true;
      }
      int32_t id = e->id;
      bool seen = loop_(s.milliseconds, [&] { return unseen_[id] > 0; });
      // Cleared after a timeout too, and to zero rather than by one: three events that came before
      // a wait satisfy that wait only, and the next needs a new one.
      unseen_[id] = 0;
      if (!seen)
        error(lineNumber,
              "timed out after " + std::to_string(s.milliseconds) + " ms waiting for " + e->name);
      return true;
    }
  }
  return true;
}

}  // namespace corvane::shell
