// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_testing.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "tests/support/qt_app.h"
#include "tests/support/simulator_process.h"

namespace corvane::mqtt::testing {

namespace {

// Throws on a failed open or a short write, so a test stops here and not later on a file that is
// missing or cut.
void writeFile(const QString& name, const QByteArray& text) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
    throw std::runtime_error("cannot write " + name.toStdString());
}

// Succeeds only if the program starts, ends by itself within 60 seconds and exits with 0. Standard
// error is merged into the output, so the exception carries the program's own complaint.
void run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error((program + " failed: ").toStdString() + p.readAll().toStdString());
}

// A port nobody listens on now: the kernel's pick for a listener that closes at once.
quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free port");
  // The listener closes when probe goes out of scope, which leaves the port free for mosquitto to
  // bind in start().
  return probe.serverPort();
}

}  // namespace

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return corvane::testing::spinUntil(done, timeout);
}

void spinFor(std::chrono::milliseconds duration) {
  corvane::testing::spinFor(duration);
}

// ---- Broker ----------------------------------------------------------------------------------

Broker::Broker(BrokerOptions options) : options_(std::move(options)) {
  corvane::testing::ensureQtApp();
  port_ = freePort();
  // With persistence off, mosquitto keeps retained messages in memory only, so they are gone after
  // stop() and start(), unless options_.extra sets it otherwise.
  QByteArray conf = "listener " + QByteArray::number(port_) + " 127.0.0.1\npersistence false\n";
  // Run as whoever runs the test, so that mosquitto reads the test's own files.
  if (const passwd* pw = ::getpwuid(::geteuid())) conf += QByteArray("user ") + pw->pw_name + "\n";
  if (options_.tls) {
    makeCertificates();
    // These three settings belong to the listener named last before them, so they must come after
    // the "listener" line.
    conf += "cafile " + dir_.filePath("ca.crt").toUtf8() + "\ncertfile " +
            dir_.filePath("server.crt").toUtf8() + "\nkeyfile " +
            dir_.filePath("server.key").toUtf8() + "\n";
  }
  if (!options_.user.isEmpty()) {
    // -c creates the password file anew and -b takes the password from the command line, since
    // nobody is there to answer a prompt.
    run("mosquitto_passwd",
        {"-b", "-c", dir_.filePath("passwords"), options_.user, options_.password});
    conf += "allow_anonymous false\npassword_file " + dir_.filePath("passwords").toUtf8() + "\n";
  } else {
    conf += "allow_anonymous true\n";
  }
  conf += options_.extra;
  // The test is for null, not for empty: an ACL text that is empty but not null still writes a
  // file and puts the broker under it.
  if (!options_.acl.isNull()) {
    writeFile(dir_.filePath("acl"), options_.acl);
    conf += "acl_file " + dir_.filePath("acl").toUtf8() + "\n";
  }
  writeFile(dir_.filePath("mosquitto.conf"), conf);
  start();
}

// Ends mosquitto while dir_, which holds its configuration, keys and password file, still exists.
Broker::~Broker() {
  stop();
}

// Makes a self-signed CA, then a server key with a signing request, then the certificate the CA
// signs for it. The order matters, as each step reads files of the one before. -nodes leaves the
// keys without a passphrase, so mosquitto can load them unattended.
void Broker::makeCertificates() {
  const QString d = dir_.path() + '/';
  const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  run("openssl", QStringList{"req", "-x509"} + ec +
                     QStringList{"-keyout", d + "ca.key", "-out", d + "ca.crt", "-days", "2",
                                 "-subj", "/CN=Corvane test CA"});
  run("openssl", QStringList{"req"} + ec +
                     QStringList{"-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                                 "/CN=localhost"});
  // The alternative names go in at the signing step through -extfile. They cover both the name and
  // the address under which a client may reach the listener.
  writeFile(d + "ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  run("openssl",
      {"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
       "-CAcreateserial", "-out", d + "server.crt", "-days", "2", "-extfile", d + "ext"});
}

// Uses the configuration file and port_ settled in the constructor, so after stop() it brings the
// broker back at the same address.
void Broker::start() {
  process_.setProgram("mosquitto");
  process_.setArguments({"-c", dir_.filePath("mosquitto.conf")});
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start();
  if (!process_.waitForStarted()) throw std::runtime_error("mosquitto did not start");
  // Ready once the port takes a connection.
  const bool up = waitFor([&] {
    // A broker that has died will never listen, so true ends the wait early. The check after the
    // wait looks at the state again to tell this case from a real start.
    if (process_.state() == QProcess::NotRunning) return true;
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port_);
    return probe.waitForConnected(200);
  });
  if (!up || process_.state() == QProcess::NotRunning)
    throw std::runtime_error("mosquitto did not listen: " + process_.readAll().toStdString());
}

// Does nothing when mosquitto has already ended, so a test may stop the broker before the
// destructor does. SIGTERM gets ten seconds before SIGKILL, and the last wait collects the killed
// process.
void Broker::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
  process_.waitForFinished();
}

