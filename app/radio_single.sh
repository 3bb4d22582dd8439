#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One radio per desktop: the real program on Xvfb under openbox, on a private session bus,
# against the receiver simulator. A second start raises the first radio's window (minimized
# before), hands it the device it was given and ends with status 0; a third hands it a channel.
# There is one radio on the bus all along, and once it quits the next start is a radio again;
# with none running, the bus starts one when a desktop activates its entry's id.
# A screenshot of every stage goes to SCREEN_DIR.
#
#   radio_single.sh CORVANE_RADIO CORVANE_SIM SCREEN_DIR
#
# Ends with 77 (skipped) when a tool is missing.
set -euo pipefail
radio=$1
simulator=$2
shots=$3

source "$(dirname "$0")/../tests/support/private_bus.sh"
on_private_bus "dbus-send" "$@"

source "$(dirname "$0")/../tests/support/xvfb.sh"
radio_screens "$shots"
radio_details() {
  echo "--- what the window shows"
  cat "$work/map" || true
  echo "--- second start's output"
  cat "$work/second.out" || true
}
bound=400
ended() { ! kill -0 "$radio_pid" 2>/dev/null; }
radios_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames | grep -c 'corvane_radio\|example.corvane.Radio' || true
}
run() {
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    CORVANE_RADIO_WIDGET_MAP="$work/map" "$radio" "$@"
}
# A second start, in another folder, which must hand over and end by itself with status 0.
second() {
  local pid status=0
  (cd "$work" && run "$@") >"$work/second.out" 2>&1 &
  pid=$!
  pids+=($pid)
  within $bound eval "! kill -0 $pid 2>/dev/null" || fail "a second start $* did not end"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "a second start $* ended with status $status"
}

"$simulator" --pace real --link "$work/receiver" >/dev/null 2>"$work/sim.log" &
pids+=($!)
within $bound test -e "$work/receiver" || fail "simulator did not start"
start_xvfb 96 1024x768
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
within $bound wm_up || fail "the window manager did not start"

stage=first
run >"$work/radio.out" 2>&1 &
radio_pid=$!
pids+=($radio_pid)
within $bound window_shown || fail "no window"
within $bound showing connectionState "Not connected" || fail "the first radio is connected"
[ "$(radios_on_bus)" -eq 2 ] || fail "the radio does not hold its names on the bus"

stage=device-handed-over
xdotool windowminimize --sync "$(main_window | head -n1)"
within $bound window_hidden || fail "the window did not minimize"
# Given as a path relative to where the second start runs.
second receiver
within $bound window_shown || fail "a second start did not raise the first radio's window"
within $bound radio_focused || fail "the raised window has not the keyboard"
within $bound showing connectionState "Connected to $work/receiver" ||
  fail "the first radio was not handed the device: $(shows connectionState)"
[ "$(radios_on_bus)" -eq 2 ] || fail "more than one radio on the bus"
shot 01-raised-with-the-device

stage=channel-handed-over
click powerButton
within $bound showing powerButton "\[on\]" || fail "the receiver did not power on"
second --channel 12
within $bound showing nowChannel "12  Circuit Pop" ||
  fail "the first radio was not handed the channel: $(shows nowChannel)"
shot 02-handed-a-channel

stage=after-quit
within $bound radio_focused || fail "the radio's window has not the keyboard"
xdotool key ctrl+q
within $bound ended || fail "the radio did not quit"
wait "$radio_pid" || fail "the radio ended with status $?"
# Nobody holds the name now: the next start is the radio, not a hand-over.
run >"$work/radio.out" 2>&1 &
radio_pid=$!
pids+=($radio_pid)
within $bound window_shown || fail "a start after the radio quit showed no window"
within $bound radio_focused || fail "the window manager did not give the radio the keyboard"
xdotool key ctrl+q
within $bound ended || fail "the radio did not quit"

stage=started-by-the-bus
# As a desktop starts an entry that says DBusActivatable: no radio runs, the desktop calls
# Activate on the entry's id, and the bus starts the program its service file names; on a bus
# of the stage's own, which reads that file.
if command -v gdbus >/dev/null; then
  mkdir -p "$work/services"
  printf '[D-BUS Service]\nName=example.corvane.Radio\nExec=%s\n' "$radio" \
    >"$work/services/example.corvane.Radio.service"
  cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  rm -f "$work/map"
  # What the bus starts has the bus's environment.
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    CORVANE_RADIO_WIDGET_MAP="$work/map" dbus-daemon --config-file="$work/bus.conf" --nofork \
    --print-address=3 3>"$work/bus.address" 2>"$work/bus.log" &
  pids+=($!)
  within $bound test -s "$work/bus.address" || fail "the bus of the stage's own did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  gdbus call --session --timeout 60 --dest example.corvane.Radio --object-path \
    /example/corvane/Radio --method org.freedesktop.Application.Activate '{}' >/dev/null ||
    fail "Activate was not answered: $(cat "$work/bus.log")"
  radio_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path \
    /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID \
    example.corvane.Radio | tr -dc '0-9')
  [ -n "$radio_pid" ] || fail "nobody holds the radio's name after Activate"
  pids+=($radio_pid)
  within $bound window_shown || fail "the radio the bus started shows no window"
  within $bound entry channelList >/dev/null || fail "the radio the bus started shows no channels"
  shot 03-started-by-the-bus
  gdbus call --session --dest org.mpris.MediaPlayer2.corvane_radio --object-path \
    /org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Quit >/dev/null || fail "MPRIS Quit"
  within $bound ended || fail "the radio the bus started did not quit"
fi
echo "radio: one radio per desktop, and a second start hands over to it"
