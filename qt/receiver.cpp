// SPDX-License-Identifier: MIT
// corvane::Receiver: requests, their replies and deadlines, and the connection's life.
//
// A request is written on the control's thread and waits here, on the owner's, for the reply
// that answers it (pending_requests_p.h says how one is told from another). Whatever fails, a call
// or the control itself, reaches errorOccurred once. A caller may block where it should not: on the
// owner's thread the reply can never arrive, so the control's thread gives up on such a future a
// little after its deadline instead of leaving the caller hanging.

#include "qt/receiver.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <algorithm>
#include <initializer_list>

#include "automation/failure.h"
#include "qt/receiver_p.h"
#include "qt/remote_link.h"
#include "qt/values.h"

namespace corvane {

namespace {

// How often a lost device's path is looked for: a few times a second, no faster.
constexpr int kWatchIntervalMs = 250;
// The port a device path is mapped to on the control's thread; the thread is the
// Receiver's alone, so any number serves.
constexpr int16_t kMappedPort = 1;
// How long past its deadline a future waited on from a blocked owner's thread is given up.
constexpr int kBlockedOwnerGraceMs = 1000;

// Keeps the control's own number and text; the source is the caller's to name, as errorOf() does
// for jobs run on the control's thread.
Error failureError(const Failure& f, const QString& source) {
  return Error(f.number(), QString::fromStdString(f.description()), source);
}

// Hex text as the control reads it: pieces of hex digits separated by spaces, each 0-255.
bool isHexText(const QString& hex) {
  // Stays false for an empty text or one of spaces alone, so a command without a byte is refused.
  bool any = false;
  for (const QString& piece : hex.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    // "FF 1 0A" passes and "1FF" (511) does not. The parse accepts more than bare digits, a 0x
    // prefix for one, so the characters are checked one by one afterwards.
    const uint value = piece.toUInt(&ok, 16);
    if (!ok || value > 255) return false;
    for (QChar c : piece)
      if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return false;
    any = true;
  }
  return any;
}

QString byteRange(const char* what, int value) {
  return QStringLiteral("%1 must lie in 0-255, not %2").arg(QLatin1String(what)).arg(value);
}

// The first of the named values outside 0-255, in words; empty when all are bytes.
QString firstNonByte(std::initializer_list<std::pair<const char*, int>> values) {
  // The order of the list decides which value is named when several are wrong. The empty result
  // matters to callers: they store it in Spec::invalid, where request() reads empty as valid. A
  // channel of 300 gives "channel must lie in 0-255, not 300".
  for (const auto& [name, value] : values)
    if (value < 0 || value > 255) return byteRange(name, value);
  return {};
}

Variant i2(int v) {
  return Variant(static_cast<int16_t>(v));
}

}  // namespace

// ---- ReceiverPrivate: requests and replies -----------------------------------------------------

ReceiverPrivate::ReceiverPrivate(Receiver* receiver)
    : q_ptr(receiver),
      local(receiver, *this, *this),
      control(local.control()),
      pending(receiver, [this](const Error& e) { report(e); }),
      keeping(
          *receiver, [this] { return remoteOpen; },
          [this](const QByteArray& line) {
            // The link to a remote is not there until one is opened, and shutdown() deletes it
            // again, so it is looked up at the time of the call.
            if (remote) remote->tell(line);
          }),
      songTicker(new QTimer(receiver)),
      watchTimer(new QTimer(receiver)) {
  // The creation error is read on the control's thread, then sent back through the outbox, because
  // report() changes lastError and emits signals, which is the owner's business. The lambda holds
  // its own copy of the pointer, as shutdown() clears the member.
  control->post([this, c = control] {
    if (c->creationError().number() != 0) {
      Error e = c->creationError();
      local.outbox().push([this, e] { report(e); });
    }
  });
  // The reply is paired with the channel that was asked for: requestExtendedChannelInfo() leaves
  // it in Spec::reply.asked, and it comes back here as the second argument.
  pending.fulfilled = [this](int32_t kind, int asked, const QVariant& reply) {
    if (kind == eventid::respExtendedChannelInfo)
      extendedInfoFor(asked, reply.value<ExtendedChannelInfo>());
  };
  songTicker->setInterval(kSongTickMs);
  QObject::connect(songTicker, &QTimer::timeout, receiver, [this] {
    // Puts the regular period back after each tick, whatever interval led up to this one.
    songTicker->setInterval(kSongTickMs);
    notifySongProgress();
    // Checked after the notification, so that the final position is still announced before the
    // ticking ends.
    if (songElapsed() >= songDuration) songTicker->stop();
  });
  watchTimer->setInterval(kWatchIntervalMs);
  QObject::connect(watchTimer, &QTimer::timeout, receiver, [this] { watchTick(); });
}

ReceiverPrivate::~ReceiverPrivate() {
  shutdown();
}

// Ends the control's thread. Futures still waiting fail once the Receiver is gone, on the
// owner's next turn of its loop, so that no continuation meets a Receiver half destroyed.
void ReceiverPrivate::shutdown() {
  // Runs twice: ~Receiver() calls it while the Receiver can still emit, then the destructor above
  // calls it again and finds control already null.
  if (!control) return;
  // Before the private half goes, which the link tells what comes back.
  delete std::exchange(remote, nullptr);
  remoteOpen = false;
  watchTimer->stop();
  songTicker->stop();
  std::vector<std::pair<std::function<void(const Error&)>, Error>> cancelled;
  // The waiting requests are taken out and reported now, while errorOccurred can still be emitted.
  // Their futures are put aside, to be failed once the control's thread has ended.
  for (auto& [fail, source] : pending.takeWaiting()) {
    const Error e(Error::RequestCancelled, QStringLiteral("The receiver was destroyed"), source);
    report(e);
    cancelled.emplace_back(std::move(fail), e);
  }
  local.shutdown();
  control = nullptr;
  if (cancelled.empty()) return;
  auto failAll = [cancelled = std::move(cancelled)] {
    for (const auto& [fail, error] : cancelled) fail(error);
  };
  // Without an event dispatcher on this thread a queued call would not be delivered and the
  // futures would hang, so they fail on the spot.
  if (!QAbstractEventDispatcher::instance()) {
    failAll();
    return;
  }
  // The queued call needs a context object that outlives the Receiver, since Qt drops calls queued
  // to a destroyed object. This one exists for that single call and is deleted by it.
  auto* carrier = new QObject;
  QMetaObject::invokeMethod(
      carrier,
      [carrier, failAll] {
        failAll();
        delete carrier;
      },
      Qt::QueuedConnection);
}

// Compared anew at each call, so the answer stays right after moveToThread().
bool ReceiverPrivate::onOwnerThread() const {
  Q_Q(const Receiver);
  return QThread::currentThread() == q->thread();
}

Error ReceiverPrivate::wrongThread(const QString& source) {
  return Error(Error::WrongThread,
               QStringLiteral("Called from a thread that does not own the Receiver"), source);
}

// For the methods that return no future to carry a refusal. On true the caller must return before
// reading or changing anything of the private half; the error is queued to the owner's thread.
bool ReceiverPrivate::refusedOffThread(const char* source) {
  if (onOwnerThread()) return false;
  reportLater(wrongThread(QString::fromLatin1(source)));
  return true;
}

// lastError is set first, so a slot on errorOccurred already finds this error in error(). The
// signal goes out for a repeated error too, unlike errorChanged.
void ReceiverPrivate::report(const Error& error) {
  Q_Q(Receiver);
  setLastError(error);
  emit q->errorOccurred(error);
}

// An error equal in number, description and source changes nothing and emits nothing, so bindings
// on the error are not woken by repeats. clearError() goes through here with a default Error and
// gains the same.
void ReceiverPrivate::setLastError(const Error& error) {
  Q_Q(Receiver);
  if (error.number() == lastError.number() && error.description() == lastError.description() &&
      error.source() == lastError.source())
    return;
  lastError = error;
  emit q->errorChanged();
}

// Can be called from either thread: the call is queued to the Receiver's thread and is dropped if
// the Receiver is destroyed first.
void ReceiverPrivate::reportLater(const Error& error) {
  QMetaObject::invokeMethod(
      q_ptr, [this, error] { report(error); }, Qt::QueuedConnection);
}

// keeping, which serves lineup() and the signal watch, is told separately, with the same reason.
void ReceiverPrivate::cancelAll(const QString& why) {
  pending.cancelAll(why);
  keeping.cancel(why);
}

// Gives back a future that has already failed. Nothing is added to pending and nothing is written,
// so no reply or deadline can concern it later. The exception has to go in before finish(), after
// which a promise takes no more.
template <typename T>
QFuture<T> ReceiverPrivate::refuse(const Error& e) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  promise.start();
  promise.setException(std::make_exception_ptr(e));
  promise.finish();
  // What went wrong is there at once for error(); the signal follows once the call returned.
  if (onOwnerThread()) setLastError(e);
  reportLater(e);
  return future;
}

