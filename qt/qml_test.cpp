// SPDX-License-Identifier: MIT
// The QML type Receiver, bound to from a QML file on the offscreen platform.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <memory>

#include "qt/receiver.h"
#include "qt/receiver_testing.h"

namespace corvane::qt::testing {
namespace {

using Receiver = corvane::Receiver;

// Loads QML into a real engine and checks from C++ what the script sees of a Receiver: bound
// properties, writes that drive the radio, callbacks and their deadlines. The tests talk to a
// Simulator where answers are needed and to a SilentPty where a request must stay unanswered.
// Results come back as properties of the QML root object, which the tests poll with waitFor()
// because replies arrive through the event loop. Each root is declared after its engine and its
// device, so it is destroyed before them.
TEST(QmlReceiver, AQmlFileBindsToTheReceiversProperties) {
  Simulator sim;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(CORVANE_QML_IMPORT_DIR));
  QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(CORVANE_QML_TEST_FILE)));
  // The file is local and so loads synchronously; a mistake in the QML or a module that is not
  // found shows up here, with the engine's own message.
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  // Initial properties are set before the object's creation completes, so the Receiver has its
  // device by the time it acts on completion.
  std::unique_ptr<QObject> radio(
      component.createWithInitialProperties({{QStringLiteral("device"), sim.link()}}));
  ASSERT_TRUE(radio) << component.errorString().toStdString();
  ASSERT_NE(qobject_cast<corvane::Receiver*>(radio.get()), nullptr);

  ASSERT_TRUE(waitFor([&] { return radio->property("isOpen").toBool(); }));
  // The parts of the text arrive separately. A value such as "Backroad Country | " followed by a
  // name and " - " still lacks what comes after the dash, so the wait goes on until something
  // stands there.
  ASSERT_TRUE(waitFor([&] {
    return radio->property("shown").toString().startsWith("Backroad Country | ") &&
           !radio->property("shown").toString().endsWith(" - ");
  })) << radio->property("shown").toString().toStdString();
  EXPECT_EQ(radio->property("tuneStatus").toInt(), TuneReply::Changed);
  // Channel 8 is the one the simulator calls Backroad Country, so the reply and the text above
  // must agree.
  EXPECT_EQ(radio->property("tunedChannel").toInt(), 8);
  EXPECT_EQ(radio->property("errors").toInt(), 0);
}

TEST(QmlReceiver, ActiveAndChannelDriveItAndRepliesComeToCallbacks) {
  Simulator sim;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(CORVANE_QML_IMPORT_DIR));
  QQmlComponent component(&engine,
                          QUrl::fromLocalFile(QStringLiteral(CORVANE_QML_CALLBACKS_TEST_FILE)));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> root(
      component.createWithInitialProperties({{QStringLiteral("device"), sim.link()}}));
  // The root of this file is the Receiver itself. qobject_cast gives null for a null object too,
  // so the one assertion covers both a failed creation and a root of another type.
  auto* radio = qobject_cast<corvane::Receiver*>(root.get());
  ASSERT_NE(radio, nullptr) << component.errorString().toStdString();

  // active opened and powered it up; channel tuned and monitored 8; muted, set before it was
  // open, muted it once powered, as channel does.
  ASSERT_TRUE(waitFor([&] {
    return radio->isPowered() && radio->channel() == 8 && !radio->channelName().isEmpty() &&
           !radio->title().isEmpty() && radio->isMuted();
  })) << radio->errorString().toStdString();
  EXPECT_EQ(radio->error().number(), 0) << radio->errorString().toStdString();
  EXPECT_EQ(radio->channelName(), "Backroad Country");
  // The QML noted its state on completion: the opening had begun by then but had not finished.
  EXPECT_EQ(root->property("stateAtCompletion").toInt(), Receiver::Opening);
  // The property stays at -1 until the request's callback has run, and 0 means that it ran without
  // an error. Waiting for 0 directly would hide which error came.
  ASSERT_TRUE(waitFor([&] { return root->property("completionRequestError").toInt() != -1; }, 30s));
  EXPECT_EQ(root->property("completionRequestError").toInt(), 0);

  // Untyped parameters and results of a QML function are QVariants to the meta-object system, so
  // the argument and the return values below are passed as such.
  QMetaObject::invokeMethod(root.get(), "tuneByCallback", Q_ARG(QVariant, 12));
  ASSERT_TRUE(waitFor([&] { return root->property("repliedChannel").toInt() == 12; }));
  EXPECT_TRUE(root->property("repliedChanged").toBool());

  // Writing the property tunes; while active, it monitors the new channel too.
  QSignalSpy monitoring(radio, &Receiver::monitoringStarted);
  // The spy was made after channel 8 was already monitored, so the single start it must count
  // belongs to channel 33.
  root->setProperty("channel", 33);
  ASSERT_TRUE(waitFor([&] { return radio->channel() == 33 && monitoring.size() == 1; }));
  EXPECT_EQ(monitoring[0][0].toInt(), 33);

  QVariant named;
  QMetaObject::invokeMethod(root.get(), "namedNumbers", Q_RETURN_ARG(QVariant, named));
  // The numbers are read in QML by name and must equal the C++ constants in this order.
  EXPECT_EQ(named.toList(),
            (QVariantList{Error::NotOpen, Error::NotOpen, TuneReply::NotSubscribed,
                          Receiver::NoChannel, Error::HangUp, Receiver::DefaultReplyTimeout}));
  QVariant options;
  QMetaObject::invokeMethod(root.get(), "namedOptions", Q_RETURN_ARG(QVariant, options));
  using C = Receiver::CompatibilityBytes;
  using P = Receiver::PowerSave;
  // The script hands the options back as plain numbers, hence the casts to int.
  EXPECT_EQ(options.toList(),
            (QVariantList{int(C::SendCompatibilityBytes), int(C::SkipCompatibilityBytes),
                          int(P::PowerSaveOn), int(P::PowerSaveOff)}));
  // Writing muted mutes and unmutes once open.
  root->setProperty("muted", false);
  // The write only sends the request; isMuted() follows when the receiver has answered, so it is
  // waited for instead of read at once.
  ASSERT_TRUE(waitFor([&] { return !radio->isMuted(); }));

  QMetaObject::invokeMethod(root.get(), "closeThenAsk");
  // The property is 0 until a failure is noted. The request made after closing must fail with
  // NotOpen and name itself as the source.
  ASSERT_TRUE(waitFor([&] { return root->property("failedWith").toInt() != 0; }));
  EXPECT_EQ(root->property("failedWith").toInt(), Error::NotOpen);
  EXPECT_EQ(root->property("failedSource").toString(), "requestRadioId");
  EXPECT_FALSE(radio->isActive());
  // Closing also clears what the Receiver knew of the radio, so no stale channel is left for
  // bindings to show.
  EXPECT_EQ(radio->channel(), Receiver::NoChannel);
}

