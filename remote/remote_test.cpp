// SPDX-License-Identifier: MIT
// corvane-remote as its clients meet it: the real program, the real simulator, WebSocket
// clients on loopback.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <iostream>

#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

struct RemoteTest : ::testing::Test {
  RemoteTest() { corvane::testing::ensureQtApp(); }

  // The first event a statement causes. What the receiver says before it, its greeting above
  // all (late on a loaded machine), reaches only the clients admitted by then.
  static bool firstOfTheStatements(const QByteArray& message) {
    return message.startsWith("{\"event\":\"Sending\"");
  }
  // The events a client heard, as they came, from the first one both clients could hear.
  static std::vector<QByteArray> events(const WsPeer& peer) {
    std::vector<QByteArray> out;
    for (const QByteArray& m : peer.messages())
      if (m.startsWith("{\"event\":") && (!out.empty() || firstOfTheStatements(m)))
        out.push_back(m);
    return out;
  }
  // Something every client hears, and which ends with an event the test can wait for.
  static void askRadioId(WsPeer& peer) { peer.sendText("GetRadioIDXM\nwait respRadioID"); }
  static size_t countOf(const WsPeer& peer, const char* key, const char* value) {
    size_t n = 0;
    for (const Json& j : parsed(peer))
      if (j.is_object() && j.contains(key) && j[key] == value) ++n;
    return n;
  }
};

TEST_F(RemoteTest, TwoClientsHearTheSameEventsAndEachGetsOnlyItsOwnResults) {
  RemoteUnderTest remote;
  auto a = remote.client();
  auto b = remote.client();
  ASSERT_TRUE(has(*a, "state"));
  ASSERT_TRUE(has(*b, "state"));
  EXPECT_EQ(first(*a, "state")["state"]["connection"], "Open");
  EXPECT_EQ(first(*a, "state")["state"]["powered"], false);

  askRadioId(*a);
  b->sendText("getCurrentChannelNumber\nNoSuchMember 1\n\"unterminated");
  // Errors count the lines of their own client's input: the unterminated string is line 3.
  auto lineError = [&] {
    Json found;
    for (const Json& j : parsed(*b))
      if (j.contains("error") && !j.contains("call")) found = j;
    return found;
  };
  // The raw events of the reply follow its respRadioID, to each client in its own time.
  ASSERT_TRUE(waitFor([&] {
    return has(*a, "event", "respRadioID") && has(*b, "event", "respRadioID") &&
           !lineError().is_null() && events(*a) == events(*b);
  }));
  EXPECT_TRUE(has(*a, "call", "GetRadioIDXM"));
  EXPECT_FALSE(has(*b, "call", "GetRadioIDXM"));
  EXPECT_TRUE(has(*b, "call", "getCurrentChannelNumber"));
  EXPECT_TRUE(has(*b, "call", "NoSuchMember"));
  EXPECT_FALSE(has(*a, "call", "getCurrentChannelNumber"));
  EXPECT_FALSE(has(*a, "error"));
  EXPECT_EQ(lineError()["error"]["line"], 3);
  EXPECT_EQ(first(*b, "event", "respRadioID")["params"]["RadioID"]["v"], "CV4R7Q2M");
  // The same events, the same objects, in the same order, as corvane-shell prints them.
  EXPECT_EQ(events(*a), events(*b));
  EXPECT_TRUE(has(*a, "event", "Sending"));
  EXPECT_TRUE(has(*a, "event", "respSingle"));

  // quit ends only its own client's connection.
  b->sendText("quit");
  EXPECT_TRUE(closedWith(*b, 1000));
  askRadioId(*a);
  EXPECT_TRUE(waitFor([&] { return countOf(*a, "event", "respRadioID") == 2; }));
  EXPECT_FALSE(a->closed());
}

TEST_F(RemoteTest, StatementsOfDifferentClientsRunOneAtATimeInArrivalOrder) {
  RemoteUnderTest remote;
  auto a = remote.client();
  auto b = remote.client();
  // a's wait runs the receiver's event loop; b's statement, sent meanwhile, waits for it, so
  // it reads the radio ID the reply stored.
  a->sendText("GetRadioIDXM\nwait respRadioID 5000");
  // a's first reply shows its message has arrived. Without this wait b's statement could run first
  // and read an ID that is not stored yet.
  ASSERT_TRUE(waitFor([&] { return has(*a, "call", "GetRadioIDXM"); }));
  b->sendText("getCurrentRadioID");
  ASSERT_TRUE(waitFor([&] { return has(*b, "call", "getCurrentRadioID"); }));
  EXPECT_EQ(first(*b, "call", "getCurrentRadioID")["result"]["v"], "CV4R7Q2M");
  // Nothing of b's came before the event a waited for.
  const auto events = parsed(*b);
  size_t radioId = 0, result = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].value("event", "") == "respRadioID") radioId = i;
    if (events[i].value("call", "") == "getCurrentRadioID") result = i;
  }
  EXPECT_LT(radioId, result);
}

