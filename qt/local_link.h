// SPDX-License-Identifier: MIT
#pragma once
// A Receiver's link to a control in this process; not part of the Qt layer's API.
//
// The control runs on a thread of its own (control_thread.h); a request's command runs there
// and its outcome comes back through the outbox, in order with the control's events, to the
// LinkListener: a failure always, a result when the request has no reply to wait for. Opening
// the port is a command too, whose outcome is what the port and the control said of it. The
// other side of the seam is remote_link.h.

#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <vector>

#include "qt/control_thread.h"
#include "qt/link_p.h"

namespace corvane::qt {

class LocalLink {
 public:
  // Which port the control opens: a number, or a device path mapped to the number.
  struct Port {
    int16_t number = 1;
    QString path;  // empty: a port number, mapped by the control itself
  };
  // What an open learnt: whether the port opened, what the control reported while it tried,
  // and the device path to watch for its return.
  struct Opened {
    bool ok = false;
    std::vector<Error> errors;
    QString watchPath;
  };
  using OpenedCall = std::function<void(const Opened&)>;

  // Starts the control's thread and creates the control there.
  LocalLink(QObject* receiverSide, ControlListener& events, LinkListener& link);
  ~LocalLink();
  LocalLink(const LocalLink&) = delete;
  LocalLink& operator=(const LocalLink&) = delete;

  ControlThread* control() const { return control_; }
  Outbox& outbox() { return outbox_; }
  // Ends the control and its thread; what is posted after it is not run.
  void shutdown();

  // Runs the command of request `id` (made by `source`) on the control's thread. A failure
  // comes back as linkFailure; the result as linkResult when `outcomeFulfils`.
  void send(quint64 id, Command command, const QString& source, bool outcomeFulfils);
  // The command that opens `where`: maps a path, calls InitializeXM (closing a port still open
  // and deaf first) and tells `opened`, on the Receiver's thread, what came of it. The control's
  // reports are kept for `opened` and passed on as well unless `restoring`.
  Command openCommand(const Port& where, bool restoring, OpenedCall opened);
  // Opens again after a loss, outside any request; `notTried` when the open could not run.
  void reopen(const Port& where, OpenedCall opened, std::function<void()> notTried);

 private:
  QThread thread_;
  Outbox outbox_;
  LinkListener& link_;
  ControlThread* control_;
};

}  // namespace corvane::qt
