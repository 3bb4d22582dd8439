// SPDX-License-Identifier: MIT
#pragma once
// modGlobalVar: what the control last heard about the current channel, song and radio.
// Written only by the raising routines after their events; never reset.

#include <cstdint>
#include <string>

namespace corvane::modGlobalVar {

struct RadioStateFields {
  std::string CurrentArtist;
  std::string CurrentTitle;
  int16_t CurrentChannelNumber = 0;
  std::string CurrentChannelName;
  std::string CurrentSongEndTime;
  std::string CurrentSongTotalTime;
  int16_t CurrentSongTotalSec = 0;
  std::string CurrentSongStartTime;
  bool CurrentMuted = false;
  std::string CurrentGenre;
  std::string CurrentRadioID;
};

extern thread_local RadioStateFields RadioState;

}  // namespace corvane::modGlobalVar
