// SPDX-License-Identifier: MIT
#include "mqtt/client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace corvane::mqtt {

namespace {

// A connection that lasts this long was not taken over at once.
constexpr int kStableMs = 10'000;

// libmosquitto wants one init per process before any client.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc) {
  return QString::fromUtf8(mosquitto_strerror(rc));
}

// A connection that failed while TLS still shakes hands (refused, reset) shows only as a hang-up
// of the socket: libmosquitto's read then retries the handshake and reports nothing, and the
// socket would wake the loop for ever. The socket's error says why, when it still holds it.
int hangUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLERR))) return 0;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) error = ECONNRESET;
  return error;
}

// What was wrong with the broker's certificate, in words: which check failed, and whose
// certificate it was, with its dates.
QString certificateProblem(void* handle, const QString& caFile) {
  auto* ssl = static_cast<SSL*>(handle);
  QString what = QStringLiteral("TLS: certificate verify failed");
  if (!ssl) return what;
  const long result = SSL_get_verify_result(ssl);
  what += QStringLiteral(": ") + QString::fromUtf8(X509_verify_cert_error_string(result));
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert) {
    // Before the handshake finished, the certificate is only in the chain the broker sent.
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl); chain && sk_X509_num(chain) > 0) {
      cert = sk_X509_value(chain, 0);
      X509_up_ref(cert);
    }
  }
  if (cert) {
    auto text = [](auto print) {
      BIO* bio = BIO_new(BIO_s_mem());
      print(bio);
      char* data = nullptr;
      const long size = BIO_get_mem_data(bio, &data);
      QString out = QString::fromUtf8(data, static_cast<qsizetype>(size));
      BIO_free(bio);
      return out;
    };
    const QString subject = text(
        [cert](BIO* b) { X509_NAME_print_ex(b, X509_get_subject_name(cert), 0, XN_FLAG_ONELINE); });
    const QString from = text([cert](BIO* b) { ASN1_TIME_print(b, X509_get0_notBefore(cert)); });
    const QString until = text([cert](BIO* b) { ASN1_TIME_print(b, X509_get0_notAfter(cert)); });
    what += QStringLiteral(" (the broker's certificate %1, valid from %2 until %3)")
                .arg(subject, from, until);
    X509_free(cert);
  }
  switch (result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
      what += QStringLiteral(": not signed by a CA in ") + caFile;
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      what += QStringLiteral(": expired");
      break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      what += QStringLiteral(": not valid yet (is this machine's clock right?)");
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      what += QStringLiteral(": it does not name the host connected to");
      break;
    default:
      break;
  }
  return what;
}

}  // namespace

Client::Client(BrokerSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  initLibrary();
  delaySeconds_ = settings_.reconnectMinSeconds;
  misc_.setInterval(1000);
  connect(&misc_, &QTimer::timeout, this, [this] {
    // Keep-alive and time-outs, for a connection made or under way.
    if (!mosq_ || !reader_) return;
    const int rc = mosquitto_loop_misc(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) return dropped(rc);
    flush();
  });
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &Client::connectNow);
  // A broker that takes the connection and never answers would otherwise be waited for until
  // libmosquitto's keep-alive gives up with no reason.
  answer_.setSingleShot(true);
  connect(&answer_, &QTimer::timeout, this, [this] {
    if (connected_) return;
    dropped(MOSQ_ERR_CONN_LOST,
            QStringLiteral("no answer from the broker in %1 s").arg(answerSeconds()));
  });
  // Only a connection that lasts makes the next wait short again: one that another client with
  // the same id keeps taking over must not become a duel of one try a second.
  stable_.setSingleShot(true);
  stable_.setInterval(kStableMs);
  connect(&stable_, &QTimer::timeout, this,
          [this] { delaySeconds_ = settings_.reconnectMinSeconds; });
}

Client::~Client() {
  stop();
  reader_.reset();
  writer_.reset();
  if (mosq_) mosquitto_destroy(mosq_);
}