// The path of nearly every request. The checks come first and refuse without side effects on
// pending; then a promise is registered there under an id, a fallback timer is set on the
// control's thread, and the write goes to the remote or to the local control. From then on the
// promise is finished by the reply, a deadline, a cancellation or giveUp().
template <typename T>
QFuture<T> ReceiverPrivate::request(Spec spec, Write write) {
  const QString source = QString::fromLatin1(spec.source);
  auto failNow = [&](const Error& e) { return refuse<T>(e); };
  // Before anything else is touched: from another thread, nothing here may be.
  if (!onOwnerThread()) return failNow(wrongThread(source));
  // Tested before the state, so a wrong argument is named as such on a closed receiver too:
  // tune(300) gives InvalidArgument there, not NotOpen.
  if (!spec.invalid.isEmpty()) return failNow(Error(Error::InvalidArgument, spec.invalid, source));
  // Opening is enough: requests made while the port opens are accepted, and opened() cancels them
  // if it does not open.
  if (spec.needsOpen && state != Receiver::Open && state != Receiver::Opening)
    return failNow(Error(Error::NotOpen, QStringLiteral("The receiver is not open"), source));

  // Shared, because QPromise can only be moved while three closures need it: fulfil and fail, kept
  // by pending, and giveUp, which runs on the control's thread.
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();

  // A deadline given by the caller is raised to at least 1 ms, so 0 or a negative one becomes 1;
  // without one, replyTimeout as it is now applies, and a later change does not reach this
  // request.
  const int deadline =
      spec.timeout ? static_cast<int>(std::max<qint64>(1, spec.timeout->count())) : replyTimeout;
  auto fulfil = [promise](const QVariant& value) {
    if constexpr (!std::is_void_v<T>)
      promise->addResult(value.value<T>());
    else
      (void)value;
    promise->finish();
  };
  auto fail = [promise](const Error& e) {
    promise->setException(std::make_exception_ptr(e));
    promise->finish();
  };
  // Registered before anything is written, so that the entry is there when the outcome comes back.
  const quint64 id = pending.add(spec.reply, source, deadline, fulfil, fail);
  // Kind 0 means that no event answers the request; it is then complete once written.
  const bool needsReply = spec.reply.kind != 0;
  // Gives up on the future should the owner's thread block on it.
  auto giveUp = [promise, source] {
    // Runs on the control's thread and usually finds the future finished. Otherwise it ends the
    // future alone and leaves pending untouched, since that belongs to the owner's thread.
    if (promise->future().isFinished()) return;
    promise->setException(std::make_exception_ptr(
        Error(Error::OwnerThreadBlocked,
              QStringLiteral("The Receiver's own thread waited on this request without running "
                             "its event loop, which delivers the reply"),
              source)));
    promise->finish();
  };
  // Also taken when there is nothing to write, as when close() leaves a remote; the caller then
  // fulfils the request itself.
  if (remoteOpen || !spec.sent) {
    if (spec.sent) remote->send(id, write, source, !needsReply, deadline);
    // The timer has to live on the control's thread, as the owner's timers stand still while it
    // blocks. A deadline of 500 ms gives up after 500 + 1000 = 1500 ms, one of 4000 ms after 4000
    // + 4000 = 8000 ms, which leaves an owner with a running loop time to time out normally first.
    control->post([c = control, giveUp, deadline] {
      QTimer::singleShot(deadline + std::max(deadline, kBlockedOwnerGraceMs), c, giveUp);
    });
    return future;
  }
  control->post([c = control, giveUp, deadline] {
    QTimer::singleShot(deadline + std::max(deadline, kBlockedOwnerGraceMs), c, giveUp);
  });
  local.send(id, std::move(write), source, !needsReply);
  return future;
}

