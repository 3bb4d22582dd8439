// SPDX-License-Identifier: MIT
#pragma once
// The real corvane-remote against the real simulator, for the remote's tests and benchmark.

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "remote/ws_peer_testing.h"

namespace corvane::remote::testing {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Runs the event loop until done() holds or the time is up; tells whether it holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

class RemoteUnderTest {
 public:
  // Starts the simulator and the remote with `args` besides --device and --listen. With a
  // device of the caller's own, no simulator is started.
  explicit RemoteUnderTest(QStringList args = {}, QStringList simArgs = {}, QString device = {});
  ~RemoteUnderTest();

  quint16 port() const { return port_; }
  qint64 pid() const { return remote_.processId(); }
  QString device() const { return link_; }
  QByteArray errors() { return errors_ += remote_.readAllStandardError(); }
  // Ends the simulator (the device goes away) and starts it again.
  void unplug();
  void plugIn();

  // A client on /ws, its token (if any) accepted and the remote's state received.
  std::unique_ptr<WsPeer> client(const QByteArray& token = {});

  QTemporaryDir dir;

 private:
  void startSim();
  QStringList simArgs_;
  QString link_;
  QProcess sim_;
  QProcess remote_;
  quint16 port_ = 0;
  QByteArray errors_;
};

// The messages of a peer as JSON, those that fail to parse as null.
std::vector<Json> parsed(const WsPeer& peer);
// The first message with this key (and, if given, this value), or null.
Json first(const WsPeer& peer, const char* key, const char* value = nullptr);
bool has(const WsPeer& peer, const char* key, const char* value = nullptr);

}  // namespace corvane::remote::testing