// A callback is called once, always after the call that took it returned: when the request
// is refused at once, when it fails later, and when the Receiver is destroyed first.
TEST(QmlReceiver, ACallbackIsCalledOnceAfterTheCallReturnsEvenWhenTheReceiverGoes) {
  SilentPty pty;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(CORVANE_QML_IMPORT_DIR));
  QQmlComponent component(&engine);
  // The script's ask() sets `returned` only after requestRadioId() has come back. A callback run
  // within the call would still see false and set calledInsideTheCall to true.
  component.setData(R"(
import QtQml
import Corvane
QtObject {
    property int calls: 0
    property int failedWith: 0
    property bool calledInsideTheCall: false
    property Receiver radio: Receiver {}
    function ask() {
        let returned = false
        radio.requestRadioId(function(reply, error) {
            calls += 1
            calledInsideTheCall = !returned
            failedWith = error === undefined ? 0 : error.number
        })
        returned = true
    }
}
)",
                    QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  enum When { RefusedAtOnce, ReceiverDestroyed };
  for (const When when : {RefusedAtOnce, ReceiverDestroyed}) {
    SCOPED_TRACE(when == RefusedAtOnce ? "refused at once" : "receiver destroyed");
    // Each case gets a fresh root from the same component, so its counters start at 0 again.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* radio = qvariant_cast<Receiver*>(root->property("radio"));
    ASSERT_NE(radio, nullptr);
    // Only an open Receiver keeps the request waiting, and the silent device never answers it, so
    // it is still pending when the Receiver is deleted. In the other case nothing is opened and
    // the request is refused with NotOpen.
    if (when == ReceiverDestroyed) {
      radio->setDevice(pty.path());
      resultOf(radio->open(), 30s);
    }
    QMetaObject::invokeMethod(root.get(), "ask");
    // No event loop has run since the call, so a count above 0 would mean that the callback was
    // called directly.
    EXPECT_EQ(root->property("calls").toInt(), 0);
    // The callback belongs to the script of the root, which lives on, and must still be called
    // with RequestCancelled.
    if (when == ReceiverDestroyed) delete radio;
    ASSERT_TRUE(waitFor([&] { return root->property("calls").toInt() >= 1; }, 30s));
    EXPECT_FALSE(root->property("calledInsideTheCall").toBool());
    EXPECT_EQ(root->property("failedWith").toInt(),
              when == RefusedAtOnce ? Error::NotOpen : Error::RequestCancelled);
    // A second request's callback comes after the first's: had the first come twice, it
    // would have come by now.
    if (when == RefusedAtOnce) {
      // Only this case can ask again, as the other has no Receiver left. Two requests must give a
      // count of exactly 2.
      QMetaObject::invokeMethod(root.get(), "ask");
      ASSERT_TRUE(waitFor([&] { return root->property("calls").toInt() >= 2; }, 30s));
      EXPECT_EQ(root->property("calls").toInt(), 2);
    }
  }
}

