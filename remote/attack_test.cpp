// SPDX-License-Identifier: MIT
// corvane-remote against what a hostile peer on the network sends: the real program and the
// real simulator on loopback, and sockets of our own that say what no browser would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <iostream>

#include "remote/http_gate.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

// Builds a request as raw bytes, so a test can send what a proper HTTP client would not. Each
// header line in `more` must bring its own CRLF, because the blank line that ends the head follows
// it directly; a body can be appended to the result.
QByteArray get(const QByteArray& path, const QByteArray& host, const QByteArray& more = {},
               const QByteArray& method = "GET") {
  return method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + more + "\r\n";
}

// Finds a header field by name, whatever its case, and gives the first one's value without
// surrounding blanks or the carriage return. The colon is part of the comparison, so a longer name
// with the same beginning does not match.
QByteArray field(const HttpReply& r, const QByteArray& name) {
  for (const QByteArray& line : r.head.split('\n'))
    if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
  // An absent field and an empty one look alike to the caller, which the checks for a missing
  // Strict-Transport-Security rely on.
  return {};
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// A token file of its owner's alone by its mode, with this entry added to its access list.
QString withAcl(const QTemporaryDir& dir, const char* name, const QString& entry) {
  // The file starts as mode 0400, so whatever access anyone else gets comes from the entry added
  // below.
  const QString path = writeFile(dir, name, "a token of enough length\n", QFile::ReadOwner);
  QProcess setfacl;
  setfacl.start("setfacl", {"-m", entry, path});
  // A setfacl that is missing, hangs for 30 s or rejects the entry fails the test by name here,
  // where a later mismatch in the remote's message would be hard to trace back.
  if (!setfacl.waitForFinished(30000) || setfacl.exitCode() != 0)
    ADD_FAILURE() << "setfacl -m " << entry.toStdString() << ": "
                  << setfacl.readAllStandardError().toStdString();
  return path;
}

struct AttackTest : ::testing::Test {
  // The constructor runs before each test's body, so the Qt application is set up before the first
  // socket, timer or process is made.
  AttackTest() { corvane::testing::ensureQtApp(); }
};

// Sends every Host value to the page and to the WebSocket path, since both must apply the same
// rule. A request for an unknown host is expected to get 421, so that a foreign name resolving to
// this machine does not reach the remote.
TEST_F(AttackTest, ARequestMustNameTheRemoteItselfAsItsHost) {
  RemoteUnderTest remote({"--allow-host", "radio.lan"});
  const QByteArray port = QByteArray::number(remote.port());
  struct Case {
    QByteArray host;
    int status;
  };
  // The port is chosen at run time, so the table is built after the remote has started. radio.lan
  // is the name passed with --allow-host; radio.lan.evil.example merely begins with it and must
  // not match.
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"127.0.0.1", 200},
      {"localhost:" + port, 200},
      {"LocalHost:" + port, 200},
      {"radio.localhost:" + port, 200},
      {"evillocalhost:" + port, 421},  // not a name under localhost: anyone may own it
      {"radio.lan:" + port, 200},
      {"evil.example:" + port, 421},  // a name rebound to this machine
      {"127.0.0.2:" + port, 421},
      {"radio.lan.evil.example", 421},
      {"", 421},
  };
  for (const Case& c : cases) {
    for (const QByteArray path : {"/", "/ws"}) {
      // The Origin names the same host as the Host field, so a refused upgrade is not explained by
      // the two disagreeing.
      const QByteArray more = path == "/ws" ? "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                              "Sec-WebSocket-Version: 13\r\n"
                                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                              "Origin: http://" +
                                                  c.host + "\r\n"
                                            : "";
      // An accepted host gives 200 for the page but 101 for the upgrade; a refused one gives 421
      // for both.
      const HttpReply r = exchange(remote.port(), get(path, c.host, more));
      EXPECT_EQ(r.status, path == "/ws" && c.status == 200 ? 101 : c.status)
          << c.host.toStdString() << path.toStdString();
    }
  }
  // Two Host fields are one too many.
  EXPECT_EQ(exchange(remote.port(), get("/", "127.0.0.1", "Host: evil.example\r\n")).status, 421);
  // The refused name should also reach the log. The remote's error output arrives from another
  // process, so it is waited for and not read once.
  EXPECT_TRUE(waitFor([&] { return remote.errors().contains("evil.example"); }));
}