TEST_F(RemoteTest, ATokenComesFirstIsComparedWhollyAndIsNeverLogged) {
  QTemporaryDir dir;
  const QByteArray token = "correct horse battery staple";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token + "\n")});
  auto admitted = remote.client(token);
  ASSERT_TRUE(has(*admitted, "token", "accepted"));
  ASSERT_TRUE(has(*admitted, "state"));

  struct Case {
    const char* what;
    QByteArray first;
  };
  const Case cases[] = {
      {"no token: a statement first", "GetRadioIDXM"},
      {"a wrong token", "token correct horse battery stapl"},
      {"the token with more after it", "token " + token + "x"},
      {"an empty token", "token "},
  };
  for (const Case& c : cases) {
    WsPeer peer;
    ASSERT_TRUE(peer.open(remote.port())) << c.what;
    ASSERT_TRUE(waitFor([&] { return has(peer, "token", "required"); })) << c.what;
    peer.sendText(c.first);
    EXPECT_TRUE(closedWith(peer, 1008)) << c.what;
    EXPECT_TRUE(has(peer, "error")) << c.what;
    EXPECT_FALSE(has(peer, "state")) << c.what;
    EXPECT_FALSE(has(peer, "event")) << c.what;
  }
  // The admitted client went on, and the receiver too.
  askRadioId(*admitted);
  EXPECT_TRUE(waitFor([&] { return has(*admitted, "event", "respRadioID"); }));
  EXPECT_FALSE(admitted->closed());
  EXPECT_TRUE(waitFor([&] { return remote.errors().contains("wrong token"); }));
  EXPECT_FALSE(remote.errors().contains("horse"));
}

TEST_F(RemoteTest, ABrowserIsLetInOnlyFromTheRemotesOwnPage) {
  RemoteUnderTest remote;
  const QByteArray own = "127.0.0.1:" + QByteArray::number(remote.port());
  struct Case {
    QByteArray headers;
    bool admitted;
  };
  const Case cases[] = {
      {"", true},  // a program, not a browser
      {"Origin: http://" + own + "\r\n", true},
      {"Origin: https://" + own + "\r\n", false},  // not the scheme it serves
      {"Origin: http://localhost:" + QByteArray::number(remote.port()) + "\r\n", false},
      {"Origin: http://evil.example\r\n", false},
      {"Origin: http://127.0.0.1:1\r\n", false},
      {"Origin: null\r\n", false},
  };
  for (const Case& c : cases) {
    // Judged before the upgrade: a foreign page gets no WebSocket at all.
    const HttpReply r = exchange(remote.port(),
                                 "GET /ws HTTP/1.1\r\nHost: " + own +
                                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Version: 13\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                                     c.headers + "\r\n",
                                 30s);
    EXPECT_EQ(r.status, c.admitted ? 101 : 403) << c.headers.toStdString();
    if (!c.admitted) continue;
    WsPeer peer;
    peer.extraHeaders = c.headers;
    ASSERT_TRUE(peer.open(remote.port())) << c.headers.toStdString();
    EXPECT_TRUE(waitFor([&] { return has(peer, "state"); }, 30s)) << c.headers.toStdString();
  }
}

