// SPDX-License-Identifier: MIT
// corvane-mqtt against a real mosquitto, the real simulator and mosquitto's own clients.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>
#include <map>
#include <set>

#include "mqtt/bridge.h"
#include "mqtt/mqtt_testing.h"

namespace corvane::mqtt::testing {
namespace {

// The line-up's options as the select should offer them: "<number> <name>" per channel.
QJsonArray lineupOptions() {
  // Builds what the bridge should publish, in the file's order, since the arrays are compared
  // element by element. mid(8) drops "channel ", so "channel 8 | Backroad Country | ..." gives "8
  // Backroad Country".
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

// The simulator's line-up: each channel's name, genre and songs' whole artist and title.
struct LineupChannel {
  QString name, genre;
  // Artist first, then title, kept as pairs so that a test can tell a real song from one song's
  // artist beside another's title.
  std::vector<std::pair<QString, QString>> songs;
};
std::map<int, LineupChannel> lineupChannels() {
  // Reads the file as a sequence: a song line belongs to the last channel line above it. An
  // unreadable file gives an empty map.
  QFile f(CORVANE_SIM_LINEUP);
  std::map<int, LineupChannel> channels;
  if (!f.open(QIODevice::ReadOnly)) return channels;
  // Stays valid while channels are added, because inserting into a std::map does not move its
  // elements.
  LineupChannel* current = nullptr;
  for (const QByteArray& line : f.readAll().split('\n')) {
    QStringList fields;
    // Drops the leading word and cuts the rest at '|'. A line without a space is kept whole (-1 +
    // 1 = 0), which does no harm, as both prefixes below end in a space and cannot match it.
    for (const QByteArray& field : line.mid(line.indexOf(' ') + 1).split('|'))
      fields << QString::fromUtf8(field.trimmed());
    if (line.startsWith("channel ") && fields.size() >= 3) {
      current = &channels[fields[0].toInt()];
      current->name = fields[1];
      current->genre = fields[2];
    } else if (line.startsWith("song ") && current && fields.size() >= 2) {
      current->songs.emplace_back(fields[0], fields[1]);
    }
  }
  return channels;
}

// User and system time a process has used, from /proc.
double cpuSeconds(qint64 pid) {
  // Meant for differences between two calls. It gives 0 when the process is gone or the line is
  // too short.
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The program's name stands in parentheses and may itself hold spaces or ')', so counting starts
  // after the last ')'. The first field there is the state, number 3 in the file, which puts user
  // time (14) at index 11 and system time (15) at index 12.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  // The kernel counts in clock ticks: at 100 ticks a second, 120 + 30 ticks are 1.5 s.
  return (fields[11].toDouble() + fields[12].toDouble()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// For text fields only: a missing key, a null or a number gives an empty array.
QByteArray payloadOf(const QJsonObject& o, const char* key) {
  return o.value(key).toString().toUtf8();
}

// One long session in order: discovery, power up, tuning, mute, the song clock, a late subscriber,
// Home Assistant's birth message, power down. Later steps build on the state left by earlier ones,
// so the preconditions use ASSERT and end the test at once.
TEST(Mqtt, PublishesRetainedStateAndDiscoveryAndTakesCommands) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  // Listens to both trees, as state and discovery are published under different roots. What was
  // retained before it connected still reaches it.
  Subscriber all(broker, {"corvane/#", "homeassistant/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"))
      << bridge.errors().constData();

  // Discovery: the power switch, field by field, with its device block and availability.
  const QString base = bridge.base();
  ASSERT_TRUE(all.waitFor("homeassistant/switch/corvane_cv4r7q2m/power/config"));
  const QJsonObject power = jsonOf(all.last("homeassistant/switch/corvane_cv4r7q2m/power/config"));
  EXPECT_EQ(power.value("name").toString(), "Power");
  EXPECT_EQ(power.value("unique_id").toString(), "corvane_cv4r7q2m_power");
  EXPECT_EQ(power.value("state_topic").toString(), base + "/power");
  EXPECT_EQ(power.value("command_topic").toString(), base + "/set/power");
  EXPECT_EQ(power.value("payload_on").toString(), "ON");
  EXPECT_EQ(power.value("payload_off").toString(), "OFF");
  EXPECT_EQ(power.value("availability_topic").toString(), base + "/availability");
  EXPECT_EQ(power.value("payload_available").toString(), "online");
  EXPECT_EQ(power.value("payload_not_available").toString(), "offline");
  EXPECT_EQ(power.value("qos").toInt(), 1);
  EXPECT_EQ(power.value("object_id").toString(), "corvane_receiver_power");
  EXPECT_EQ(power.value("origin").toObject().value("name").toString(), "corvane-mqtt");
  EXPECT_FALSE(power.value("origin").toObject().value("sw_version").toString().isEmpty());
  const QJsonObject device = power.value("device").toObject();
  EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{"corvane_cv4r7q2m"});
  EXPECT_EQ(device.value("manufacturer").toString(), "Corvane");
  EXPECT_FALSE(device.value("name").toString().isEmpty());
  // Each entity: its component, state topic and the same device.
  struct Entity {
    // The middle of the discovery topic, and below it the last part of the state topic and of the
    // command topic. A null command marks a sensor, which can only be read.
    const char* config;
    const char* state;
    const char* command;
  };
  for (const Entity& e :
       std::initializer_list<Entity>{{"switch/corvane_cv4r7q2m/mute", "muted", "mute"},
                                     {"sensor/corvane_cv4r7q2m/artist", "artist", nullptr},
                                     {"sensor/corvane_cv4r7q2m/title", "title", nullptr},
                                     {"sensor/corvane_cv4r7q2m/channel_name", "name", nullptr},
                                     {"sensor/corvane_cv4r7q2m/genre", "genre", nullptr},
                                     {"sensor/corvane_cv4r7q2m/signal", "signal", nullptr}}) {
    const QString topic = QStringLiteral("homeassistant/%1/config").arg(e.config);
    ASSERT_TRUE(all.waitFor(topic)) << e.config;
    const QJsonObject c = jsonOf(all.last(topic));
    EXPECT_EQ(c.value("state_topic").toString(), base + '/' + e.state) << e.config;
    // A missing key reads as an empty string, which equals QString(), so for a sensor this checks
    // that no command topic is offered.
    EXPECT_EQ(c.value("command_topic").toString(),
              e.command ? base + "/set/" + e.command : QString())
        << e.config;
    // The whole device block is compared, since Home Assistant groups entities into one device by
    // what it says.
    EXPECT_EQ(c.value("device").toObject(), device) << e.config;
    EXPECT_EQ(c.value("availability_topic").toString(), base + "/availability") << e.config;
    EXPECT_EQ(c.value("origin"), power.value("origin")) << e.config;
  }
  EXPECT_EQ(jsonOf(all.last("homeassistant/sensor/corvane_cv4r7q2m/signal/config"))
                .value("unit_of_measurement")
                .toString(),
            "%");
  ASSERT_TRUE(all.waitFor(bridge.topic("state")));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("connection"), "open"));
  QJsonObject state = jsonOf(all.last(bridge.topic("state")));
  // The receiver starts switched off, so the "ON" below is a real change and not a repeat.
  EXPECT_EQ(state.value("power"), QJsonValue(false));

