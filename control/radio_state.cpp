// SPDX-License-Identifier: MIT
#include "control/radio_state.h"

#include "control/xmcontrol.h"

namespace corvane {

namespace modGlobalVar {
// Holds one record per thread of what was last heard, and the accessors that wrap its fields as
// Variants. An accessor reads the record of the thread that calls it, so controls used on one
// thread give the same answers, and a thread that has heard nothing gives empty texts, zeros and
// False.
thread_local RadioStateFields RadioState;
}

using modGlobalVar::RadioState;

Variant XMControl::getCurrentArtist() {
  return Variant(RadioState.CurrentArtist);
}
Variant XMControl::getCurrentTitle() {
  return Variant(RadioState.CurrentTitle);
}
Variant XMControl::getCurrentChannelNumber() {
  return Variant(RadioState.CurrentChannelNumber);
}
Variant XMControl::getCurrentChannelName() {
  return Variant(RadioState.CurrentChannelName);
}
Variant XMControl::getCurrentSongEndTime() {
  return Variant(RadioState.CurrentSongEndTime);
}
Variant XMControl::getCurrentSongTotalTime() {
  return Variant(RadioState.CurrentSongTotalTime);
}
Variant XMControl::getCurrentSongTotalSec() {
  return Variant(RadioState.CurrentSongTotalSec);
}
// Reads the same field as getCurrentSongStartTime, so both names give the same text.
Variant XMControl::getCuttentSongStartTime() {
  return Variant(RadioState.CurrentSongStartTime);
}
Variant XMControl::getCurrentSongStartTime() {
  return Variant(RadioState.CurrentSongStartTime);
}
Variant XMControl::getCurrentMuted() {
  return Variant(RadioState.CurrentMuted);
}
Variant XMControl::getCurrentGenre() {
  return Variant(RadioState.CurrentGenre);
}
Variant XMControl::getCurrentRadioID() {
  return Variant(RadioState.CurrentRadioID);
}

}  // namespace corvane
