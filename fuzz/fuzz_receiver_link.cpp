// SPDX-License-Identifier: MIT
// A Receiver's reading of what a remote sends, over a real local socket: a remote of the
// fuzzer's own admits the Receiver (its hello and state) and then sends the input, with a call
// of the Receiver's waiting for its outcome, and closes. Whatever comes, nothing crashes, the
// call ends (fulfilled or failed), and the Receiver ends up open or refused in words.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "protocol/messages.h"
#include "qt/receiver.h"

using namespace corvane;

namespace {

QByteArray admission() {
  protocol::State state;
  state.connection = "Open";
  return QByteArray::fromStdString(protocol::line(protocol::Hello{}) + "\n" +
                                   protocol::line(state) + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ensureEventLoop();
  static QTemporaryDir dir;
  static const QString path = dir.filePath("remote.sock");
  static QLocalServer* server = [] {
    auto* s = new QLocalServer;
    if (!s->listen(path)) std::abort();
    return s;
  }();
  const QByteArray input =
      admission() + QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  bool sent = false;
  QLocalSocket* peer = nullptr;
  const QMetaObject::Connection taken = QObject::connect(server, &QLocalServer::newConnection, [&] {
    peer = server->nextPendingConnection();
    peer->write(input);
    peer->disconnectFromServer();  // once what was written is out
    sent = true;
  });

  {
    Receiver receiver;
    receiver.setDevice("unix:" + path);
    receiver.setReplyTimeout(2000);
    QFuture<void> opened = receiver.open();
    QFuture<QVariant> call = receiver.call("getCurrentChannelNumber");
    QElapsedTimer clock;
    clock.start();
    auto over = [&] {
      return sent && opened.isFinished() && call.isFinished() &&
             receiver.connectionState() != Receiver::Open &&
             receiver.connectionState() != Receiver::Opening;
    };
    while (!over()) {
      if (clock.elapsed() > 10000) std::abort();  // a hang: the call or the close never ended
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  }
  QObject::disconnect(taken);
  if (peer) peer->deleteLater();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