  // Power up: the state says so, the signal is asked for, the line-up becomes the select.
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("power"), "ON"));
  // An empty payload is how a field without a value is published, so the wait is for one that has
  // content.
  ASSERT_TRUE(
      all.waitFor(bridge.topic("signal"), [](const QByteArray& p) { return !p.isEmpty(); }));
  const QString select = "homeassistant/select/corvane_cv4r7q2m/channel/config";
  // The select depends on the receiver's channels, so it is awaited only after power-up, unlike
  // the entities above.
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
  // Waits for two seconds of progress from wherever the song is: seen at 12, it needs 14 or more.
  const int first = all.last(bridge.topic("elapsed")).toInt();
  ASSERT_TRUE(all.waitFor(bridge.topic("elapsed"),
                          [&](const QByteArray& p) { return p.toInt() >= first + 2; }));
  // Goes over the whole history, leaving out the empty payloads that clear the field. A value
  // equal to its neighbour would be a message that said nothing new. A fall is allowed, as a new
  // song starts again from the beginning.
  std::vector<int> elapsed;
  for (const auto& m : all.messages())
    if (m.topic == bridge.topic("elapsed") && !m.payload.isEmpty())
      elapsed.push_back(m.payload.toInt());
  for (size_t i = 1; i < elapsed.size(); ++i) EXPECT_NE(elapsed[i], elapsed[i - 1]);

  // A subscriber that comes late gets all of it, retained, the JSON field by field.
  Subscriber late(broker, {base + "/#"});
  ASSERT_TRUE(late.waitFor(bridge.topic("state")));
  ASSERT_TRUE(late.waitFor(bridge.topic("muted")));
  // Only the first state message is looked at. It comes from the broker's store, while those after
  // it may be live and carry no retained flag.
  for (const auto& m : late.messages()) {
    if (m.topic != bridge.topic("state")) continue;
    EXPECT_TRUE(m.retained);
    break;
  }
  state = jsonOf(late.last(bridge.topic("state")));
  // The connection is not retained: availability and its will say it.
  EXPECT_FALSE(state.contains("connection"));
  EXPECT_FALSE(late.has(bridge.topic("connection")));
  EXPECT_EQ(state.value("power"), QJsonValue(true));
  EXPECT_EQ(state.value("channel"), QJsonValue(33));
  EXPECT_EQ(payloadOf(state, "name"), "Copper Alley");
  EXPECT_EQ(payloadOf(state, "genre"), "Blues");
  EXPECT_EQ(payloadOf(state, "artist"), late.last(bridge.topic("artist")));
  EXPECT_EQ(payloadOf(state, "title"), late.last(bridge.topic("title")));
  EXPECT_EQ(state.value("muted"), QJsonValue(true));
  // The clock moves between two messages, so elapsed is only checked to be a number. Length and
  // signal are compared with their own topics.
  EXPECT_TRUE(state.value("elapsed").isDouble());
  EXPECT_EQ(state.value("length").toInt(), late.last(bridge.topic("length")).toInt());
  EXPECT_EQ(state.value("signal").toInt(), late.last(bridge.topic("signal")).toInt());
  EXPECT_GT(state.value("signal").toInt(), 0);

  // Home Assistant coming back online finds the configs the broker holds as they were sent:
  // nothing is repeated. One deleted meanwhile is said again.
  const QString powerConfig = "homeassistant/switch/corvane_cv4r7q2m/power/config";
  // A position in the message history. The checks below look only from here on, as the same
  // configs were already received at the start.
  const size_t beforeBirth = all.messages().size();
  ASSERT_TRUE(publish(broker, "homeassistant/status", {"online"}));
  // Taken before the config is deleted, since last() would then give the empty payload.
  const QByteArray powerSent = all.last(powerConfig);
  ASSERT_TRUE(publish(broker, powerConfig, {}, true));
  ASSERT_TRUE(all.waitForPayloadAfter(beforeBirth, powerConfig, ""));
  // Searches from the deletion onwards, so the config's first announcement cannot pass for the
  // repair.
  EXPECT_TRUE(
      all.waitForPayloadAfter(all.find(beforeBirth, powerConfig, ""), powerConfig, powerSent));
  EXPECT_EQ(jsonOf(all.last(powerConfig)), power);
  // The mute config was not touched, so neither the birth message nor the repair of its neighbour
  // may send it again.
  EXPECT_EQ(all.countFrom(beforeBirth, "homeassistant/switch/corvane_cv4r7q2m/mute/config"), 0u);

  // Power down.
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"OFF"}));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("power"), "OFF"));
}

// Each bad command must bring an error that names its reason, and the bridge must keep running.
// The flood comes last, as it uses up the rate that the single cases need.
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
  // The cases cover a wrong word, a space inside a word, numbers on both sides of 0-255, an option
  // whose name does not fit its number, an oversized payload, a command that is not offered and an
  // unknown topic.
  const std::vector<Case> cases{
      {"set/power", "maybe", "set/power wants ON or OFF"},
      {"set/mute", "O N", "set/mute wants ON or OFF"},
      {"set/channel", "300", "set/channel wants a channel 0-255"},
      {"set/channel", "-1", "set/channel wants a channel 0-255"},
      {"set/channel", "8 Nowhere", "set/channel wants a channel 0-255"},
      {"set/channel", QByteArray(1000, '7'), "over the limit"},
      {"set/command", "00", "set/command is not offered"},
      {"set/volume", "11", "unknown command topic"},
  };
  for (const Case& c : cases) {
    // Several channel cases expect the same text, so the wait below also asks that something has
    // arrived since this command.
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
  // The same reason is also written to the bridge's error output, for someone who does not watch
  // the topic.
  EXPECT_TRUE(waitFor([&] { return bridge.errors().indexOf("set/power wants ON or OFF") != -1; }))
      << bridge.errors().toStdString();

  // A flood: most of it is dropped and said so, once; then commands work again.
  QByteArrayList flood;
  for (int i = 0; i < 200; ++i) flood << "ON";
  ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), flood));
  ASSERT_TRUE(all.waitFor(bridge.topic("error"), [](const QByteArray& p) {
    return jsonOf(p).value("description").toString().contains("too many commands");
  }));
  // The limit drops the excess and not the whole burst: at least one "ON" got through and took
  // effect.
  ASSERT_TRUE(all.waitForPayload(bridge.topic("muted"), "ON"));
  // Gives late errors time to arrive before they are counted, and the rate limit time to accept
  // commands again.
  spinFor(2500ms);
  const size_t errorsAfterFlood =
      std::count_if(all.messages().begin(), all.messages().end(),
                    [&](const auto& m) { return m.topic == bridge.topic("error"); });
  // One error for each of the 8 cases and at most 2 for the flood: 10 in all, where an answer to
  // each dropped command could bring nearly 200.
  EXPECT_LE(errorsAfterFlood, cases.size() + 2);
  ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), {"OFF"}));
  EXPECT_TRUE(all.waitForPayload(bridge.topic("muted"), "OFF"));
  // The second message about the flood sums up what was lost.
  EXPECT_TRUE(all.waitFor(bridge.topic("error"), [](const QByteArray& p) {
    return jsonOf(p).value("description").toString().contains("commands dropped");
  }));
  EXPECT_TRUE(bridge.isRunning());
}