TEST_F(RemoteTest, OverALimitAClientIsToldWhyAndClosedAndTheOthersLoseNothing) {
  // The limits are low so that each case reaches its own soon. Eight places are enough for left,
  // right and one misbehaving peer at a time.
  RemoteUnderTest remote({"--max-message", "4096", "--max-rate", "2000", "--idle-timeout", "2",
                          "--max-backlog", "65536", "--max-clients", "8"});
  auto left = remote.client();
  auto right = remote.client();
  ASSERT_TRUE(has(*right, "state"));

  struct Case {
    const char* what;
    std::function<void(WsPeer&)> abuse;
    // In the WebSocket protocol 1009 means a message too big, 1007 text that is not valid, 1003 a
    // kind of data not accepted and 1008 a broken policy.
    int closeCode;
    const char* limit;  // the error object's limit; null where the close frame is all
  };
  // A quote, 4000 letters and a newline make 4002 bytes, under the message limit of 4096, so this
  // text does not trip the size limit.
  const QByteArray unterminated = "\"" + QByteArray(4000, 'x') + "\n";
  const Case cases[] = {
      {"an oversized message", [](WsPeer& p) { p.sendText(QByteArray(5000, 'a')); }, 1009,
       "message size"},
      // Counted in bytes: 2500 characters of two bytes each are over a limit of 4096.
      {"multi-byte text over the limit",
       [](WsPeer& p) {
         QByteArray text;
         for (int i = 0; i < 2500; ++i) text += "\xC3\xA9";
         p.sendText(text);
       },
       1009, "message size"},
      // A text frame that is not UTF-8 fails the connection at once, by the WebSocket rules.
      {"invalid UTF-8", [](WsPeer& p) { p.sendText("getCurrentArtist \"\xC3\x28\xFF\""); }, 1007,
       nullptr},
      {"a binary message", [](WsPeer& p) { p.sendFrame(0x2, "GetRadioIDXM"); }, 1003, nullptr},
      {"a flood of statements",
       [](WsPeer& p) {
         // 300 lines of 11 bytes are 3300, within the message size. Twenty such messages hold 6000
         // statements, three times what one second allows.
         QByteArray lines;
         for (int i = 0; i < 300; ++i) lines += "isCommOpen\n";
         for (int i = 0; i < 20 && !p.closed(); ++i) p.sendText(lines);
       },
       1008, "statements per second"},
      {"silence", [](WsPeer& p) { p.answerPings = false; }, 1008, "idle time"},
      {"a client that stops reading",
       [&](WsPeer& p) {
         // A stalled peer answers no pings either: nothing of its own is under way at the close.
         p.answerPings = false;
         // Once nothing is read, the connection's own buffers fill before output piles up in the
         // remote, hence the many rounds below. At a millisecond or more each, they stay near 1000
         // statements a second, half the rate allowed.
         p.stopReading();
         // Each line's error object repeats the line: its own output piles up quickly.
         for (int i = 0; i < 3000 && !remote.errors().contains("bytes wait"); ++i) {
           p.sendText(unterminated);
           // Within the rate.
           corvane::testing::spinFor(std::chrono::milliseconds(1));
         }
         ASSERT_TRUE(waitFor([&] { return remote.errors().contains("bytes wait"); }));
         // The error and the close frame come behind the unread output, so the peer must read
         // again before the checks below can see them.
         p.resumeReading();
       },
       1008, "backlog"},
  };
  for (const Case& c : cases) {
    auto peer = remote.client();
    ASSERT_TRUE(has(*peer, "state")) << c.what;
    // left asks before the abuse and right after it, so each case has a good client's request on
    // both sides of it.
    askRadioId(*left);
    c.abuse(*peer);
    askRadioId(*right);
    EXPECT_TRUE(closedWith(*peer, c.closeCode))
        << c.what << ": " << peer->closeCode() << " " << peer->socket().errorString().toStdString()
        << " after " << peer->count() << " messages, the last "
        << (peer->messages().empty() ? "" : peer->messages().back().left(120).toStdString());
    if (c.limit) {
      // The last word before the close.
      Json error;
      // Keeps the last error: the peer that stopped reading has many ordinary ones before the one
      // that names the limit.
      for (const Json& j : parsed(*peer))
        if (j.contains("error")) error = j;
      EXPECT_EQ(error.value("/error/limit"_json_pointer, ""), c.limit) << c.what;
      EXPECT_FALSE(error.value("/error/description"_json_pointer, "").empty()) << c.what;
    }
  }
  // Seven cases with two requests each make 14 events for both clients. The test for equality
  // fails on a lost event as on a doubled one, while each client sees only its own 7 results.
  const size_t asked = 2 * std::size(cases);
  ASSERT_TRUE(waitFor([&] {
    return countOf(*left, "event", "respRadioID") == asked &&
           countOf(*right, "event", "respRadioID") == asked;
  }));
  EXPECT_EQ(countOf(*left, "call", "GetRadioIDXM"), std::size(cases));
  EXPECT_EQ(countOf(*right, "call", "GetRadioIDXM"), std::size(cases));
  EXPECT_FALSE(left->closed());
  EXPECT_FALSE(right->closed());
}

