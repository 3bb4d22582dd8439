// SPDX-License-Identifier: MIT
#include "mqtt/bridge.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "corvane/version.h"

namespace corvane::mqtt {

namespace {

// These words serve as the availability payload and as the payloads named in the discovery
// configs, and kOnline is also compared with the incoming status message. Changing one changes all
// of these.
const char* const kOnline = "online";
const char* const kOffline = "offline";

// Must stay the same as state_on and state_off in the switch configs.
QByteArray onOff(bool on) {
  return on ? QByteArrayLiteral("ON") : QByteArrayLiteral("OFF");
}

QString connectionName(Receiver::ConnectionState state) {
  switch (state) {
    case Receiver::Closed:
      return QStringLiteral("closed");
    case Receiver::Opening:
      return QStringLiteral("opening");
    case Receiver::Open:
      return QStringLiteral("open");
    case Receiver::Lost:
      return QStringLiteral("lost");
    case Receiver::Reconnecting:
      return QStringLiteral("reconnecting");
  }
  // Reached only by a value outside the five cases above.
  return QStringLiteral("closed");
}

// The best of the three sources, as a whole percentage; absent before the first report.
std::optional<int> signalLevel(const SignalQuality& q) {
  // Absent is not the same as 0: it ends up as an empty payload on the signal topic and as null in
  // the JSON.
  if (!q.valid) return std::nullopt;
  const double best = std::max({q.sat1Percent, q.sat2Percent, q.terPercent});
  return static_cast<int>(std::lround(std::clamp(best, 0.0, 100.0)));
}

// An empty retained payload makes an MQTT broker drop what it held for the topic, so an unknown
// figure leaves no old one behind.
QByteArray numberText(std::optional<int> n) {
  return n ? QByteArray::number(*n) : QByteArray();
}

QJsonValue numberJson(std::optional<int> n) {
  return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

// What a log line or an error may show of a payload from the network: a short, printable
// prefix.
QString shown(const QString& payload) {
  QString out;
  // Control characters become "?", so a line break in a payload cannot split a log line. The cut
  // is at 32 UTF-16 units, and the ellipsis is added only when something was left out.
  for (const QChar c : payload.left(32)) out += c.isPrint() ? c : QChar('?');
  return payload.size() > 32 ? out + QStringLiteral("…") : out;
}

void log(const QString& line) {
  std::cerr << "corvane-mqtt: " << line.toLocal8Bit().constData() << std::endl;
}

}  // namespace

// Slashes may stand only between non-empty levels: "home/radio" passes, while "/radio",
// "home//radio" and the wildcard form "home/#" do not.
bool isValidBaseTopic(const QString& topic) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$"));
  return !topic.isEmpty() && topic.size() <= kMaxBaseTopic && form.match(topic).hasMatch();
}

namespace {
QString asId(QString name, const char* empty) {
  for (QChar& c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-') c = '_';
  return name.isEmpty() ? QString::fromLatin1(empty) : name.left(64);
}
}  // namespace

QString nodeOf(const QString& device) {
  return asId(QFileInfo(device).fileName(), "receiver");
}

bool isValidNode(const QString& node) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return form.match(node).hasMatch();
}

QString hostPart(const QString& host) {
  return asId(host.section('.', 0, 0), "host");
}

Bridge::Bridge(BridgeSettings settings, Receiver& receiver, Client& client, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      receiver_(receiver),
      client_(client),
      tokens_(settings_.commandsPerSecond, settings_.commandBurst) {
  connect(&client_, &Client::connected, this, &Bridge::onConnected);
  connect(&client_, &Client::messageReceived, this, &Bridge::onMessage);

  // The labels of a channel and its song come one after the other on a tune: the state goes
  // out once they have rested, not half of the new channel and half of the old.
  settle_.setSingleShot(true);
  settle_.setInterval(kLabelsSettleMs);
  connect(&settle_, &QTimer::timeout, this, &Bridge::publishState);
  for (auto signal : {&Receiver::channelChanged, &Receiver::channelNameChanged,
                      &Receiver::genreChanged, &Receiver::artistChanged, &Receiver::titleChanged})
    connect(&receiver_, signal, &settle_, qOverload<>(&QTimer::start));
  // What changes together in one turn of the loop goes out as one message.
  soon_.setSingleShot(true);
  soon_.setInterval(0);
  connect(&soon_, &QTimer::timeout, this, [this] {
    if (!settle_.isActive()) publishState();
  });
  for (auto signal :
       {&Receiver::poweredChanged, &Receiver::mutedChanged, &Receiver::songTimeChanged,
        &Receiver::songProgressChanged, &Receiver::signalQualityChanged})
    connect(&receiver_, signal, this, &Bridge::stateChanged);
  // A change of the connection is said at once: availability goes with it.
  connect(&receiver_, &Receiver::connectionStateChanged, this, [this] {
    settle_.stop();
    publishState();
    // Who the receiver is, for discovery; a powered one also says it as it powers up.
    if (receiver_.isOpen() && receiver_.radioId().isEmpty()) receiver_.requestRadioId();
  });
  connect(&receiver_, &Receiver::radioIdChanged, this, [this] {
    if (!settings_.removeOnly) return publishDiscovery();
    if (client_.isConnected()) {
      removeDiscovery();
      emit discoveryRemoved();
    }
  });
  connect(&receiver_, &Receiver::monitoredSongTime, this, [this](const SongTime& t) {
    if (t.channel != receiver_.channel()) return;
    songLength_ = t.duration && *t.duration > 0 ? *t.duration : -1;
    stateChanged();
  });
  connect(&receiver_, &Receiver::channelChanged, this, [this] { songLength_ = -1; });
  connect(&receiver_, &Receiver::poweredChanged, this, [this] {
    if (receiver_.isPowered()) afterPowerUp();
  });
  connect(&receiver_, &Receiver::errorOccurred, this,
          [this](const Error& e) { reportError(e.number(), e.description(), e.source()); });
  connect(&lineup_, &lineup::Lineup::walkFinished, this, [this] {
    publishDiscovery();
    stateChanged();
  });
  reassert_.setSingleShot(true);
  connect(&reassert_, &QTimer::timeout, this, &Bridge::reassert);
  // While powered; on a shared receiver its remote asks once for all its clients.
  receiver_.watchSignalQuality(std::chrono::seconds(settings_.signalPollSeconds));
}

// ---- out -----------------------------------------------------------------------------------

void Bridge::removeDiscovery() {
  removing_ = true;
  reassert_.stop();
  publishDiscovery();
}

void Bridge::onConnected() {
  if (settings_.removeOnly) {
    // Only the configs' removal, once the receiver said who it is.
    published_.clear();
    if (!deviceId().isEmpty()) {
      removeDiscovery();
      emit discoveryRemoved();
    }
    return;
  }
  log(QStringLiteral("connected to the broker as %1").arg(client_.clientId()));
  // A command the broker kept from before is not a command now.
  client_.subscribe(settings_.baseTopic + QStringLiteral("/set/+"), false);
  client_.subscribe(settings_.discoveryPrefix + QStringLiteral("/status"), false);
  // The bridge's own retained topics, to see when someone else changes them.
  client_.subscribe(availabilityTopic());
  watchedDevice_.clear();
  watchConfigs();
  // The broker may have lost every retained message, or kept ones from before: say it all again.
  published_.clear();
  seen_.clear();
  lastConnection_.clear();
  // The connection is said unretained; a retained one of an older version would outlive a kill.
  client_.publish(settings_.baseTopic + QStringLiteral("/connection"), {}, true);
  publishDiscovery();
  publishState();
}

// The receiver's own name for itself, as an id: two bridges whose devices have one file name
// still announce two receivers. Empty until the receiver told it.
QString Bridge::deviceId() const {
  QString id = receiver_.radioId().trimmed().toLower();
  for (QChar& c : id)
    if (!(c.isLetterOrNumber() && c.unicode() < 128)) c = '_';
  return id.isEmpty() ? QString() : QStringLiteral("corvane_") + id.left(32);
}

void Bridge::watchConfigs() {
  const QString id = deviceId();
  if (id.isEmpty() || id == watchedDevice_ || !client_.isConnected()) return;
  watchedDevice_ = id;
  client_.subscribe(QStringLiteral("%1/+/%2/+/config").arg(settings_.discoveryPrefix, id));
}

void Bridge::stateChanged() {
  // While the labels settle, their timer says it all at its end.
  if (!settle_.isActive()) soon_.start();
}

QString Bridge::availabilityTopic() const {
  return settings_.baseTopic + QStringLiteral("/availability");
}

bool Bridge::isOwnWatched(const QString& topic) const {
  return topic == availabilityTopic() ||
         (topic.startsWith(settings_.discoveryPrefix + '/') && topic.endsWith("/config"));
}

// Someone else's retained message on one of the bridge's own topics (a spoofed "offline", a
// deleted config) is put right: after a moment, so that the bridge's own messages still on
// their way are not taken for another's, and at most once in kReassertMs.
void Bridge::reassertSoon() {
  if (reassert_.isActive()) return;
  qint64 wait = kReassertSettleMs;
  if (lastReassert_.isValid()) wait = std::max<qint64>(wait, kReassertMs - lastReassert_.elapsed());
  reassert_.start(static_cast<int>(wait));
}

// Home Assistant asks again on every start of its own; a config the broker holds as it was
// sent needs no repeating, and a flood of births makes at most one round in kReassertMs.
void Bridge::onBirth() {
  reassertSoon();
}

void Bridge::reassert() {
  if (!client_.isConnected()) return;
  lastReassert_.start();
  for (auto it = published_.cbegin(); it != published_.cend(); ++it) {
    if (!isOwnWatched(it.key())) continue;
    const auto seen = seen_.constFind(it.key());
    if (seen != seen_.cend() && *seen == *it) continue;
    if (seen != seen_.cend() && !reasserted_.contains(it.key())) {
      reasserted_.insert(it.key());
      log(QStringLiteral("%1 was changed by another client; saying it again (said once)")
              .arg(it.key()));
    }
    client_.publish(it.key(), *it, true);
  }
}

// Sends a retained message only if it differs from the last one sent on that topic. The payload is
// remembered only after publish reports success, so one that failed or found no connection is
// tried again the next time the state is published.
void Bridge::publishRetained(const QString& topic, const QByteArray& payload) {
  auto it = published_.constFind(topic);
  if (it != published_.constEnd() && *it == payload) return;
  if (!client_.isConnected()) return;
  if (client_.publish(topic, payload, true)) published_.insert(topic, payload);
}

void Bridge::publishField(const QString& field, const QByteArray& value) {
  publishRetained(settings_.baseTopic + '/' + field, value);
}

void Bridge::publishAvailability() {
  publishRetained(availabilityTopic(), receiver_.isOpen() ? kOnline : kOffline);
}

QString wholeText(const QString& kept, const QString& now) {
  return now.size() < kept.size() && kept.startsWith(now) && !now.isEmpty() ? kept : now;
}

// What the state says: while the receiver is off it reports no channel, labels, song or
// signal, so none is shown rather than the last ones before it went off.
Bridge::State Bridge::currentState() const {
  State st;
  st.power = receiver_.isPowered();
  st.muted = receiver_.isMuted();
  if (!st.power) return st;
  if (receiver_.channel() != Receiver::NoChannel) st.channel = receiver_.channel();
  st.name = receiver_.channelName();
  st.genre = receiver_.genre();
  st.artist = wholeText(artist_, receiver_.artist());
  st.title = wholeText(title_, receiver_.title());
  if (receiver_.isSongTimeKnown()) {
    st.elapsed = receiver_.songElapsedSeconds();
    if (songLength_ > 0) st.length = songLength_;
  }
  st.signal = signalLevel(receiver_.signalQuality());
  return st;
}

QByteArray Bridge::stateJson() const {
  const State st = currentState();
  QJsonObject o;
  o.insert("power", st.power);
  o.insert("channel", numberJson(st.channel));
  o.insert("name", st.name);
  o.insert("genre", st.genre);
  o.insert("artist", st.artist);
  o.insert("title", st.title);
  o.insert("muted", st.muted);
  o.insert("elapsed", numberJson(st.elapsed));
  o.insert("length", numberJson(st.length));
  o.insert("signal", numberJson(st.signal));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void Bridge::publishState() {
  soon_.stop();
  if (settings_.removeOnly) return;
  const State st = currentState();
  artist_ = st.artist;
  title_ = st.title;
  // Not retained: after a kill a retained "open" would stay, while availability's will says
  // what is true.
  const QByteArray connection = connectionName(receiver_.connectionState()).toUtf8();
  if (client_.isConnected() && connection != lastConnection_ &&
      client_.publish(settings_.baseTopic + "/connection", connection, false))
    lastConnection_ = connection;
  publishField("power", onOff(st.power));
  publishField("channel", numberText(st.channel));
  publishField("channel_option", st.channel ? optionOf(*st.channel).toUtf8() : QByteArray());
  publishField("name", st.name.toUtf8());
  publishField("genre", st.genre.toUtf8());
  publishField("artist", st.artist.toUtf8());
  publishField("title", st.title.toUtf8());
  publishField("muted", onOff(st.muted));
  publishField("elapsed", numberText(st.elapsed));
  publishField("length", numberText(st.length));
  publishField("signal", numberText(st.signal));
  publishField("state", stateJson());
  // The state goes first, so that whoever sees "online" finds the state that goes with it.
  publishAvailability();
}

// The select's options: "<number> <name>" for each channel of the line-up, so that two
// channels of the same name stay apart.
QString Bridge::optionOf(int channel) const {
  const lineup::Lineup::Entry* e = lineup_.entry(channel);
  if (!e) return {};
  return e->name.isEmpty() ? QString::number(channel)
                           : QStringLiteral("%1 %2").arg(channel).arg(e->name);
}

void Bridge::publishDiscovery() {
  const QString base = settings_.baseTopic;
  // Home Assistant keys the entities on the receiver, which says who it is only once open.
  const QString id = deviceId();
  if (id.isEmpty()) return;
  watchConfigs();
  // Who wrote the config, as Home Assistant shows it; the site is the package's homepage.
  const QJsonObject origin{{"name", "corvane-mqtt"},
                           {"sw_version", CORVANE_VERSION_STRING},
                           {"support_url", "https://corvane.example"}};
  QJsonObject device{
      {"identifiers", QJsonArray{id}},
      {"name", QStringLiteral("Corvane receiver %1").arg(settings_.node)},
      {"serial_number", receiver_.radioId()},
      {"manufacturer", "Corvane"},
      {"model", "corvane-mqtt"},
      {"sw_version", CORVANE_VERSION_STRING},
  };
  auto entity = [&](const char* component, const char* object, const char* name,
                    QJsonObject config) {
    config.insert("name", name);
    config.insert("unique_id", id + '_' + object);
    // Entity ids read select.corvane_<node>_channel, not the receiver's serial number.
    config.insert("object_id",
                  QStringLiteral("corvane_%1_%2").arg(settings_.node, object).toLower());
    config.insert("origin", origin);
    config.insert("availability_topic", base + "/availability");
    config.insert("payload_available", kOnline);
    config.insert("payload_not_available", kOffline);
    config.insert("qos", 1);
    config.insert("device", device);
    const QString topic =
        QStringLiteral("%1/%2/%3/%4/config").arg(settings_.discoveryPrefix, component, id, object);
    // An empty retained config takes the entity out of Home Assistant.
    publishRetained(
        topic, removing_ ? QByteArray() : QJsonDocument(config).toJson(QJsonDocument::Compact));
  };
  auto onOffSwitch = [&](const char* object, const char* name, const char* state,
                         const char* command) {
    entity("switch", object, name,
           {{"state_topic", base + '/' + state},
            {"command_topic", base + "/set/" + command},
            {"payload_on", "ON"},
            {"payload_off", "OFF"},
            {"state_on", "ON"},
            {"state_off", "OFF"}});
  };
  onOffSwitch("power", "Power", "power", "power");
  onOffSwitch("mute", "Mute", "muted", "mute");
  auto sensor = [&](const char* object, const char* name, const char* field) {
    entity("sensor", object, name, {{"state_topic", base + '/' + field}});
  };
  sensor("artist", "Artist", "artist");
  sensor("title", "Title", "title");
  sensor("channel_name", "Channel name", "name");
  sensor("genre", "Genre", "genre");
  entity("sensor", "signal", "Signal level",
         {{"state_topic", base + "/signal"},
          {"unit_of_measurement", "%"},
          {"state_class", "measurement"}});
  // A select needs its options; the receiver tells them only once it is powered and walked.
  QJsonArray options;
  for (const lineup::Lineup::Entry& e : lineup_.entries()) options.append(optionOf(e.number));
  if (!options.isEmpty() || removing_)
    entity("select", "channel", "Channel",
           {{"state_topic", base + "/channel_option"},
            {"command_topic", base + "/set/channel"},
            {"options", options}});
}

void Bridge::afterPowerUp() {
  if (!lineup_.isWalking()) lineup_.walk(&receiver_);
  if (receiver_.channel() != Receiver::NoChannel) watchChannel(receiver_.channel());
}

void Bridge::watchChannel(int channel) {
  receiver_.monitor(channel);
  receiver_.requestExtendedChannelInfo(channel);
}

// ---- in ------------------------------------------------------------------------------------

void Bridge::onMessage(const QString& topic, const QByteArray& payload, bool retained) {
  if (topic == settings_.discoveryPrefix + QStringLiteral("/status")) {
    // Home Assistant came (back) online: it wants the configs, which the broker may still hold.
    if (payload == kOnline) onBirth();
    return;
  }
  if (isOwnWatched(topic)) {
    seen_.insert(topic, payload);
    const auto it = published_.constFind(topic);
    if (it != published_.cend() && *it != payload) reassertSoon();
    return;
  }
  const QString prefix = settings_.baseTopic + QStringLiteral("/set/");
  if (!topic.startsWith(prefix)) return;
  const QString name = topic.mid(prefix.size());
  // An empty payload is how a retained message is cleared: nothing to do, and no error.
  if (payload.isEmpty()) return;
  // A command kept by the broker was meant for some moment before; obeyed, it would undo
  // every later command at each start and reconnection.
  if (retained) {
    if (!retainedCommands_.contains(topic)) {
      retainedCommands_.insert(topic);
      log(QStringLiteral("warning: ignoring the retained command on %1 (and any later one "
                         "there); clear it with: mosquitto_pub -r -n -t '%1'")
              .arg(prefix + shown(name)));
    }
    return;
  }
  if (!takeToken()) {
    ++droppedCommands_;
    return;
  }
  if (payload.size() > settings_.maxPayloadBytes) {
    reportError(Error::InvalidArgument,
                QStringLiteral("set/%1: a payload of %2 bytes is over the limit of %3")
                    .arg(shown(name))
                    .arg(payload.size())
                    .arg(settings_.maxPayloadBytes),
                "set/" + shown(name));
    return;
  }
  command(name, QString::fromUtf8(payload).trimmed());
}

bool Bridge::takeToken() {
  if (tokens_.take()) {
    if (droppedCommands_ > 0) {
      reportError(Error::InvalidArgument,
                  QStringLiteral("%1 commands dropped: more than %2 a second")
                      .arg(droppedCommands_)
                      .arg(settings_.commandsPerSecond),
                  "set");
      droppedCommands_ = 0;
    }
    return true;
  }
  // The first command over the limit is told at once; the rest are counted and told with
  // the next command that gets through, so a flood cannot flood the error topic in turn.
  if (droppedCommands_ == 0)
    reportError(Error::InvalidArgument,
                QStringLiteral("too many commands: more than %1 a second; dropping them")
                    .arg(settings_.commandsPerSecond),
                "set");
  return false;
}

void Bridge::command(const QString& name, const QString& payload) {
  const QString source = "set/" + shown(name);
  auto bad = [&](const QString& wants) {
    // All three texts are filled in by one call, so a "%1" inside the payload is shown and not
    // replaced.
    reportError(Error::InvalidArgument,
                QStringLiteral("%1 wants %2, not \"%3\"").arg(source, wants, shown(payload)),
                source);
  };
  // An empty result means the error has already been reported, so callers just do nothing.
  auto onOffValue = [&]() -> std::optional<bool> {
    if (payload.compare("ON", Qt::CaseInsensitive) == 0) return true;
    if (payload.compare("OFF", Qt::CaseInsensitive) == 0) return false;
    bad(QStringLiteral("ON or OFF"));
    return std::nullopt;
  };
  if (name == "power") {
    // The condition tests whether there is a value, not what it is: OFF enters the branch too, and
    // *on tells the two apart.
    if (auto on = onOffValue()) {
      if (*on)
        receiver_.powerUp();
      else
        receiver_.powerDown();
    }
  } else if (name == "mute") {
    if (auto on = onOffValue()) receiver_.setMuted(*on);
  } else if (name == "channel") {
    setChannel(payload);
  } else if (name == "command") {
    reportError(Error::InvalidArgument,
                QStringLiteral("set/command is not offered: no raw frames from the network"),
                source);
  } else {
    reportError(Error::InvalidArgument,
                QStringLiteral("unknown command topic %1; there are set/power, set/mute and "
                               "set/channel")
                    .arg(source),
                source);
  }
}

// A channel number, or one of the select's options.
void Bridge::setChannel(const QString& payload) {
  static const QRegularExpression number(QStringLiteral("^[0-9]{1,3}$"));
  int channel = -1;
  if (number.match(payload).hasMatch()) {
    channel = payload.toInt();
  } else {
    for (const lineup::Lineup::Entry& e : lineup_.entries())
      if (optionOf(e.number) == payload) channel = e.number;
  }
  if (channel < 0 || channel > 255) {
    reportError(Error::InvalidArgument,
                QStringLiteral("set/channel wants a channel 0-255 or one of the line-up's "
                               "options, not \"%1\"")
                    .arg(shown(payload)),
                QStringLiteral("set/channel"));
    return;
  }
  receiver_.tune(channel).then(this, [this, channel](const TuneReply& reply) {
    if (reply.status == TuneReply::Changed) {
      watchChannel(reply.channel.value_or(channel));
    } else {
      reportError(Error::InvalidArgument,
                  QStringLiteral("channel %1: %2").arg(channel).arg(reply.message),
                  QStringLiteral("set/channel"));
    }
  });
}

void Bridge::reportError(int number, const QString& description, const QString& source) {
  // Logged first, so the error is seen on stderr even without a broker connection.
  log(QStringLiteral("%1: %2 (%3)").arg(number).arg(description, source));
  if (!client_.isConnected()) return;
  const QJsonObject o{{"number", number}, {"description", description}, {"source", source}};
  // Not retained, so a later subscriber does not get an old error as if it were new. It also
  // bypasses publishRetained, so the same error twice is sent twice.
  client_.publish(settings_.baseTopic + "/error", QJsonDocument(o).toJson(QJsonDocument::Compact),
                  false);
}

}  // namespace corvane::mqtt