// A Host field's host and port, by the rules of a Host header: an IPv6 address only in
// brackets, a port of digits, nothing that belongs to a URL's other parts.
TEST(HostField, ReadsAHostAndAPortAndRefusesWhatNoHostFieldIs) {
  // Each row gives the field and what parsing should yield; a port of -1 means that the field
  // named none. The rows sit on both sides of the limits: 65535 is read and 65536 refused, port 0
  // is read and an empty port refused.
  struct Case {
    const char* field;
    const char* host;  // nullptr: refused
    int port;
  } cases[] = {
      {"127.0.0.1:8371", "127.0.0.1", 8371},
      {" Radio.Local ", "radio.local", -1},
      {"[::1]:80", "::1", 80},
      {"[FE80::1]", "fe80::1", -1},
      {"localhost:0", "localhost", 0},
      {"host:65535", "host", 65535},
      {"", nullptr, 0},
      {"host:", nullptr, 0},
      {"host:65536", nullptr, 0},
      {"host:8x", nullptr, 0},
      {"host:-1", nullptr, 0},
      {"::1", nullptr, 0},
      {"::1:80", nullptr, 0},
      {"a:b:80", nullptr, 0},
      {"[::1]:", nullptr, 0},
      {"[::1", nullptr, 0},
      {"[::1]80", nullptr, 0},
      {"[radio.local]:80", nullptr, 0},
      {"[]:80", nullptr, 0},
      {":80", nullptr, 0},
      {"user@host", nullptr, 0},
      {"host/path", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::optional<Authority> a = parseAuthority(c.field);
    // This also guards the dereferences below: a field that should parse but does not ends the
    // test here.
    ASSERT_EQ(a.has_value(), c.host != nullptr);
    if (!a) continue;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

// An IPv6 host holds colons itself, so Host and Origin carry it in brackets. The test checks that
// the page is served under that name and that the origin comparison copes with the brackets.
TEST_F(AttackTest, OnIpv6ItsOwnPageIsItsOwnOrigin) {
  RemoteUnderTest remote({"--listen", "[::1]:0"});
  // Port 0 stands for a remote that is not listening, which on a machine without IPv6 is no
  // failure of the code under test.
  if (remote.port() == 0) GTEST_SKIP() << "no IPv6 loopback";
  const QByteArray own = "[::1]:" + QByteArray::number(remote.port());
  const HttpReply page = exchange(remote.port(), get("/", own), 30s, QHostAddress::LocalHostIPv6);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(sameOrigin("http://" + own, own, false));
  // The scheme is part of an origin: with the same host, port and last argument, http matches and
  // https does not.
  EXPECT_FALSE(sameOrigin("https://" + own, own, false));
  EXPECT_FALSE(sameOrigin("http://[::2]:" + QByteArray::number(remote.port()), own, false));
}

// Compares a good answer, a HEAD, a 404 and a 405, because headers set only on the successful path
// would leave the error answers without them. The second half covers when a connection ends and
// when it is kept.
TEST_F(AttackTest, EveryAnswerCarriesItsSecurityHeadersAndHeadAndCloseWork) {
  RemoteUnderTest remote;
  const QByteArray host = "127.0.0.1:" + QByteArray::number(remote.port());
  const HttpReply got = exchange(remote.port(), get("/", host));
  ASSERT_EQ(got.status, 200);
  const HttpReply head = exchange(remote.port(), get("/", host, {}, "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.isEmpty());
  // HEAD must announce the length that GET would send while sending no body, so the length is
  // compared with the body received above.
  EXPECT_EQ(field(head, "Content-Length"), QByteArray::number(got.body.size()));
  const HttpReply missing = exchange(remote.port(), get("/nothing", host));
  EXPECT_EQ(missing.status, 404);
  // The method sent here is DELETE, which the page's path is expected to refuse with 405.
  const HttpReply post = exchange(remote.port(), get("/", host, {}, "DELETE"));
  EXPECT_EQ(post.status, 405);
  for (const HttpReply* r : {&got, &head, &missing, &post}) {
    const QByteArray csp = field(*r, "Content-Security-Policy");
    EXPECT_TRUE(csp.contains("base-uri 'none'")) << csp.toStdString();
    EXPECT_TRUE(csp.contains("form-action 'none'")) << csp.toStdString();
    EXPECT_TRUE(csp.contains("frame-ancestors 'none'")) << csp.toStdString();
    EXPECT_EQ(field(*r, "X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(field(*r, "Strict-Transport-Security").isEmpty());  // not over plain http
  }
  // Connection: close is honoured; without it the connection stays for the next request.
  const HttpReply closing = exchange(remote.port(), get("/", host, "Connection: close\r\n"));
  EXPECT_EQ(closing.status, 200);
  EXPECT_TRUE(closing.closed);
  QTcpSocket kept;
  kept.connectToHost(QHostAddress::LocalHost, remote.port());
  ASSERT_TRUE(kept.waitForConnected(30000));
  QByteArray in;
  QObject::connect(&kept, &QTcpSocket::readyRead, [&] { in += kept.readAll(); });
  // Both requests go out in one write, so the second may already be waiting in the remote's buffer
  // while the first is answered. Two 200 replies show that it was not lost.
  kept.write(get("/remote.css", host) + get("/remote.js", host));
  EXPECT_TRUE(waitFor([&] { return in.count("HTTP/1.1 200") == 2; }));
  EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
}

// Each request breaks one bound, or just keeps it, and must get its own status and then be closed.
// Memory is measured around all of them together, so one case that buffers too much is enough to
// fail the test.
TEST_F(AttackTest, ARequestOverItsBoundsIsRefusedAndCostsNoMemory) {
  RemoteUnderTest remote;
  const QByteArray host = "127.0.0.1:" + QByteArray::number(remote.port());
  // Taken before the first request, so that the remote's own start-up size does not count against
  // the bound below.
  const long before = memoryOf(remote.pid()).first;
  struct Case {
    const char* what;
    QByteArray request;
    int status;
  };
  QByteArray manyHeaders;
  for (int i = 0; i < 200; ++i) manyHeaders += "X-" + QByteArray::number(i) + ": 1\r\n";
  // With Host and Connection, this many header fields in all.
  const auto fields = [](int n) {
    // The closing header serves two ends: it is the second of the counted fields, and it makes the
    // accepted request end its connection as the loop expects of every case.
    QByteArray more = "Connection: close\r\n";
    // Counting starts at 2 for Host and Connection: fields(64) adds X-2 to X-63, which is 62 more
    // and 64 in all. fields(65) is then the first count past the limit.
    for (int i = 2; i < n; ++i) more += "X-" + QByteArray::number(i) + ": 1\r\n";
    return more;
  };
  const QByteArray upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // The request line of 64 MiB never ends, so the remote has to refuse it while it is still
  // arriving; waiting for the line break would mean storing it all. The body sent to /ws is
  // announced by its length, and the chunked one has no length to judge by.
  const Case cases[] = {
      {"a long URL", get("/" + QByteArray(64 * 1024, 'a'), host), 414},
      {"a request line of 64 MiB with no end", "GET /" + QByteArray(64 << 20, 'a'), 414},
      {"a header line of 64 MiB",
       "GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Big: " + QByteArray(64 << 20, 'b'), 431},
      {"many headers", get("/", host, manyHeaders), 431},
      {"as many header fields as may be", get("/", host, fields(64)), 200},
      {"one header field too many", get("/", host, fields(65)), 431},
      {"a body to /ws",
       get("/ws", host, upgrade + "Content-Length: 1000000\r\n") + QByteArray(1000000, 'c'), 413},
      {"a chunked body", get("/", host, "Transfer-Encoding: chunked\r\n") + "10\r\n", 413},
      {"no HTTP at all", "\x16\x03\x01\x02\x05\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    const HttpReply r = exchange(remote.port(), c.request, 30s);
    EXPECT_EQ(r.status, c.status) << c.what;
    // What follows a refused request cannot be told apart from the rest of it, so the connection
    // must not be kept for another.
    EXPECT_TRUE(r.closed) << c.what;
  }
  const auto [rss, peak] = memoryOf(remote.pid());
  std::cout << "remote memory: " << before << " KiB before, " << peak << " KiB at most\n";
  // The figures are in KiB, so the peak may rise by less than 64 MiB. Two of the requests are 64
  // MiB each, and holding either whole would break the bound.
  EXPECT_LT(peak - before, 64 * 1024);
}

// Varies one complete upgrade request by a single fault at a time. Each fault must come back as an
// HTTP status, so that a client learns what was wrong instead of seeing the connection drop.
TEST_F(AttackTest, AMalformedRequestOrUpgradeIsAnsweredNotDropped) {
  RemoteUnderTest remote;
  const QByteArray host = "127.0.0.1:" + QByteArray::number(remote.port());
  // The upgrade's headers are kept in separate pieces so that a case can leave one out, repeat it
  // or replace it while the rest stays valid.
  const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  const QByteArray version = "Sec-WebSocket-Version: 13\r\n";
  const QByteArray key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    const char* what;
    QByteArray request;
    int status;
  };
  // The key of 15 bytes is proper base64, 20 characters without padding, so it can be refused for
  // its length alone: RFC 6455 asks for 16 bytes. The folded lines test both a space and a tab, as
  // either one continues a header line.
  const Case cases[] = {
      {"a whole upgrade", get("/ws", host, upgrade + version + key), 101},
      {"no key", get("/ws", host, upgrade + version), 400},
      {"a key of 15 bytes",
       get("/ws", host,
           upgrade + version + "Sec-WebSocket-Key: " + QByteArray(15, 'k').toBase64() + "\r\n"),
       400},
      {"a key that is not base64",
       get("/ws", host, upgrade + version + "Sec-WebSocket-Key: ***\r\n"), 400},
      {"two keys", get("/ws", host, upgrade + version + key + key), 400},
      {"a POST", get("/ws", host, upgrade + version + key, "POST"), 400},
      {"no Connection: Upgrade", get("/ws", host, "Upgrade: websocket\r\n" + version + key), 400},
      {"another version", get("/ws", host, upgrade + "Sec-WebSocket-Version: 8\r\n" + key), 426},
      {"a space before the colon",
       "GET / HTTP/1.1\r\nHost : " + host + "\r\nConnection: close\r\n\r\n", 400},
      {"a folded line", get("/", host, "X-Note: one\r\n  two\r\n"), 400},
      {"a folded line by a tab", get("/", host, "X-Note: one\r\n\ttwo\r\n"), 400},
  };
  for (const Case& c : cases) {
    const HttpReply r = exchange(remote.port(), c.request, 30s);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.head.toStdString();
    // A 426 has to name the version that is supported, or the client could not know what to try
    // next.
    if (c.status == 426) {
      EXPECT_EQ(field(r, "Sec-WebSocket-Version"), "13");
    }
  }
}

// Covers two ways to hold a connection without finishing a request: sending a little at a time and
// sending nothing. Both sockets are watched at once, so the test lasts about one timeout and not
// two.
TEST_F(AttackTest, ASlowOrSilentConnectionIsClosedInTime) {
  RemoteUnderTest remote;
  // Half a request, then nothing: 408 once its time is up.
  QTcpSocket slow;
  QByteArray in;
  bool closed = false;
  QObject::connect(&slow, &QTcpSocket::readyRead, [&] { in += slow.readAll(); });
  QObject::connect(&slow, &QTcpSocket::disconnected, [&] { closed = true; });
  slow.connectToHost(QHostAddress::LocalHost, remote.port());
  ASSERT_TRUE(slow.waitForConnected(30000));
  // One byte at a time keeps nothing open longer.
  QTimer dribble;
  QObject::connect(&dribble, &QTimer::timeout, [&] { slow.write("G"); });
  // One byte each 200 ms is about 75 bytes in 15 s, too few to run into a length limit. The close
  // must therefore come from a deadline that new bytes do not push back.
  dribble.start(200);
  // Silent from the start: closed without a word.
  QTcpSocket silent;
  bool silentClosed = false;
  QObject::connect(&silent, &QTcpSocket::disconnected, [&] { silentClosed = true; });
  silent.connectToHost(QHostAddress::LocalHost, remote.port());
  ASSERT_TRUE(silent.waitForConnected(30000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waitFor([&] { return closed && silentClosed; }, 30s));
  // The wait above allows 30 s so that a late close is still seen; this tighter bound is the
  // actual requirement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_TRUE(in.startsWith("HTTP/1.1 408")) << in.toStdString();
}

// A peer that sends pings makes the remote owe it pongs, and unread pongs would pile up in the
// remote's memory. The flood is run against a remote with a token file, where the peer has not
// logged in, and against one without.
TEST_F(AttackTest, PingsUnreadCannotGrowTheRemoteBeforeOrAfterTheToken) {
  QTemporaryDir dir;
  const QByteArray token = "a token of enough length";
  for (const bool withToken : {true, false}) {
    // Each round starts its own remote, so the peak of the first flood cannot hide in the second's
    // figures.
    RemoteUnderTest remote(withToken ? QStringList{"--token-file", writeFile(dir, "token", token)}
                                     : QStringList{});
    const long before = memoryOf(remote.pid()).first;
    WsPeer flood;
    ASSERT_TRUE(flood.open(remote.port()));
    // The flood may reach 256 MiB, four times what the remote's memory is allowed to grow by, so
    // queuing an answer to all of it would show.
    const qint64 sent = pingFlood(flood, 256 << 20);
    // The remote is expected to have ended the connection itself by the time the flood returns.
    EXPECT_NE(flood.socket().state(), QAbstractSocket::ConnectedState) << withToken;
    const auto [rss, peak] = memoryOf(remote.pid());
    std::cout << "ping flood (" << (withToken ? "before the token" : "no token needed")
              << "): " << sent / 1024 << " KiB sent; remote " << before << " KiB before, " << peak
              << " KiB at most\n";
    EXPECT_LT(peak - before, 64 * 1024) << withToken;
    // The others are served still.
    auto other = remote.client(withToken ? token : QByteArray());
    EXPECT_TRUE(has(*other, "state")) << withToken;
  }
}

// Idle sockets, short-lived upgrades and real users come from three different loopback addresses.
// The limit of four clients is for those who have logged in; the test shows that the other two
// groups do not use it up.
TEST_F(AttackTest, ConnectionsWithoutATokenCannotKeepTheUserOut) {
  QTemporaryDir dir;
  const QByteArray token = "a token of enough length";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token), "--max-clients", "4"});
  // One address holds as many silent connections as it may, and asks for more.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  // None of these sends a byte, so they stay among the waiting connections until the remote closes
  // them.
  for (int i = 0; i < 24; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, remote.port());
    ASSERT_TRUE(idle.back()->waitForConnected(30000));
  }
  // Upgrades that leave at once, their close in the same write: no ghosts stay behind.
  std::vector<std::unique_ptr<WsPeer>> ghosts;
  for (int i = 0; i < 20; ++i) {
    ghosts.push_back(std::make_unique<WsPeer>());
    ghosts.back()->from = QHostAddress("127.0.0.3");
    // A close frame whose payload is the status code 1000, 0x03E8 with the high byte first, which
    // means a normal end.
    ghosts.back()->alsoSend = WsPeer::frame(0x8, QByteArray("\x03\xe8", 2));
    // The result is not checked, because a peer whose close arrives along with its upgrade may be
    // gone before opening has finished.
    ghosts.back()->open(remote.port());
  }
  EXPECT_TRUE(waitFor([&] {
    int closed = 0;
    for (auto& s : idle) closed += s->state() != QAbstractSocket::ConnectedState;
    // With 24 opened, at least 24 minus the allowance for one address must have been closed before
    // the users arrive.
    return closed >= 24 - HttpGate::kWaitingPerAddress;
  }));
  // The user, from elsewhere, gets in, and so many others as there are places.
  std::vector<std::unique_ptr<WsPeer>> users;
  // Exactly as many users as --max-clients allows. They are kept in the vector, so all four hold
  // their places at once and a ghost still being counted would turn the last one away.
  for (int i = 0; i < 4; ++i) {
    auto peer = std::make_unique<WsPeer>();
    peer->from = QHostAddress("127.0.0.2");
    ASSERT_TRUE(peer->open(remote.port())) << i;
    ASSERT_TRUE(waitFor([&] { return has(*peer, "token", "required"); })) << i;
    peer->sendText("token " + token);
    EXPECT_TRUE(waitFor([&] { return has(*peer, "state"); })) << i;
    users.push_back(std::move(peer));
  }
}

// Fills the waiting places from many addresses, each of which reopens what it loses, and then logs
// in from another one. It checks the eviction rule from the outside: the newcomer's address has
// fewer connections waiting than the others.
TEST_F(AttackTest, SilentConnectionsFromAFewAddressesCannotFillThePlacesOfTheOthers) {
  QTemporaryDir dir;
  const QByteArray token = "a token of enough length";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token)});
  // Nine silent connections from each of eight addresses, each reopened as it closes: more
  // than all the places there are.
  std::vector<std::unique_ptr<QTcpSocket>> crowd;
  const auto reopen = [&](size_t i) {
    crowd[i] = std::make_unique<QTcpSocket>();
    crowd[i]->bind(QHostAddress(QString("127.0.0.%1").arg(2 + i / 9)));
    crowd[i]->connectToHost(QHostAddress::LocalHost, remote.port());
  };
  crowd.resize(8 * 9);
  for (size_t i = 0; i < crowd.size(); ++i) reopen(i);
  QTimer keepUp;
  QObject::connect(&keepUp, &QTimer::timeout, [&] {
    for (size_t i = 0; i < crowd.size(); ++i)
      if (crowd[i]->state() == QAbstractSocket::UnconnectedState) reopen(i);
  });
  // Looking every 10 ms refills freed places quickly, so the logins below meet a full house and
  // not a crowd already thinned out.
  keepUp.start(10);
  // The logins start once as many sockets are connected as there are waiting places; earlier, a
  // login could succeed simply because room was left.
  ASSERT_TRUE(waitFor(
      [&] {
        int connected = 0;
        for (auto& s : crowd) connected += s->state() == QAbstractSocket::ConnectedState;
        return connected >= HttpGate::kWaitingTotal;
      },
      30s));
  // The user, from another address, gets in every time.
  for (int login = 0; login < 10; ++login) {
    WsPeer user;
    user.from = QHostAddress("127.0.0.20");
    ASSERT_TRUE(user.open(remote.port(), "/ws", 30s)) << login;
    ASSERT_TRUE(waitFor([&] { return has(user, "token", "required"); }, 30s)) << login;
    user.sendText("token " + token);
    ASSERT_TRUE(waitFor([&] { return has(user, "state"); }, 30s)) << login;
  }
  // This line in the log shows that places really were taken over; without it the logins might
  // have found free ones.
  EXPECT_TRUE(remote.errors().contains("to make room"));
  // However many were refused, each address is told once in the minute.
  EXPECT_LE(remote.errors().count("too many connections waiting for their token"), 9);
}

// All five guesses come from one address and are on their way before any is answered. If they were
// judged in parallel, none would see the failures of the others, and the growing delay would never
// apply.
TEST_F(AttackTest, BadTokensSentSideBySideAreJudgedOneAtATime) {
  QTemporaryDir dir;
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", "a token of enough length")});
  constexpr int kPeers = 5;  // three answered at once, then after 1 s and 2 s more
  std::vector<std::unique_ptr<WsPeer>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<WsPeer>());
    ASSERT_TRUE(peers.back()->open(remote.port()));
  }
  // Every peer must have been asked for its token first, so that the measured time holds only the
  // judging and not the handshakes.
  ASSERT_TRUE(waitFor([&] {
    for (auto& p : peers)
      if (!has(*p, "token", "required")) return false;
    return true;
  }));
  const auto start = std::chrono::steady_clock::now();
  for (auto& p : peers) p->sendText("token wrong wrong wrong wrong");
  ASSERT_TRUE(waitFor([&] {
    for (auto& p : peers)
      if (!p->closed()) return false;
    return true;
  }));
  // Delays of 1 s and 2 s add up to 3 s for the last peer; the missing 100 ms leave room for
  // timers that fire slightly early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
}

