// SPDX-License-Identifier: MIT
#pragma once
// The real corvane-remote against the real simulator, for the remote's tests and benchmark.

#include <QFileDevice>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "remote/ws_peer_testing.h"
#include "tests/support/simulator_process.h"

namespace corvane::remote::testing {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Runs the event loop until done() holds or the time is up; tells whether it holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

using corvane::testing::startSimulator;

// A client of the remote's local socket: a statement a line out, an object a line in.
class LocalPeer {
 public:
  LocalPeer();
  // True once connected; false, with the reason in `socket`, when refused or not in time.
  bool open(const QString& path, std::chrono::milliseconds timeout = 30s);
  void send(const QByteArray& lines) { socket.write(lines + '\n'); }
  // The lines received so far, each parsed (null when it is not JSON).
  const std::vector<Json>& messages() const { return messages_; }
  Json first(const char* key, const char* value = nullptr) const;
  bool has(const char* key, const char* value = nullptr) const {
    return !first(key, value).is_null();
  }
  bool closed() const { return closed_; }
  QLocalSocket socket;

 private:
  QByteArray partial_;
  std::vector<Json> messages_;
  bool closed_ = false;
};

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
  // Ends the remote with SIGTERM; its exit status, -1 when it did not end by itself in time.
  int stop();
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

// An HTTP exchange on a connection of its own: sends `request` (only as fast as the remote
// takes it, so a flood costs the sender little) and reads the answer until the remote closes
// or the time is up.
struct HttpReply {
  int status = 0;  // 0: no answer
  QByteArray head, body;
  bool closed = false;  // the remote closed the connection
};
HttpReply exchange(quint16 port, const QByteArray& request, std::chrono::milliseconds timeout = 30s,
                   const QHostAddress& to = QHostAddress::LocalHost);

// Pings of 125 bytes from a peer that reads nothing, as fast as the remote takes them, until
// the remote gives up on the peer or `most` bytes are out; how many bytes went.
qint64 pingFlood(WsPeer& peer, qint64 most);

// Writes a file into `dir`, by default readable by its owner only, as a token file must be.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes,
                  QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

// Whether the peer's connection closed, with this close code, within the usual time.
bool closedWith(WsPeer& peer, int code);

// A self-signed RSA certificate for 127.0.0.1 and its key, made by openssl into `dir` as
// STEM.crt and STEM.key; `keyOptions` in place of -nodes (an unencrypted key). True when made.
bool makeCertificate(const QTemporaryDir& dir, const QString& stem,
                     const QStringList& keyOptions = {"-nodes"});

// Starts the remote with `args` and an unusable device, expecting it to refuse them: true when
// it ends with status 2 within its time; what it said on standard error goes to `said`.
bool refusesToStart(const QStringList& args, QByteArray* said);

// A process's resident memory in KiB, now and at its highest.
std::pair<long, long> memoryOf(qint64 pid);

// The messages of a peer as JSON, those that fail to parse as null.
std::vector<Json> parsed(const WsPeer& peer);
// The first message with this key (and, if given, this value), or null.
Json first(const WsPeer& peer, const char* key, const char* value = nullptr);
bool has(const WsPeer& peer, const char* key, const char* value = nullptr);

}  // namespace corvane::remote::testing