// ---- ReceiverPrivate: the connection -----------------------------------------------------------

qt::LocalLink::Port ReceiverPrivate::port() const {
  // The device text is a port number or a path. "3" gives port 3 and no path; "/dev/ttyUSB0" gives
  // that path under the mapped port number.
  qt::LocalLink::Port p;
  p.number = kMappedPort;
  bool number = false;
  const int n = device.trimmed().toInt(&number);
  if (number) {
    // Clamped before the cast, which would otherwise wrap: 70000 becomes 32767 rather than 4464.
    // open() has its own range check and refuses such a number earlier.
    p.number = static_cast<int16_t>(std::clamp(n, -32768, 32767));
  } else {
    p.path = device;
  }
  return p;
}

// Opens on the control's thread (local_link.h). The control reports why not through
// ControlError; those reports are kept for the future and, unless reconnecting, passed on.
ReceiverPrivate::Write ReceiverPrivate::openWrite(bool restoring, quint64 id) {
  // The id travels with the callback, so the outcome can be matched to the open() that asked, even
  // if that one was cancelled meanwhile.
  return local.openCommand(port(), restoring, [this, id, restoring](const auto& outcome) {
    opened(id, outcome.ok, outcome.errors, outcome.watchPath, restoring);
  });
}

// Receives the outcome of both kinds of opening. One asked for by open() settles the future
// waiting under id; a restoring one, from reopen(), has no future and passes 0, and changes just
// the state.
void ReceiverPrivate::opened(quint64 id, bool ok, const std::vector<Error>& errors,
                             const QString& path, bool restoring) {
  watchPath = path;
  if (restoring) {
    // Cleared before the state is looked at: if it stayed set after an unwanted outcome,
    // watchTick() would return early from then on and no later loss could be recovered.
    reopening = false;
    // close(), open() or setAutoReconnect(false) may have changed the state while the reopening
    // ran; its outcome then no longer counts.
    if (state != Receiver::Reconnecting) return;
    if (!ok) {
      // The next look at the path tries again. Why the device that came back does not open
      // (another program took it meanwhile) is told once, and again when it changes.
      if (!errors.empty()) {
        const Error& why = errors.front();
        const QString refusal = QString::number(why.number()) + u' ' + why.description();
        if (refusal != reopenRefusal) report(why);
        reopenRefusal = refusal;
      }
      return;
    }
    // Forgotten, so that the same refusal is told again after another loss.
    reopenRefusal.clear();
    watchTimer->stop();
    // The state must be Open before restore(), whose requests would be refused as NotOpen while it
    // is Reconnecting.
    setState(Receiver::Open);
    restore();
    return;
  }
  // The open was cancelled in the meantime, by close() for instance, and the state is no longer
  // its to set.
  if (!pending.waiting(id)) return;
  if (ok) {
    // Set before the future is fulfilled, so that a continuation finds isOpen() true and can make
    // requests.
    setState(Receiver::Open);
    pending.fulfil(id);
    return;
  }
  // The state changes first, so that whatever the failure sets off sees a closed receiver. The
  // open's own future is failed ahead of cancelAll(), which would otherwise give it the general
  // reason in place of the control's.
  setState(Receiver::Closed);
  // The control has reported why; the open's future carries the same error, source and all.
  if (!errors.empty())
    pending.fail(id, errors.front(), false);
  else
    pending.fail(id, Error(Error::OpenFailed, QStringLiteral("The port did not open"),
                           QStringLiteral("open")));
  // What was asked while it opened is not written to a closed port.
  cancelAll(QStringLiteral("The port did not open"));
}

// Acts on the first report of a loss; further ones find a state other than Open and are ignored.
// The restore closures are left in place here, since restore() replays them once the device is
// back.
void ReceiverPrivate::portLost(const Error& why) {
  if (state != Receiver::Open) return;
  // Lost is announced even when Reconnecting follows directly. Leaving Open before cancelAll()
  // means that a request made in answer to a cancellation is refused instead of being written to
  // the lost port.
  setState(Receiver::Lost);
  reopenRefusal.clear();
  resetReportedState();
  cancelAll(QStringLiteral("The connection was lost: ") + why.description());
  if (!autoReconnect) return;
  setState(Receiver::Reconnecting);
  awaitReturn();
}

// The text tells the user what happens next, which depends on where the receiver is: the remote
// announces its return, or this object looks for it, or nothing happens until open().
Error ReceiverPrivate::hangUp() const {
  QString what;
  if (remoteOpen)
    what = QStringLiteral(
               "The receiver of the remote at %1 was unplugged there; the remote "
               "tells when it is back")
               .arg(device);
  else if (autoReconnect)
    what = QStringLiteral("The receiver on %1 was unplugged; reconnecting").arg(device);
  else
    what = QStringLiteral("The receiver on %1 was unplugged; it stays closed until open()")
               .arg(device);
  return Error(Error::HangUp, what, QLatin1String(source::OnComm));
}

// Two ways to wait for the device: a remote link retries by itself, while a local path is polled
// by watchTick().
void ReceiverPrivate::awaitReturn() {
  if (remoteOpen)
    remote->reconnectLater();
  else
    watchTimer->start();
}

// Stops both ways whichever is in use, since open() calls this before it looks at what kind of
// device it now has.
void ReceiverPrivate::stopAwaitingReturn() {
  watchTimer->stop();
  if (remote) remote->stopReconnecting();
}

void ReceiverPrivate::watchTick() {
  if (state != Receiver::Reconnecting) {
    watchTimer->stop();
    return;
  }
  // One attempt at a time: ticks come every 250 ms and an opening may take longer than that.
  if (reopening) return;
  // With a known path, waits until the file is back. An empty path leaves nothing to look for, so
  // an opening is tried at each tick.
  if (!watchPath.isEmpty() && !QFileInfo::exists(watchPath)) return;
  reopen();
}

// The flag is cleared on both callbacks, through opened() on the first and directly on the second.
void ReceiverPrivate::reopen() {
  reopening = true;
  local.reopen(
      port(),
      [this](const auto& outcome) {
        opened(0, outcome.ok, outcome.errors, outcome.watchPath, true);
      },
      [this] { reopening = false; });
}