// The delay for one address cannot slow a guesser with many of them, so this test looks at the
// limit shared by all. Forty addresses guess once each, and those beyond the limit must be told to
// come back instead of being judged.
TEST_F(AttackTest, ACrowdOfAddressesGuessesNoFasterThanTheCapOfAll) {
  QTemporaryDir dir;
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", "a token of enough length")});
  // One guess from each of many addresses, all at once: none of them is slowed by its own
  // failures.
  std::vector<std::unique_ptr<WsPeer>> crowd;
  for (int i = 0; i < 40; ++i) {
    crowd.push_back(std::make_unique<WsPeer>());
    crowd.back()->from = QHostAddress(QString("127.0.1.%1").arg(i + 1));
    ASSERT_TRUE(crowd.back()->open(remote.port(), "/ws", 30s)) << i;
  }
  ASSERT_TRUE(waitFor(
      [&] {
        for (auto& p : crowd)
          if (!has(*p, "token", "required")) return false;
        return true;
      },
      30s));
  const auto start = std::chrono::steady_clock::now();
  for (auto& p : crowd) p->sendText("token wrong wrong wrong wrong");
  ASSERT_TRUE(waitFor(
      [&] {
        for (auto& p : crowd)
          if (!p->closed()) return false;
        return true;
      },
      30s));
  // The time really taken is measured, because the number of guesses allowed grows with it.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int judged = 0, later = 0;
  for (auto& p : crowd) {
    const auto refusal = first(*p, "error");
    judged += refusal.value("/error/description"_json_pointer, "") == "wrong token";
    // Close code 1013 is WebSocket's "try again later". Both it and the error's own code must
    // agree before a peer counts as put off.
    later += p->closeCode() == 1013 && refusal.value("/error/code"_json_pointer, "") == "busy";
  }
  // Ten at once, ten more for each second and one to spare: if the whole took 2 s, at most 31 of
  // the 40 may have been judged.
  EXPECT_LE(judged, 10 + 10 * seconds + 1) << seconds << " s";
  // No peer may be closed without one of the two answers; the sum would then fall short of 40.
  EXPECT_EQ(judged + later, 40);
}

