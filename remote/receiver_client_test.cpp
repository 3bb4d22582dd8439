// SPDX-License-Identifier: MIT
// corvane::Receiver as a client of corvane-remote, on its local socket and on its WebSocket:
// the real program, the real simulator behind it, a second client beside it, real sockets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include "qt/future_testing.h"
#include "qt/receiver.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr auto kLong = 60s;  // for what a loaded machine does: a start, a walk of replies
const QByteArray kToken = "a token long enough to pass";

template <typename T>
std::optional<Error> failureOf(QFuture<T> future) {
  return qt::testing::failureOf(future, kLong);
}
template <typename T>
T resultOf(QFuture<T> future) {
  return qt::testing::resultOf(future, kLong);
}

struct RemoteReceiver : ::testing::Test {
  RemoteReceiver() { corvane::testing::ensureQtApp(); }
  QTemporaryDir dir;
  QString socketPath() const { return dir.filePath("remote.sock"); }
  QString tokenFile() { return writeFile(dir, "token", kToken); }
};

// Over either link the Receiver drives the receiver as it would its own device: typed replies,
// its properties, and a tune another client makes shows as if it had asked.
TEST_F(RemoteReceiver, DrivesTheSharedReceiverAndFollowsAnotherClient) {
  RemoteUnderTest remote({"--token-file", tokenFile(), "--socket", socketPath()});
  struct Case {
    const char* link;
    QString device;
  } cases[] = {
      {"local socket", "unix:" + socketPath()},
      {"WebSocket with a token", QString("ws://127.0.0.1:%1").arg(remote.port())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Receiver receiver;
    receiver.setDevice(c.device);
    receiver.setTokenFile(dir.filePath("token"));
    QSignalSpy tuned(&receiver, &Receiver::tuned);
    resultOf(receiver.open());
    EXPECT_EQ(receiver.connectionState(), Receiver::Open);

    const PowerUpReply up = resultOf(receiver.powerUp(kLong));
    EXPECT_FALSE(up.radioId.isEmpty());
    EXPECT_TRUE(receiver.isPowered());
    const TuneReply reply = resultOf(receiver.tune(kLong, 8));
    EXPECT_EQ(reply.status, TuneReply::Changed);
    EXPECT_EQ(reply.channel, 8);
    EXPECT_EQ(receiver.channel(), 8);
    const ChannelInfo info = resultOf(receiver.requestChannelInfo(kLong, 8));
    EXPECT_EQ(info.channel, 8);
    EXPECT_TRUE(info.name && !info.name->isEmpty());
    // A late-bound call's result comes back typed, as from a control of its own.
    EXPECT_EQ(resultOf(receiver.call("getCurrentChannelNumber")).toInt(), 8);
    // What the remote does not allow is refused with its number and words.
    const std::optional<Error> refused = failureOf(receiver.call("InitializeXM", {1}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number(), Error::PermissionDenied);
    EXPECT_FALSE(refused->description().isEmpty());
    // In-process hooks have no form on a socket.
    const std::optional<Error> sink = failureOf(receiver.addEventSink(nullptr));
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->number(), Error::NotInProcess);
    EXPECT_TRUE(resultOf(receiver.runOnControlThread([](Component* c) { return c == nullptr; })));

    LocalPeer other;
    ASSERT_TRUE(other.open(socketPath()));
    ASSERT_TRUE(waitFor([&] { return other.has("state"); }, kLong));
    tuned.clear();
    other.send("ChangeChannelXM 12");
    EXPECT_TRUE(waitFor([&] { return receiver.channel() == 12; }, kLong));
    EXPECT_TRUE(waitFor([&] { return !tuned.isEmpty(); }, kLong));
    EXPECT_EQ(tuned.first().first().value<TuneReply>().channel, 12);

    // Going away leaves the remote's port open for the others.
    resultOf(receiver.close());
    EXPECT_EQ(receiver.connectionState(), Receiver::Closed);
    other.send("ChangeChannelXM 8");
    EXPECT_TRUE(waitFor([&] { return other.has("event", "respChannelChanged"); }, kLong));
  }
}

// A Receiver that connects to a remote whose receiver plays already shows what plays.
TEST_F(RemoteReceiver, StartsFromTheRemotesState) {
  RemoteUnderTest remote({"--socket", socketPath()});
  LocalPeer setter;
  ASSERT_TRUE(setter.open(socketPath()));
  // The remote walks the line-up once the receiver is up, and its answers reach every client
  // as events: a shell `wait respChannelInfo` could take one of those for the channel's own.
  // So the wait is for a reply that comes after the request.
  setter.send("PowerUpXM\nwait respPoweredOn 30000");
  ASSERT_TRUE(waitFor([&] { return setter.has("lineup"); }, kLong));
  setter.send("ChangeChannelXM 8\nwait respChannelChanged 30000\nGetChannelInformationXM 8");
  const auto answeredAfterAsking = [&] {
    bool asked = false;
    for (const Json& m : setter.messages()) {
      if (m.value("call", "") == "GetChannelInformationXM") asked = true;
      if (asked && m.value("event", "") == "respChannelInfo") return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor(answeredAfterAsking, kLong));

  Receiver receiver;
  receiver.setDevice("unix:" + socketPath());
  resultOf(receiver.open());
  EXPECT_TRUE(receiver.isPowered());
  EXPECT_EQ(receiver.channel(), 8);
  EXPECT_FALSE(receiver.channelName().isEmpty());
}

// Each refusal is one clear error at open(), and the Receiver stays closed: nothing retries.
TEST_F(RemoteReceiver, RefusalsFailTheOpenInWords) {
  RemoteUnderTest remote({"--token-file", tokenFile()});
  const QString ws = QString("ws://127.0.0.1:%1").arg(remote.port());
  const QString wrong = writeFile(dir, "wrong", "another token, long enough");
  const QString open =
      writeFile(dir, "open", kToken,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  struct Case {
    const char* what;
    QString device, tokenFile;
    int number;
    const char* words;
  } cases[] = {
      {"a wrong token", ws, wrong, Error::PermissionDenied, "token"},
      {"no token file", ws, "", Error::PermissionDenied, "requires a token"},
      {"a token file open to others", ws, open, Error::PermissionDenied, "open to others"},
      {"a token file that is not there", ws, dir.filePath("none"), Error::PermissionDenied,
       "cannot read"},
      {"no daemon on the socket", "unix:" + dir.filePath("none.sock"), "", Error::DeviceNotFound,
       "none.sock"},
      {"no daemon on the port", "ws://127.0.0.1:1", "", Error::OpenFailed,
       "Cannot reach the remote at ws://127.0.0.1:1"},
      {"a scheme of no remote", "tcp://127.0.0.1:1", "", Error::InvalidArgument, "names no device"},
      {"a socket without a path", "unix:", "", Error::InvalidArgument, "unix:PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver receiver;
    receiver.setAutoReconnect(true);
    receiver.setDevice(c.device);
    receiver.setTokenFile(c.tokenFile);
    QSignalSpy errors(&receiver, &Receiver::errorOccurred);
    const std::optional<Error> e = failureOf(receiver.open());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), c.number) << e->toString().toStdString();
    EXPECT_TRUE(e->description().contains(c.words)) << e->toString().toStdString();
    EXPECT_FALSE(e->description().contains(kToken));
    EXPECT_EQ(receiver.connectionState(), Receiver::Closed);
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kLong));
    EXPECT_EQ(errors.first().first().value<Error>().number(), c.number);
  }
}

