// SPDX-License-Identifier: MIT
// corvane-mqtt against a real mosquitto, the real simulator and mosquitto's own clients.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "mqtt/mqtt_testing.h"

namespace corvane::mqtt::testing {
namespace {

// The line-up's options as the select should offer them: "<number> <name>" per channel.
QJsonArray lineupOptions() {
  QFile f(CORVANE_SIM_LINEUP);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QJsonArray options;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("channel ")) continue;
    const QList<QByteArray> fields = line.mid(8).split('|');
    options.append(QString::fromUtf8(fields[0].trimmed() + ' ' + fields[1].trimmed()));
  }
  return options;
}

// User and system time a process has used, from /proc.
double cpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

QByteArray payloadOf(const QJsonObject& o, const char* key) {
  return o.value(key).toString().toUtf8();
}

TEST(Mqtt, PublishesRetainedStateAndDiscoveryAndTakesCommands) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#", "homeassistant/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"))
      << bridge.errors().constData();

  // Discovery: the power switch, field by field, with its device block and availability.
  const QString base = bridge.base();
  ASSERT_TRUE(all.waitFor("homeassistant/switch/corvane_receiver/power/config"));
  const QJsonObject power = jsonOf(all.last("homeassistant/switch/corvane_receiver/power/config"));
  EXPECT_EQ(power.value("name").toString(), "Power");
  EXPECT_EQ(power.value("unique_id").toString(), "corvane_receiver_power");
  EXPECT_EQ(power.value("state_topic").toString(), base + "/power");
  EXPECT_EQ(power.value("command_topic").toString(), base + "/set/power");
  EXPECT_EQ(power.value("payload_on").toString(), "ON");
  EXPECT_EQ(power.value("payload_off").toString(), "OFF");
  EXPECT_EQ(power.value("availability_topic").toString(), base + "/availability");
  EXPECT_EQ(power.value("payload_available").toString(), "online");
  EXPECT_EQ(power.value("payload_not_available").toString(), "offline");
  EXPECT_EQ(power.value("qos").toInt(), 1);
  const QJsonObject device = power.value("device").toObject();
  EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{"corvane_receiver"});
  EXPECT_EQ(device.value("manufacturer").toString(), "Corvane");
  EXPECT_FALSE(device.value("name").toString().isEmpty());
  // Each entity: its component, state topic and the same device.
  struct Entity {
    const char* config;
    const char* state;
    const char* command;
  };
  for (const Entity& e :
       std::initializer_list<Entity>{{"switch/corvane_receiver/mute", "muted", "mute"},
                                     {"sensor/corvane_receiver/artist", "artist", nullptr},
                                     {"sensor/corvane_receiver/title", "title", nullptr},
                                     {"sensor/corvane_receiver/channel_name", "name", nullptr},
                                     {"sensor/corvane_receiver/genre", "genre", nullptr},
                                     {"sensor/corvane_receiver/signal", "signal", nullptr}}) {
    const QString topic = QStringLiteral("homeassistant/%1/config").arg(e.config);
    ASSERT_TRUE(all.waitFor(topic)) << e.config;
    const QJsonObject c = jsonOf(all.last(topic));
    EXPECT_EQ(c.value("state_topic").toString(), base + '/' + e.state) << e.config;
    EXPECT_EQ(c.value("command_topic").toString(),
              e.command ? base + "/set/" + e.command : QString())
        << e.config;
    EXPECT_EQ(c.value("device").toObject(), device) << e.config;
    EXPECT_EQ(c.value("availability_topic").toString(), base + "/availability") << e.config;
  }
  EXPECT_EQ(jsonOf(all.last("homeassistant/sensor/corvane_receiver/signal/config"))
                .value("unit_of_measurement")
                .toString(),
            "%");
  ASSERT_TRUE(all.waitFor(bridge.topic("state"), [](const QByteArray& p) {
    return jsonOf(p).value("connection").toString() == "open";
  }));
  QJsonObject state = jsonOf(all.last(bridge.topic("state")));
  EXPECT_EQ(state.value("power"), QJsonValue(false));

  // Power up: the state says so, the signal is asked for, the line-up becomes the select.
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("power"), "ON"));
  ASSERT_TRUE(
      all.waitFor(bridge.topic("signal"), [](const QByteArray& p) { return !p.isEmpty(); }));
  const QString select = "homeassistant/select/corvane_receiver/channel/config";
  ASSERT_TRUE(all.waitFor(select));
  const QJsonObject channelConfig = jsonOf(all.last(select));
  EXPECT_EQ(channelConfig.value("options").toArray(), lineupOptions());
  EXPECT_EQ(channelConfig.value("command_topic").toString(), base + "/set/channel");
  EXPECT_EQ(channelConfig.value("state_topic").toString(), base + "/channel_option");

  // Tune by the select's option, then by number; mute and unmute.
  ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"8 Backroad Country"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("name"), "Backroad Country"));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("channel"), "8"));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("channel_option"), "8 Backroad Country"));
  ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"33"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("genre"), "Blues"));
  ASSERT_TRUE(
      all.waitFor(bridge.topic("artist"), [](const QByteArray& p) { return !p.isEmpty(); }));
  ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), {"ON"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("muted"), "ON"));

  // The song position moves by whole seconds, one message per second at most.
  ASSERT_TRUE(
      all.waitFor(bridge.topic("length"), [](const QByteArray& p) { return !p.isEmpty(); }));
  const int first = all.last(bridge.topic("elapsed")).toInt();
  ASSERT_TRUE(all.waitFor(bridge.topic("elapsed"),
                          [&](const QByteArray& p) { return p.toInt() >= first + 2; }));
  std::vector<int> elapsed;
  for (const auto& m : all.messages())
    if (m.topic == bridge.topic("elapsed") && !m.payload.isEmpty())
      elapsed.push_back(m.payload.toInt());
  for (size_t i = 1; i < elapsed.size(); ++i) EXPECT_NE(elapsed[i], elapsed[i - 1]);

  // A subscriber that comes late gets all of it, retained, the JSON field by field.
  Subscriber late(broker, {base + "/#"});
  ASSERT_TRUE(late.waitFor(bridge.topic("state")));
  ASSERT_TRUE(late.waitFor(bridge.topic("muted")));
  for (const auto& m : late.messages()) {
    if (m.topic != bridge.topic("state")) continue;
    EXPECT_TRUE(m.retained);
    break;
  }
  state = jsonOf(late.last(bridge.topic("state")));
  EXPECT_EQ(state.value("connection").toString(), "open");
  EXPECT_EQ(state.value("power"), QJsonValue(true));
  EXPECT_EQ(state.value("channel"), QJsonValue(33));
  EXPECT_EQ(payloadOf(state, "name"), "Copper Alley");
  EXPECT_EQ(payloadOf(state, "genre"), "Blues");
  EXPECT_EQ(payloadOf(state, "artist"), late.last(bridge.topic("artist")));
  EXPECT_EQ(payloadOf(state, "title"), late.last(bridge.topic("title")));
  EXPECT_EQ(state.value("muted"), QJsonValue(true));
  EXPECT_TRUE(state.value("elapsed").isDouble());
  EXPECT_EQ(state.value("length").toInt(), late.last(bridge.topic("length")).toInt());
  EXPECT_EQ(state.value("signal").toInt(), late.last(bridge.topic("signal")).toInt());
  EXPECT_GT(state.value("signal").toInt(), 0);

  // Home Assistant coming back online gets the configs again.
  const QString powerConfig = "homeassistant/switch/corvane_receiver/power/config";
  auto configsSeen = [&] {
    return std::count_if(all.messages().begin(), all.messages().end(),
                         [&](const auto& m) { return m.topic == powerConfig; });
  };
  const auto configsBefore = configsSeen();
  ASSERT_TRUE(publish(broker, "homeassistant/status", {"online"}));
  EXPECT_TRUE(waitFor([&] { return configsSeen() > configsBefore; }));
  EXPECT_EQ(jsonOf(all.last(powerConfig)), power);

  // Power down.
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"OFF"}));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("power"), "OFF"));
}