// Copying matters because tune() and its like assign a new closure to the very member that would
// be running. Closures that were cleared are skipped: after powerDown() the receiver is not
// powered up again, while a recorded tune still is repeated. The calls use the replyTimeout in
// force now, not the deadline first given.
void ReceiverPrivate::restore() {
  // Copies: issuing a request records it again.
  auto powerUp = restorePowerUp, tune = restoreTune, mute = restoreMute, monitor = restoreMonitor;
  for (const auto& again : {powerUp, tune, mute, monitor})
    if (again) again();
}

// The new state is stored before the signal, so slots read the right one, and setting the same
// state again is silent.
void ReceiverPrivate::setState(Receiver::ConnectionState s) {
  Q_Q(Receiver);
  if (state == s) return;
  state = s;
  emit q->connectionStateChanged(s);
}

// What the receiver told is stale once the port is gone: nothing shows it as current.
void ReceiverPrivate::resetReportedState() {
  Q_Q(Receiver);
  forgetSong();
  // Emits for values that really change, so losing a port that had reported nothing wakes no
  // binding.
  auto reset = [q](auto& field, auto value, void (Receiver::*changed)()) {
    if (field == value) return;
    field = value;
    emit(q->*changed)();
  };
  // These fields are set without a signal of their own, ahead of those that have one, so that a
  // slot run below does not meet leftovers of the old connection.
  channelReported = false;
  extChannel = Receiver::NoChannel;
  baseArtist.clear();
  baseTitle.clear();
  extArtist.clear();
  extTitle.clear();
  reset(powered, false, &Receiver::poweredChanged);
  reset(channel, Receiver::NoChannel, &Receiver::channelChanged);
  reset(channelName, QString(), &Receiver::channelNameChanged);
  reset(genre, QString(), &Receiver::genreChanged);
  reset(artist, QString(), &Receiver::artistChanged);
  reset(title, QString(), &Receiver::titleChanged);
  reset(muted, false, &Receiver::mutedChanged);
  reset(quality, SignalQuality(), &Receiver::signalQualityChanged);
  // The song fields are cleared together and announced once at the end. radioId is not among the
  // fields reset here.
  songStart.clear();
  songEnd.clear();
  songTotal = 0;
  notifySongTime();
}

namespace {
// A replyEvent of 0 marks a request that is done once written. Leaving out timeout makes request()
// use replyTimeout.
ReceiverPrivate::Spec spec(const char* source, int32_t replyEvent,
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  ReceiverPrivate::Spec s;
  s.source = source;
  s.reply.kind = replyEvent;
  s.timeout = timeout;
  return s;
}

// The write of a command method that takes no argument.
ReceiverPrivate::Write callWithoutArguments(int32_t member) {
  return qt::callOf(member);
}
}  // namespace

// ---- Receiver ----------------------------------------------------------------------------------

Receiver::Receiver(QObject* parent)
    : QObject(parent), impl_(std::make_unique<ReceiverPrivate>(this)) {
  // The environment gives the starting value, empty when the variable is unset; setTokenFile()
  // replaces it.
  impl_->tokenFile = qEnvironmentVariable("CORVANE_TOKEN_FILE");
}

// Called in the body, while the Receiver is still whole and can emit the errors of cancelled
// requests. Left to the destructor of impl_, that would come after this body had ended.
Receiver::~Receiver() {
  Q_D(Receiver);
  d->shutdown();
}