// Statements of different clients wait for one another, so one client's sleep holds up the rest.
// The test bounds that in three ways: by a cap on the sleep, by ending it when its client goes,
// and by a limit on what a client may queue.
TEST_F(AttackTest, ASleepIsCappedAndEndsWithItsClientAndQueuesAreBounded) {
  // The very high rate keeps the limit on statements per second out of the way, so that the last
  // part runs into the queue's limit and not the rate's.
  RemoteUnderTest remote({"--max-wait", "2", "--max-rate", "1000000"});
  auto sleeper = remote.client();
  auto other = remote.client();
  // Capped: the next statement runs once the cap is over.
  sleeper->sendText("sleep 2147483647");
  other->sendText("getCurrentChannelNumber");
  EXPECT_TRUE(waitFor([&] { return has(*other, "call", "getCurrentChannelNumber"); }, 30s));
  // A client that leaves takes its sleep with it.
  auto leaving = remote.client();
  leaving->sendText("sleep 2147483647");
  // abort() drops the connection at once without a WebSocket close, so the remote has to notice
  // the loss of the socket itself.
  leaving->socket().abort();
  const auto start = std::chrono::steady_clock::now();
  other->sendText("getCurrentRadioID");
  EXPECT_TRUE(waitFor([&] { return has(*other, "call", "getCurrentRadioID"); }, 30s));
  // The cap is 2 s, so an answer within 1.5 s cannot have come from waiting the sleep out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  // What one client has waiting is bounded.
  auto hoarder = remote.client();
  // The sleep keeps the queue from draining while the lines below pile up behind it.
  hoarder->sendText("sleep 2000");
  QByteArray lines;
  for (int i = 0; i < 2000; ++i) lines += "getCurrentChannelNumber\n";
  // Up to 20 messages of 2000 lines make 40000 statements; sending stops as soon as the remote has
  // closed the connection.
  for (int i = 0; i < 20 && !hoarder->closed(); ++i) hoarder->sendText(lines);
  EXPECT_TRUE(closedWith(*hoarder, 1008));
  EXPECT_EQ(first(*hoarder, "error").value("/error/limit"_json_pointer, ""), "queued statements");
  EXPECT_FALSE(other->closed());
}