// A daemon of another protocol version, or one that sends what is not of the protocol, is
// refused in words at open(): nothing crashes, hangs or grows without bound.
TEST_F(RemoteReceiver, ADaemonOfAnotherVersionOrABrokenOneIsRefusedInWords) {
  struct Case {
    const char* what;
    QByteArray sends;
    bool closes;
    const char* words;
  } cases[] = {
      {"another version",
       R"({"hello":{"protocol":2,"allows":{"lifecycle":false,"raw":false}}})"
       "\n",
       false, "version 2"},
      {"truncated JSON",
       R"({"hello":{"protocol":1,"allo)"
       "\n",
       false, "not of its protocol"},
      {"an object of an unknown kind",
       R"({"greeting":1})"
       "\n",
       false, "not of its protocol"},
      {"a line without end", QByteArray(3 << 20, 'x'), false, "longer than"},
      {"a close before admission",
       R"({"hello":{"protocol":1,"allows":{"lifecycle":false,)"
       R"("raw":false}}})"
       "\n",
       true, "ended the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QLocalServer::removeServer(socketPath());
    QLocalServer other;
    ASSERT_TRUE(other.listen(socketPath()));
    QByteArray heard;
    QObject::connect(&other, &QLocalServer::newConnection, [&] {
      QLocalSocket* s = other.nextPendingConnection();
      QObject::connect(s, &QLocalSocket::readyRead, [&heard, s] { heard += s->readAll(); });
      s->write(c.sends);
      if (c.closes) s->disconnectFromServer();
    });
    Receiver receiver;
    receiver.setDevice("unix:" + socketPath());
    const std::optional<Error> e = failureOf(receiver.open());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->description().contains(c.words)) << e->toString().toStdString();
    EXPECT_EQ(receiver.connectionState(), Receiver::Closed);
    if (!c.closes) {
      EXPECT_TRUE(heard.startsWith("hello 1\n")) << heard.left(100).toStdString();
    }
  }
}