QString Receiver::device() const {
  Q_D(const Receiver);
  return d->device;
}
// Does not touch a running connection: the device is read at the next open() or reopening.
void Receiver::setDevice(const QString& device) {
  Q_D(Receiver);
  // In the setters this check precedes even the comparison with the old value, because reading
  // that from another thread is already off limits.
  if (d->refusedOffThread("setDevice")) return;
  if (device == d->device) return;
  d->device = device;
  emit deviceChanged();
}
QString Receiver::tokenFile() const {
  Q_D(const Receiver);
  return d->tokenFile;
}
void Receiver::setTokenFile(const QString& path) {
  Q_D(Receiver);
  if (d->refusedOffThread("setTokenFile")) return;
  if (path == d->tokenFile) return;
  d->tokenFile = path;
  emit tokenFileChanged();
}
QString Receiver::caFile() const {
  Q_D(const Receiver);
  return d->caFile;
}
void Receiver::setCaFile(const QString& path) {
  Q_D(Receiver);
  if (d->refusedOffThread("setCaFile")) return;
  if (path == d->caFile) return;
  d->caFile = path;
  emit caFileChanged();
}
Receiver::ConnectionState Receiver::connectionState() const {
  Q_D(const Receiver);
  return d->state;
}
// Narrower than what request() accepts: while Opening this is false, yet requests are taken.
bool Receiver::isOpen() const {
  Q_D(const Receiver);
  return d->state == Open;
}
bool Receiver::isActive() const {
  Q_D(const Receiver);
  return d->active;
}
// Switching on opens the port, powers up and applies the channel and muting set beforehand;
// switching off is close(). The work is split in two: the opening now, the rest on the next turn
// of the loop.
void Receiver::setActive(bool on) {
  Q_D(Receiver);
  if (d->refusedOffThread("setActive")) return;
  if (on == d->active) return;
  if (!on) {
    // close() itself clears active and emits activeChanged, so nothing is left to do here.
    close();
    return;
  }
  d->active = true;
  emit activeChanged();
  // Opening starts at once, as open() does, so that requests made right after it wait for it.
  const bool openedNow = d->state == Closed && !d->device.trimmed().isEmpty();
  if (openedNow) open();
  // The rest on the next turn, so that what is set beside it (a device, a channel, as QML sets
  // a component's properties in no order) is in place first.
  QMetaObject::invokeMethod(
      this,
      [this, d, openedNow] {
        // Switched off again before this turn came.
        if (!d->active) return;
        // openedNow prevents a second attempt, and a second error, when the first has already
        // failed. With a blank device, open() reports the failure and leaves the state Closed, so
        // the next check ends the step.
        if (d->state == Closed && !openedNow) open();
        // Lost or reconnecting: the reconnect restores what was in effect.
        if (d->state != Open && d->state != Opening) return;
        powerUp();
        if (d->wantedChannel != NoChannel) {
          // Taken out as it is applied, so the remembered channel is used once; while the port is
          // open, setChannel() tunes directly and does not store it.
          const int wanted = std::exchange(d->wantedChannel, NoChannel);
          tune(wanted);
          monitor(wanted);
        }
        if (const auto wanted = std::exchange(d->wantedMuted, std::nullopt)) setMuted(*wanted);
      },
      Qt::QueuedConnection);
}
bool Receiver::autoReconnect() const {
  Q_D(const Receiver);
  return d->autoReconnect;
}
// Also works on a connection that is already lost: switching on starts the wait for the device,
// switching off ends it and falls back to Lost.
void Receiver::setAutoReconnect(bool on) {
  Q_D(Receiver);
  if (d->refusedOffThread("setAutoReconnect")) return;
  if (on == d->autoReconnect) return;
  d->autoReconnect = on;
  if (!on && (d->state == Reconnecting)) {
    d->stopAwaitingReturn();
    d->setState(Lost);
  } else if (on && d->state == Lost) {
    d->setState(Reconnecting);
    d->awaitReturn();
  }
  emit autoReconnectChanged();
}
int Receiver::replyTimeout() const {
  Q_D(const Receiver);
  return d->replyTimeout;
}
void Receiver::setReplyTimeout(int milliseconds) {
  Q_D(Receiver);
  if (d->refusedOffThread("setReplyTimeout")) return;
  // Refused here with an immediate report, as there is no future to carry the error. Requests
  // already waiting keep the deadline they were registered with.
  if (milliseconds < 1) {
    d->report(Error(Error::InvalidArgument,
                    QStringLiteral("replyTimeout must be at least 1 ms, not %1").arg(milliseconds),
                    QStringLiteral("setReplyTimeout")));
    return;
  }
  if (milliseconds == d->replyTimeout) return;
  d->replyTimeout = milliseconds;
  emit replyTimeoutChanged();
}
bool Receiver::isPowered() const {
  Q_D(const Receiver);
  return d->powered;
}
int Receiver::channel() const {
  Q_D(const Receiver);
  return d->channel;
}
void Receiver::setChannel(int channel) {
  Q_D(Receiver);
  if (d->refusedOffThread("setChannel")) return;
  // Refused here, once, rather than by the tune and the monitoring it stands for.
  if (const QString invalid = firstNonByte({{"channel", channel}}); !invalid.isEmpty()) {
    d->report(Error(Error::InvalidArgument, invalid, QStringLiteral("setChannel")));
    return;
  }
  // Remembered for the queued step of setActive(); a later call replaces the earlier channel.
  // While Opening, the tune below is accepted and need not be stored.
  if (d->state != Open && d->state != Opening) {
    d->wantedChannel = channel;
    return;
  }
  // The setter does not write the channel property itself; it asks the receiver to tune. Label
  // monitoring follows along just when the Receiver is active.
  tune(channel);
  if (d->active) monitor(channel);
}
QString Receiver::channelName() const {
  Q_D(const Receiver);
  return d->channelName;
}
QString Receiver::genre() const {
  Q_D(const Receiver);
  return d->genre;
}
QString Receiver::artist() const {
  Q_D(const Receiver);
  return d->artist;
}
QString Receiver::title() const {
  Q_D(const Receiver);
  return d->title;
}
bool Receiver::isMuted() const {
  Q_D(const Receiver);
  return d->muted;
}
// The write side of the muted state. wantedMuted is an optional, so a wish for false can be told
// from no wish.
void Receiver::writeMuted(bool muted) {
  Q_D(Receiver);
  if (d->refusedOffThread("setMuted")) return;
  if (d->state != Open && d->state != Opening) {
    d->wantedMuted = muted;
    return;
  }
  setMuted(muted);
}
QString Receiver::radioId() const {
  Q_D(const Receiver);
  return d->radioId;
}
bool Receiver::isSongTimeKnown() const {
  Q_D(const Receiver);
  return d->songKnown;
}
QString Receiver::songStartTime() const {
  Q_D(const Receiver);
  return d->songStart;
}
QString Receiver::songEndTime() const {
  Q_D(const Receiver);
  return d->songEnd;
}
int Receiver::songLengthSeconds() const {
  Q_D(const Receiver);
  return d->songKnown ? d->songDuration : 0;
}
int Receiver::songTotalSeconds() const {
  Q_D(const Receiver);
  return d->songTotal;
}
int Receiver::songElapsedSeconds() const {
  Q_D(const Receiver);
  return d->songElapsed();
}
int Receiver::songRemainingSeconds() const {
  Q_D(const Receiver);
  // With 90 of 240 seconds played this gives 150; an unknown song gives 0, the same as a finished
  // one, so isSongTimeKnown() tells them apart.
  return d->songKnown ? d->songDuration - d->songElapsed() : 0;
}
double Receiver::songProgressPercent() const {
  Q_D(const Receiver);
  // The 100.0 keeps the division in floating point: 90 of 240 seconds give 37.5, where integers
  // would give 37.
  return d->songKnown ? 100.0 * d->songElapsed() / d->songDuration : 0.0;
}
SignalQuality Receiver::signalQuality() const {
  Q_D(const Receiver);
  return d->quality;
}
Error Receiver::error() const {
  Q_D(const Receiver);
  return d->lastError;
}
void Receiver::clearError() {
  Q_D(Receiver);
  if (d->refusedOffThread("clearError")) return;
  d->setLastError(Error());
}
QString Receiver::errorString() const {
  Q_D(const Receiver);
  // Number 0 stands for no error, which is what clearError() puts back.
  return d->lastError.number() == 0 ? QString() : d->lastError.toString();
}

