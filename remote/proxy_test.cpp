// SPDX-License-Identifier: MIT
// The remote behind a reverse proxy: who the client is by the proxy's word, and the real
// program behind Debian's nginx with the site example the remote ships.
#include "remote/proxy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "remote/http_gate.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote {
namespace {

TEST(TrustedProxies, TheClientIsTheRightMostHopNoProxyOfOursWrote) {
  TrustedProxies proxies;
  ASSERT_TRUE(proxies.add("127.0.0.1"));
  ASSERT_TRUE(proxies.add("10.1.0.0/16"));
  ASSERT_TRUE(proxies.add("2001:db8::/32"));
  EXPECT_FALSE(proxies.add("10.1.0.0/99"));
  EXPECT_FALSE(proxies.add("proxy.example"));
  struct Case {
    const char* peer;
    QList<QByteArray> forwarded, forwardedFor, proto;
    const char* client;
    bool https;
  };
  const Case cases[] = {
      {"127.0.0.1", {}, {"192.0.2.7"}, {"https"}, "192.0.2.7", true},
      // What the client wrote itself stands before what the proxy appended.
      {"127.0.0.1", {}, {"203.0.113.9, 192.0.2.7"}, {"http"}, "192.0.2.7", false},
      // Through two proxies of ours: the one before the nearest.
      {"127.0.0.1", {}, {"198.51.100.1, 192.0.2.7, 10.1.2.3"}, {}, "192.0.2.7", false},
      {"127.0.0.1", {}, {"198.51.100.1", "192.0.2.7"}, {}, "192.0.2.7", false},
      {"127.0.0.1", {}, {"192.0.2.7:4711"}, {}, "192.0.2.7", false},
      {"127.0.0.1",
       {"for=192.0.2.60;proto=https;by=203.0.113.43"},
       {"198.51.100.1"},
       {},
       "192.0.2.60",
       true},
      {"127.0.0.1",
       {"for=198.51.100.1, for=\"[2001:db8:cafe::17]:4711\""},
       {},
       {},
       "198.51.100.1",  // the nearest hop is a proxy of ours
       false},
      {"127.0.0.1",
       {"for=198.51.100.1, for=\"[2001:db9:cafe::17]:4711\";proto=https"},
       {},
       {},
       "2001:db9:cafe::17",
       true},
      {"127.0.0.1", {"for=unknown"}, {}, {}, "127.0.0.1", false},
      {"127.0.0.1", {}, {"garbage"}, {}, "127.0.0.1", false},
      {"127.0.0.1", {}, {}, {}, "127.0.0.1", false},
      // From a peer not trusted, the headers mean nothing.
      {"192.0.2.99", {}, {"192.0.2.7"}, {"https"}, "192.0.2.99", false},
      {"::ffff:127.0.0.1", {}, {"192.0.2.7"}, {}, "192.0.2.7", false},
  };
  for (const Case& c : cases) {
    const auto client =
        proxies.clientOf(QHostAddress(c.peer), c.forwarded, c.forwardedFor, c.proto);
    EXPECT_TRUE(client.address.isEqual(QHostAddress(c.client)))
        << c.peer << " " << (c.forwarded + c.forwardedFor).join('|').toStdString() << ": "
        << client.address.toString().toStdString();
    EXPECT_EQ(client.https, c.https) << (c.forwarded + c.forwardedFor).join('|').toStdString();
  }
  // Without the option nothing is trusted.
  EXPECT_TRUE(TrustedProxies{}
                  .clientOf(QHostAddress("127.0.0.1"), {}, {"192.0.2.7"}, {})
                  .address.isEqual(QHostAddress("127.0.0.1")));
}

}  // namespace
}  // namespace corvane::remote