TEST(Mqtt, AnswersBadPayloadsOnTheErrorTopicAndLimitsAFlood) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  struct Case {
    const char* topic;
    QByteArray payload;
    const char* says;
  };
  const std::vector<Case> cases{
      {"set/power", "maybe", "set/power wants ON or OFF"},
      {"set/mute", "", "set/mute wants ON or OFF"},
      {"set/channel", "300", "set/channel wants a channel 0-255"},
      {"set/channel", "-1", "set/channel wants a channel 0-255"},
      {"set/channel", "8 Nowhere", "set/channel wants a channel 0-255"},
      {"set/channel", QByteArray(1000, '7'), "over the limit"},
      {"set/command", "00", "set/command is not offered"},
      {"set/volume", "11", "unknown command topic"},
  };
  for (const Case& c : cases) {
    const size_t before = all.messages().size();
    ASSERT_TRUE(publish(broker, bridge.topic(c.topic), {c.payload}));
    ASSERT_TRUE(all.waitFor(bridge.topic("error"),
                            [&](const QByteArray& p) {
                              return all.messages().size() > before &&
                                     jsonOf(p).value("description").toString().contains(c.says);
                            }))
        << c.topic << " " << c.says;
    const QJsonObject error = jsonOf(all.last(bridge.topic("error")));
    EXPECT_EQ(error.value("number").toInt(), 5) << c.topic;
    EXPECT_TRUE(bridge.isRunning());
    // A few at a time stay within the rate.
    spinFor(250ms);
  }
  EXPECT_TRUE(waitFor([&] { return bridge.errors().indexOf("set/power wants ON or OFF") != -1; }))
      << bridge.errors().toStdString();

  // A flood: most of it is dropped and said so, once; then commands work again.
  QByteArrayList flood;
  for (int i = 0; i < 200; ++i) flood << "ON";
  ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), flood));
  ASSERT_TRUE(all.waitFor(bridge.topic("error"), [](const QByteArray& p) {
    return jsonOf(p).value("description").toString().contains("too many commands");
  }));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("muted"), "ON"));
  spinFor(2500ms);
  const size_t errorsAfterFlood =
      std::count_if(all.messages().begin(), all.messages().end(),
                    [&](const auto& m) { return m.topic == bridge.topic("error"); });
  EXPECT_LE(errorsAfterFlood, cases.size() + 2);
  ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), {"OFF"}));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("muted"), "OFF"));
  EXPECT_TRUE(all.waitFor(bridge.topic("error"), [](const QByteArray& p) {
    return jsonOf(p).value("description").toString().contains("commands dropped");
  }));
  EXPECT_TRUE(bridge.isRunning());
}