// The three ways a bridge stops being reachable: the broker goes away, the bridge is killed, and
// the bridge is asked to end.
TEST(Mqtt, LastWillOnAKillAndStateAgainAfterABrokerRestart) {
  Broker broker;
  {
    // The inner scope ends this bridge before the one below starts under the same client id and
    // base topic.
    BridgeUnderTest bridge(broker);
    Subscriber all(broker, {"corvane/#"});
    ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
    ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
    ASSERT_TRUE(all.waitForPayload(bridge.topic("power"), "ON"));

    // While the broker is away the bridge tries again, less and less often, and does not spin.
    broker.stop();
    // Read after the broker stopped, so that the work of starting up does not count.
    const double cpuBefore = cpuSeconds(bridge.pid());
    spinFor(5s);
    // A loop that retried without waiting would use close to 5 s of CPU in these 5 s; 1.5 s leaves
    // room for a slow machine.
    EXPECT_LT(cpuSeconds(bridge.pid()) - cpuBefore, 1.5);
    // Delays that double from 1 s put the tries at about 1, 3 and 7 s, so more than 4 failures in
    // 5 s would mean that the back-off does not grow.
    EXPECT_LE(bridge.errors().count("trying again"), 4) << bridge.errors().constData();
    // The broker keeps nothing across a restart here; the bridge says it all again.
    broker.start();
    // A new subscriber has no history, so messages from before the restart cannot satisfy the
    // waits.
    Subscriber after(broker, {"corvane/#"});
    // The wait between two tries can reach 60 s, so 90 s allows for the longest one and the
    // connection after it.
    ASSERT_TRUE(after.waitForPayload(bridge.topic("availability"), "online", 90s))
        << bridge.errors().constData();
    ASSERT_TRUE(after.waitForPayload(bridge.topic("power"), "ON"));
    ASSERT_TRUE(after.waitFor(bridge.topic("state"), [](const QByteArray& p) {
      return jsonOf(p).value("power") == QJsonValue(true);
    }));
    EXPECT_NE(bridge.errors().indexOf("reconnecting"), -1);

    // Killed without a word: the broker publishes the will.
    bridge.end(SIGKILL);
    // A broker that sees the socket close sends the will at once. One that has to notice the
    // silence waits one and a half keep-alives, 45 s at the default of 30.
    EXPECT_TRUE(after.waitForPayload(bridge.topic("availability"), "offline", 60s));
  }
  // Ended in order, it says offline itself.
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#"});
  // The broker still holds the "offline" of the killed bridge, so "online" must be seen before the
  // next "offline" means anything.
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  bridge.end(SIGTERM);
  EXPECT_TRUE(all.waitForPayload(bridge.topic("availability"), "offline"));
  // A subscriber that comes now can get only the stored message, which shows that "offline" was
  // published as retained.
  Subscriber retained(broker, {bridge.topic("availability")});
  EXPECT_TRUE(retained.waitForPayload(bridge.topic("availability"), "offline"));
}

// Three bridges against TLS brokers: one without an account, one with it, and one that trusts the
// wrong CA. The first two run on both protocols, as refusals travel differently in each.
TEST(Mqtt, AuthenticatedBrokerOverTlsWithATestCa) {
  BrokerOptions options;
  options.tls = true;
  options.user = "corvane";
  options.password = "Tr0ub4dor-test";
  Broker broker(options);
  for (const char* version : {"3.1.1", "5"}) {
    BridgeUnderTest bridge(broker, {"--tls-ca", broker.caFile(), "--mqtt-version", version});
    // Lives in the first bridge's directory, so that bridge must stay in scope while the second
    // one reads the file.
    QFile credentials(bridge.dir.filePath("credentials"));
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
    credentials.write("# the broker's account\nusername = corvane\npassword = Tr0ub4dor-test\n");
    credentials.close();
    // The bridge refuses a secret file that others may read, whatever the umask gave it.
    credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Without the account the broker refuses; the bridge keeps trying and says why.
    Subscriber all(broker, {"corvane/#"});
    // The wording depends on the protocol: one spelling comes for 3.1.1, the other for the reason
    // codes of 5.
    EXPECT_TRUE(waitFor([&] {
      return bridge.errors().contains("not authorised") ||
             bridge.errors().contains("Not authorized");
    })) << bridge.errors().constData();
    EXPECT_NE(all.last(bridge.topic("availability")), "online");
    // Ended before counting, so that no refusal is half written when the lines are compared.
    bridge.end(SIGTERM);
    EXPECT_TRUE(bridge.errors().contains("not authorised") ||
                bridge.errors().contains("Not authorized"))
        << bridge.errors().constData();
    // Each refusal said once, with its retry.
    EXPECT_EQ(bridge.errors().count("uthori"), bridge.errors().count("trying again"))
        << bridge.errors().constData();

    // The same broker and CA with the account added, so only the missing account can have caused
    // the refusals above.
    BridgeUnderTest withAccount(broker, {"--tls-ca", broker.caFile(), "--mqtt-version", version,
                                         "--credentials", credentials.fileName()});
    ASSERT_TRUE(all.waitForPayload(withAccount.topic("availability"), "online"))
        << withAccount.errors().constData();
    ASSERT_TRUE(publish(broker, withAccount.topic("set/power"), {"ON"}));
    EXPECT_TRUE(all.waitForPayload(withAccount.topic("power"), "ON"));
    withAccount.end(SIGTERM);
    // Searching for the first part of the password also finds a copy that was cut short.
    EXPECT_EQ(withAccount.errors().indexOf("Tr0ub4dor"), -1);
  }
  // A CA that did not sign the broker's certificate: no connection.
  BrokerOptions tlsOnly;
  // This second broker is never connected to by the bridge below. It is there for its CA, which
  // did not sign the certificate of the first.
  tlsOnly.tls = true;
  Broker other(tlsOnly);
  BridgeUnderTest wrongCa(broker, {"--tls-ca", other.caFile()});
  Subscriber all(broker, {"corvane/#"});
  // Refused, and tried again; each try said once, with why and whose certificate.
  EXPECT_TRUE(waitFor([&] { return wrongCa.errors().count("certificate verify failed") >= 2; }))
      << wrongCa.errors().constData();
  for (const QByteArray& words :
       {QByteArray("not signed by a CA in ") + other.caFile().toUtf8(),
        QByteArray("the broker's certificate CN = localhost, valid from ")})
    EXPECT_TRUE(wrongCa.errors().contains(words)) << words.constData() << "\n"
                                                  << wrongCa.errors().constData();
  // The failure and its retry are counted apart and may be caught between the two lines, so the
  // test waits for the numbers to meet.
  EXPECT_TRUE(waitFor([&] {
    return wrongCa.errors().count("certificate verify failed") ==
           wrongCa.errors().count("trying again");
  })) << wrongCa.errors().constData();
  EXPECT_NE(all.last(wrongCa.topic("availability")), "online");
  wrongCa.end(SIGTERM);
}

