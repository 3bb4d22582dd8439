// SPDX-License-Identifier: MIT
// bench_remote_memory: corvane-remote's resident memory while one connection that has shown no
// token sends what it likes: pings it never reads the answers to, a header line or a URL of
// many megabytes, a body to /ws. Each attack gets a fresh remote on the real simulator; the
// figure is its peak resident memory (VmHWM) against what it had before the attack.
//
//   bench_remote_memory [--megabytes N]   (how much each attack tries to send; default 256)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace {

using namespace corvane::remote::testing;

void run(const char* what, const QStringList& args,
         const std::function<qint64(RemoteUnderTest&)>& attack) {
  RemoteUnderTest remote(args);
  const long before = memoryOf(remote.pid()).second;
  const qint64 sent = attack(remote);
  const long peak = memoryOf(remote.pid()).second;
  std::printf("%-34s %8lld KiB offered   %6ld KiB before   %6ld KiB at most   +%ld KiB\n", what,
              static_cast<long long>(sent / 1024), before, peak, peak - before);
}

}  // namespace

int main(int argc, char** argv) {
  qint64 megabytes = 256;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--megabytes")) megabytes = std::atoll(argv[i + 1]);
  const qint64 most = megabytes << 20;
  corvane::testing::ensureQtApp();
  QTemporaryDir dir;
  QFile token(dir.filePath("token"));
  token.open(QIODevice::WriteOnly);
  token.write("a token of enough length\n");
  token.close();
  token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QStringList withToken{"--token-file", token.fileName()};

  auto flood = [most](RemoteUnderTest& remote) {
    WsPeer peer;
    if (!peer.open(remote.port())) return qint64{0};
    return pingFlood(peer, most);
  };
  auto http = [most](const QByteArray& start, char fill) {
    return [most, start, fill](RemoteUnderTest& remote) {
      const QByteArray request = start + QByteArray(most, fill);
      const HttpReply r = exchange(remote.port(), request, std::chrono::seconds(60));
      std::printf("  answered %d\n", r.status);
      return request.size();
    };
  };
  const QByteArray host = "Host: 127.0.0.1\r\n";
  run("ping flood, before the token", withToken, flood);
  run("ping flood, no token needed", {}, flood);
  run("header line", {}, http("GET / HTTP/1.1\r\n" + host + "X-Big: ", 'b'));
  run("URL", {}, http("GET /", 'a'));
  run("body to /ws", {},
      http("GET /ws HTTP/1.1\r\n" + host +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nContent-Length: " +
               QByteArray::number(most) + "\r\n\r\n",
           'c'));
  return 0;
}