namespace corvane::remote::testing {
namespace {

// Debian's nginx with the shipped site, on a free loopback port of its own, TLS and all, in
// front of the remote; in the foreground, and stopped with the test.
class Nginx {
 public:
  Nginx(const QTemporaryDir& dir, quint16 remotePort, const QByteArray& readTimeout = {}) {
    QFile site(CORVANE_NGINX_SITE);
    if (!site.open(QIODevice::ReadOnly)) throw std::runtime_error("no " CORVANE_NGINX_SITE);
    QByteArray conf = site.readAll();
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      port_ = probe.serverPort();
    }
    const QByteArray at = QByteArray::number(port_);
    conf.replace("listen 443 ssl;", "listen 127.0.0.1:" + at + " ssl;");
    conf.replace("listen [::]:443 ssl;", "");
    conf.replace("/etc/ssl/certs/radio.example.org.pem", dir.filePath("tls.crt").toUtf8());
    conf.replace("/etc/ssl/private/radio.example.org.key", dir.filePath("tls.key").toUtf8());
    conf.replace("http://127.0.0.1:8371", "http://127.0.0.1:" + QByteArray::number(remotePort));
    if (!readTimeout.isEmpty())
      conf.replace("proxy_read_timeout 120s", "proxy_read_timeout " + readTimeout);
    const QByteArray d = dir.path().toUtf8();
    QFile main(dir.filePath("nginx.conf"));
    main.open(QIODevice::WriteOnly);
    main.write("daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
               "/nginx-error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
               "  client_body_temp_path " +
               d + "/body;\n  proxy_temp_path " + d +
               "/proxy;\n"
               "  fastcgi_temp_path " +
               d + "/fastcgi;\n  uwsgi_temp_path " + d +
               "/uwsgi;\n"
               "  scgi_temp_path " +
               d + "/scgi;\n" + conf + "\n}\n");
    main.close();
    nginx_.start("/usr/sbin/nginx", {"-p", dir.path(), "-c", main.fileName()});
    if (!nginx_.waitForStarted()) throw std::runtime_error("nginx did not start");
    const bool up = waitFor(
        [&] {
          QTcpSocket s;
          s.connectToHost(QHostAddress::LocalHost, port_);
          return s.waitForConnected(200) || nginx_.state() == QProcess::NotRunning;
        },
        30s);
    if (!up || nginx_.state() == QProcess::NotRunning)
      throw std::runtime_error("nginx did not serve: " +
                               nginx_.readAllStandardError().toStdString());
  }
  ~Nginx() {
    nginx_.terminate();
    if (!nginx_.waitForFinished(30000)) nginx_.kill();
    nginx_.waitForFinished();
  }
  quint16 port() const { return port_; }

 private:
  QProcess nginx_;
  quint16 port_ = 0;
};

struct BehindNginx : ::testing::Test {
  BehindNginx() { corvane::testing::ensureQtApp(); }
  // A visitor of the page by wss through nginx, from an address of its own.
  static std::unique_ptr<WsPeer> visitor(quint16 port, const char* from,
                                         const QByteArray& headers = {}) {
    auto peer = std::make_unique<WsPeer>();
    peer->from = QHostAddress(from);
    peer->extraHeaders = headers;
    if (!peer->openEncrypted(port, "/ws", 30s)) return nullptr;
    return peer;
  }
};

TEST_F(BehindNginx, EachVisitorIsTheirOwnAddressAndAnIdlePageStays) {
  ASSERT_TRUE(QFile::exists("/usr/sbin/nginx")) << "Debian's nginx (scripts/setup installs it)";
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir, "tls"));
  const QByteArray token = "a token of enough length";
  // The remote's own pings (every 30 s) are all that crosses an idle connection: nginx's read
  // timeout, shortened here from the site's, must never see it idle.
  RemoteUnderTest remote(
      {"--token-file", writeFile(dir, "token", token), "--trust-proxy", "127.0.0.1"});
  Nginx nginx(dir, remote.port(), "40s");

  // One visitor holds as many silent sockets as it may, and more.
  std::vector<std::unique_ptr<WsPeer>> silent;
  for (int i = 0; i < 12; ++i) {
    auto peer = visitor(nginx.port(), "127.0.0.2");
    if (peer) silent.push_back(std::move(peer));
  }
  EXPECT_EQ(silent.size(), size_t(HttpGate::kWaitingPerAddress));
  // Another guesses wrong.
  for (int i = 0; i < 2; ++i) {
    auto guesser = visitor(nginx.port(), "127.0.0.4");
    ASSERT_TRUE(guesser);
    ASSERT_TRUE(waitFor([&] { return has(*guesser, "token", "required"); }, 30s));
    guesser->sendText("token wrong wrong wrong wrong");
    ASSERT_TRUE(waitFor([&] { return guesser->closed(); }, 30s));
  }
  // Told by its own address, not nginx's.
  EXPECT_TRUE(remote.errors().contains("from 127.0.0.4: wrong token"))
      << remote.errors().toStdString();
  EXPECT_FALSE(remote.errors().contains("from 127.0.0.1:")) << remote.errors().toStdString();

  // The page, served by https at the proxy, is its own origin there; another page is not.
  const QByteArray page = "https://127.0.0.1:" + QByteArray::number(nginx.port());
  EXPECT_FALSE(visitor(nginx.port(), "127.0.0.5", "Origin: https://evil.example\r\n"));
  EXPECT_FALSE(visitor(nginx.port(), "127.0.0.5",
                       "Origin: http://127.0.0.1:" + QByteArray::number(nginx.port()) + "\r\n"));
  // Another visitor's page gets in, and, idle, stays well past the proxy's read timeout.
  auto user = visitor(nginx.port(), "127.0.0.3", "Origin: " + page + "\r\n");
  ASSERT_TRUE(user);
  ASSERT_TRUE(waitFor([&] { return has(*user, "token", "required"); }, 30s));
  user->sendText("token " + token);
  ASSERT_TRUE(waitFor([&] { return has(*user, "state"); }, 30s));
  corvane::testing::spinFor(std::chrono::milliseconds(45000));
  EXPECT_FALSE(user->closed());
  user->sendText("GetRadioIDXM");
  EXPECT_TRUE(waitFor([&] { return has(*user, "call", "GetRadioIDXM"); }, 30s));
}

}  // namespace
}  // namespace corvane::remote::testing