TEST(Mqtt, LastWillOnAKillAndStateAgainAfterABrokerRestart) {
  Broker broker;
  {
    BridgeUnderTest bridge(broker);
    Subscriber all(broker, {"corvane/#"});
    ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
    ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
    ASSERT_TRUE(all.waitForPayload(bridge.topic("power"), "ON"));

    // While the broker is away the bridge tries again, less and less often, and does not spin.
    broker.stop();
    const double cpuBefore = cpuSeconds(bridge.pid());
    spinFor(5s);
    EXPECT_LT(cpuSeconds(bridge.pid()) - cpuBefore, 1.5);
    EXPECT_LE(bridge.errors().count("trying again"), 4) << bridge.errors().constData();
    // The broker keeps nothing across a restart here; the bridge says it all again.
    broker.start();
    Subscriber after(broker, {"corvane/#"});
    ASSERT_TRUE(after.waitForPayload(bridge.topic("availability"), "online", 90s))
        << bridge.errors().constData();
    ASSERT_TRUE(after.waitForPayload(bridge.topic("power"), "ON"));
    ASSERT_TRUE(after.waitFor(bridge.topic("state"), [](const QByteArray& p) {
      return jsonOf(p).value("power") == QJsonValue(true);
    }));
    EXPECT_NE(bridge.errors().indexOf("reconnecting"), -1);

    // Killed without a word: the broker publishes the will.
    bridge.end(SIGKILL);
    EXPECT_TRUE(after.waitForPayload(bridge.topic("availability"), "offline", 60s));
  }
  // Ended in order, it says offline itself.
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  bridge.end(SIGTERM);
  EXPECT_TRUE(all.waitForPayload(bridge.topic("availability"), "offline"));
  Subscriber retained(broker, {bridge.topic("availability")});
  EXPECT_TRUE(retained.waitForPayload(bridge.topic("availability"), "offline"));
}