QStringList Broker::clientArgs() const {
  // The server certificate names localhost, and a TLS client compares the host it was given with
  // that. Without TLS the address matches the listener's IPv4 binding directly.
  QStringList args{"-h", options_.tls ? "localhost" : "127.0.0.1", "-p", QString::number(port_)};
  if (options_.tls) args << "--cafile" << caFile();
  if (!options_.user.isEmpty()) args << "-u" << options_.user << "-P" << options_.password;
  return args;
}

// ---- Subscriber ------------------------------------------------------------------------------

Subscriber::Subscriber(const Broker& broker, const QStringList& filters) {
  QStringList args = broker.clientArgs();
  // One line a message: retained flag, topic, payload (tabs and newlines do not occur in what
  // corvane-mqtt publishes).
  args << "-q"
       << "1"
       << "-F"
       << "%r\t%t\t%p";
  for (const QString& f : filters) args << "-t" << f;
  process_.start("mosquitto_sub", args);
  if (!process_.waitForStarted()) throw std::runtime_error("mosquitto_sub did not start");
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
}

Subscriber::~Subscriber() {
  // Cut the signal first: messages_ and pending_ are declared after process_ and so are destroyed
  // before it, and a late signal must not reach read() then.
  process_.disconnect();
  process_.terminate();
  process_.waitForFinished();
}

// Output arrives in arbitrary pieces, so only lines ended by a newline are taken and the rest
// waits in pending_ for the next call.
void Subscriber::read() {
  pending_ += process_.readAllStandardOutput();
  qsizetype nl;
  while ((nl = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(nl);
    pending_.remove(0, nl + 1);
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 3) continue;
    // Cut from the line by position, not taken from parts[2], so a tab in the payload survives.
    // For "1\ta/b\tx\ty" the offset is 1 + 3 + 2 = 6 and the payload is "x\ty".
    QByteArray payload = line.mid(parts[0].size() + parts[1].size() + 2);
    // last() returns null for "no message yet", so an empty payload must be stored as empty but
    // not null.
    if (payload.isNull()) payload = QByteArray("");
    messages_.push_back({QString::fromUtf8(parts[1]), payload, parts[0] == "1"});
  }
}

// The reference is to the live list: a later read() appends to it and may move its elements, so
// keep indexes rather than pointers to messages.
const std::vector<Subscriber::Message>& Subscriber::messages() {
  read();
  return messages_;
}

QByteArray Subscriber::last(const QString& topic) {
  read();
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
    if (it->topic == topic) return it->payload;
  return {};
}

bool Subscriber::waitFor(const QString& topic, const std::function<bool(const QByteArray&)>& accept,
                         std::chrono::milliseconds timeout) {
  // The qualified name is needed, as the member waitFor hides the free function here.
  return testing::waitFor(
      [&] {
        const QByteArray p = last(topic);
        return !p.isNull() && (!accept || accept(p));
      },
      timeout);
}

bool Subscriber::waitForPayload(const QString& topic, const QByteArray& payload,
                                std::chrono::milliseconds timeout) {
  // Only the latest payload is compared. One that a newer message replaces between two checks is
  // found by waitForPayloadAfter, which searches the whole list.
  return waitFor(
      topic, [&](const QByteArray& p) { return p == payload; }, timeout);
}

bool Subscriber::waitForPayloadAfter(size_t from, const QString& topic, const QByteArray& payload,
                                     std::chrono::milliseconds timeout) {
  return testing::waitFor([&] { return find(from, topic, payload) >= 0; }, timeout);
}