// Each case must be refused by the checks in main() before anything connects, so /dev/null can
// stand for the device and no broker is needed.
TEST(Mqtt, RefusesUnsafeOrBadCommandLines) {
  struct Case {
    QStringList args;
    const char* says;
  };
  // Several sit just past a limit: a node of 65 characters where 64 are allowed, or a port above
  // 65535. A version of "4" is the internal number for 3.1.1, which users may not write.
  const std::vector<Case> cases{
      {{"--device", "/dev/null", "--broker", "broker.example:1883"}, "not on loopback"},
      {{"--device", "/dev/null", "--broker", "192.0.2.7"}, "not on loopback"},
      {{"--device", "/dev/null", "--base-topic", "corvane/#"}, "--base-topic wants"},
      {{"--device", "/dev/null", "--base-topic", QString(200, 'a')}, "--base-topic wants"},
      {{"--device", "/dev/null", "--broker", "localhost:99999"}, "port 1-65535"},
      {{"--device", "/dev/null", "--mqtt-version", "4"}, "3.1.1 or 5"},
      {{"--device", "/dev/null", "--credentials", "/nonexistent"}, "cannot read"},
      {{"--broker", "localhost"}, "--device PATH is required"},
      {{"--device", "/dev/null", "--node", "a/b"}, "--node wants"},
      {{"--device", "/dev/null", "--node", QString(65, 'n')}, "--node wants"},
  };
  for (const Case& c : cases) {
    const auto [status, errors] = runBridge(c.args);
    // 2 is the status for wrong usage. A failed start or open returns 1, so this also shows that
    // the run did not get that far.
    EXPECT_EQ(status, 2) << c.says;
    EXPECT_NE(errors.indexOf(c.says), -1) << errors.constData();
  }
  // CA files are looked at before anything is tried.
  QTemporaryDir dir;
  // Exists and can be read but holds no PEM text, so it passes the first check on the file and
  // fails the second.
  QFile notPem(dir.filePath("ca.der"));
  ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
  notPem.write(QByteArray("\x30\x82\x01\x0a not a certificate"));
  notPem.close();
  struct CaCase {
    QString file;
    const char* says;
  };
  for (const CaCase& c : std::vector<CaCase>{{dir.filePath("missing.crt"), "cannot read it"},
                                             {notPem.fileName(), "holds no PEM certificate"}}) {
    const auto [status, errors] = runBridge({"--device", "/dev/null", "--tls-ca", c.file});
    EXPECT_EQ(status, 2) << c.says;
    // The message must name both the option and the file, as --device-tls-ca goes through the same
    // check.
    EXPECT_NE(errors.indexOf(QByteArray("--tls-ca ") + c.file.toUtf8()), -1) << errors.constData();
    EXPECT_NE(errors.indexOf(c.says), -1) << errors.constData();
  }
  // A credentials file with an unknown key is refused without showing its values.
  QFile f(dir.filePath("credentials"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The misspelt key turns the secret into the value of an unknown key, the place where an error
  // message could most easily show it.
  f.write("username = corvane\npasword = hunter2-secret\n");
  f.close();
  // One open to others than its owner is refused too, as corvane-remote refuses such a token.
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const auto [openStatus, openErrors] =
      runBridge({"--device", "/dev/null", "--credentials", f.fileName()});
  EXPECT_EQ(openStatus, 2);
  // The permissions are judged before the contents are parsed, so the unknown key in the same file
  // is not what gets reported.
  EXPECT_NE(openErrors.indexOf("is open to others (mode 640)"), -1) << openErrors.constData();
  EXPECT_EQ(openErrors.indexOf("hunter2"), -1);
  // With the mode back at 600 the file is read, and this time the key is the reason.
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  const auto [status, errors] = runBridge({"--device", "/dev/null", "--credentials", f.fileName()});
  EXPECT_EQ(status, 2);
  EXPECT_NE(errors.indexOf("unknown key pasword"), -1) << errors.constData();
  EXPECT_EQ(errors.indexOf("hunter2"), -1);
}

// Letter case does not matter for ON and OFF, but nothing near them is taken: no longer or shorter
// word, no number, and no zero for the letter O.
TEST(Mqtt, OnAndOffInAnySpellingOfLettersAndNothingElse) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  // Settles the starting point. Being unmuted makes the first "ON" a change that is published.
  ASSERT_TRUE(all.waitForPayload(bridge.topic("muted"), "OFF"));
  struct Case {
    QByteArray payload;
    const char* muted;  // what the state says after it; null: refused on the error topic
  };
  // Each accepted one changes the state, so that its effect is seen.
  const std::vector<Case> cases{
      {"ON", "ON"},   {"off", "OFF"},    {"on", "ON"},     {"OFF", "OFF"},      {"On", "ON"},
      {"Off", "OFF"}, {"oN", "ON"},      {"oFf", "OFF"},   {"ONN", nullptr},    {"OF", nullptr},
      {"1", nullptr}, {"true", nullptr}, {"yes", nullptr}, {"ON OFF", nullptr}, {"0N", nullptr},
  };
  for (const Case& c : cases) {
    // Marks the history before each command, because the same "ON" and "OFF" come up again in
    // later cases.
    const size_t before = all.messages().size();
    ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), {c.payload}));
    if (c.muted) {
      EXPECT_TRUE(all.waitForPayloadAfter(before, bridge.topic("muted"), c.muted))
          << c.payload.constData();
    } else {
      // The text is compared whole, including the payload it quotes. The count makes sure that an
      // error arrived after this command.
      EXPECT_TRUE(all.waitFor(bridge.topic("error"), [&](const QByteArray& p) {
        return all.countFrom(before, bridge.topic("error")) > 0 &&
               jsonOf(p).value("description").toString() ==
                   "set/mute wants ON or OFF, not \"" + QString::fromUtf8(c.payload) + '"';
      })) << c.payload.constData();
      // A refused word must not move the mute state either way.
      EXPECT_EQ(all.countFrom(before, bridge.topic("muted")), 0u) << c.payload.constData();
    }
    // One at a time stays within the command rate.
    spinFor(250ms);
  }
}