// Statements that open or close the port, or send raw bytes to it, must be refused to network
// clients with an error in the reply. An ordinary request is in the table as well, so refusing
// everything would not pass.
TEST_F(AttackTest, OverTheNetworkOnlyTheReceiverCanBeDriven) {
  struct Case {
    const char* statement;
    bool refused;
  };
  const Case cases[] = {
      {"InitializeXM 9", true},
      {"initializexm 9", true},
      {"CloseXM", true},
      {"SendRawCommand \"abc\"", true},
      {"SendRawCommandWithHeadAndTailAsHex \"5A A5 00 01 31 ED ED\"", true},
      {"SendRawCommandWithOutHeadAndTailAsHex \"31\"", true},
      // The raw send beneath them all: these would mute and power off.
      {"SendCommand \"13 01\"", true},
      {"sendcommand \"01 00\"", true},
      {"GetRadioIDXM", false},
  };
  RemoteUnderTest remote;
  auto a = remote.client();
  auto b = remote.client();
  for (const Case& c : cases) {
    a->sendText(c.statement);
    const std::string name = QByteArray(c.statement).split(' ').first().toStdString();
    ASSERT_TRUE(waitFor([&] {
      for (const Json& j : parsed(*a))
        if (j.contains("call") && QString::fromStdString(j["call"]).compare(
                                      QString::fromStdString(name), Qt::CaseInsensitive) == 0)
          return true;
      return false;
    })) << c.statement;
    Json reply;
    for (const Json& j : parsed(*a))
      if (j.contains("call") && QString::fromStdString(j["call"]).compare(
                                    QString::fromStdString(name), Qt::CaseInsensitive) == 0)
        reply = j;
    EXPECT_EQ(reply.contains("error"), c.refused) << c.statement;
    if (c.refused) {
      EXPECT_EQ(reply["error"]["number"], 8011) << c.statement;
    }
  }
  // The receiver kept its port the whole time.
  a->sendText("GetRadioIDXM\nwait respRadioID");
  EXPECT_TRUE(waitFor([&] { return has(*a, "event", "respRadioID"); }));
  // The second client sent nothing, so an error event reaching it would mean that another client's
  // refused call had been announced to everyone.
  EXPECT_FALSE(has(*b, "event", "ControlError"));
}

// With --allow-lifecycle a client may open another port. The reason for a failure can name a
// device of the machine, so it belongs in the caller's reply, while other clients learn just the
// new state.
TEST_F(AttackTest, WhereLifecycleIsAllowedAPortsFailureIsToldOnlyToItsCaller) {
  RemoteUnderTest remote({"--allow-lifecycle"});
  auto a = remote.client();
  auto b = remote.client();
  a->sendText("InitializeXM 99");
  ASSERT_TRUE(waitFor([&] { return has(*a, "call", "InitializeXM"); }));
  b->sendText("GetRadioIDXM\nwait respRadioID 5000");
  ASSERT_TRUE(waitFor([&] { return has(*b, "call", "GetRadioIDXM"); }));
  // Joins all that the caller has received, as the device's name may be in any of its messages.
  // Port 99 shows up as ttyS98, one less, because those devices count from zero.
  const QByteArray heardByA = [&] {
    QByteArray all;
    for (const QByteArray& m : a->messages()) all += m;
    return all;
  }();
  EXPECT_TRUE(heardByA.contains("ttyS98")) << heardByA.toStdString();
  // Everyone is told the port is closed now, not that it is still open.
  Json last;
  // Each later state overwrites the one before, so what remains is the newest the other client was
  // told.
  for (const Json& j : parsed(*b))
    if (j.contains("state")) last = j;
  EXPECT_EQ(last["state"]["connection"], "Closed") << [&] {
    std::string all;
    for (const QByteArray& m : b->messages())
      if (m.startsWith("{\"state\"") || m.startsWith("{\"call\"")) all += m.toStdString() + "\n";
    return all;
  }();
  // Only event messages are searched: they are what the remote sends to clients that did not ask.
  for (const QByteArray& m : b->messages())
    if (m.startsWith("{\"event\":")) {
      EXPECT_FALSE(m.contains("ttyS")) << m.toStdString();
    }
}

// Stopping while a statement is still asleep must interrupt it, not wait a minute for it, and must
// leave with exit status 0.
TEST_F(AttackTest, StoppingDuringASleepEndsCleanly) {
  RemoteUnderTest remote;
  auto sleeper = remote.client();
  sleeper->sendText("sleep 60000");
  ASSERT_TRUE(waitFor([&] { return !sleeper->closed(); }));
  // Gives the remote 300 ms to receive the statement and begin the sleep; stopping sooner could
  // miss the case altogether.
  corvane::testing::spinFor(std::chrono::milliseconds(300));
  EXPECT_EQ(remote.stop(), 0) << remote.errors().toStdString();
  // Reports of the compilers' run-time checkers, such as AddressSanitizer, contain this word, so a
  // memory error during shutdown fails the test in builds that use them.
  EXPECT_FALSE(remote.errors().contains("Sanitizer")) << remote.errors().toStdString();
}