TEST_F(RemoteTest, OneClientTooManyIsRefusedAndAPlaceFreesWhenOneLeaves) {
  RemoteUnderTest remote({"--max-clients", "3"});
  std::vector<std::unique_ptr<WsPeer>> in;
  for (int i = 0; i < 3; ++i) in.push_back(remote.client());
  for (auto& p : in) ASSERT_TRUE(has(*p, "state"));
  auto extra = remote.client();
  EXPECT_TRUE(closedWith(*extra, 1008));
  EXPECT_EQ(first(*extra, "error").value("/error/limit"_json_pointer, ""), "clients");
  EXPECT_FALSE(has(*extra, "state"));
  in[0]->sendText("quit");
  ASSERT_TRUE(closedWith(*in[0], 1000));
  // The place frees once the server has seen the connection end.
  std::unique_ptr<WsPeer> again;
  // A close seen by the client does not mean the server has freed the place, so a refused try is
  // repeated, up to 50 in all, each after the last one has closed.
  for (int tries = 0; tries < 50 && !(again && has(*again, "state")); ++tries) {
    again = remote.client();
    if (!has(*again, "state")) waitFor([&] { return again->closed(); });
  }
  EXPECT_TRUE(has(*again, "state")) << remote.errors().toStdString();
}

TEST_F(RemoteTest, ClientsAreToldWhenTheReceiverIsLostAndWhenItIsBack) {
  RemoteUnderTest remote;
  auto a = remote.client();
  remote.unplug();
  ASSERT_TRUE(waitFor([&] { return has(*a, "event", "ControlError"); }));
  EXPECT_EQ(first(*a, "event", "ControlError")["params"]["Number"]["v"], 8012);
  ASSERT_TRUE(waitFor([&] {
    for (const Json& j : parsed(*a))
      if (j.contains("state") && j["state"]["connection"] == "Reconnecting") return true;
    return false;
  }));
  // A call meanwhile fails as the port's error; the client stays.
  a->sendText("GetRadioIDXM");
  ASSERT_TRUE(waitFor([&] { return has(*a, "call", "GetRadioIDXM"); }));
  // The call is answered with an error at once instead of being held until the port is back.
  EXPECT_TRUE(first(*a, "call", "GetRadioIDXM").contains("error"));
  remote.plugIn();
  ASSERT_TRUE(waitFor([&] {
    const auto all = parsed(*a);
    // a was already told Open when it connected, so Open counts only after Reconnecting: Open,
    // Reconnecting, Open passes, and Open alone does not.
    bool lost = false;
    for (const Json& j : all) {
      if (!j.contains("state")) continue;
      if (j["state"]["connection"] == "Reconnecting") lost = true;
      if (lost && j["state"]["connection"] == "Open") return true;
    }
    return false;
  }));
  askRadioId(*a);
  EXPECT_TRUE(waitFor([&] { return has(*a, "event", "respRadioID"); }));
  EXPECT_FALSE(a->closed());
}

TEST_F(RemoteTest, AnAddressOtherThanLoopbackNeedsATokenAndWarnsWithoutTls) {
  QTemporaryDir dir;
  const QString token = writeFile(dir, "token", "s3cret s3cret s3cret\n");
  struct Case {
    QStringList args;
    int status;  // -1: it serves
    const char* says;
  };
  const Case cases[] = {
      {{"--listen", "0.0.0.0:0"}, 2, "needs --token-file"},
      {{"--listen", "0.0.0.0:0", "--token-file", dir.filePath("missing")}, 2, "cannot read"},
      {{"--listen", "0.0.0.0:0", "--token-file", token}, -1, "without TLS"},
      {{"--listen", "127.0.0.1:99999"}, 2, "port"},
      {{"--listen", "nowhere:1"}, 2, "IP address"},
      {{"--max-rate", "0"}, 2, "a number from 1"},
      {{"--tls-cert", token}, 2, "go together"},
      {{}, 2, "--device"},
  };
  for (const Case& c : cases) {
    QProcess p;
    QStringList args = c.args;
    if (!c.args.isEmpty()) args = QStringList{"--device", "/dev/null"} + args;
    p.start(CORVANE_REMOTE_PROGRAM_FOR_TESTS, args);
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    waitFor([&] {
      err += p.readAllStandardError();
      return err.contains(c.says) || p.state() == QProcess::NotRunning;
    });
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains(c.says))
        << c.args.join(' ').toStdString() << ": " << err.toStdString();
    if (c.status >= 0) {
      EXPECT_TRUE(corvane::testing::waitForExit(p, std::chrono::seconds(30)));
      EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
    }
    p.kill();
    p.waitForFinished();
  }
}