bool Client::start(QString* why) {
  auto fail = [why](const QString& text) {
    *why = text;
    return false;
  };
  const QByteArray id = settings_.clientId.toUtf8();
  mosq_ = mosquitto_new(id.constData(), true, this);
  if (!mosq_) return fail(QStringLiteral("cannot make an MQTT client"));
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION,
                       settings_.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &Client::onConnect);
  mosquitto_disconnect_callback_set(mosq_, &Client::onDisconnect);
  mosquitto_message_callback_set(mosq_, &Client::onMessage);
  mosquitto_publish_v5_callback_set(mosq_, &Client::onPublish);
  mosquitto_subscribe_v5_callback_set(mosq_, &Client::onSubscribe);
  mosquitto_log_callback_set(mosq_, &Client::onLog);
  int rc = MOSQ_ERR_SUCCESS;
  if (!settings_.username.isEmpty()) {
    rc = mosquitto_username_pw_set(
        mosq_, settings_.username.toUtf8().constData(),
        settings_.password.isNull() ? nullptr : settings_.password.constData());
    if (rc != MOSQ_ERR_SUCCESS) return fail("user name: " + errorText(rc));
  }
  if (!settings_.willTopic.isEmpty()) {
    rc = mosquitto_will_set(mosq_, settings_.willTopic.toUtf8().constData(),
                            static_cast<int>(settings_.willPayload.size()),
                            settings_.willPayload.constData(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return fail("last will: " + errorText(rc));
  }
  if (!settings_.caFile.isEmpty()) {
    // The broker's certificate must chain to the CA and name the host: libmosquitto checks
    // both unless told to be insecure, which this client never is.
    rc = mosquitto_tls_set(mosq_, settings_.caFile.toLocal8Bit().constData(), nullptr, nullptr,
                           nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return fail("--tls-ca " + settings_.caFile + ": " + errorText(rc));
  }
  misc_.start();
  connectNow();
  return true;
}

void Client::connectNow() {
  if (stopping_) return;
  reader_.reset();
  writer_.reset();
  const QByteArray host = settings_.host.toUtf8();
  // The handshake may begin inside the connect call, and say what failed there.
  refusal_.clear();
  attempt_.start();
  int rc = MOSQ_ERR_SUCCESS;
  if (tried_) {
    rc = mosquitto_reconnect_async(mosq_);
  } else if (settings_.protocol == 5) {
    // The largest packet the broker may send: it drops a larger message for this client rather
    // than make it hold the message whole before the payload check can refuse it. libmosquitto
    // takes CONNECT properties only on its blocking connect, so the first try waits for TCP;
    // the tries after it are asynchronous and send the same properties.
    mosquitto_property* properties = nullptr;
    rc = mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                      static_cast<uint32_t>(settings_.maxPacketBytes));
    if (rc == MOSQ_ERR_SUCCESS)
      rc = mosquitto_connect_bind_v5(mosq_, host.constData(), settings_.effectivePort(),
                                     settings_.keepAliveSeconds, nullptr, properties);
    mosquitto_property_free_all(&properties);
  } else {
    rc = mosquitto_connect_async(mosq_, host.constData(), settings_.effectivePort(),
                                 settings_.keepAliveSeconds);
  }
  tried_ = true;
  if (rc != MOSQ_ERR_SUCCESS) return dropped(rc);
  answer_.start(answerSeconds() * 1000);
  watchSocket();
  flush();
}

void Client::watchSocket() {
  const int fd = mosquitto_socket(mosq_);
  if (fd < 0) return;
  reader_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(reader_.get(), &QSocketNotifier::activated, this, [this, fd] {
    if (const int error = hangUp(fd)) return failed(error);
    const int rc = mosquitto_loop_read(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) return dropped(rc);
    flush();
  });
  writer_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  writer_->setEnabled(false);
  connect(writer_.get(), &QSocketNotifier::activated, this, [this, fd] {
    if (const int error = hangUp(fd)) return failed(error);
    const int rc = mosquitto_loop_write(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) return dropped(rc);
    flush();
  });
}

// Writes wait for the socket only while libmosquitto has something left to send.
void Client::flush() {
  if (writer_) writer_->setEnabled(mosq_ && mosquitto_want_write(mosq_));
}

// The connection is gone, or never came: try again later, each time waiting twice as long.
void Client::dropped(int rc, const QString& reason) {
  reader_.reset();
  writer_.reset();
  answer_.stop();
  const bool was = connected_;
  connected_ = false;
  // One failure is said once, however many ways libmosquitto tells it.
  if (stopping_ || retry_.isActive()) return;
  const bool young = stable_.isActive();
  stable_.stop();
  const int wait = delaySeconds_;
  retry_.start(wait * 1000);
  delaySeconds_ = std::min(delaySeconds_ * 2, settings_.reconnectMaxSeconds);
  // libmosquitto's own keep-alive may end a silent connection before the answer's deadline
  // does; it is the same silence.
  if (!was && refusal_.isEmpty() &&
      (rc == MOSQ_ERR_KEEPALIVE || attempt_.elapsed() >= answerSeconds() * 1000 - 1000))
    refusal_ = QStringLiteral("no answer from the broker in %1 s").arg(answerSeconds());
  if (was && (rc == MQTT_RC_SESSION_TAKEN_OVER || young))
    emit takenOver(rc == MQTT_RC_SESSION_TAKEN_OVER, wait);
  else if (was)
    emit disconnected(rc, wait);
  else
    emit connectFailed(rc,
                       !refusal_.isEmpty() ? refusal_
                       : reason.isEmpty()  ? errorText(rc)
                                           : reason,
                       wait);
}

void Client::failed(int error) {
  // libmosquitto's socket is useless now; it closes it on the next reconnect.
  dropped(MOSQ_ERR_ERRNO, QString::fromLocal8Bit(std::strerror(error)));
}

bool Client::waitForAcknowledgements(int milliseconds) {
  QEventLoop loop;
  QTimer check;
  QElapsedTimer clock;
  clock.start();
  connect(&check, &QTimer::timeout, &loop, [&] {
    if (pending_.isEmpty() || !connected_ || clock.elapsed() > milliseconds) loop.quit();
  });
  check.start(10);
  if (!pending_.isEmpty() && connected_) loop.exec();
  return pending_.isEmpty();
}

void Client::stop() {
  if (!mosq_ || stopping_) return;
  stopping_ = true;
  retry_.stop();
  misc_.stop();
  if (connected_) {
    mosquitto_disconnect(mosq_);
    // Send what is queued and the disconnect: up to two seconds for the socket to take it.
    for (int i = 0; i < 20 && mosquitto_want_write(mosq_); ++i) {
      pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
      if (p.fd < 0 || ::poll(&p, 1, 100) < 0) break;
      if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
    }
  }
  connected_ = false;
  reader_.reset();
  writer_.reset();
}

bool Client::publish(const QString& topic, const QByteArray& payload, bool retain) {
  if (!mosq_) return false;
  int mid = 0;
  const int rc =
      mosquitto_publish(mosq_, &mid, topic.toUtf8().constData(), static_cast<int>(payload.size()),
                        payload.constData(), 1, retain);
  flush();
  if (rc != MOSQ_ERR_SUCCESS) return false;
  // What each message was, until the broker acknowledged it; a message that never is (the
  // connection went) leaves an entry, so the map is bounded.
  if (pending_.size() > 10'000) pending_.clear();
  pending_.insert(mid, topic);
  return true;
}

bool Client::subscribe(const QString& pattern, bool withRetained) {
  if (!mosq_) return false;
  const QByteArray topic = pattern.toUtf8();
  const bool ok =
      (settings_.protocol == 5
           ? mosquitto_subscribe_v5(mosq_, nullptr, topic.constData(), 1,
                                    withRetained ? 0 : MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr)
           : mosquitto_subscribe(mosq_, nullptr, topic.constData(), 1)) == MOSQ_ERR_SUCCESS;
  flush();
  return ok;
}

// The callbacks run inside mosquitto_loop_read and friends, on this object's thread.

void Client::onConnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<Client*>(self);
  if (rc != 0) {
    // MQTT 5 gives reason codes from 128 up; 3.1.1 its own return codes below 6. The broker
    // closes the connection next, and that is when it is said.
    client->refusal_ =
        QString::fromUtf8(rc >= 128 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
    return;
  }
  client->refusal_.clear();
  client->answer_.stop();
  client->connected_ = true;
  client->stable_.start();
  emit client->connected();
}

void Client::onDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<Client*>(self);
  // An MQTT 5 broker's DISCONNECT closes the socket without an error from the read; the
  // reason code comes only here.
  QTimer::singleShot(0, client, [client, rc] { client->dropped(rc, client->refusal_); });
}

// MQTT 5's PUBACK carries a reason code; 3.1.1's carries none, and a refused publish is
// dropped without a word.
void Client::onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
  auto* client = static_cast<Client*>(self);
  const QString topic = client->pending_.take(mid);
  if (reason >= 128 && !topic.isNull())
    client->refusedOnce(QStringLiteral("publishing on ") + topic, reason);
}