// Each row has one fault in its options or files. The remote must refuse to start and say why, and
// the text is checked so that a refusal for some other reason does not pass.
TEST_F(AttackTest, WeakSecretsAndBadOptionsStopTheRemoteAtItsStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir, "a"));
  ASSERT_TRUE(makeCertificate(dir, "b"));
  ASSERT_TRUE(makeCertificate(dir, "locked", {"-passout", "pass:secret-secret"}));
  // Used by the TLS rows: with a token file that is acceptable, the certificate or key is the one
  // thing left to complain about.
  const QString good = writeFile(dir, "good", "a token of enough length\n");
  struct Case {
    QStringList args;
    std::string says;
  };
  // The access list rows cover users and groups that the plain owner bits do not show. In the
  // mismatch row the key of b is paired with the certificate of a. For --idle-timeout, 2147484
  // times 1000 is just past 2147483647, the largest signed 32-bit number.
  const Case cases[] = {
      {{"--token-file",
        writeFile(dir, "open", "a token of enough length\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)},
       "open to others"},
      {{"--token-file", writeFile(dir, "short", "x\n")}, "fewer than 16"},
      {{"--token-file", writeFile(dir, "repeated", QByteArray(40, 'a') + "\n")},
       "one character over and over"},
      {{"--token-file", withAcl(dir, "other-user", "u:65534:r")}, "lets user 65534 in"},
      {{"--token-file", withAcl(dir, "other-group", "g:65534:r")}, "lets group 65534 in"},
      {{"--token-file", withAcl(dir, "everyone", "o::r")}, "open to others"},
      {{"--token-file", good, "--tls-cert", dir.filePath("a.crt"), "--tls-key",
        writeFile(dir, "open.key", readAll(dir.filePath("a.key")),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther)},
       "--tls-key: " + dir.filePath("open.key").toStdString() + " is open to others"},
      {{"--token-file", good, "--tls-cert", dir.filePath("a.crt"), "--tls-key",
        dir.filePath("b.key")},
       "does not belong"},
      {{"--token-file", good, "--tls-cert", dir.filePath("locked.crt"), "--tls-key",
        dir.filePath("locked.key")},
       "passphrase"},
      {{"--idle-timeout", "2147484"}, "a number from 1"},
      {{"--max-wait", "0"}, "a number from 1"},
      {{"--max-backlog", "99999999999999"}, "a number from 1"},
      {{"--allow-host", "evil/path"}, "host name"},
  };
  for (const Case& c : cases) {
    QByteArray said;
    EXPECT_TRUE(refusesToStart(c.args, &said)) << c.args.join(' ').toStdString();
    EXPECT_TRUE(said.contains(c.says.c_str()))
        << c.args.join(' ').toStdString() << ": " << said.toStdString();
  }
}

// The counterpart of the refusals above: the check on file access must not be so strict that it
// rejects the forms in which a service manager hands over a secret.
TEST_F(AttackTest, ATokenFileAsSystemdGivesItToTheServiceIsAccepted) {
  QTemporaryDir dir;
  // The same text that withAcl() writes, but without its line break: logging in with it shows that
  // the file's final newline is not taken as part of the token.
  const QByteArray token = "a token of enough length";
  struct Case {
    const char* layout;
    // A function and not a path, so each file is made when its case is run.
    std::function<QString()> make;
  };
  const Case cases[] = {
      // On tmpfs: the owner's, mode 0400, and a read entry for the service's user, which shows
      // as mode 0440.
      {"an access list for the service's user",
       [&] { return withAcl(dir, "acl", QString("u:%1:r").arg(::geteuid())); }},
      // Elsewhere: chowned to the service's user, mode 0400. Run by root, the owner is another
      // user, whom the rule lets read it too.
      {"chowned, 0400",
       [&] {
         const QString path = writeFile(dir, "chowned", token + "\n", QFile::ReadOwner);
         // Only root may give a file away, so root hands it to user 65534 while anyone else names
         // themselves, which the system permits.
         const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
         EXPECT_EQ(::chown(path.toLocal8Bit().constData(), owner, ::getegid()), 0);
         return path;
       }},
  };
  for (const Case& c : cases) {
    const QString path = c.make();
    RemoteUnderTest remote({"--token-file", path});
    auto client = remote.client(token);
    EXPECT_TRUE(has(*client, "state")) << c.layout;
  }
}

// A TLS handshake costs memory and time before anything is known of the peer, so it has a limit of
// its own, apart from the waiting places. The 48 stalled sockets stay silent after connecting,
// which leaves each handshake unfinished.
TEST_F(AttackTest, TlsHandshakesUnderWayAreBoundedPerAddressAndInAll) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir, "tls"));
  RemoteUnderTest remote(
      {"--tls-cert", dir.filePath("tls.crt"), "--tls-key", dir.filePath("tls.key")});
  // Handshakes begun and never ended: six from each of eight addresses, within their
  // waiting places but not within the handshakes allowed.
  std::vector<std::unique_ptr<QTcpSocket>> stalled;
  const auto start = std::chrono::steady_clock::now();
  for (int a = 0; a < 8; ++a)
    for (int i = 0; i < 6; ++i) {
      stalled.push_back(std::make_unique<QTcpSocket>());
      stalled.back()->bind(QHostAddress(QString("127.0.0.%1").arg(2 + a)));
      stalled.back()->connectToHost(QHostAddress::LocalHost, remote.port());
    }
  const auto open = [&] {
    int n = 0;
    for (auto& s : stalled) n += s->state() == QAbstractSocket::ConnectedState;
    return n;
  };
  ASSERT_TRUE(waitFor(
      [&] {
        // Sockets still connecting are not counted by open(), so without this check the total
        // could look small enough before the limit had been tried at all.
        for (auto& s : stalled)
          if (s->state() == QAbstractSocket::ConnectingState ||
              s->state() == QAbstractSocket::HostLookupState)
            return false;
        return open() <= HttpGate::kHandshakesTotal;
      },
      30s))
      << open() << " handshakes wait";
  // Closed at once, not at the end of the request's time, and told once per address.
  EXPECT_LT(std::chrono::steady_clock::now() - start, HttpGate::kRequestTime);
  EXPECT_LE(remote.errors().count("too many TLS handshakes under way"), 8);
  // At least one line must be there, or the check for at most eight would also pass with no
  // refusal logged.
  EXPECT_GE(remote.errors().count("too many TLS handshakes under way"), 1);
  // The user, from another address, gets in.
  WsPeer user;
  user.from = QHostAddress("127.0.0.20");
  ASSERT_TRUE(user.openEncrypted(remote.port(), "/ws", 30s));
  EXPECT_TRUE(waitFor([&] { return has(user, "state"); }, 30s));
}

