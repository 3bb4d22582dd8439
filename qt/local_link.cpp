// SPDX-License-Identifier: MIT
// The Receiver's control in this process: its thread, each request's command run there, and
// opening the port.

#include "qt/local_link.h"

#include "automation/conversions.h"
#include "automation/dispatch.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"

namespace corvane::qt {

namespace {

// Runs calls on the control by posting closures to its thread, and hands the outcomes to the
// Receiver's side through outbox_. The closures carry the control's pointer by value and run in
// the thread's event loop, which lasts from the constructor to shutdown(). Opening the port is
// built as a Command by openCommand(), which itself calls nothing on the control; the command can
// go through send() for a request, while reopen() runs it outside any.
bool portIsOpen(Component& control, int16_t port) {
  std::vector<Variant> args{Variant(port)};
  return toBool(invoke(control, dispid::isCommOpen, args)) != 0;
}

}  // namespace

LocalLink::LocalLink(QObject* receiverSide, ControlListener& events, LinkListener& link)
    : outbox_(receiverSide, events), link_(link), control_(new ControlThread(outbox_, events)) {
  thread_.setObjectName(QStringLiteral("corvane control"));
  // The move comes before start(), and the creation is posted instead of called, so that the
  // control is created on the thread that will run it.
  control_->moveToThread(&thread_);
  thread_.start();
  control_->post([c = control_] { c->createControl(); });
}

LocalLink::~LocalLink() {
  shutdown();
}

// The loop is told to quit only after endControl() has run on the control's own thread, and the
// object is deleted once wait() has returned, when no closure can still be using it. A second
// call, such as the destructor's after an explicit one, finds control_ null and does nothing.
// Commands have to be sent before the first call.
void LocalLink::shutdown() {
  if (!control_) return;
  control_->post([c = control_] {
    c->endControl();
    QThread::currentThread()->quit();
  });
  thread_.wait();
  delete control_;
  control_ = nullptr;
}

void LocalLink::send(quint64 id, Command command, const QString& source, bool outcomeFulfils) {
  control_->post([this, c = control_, id, source, command = std::move(command), outcomeFulfils] {
    auto failed = [this, id](Error e) {
      outbox_.push([this, id, e] { link_.linkFailure(id, e); });
    };
    if (!c->component()) {
      const Error e = c->creationError();
      failed(Error(e.number(), e.description(), source));
      return;
    }
    try {
      QVariant result = runCommand(*c->component(), command);
      // Without outcomeFulfils a successful result is dropped, and the request goes on waiting for
      // its reply event.
      if (outcomeFulfils) outbox_.push([this, id, result] { link_.linkResult(id, result); });
    } catch (const Failure& f) {
      failed(Error(f.number(), QString::fromStdString(f.description()), source));
    } catch (const std::exception& ex) {
      failed(Error(Error::InvalidArgument, QString::fromUtf8(ex.what()), source));
    }
  });
}

Command LocalLink::openCommand(const Port& where, bool restoring, OpenedCall opened) {
  Command open;
  open.inProcess = [this, c = control_, where, restoring,
                    opened = std::move(opened)](Component& control) -> QVariant {
    Opened outcome;
    const bool mapped = c->mapPort(where.number, where.path);
    outcome.watchPath = where.path.isEmpty() ? c->deviceOfPort(where.number) : where.path;
    if (!mapped && !where.path.isEmpty())
      throw Failure(Error::CannotCreateControl,
                    "the control's library cannot be told a device path; name a port number");
    // The reports are collected in a local of this call, so the capture is ended on the throwing
    // way out as well as the normal one. Left in place, it would point to a vector that no longer
    // exists.
    c->captureErrors(&outcome.errors, !restoring);
    try {
      // Reopening after an overflow: the port is still open, and the control deaf.
      if (portIsOpen(control, where.number)) invoke(control, dispid::CloseXM);
      std::vector<Variant> port{Variant(where.number)};
      invoke(control, dispid::InitializeXM, port);
    } catch (...) {
      c->captureErrors(nullptr, true);
      throw;
    }
    c->captureErrors(nullptr, true);
    outcome.ok = portIsOpen(control, where.number);
    outbox_.push([opened, outcome] { opened(outcome); });
    return {};
  };
  return open;
}

void LocalLink::reopen(const Port& where, OpenedCall opened, std::function<void()> notTried) {
  control_->post([this, c = control_, write = openCommand(where, true, std::move(opened)),
                  notTried = std::move(notTried)] {
    if (!c->component()) return;
    try {
      write.inProcess(*c->component());
    } catch (const Failure&) {
      // The command tells `opened` as its last step, so after a Failure `opened` has not been told
      // and notTried takes its place.
      outbox_.push(notTried);
    }
  });
}

}  // namespace corvane::qt
