// SPDX-License-Identifier: MIT
#pragma once
// The library's half of XMControl, not part of what hosts see: the raising routines, the
// report routines, the serial component MSComm1, and the module state through which code
// outside the class reaches the live instance.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "automation/events.h"
#include "automation/failure.h"
#include "automation/resume.h"
#include "control/xmcontrol.h"

namespace corvane {

class MSComm;

class XMControlPrivate {
 public:
  explicit XMControlPrivate(XMControl& control);
  ~XMControlPrivate();
  XMControlPrivate(const XMControlPrivate&) = delete;
  XMControlPrivate& operator=(const XMControlPrivate&) = delete;

  // The instance this half belongs to, and the half of an instance.
  XMControl& control() { return q_; }
  static XMControlPrivate& of(XMControl& control) { return *control.d_; }

  void RaiseControlError(Variant& Number, Variant& Description, Variant& Source);
  // Reports a failure under a procedure's source text on this instance.
  void report(const Failure& failure, std::string_view sourceText);
  // A resume-next helper that reports on this instance under one of the fixed source texts,
  // which it keeps rather than copies.
  ResumeNext resumeNext(const char* fixedSource);

  // The raising routines: raise the event, then store into RadioState where they do.
  void RaiseRespPoweredOn(Variant& XMID, Variant& RX_Version, Variant& RX_Date,
                          Variant& CBM_Version, Variant& CBM_Date, Variant& LastDoing,
                          Variant& LastAudioService);
  void RaiseRespGetChipsetInfo(Variant& CBM_Version, Variant& CBM_Date, Variant& XMSTK_Version,
                               Variant& XMSTK_Date, Variant& SDEC_Version, Variant& SDEC_Date);
  void RaiseRespPoweredOff();
  void RaiseRespChannelChanged(Variant& ChannelNumber, Variant& Conflict, Variant& Channel1,
                               Variant& Channel2);
  void RaiseRespMuteSet(Variant& Muted);
  void RaiseRespExtendedChannelInfo(Variant& ExtendedArtist, Variant& ExtendedTitle);
  void RaiseRespChannelInfo(Variant& ChannelNumber, Variant& ChannelName, Variant& Genre,
                            Variant& Artist, Variant& Title, Variant& RadioID);
  void RaiseRespRadioID(Variant& RadioID);
  // The 21 values of respExtendedSignalQuality, in event order.
  void RaiseRespExtendedSignalQuality(std::span<Variant* const> values);
  void RaiseRespLabelChangeMonitored(Variant& ChannelNumber);
  void RaiseRespMonitorChannelName(Variant& ChannelNumber, Variant& ChannelName);
  void RaiseRespMonitorChannelGenre(Variant& ChannelNumber, Variant& Genre);
  void RaiseRespMonitorArtistTitle(Variant& ChannelNumber, Variant& Artist, Variant& Title);
  void RaiseRespMonitorExtendedArtist(Variant& ChannelNumber, Variant& ExtendedArtist);
  void RaiseRespMonitorExtendedTitle(Variant& ChannelNumber, Variant& ExtendedTitle);
  void RaiseRespMonitorSongTime(Variant& ChannelNumber, Variant& Format, Variant& Progress,
                                Variant& Duration, Variant& Total, Variant& EndTime);
  void RaiseRespActivationIndicated();
  void RaiseRespDeactivationIndicated();
  void RaiseRespFatalError(Variant& RespTemp2);
  void RaiseRespUnknown(Variant& RespTemp2);
  void RaiseRespRAW(Variant& respHEX, Variant& respString, Variant& respINT, Variant& respTYPE);
  void RaiseRespRAWALL(Variant& respHEX);
  void RaiseRespSingle(Variant& respString);

  // Raises any event of __XMControl to every connected sink.
  void raiseEvent(int32_t id, std::initializer_list<Variant*> params) { events_.raise(id, params); }
  void raiseEvent(int32_t id, std::span<Variant* const> params) { events_.raise(id, params); }

  MSComm& MSComm1() { return *comm_; }

 private:
  friend class XMControl;
  void onComm();

  XMControl& q_;
  EventSource events_;
  std::unique_ptr<MSComm> comm_;
};

namespace modResponse {

// What decodeChannelChanged puts in respChannelChanged when the receiver refused the change;
// RaiseRespChannelChanged then keeps the current channel.
inline constexpr const char* kChannelDoesNotExist =
    "Channel Does Not Exist | Could Not Change Channel";
inline constexpr const char* kNotSubscribed =
    "Not Subscribed to Premium Channel | Could Not Change Channel";

}  // namespace modResponse

// The private half of an instance.
inline XMControlPrivate& internals(XMControl& control) {
  return XMControlPrivate::of(control);
}

// ---- Module-level state, one set per thread --------------------------------------------------
namespace modResponse {

// Names the live instance, or none. It is assigned and compared as the instance itself; module
// code reaches the instance's raising and report routines through it.
class LiveInstance {
 public:
  constexpr LiveInstance() = default;
  LiveInstance& operator=(XMControl* control) {
    live_ = control ? &internals(*control) : nullptr;
    return *this;
  }
  LiveInstance& operator=(std::nullptr_t) {
    live_ = nullptr;
    return *this;
  }
  XMControlPrivate* operator->() const { return live_; }
  XMControlPrivate* get() const { return live_; }
  explicit operator bool() const { return live_ != nullptr; }
  XMControl* control() const { return live_ ? &live_->control() : nullptr; }

  friend bool operator==(const LiveInstance& a, const XMControl* b) { return a.control() == b; }
  friend bool operator==(const LiveInstance& a, std::nullptr_t) { return !a.live_; }

 private:
  XMControlPrivate* live_ = nullptr;
};

extern thread_local LiveInstance gXMControl;

}  // namespace modResponse
using modResponse::gXMControl;

// Reports a failure of module code on the live instance; dropped while there is none.
void reportOnLive(const Failure& failure, std::string_view sourceText);
// A resume-next helper for module code, reporting on the live instance under one of the fixed
// source texts. Hot routines set one up per call: it copies and allocates nothing.
ResumeNext liveResumeNext(const char* fixedSource);

}  // namespace corvane