// Runs the openssl client with one protocol or suite at a time. ECDHE makes a fresh key for each
// connection, so a stolen certificate key does not open recorded traffic; the suites without it,
// or with CBC and SHA-1, must fail.
TEST_F(AttackTest, TlsOffersOnlyForwardSecretAuthenticatedSuites) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir, "tls"));
  RemoteUnderTest remote(
      {"--tls-cert", dir.filePath("tls.crt"), "--tls-key", dir.filePath("tls.key")});
  struct Case {
    QStringList args;
    bool connects;
  };
  const QString at = "127.0.0.1:" + QString::number(remote.port());
  const Case cases[] = {
      {{"-tls1_3"}, true},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, true},
      {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false},     // static RSA
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},  // CBC with SHA-1
      {{"-tls1_1"}, false},
  };
  for (const Case& c : cases) {
    QProcess client;
    // With -ign_eof the client goes on reading after its own input has ended, so it does not quit
    // before the answer comes.
    client.start("openssl", QStringList{"s_client", "-ign_eof", "-connect", at} + c.args);
    // Asking for a close makes the remote end the connection after its answer, and that in turn
    // ends the client, which is waited for below.
    client.write("GET / HTTP/1.1\r\nHost: " + at.toLatin1() + "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client.waitForFinished(30000));
    const QByteArray out = client.readAllStandardOutput();
    // A whole HTTP answer is the test of success: the client may print much about a handshake that
    // failed.
    EXPECT_EQ(out.contains("HTTP/1.1 200"), c.connects)
        << c.args.join(' ').toStdString() << ": " << out.left(400).toStdString();
    // Once by https, always by https.
    if (c.connects) {
      // 31536000 seconds are 365 days.
      EXPECT_TRUE(out.contains("Strict-Transport-Security: max-age=31536000"))
          << out.left(800).toStdString();
    }
  }
}

// WebSocket clients must mask every frame they send, and a server must end the connection on one
// that is not masked. The other half checks that this test is made on frame boundaries and not on
// however the bytes happen to arrive.
TEST_F(AttackTest, AnUnmaskedFrameFailsTheConnectionAndMaskedOnesInAnyPiecesDoNot) {
  RemoteUnderTest remote;
  auto other = remote.client();
  struct Case {
    const char* what;
    QByteArray bytes;  // after the client's own first, masked, statement
    bool fails;
    size_t piece;  // bytes per write
  };
  // Padded to 324 bytes, past the 125 that fit the frame's short length field, so the header takes
  // its longer form.
  const QByteArray longLine = "getCurrentChannelNumber " + QByteArray(300, ' ');
  const Case cases[] = {
      {"an unmasked statement", WsPeer::frame(0x1, "GetRadioIDXM", true, false), true, 4096},
      {"an unmasked long frame", WsPeer::frame(0x1, longLine, true, false), true, 4096},
      {"an unmasked ping", WsPeer::frame(0x9, "p", true, false), true, 4096},
      {"masked frames one byte at a time",
       WsPeer::frame(0x9, "p") + WsPeer::frame(0x1, longLine) + WsPeer::frame(0x1, "GetRadioIDXM"),
       false, 1},
      {"masked frames in one write",
       WsPeer::frame(0x1, "getCurrentMuted", false) + WsPeer::frame(0x0, "") +
           WsPeer::frame(0x1, "GetRadioIDXM"),
       false, 4096},
  };
  for (const Case& c : cases) {
    auto peer = remote.client();
    ASSERT_TRUE(has(*peer, "state")) << c.what;
    // An ordinary masked statement comes first, so the frames under test meet a connection that
    // has already worked and is between two frames.
    peer->sendText("getCurrentChannelNumber");
    ASSERT_TRUE(waitFor([&] { return has(*peer, "call", "getCurrentChannelNumber"); })) << c.what;
    // A piece of 4096 is larger than any of these cases, so they go out in one write; a piece of 1
    // splits even the headers and the masks.
    for (qsizetype at = 0; at < c.bytes.size(); at += static_cast<qsizetype>(c.piece)) {
      peer->socket().write(c.bytes.mid(at, static_cast<qsizetype>(c.piece)));
      peer->socket().flush();
      // The short pause lets the bytes arrive one by one; sent without it, they could be joined
      // again on the way.
      if (c.piece == 1) corvane::testing::spinFor(std::chrono::milliseconds(1));
    }
    if (c.fails) {
      EXPECT_TRUE(waitFor([&] { return peer->closed(); })) << c.what;
      // 1002 is WebSocket's code for a protocol error; a close code of 0 is accepted as well.
      EXPECT_TRUE(peer->closeCode() == 1002 || peer->closeCode() == 0) << c.what;
      // The statement inside the unmasked frame must not have been carried out before the
      // connection was failed.
      EXPECT_FALSE(has(*peer, "call", "GetRadioIDXM")) << c.what;
    } else {
      EXPECT_TRUE(waitFor([&] { return has(*peer, "call", "GetRadioIDXM"); })) << c.what;
      EXPECT_FALSE(peer->closed()) << c.what;
    }
  }
  EXPECT_FALSE(other->closed());
}

}  // namespace
}  // namespace corvane::remote::testing

namespace corvane::remote::testing {
namespace {

// The first reply naming this call, or null.
Json replyTo(const WsPeer& peer, const char* call) {
  return first(peer, "call", call);
}

// Sends one message on each side of the limit, with the default and with --max-message. The
// default must lie between 65000 and 70000 bytes, and the raised limit must let 100000 through.
TEST_F(AttackTest, AMessageOverItsLimitIsRefusedAsItsHeaderComesAndOneUnderItIsAnswered) {
  struct Case {
    QStringList args;
    qsizetype bytes;
    bool refused;
  };
  const Case cases[] = {
      {{}, 65000, false},
      {{}, 70000, true},
      {{}, 2000000, true},
      {{"--max-message", "200000"}, 100000, false},
      {{"--max-message", "200000"}, 300000, true},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.join(' ').toStdString() + " " + std::to_string(c.bytes);
    // Idle for longer than any wait here: a message left hanging is not closed by that.
    RemoteUnderTest remote(c.args + QStringList{"--idle-timeout", "600"});
    auto peer = remote.client();
    const QByteArray statement = "getCurrentChannelNumber";
    // Spaces fill the statement up to the exact size: for 65000 bytes that is 23 of statement and
    // 64977 of padding. Its meaning stays the same, so the small and the large one differ in
    // length alone.
    peer->sendText(statement + QByteArray(c.bytes - statement.size(), ' '));
    if (!c.refused) {
      EXPECT_TRUE(
          waitFor([&] { return !replyTo(*peer, "getCurrentChannelNumber").is_null(); }, 30s))
          << what;
      EXPECT_FALSE(peer->closed()) << what;
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return peer->closed(); }, 30s)) << what;
    // 1009 is WebSocket's code for a message that is too big.
    EXPECT_EQ(peer->closeCode(), 1009) << what;
    const Json error = first(*peer, "error");
    EXPECT_EQ(error.value("/error/limit"_json_pointer, ""), "message size") << what;
    EXPECT_NE(error.value("/error/description"_json_pointer, "").find("over the limit"),
              std::string::npos)
        << what;
    // A refused message must not be carried out in part, although its statement stands complete in
    // its first 23 bytes.
    EXPECT_TRUE(replyTo(*peer, "getCurrentChannelNumber").is_null()) << what;
  }
}

