// SPDX-License-Identifier: MIT
#include "mqtt/client.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <mutex>

namespace corvane::mqtt {

namespace {

// libmosquitto wants one init per process before any client, and one cleanup after the last.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc) {
  return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

Client::Client(BrokerSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  initLibrary();
}

Client::~Client() {
  stop();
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
  mosquitto_reconnect_delay_set(mosq_, static_cast<unsigned>(settings_.reconnectMinSeconds),
                                static_cast<unsigned>(settings_.reconnectMaxSeconds), true);
  rc = mosquitto_connect_async(mosq_, settings_.host.toUtf8().constData(),
                               settings_.effectivePort(), settings_.keepAliveSeconds);
  // A broker that is not up yet is no reason to give up: the loop tries again.
  if (rc == MOSQ_ERR_INVAL)
    return fail("cannot connect to " + settings_.host + ": " + errorText(rc));
  if (rc != MOSQ_ERR_SUCCESS) emit connectFailed(rc, errorText(rc));
  rc = mosquitto_loop_start(mosq_);
  if (rc != MOSQ_ERR_SUCCESS) return fail("cannot start the MQTT loop: " + errorText(rc));
  looping_ = true;
  return true;
}

void Client::stop() {
  if (!mosq_ || !looping_) return;
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  looping_ = false;
  connected_ = false;
}

bool Client::publish(const QString& topic, const QByteArray& payload, bool retain) {
  if (!mosq_) return false;
  const int rc =
      mosquitto_publish(mosq_, nullptr, topic.toUtf8().constData(),
                        static_cast<int>(payload.size()), payload.constData(), 1, retain);
  return rc == MOSQ_ERR_SUCCESS;
}

bool Client::subscribe(const QString& pattern) {
  if (!mosq_) return false;
  return mosquitto_subscribe(mosq_, nullptr, pattern.toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS;
}

// The callbacks below run on libmosquitto's thread.

void Client::onConnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<Client*>(self);
  // MQTT 5 gives reason codes from 128 up; 3.1.1 its own return codes below 6.
  const QString reason =
      QString::fromUtf8(rc >= 128 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
  QMetaObject::invokeMethod(
      client,
      [client, rc, reason] {
        if (rc != 0) {
          emit client->connectFailed(rc, reason);
          return;
        }
        client->connected_ = true;
        emit client->connected();
      },
      Qt::QueuedConnection);
}

void Client::onDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<Client*>(self);
  QMetaObject::invokeMethod(
      client,
      [client, rc] {
        const bool was = client->connected_;
        client->connected_ = false;
        if (was)
          emit client->disconnected(rc);
        else
          emit client->connectFailed(rc, errorText(rc));
      },
      Qt::QueuedConnection);
}

void Client::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<Client*>(self);
  const QString topic = QString::fromUtf8(message->topic);
  const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
  QMetaObject::invokeMethod(
      client, [client, topic, payload] { emit client->messageReceived(topic, payload); },
      Qt::QueuedConnection);
}

}  // namespace corvane::mqtt
