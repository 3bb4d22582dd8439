// SPDX-License-Identifier: MIT
#pragma once
// A headless host: runs statements against a control late-bound and prints every event and
// every call's outcome as one JSON object per line.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "automation/component.h"
#include "protocol/messages.h"

namespace corvane::shell {

using protocol::Json;

// Where a session's objects go. An event concerns everyone who listens; the outcome of a
// statement (its result or its error) concerns only whoever sent it.
class Output {
 public:
  virtual ~Output() = default;
  virtual void event(const Json& j) = 0;
  virtual void reply(const Json& j) = 0;
};

class Session : public EventSink {
 public:
  // Runs the event loop for up to `ms`, or until `done` answers true; tells whether it did.
  using EventLoop = std::function<bool(int64_t ms, const std::function<bool()>& done)>;

  // Everything to one stream, one line each, flushed at once.
  Session(Component& control, std::ostream& out, EventLoop loop);
  Session(Component& control, Output& out, EventLoop loop);
  ~Session() override;

  // Runs one line of input; false once the session should end.
  bool runLine(int64_t lineNumber, std::string_view line);
  // Calls a member as a statement of the script would.
  void call(const std::string& name, std::vector<std::optional<Variant>> args);

  void onEvent(int32_t id, VariantRefs params) override;

 private:
  void print(const Json& j);
  bool runStatement(int64_t lineNumber, std::string_view line);
  void error(int64_t line, const char* code, const std::string& description);

  Component& control_;
  std::unique_ptr<Output> stream_;  // the output to a stream, when the session owns it
  Output& out_;
  EventLoop loop_;
  std::map<int32_t, int64_t> unseen_;  // events raised since the last wait for them
  std::string ref_;                    // the running statement's id, which its outcome names
};

}  // namespace corvane::shell