// A text message may be cut into fragments at any byte, even within a character. Checking each
// fragment alone would refuse good text, and forgetting the open character between them would let
// bad text pass.
TEST_F(AttackTest, TextIsUtf8AcrossItsFragmentsAndJudgedWhole) {
  struct Case {
    const char* what;
    std::vector<QByteArray> fragments;  // of one text message
    bool valid;
  };
  // The byte C3 opens a character of two bytes: A9 completes it, a bracket does not, and the
  // message may not end there. F4 90 80 80 would be U+110000, one past the last code point,
  // U+10FFFF.
  const Case cases[] = {
      {"two bytes split", {"Convert \"caf\xC3", "\xA9\" 1 1"}, true},
      {"four bytes over three fragments", {"Convert \"\xF0\x9F", "\x8E", "\xB5\" 1 1"}, true},
      {"an empty fragment inside a character", {"Convert \"\xE2\x82", "", "\xAC\" 1 1"}, true},
      {"a split character that is not one", {"Convert \"caf\xC3", "(\" 1 1"}, false},
      {"a message ending inside a character", {"Convert \"x\" 1 1 ", "\xC3"}, false},
      {"an overlong form", {"Convert \"\xC0", "\x80\" 1 1"}, false},
      {"a surrogate", {"Convert \"\xED\xA0", "\x80\" 1 1"}, false},
      {"past the last code point", {"Convert \"\xF4\x90\x80\x80\" 1 1"}, false},
  };
  RemoteUnderTest remote;
  auto other = remote.client();
  for (const Case& c : cases) {
    auto peer = remote.client();
    // The first fragment carries the text opcode, 1, and the later ones the continuation opcode,
    // 0; the last has the final flag set.
    for (size_t i = 0; i < c.fragments.size(); ++i)
      peer->sendFrame(i == 0 ? 0x1 : 0x0, c.fragments[i], i + 1 == c.fragments.size());
    // A second message follows in each case. After good text its answer shows that nothing of the
    // earlier message is left over; after bad text it must not be carried out.
    peer->sendText("getCurrentMuted");
    if (c.valid) {
      EXPECT_TRUE(waitFor([&] { return has(*peer, "call", "getCurrentMuted"); }, 30s)) << c.what;
      EXPECT_FALSE(replyTo(*peer, "Convert").is_null()) << c.what;
      EXPECT_FALSE(peer->closed()) << c.what;
    } else {
      ASSERT_TRUE(waitFor([&] { return peer->closed(); }, 30s)) << c.what;
      // 1007 is WebSocket's code for data that does not fit its type, here text that is not UTF-8.
      EXPECT_EQ(peer->closeCode(), 1007) << c.what;
      EXPECT_FALSE(has(*peer, "call", "getCurrentMuted")) << c.what;
    }
  }
  EXPECT_FALSE(other->closed());
}

// Empty frames and pings bring no statement, yet each costs the remote work, so they must count
// against a rate as well. The rate is set to 20, and the floods send about five times as many
// frames at once.
TEST_F(AttackTest, FramesThatCarryNothingStillCountBeforeAndAfterTheToken) {
  QTemporaryDir dir;
  const QByteArray token = "a token of enough length";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token), "--max-rate", "20"});
  // Starts a text message and never ends it: no frame has the final flag, so the message never
  // becomes a statement, and counting whole messages alone would miss it. For 100 it makes 101
  // frames.
  const auto emptyContinuations = [](int n) {
    QByteArray bytes = WsPeer::frame(0x1, "", false);
    for (int i = 0; i < n; ++i) bytes += WsPeer::frame(0x0, "", false);
    return bytes;
  };
  QByteArray emptyTexts;
  for (int i = 0; i < 100; ++i) emptyTexts += WsPeer::frame(0x1, "");
  QByteArray pings;
  for (int i = 0; i < 100; ++i) pings += WsPeer::frame(0x9, "p");
  struct Case {
    const char* what;
    bool admitted;
    QByteArray bytes;
    const char* limit;  // null: within the bounds, answered
  };
  // The limit's name tells which rule stopped the peer: frames before the token is given,
  // statements after it. The rows without a limit are ordinary fragmented messages, which must
  // pass; the token arrives there in three frames.
  const Case cases[] = {
      {"empty continuations before the token", false, emptyContinuations(100), "frames per second"},
      {"pings before the token", false, pings, "frames per second"},
      {"a token in a few fragments", false,
       WsPeer::frame(0x1, "token ", false) + WsPeer::frame(0x0, token.left(5), false) +
           WsPeer::frame(0x0, token.mid(5)),
       nullptr},
      {"empty continuations after it", true, emptyContinuations(100), "statements per second"},
      {"empty messages after it", true, emptyTexts, "statements per second"},
      {"pings after it", true, pings, "statements per second"},
      {"statements within the rate, in fragments", true,
       WsPeer::frame(0x1, "getCurrentMuted\n", false) +
           WsPeer::frame(0x0, "getCurrentMuted\n", false) + WsPeer::frame(0x0, "GetRadioIDXM"),
       nullptr},
  };
  for (const Case& c : cases) {
    auto peer = std::make_unique<WsPeer>();
    // An admitted peer comes already logged in; the other is opened by hand and stops where it is
    // asked for its token.
    if (c.admitted) {
      peer = remote.client(token);
    } else {
      ASSERT_TRUE(peer->open(remote.port())) << c.what;
      ASSERT_TRUE(waitFor([&] { return has(*peer, "token", "required"); }, 30s)) << c.what;
    }
    peer->socket().write(c.bytes);
    if (!c.limit) {
      EXPECT_TRUE(waitFor(
          [&] {
            // For a peer still outside, the state message is the proof that its fragmented token
            // was accepted. An admitted one has had that already, so the answer to its last
            // statement is awaited instead.
            return has(*peer, "state") && (!c.admitted || has(*peer, "call", "GetRadioIDXM"));
          },
          30s))
          << c.what;
      EXPECT_FALSE(peer->closed()) << c.what;
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return peer->closed(); }, 30s)) << c.what;
    // 1008 is WebSocket's code for a breach of policy; the name of the limit below tells which
    // one.
    EXPECT_EQ(peer->closeCode(), 1008) << c.what;
    Json error;
    for (const Json& j : parsed(*peer))
      if (j.contains("error")) error = j;
    EXPECT_EQ(error.value("/error/limit"_json_pointer, ""), c.limit) << c.what;
  }
}

}  // namespace
}  // namespace corvane::remote::testing