// Each form of a request reaches the C++ request with its own arguments: the engine tells an
// option's number from the callback, and a deadline given after the callback is the call's own,
// far shorter here than the Receiver's replyTimeout.
TEST(QmlReceiver, TypedFormsPassTheirArgumentsAndADeadlineAfterTheCallbackIsTheCallsOwn) {
  Simulator sim;
  SilentPty silent;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(CORVANE_QML_IMPORT_DIR));
  QQmlComponent component(&engine);
  // Outcomes are kept in `got` under a name for each request, so its size tells how many have
  // answered. The two channel requests store a failure as a negative number, which cannot be
  // mistaken for a channel.
  component.setData(R"(
import QtQml
import Corvane
QtObject {
    property var got: ({})
    property Receiver radio: Receiver {}
    function note(what, value) { let g = got; g[what] = value; got = g }
    function failed(error) { return error === undefined ? 0 : error.number }
    function askTyped() {
        radio.requestChannelInfo(8, true, function(info, error) { note("next", error ? -failed(error) : info.channel) })
        radio.requestChannelInfo(8, function(info, error) { note("plain", error ? -failed(error) : info.channel) }, 20000)
        radio.monitor(12, Receiver.ServiceLabels, function(channel) { note("monitored", channel) })
        radio.tune(26, 2, 0, 0, 1, function(reply) { note("tuned", reply.channel) }, 20000)
        radio.setMuted(true, function(muted) { note("muted", muted) }, 20000)
    }
    function askWithDeadline() {
        radio.requestRadioId(function(id, error) { note("radioId", failed(error)) }, 50)
        radio.tune(8, function(reply, error) { note("tune", failed(error)) }, 50)
        radio.powerDown(Receiver.Off, function(reply, error) { note("powerDown", failed(error)) }, 50)
    }
}
)",
                    QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  auto* radio = qvariant_cast<Receiver*>(root->property("radio"));
  ASSERT_NE(radio, nullptr);
  auto got = [&] { return root->property("got").toMap(); };

  radio->setDevice(sim.link());
  resultOf(radio->open(), 30s);
  resultOf(radio->powerUp(), 30s);
  // The same request made from C++ gives the channel to expect from QML. It must differ from 8: if
  // the engine lost the `true`, "next" would answer 8 just as "plain" does, and the test could not
  // tell them apart.
  const int after8 = resultOf(radio->requestChannelInfo(8, true), 30s).channel;
  ASSERT_NE(after8, 8);
  QMetaObject::invokeMethod(root.get(), "askTyped");
  // The five names are next, plain, monitored, tuned and muted; one callback that is not called
  // keeps the size at 4 and fails the wait.
  ASSERT_TRUE(waitFor([&] { return got().size() == 5; }, 30s)) << got().size();
  EXPECT_EQ(got()["next"].toInt(), after8);
  EXPECT_EQ(got()["plain"].toInt(), 8);
  EXPECT_EQ(got()["monitored"].toInt(), 12);
  EXPECT_EQ(got()["tuned"].toInt(), 26);
  EXPECT_TRUE(got()["muted"].toBool());
  resultOf(radio->close(), 30s);

  // A receiver that never answers, and a replyTimeout no wait here reaches.
  root->setProperty("got", QVariantMap());
  // The Receiver's own timeout is now ten minutes, while the calls pass 50 ms and the wait below
  // lasts 30 s. Were the 50 after the callback ignored, no failure would come in time and the wait
  // would fail.
  radio->setReplyTimeout(600000);
  radio->setDevice(silent.path());
  resultOf(radio->open(), 30s);
  QMetaObject::invokeMethod(root.get(), "askWithDeadline");
  // `got` was emptied before, so the size counts these three requests alone, and each must have
  // failed with ReplyTimeout.
  ASSERT_TRUE(waitFor([&] { return got().size() == 3; }, 30s)) << got().size();
  for (const char* request : {"radioId", "tune", "powerDown"})
    EXPECT_EQ(got()[request].toInt(), Error::ReplyTimeout) << request;
}

}  // namespace
}  // namespace corvane::qt::testing
