// SPDX-License-Identifier: MIT
// bench_mqtt: how long a change of the receiver's state takes to reach MQTT subscribers
// through corvane-mqtt and a real mosquitto on loopback. The receiver is the far end of a
// real pseudo-terminal: the clock starts when a mute reply is written there and stops for each
// subscriber when its copy of the new `muted` value arrives, having crossed the serial
// component, the control, the Qt layer, corvane-mqtt, the broker and the subscriber's client.
// The subscribers run in this process on one thread, each its own MQTT connection; with many,
// the numbers are an upper bound of what one subscriber on its own machine would see.
//
//   bench_mqtt [--subscribers N] [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/fan_out.h"
#include "frame.h"
#include "mqtt/client.h"
#include "mqtt/mqtt_testing.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane::mqtt;
using namespace corvane::mqtt::testing;

}  // namespace

int main(int argc, char** argv) {
  int subscribers = 200, rounds = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--subscribers")) subscribers = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  corvane::testing::ensureQtApp();
  Broker broker;
  corvane::testing::PtyPeer receiver(9);
  BridgeUnderTest bridge(broker, {"--base-topic", "bench"},
                         QString::fromStdString(receiver.devicePath()));
  const QString topic = "bench/muted";

  std::vector<std::unique_ptr<Client>> clients;
  std::vector<Clock::time_point> arrived(subscribers);
  std::vector<QByteArray> value(subscribers);
  for (int i = 0; i < subscribers; ++i) {
    BrokerSettings s;
    s.host = "127.0.0.1";
    s.port = broker.port();
    s.clientId = QStringLiteral("bench-%1").arg(i);
    auto client = std::make_unique<Client>(s);
    Client* c = client.get();
    QObject::connect(c, &Client::connected, [c, topic] { c->subscribe(topic); });
    QObject::connect(c, &Client::messageReceived,
                     [&, i](const QString&, const QByteArray& payload) {
                       arrived[i] = Clock::now();
                       value[i] = payload;
                     });
    QString why;
    if (!c->start(&why)) {
      std::fprintf(stderr, "subscriber %d: %s\n", i, qPrintable(why));
      return 1;
    }
    clients.push_back(std::move(client));
  }
  auto everyone = [&](const QByteArray& v) {
    return std::all_of(value.begin(), value.end(), [&](const QByteArray& x) { return x == v; });
  };
  // The retained value, once every subscriber is in.
  if (!waitFor([&] { return everyone("OFF"); }, std::chrono::seconds(60))) {
    std::fprintf(stderr, "not every subscriber got the retained state: %s\n",
                 bridge.errors().constData());
    return 1;
  }
  corvane::bench::FanOutTimes times;
  for (int r = 1; r <= rounds; ++r) {
    const bool muted = r % 2 == 1;
    // The receiver's answer to a mute: its last byte is the new state.
    const std::string frame =
        corvane::sim::encodeFrame(std::string("\x93\x01\x00", 3) + (muted ? '\x01' : '\x00'));
    const Clock::time_point sent = Clock::now();
    receiver.send(frame);
    if (!waitFor([&] { return everyone(muted ? "ON" : "OFF"); }, std::chrono::seconds(10))) {
      std::fprintf(stderr, "round %d: not every subscriber heard the change\n", r);
      return 1;
    }
    times.addRound(sent, arrived);
  }
  std::printf("%d subscribers, %d changes each\n", subscribers, rounds);
  times.print();
  return 0;
}