qsizetype Subscriber::find(size_t from, const QString& topic, const QByteArray& payload) {
  const auto& all = messages();
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].topic == topic && all[i].payload == payload) return static_cast<qsizetype>(i);
  return -1;
}

size_t Subscriber::countFrom(size_t from, const QString& topic) {
  const auto& all = messages();
  const bool under = topic.endsWith('#');
  // For "a/b/#" the prefix is "a/b/", so "a/b/c" counts and "a/b" itself does not.
  const QString prefix = topic.chopped(1);
  return static_cast<size_t>(std::count_if(
      all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end(),
      [&](const Message& m) { return under ? m.topic.startsWith(prefix) : m.topic == topic; }));
}

bool publish(const Broker& broker, const QString& topic, const QByteArrayList& payloads,
             bool retain) {
  QProcess p;
  QStringList args = broker.clientArgs();
  args << "-q"
       << "1"
       << "-t" << topic;
  if (retain) args << "-r";
  // No payload sends an empty message, which together with -r clears the topic's retained one. A
  // single payload goes as an argument and must be UTF-8; several go through standard input, so
  // none of them may contain a newline.
  if (payloads.isEmpty())
    args << "-n";
  else if (payloads.size() == 1)
    args << "-m" << QString::fromUtf8(payloads.front());
  else
    args << "-l";
  p.start("mosquitto_pub", args);
  if (!p.waitForStarted()) return false;
  if (payloads.size() > 1) {
    for (const QByteArray& line : payloads) p.write(line + '\n');
    // mosquitto_pub -l reads until end of input, so without this it would not exit.
    p.closeWriteChannel();
  }
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Text that is not JSON, or is not an object, gives an empty object.
QJsonObject jsonOf(const QByteArray& payload) {
  return QJsonDocument::fromJson(payload).object();
}

// ---- BridgeUnderTest -------------------------------------------------------------------------

BridgeUnderTest::BridgeUnderTest(const Broker& broker, QStringList args, QString device,
                                 QStringList simArgs) {
  const QString link = device.isEmpty() ? dir.filePath("receiver") : device;
  if (device.isEmpty()) startSim(link, simArgs);
  bridge_.setProgram(CORVANE_MQTT_PROGRAM);
  QStringList hostArgs{"--broker", QStringLiteral("127.0.0.1:%1").arg(broker.port())};
  // The option must be a list element of its own to be seen here. It switches the host to the name
  // in the test certificate.
  if (args.contains("--tls-ca"))
    hostArgs = {"--broker", QStringLiteral("localhost:%1").arg(broker.port())};
  bridge_.setArguments(QStringList{"--device", link} + hostArgs + args);
  bridge_.start();
  if (!bridge_.waitForStarted()) throw std::runtime_error("corvane-mqtt did not start");
}

void BridgeUnderTest::startSim(const QString& link, const QStringList& simArgs) {
  corvane::testing::startSimulator(sim_, link, simArgs);
}

BridgeUnderTest::~BridgeUnderTest() {
  // The bridge ends first, while the device it has open is still served by the simulator.
  if (bridge_.state() != QProcess::NotRunning) end(SIGTERM);
  if (sim_.state() != QProcess::NotRunning) {
    sim_.terminate();
    sim_.waitForFinished();
  }
}

void BridgeUnderTest::end(int signal) {
  // processId() is 0 once the process has ended, and kill() with 0 would signal the test's whole
  // process group.
  if (bridge_.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(bridge_.processId()), signal);
  if (!bridge_.waitForFinished(20000)) bridge_.kill();
  bridge_.waitForFinished();
  // Drains what the bridge wrote on its way out into errors_, so a later errors() returns the full
  // text.
  errors();
}

// The status is -1 when the program does not start or is still running after 30 seconds, in which
// case it is killed.
std::pair<int, QByteArray> runBridge(const QStringList& args) {
  QProcess p;
  p.start(CORVANE_MQTT_PROGRAM, args);
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return {-1, p.readAllStandardError()};
  }
  return {p.exitCode(), p.readAllStandardError()};
}

}  // namespace corvane::mqtt::testing