// Over TLS the remote's certificate must be of an authority trusted here and name the host the
// Receiver asked for; nothing is sent to a remote that fails either.
TEST_F(RemoteReceiver, OverTlsTheCertificateAndItsNameAreChecked) {
  ASSERT_TRUE(makeCertificate(dir, "tls"));
  RemoteUnderTest remote({"--token-file", tokenFile(), "--tls-cert", dir.filePath("tls.crt"),
                          "--tls-key", dir.filePath("tls.key")});
  struct Case {
    const char* what;
    const char* host;
    bool trusted;
    bool opens;
  } cases[] = {
      {"its authority trusted", "127.0.0.1", true, true},
      {"an authority of nobody's", "127.0.0.1", false, false},
      {"a certificate of another name", "localhost", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver receiver;
    receiver.setDevice(QString("wss://%1:%2").arg(c.host).arg(remote.port()));
    receiver.setTokenFile(dir.filePath("token"));
    if (c.trusted) receiver.setCaFile(dir.filePath("tls.crt"));
    const std::optional<Error> e = failureOf(receiver.open());
    EXPECT_EQ(!e, c.opens) << (e ? e->toString().toStdString() : "");
    if (c.opens) {
      EXPECT_EQ(resultOf(receiver.call("getCurrentRadioID")).isValid(), true);
    } else if (e) {
      EXPECT_TRUE(e->description().contains("not trusted")) << e->toString().toStdString();
      EXPECT_EQ(receiver.connectionState(), Receiver::Closed);
    }
  }
}

// The daemon goes away and comes back: the Receiver follows, trying again further and further
// apart meanwhile, and is open again with the receiver as the new daemon reports it.
TEST_F(RemoteReceiver, FollowsTheDaemonAwayAndBackWithBackOff) {
  auto remote = std::make_unique<RemoteUnderTest>(QStringList{"--socket", socketPath()});
  Receiver receiver;
  receiver.setAutoReconnect(true);
  receiver.setDevice("unix:" + socketPath());
  QList<Receiver::ConnectionState> states;
  QObject::connect(&receiver, &Receiver::connectionStateChanged,
                   [&](Receiver::ConnectionState s) { states << s; });
  resultOf(receiver.open());
  resultOf(receiver.powerUp(kLong));
  resultOf(receiver.tune(kLong, 8));
  const QString sim = remote->device();

  // Kept while the daemon is away, so that its simulator stays.
  RemoteUnderTest& first = *remote;
  ASSERT_EQ(first.stop(), 0);
  ASSERT_TRUE(waitFor([&] { return receiver.connectionState() == Receiver::Reconnecting; }, kLong));
  EXPECT_TRUE(states.contains(Receiver::Lost));
  EXPECT_FALSE(receiver.isPowered());
  EXPECT_EQ(receiver.channel(), Receiver::NoChannel);

  // Meanwhile something on the socket that admits no one: each try is seen.
  QLocalServer::removeServer(socketPath());
  QLocalServer away;
  ASSERT_TRUE(away.listen(socketPath()));
  std::vector<qint64> tries;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&away, &QLocalServer::newConnection, [&] {
    tries.push_back(clock.elapsed());
    away.nextPendingConnection()->abort();
  });
  ASSERT_TRUE(waitFor([&] { return tries.size() >= 3; }, kLong));
  // 1 s, then 2 s: a daemon that stays away is not stormed.
  EXPECT_GE(tries[2] - tries[0], 2500);
  EXPECT_GE(tries[2] - tries[1], tries[1] - tries[0]);
  away.close();

  RemoteUnderTest again({"--socket", socketPath()}, {}, sim);
  ASSERT_TRUE(waitFor([&] { return receiver.connectionState() == Receiver::Open; }, kLong));
  LocalPeer other;
  ASSERT_TRUE(other.open(socketPath()));
  other.send("PowerUpXM\nwait respPoweredOn 30000\nChangeChannelXM 12");
  EXPECT_TRUE(waitFor([&] { return receiver.isPowered() && receiver.channel() == 12; }, kLong));
  EXPECT_EQ(resultOf(receiver.tune(kLong, 8)).channel, 8);
}

// A channel number as the protocol carries it: a number, or a text of one.
int channelOf(const Json& event) {
  const Json& v = event["params"]["ChannelNumber"]["v"];
  if (v.is_number()) return v.get<int>();
  if (v.is_string()) return std::atoi(v.get<std::string>().c_str());
  return -1;
}

