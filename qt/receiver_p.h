// SPDX-License-Identifier: MIT
#pragma once
// The private half of corvane::Receiver; not part of the Qt layer's API.
//
// The control answers nothing directly: a command returns once written, and its reply comes
// later as an event that names no request; pending_requests_p.h says how each reply finds its
// request. Everything here runs on the thread that owns the Receiver; the control's thread
// reaches it only through the outbox (control_thread.h).

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <optional>

#include "control/xmcontrol.h"
#include "qt/control_thread.h"
#include "qt/keeping_p.h"
#include "qt/link_p.h"
#include "qt/local_link.h"
#include "qt/pending_requests_p.h"
#include "qt/receiver.h"

namespace corvane {

// What the events of the control mean to a Receiver (events.cpp).
namespace qt {
// What a reply says that tells whose it is.
ReplyFacts replyFacts(int32_t id, const QVariant& typed);
// The event an optional signal of Receiver stands for; 0 for the others.
int32_t optionalEventOf(const QMetaMethod& signal);
}  // namespace qt

namespace qt {
class RemoteLink;
}

class ReceiverPrivate : public qt::ControlListener, public qt::LinkListener {
  Q_DECLARE_PUBLIC(Receiver)

 public:
  explicit ReceiverPrivate(Receiver* receiver);
  ~ReceiverPrivate() override;

  // What a request needs beside its write.
  struct Spec {
    const char* source = "";
    qt::Expectation reply;  // kind 0: fulfilled once written
    bool needsOpen = true;  // refused at once unless open or opening
    QString invalid;        // why the arguments are refused; empty when they are good
    std::optional<std::chrono::milliseconds> timeout;  // replyTimeout unless given
    bool sent = true;  // false: the link's own doing (a remote's connect), nothing to send
  };
  // Runs on the control's thread, or goes to a remote, and may fail; its result fulfils the
  // future of a request without a reply.
  using Write = qt::Command;
  template <typename T>
  QFuture<T> request(Spec spec, Write write);
  // A future failed at once with `e`, reported on the next turn.
  template <typename T>
  QFuture<T> refuse(const Error& e);
  void cancelAll(const QString& why);

  bool onOwnerThread() const;
  static Error wrongThread(const QString& source);
  // Reports a setter called from another thread; true when it was.
  bool refusedOffThread(const char* source);
  void report(const Error& error);
  // error() and errorChanged, only on a change.
  void setLastError(const Error& error);
  void reportLater(const Error& error);

  // Opening and the connection's life.
  qt::LocalLink::Port port() const;
  Write openWrite(bool restoring, quint64 id);
  void opened(quint64 id, bool ok, const std::vector<Error>& errors, const QString& watchPath,
              bool restoring);
  void portLost(const Error& why);
  // The device's hang-up as the Receiver tells it: HangUp, with what happens next.
  Error hangUp() const;
  void watchTick();
  void reopen();
  void restore();
  void setState(Receiver::ConnectionState state);
  // Waits for the device, or the remote, to come back; and stops waiting.
  void awaitReturn();
  void stopAwaitingReturn();
  void resetReportedState();
  void shutdown();

  // What the control's events and stored values mean for the properties (events.cpp).
  void controlEvent(int32_t id, const QVariant& typed) override;
  void controlEventNamed(const QString& name, const QVariantMap& params) override;
  void controlState(const qt::Snapshot& state,
                    const std::vector<std::pair<int32_t, QVariant>>& events) override;
  static bool reportsChannel(int32_t id, const QVariant& typed);

  // A remote's side (receiver_link.cpp).
  QFuture<void> openRemote();
  void linkUp(bool restoring) override;
  void linkRefused(const Error& why, bool restoring) override;
  void linkState(const qt::LinkState& state) override;
  void linkEvent(int32_t id, const QVariant& typed, const QString& name, const QVariantMap& named,
                 std::optional<quint64> answers, bool tentative) override;
  void linkLineup(const QList<ChannelInfo>& channels) override;
  void linkResult(quint64 id, const QVariant& result) override;
  void linkFailure(quint64 id, const Error& error) override;
  void linkLost(const Error& why) override;
  // What an event tells of the receiver's values, which the control would store.
  bool storeEvent(int32_t id, const QVariant& typed);
  void trackState(int32_t id, const QVariant& typed);
  void emitEvent(int32_t id, const QVariant& typed);
  void extendedInfoFor(int asked, const ExtendedChannelInfo& info);
  void refreshLabels();
  void songReported(const SongTime& t);
  void forgetSong();
  int songElapsed() const;
  void notifySongTime();
  void notifySongProgress();

  Receiver* q_ptr;
  qt::LocalLink local;         // the control in this process, on its own thread
  qt::ControlThread* control;  // local's, until shutdown()
  qt::PendingRequests pending;
  qt::Keeping keeping;

  QString device;
  QString tokenFile, caFile;
  qt::RemoteLink* remote = nullptr;  // a child of the Receiver; while open on a remote
  bool remoteOpen = false;           // open() chose the remote link
  quint64 remoteOpening = 0;         // the open that waits for the remote's admission
  qt::Snapshot remoteValues;         // the receiver's values as the remote's events tell them
  Receiver::ConnectionState state = Receiver::Closed;
  bool active = false;
  bool autoReconnect = false;
  int replyTimeout = Receiver::DefaultReplyTimeout;
  int wantedChannel = Receiver::NoChannel;  // set before the receiver was open
  std::optional<bool> wantedMuted;          // the same for muted
  Error lastError;

  bool powered = false;
  bool channelReported = false;
  int channel = Receiver::NoChannel;
  QString channelName, genre, artist, title, radioId;
  QString baseArtist, baseTitle;  // as the control stores them
  QString extArtist, extTitle;    // the receiver's long forms, for extChannel
  int extChannel = Receiver::NoChannel;
  bool muted = false;
  SignalQuality quality;

  bool songKnown = false;
  int songChannel = Receiver::NoChannel;
  int songElapsedAtReport = 0;
  int songDuration = 0;
  QElapsedTimer songClock;
  // The song's seconds between its reports. A receiver that reports every second restarts the
  // ticker each time, a little before it would tick: its seconds then cost no wake-up of their
  // own.
  static constexpr int kSongTickMs = 1000;
  static constexpr int kSongTickGraceMs = 250;
  QTimer* songTicker;  // children of the Receiver, so that they move with it
  QString songStart, songEnd;
  int songTotal = 0;
  // What the song's change signals last told, so that they go out only on a change.
  struct SongTimeShown {
    bool known = false;
    QString start, end;
    int length = 0, total = 0;
    bool operator==(const SongTimeShown&) const = default;
  } shownSongTime;
  struct SongProgressShown {
    int elapsed = 0, remaining = 0;
    double percent = 0.0;
    bool operator==(const SongProgressShown&) const = default;
  } shownSongProgress;

  // What a reconnect issues again.
  std::function<void()> restorePowerUp, restoreTune, restoreMute, restoreMonitor;
  QString watchPath;
  QTimer* watchTimer;
  bool reopening = false;
  // Why the device that came back did not open, as last told (number and description).
  QString reopenRefusal;

  // Signals may be connected from any thread.
  std::atomic<int> connections[eventid::ControlError + 1] = {};
  std::atomic<int> namedConnections = 0;
};

}  // namespace corvane