// A retained command would be obeyed again at each start of the bridge. Two are left on the
// broker, then markers that must have an effect show that the earlier ones had none.
TEST(Mqtt, RetainedCommandsAreNotObeyedOnEitherProtocol) {
  for (const char* version : {"3.1.1", "5"}) {
    SCOPED_TRACE(version);
    // A new broker for each version, so that nothing retained in the first round reaches the
    // second.
    Broker broker;
    // Left on the broker by someone, before the bridge starts.
    ASSERT_TRUE(publish(broker, "corvane/receiver/set/power", {"ON"}, true));
    // 300 is out of range on purpose: if the bridge handled it at all, it would show as an extra
    // error further down.
    ASSERT_TRUE(publish(broker, "corvane/receiver/set/channel", {"300"}, true));
    BridgeUnderTest bridge(broker, {"--mqtt-version", version});
    Subscriber all(broker, {"corvane/#"});
    ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"))
        << bridge.errors().constData();
    if (QByteArray(version) == "3.1.1") {
      // 3.1.1 cannot ask the broker to keep them back: they come, flagged, and are ignored,
      // each said once with how to clear it.
      ASSERT_TRUE(waitFor([&] { return bridge.errors().count("ignoring the retained") == 2; }))
          << bridge.errors().constData();
      // The hint has to be a command the user can run as it stands: -r with -n sends an empty
      // retained message, which deletes the stored one.
      for (const char* topic : {"corvane/receiver/set/power", "corvane/receiver/set/channel"})
        EXPECT_NE(bridge.errors().indexOf(QByteArray("mosquitto_pub -r -n -t '") + topic + "'"), -1)
            << bridge.errors().constData();
    }
    // A command sent now is obeyed; it is answered after anything obeyed before it.
    ASSERT_TRUE(publish(broker, bridge.topic("set/mute"), {"ON"}));
    // Mute serves as the marker. Once its effect is seen, a power command obeyed earlier would
    // show in the two checks below.
    ASSERT_TRUE(all.waitForPayload(bridge.topic("muted"), "ON"));
    EXPECT_EQ(all.last(bridge.topic("power")), "OFF");
    EXPECT_EQ(jsonOf(all.last(bridge.topic("state"))).value("power"), QJsonValue(false));
    // Clearing them is no error; the next bad command is the first error.
    for (const char* topic : {"set/power", "set/channel"})
      ASSERT_TRUE(publish(broker, bridge.topic(topic), {}, true));
    ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"301"}));
    ASSERT_TRUE(all.waitFor(bridge.topic("error")));
    // Exactly one error, the one for "301". Neither the retained "300" nor the empty payloads that
    // cleared the topics added any.
    EXPECT_EQ(all.countFrom(0, bridge.topic("error")), 1u);
    EXPECT_TRUE(jsonOf(all.last(bridge.topic("error")))
                    .value("description")
                    .toString()
                    .contains("\"301\""));
    if (QByteArray(version) == "5") {
      // Asked not to send what it kept, the broker sends nothing to ignore.
      EXPECT_EQ(bridge.errors().indexOf("ignoring the retained"), -1)
          << bridge.errors().constData();
    }
  }
}

// Checks the change from a full state to an empty one, then the silence that follows, then what
// the broker still holds after a kill.
TEST(Mqtt, OffClearsWhatTheReceiverNoLongerReportsAndNothingRepeatsUnchanged) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
  ASSERT_TRUE(all.waitForPayload(bridge.topic("power"), "ON"));
  ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"33"}));
  // Waits until number, text, signal and clock are all filled. If one were still empty, its
  // clearing below would prove nothing.
  ASSERT_TRUE(all.waitFor(bridge.topic("state"), [](const QByteArray& p) {
    const QJsonObject s = jsonOf(p);
    return s.value("channel") == QJsonValue(33) && !s.value("artist").toString().isEmpty() &&
           s.value("signal").isDouble() && s.value("elapsed").isDouble();
  }));

  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"OFF"}));
  ASSERT_TRUE(all.waitFor(bridge.topic("state"), [](const QByteArray& p) {
    return jsonOf(p).value("power") == QJsonValue(false);
  }));
  const QJsonObject off = jsonOf(all.last(bridge.topic("state")));
  // In the JSON, a number without a value is null and a text without one is "". The separate
  // topics further down use an empty payload for both.
  for (const char* key : {"channel", "elapsed", "length", "signal"})
    EXPECT_EQ(off.value(key), QJsonValue(QJsonValue::Null)) << key;
  for (const char* key : {"name", "genre", "artist", "title"})
    EXPECT_EQ(off.value(key), QJsonValue("")) << key;
  for (const char* field : {"channel", "channel_option", "name", "genre", "artist", "title",
                            "elapsed", "length", "signal"})
    EXPECT_TRUE(all.waitForPayload(bridge.topic(field), "")) << field;

  // Nothing changes while off: nothing is said, though a song clock ran a second a tick.
  const size_t settled = all.messages().size();
  // Long enough for three ticks of a clock that moves each second.
  spinFor(3500ms);
  // The count covers the whole tree. The loop after it adds nothing to the verdict but prints each
  // unexpected message, so that a failure can be understood.
  EXPECT_EQ(all.countFrom(settled, "corvane/#"), 0u);
  for (size_t i = settled; i < all.messages().size(); ++i)
    ADD_FAILURE() << all.messages()[i].topic.toStdString() << " "
                  << all.messages()[i].payload.constData();

  // Killed: the will says offline, and no retained message still says the connection is open.
  bridge.end(SIGKILL);
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "offline", 60s));
  // Sees only what the broker kept. A retained "open" would go on claiming a connection after the
  // process that wrote it is gone.
  Subscriber late(broker, {"corvane/#"});
  ASSERT_TRUE(late.waitFor(bridge.topic("state")));
  ASSERT_TRUE(late.waitForPayload(bridge.topic("availability"), "offline"));
  EXPECT_FALSE(late.has(bridge.topic("connection")));
  EXPECT_FALSE(jsonOf(late.last(bridge.topic("state"))).contains("connection"));
}