// Every client hears every reply, but each reply is the answer of one request only: two
// Receivers and a script asking at once each get their own, the refused tune of one beside the
// accepted tune of another included, round after round; the script sees the others' replies
// as events, never as its answers.
TEST_F(RemoteReceiver, EachClientGetsTheAnswerToItsOwnRequest) {
  RemoteUnderTest remote({"--socket", socketPath(), "--max-rate", "1000"});
  Receiver first, second;
  first.setDevice("unix:" + socketPath());
  second.setDevice(QString("ws://127.0.0.1:%1").arg(remote.port()));
  resultOf(first.open());
  resultOf(second.open());
  resultOf(first.powerUp(kLong));
  std::unique_ptr<WsPeer> script = remote.client();
  ASSERT_TRUE(has(*script, "state"));

  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE(round);
    const size_t seen = script->messages().size();
    const std::string info = "info-" + std::to_string(round);
    const std::string tune = "tune-" + std::to_string(round);
    // Two clients ask for different channels' information, and the script for a third.
    script->sendText(QByteArray::fromStdString("@" + info + " GetChannelInformationXM 26 False 0"));
    QFuture<ChannelInfo> firstInfo = first.requestChannelInfo(kLong, 8);
    QFuture<ChannelInfo> secondInfo = second.requestChannelInfo(kLong, 12);
    // One tune is refused, one accepted beside it, and the script's own besides.
    const bool firstRefused = round % 2 == 0;
    QFuture<TuneReply> firstTune = first.tune(kLong, firstRefused ? 99 : 47);
    QFuture<TuneReply> secondTune = second.tune(kLong, firstRefused ? 33 : 140);
    script->sendText(QByteArray::fromStdString("@" + tune + " ChangeChannelXM 4"));

    EXPECT_EQ(resultOf(firstInfo).channel, 8);
    EXPECT_EQ(resultOf(secondInfo).channel, 12);
    const TuneReply a = resultOf(firstTune);
    const TuneReply b = resultOf(secondTune);
    const TuneReply& refused = firstRefused ? a : b;
    const TuneReply& accepted = firstRefused ? b : a;
    EXPECT_EQ(refused.status,
              firstRefused ? TuneReply::ChannelDoesNotExist : TuneReply::NotSubscribed);
    EXPECT_EQ(accepted.status, TuneReply::Changed);
    EXPECT_EQ(accepted.channel, firstRefused ? 33 : 47);

    // The script's own: each call's outcome and its reply, named by the id it gave.
    auto answer = [&](const std::string& id, const char* kind) {
      const auto& all = script->messages();
      for (size_t i = seen; i < all.size(); ++i) {
        const Json j = Json::parse(all[i].toStdString(), nullptr, false);
        if (j.value("event", "") == kind && j.value("answers", "") == id) return j;
      }
      return Json();
    };
    auto outcome = [&](const std::string& id) {
      const auto& all = script->messages();
      for (size_t i = seen; i < all.size(); ++i) {
        const Json j = Json::parse(all[i].toStdString(), nullptr, false);
        if (j.contains("call") && j.value("ref", "") == id) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitFor(
        [&] {
          return !answer(info, "respChannelInfo").is_null() &&
                 !answer(tune, "respChannelChanged").is_null() && outcome(info) && outcome(tune);
        },
        kLong));
    EXPECT_EQ(channelOf(answer(info, "respChannelInfo")), 26);
    EXPECT_EQ(channelOf(answer(tune, "respChannelChanged")), 4);
    // The Receivers' replies reach the script too, as plain events.
    ASSERT_TRUE(waitFor(
        [&] {
          int infos = 0;
          const auto& all = script->messages();
          for (size_t i = seen; i < all.size(); ++i)
            infos += Json::parse(all[i].toStdString(), nullptr, false).value("event", "") ==
                     "respChannelInfo";
          return infos >= 3;
        },
        kLong));
    for (size_t i = seen; i < script->messages().size(); ++i) {
      const Json j = Json::parse(script->messages()[i].toStdString(), nullptr, false);
      if (j.contains("answers")) {
        EXPECT_TRUE(j["answers"] == info || j["answers"] == tune) << j;
      }
    }
  }
  // A tune made elsewhere moves each Receiver's channel all the same.
  script->sendText("ChangeChannelXM 90");
  EXPECT_TRUE(waitFor([&] { return first.channel() == 90 && second.channel() == 90; }, kLong));
}

}  // namespace
}  // namespace corvane::remote::testing
