// SPDX-License-Identifier: MIT
#include "control/xmcontrol.h"

#include "comm/mscomm.h"

namespace corvane {

namespace modResponse {
thread_local XMControl* gXMControl = nullptr;
}

XMControl::XMControl() : comm_(createMSComm()) {
  comm_->setOnComm([this] { onComm(); });
}

XMControl::~XMControl() {
  // gXMControl must never outlive the instance it names, whatever the host forgot to deliver.
  if (gXMControl == this) gXMControl = nullptr;
}

void XMControl::RaiseControlError(Variant& Number, Variant& Description, Variant& Source) {
  raiseEvent(eventid::ControlError, {&Number, &Description, &Source});
}

void XMControl::report(const Failure& failure, std::string_view sourceText) {
  Variant number(failure.number());
  Variant description(failure.description());
  Variant src{std::string(sourceText)};
  RaiseControlError(number, description, src);
}

ResumeNext XMControl::resumeNext(const char* fixedSource) {
  return ResumeNext([](void* self, const char* text,
                       const Failure& f) { static_cast<XMControl*>(self)->report(f, text); },
                    this, fixedSource);
}

void reportOnLive(const Failure& failure, std::string_view sourceText) {
  if (gXMControl) gXMControl->report(failure, sourceText);
}

ResumeNext liveResumeNext(const char* fixedSource) {
  return ResumeNext([](void*, const char* text, const Failure& f) { reportOnLive(f, text); },
                    nullptr, fixedSource);
}

}  // namespace corvane