TEST(Mqtt, AuthenticatedBrokerOverTlsWithATestCa) {
  BrokerOptions options;
  options.tls = true;
  options.user = "corvane";
  options.password = "Tr0ub4dor-test";
  Broker broker(options);
  for (const char* version : {"3.1.1", "5"}) {
    BridgeUnderTest bridge(broker, {"--tls-ca", broker.caFile(), "--mqtt-version", version});
    QFile credentials(bridge.dir.filePath("credentials"));
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
    credentials.write("# the broker's account\nusername = corvane\npassword = Tr0ub4dor-test\n");
    credentials.close();
    credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Without the account the broker refuses; the bridge keeps trying and says why.
    Subscriber all(broker, {"corvane/#"});
    EXPECT_TRUE(waitFor([&] {
      return bridge.errors().contains("not authorised") ||
             bridge.errors().contains("Not authorized");
    })) << bridge.errors().constData();
    EXPECT_NE(all.last(bridge.topic("availability")), "online");
    bridge.end(SIGTERM);

    BridgeUnderTest withAccount(broker, {"--tls-ca", broker.caFile(), "--mqtt-version", version,
                                         "--credentials", credentials.fileName()});
    ASSERT_TRUE(all.waitForPayload(withAccount.topic("availability"), "online"))
        << withAccount.errors().constData();
    ASSERT_TRUE(publish(broker, withAccount.topic("set/power"), {"ON"}));
    EXPECT_TRUE(all.waitForPayload(withAccount.topic("power"), "ON"));
    withAccount.end(SIGTERM);
    EXPECT_EQ(withAccount.errors().indexOf("Tr0ub4dor"), -1);
  }
  // A CA that did not sign the broker's certificate: no connection.
  BrokerOptions tlsOnly;
  tlsOnly.tls = true;
  Broker other(tlsOnly);
  BridgeUnderTest wrongCa(broker, {"--tls-ca", other.caFile()});
  Subscriber all(broker, {"corvane/#"});
  // Refused, and tried again.
  EXPECT_TRUE(waitFor([&] { return wrongCa.errors().count("certificate verify failed") >= 2; }))
      << wrongCa.errors().constData();
  EXPECT_NE(all.last(wrongCa.topic("availability")), "online");
  wrongCa.end(SIGTERM);
}

TEST(Mqtt, RefusesUnsafeOrBadCommandLines) {
  struct Case {
    QStringList args;
    const char* says;
  };
  const std::vector<Case> cases{
      {{"--device", "/dev/null", "--broker", "broker.example:1883"}, "not on loopback"},
      {{"--device", "/dev/null", "--broker", "192.0.2.7"}, "not on loopback"},
      {{"--device", "/dev/null", "--base-topic", "corvane/#"}, "--base-topic wants"},
      {{"--device", "/dev/null", "--base-topic", QString(200, 'a')}, "--base-topic wants"},
      {{"--device", "/dev/null", "--broker", "localhost:99999"}, "port 1-65535"},
      {{"--device", "/dev/null", "--mqtt-version", "4"}, "3.1.1 or 5"},
      {{"--device", "/dev/null", "--credentials", "/nonexistent"}, "cannot read"},
      {{"--broker", "localhost"}, "--device PATH is required"},
  };
  for (const Case& c : cases) {
    const auto [status, errors] = runBridge(c.args);
    EXPECT_EQ(status, 2) << c.says;
    EXPECT_NE(errors.indexOf(c.says), -1) << errors.constData();
  }
  // A credentials file with an unknown key is refused without showing its values.
  QTemporaryDir dir;
  QFile f(dir.filePath("credentials"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("username = corvane\npasword = hunter2-secret\n");
  f.close();
  // One open to others than its owner is refused too, as corvane-remote refuses such a token.
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const auto [openStatus, openErrors] =
      runBridge({"--device", "/dev/null", "--credentials", f.fileName()});
  EXPECT_EQ(openStatus, 2);
  EXPECT_NE(openErrors.indexOf("is open to others (mode 640)"), -1) << openErrors.constData();
  EXPECT_EQ(openErrors.indexOf("hunter2"), -1);
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  const auto [status, errors] = runBridge({"--device", "/dev/null", "--credentials", f.fileName()});
  EXPECT_EQ(status, 2);
  EXPECT_NE(errors.indexOf("unknown key pasword"), -1) << errors.constData();
  EXPECT_EQ(errors.indexOf("hunter2"), -1);
}

}  // namespace
}  // namespace corvane::mqtt::testing