// While tuning, the receiver's fields change one after another. The test checks that no mixture is
// published: each state shows either the old channel or the new one complete, with texts as long
// as in the line-up.
TEST(Mqtt, AChannelChangeIsOneSettledStateWithWholeTexts) {
  const std::map<int, LineupChannel> lineup = lineupChannels();
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#", "homeassistant/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  ASSERT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
  ASSERT_TRUE(all.waitFor("homeassistant/select/corvane_cv4r7q2m/channel/config"));
  // -1 means that the channel before the first change is unknown, so the comparison with it is
  // left out in that round.
  int previous = -1;
  // Channels whose songs have artists and titles over 16 characters, so a cut would show.
  for (const int channel : {8, 4, 33, 8, 47}) {
    SCOPED_TRACE(channel);
    // Ends the test with a clear message when the line-up lacks the channel; at() below would
    // throw.
    ASSERT_EQ(lineup.count(channel), 1u);
    const LineupChannel& expected = lineup.at(channel);
    // Channel 8 is tuned twice, so states from its first visit have to be kept out of the second.
    const size_t before = all.messages().size();
    ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {QByteArray::number(channel)}));
    ASSERT_TRUE(all.waitFor(bridge.topic("state"), [&](const QByteArray& p) {
      return all.countFrom(before, bridge.topic("state")) > 0 &&
             jsonOf(p).value("channel") == QJsonValue(channel);
    }));
    // A moment past the settling, in which nothing but the song's clock and the signal move.
    const size_t tuned = all.messages().size();
    // Two more clock messages mean that at least one whole second has passed, in which a late
    // correction of the state would have shown itself.
    ASSERT_TRUE(all.waitFor(bridge.topic("elapsed"), [&](const QByteArray&) {
      return all.countFrom(tuned, bridge.topic("elapsed")) >= 2;
    }));
    bool seenNew = false;
    for (size_t i = before; i < all.messages().size(); ++i) {
      const auto& m = all.messages()[i];
      if (m.topic != bridge.topic("state")) continue;
      const QJsonObject s = jsonOf(m.payload);
      // A state of the old channel may still arrive after the command, up to the first one of the
      // new channel.
      if (s.value("channel") != QJsonValue(channel)) {
        // The old channel as it was, never after the new one.
        EXPECT_FALSE(seenNew) << m.payload.constData();
        if (previous >= 0) {
          EXPECT_EQ(s.value("channel"), QJsonValue(previous)) << m.payload.constData();
        }
        continue;
      }
      seenNew = true;
      EXPECT_EQ(s.value("name").toString(), expected.name) << m.payload.constData();
      EXPECT_EQ(s.value("genre").toString(), expected.genre) << m.payload.constData();
      // Artist and title are looked up as a pair. Each could be right by itself while the two
      // belong to different songs, which is what a half-updated state looks like.
      const std::pair<QString, QString> song{s.value("artist").toString(),
                                             s.value("title").toString()};
      EXPECT_NE(std::find(expected.songs.begin(), expected.songs.end(), song), expected.songs.end())
          << "not one of the channel's songs, whole: " << m.payload.constData();
    }
    // One state for the change itself: the others after it differ only in the clock, the
    // signal and, should the channel's song end meanwhile, the next song (once).
    std::vector<QJsonObject> labels;
    // Collects the different songs in the new channel's states; more than the one playing and the
    // next would mean an intermediate state.
    std::set<std::pair<QString, QString>> songs;
    for (size_t i = before; i < all.messages().size(); ++i) {
      const auto& m = all.messages()[i];
      if (m.topic != bridge.topic("state")) continue;
      QJsonObject s = jsonOf(m.payload);
      if (s.value("channel") != QJsonValue(channel)) continue;
      songs.emplace(s.value("artist").toString(), s.value("title").toString());
      // Takes out what may rightly change on one channel. What is left, such as name and genre,
      // must be the same in each state.
      for (const char* moving : {"elapsed", "length", "signal", "artist", "title"})
        s.remove(moving);
      labels.push_back(s);
    }
    // Also guards front() below, which must not be called on an empty vector.
    ASSERT_FALSE(labels.empty());
    for (const QJsonObject& s : labels) EXPECT_EQ(s, labels.front());
    EXPECT_LE(songs.size(), 2u);
    // The fields' own topics carry whole texts too.
    std::set<QString> whole;
    // Artists and titles go into one set, as each topic carries one text and has no partner to
    // compare with.
    for (const auto& [artist, title] : expected.songs) whole.insert({artist, title});
    for (size_t i = before; i < all.messages().size(); ++i) {
      const auto& m = all.messages()[i];
      for (const char* field : {"artist", "title"}) {
        // Empty payloads are skipped, since clearing a field is not a cut text.
        if (m.topic == bridge.topic(field) && !m.payload.isEmpty()) {
          EXPECT_EQ(whole.count(QString::fromUtf8(m.payload)), 1u)
              << field << " " << m.payload.constData();
        }
      }
    }
    // The channel just tuned is the old one of the next round.
    previous = channel;
    spinFor(250ms);
  }
}

// Two sides of one rule: what the broker holds decides whether something is sent again. If it is
// as the bridge sent it, even a thousand requests bring no repeat; if someone changed it, it is
// put right.
TEST(Mqtt, ABirthFloodRepeatsNothingAndSpoofedRetainedTopicsAreSaidAgain) {
  Broker broker;
  BridgeUnderTest bridge(broker);
  Subscriber all(broker, {"corvane/#", "homeassistant/#"});
  ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
  const QString powerConfig = "homeassistant/switch/corvane_cv4r7q2m/power/config";
  ASSERT_TRUE(all.waitFor(powerConfig));
  // The configs are sent one by one, so the test waits for a switch and a sensor before it counts
  // repeats.
  ASSERT_TRUE(all.waitFor("homeassistant/sensor/corvane_cv4r7q2m/signal/config"));

  // A thousand births: the configs are on the broker as sent, so none is repeated.
  const size_t beforeFlood = all.messages().size();
  QByteArrayList births;
  for (int i = 0; i < 1000; ++i) births << "online";
  ASSERT_TRUE(publish(broker, "homeassistant/status", births));
  // Past the flood and the moment the bridge gives its own messages to come back.
  ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"301"}));
  // The bad channel number is a marker: its error shows that the bridge is working through
  // commands sent after the births.
  ASSERT_TRUE(all.waitFor(bridge.topic("error")));
  spinFor(3s);
  EXPECT_EQ(all.countFrom(beforeFlood, "homeassistant/switch/#") +
                all.countFrom(beforeFlood, "homeassistant/sensor/#"),
            0u);

  // A peer's retained "offline" and a deleted config are put right.
  struct Spoof {
    QString topic;
    QByteArrayList payloads;  // none: deleted
    QByteArray right;
  };
  // The right config is copied while the list is built, before the spoof deletes it. Availability
  // comes twice so that the repair is seen to work again, while the log below must still mention
  // it once.
  const std::vector<Spoof> spoofs{
      {bridge.topic("availability"), {"offline"}, "online"},
      {powerConfig, {}, all.last(powerConfig)},
      {bridge.topic("availability"), {"offline"}, "online"},
  };
  for (const Spoof& s : spoofs) {
    const size_t before = all.messages().size();
    // A deletion reaches subscribers as an empty payload, so that is what to wait for when the
    // list is empty.
    const QByteArray spoofed = s.payloads.isEmpty() ? QByteArray("") : s.payloads.front();
    ASSERT_TRUE(publish(broker, s.topic, s.payloads, true));
    ASSERT_TRUE(all.waitForPayloadAfter(before, s.topic, spoofed)) << s.topic.toStdString();
    // Within the rate limit's 10 s and the test's patience.
    EXPECT_TRUE(all.waitForPayloadAfter(all.find(before, s.topic, spoofed), s.topic, s.right, 60s))
        << s.topic.toStdString();
    // Asks the broker itself: the stored message must be the right one again, not just the last
    // one that went by.
    Subscriber late(broker, {s.topic});
    EXPECT_TRUE(late.waitForPayload(s.topic, s.right)) << s.topic.toStdString();
  }
  // Said in the log once per topic, not once per time.
  EXPECT_EQ(bridge.errors().count("corvane/receiver/availability was changed by another client"), 1)
      << bridge.errors().constData();
  EXPECT_EQ(bridge.errors().count(powerConfig.toUtf8() + " was changed by another client"), 1);
}