// Closed devices, remotes and ports part ways here: a remote goes to openRemote(), anything else
// becomes a local opening whose outcome arrives in opened(). The future is finished there, after
// the state has changed.
QFuture<void> Receiver::open() {
  Q_D(Receiver);
  ReceiverPrivate::Spec open = spec("open", 0);
  open.needsOpen = false;
  // Off the owner's thread request() refuses before it looks at the write, so an empty one serves.
  // Returning here keeps the steps below from touching the private half.
  if (!d->onOwnerThread()) return d->request<void>(open, {});
  if (d->device.trimmed().isEmpty()) {
    open.invalid = QStringLiteral("No device is set");
    return d->request<void>(open, {});
  }
  d->stopAwaitingReturn();
  if (qt::RemoteLink::kindOf(d->device) != qt::RemoteLink::Kind::Serial) return d->openRemote();
  d->remoteOpen = false;
  // A number the control refuses would leave it on the port it had: nothing is opened.
  bool number = false;
  const int n = d->device.trimmed().toInt(&number);
  // "0" and "40000" are refused, "1" to "32767" go on. This comes before Opening is set, so a
  // refused number announces no state change.
  if (number && (n < 1 || n > 32767)) {
    const Error refused(Error::InvalidPortNumber,
                        QStringLiteral("Invalid port number %1: ports count from 1").arg(n),
                        QStringLiteral("open"));
    return d->refuse<void>(refused);
  }
  d->watchTimer->stop();
  d->pending.forgetLate();
  // Set before the request is made, so that requests following right after open() are accepted and
  // wait for the port.
  d->setState(Opening);
  // The request about to be made is the next one: the opening reports back under its id.
  const quint64 id = d->pending.nextId();
  return d->request<void>(open, d->openWrite(false, id));
}

// Ends the connection and forgets what a reconnect or an activation would have applied. The order
// matters: waiting requests are cancelled before the close itself is registered, or it would be
// cancelled along with them.
QFuture<void> Receiver::close() {
  Q_D(Receiver);
  ReceiverPrivate::Spec close = spec("close", 0);
  close.needsOpen = false;
  if (!d->onOwnerThread()) return d->request<void>(close, {});
  d->stopAwaitingReturn();
  // Without this, a later reconnect would bring back the power, channel, muting and monitoring of
  // a connection that was closed on purpose.
  d->restorePowerUp = d->restoreTune = d->restoreMute = d->restoreMonitor = nullptr;
  d->wantedChannel = NoChannel;
  d->wantedMuted.reset();
  d->cancelAll(QStringLiteral("The port was closed"));
  d->setState(Closed);
  d->resetReportedState();
  // A closed Receiver is not active. setActive(false) relies on this to change the property and
  // emit its signal.
  if (d->active) {
    d->active = false;
    emit activeChanged();
  }
  // The flag is cleared along with the test, so later requests go to the local control again.
  if (std::exchange(d->remoteOpen, false)) {
    // A remote's client disconnects; the remote's port stays as it is, for its other clients.
    d->remote->close();
    close.sent = false;
    QFuture<void> done = d->request<void>(close, {});
    // With nothing sent, no outcome will come, so the request is fulfilled by hand. Its id is the
    // one just used: if it was registered as 7, nextId() now gives 8, and 8 - 1 is 7.
    d->pending.fulfil(d->pending.nextId() - 1);
    return done;
  }
  // Sent whatever the state was, since needsOpen is off: closing a closed receiver succeeds or
  // fails as the control decides.
  return d->request<void>(close, qt::callOf(dispid::CloseXM));
}

QFuture<PowerUpReply> Receiver::powerUp(int channelLabelSize, int categoryLabelSize,
                                        int artistTitleSize, int radioType,
                                        CompatibilityBytes compatibility) {
  return powerUp(std::chrono::milliseconds(replyTimeout()), channelLabelSize, categoryLabelSize,
                 artistTitleSize, radioType, compatibility);
}

QFuture<PowerUpReply> Receiver::powerUp(std::chrono::milliseconds timeout, int channelLabelSize,
                                        int categoryLabelSize, int artistTitleSize, int radioType,
                                        CompatibilityBytes compatibility) {
  Q_D(Receiver);
  auto s = spec("powerUp", eventid::respPoweredOn, timeout);
  s.invalid = firstNonByte({{"channelLabelSize", channelLabelSize},
                            {"categoryLabelSize", categoryLabelSize},
                            {"artistTitleSize", artistTitleSize},
                            {"radioType", radioType}});
  // Recorded when asked, not when answered, so a connection lost before the reply still has the
  // power-up repeated. Invalid arguments are not recorded, and another thread may not write this
  // member.
  if (s.invalid.isEmpty() && d->onOwnerThread())
    d->restorePowerUp = [=, this] {
      powerUp(channelLabelSize, categoryLabelSize, artistTitleSize, radioType, compatibility);
    };
  // Automation's true is -1, all bits set, hence the -1 and 0 for the flag.
  return d->request<PowerUpReply>(
      s,
      qt::callOf(dispid::PowerUpXM,
                 {i2(channelLabelSize), i2(categoryLabelSize), i2(artistTitleSize), i2(radioType),
                  Variant::boolean(
                      compatibility == CompatibilityBytes::SendCompatibilityBytes ? -1 : 0)}));
}

QFuture<void> Receiver::powerDown(PowerSave powerSave) {
  return powerDown(std::chrono::milliseconds(replyTimeout()), powerSave);
}

QFuture<void> Receiver::powerDown(std::chrono::milliseconds timeout, PowerSave powerSave) {
  Q_D(Receiver);
  // Dropped at once, whatever becomes of the request, so that a reconnect does not power up a
  // receiver that was asked to go off.
  if (d->onOwnerThread()) d->restorePowerUp = nullptr;
  return d->request<void>(
      spec("powerDown", eventid::respPoweredOff, timeout),
      qt::callOf(dispid::PowerDownXM,
                 {Variant::boolean(powerSave == PowerSave::PowerSaveOn ? -1 : 0)}));
}

QFuture<TuneReply> Receiver::tune(int channel, int method, int audioData, int programType,
                                  int routing) {
  return tune(std::chrono::milliseconds(replyTimeout()), channel, method, audioData, programType,
              routing);
}

QFuture<TuneReply> Receiver::tune(std::chrono::milliseconds timeout, int channel, int method,
                                  int audioData, int programType, int routing) {
  Q_D(Receiver);
  auto s = spec("tune", eventid::respChannelChanged, timeout);
  // The reply must name this channel, so a change to another one does not fulfil the request.
  s.reply.match = qt::Expectation::Channel;
  s.reply.value = channel;
  s.invalid = firstNonByte({{"channel", channel},
                            {"method", method},
                            {"audioData", audioData},
                            {"programType", programType},
                            {"routing", routing}});
  // The closure keeps the full argument list but not the deadline; a repeat goes through the
  // overload that uses replyTimeout.
  if (s.invalid.isEmpty() && d->onOwnerThread())
    d->restoreTune = [=, this] { tune(channel, method, audioData, programType, routing); };
  return d->request<TuneReply>(
      s, qt::callOf(dispid::ChangeChannelXM,
                    {i2(channel), i2(method), i2(audioData), i2(programType), i2(routing)}));
}

