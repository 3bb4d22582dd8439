// SPDX-License-Identifier: MIT
#include "control/xmcontrol.h"

#include "comm/mscomm.h"
#include "control/xmcontrol_internal.h"

namespace corvane {

namespace modResponse {
// Joins XMControl to its private half, which holds the serial component and the event sinks, and
// turns failures into ControlError events. A failure caught by a ResumeNext goes through report
// and RaiseControlError to the advised sinks. Code without a control at hand reports through
// gXMControl, which is separate for each thread.
thread_local LiveInstance gXMControl;
}

XMControlPrivate::XMControlPrivate(XMControl& control) : q_(control), comm_(createMSComm()) {
  comm_->setOnComm([this] { onComm(); });
}

XMControlPrivate::~XMControlPrivate() = default;

XMControl::XMControl() : d_(std::make_unique<XMControlPrivate>(*this)) {}

XMControl::~XMControl() {
  // gXMControl must never outlive the instance it names, whatever the host forgot to deliver.
  if (gXMControl == this) gXMControl = nullptr;
}

void XMControl::advise(EventSink* sink) {
  d_->events_.advise(sink);
}

void XMControl::unadvise(EventSink* sink) {
  d_->events_.unadvise(sink);
}

void XMControlPrivate::RaiseControlError(Variant& Number, Variant& Description, Variant& Source) {
  raiseEvent(eventid::ControlError, {&Number, &Description, &Source});
}

void XMControlPrivate::report(const Failure& failure, std::string_view sourceText) {
  Variant number(failure.number());
  Variant description(failure.description());
  Variant src{std::string(sourceText)};
  RaiseControlError(number, description, src);
}

// The lambda captures nothing and gets this object through the void pointer, so the result must
// not outlive it.
ResumeNext XMControlPrivate::resumeNext(const char* fixedSource) {
  return ResumeNext([](void* self, const char* text,
                       const Failure& f) { static_cast<XMControlPrivate*>(self)->report(f, text); },
                    this, fixedSource);
}

// With no live control on the calling thread, the failure is dropped silently.
void reportOnLive(const Failure& failure, std::string_view sourceText) {
  if (gXMControl) gXMControl->report(failure, sourceText);
}

// Looks gXMControl up when a failure is reported, not when the ResumeNext is made.
ResumeNext liveResumeNext(const char* fixedSource) {
  return ResumeNext([](void*, const char* text, const Failure& f) { reportOnLive(f, text); },
                    nullptr, fixedSource);
}

}  // namespace corvane