// Two bridges with one client id throw each other off, as a broker keeps one session per id. If
// both came back at once this would go on at full speed, so the waits have to grow.
TEST(Mqtt, AClientIdTakenOverBacksOffInsteadOfDuelling) {
  Broker broker;
  QTemporaryDir dir;
  QFile credentials(dir.filePath("credentials"));
  ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
  // Sets the id and nothing else, which also shows that a credentials file needs no account.
  credentials.write("client-id = corvane-mqtt-shared\n");
  credentials.close();
  credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  for (const char* version : {"3.1.1", "5"}) {
    SCOPED_TRACE(version);
    BridgeUnderTest first(broker,
                          {"--credentials", credentials.fileName(), "--mqtt-version", version});
    Subscriber all(broker, {"corvane/#"});
    ASSERT_TRUE(all.waitForPayload(first.topic("availability"), "online"));
    // Its own base topic leaves the client id as the only thing the two share, so their states do
    // not mix.
    BridgeUnderTest second(broker, {"--credentials", credentials.fileName(), "--mqtt-version",
                                    version, "--base-topic", "corvane/other"});
    // Each takeover is said, with the id; the waits after them grow as after refusals.
    auto said = [&] { return first.errors() + second.errors(); };
    // With waits that double from 1 s, 4 s is the third step, so reaching it shows that brief
    // connections in between do not reset the delay.
    EXPECT_TRUE(waitFor([&] { return said().contains("reconnecting in 4 s"); }, 90s))
        << said().constData();
    EXPECT_TRUE(said().contains("another client with the id \"corvane-mqtt-shared\""))
        << said().constData();
  }
}

// Discovery ids come from the radio ID, while base topic and client id come from the node. Two
// receivers must therefore stay apart in all three, and neither may correct the other's messages.
TEST(Mqtt, TwoReceiversOfOneDeviceNameAreTwoDevicesAndTwoClients) {
  Broker broker;
  Subscriber all(broker, {"corvane/#", "homeassistant/#"});
  // Both devices are named "receiver"; the receivers say different radio IDs.
  BridgeUnderTest first(broker);
  BridgeUnderTest second(broker, {"--node", "second"}, {}, {"--radio-id", "ZX81AB12"});
  // What each bridge must show. The id is the serial in lower case after "corvane_": ZX81AB12
  // gives corvane_zx81ab12.
  struct Expected {
    BridgeUnderTest& bridge;
    QString base;
    QString id;
    QString serial;
    QByteArray clientId;
  };
  // The same function that main() uses for its default client id, so the expected name fits
  // whatever host runs the test.
  const QByteArray host = hostPart(QSysInfo::machineHostName()).toUtf8();
  const std::vector<Expected> bridges{
      {first, "corvane/receiver", "corvane_cv4r7q2m", "CV4R7Q2M",
       "corvane-mqtt-" + host + "-receiver"},
      {second, "corvane/second", "corvane_zx81ab12", "ZX81AB12",
       "corvane-mqtt-" + host + "-second"},
  };
  for (const Expected& e : bridges) {
    ASSERT_TRUE(all.waitForPayload(e.base + "/availability", "online")) << e.id.toStdString();
    const QString config = "homeassistant/switch/" + e.id + "/power/config";
    ASSERT_TRUE(all.waitFor(config)) << e.id.toStdString();
    const QJsonObject c = jsonOf(all.last(config));
    EXPECT_EQ(c.value("unique_id").toString(), e.id + "_power");
    EXPECT_EQ(c.value("state_topic").toString(), e.base + "/power");
    EXPECT_EQ(c.value("availability_topic").toString(), e.base + "/availability");
    const QJsonObject device = c.value("device").toObject();
    EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{e.id});
    EXPECT_EQ(device.value("serial_number").toString(), e.serial);
    // The client id is not visible in any topic, so it is read from the bridge's own log.
    EXPECT_TRUE(waitFor([&] {
      return e.bridge.errors().contains("connected to the broker as " + e.clientId);
    })) << e.bridge.errors().constData();
  }
  // Past the moment the bridges give their own messages to come back: no duel, no repeats.
  ASSERT_TRUE(publish(broker, first.topic("set/channel"), {"301"}));
  // The marker for the first bridge; the pause after it gives both time to react to messages they
  // might take for foreign.
  ASSERT_TRUE(all.waitFor(first.topic("error")));
  spinFor(2s);
  for (const Expected& e : bridges) {
    // Counted over the whole history: one config and one "online" per bridge. A second would mean
    // that a bridge reconnected or answered the other's messages.
    EXPECT_EQ(all.countFrom(0, "homeassistant/switch/" + e.id + "/power/config"), 1u);
    size_t onlines = 0;
    for (const auto& m : all.messages())
      onlines += m.topic == e.base + "/availability" && m.payload == "online" ? 1 : 0;
    EXPECT_EQ(onlines, 1u);
    EXPECT_EQ(e.bridge.errors().indexOf("taken over"), -1) << e.bridge.errors().constData();
  }
}

// Resident memory of a process, in kB, from /proc.
qint64 residentKb(qint64 pid) {
  // The line reads "VmRSS:", then spaces, the number and "kB". Cutting 6 characters and trimming
  // leaves the number in front. A process that is gone gives 0.
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
  return 0;
}

// The size limit of the example broker configuration, as it stands there.
QByteArray exampleSizeLimit() {
  QFile f(CORVANE_MQTT_BROKER_EXAMPLE);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The space after the name is part of the match, and the line must begin with it, so a commented
  // line does not count. The newline is put back because the result goes into a broker
  // configuration as it is.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("message_size_limit ")) return line + '\n';
  return {};
}

