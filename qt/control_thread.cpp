// SPDX-License-Identifier: MIT
#include "qt/control_thread.h"

#include <dlfcn.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <iterator>
#include <string>

#include "automation/dispatch.h"
#include "automation/failure.h"
#include "automation/property_bag.h"
#include "control/xmcontrol.h"
#include "host/loader.h"
#include "host/registry.h"
#include "qt/values.h"

namespace corvane::qt {
namespace {

// Keeps the control on a thread of its own and carries what it reports to the Receiver's thread.
// createControl finds the component by ProgID, looks up its port functions and subscribes to its
// events. onEvent then offers an event to the extra sinks, to an error capture and to the outbox,
// as a typed value, a named map or both. Events that may move stored values also schedule one
// snapshot of the accessors. Outbox gathers items without a lock, hands them over under a mutex
// and drains them in the order gathered.
constexpr const char* kProgId = "Corvane.XMControl";

// Events the Receiver always needs: they answer requests or keep its properties.
constexpr uint64_t bit(int32_t id) {
  // One bit per event id: bit(3) is 8. The shift is defined only for ids 0 to 63, and the 64-bit
  // one keeps ids above 31 from overflowing an int.
  return uint64_t{1} << id;
}
constexpr uint64_t kAlwaysWanted = [] {
  uint64_t bits = 0;
  // The loop takes in each id between the two ends, so an event numbered between them is wanted as
  // well.
  for (int32_t id = eventid::respPoweredOn; id <= eventid::respMonitorSongTime; ++id)
    bits |= bit(id);
  return bits | bit(eventid::ProgressInformation) | bit(eventid::ControlError);
}();
// Events after which the control's stored values may have changed.
constexpr uint64_t kChangesState =
    bit(eventid::respChannelChanged) | bit(eventid::respMuteSet) | bit(eventid::respChannelInfo) |
    bit(eventid::respRadioID) | bit(eventid::respLabelChangeMonitored) |
    bit(eventid::respMonitorChannelName) | bit(eventid::respMonitorChannelGenre) |
    bit(eventid::respMonitorArtistTitle) | bit(eventid::respMonitorSongTime);

// The folder beside this library where an installation (and the build tree) keeps the
// control, so that a host finds it under any prefix without configuration.
std::filesystem::path componentsBesideThisLibrary() {
  Dl_info info{};
  // Its own address makes dladdr name the binary that holds this code, not simply the running
  // program. A failure here or in canonical gives an empty path, which registry() leaves out.
  if (!dladdr(reinterpret_cast<void*>(&componentsBesideThisLibrary), &info) || !info.dli_fname)
    return {};
  std::error_code ec;
  std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return {};
  return self.parent_path() / CORVANE_COMPONENT_SUBDIR;
}

host::ComponentRegistry registry() {
  std::vector<std::filesystem::path> path = host::ComponentRegistry::standard().searchPath();
  if (auto beside = componentsBesideThisLibrary(); !beside.empty()) path.push_back(beside);
  return host::ComponentRegistry(std::move(path));
}

// A Variant that turns back into text, or an empty text ("-1" marks nothing stored).
QString storedText(const Variant& v) {
  const QVariant value = toQVariant(v);
  // The number -1 is caught by its type here, the text "-1" after trimming below, so " -1 " also
  // comes back empty.
  if (v.type() == VarType::I2 && v.i2() == -1) return {};
  QString s = value.toString().trimmed();
  return s == QLatin1String("-1") ? QString() : s;
}

}  // namespace

void Outbox::gather(Item item) {
  gathered_.push_back(std::move(item));
  if (gathered_.size() >= kBatch) flush();
}

void Outbox::flush() {
  if (gathered_.empty()) return;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    // An empty items_ means no drain is on its way, so this flush must post one. Otherwise the
    // drain already queued takes these items too: flushes of 256 and 10 items before the
    // Receiver's turn cost one post and run as 266 in order.
    first = items_.empty();
    if (first)
      items_.swap(gathered_);
    else
      std::move(gathered_.begin(), gathered_.end(), std::back_inserter(items_));
  }
  gathered_.clear();
  if (first)
    QMetaObject::invokeMethod(
        receiverSide_, [this] { drain(); }, Qt::QueuedConnection);
}

void Outbox::drain() {
  std::vector<Item> now;
  {
    // The swap lets the listener run without the lock, so the control's thread can flush
    // meanwhile. That flush finds items_ empty and posts a new drain.
    std::lock_guard lock(mutex_);
    now.swap(items_);
  }
  for (Item& item : now) {
    if (item.call)
      item.call();
    else
      listener_.controlEvent(item.event, item.typed);
  }
}

ControlThread::ControlThread(Outbox& outbox, ControlListener& listener)
    : outbox_(outbox), listener_(listener) {}

ControlThread::~ControlThread() = default;

// Must run on the control's thread, since instance() gives the dispatcher of the calling thread. A
// failure is not thrown on: component_ ends up null and creationError_ holds the reason.
void ControlThread::createControl() {
  // Whatever gathered goes over before this thread waits, so nothing lingers.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { outbox_.flush(); });
  try {
    const host::ComponentRegistry components = registry();
    const host::Registration reg = components.find(kProgId);
    component_ = host::createComponent(kProgId, reg);
    mapper_ = reinterpret_cast<PortMapper>(host::findComponentSymbol(reg, kPortMapperSymbol));
    resolver_ = reinterpret_cast<PortResolver>(host::findComponentSymbol(reg, kPortResolverSymbol));
    // A control on a thread of its own shows no splash, and a host has no form to show it on.
    PropertyBag stored;
    stored.write("ShowSplashOnInit", Variant(false), Variant());
    component_->ReadProperties(stored);
    component_->advise(this);
  } catch (const Failure& f) {
    component_.reset();
    creationError_ = Error(Error::CannotCreateControl, QString::fromStdString(f.description()),
                           QStringLiteral("Receiver"));
  } catch (const std::exception& e) {
    component_.reset();
    creationError_ =
        Error(Error::CannotCreateControl, QString::fromUtf8(e.what()), QStringLiteral("Receiver"));
  }
}

