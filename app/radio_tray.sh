#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Quitting Corvane Radio ends it, whatever is shown: the real program on Xvfb under openbox,
# with a tray of the test's own, against the receiver simulator, on a private session bus.
# Closed to the tray it keeps playing; then MPRIS's Quit (dbus-send), SIGTERM and Ctrl+Q each
# end the process and free the port for the next start. A tray that goes away while the
# window is hidden in it gives the window back; with no tray, closing the window quits.
# A screenshot of every stage goes to SCREEN_DIR.
#
#   radio_tray.sh CORVANE_RADIO CORVANE_SIM X11_TRAY SCREEN_DIR
#
# Ends with 77 (skipped) when a tool is missing.
set -euo pipefail
radio=$1
simulator=$2
traybin=$3
shots=$4

source "$(dirname "$0")/../tests/support/private_bus.sh"
on_private_bus "dbus-send" "$@"

source "$(dirname "$0")/../tests/support/xvfb.sh"
radio_screens "$shots"

# What a loaded machine does: 30 s and more.
bound=400
mpris() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.corvane_radio \
    /org/mpris/MediaPlayer2 "$@" 2>/dev/null
}
status_is() {
  mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
    string:PlaybackStatus | grep -q "\"$1\""
}
alive() { kill -0 "$radio_pid" 2>/dev/null; }
ended() { ! alive; }

start_tray() {
  "$traybin" >"$work/tray.out" 2>&1 &
  tray_pid=$!
  pids+=($tray_pid)
  within $bound grep -qx ready "$work/tray.out" || fail "the tray did not start"
}

# The radio, closing to the tray, playing channel 8.
start_radio() {
  mkdir -p "$work/config/Corvane"
  printf '[General]\ncloseToTray=true\n' >"$work/config/Corvane/corvane-radio.conf"
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    "$radio" --power-on --channel 8 "$work/receiver" >>"$work/radio.out" 2>&1 &
  radio_pid=$!
  pids+=($radio_pid)
  within $bound status_is Playing || fail "the radio does not play"
  within $bound window_shown || fail "no window"
  within $bound radio_focused || fail "the window manager did not give the radio the keyboard"
}

# Alt+F4, as the listener closes a window; the window manager asks the radio to close. A key
# pressed while the window manager is still settling its focus is lost, so it is pressed again
# while the window stays, up to the bound.
close_window() {
  local try
  for try in 1 2 3 4; do
    within $bound radio_focused || fail "the radio's window has not the keyboard"
    xdotool key alt+F4
    within 100 window_hidden && return 0
  done
  return 0
}

# The process ends, with its own status 0 (it quit, it was not killed).
ends_cleanly() {
  within $bound ended || fail "the radio is still running after $1"
  local status=0
  wait "$radio_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the radio ended with status $status after $1"
  ! status_is Playing || fail "the radio is still on the bus after $1"
  # It quit as the listener quits: playing, so it plays again at the next start.
  grep -qx "poweredAtExit=true" "$work/config/Corvane/corvane-radio.conf" ||
    fail "the radio did not keep its settings after $1"
}

"$simulator" --pace real --log --link "$work/receiver" >/dev/null 2>"$work/sim.log" &
pids+=($!)
within $bound test -e "$work/receiver" || fail "simulator did not start"
start_xvfb 96 1024x768
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
within $bound wm_up || fail "the window manager did not start"
start_tray

# Each way of quitting, from a window hidden in the tray (Ctrl+Q from the window itself).
for how in mpris sigterm ctrl-q; do
  stage=$how
  start_radio
  if [ "$how" = ctrl-q ]; then
    xdotool key ctrl+q
  else
    close_window
    within $bound window_hidden || fail "closing did not hide the window in the tray"
    # Hidden, it plays on.
    alive && status_is Playing || fail "the radio did not keep playing in the tray"
    shot "$how-hidden-in-tray"
    if [ "$how" = mpris ]; then
      mpris org.mpris.MediaPlayer2.Quit >/dev/null || fail "MPRIS Quit was not answered"
    else
      kill -TERM "$radio_pid"
    fi
  fi
  ends_cleanly "$how"
done
grep -q "in use" "$work/radio.out" && fail "a start found the port in use by an earlier radio"

stage=tray-goes
start_radio
close_window
within $bound window_hidden || fail "closing did not hide the window in the tray"
kill -TERM "$tray_pid"
within $bound window_shown || fail "the window did not come back when the tray went"
alive || fail "the radio ended when the tray went"
shot tray-gone-window-back

stage=no-tray
within $bound radio_focused || xdotool windowactivate "$(main_window | head -n1)"
close_window
ends_cleanly "closing the window with no tray"
echo "radio: quits when asked, from the window or the tray, and never hides without a tray"