// The message has to be stopped before it reaches the bridge. A check after receiving would come
// too late, as the memory would already be used.
TEST(Mqtt, AHugeCommandNeverReachesTheBridge) {
  struct Case {
    const char* version;
    QByteArray brokerConf;  // the broker's own limit, if any
  };
  // Without this, a renamed setting in the example would silently run the 3.1.1 case with no
  // limit.
  ASSERT_FALSE(exampleSizeLimit().isEmpty());
  // MQTT 5: the bridge's maximum packet size, on a broker of no limit of its own; 3.1.1: the
  // example configuration's limit.
  for (const Case& c : std::vector<Case>{{"5", {}}, {"3.1.1", exampleSizeLimit()}}) {
    SCOPED_TRACE(c.version);
    BrokerOptions options;
    options.extra = c.brokerConf;
    Broker broker(options);
    BridgeUnderTest bridge(broker, {"--mqtt-version", c.version});
    Subscriber all(broker, {"corvane/#"});
    ASSERT_TRUE(all.waitForPayload(bridge.topic("availability"), "online"));
    QFile big(bridge.dir.filePath("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 50 blocks of 1 MiB, all digits, so that only the size and not the characters sets it apart
    // from a channel number.
    for (int i = 0; i < 50; ++i) big.write(QByteArray(1 << 20, '7'));
    big.close();
    const qint64 before = residentKb(bridge.pid());
    qint64 peak = before;
    // The timer fires while the waits below run the event loop, so memory is sampled every 20 ms
    // during the transfer. A single look afterwards could miss a peak that was freed again.
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { peak = std::max(peak, residentKb(bridge.pid())); });
    sample.start(20);
    QProcess pub;
    pub.start("mosquitto_pub",
              broker.clientArgs() +
                  QStringList{"-q", "1", "-t", bridge.topic("set/channel"), "-f", big.fileName()});
    // Only the end of the process matters, not its exit status, as a broker that enforces a limit
    // may cut the sender off.
    ASSERT_TRUE(waitFor([&] { return pub.state() == QProcess::NotRunning; }, 60s));
    // Answered in order: the huge one would be before this one.
    ASSERT_TRUE(publish(broker, bridge.topic("set/channel"), {"301"}));
    ASSERT_TRUE(all.waitFor(bridge.topic("error")));
    sample.stop();
    // One error, and it is about "301": the huge command was neither obeyed nor refused by the
    // bridge.
    EXPECT_EQ(all.countFrom(0, bridge.topic("error")), 1u);
    EXPECT_TRUE(
        jsonOf(all.last(bridge.topic("error"))).value("description").toString().contains("301"));
    // In kB: growth must stay under 10 MiB. Holding the message even once would take 50.
    EXPECT_LT(peak - before, 10 * 1024) << "kB before " << before << ", at most " << peak;
    EXPECT_TRUE(bridge.isRunning());
  }
}

// The bridge connects normally, but its state may not be written. On MQTT 5 the acknowledgement
// carries the reason; on 3.1.1 it cannot, so there only the general note is expected.
TEST(Mqtt, RefusalsOfTheBrokersAclAreSaid) {
  BrokerOptions options;
  // Anonymous clients may read the bridge's topics but not write them.
  options.acl = "topic read corvane/#\ntopic readwrite homeassistant/#\n";
  Broker broker(options);
  struct Case {
    const char* version;
    std::vector<QByteArray> says;
  };
  const std::vector<Case> cases{
      {"5",
       {"refused publishing on corvane/receiver/availability: Not authorized",
        "refused publishing on corvane/receiver/state: Not authorized"}},
      {"3.1.1", {"refusals cannot be seen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    BridgeUnderTest bridge(broker, {"--mqtt-version", c.version});
    for (const QByteArray& line : c.says)
      EXPECT_TRUE(waitFor([&] { return bridge.errors().contains(line); }))
          << line.constData() << "\n"
          << bridge.errors().constData();
    // Ended first, so that the publishes made at shutdown, which are refused as well, are part of
    // the count.
    bridge.end(SIGTERM);
    // Each said once, not once per message.
    EXPECT_EQ(bridge.errors().count("refused publishing on corvane/receiver/availability"),
              QByteArray(c.version) == "5" ? 1 : 0)
        << bridge.errors().constData();
  }
}

TEST(Mqtt, ABrokerThatNeverAnswersIsSaidSo) {
  // Takes the connection, and says nothing.
  QTcpServer silent;
  // Port 0 takes any free port. The system completes the TCP connection for a listening socket, so
  // the bridge sees success and then waits for an MQTT answer that does not come.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  Broker broker;  // for the helper's arguments only
  // QCommandLineParser::value() returns the last of several values, so this --broker wins over one
  // given before it.
  BridgeUnderTest bridge(broker,
                         {"--broker", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())});
  // The 30 s are the default keep-alive, which the client also uses as its limit for the answer.
  // 120 s leaves time for start-up and a slow machine.
  EXPECT_TRUE(
      waitFor([&] { return bridge.errors().contains("no answer from the broker in 30 s"); }, 120s))
      << bridge.errors().constData();
  // The next try needs 30 s of silence of its own, so a second line now would mean that one
  // failure was reported twice.
  EXPECT_EQ(bridge.errors().count("no answer"), 1) << bridge.errors().constData();
  EXPECT_TRUE(bridge.isRunning());
}

// An entity leaves Home Assistant when its retained config is replaced by an empty one. Both ways
// of asking for that are run against the full set of entities.
TEST(Mqtt, DiscoveryIsRemovedOnAskingAndOnACleanShutdownWithCleanup) {
  // The full set for one receiver. Each list below is checked against it, so a new entity has to
  // be added here to have its removal tested.
  const QStringList configs{
      "homeassistant/switch/corvane_cv4r7q2m/power/config",
      "homeassistant/switch/corvane_cv4r7q2m/mute/config",
      "homeassistant/sensor/corvane_cv4r7q2m/artist/config",
      "homeassistant/sensor/corvane_cv4r7q2m/title/config",
      "homeassistant/sensor/corvane_cv4r7q2m/channel_name/config",
      "homeassistant/sensor/corvane_cv4r7q2m/genre/config",
      "homeassistant/sensor/corvane_cv4r7q2m/signal/config",
      "homeassistant/select/corvane_cv4r7q2m/channel/config",
  };
  Broker broker;
  Subscriber all(broker, {"homeassistant/#", "corvane/#"});
  auto announced = [&](BridgeUnderTest& bridge) {
    // The select comes once the line-up is walked, after power-up.
    const size_t from = all.messages().size();
    // Looks from this point on, since an earlier run's messages are still in the history.
    EXPECT_TRUE(all.waitForPayloadAfter(from, bridge.topic("availability"), "online"));
    EXPECT_TRUE(publish(broker, bridge.topic("set/power"), {"ON"}));
    // Non-empty, because a removed config also arrives as a message on the same topic.
    for (const QString& c : configs)
      EXPECT_TRUE(all.waitFor(c, [](const QByteArray& p) { return !p.isEmpty(); }))
          << c.toStdString();
  };
  auto allRemovedFrom = [&](size_t from) {
    for (const QString& c : configs)
      EXPECT_TRUE(all.waitForPayloadAfter(from, c, "")) << c.toStdString();
  };
  {
    // Ends with its scope, without the cleanup option, so its configs stay on the broker for the
    // next run to remove.
    BridgeUnderTest bridge(broker);
    announced(bridge);
  }
  // A run of its own that only removes them, for the receiver it finds on the device.
  {
    // Taken before the remover starts, so that a quick removal is not missed.
    const size_t before = all.messages().size();
    BridgeUnderTest remover(broker, {"--remove-discovery"});
    allRemovedFrom(before);
    // No signal is sent: the run has to end by itself once the broker has acknowledged the
    // removal.
    EXPECT_TRUE(waitFor([&] { return !remover.isRunning(); })) << remover.errors().constData();
  }
  // And with --discovery-cleanup, a clean end removes them.
  BridgeUnderTest bridge(broker, {"--discovery-cleanup"});
  // Announces everything again after the removal, so that the cleanup at the end has something to
  // take away.
  announced(bridge);
  const size_t before = all.messages().size();
  bridge.end(SIGTERM);
  allRemovedFrom(before);
  Subscriber late(broker, {"homeassistant/#", bridge.topic("availability")});
  // Availability stays retained and serves as the sign that this subscriber is receiving stored
  // messages. Only then does the absence of the configs mean that the broker no longer has them.
  ASSERT_TRUE(late.waitForPayload(bridge.topic("availability"), "offline"));
  for (const QString& c : configs) EXPECT_FALSE(late.has(c)) << c.toStdString();
}

}  // namespace
}  // namespace corvane::mqtt::testing