void ControlThread::endControl() {
  if (!component_) return;
  // Unsubscribed first, so that what CloseXM and Terminate raise no longer arrives here. A failing
  // CloseXM is swallowed because Terminate and the release must still follow.
  component_->unadvise(this);
  try {
    invoke(*component_, dispid::CloseXM);
  } catch (...) {
  }
  component_->Terminate();
  component_.reset();
}

void ControlThread::post(std::function<void()> job) {
  // Queued even when called on this very thread, so the job waits for a later turn;
  // scheduleSnapshot depends on that.
  QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

bool ControlThread::mapPort(int16_t port, const QString& device) {
  if (!mapper_) return false;
  const QByteArray path = QFile::encodeName(device);
  mapper_(port, path.isEmpty() ? nullptr : path.constData());
  return true;
}

QString ControlThread::deviceOfPort(int16_t port) const {
  if (!resolver_) return {};
  // The call without a buffer gives the length, the second fills the text. The size passed counts
  // the terminator too: a length of 12 is passed as 13.
  std::string path(resolver_(port, nullptr, 0), '\0');
  resolver_(port, path.data(), path.size() + 1);
  return QFile::decodeName(QByteArray::fromStdString(path));
}

void ControlThread::setWanted(int32_t id, bool wanted) {
  // Ids outside the mask have no bit and are ignored. The atomic operations below change one bit
  // and keep the others while onEvent reads the mask.
  if (id < 0 || id >= 64) return;
  if (wanted)
    wanted_.fetch_or(bit(id));
  else
    wanted_.fetch_and(~bit(id));
}

void ControlThread::addExtraSink(EventSink* sink) {
  if (sink && std::find(extraSinks_.begin(), extraSinks_.end(), sink) == extraSinks_.end())
    extraSinks_.push_back(sink);
}

void ControlThread::removeExtraSink(EventSink* sink) {
  std::erase(extraSinks_, sink);
}

void ControlThread::onEvent(int32_t id, VariantRefs params) {
  if (!extraSinks_.empty()) {
    // A sink may disconnect itself or another while it runs.
    const std::vector<EventSink*> now = extraSinks_;
    for (EventSink* sink : now)
      if (std::find(extraSinks_.begin(), extraSinks_.end(), sink) != extraSinks_.end())
        sink->onEvent(id, params);
  }
  if (id == eventid::ControlError && capture_) {
    capture_->push_back(controlError(params));
    if (!forwardCaptured_) return;
  }
  if (kChangesState & bit(id)) scheduleSnapshot();
  if ((kAlwaysWanted | wanted_.load(std::memory_order_relaxed)) & bit(id)) {
    // Behind a snapshot due, events wait for it: the Receiver's properties are then up to
    // date before any event's signal or reply is seen.
    if (snapshotDue_)
      held_.emplace_back(id, typedEvent(id, params));
    else
      outbox_.pushEvent(id, typedEvent(id, params));
  }
  if (namedWanted_.load(std::memory_order_relaxed) && component_) {
    const EventInfo* info = findEvent(component_->events(), id);
    QString name = info ? QString::fromStdString(info->name) : QString::number(id);
    QVariantMap named = namedParams(component_->events(), id, params);
    outbox_.push([this, name = std::move(name), named = std::move(named)] {
      listener_.controlEventNamed(name, named);
    });
  }
}

// The control stores what an event brought only after the event returns: read it on the next
// turn of this thread's loop, once for a burst of events.
void ControlThread::scheduleSnapshot() {
  if (snapshotDue_) return;
  snapshotDue_ = true;
  post([this] {
    snapshotDue_ = false;
    std::vector<std::pair<int32_t, QVariant>> events;
    events.swap(held_);
    if (!component_) return;
    Snapshot s = snapshot();
    outbox_.push([this, s = std::move(s), events = std::move(events)] {
      listener_.controlState(s, events);
    });
  });
}

Snapshot ControlThread::snapshot() {
  auto get = [this](int32_t id) {
    try {
      // An accessor that fails leaves an empty Variant, so the other values are still read.
      return invoke(*component_, id);
    } catch (const Failure&) {
      return Variant();
    }
  };
  Snapshot s;
  const QVariant channel = toQVariant(get(dispid::getCurrentChannelNumber));
  s.channel = channel.toInt();
  s.channelName = storedText(get(dispid::getCurrentChannelName));
  s.genre = storedText(get(dispid::getCurrentGenre));
  s.artist = storedText(get(dispid::getCurrentArtist));
  s.title = storedText(get(dispid::getCurrentTitle));
  s.radioId = storedText(get(dispid::getCurrentRadioID));
  s.songStart = storedText(get(dispid::getCurrentSongStartTime));
  s.songEnd = storedText(get(dispid::getCurrentSongEndTime));
  s.songTotalSeconds = std::max(0, toQVariant(get(dispid::getCurrentSongTotalSec)).toInt());
  s.muted = toQVariant(get(dispid::getCurrentMuted)).toBool();
  return s;
}

}  // namespace corvane::qt
