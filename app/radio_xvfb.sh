#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corvane Radio as a listener uses it, on a real X server (Xvfb) against the receiver
# simulator, driven with xdotool: a device that is not there, then the simulator's link typed
# into the receiver box, power on, the channel list, a tune by click, the song's progress,
# mute, a refused premium channel, the device unplugged and plugged in again, a restart that
# comes back as it was left; then the window once more at 120 DPI. A screenshot of every
# stage goes to SCREEN_DIR.
#
#   radio_xvfb.sh CORVANE_RADIO CORVANE_SIM SCREEN_DIR
#
# The window writes where its widgets lie and what they show to CORVANE_RADIO_WIDGET_MAP,
# which is how the script finds what to click and reads what a person would see.
# Ends with 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
radio=$1
simulator=$2
shots=$3

source "$(dirname "$0")/../tests/support/xvfb.sh"
require_tools Xvfb xdotool import
mkdir -p "$shots"
rm -f "$shots"/*.png
stage=""
fail_details() {
  echo "--- at stage $stage"
  [ -n "$stage" ] && shot "failed-$stage" || true
  echo "--- what the window shows"
  cat "$work/map" || true
  echo "--- simulator log (last lines)"
  tail -n 30 "$work/sim.log" || true
  echo "--- radio output"
  cat "$work/radio.out" || true
}

# The map's line of a widget: "name x y w h | what it shows".
entry() { grep -m1 "^$1 " "$work/map" 2>/dev/null; }
shows() { entry "$1" | sed 's/^[^|]*| //'; }
showing() { shows "$1" | grep -q -- "$2"; }
click() {
  local name x y w h
  read -r name x y w h _ <<<"$(entry "$1")" || fail "no widget $1 on the screen"
  [ -n "${h:-}" ] || fail "no widget $1 on the screen"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
shot() {
  local file="$shots/$1.png"
  import -window root "$file" 2>/dev/null && echo "screenshot: $file"
}

start_sim() {
  "$simulator" --pace real --log --link "$work/receiver" >/dev/null 2>>"$work/sim.log" &
  sim_pid=$!
  pids+=($sim_pid)
  within 100 test -e "$work/receiver" || fail "simulator did not start"
}

# Starts Xvfb at a resolution, the radio on it with a fresh configuration, and waits for its
# window.
start_radio() {
  local dpi=$1
  shift
  start_xvfb "$dpi" 1280x900
  # The desktop's font resolution, as a desktop session sets it.
  if command -v xrdb >/dev/null; then echo "Xft.dpi: $dpi" | xrdb -merge; fi
  rm -f "$work/map"
  env "$@" XDG_CONFIG_HOME="$work/config-$dpi" CORVANE_RADIO_WIDGET_MAP="$work/map" \
    "$radio" >"$work/radio.out" 2>&1 &
  radio_pid=$!
  pids+=($radio_pid)
  within 150 test -s "$work/map" || fail "no window"
  within 50 entry channelList >/dev/null || fail "the window shows no channel list"
}
unset QT_SCALE_FACTOR

stage=started
start_sim
start_radio 96
within 50 showing connectionState "Not connected" || fail "no connection state"
shot 01-started

stage=no-receiver
click portPicker
xdotool key ctrl+a
xdotool type --delay 20 "$work/nothing-here"
xdotool key Return
within 50 showing noticeText "No receiver on $work/nothing-here" || fail "no 'no receiver' notice"
entry retryButton >/dev/null || fail "no Retry button"
shot 02-no-receiver

stage=port-picked
click portPicker
xdotool key ctrl+a
xdotool type --delay 20 "$work/receiver"
xdotool key Return
within 100 showing connectionState "Connected to $work/receiver · receiver off" ||
  fail "not connected to the simulator"
entry noticeText >/dev/null && fail "the 'no receiver' notice stays after connecting"
shot 03-connected

stage=powered
click powerButton
within 100 showing powerButton "\[on\]" || fail "the receiver did not power on"
within 100 showing connectionState "receiver on" || fail "the state does not say the receiver is on"
# The line-up of the simulator: eight channels, each with what it plays.
list_full() { showing listStatus "8 channels" && entry row140 >/dev/null; }
within 300 list_full || fail "the channel list did not fill"
showing row8 " – " || fail "the list does not say what plays on channel 8"
shot 04-channel-list

stage=tuned
click row8
within 100 showing window "Backroad Country" || fail "channel 8 is not shown as tuned"
within 100 showing nowChannel "8  Backroad Country" || fail "now playing does not name channel 8"
within 100 showing nowArtist "." || fail "no artist"
within 100 showing nowTitle "." || fail "no title"
# Titles come whole, not cut to the 16 characters of the short labels.
showing row8 "$(shows nowTitle)" || fail "the list and now playing disagree"
shot 05-tuned

stage=keys
# The list has the focus after the click: the arrow keys move and tune once they rest.
xdotool key Down
within 100 showing nowChannel "12  Circuit Pop" || fail "Down did not tune channel 12"
xdotool key Up
within 100 showing nowChannel "8  Backroad Country" || fail "Up did not tune channel 8 again"

stage=presets
click preset1
within 50 showing preset1 "\] 8 B" || fail "an empty preset did not store the channel playing"
click row12
within 100 showing nowChannel "12  Circuit Pop" || fail "channel 12 is not shown as tuned"
click preset1
within 100 showing nowChannel "8  Backroad Country" || fail "the preset did not tune channel 8"
kept() { grep "^1=8$" "$work/config-96/Corvane/corvane-radio.conf" >/dev/null 2>&1; }
within 100 kept || fail "the preset is not kept in the settings"

stage=progress
known_time() { showing songElapsed '^[0-9]*:[0-9][0-9]$'; }
within 100 known_time || fail "no song time shown"
first=$(shows songElapsed)
first_bar=$(shows songProgress)
first_title=$(shows nowTitle)
# Forward, or the next song began meanwhile.
moved() {
  { [ "$(shows songElapsed)" != "$first" ] && [ "$(shows songProgress)" -gt "$first_bar" ]; } ||
    [ "$(shows nowTitle)" != "$first_title" ]
}
within 50 moved || fail "the progress does not move ($first, bar $first_bar)"
showing songRemaining '^−[0-9]*:[0-9][0-9]$' || fail "no time remaining"
shot 06-progress

stage=muted
click muteButton
within 50 showing muteButton "\[on\] Muted" || fail "mute did not take"
grep -q "rx 5A A5 00 02 13 01 ED ED" "$work/sim.log" || fail "the receiver got no mute command"
shot 07-muted
click muteButton
within 50 showing muteButton "\[off\]" || fail "unmute did not take"

stage=refused
click channelNumber
xdotool type --delay 20 "140"
xdotool key Return
within 50 showing noticeText "Channel 140 was not tuned: not subscribed" ||
  fail "the refusal is not shown"
showing row140 "Not subscribed" || fail "the list does not mark channel 140 refused"
showing nowChannel "8  Backroad Country" || fail "a refused channel replaced the one playing"
shot 08-refused

stage=unplugged
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
within 100 showing connectionState "lost" || fail "the lost receiver is not shown"
shot 09-unplugged

stage=recovered
start_sim
within 300 showing connectionState "Connected to $work/receiver · receiver on" ||
  fail "the radio did not recover"
within 100 showing nowChannel "8  Backroad Country" || fail "channel 8 is not restored"
within 100 showing nowArtist "." || fail "no artist after recovery"
within 100 known_time || fail "no song time after recovery"
shot 10-recovered

stage=closed
xdotool key ctrl+q
status=0
ended() { ! kill -0 "$radio_pid" 2>/dev/null; }
within 100 ended || fail "the window did not close on Ctrl+Q"
wait "$radio_pid" || status=$?
radio_pid=""
[ "$status" -eq 0 ] || fail "the radio ended with status $status"

stage=restarted
# Started again with no arguments: the same receiver, on, on the same channel, with the preset.
rm -f "$work/map"
env XDG_CONFIG_HOME="$work/config-96" CORVANE_RADIO_WIDGET_MAP="$work/map" "$radio" \
  >"$work/radio.out" 2>&1 &
radio_pid=$!
pids+=($radio_pid)
within 150 test -s "$work/map" || fail "no window"
within 100 showing connectionState "Connected to $work/receiver · receiver on" ||
  fail "the radio did not come back on the receiver chosen last"
within 100 showing nowChannel "8  Backroad Country" || fail "channel 8 is not playing again"
within 100 showing preset1 "\] 8 B" || fail "the preset is gone"
shot 11-restarted
# No window manager gives the new window the keyboard: a click on it does.
click nowChannel
xdotool key ctrl+q
within 100 ended || fail "the window did not close on Ctrl+Q"
wait "$radio_pid" || fail "the radio ended with status $?"
radio_pid=""

stage=120dpi
start_radio 120
click portPicker
xdotool key ctrl+a
xdotool type --delay 20 "$work/receiver"
xdotool key Return
within 100 showing connectionState "receiver off" || fail "not connected at 120 DPI"
click powerButton
within 300 list_full || fail "the channel list did not fill at 120 DPI"
click row26
within 100 showing nowChannel "26  Low Frequency" || fail "channel 26 is not shown as tuned"
within 100 known_time || fail "no song time at 120 DPI"
readings() { [ "$(shows signalPlot)" -ge 2 ]; }
within 100 readings || fail "the signal plot has no line"
shot 12-120dpi

echo "radio: every stage passed; screenshots in $shots"