QFuture<bool> Receiver::setMuted(bool muted) {
  return setMuted(std::chrono::milliseconds(replyTimeout()), muted);
}

QFuture<bool> Receiver::setMuted(std::chrono::milliseconds timeout, bool muted) {
  Q_D(Receiver);
  // No validity check is needed, as both values of a bool are allowed.
  if (d->onOwnerThread()) d->restoreMute = [=, this] { setMuted(muted); };
  auto s = spec("setMuted", eventid::respMuteSet, timeout);
  // Matched by the resulting state, so a reply about unmuting does not answer a request to mute.
  // The expected 1 or 0 is separate from the Mute or UnMute constant the control takes as its
  // argument.
  s.reply.match = qt::Expectation::State;
  s.reply.value = muted ? 1 : 0;
  return d->request<bool>(s,
                          qt::callOf(dispid::SetMuteXM, {Variant(int32_t{muted ? Mute : UnMute})}));
}

QFuture<ChannelInfo> Receiver::requestChannelInfo(int channel, bool next, int programType) {
  return requestChannelInfo(std::chrono::milliseconds(replyTimeout()), channel, next, programType);
}

QFuture<ChannelInfo> Receiver::requestChannelInfo(std::chrono::milliseconds timeout, int channel,
                                                  bool next, int programType) {
  Q_D(Receiver);
  auto s = spec("requestChannelInfo", eventid::respChannelInfo, timeout);
  // With next, the answer is about a channel other than the one passed: asking for the one after 8
  // cannot be matched by 8 itself. Without it, the reply has to name the channel.
  s.reply.match = next ? qt::Expectation::After : qt::Expectation::Channel;
  s.reply.value = channel;
  s.invalid = firstNonByte({{"channel", channel}, {"programType", programType}});
  return d->request<ChannelInfo>(
      s, qt::callOf(dispid::GetChannelInformationXM,
                    {i2(channel), Variant::boolean(next ? -1 : 0), i2(programType)}));
}

QFuture<ExtendedChannelInfo> Receiver::requestExtendedChannelInfo(int channel) {
  return requestExtendedChannelInfo(std::chrono::milliseconds(replyTimeout()), channel);
}

QFuture<ExtendedChannelInfo> Receiver::requestExtendedChannelInfo(std::chrono::milliseconds timeout,
                                                                  int channel) {
  Q_D(Receiver);
  auto s = spec("requestExtendedChannelInfo", eventid::respExtendedChannelInfo, timeout);
  // Set as asked instead of as a value to match; the fulfilled hook in the constructor uses it to
  // file the reply under its channel.
  s.reply.asked = channel;
  s.invalid = firstNonByte({{"channel", channel}});
  return d->request<ExtendedChannelInfo>(
      s, qt::callOf(dispid::GetExtendedChannelInformationXM, {i2(channel)}));
}

QFuture<int> Receiver::monitor(int channel, MonitorLabels labels) {
  return monitor(std::chrono::milliseconds(replyTimeout()), channel, labels);
}

QFuture<int> Receiver::monitor(std::chrono::milliseconds timeout, int channel,
                               MonitorLabels labels) {
  Q_D(Receiver);
  auto s = spec("monitor", eventid::respLabelChangeMonitored, timeout);
  s.reply.match = qt::Expectation::Channel;
  s.reply.value = channel;
  s.invalid = firstNonByte({{"channel", channel}});
  if (s.invalid.isEmpty() && d->onOwnerThread()) {
    // An empty set of labels ends the monitoring, so there is nothing left for a reconnect to
    // repeat.
    if (labels)
      d->restoreMonitor = [=, this] { monitor(channel, labels); };
    else
      d->restoreMonitor = nullptr;
  }
  // These switches go out as 16-bit numbers, 1 or 0, not as automation booleans.
  auto on = [labels](MonitorLabel l) { return i2(labels.testFlag(l) ? 1 : 0); };
  return d->request<int>(s, qt::callOf(dispid::MonitorLabelChangeXM,
                                       {i2(channel), on(ServiceLabels), on(ProgramLabels),
                                        on(InfoLabels), on(ExtendedInfoLabels)}));
}

QFuture<QString> Receiver::requestRadioId() {
  return requestRadioId(std::chrono::milliseconds(replyTimeout()));
}

QFuture<QString> Receiver::requestRadioId(std::chrono::milliseconds timeout) {
  Q_D(Receiver);
  return d->request<QString>(spec("requestRadioId", eventid::respRadioID, timeout),
                             callWithoutArguments(dispid::GetRadioIDXM));
}

QFuture<ChipsetInfo> Receiver::requestChipsetInfo() {
  return requestChipsetInfo(std::chrono::milliseconds(replyTimeout()));
}

QFuture<ChipsetInfo> Receiver::requestChipsetInfo(std::chrono::milliseconds timeout) {
  Q_D(Receiver);
  return d->request<ChipsetInfo>(spec("requestChipsetInfo", eventid::respGetChipsetInfo, timeout),
                                 callWithoutArguments(dispid::GetChipsetInformation));
}

QFuture<QList<ChannelInfo>> Receiver::lineup() {
  Q_D(Receiver);
  // lineup() does not pass through request(), so it makes the thread check itself.
  if (!d->onOwnerThread())
    return d->refuse<QList<ChannelInfo>>(ReceiverPrivate::wrongThread(QStringLiteral("lineup")));
  return d->keeping.lineup();
}

void Receiver::watchSignalQuality(std::chrono::milliseconds interval) {
  Q_D(Receiver);
  if (d->refusedOffThread("watchSignalQuality")) return;
  d->keeping.watchSignal(interval);
}

std::chrono::milliseconds Receiver::signalQualityInterval() const {
  Q_D(const Receiver);
  return d->keeping.signalInterval();
}

QFuture<SignalQuality> Receiver::requestSignalQuality() {
  return requestSignalQuality(std::chrono::milliseconds(replyTimeout()));
}

QFuture<SignalQuality> Receiver::requestSignalQuality(std::chrono::milliseconds timeout) {
  Q_D(Receiver);
  return d->request<SignalQuality>(
      spec("requestSignalQuality", eventid::respExtendedSignalQuality, timeout),
      callWithoutArguments(dispid::GetSignalInformationXM));
}