TEST_F(RemoteTest, WithACertificateItServesHttpsAndWss) {
  QTemporaryDir dir;
  ASSERT_TRUE(makeCertificate(dir, "tls"));
  RemoteUnderTest remote(
      {"--tls-cert", dir.filePath("tls.crt"), "--tls-key", dir.filePath("tls.key")});
  WsPeer plain;
  // A plain request is no TLS handshake, so no WebSocket can open on this port; three seconds
  // bound the attempt.
  EXPECT_FALSE(plain.open(remote.port(), "/ws", std::chrono::seconds(3)));
  WsPeer secure;
  ASSERT_TRUE(secure.openEncrypted(remote.port()));
  ASSERT_TRUE(waitFor([&] { return has(secure, "state"); }));
  askRadioId(secure);
  EXPECT_TRUE(waitFor([&] { return has(secure, "event", "respRadioID"); }));
}

TEST_F(RemoteTest, FiftyClientsOfAThousandStatementsEachHearEveryEventInBoundedMemory) {
  constexpr int kClients = 50, kStatements = 1000, kAsksEach = 4;
  RemoteUnderTest remote({"--max-rate", "100000", "--max-clients", "64"});
  struct Tally {
    size_t replies = 0, events = 0, radioIds = 0;
    QCryptographicHash heard{QCryptographicHash::Sha256};
  };
  // Every client is admitted before the first statement: each hears every event from its first.
  std::vector<std::unique_ptr<WsPeer>> peers;
  std::vector<std::unique_ptr<Tally>> tallies;
  for (int i = 0; i < kClients; ++i) {
    peers.push_back(remote.client());
    ASSERT_TRUE(has(*peers.back(), "state")) << i;
    auto tally = std::make_unique<Tally>();
    peers.back()->keep = false;
    peers.back()->onMessage = [t = tally.get()](const QByteArray& m) {
      if (m.startsWith("{\"call\":")) {
        ++t->replies;
      } else if (m.startsWith("{\"event\":") && (t->events > 0 || firstOfTheStatements(m))) {
        ++t->events;
        t->heard.addData(m);
        if (m.startsWith("{\"event\":\"respRadioID\"")) ++t->radioIds;
      }
    };
    tallies.push_back(std::move(tally));
  }
  const long before = memoryOf(remote.pid()).first;
  for (int part = 0; part < 10; ++part) {
    for (auto& p : peers) {
      QByteArray lines;
      for (int k = 0; k < kStatements / 10; ++k)
        lines += (part * 100 + k) % (kStatements / kAsksEach) == 0 ? "GetRadioIDXM\n"
                                                                   : "getCurrentChannelNumber\n";
      p->sendText(lines);
    }
  }
  const size_t asked = kClients * kAsksEach;
  ASSERT_TRUE(waitFor(
      [&] {
        for (auto& t : tallies)
          if (t->replies < kStatements || t->radioIds < asked) return false;
        return true;
      },
      300s))
      << [&] {
           std::string s;
           for (auto& t : tallies)
             s += std::to_string(t->replies) + "/" + std::to_string(t->radioIds) + " ";
           return s + remote.errors().toStdString();
         }();
  // The last reply's raw events follow its respRadioID: they may still be on their way to some,
  // but each client hears every one of them.
  auto eventCounts = [&] {
    std::string s;
    for (auto& t : tallies) s += std::to_string(t->events) + " ";
    return s;
  };
  ASSERT_TRUE(waitFor(
      [&] {
        size_t most = 0;
        for (auto& t : tallies) most = std::max(most, t->events);
        for (auto& t : tallies)
          if (t->events != most) return false;
        return true;
      },
      300s))
      << eventCounts() << remote.errors().toStdString();
  // Every client heard the same events in the same order, and only its own results.
  const QByteArray heard = tallies.front()->heard.result();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(tallies[i]->replies, size_t{kStatements}) << i;
    EXPECT_EQ(tallies[i]->radioIds, asked) << i;
    EXPECT_EQ(tallies[i]->events, tallies.front()->events) << i;
    EXPECT_EQ(tallies[i]->heard.result(), heard) << i;
    EXPECT_FALSE(peers[i]->closed()) << i;
  }
  const auto [rss, peak] = memoryOf(remote.pid());
  std::cout << "remote memory: " << before << " KiB before, " << rss << " KiB after, " << peak
            << " KiB at most; " << tallies.front()->events << " events to each client\n";
  EXPECT_LT(peak - before, 64 * 1024);
}

}  // namespace
}  // namespace corvane::remote::testing