// A SUBACK's code for the filter: the QoS granted, or from 128 up a refusal (3.1.1 says only
// 128, MQTT 5 why).
void Client::onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                         const mosquitto_property*) {
  auto* client = static_cast<Client*>(self);
  const QString filter = client->pending_.take(mid);
  if (count >= 1 && granted[0] >= 128 && !filter.isNull())
    client->refusedOnce(QStringLiteral("subscribing to ") + filter, granted[0]);
}

void Client::refusedOnce(const QString& what, int reason) {
  if (refusalsSaid_.contains(what)) return;
  refusalsSaid_.insert(what);
  emit refused(what, reason == 128 && settings_.protocol != 5
                         ? QStringLiteral("refused")
                         : QString::fromUtf8(mosquitto_reason_string(reason)));
}

void Client::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<Client*>(self);
  emit client->messageReceived(
      QString::fromUtf8(message->topic),
      QByteArray(static_cast<const char*>(message->payload), message->payloadlen), message->retain);
}

void Client::onLog(mosquitto* mosq, void* self, int level, const char* text) {
  if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))) return;
  auto* client = static_cast<Client*>(self);
  const QString line = QString::fromUtf8(text);
  // OpenSSL says only "certificate verify failed"; the handshake is still there to ask why, and
  // the failure is then said once, in words, with the retry.
  if (line.startsWith(QStringLiteral("OpenSSL Error"))) {
    if (line.contains(QStringLiteral("certificate verify failed")))
      client->refusal_ = certificateProblem(mosquitto_ssl_get(mosq), client->settings_.caFile);
    else if (client->refusal_.isEmpty())
      client->refusal_ = QStringLiteral("TLS: ") + line.section(':', -1).trimmed();
    return;
  }
  emit client->libraryMessage(line);
}

}  // namespace corvane::mqtt
