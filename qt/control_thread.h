// SPDX-License-Identifier: MIT
#pragma once
// The control's side of a Receiver.
//
// The control keeps its module state per thread and raises every event synchronously on the
// thread that runs its serial port, so each Receiver gives its control a thread of its own.
// Everything that touches the control happens here: its creation by ProgID, every call, its
// events. What the Receiver's thread must learn goes through one outbox, in the order it
// happened, and is drained there in one go per turn of its loop: a stream of events costs one
// cross-thread post per batch, not one per byte.

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "automation/component.h"
#include "automation/events.h"
#include "qt/receiver.h"

namespace corvane::qt {

// Closures from the control's thread, run in order on the Receiver's thread. Pushed only on
// the control's thread, they gather there without a lock and cross over as one batch when
// that thread is about to wait, or every kBatch items while it is busy.
class ControlListener;
class Outbox {
 public:
  Outbox(QObject* receiverSide, ControlListener& listener)
      : receiverSide_(receiverSide), listener_(listener) {}
  void push(std::function<void()> item) { gather({0, QVariant(), std::move(item)}); }
  // An event's typed value for ControlListener::controlEvent; the common case goes without
  // a closure.
  void pushEvent(int32_t id, QVariant typed) { gather({id, std::move(typed), {}}); }
  // Hands what gathered to the Receiver's thread; on the control's thread.
  void flush();

 private:
  static constexpr size_t kBatch = 256;
  struct Item {
    int32_t event = 0;
    QVariant typed;
    std::function<void()> call;
  };
  void gather(Item item);
  void drain();

  QObject* receiverSide_;
  ControlListener& listener_;
  std::vector<Item> gathered_;  // the control's thread only
  std::mutex mutex_;
  std::vector<Item> items_;
};

// The control's current values, as its accessors give them after an event.
struct Snapshot {
  int channel = 0;
  QString channelName, genre, artist, title, radioId, songStart, songEnd;
  int songTotalSeconds = 0;
  bool muted = false;
};

// What the control's thread tells the Receiver; called on the Receiver's thread.
class ControlListener {
 public:
  virtual ~ControlListener() = default;
  virtual void controlEvent(int32_t id, const QVariant& typed) = 0;
  virtual void controlEventNamed(const QString& name, const QVariantMap& params) = 0;
  // The control's values after `events`, which come with them, in order.
  virtual void controlState(const Snapshot& state,
                            const std::vector<std::pair<int32_t, QVariant>>& events) = 0;
};

class ControlThread : public QObject, private EventSink {
 public:
  ControlThread(Outbox& outbox, ControlListener& listener);
  ~ControlThread() override;

  // On the control's thread: creates the control by ProgID, or keeps why it could not.
  void createControl();
  // On the control's thread: ends the control.
  void endControl();

  Component* component() const { return component_.get(); }
  // Why the control could not be created (number 0 when it was).
  const Error& creationError() const { return creationError_; }
  Outbox& outbox() { return outbox_; }

  // Runs a job on the control's thread, in the order posted.
  void post(std::function<void()> job);

  // Port numbers to devices for this thread, through the control's library; false when the
  // library offers no mapping.
  bool mapPort(int16_t port, const QString& device);
  QString deviceOfPort(int16_t port) const;

  // Which events the Receiver's side wants beyond those it always needs (bit = event id).
  void setWanted(int32_t id, bool wanted);
  void setNamedWanted(bool wanted) { namedWanted_ = wanted; }

  // While set, ControlError reports are collected here; `forward` says whether they also go
  // to the Receiver.
  void captureErrors(std::vector<Error>* into, bool forward) {
    capture_ = into;
    forwardCaptured_ = forward;
  }

  void addExtraSink(EventSink* sink);
  void removeExtraSink(EventSink* sink);

 private:
  void onEvent(int32_t id, VariantRefs params) override;
  void scheduleSnapshot();
  Snapshot snapshot();

  Outbox& outbox_;
  ControlListener& listener_;
  std::unique_ptr<Component> component_;
  Error creationError_;
  PortMapper mapper_ = nullptr;
  PortResolver resolver_ = nullptr;
  std::atomic<uint64_t> wanted_{0};
  std::atomic<bool> namedWanted_{false};
  std::vector<EventSink*> extraSinks_;
  std::vector<Error>* capture_ = nullptr;
  bool forwardCaptured_ = true;
  bool snapshotDue_ = false;
  std::vector<std::pair<int32_t, QVariant>> held_;  // events that wait for the snapshot due
};

}  // namespace corvane::qt