QFuture<void> Receiver::sendCommand(const QString& hex, Framing framing) {
  Q_D(Receiver);
  // No event answers a raw command; the future says that it was written, not that the receiver
  // obeyed.
  auto s = spec("sendCommand", 0);
  if (!isHexText(hex))
    s.invalid = QStringLiteral(
                    "\"%1\" is no hex text: pieces of hex digits, each 0-255, separated by "
                    "spaces")
                    .arg(hex);
  return d->request<void>(
      s, qt::callOf(framing == Framing::Framed ? dispid::SendCommand
                                               : dispid::SendRawCommandWithOutHeadAndTailAsHex,
                    {Variant(hex.toStdString())}));
}

QFuture<ProgressInfo> Receiver::requestProgressInfo(int lowestToRegister) {
  Q_D(Receiver);
  auto s = spec("requestProgressInfo", eventid::ProgressInformation);
  // Can be asked without an open port, though it names an event as its reply. It has no overload
  // with a deadline, so replyTimeout applies.
  s.needsOpen = false;
  return d->request<ProgressInfo>(
      s, qt::callOf(dispid::GetProgressInformation, {i2(lowestToRegister)}));
}

// The former names, exported for the hosts built against them.
QFuture<ChannelInfo> Receiver::channelInfo(int channel, bool next, int programType) {
  return requestChannelInfo(channel, next, programType);
}
QFuture<ChannelInfo> Receiver::channelInfo(std::chrono::milliseconds timeout, int channel,
                                           bool next, int programType) {
  return requestChannelInfo(timeout, channel, next, programType);
}
QFuture<ExtendedChannelInfo> Receiver::extendedChannelInfo(int channel) {
  return requestExtendedChannelInfo(channel);
}
QFuture<ExtendedChannelInfo> Receiver::extendedChannelInfo(std::chrono::milliseconds timeout,
                                                           int channel) {
  return requestExtendedChannelInfo(timeout, channel);
}
QFuture<ChipsetInfo> Receiver::chipsetInfo() {
  return requestChipsetInfo();
}
QFuture<ChipsetInfo> Receiver::chipsetInfo(std::chrono::milliseconds timeout) {
  return requestChipsetInfo(timeout);
}
QFuture<ProgressInfo> Receiver::progressInformation(int lowestToRegister) {
  return requestProgressInfo(lowestToRegister);
}

QFuture<void> Receiver::addEventSink(EventSink* sink) {
  Q_D(Receiver);
  auto s = spec("addEventSink", 0);
  s.needsOpen = false;
  ReceiverPrivate::Write add;
  // The job runs later, on the control's thread, with the raw pointer: the sink has to live at
  // least until then.
  add.inProcess = [c = d->control, sink](Component&) {
    c->addExtraSink(sink);
    return QVariant();
  };
  return d->request<void>(s, add);
}

QFuture<void> Receiver::removeEventSink(EventSink* sink) {
  Q_D(Receiver);
  auto s = spec("removeEventSink", 0);
  s.needsOpen = false;
  ReceiverPrivate::Write remove;
  // The removal takes effect when the job runs, so wait for the future before destroying the sink;
  // until then the control may still hold it.
  remove.inProcess = [c = d->control, sink](Component&) {
    c->removeExtraSink(sink);
    return QVariant();
  };
  return d->request<void>(s, remove);
}

QFuture<QVariant> Receiver::call(const QString& member, const QVariantList& args) {
  Q_D(Receiver);
  auto s = spec("call", 0);
  // Members are reachable on a closed receiver too, and the future carries whatever the member
  // returns.
  s.needsOpen = false;
  return d->request<QVariant>(s, qt::callNamed(member, args));
}

void Receiver::postToControl(std::function<void(Component*)> job) {
  Q_D(Receiver);
  // A remote's receiver has its control in the remote's process, not this one.
  d->control->post([c = d->control, remote = d->remoteOpen, job = std::move(job)] {
    job(remote ? nullptr : c->component());
  });
}

// Rethrows to learn the type: an Error passes unchanged, a control's Failure keeps its number, and
// other exceptions become InvalidArgument with their text, or with a fixed one when they have
// none.
Error Receiver::errorOf(std::exception_ptr failure) {
  const QString source = QStringLiteral("runOnControlThread");
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return e;
  } catch (const Failure& f) {
    return failureError(f, source);
  } catch (const std::exception& e) {
    return Error(Error::InvalidArgument, QString::fromUtf8(e.what()), source);
  } catch (...) {
  }
  return Error(Error::InvalidArgument, QStringLiteral("The job failed"), source);
}

void Receiver::connectNotify(const QMetaMethod& signal) {
  Q_D(Receiver);
  // A connection made while the private half is still being built has nothing to count in yet.
  if (!d) return;
  if (signal == QMetaMethod::fromSignal(&Receiver::eventRaised)) {
    // The first connection switches the event on at the control; further ones just raise the
    // count, so that disconnectNotify() knows when the last has gone.
    if (d->namedConnections++ == 0) d->control->setNamedWanted(true);
  } else if (const int32_t id = qt::optionalEventOf(signal)) {
    if (d->connections[id]++ == 0) d->control->setWanted(id, true);
  }
}

void Receiver::disconnectNotify(const QMetaMethod& signal) {
  Q_D(Receiver);
  // After shutdown() the control is gone, and connections may still be taken down.
  if (!d || !d->control) return;
  // An invalid method is a disconnect of everything.
  if (!signal.isValid()) {
    d->namedConnections = 0;
    d->control->setNamedWanted(isSignalConnected(QMetaMethod::fromSignal(&Receiver::eventRaised)));
    for (int32_t id = 1; id <= eventid::ControlError; ++id) {
      d->connections[id] = 0;
      d->control->setWanted(id, false);
    }
    return;
  }
  if (signal == QMetaMethod::fromSignal(&Receiver::eventRaised)) {
    // The count is kept from going below zero, because a disconnect of everything may have set it
    // to 0 before.
    if (d->namedConnections > 0 && --d->namedConnections == 0) d->control->setNamedWanted(false);
  } else if (const int32_t id = qt::optionalEventOf(signal)) {
    if (d->connections[id] > 0 && --d->connections[id] == 0) d->control->setWanted(id, false);
  }
}

}  // namespace corvane
