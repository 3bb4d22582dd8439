#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The radio's tray icon on a StatusNotifierItem host, as KDE and GNOME's AppIndicator
# extension have it, not only on an X11 tray: the real program on Xvfb under openbox, a
# watcher of the test's own on a private session bus. The radio registers its item, which
# names it and carries its menu; closed, the window goes to that tray and the radio plays on;
# the item's Activate brings the window back and hides it again; MPRIS's Quit ends it.
# A screenshot of every stage goes to SCREEN_DIR.
#
#   radio_sni.sh CORVANE_RADIO CORVANE_SIM SNI_WATCHER SCREEN_DIR
#
# Ends with 77 (skipped) when a tool is missing.
set -euo pipefail
radio=$1
simulator=$2
watcherbin=$3
shots=$4

source "$(dirname "$0")/../tests/support/private_bus.sh"
on_private_bus "dbus-send" "$@"

source "$(dirname "$0")/../tests/support/xvfb.sh"
radio_screens "$shots"
radio_details() {
  echo "--- watcher"
  cat "$work/watcher.out" || true
}
bound=400
alive() { kill -0 "$radio_pid" 2>/dev/null; }
status_is() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.corvane_radio \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
    string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null | grep -q "\"$1\""
}
item() {
  dbus-send --session --print-reply --dest="$item_service" "$item_path" "$@" 2>/dev/null
}
property() { item org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$1"; }
activate() { item org.kde.StatusNotifierItem.Activate int32:10 int32:10 >/dev/null; }

"$simulator" --pace real --link "$work/receiver" >/dev/null 2>"$work/sim.log" &
pids+=($!)
within $bound test -e "$work/receiver" || fail "simulator did not start"
start_xvfb 96 1024x768
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
within $bound wm_up || fail "the window manager did not start"
# The host is there before the radio starts, as a desktop's panel is.
"$watcherbin" >"$work/watcher.out" 2>&1 &
pids+=($!)
within $bound grep -qx ready "$work/watcher.out" || fail "the watcher did not start"

stage=registered
mkdir -p "$work/config/Corvane"
printf '[General]\ncloseToTray=true\n' >"$work/config/Corvane/corvane-radio.conf"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  "$radio" --power-on --channel 8 "$work/receiver" >"$work/radio.out" 2>&1 &
radio_pid=$!
pids+=($radio_pid)
within $bound status_is Playing || fail "the radio does not play"
within $bound window_shown || fail "no window"
within $bound grep -q "^registered " "$work/watcher.out" || fail "the radio registered no item"
read -r _ item_service item_path <<<"$(grep -m1 "^registered " "$work/watcher.out")"
property Id >/dev/null || fail "the item $item_service $item_path does not answer"
property Title | grep -q 'string "corvane-radio"' || fail "the item's title: $(property Title)"
within $bound eval 'property ToolTip | grep -q "8  Backroad Country"' ||
  fail "the item's tooltip: $(property ToolTip)"
# grep reads to the end, never -q: under pipefail a writer cut off early fails the check.
property IconPixmap | grep "array of bytes" >/dev/null || fail "the item has no icon's pixels"
property Status | grep -q '"Active"' || fail "the item is not active: $(property Status)"
# Its menu, over the bus as well: the tray's actions.
menu=$(property Menu | sed -n 's/.*object path "\(.*\)"/\1/p')
[ -n "$menu" ] || fail "the item has no menu"
layout=$(item "$menu" com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string:label) ||
  layout=$(dbus-send --session --print-reply --dest="$item_service" "$menu" \
    com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string:label)
for label in "Next channel" "Previous channel" "Quit"; do
  grep -q -- "$(echo "$label" | sed 's/ /.*/')" <<<"$(sed 's/_//g' <<<"$layout")" ||
    fail "the item's menu has no '$label'"
done
shot 01-registered

stage=closed-to-the-tray
within $bound radio_focused || fail "the window manager did not give the radio the keyboard"
for try in 1 2 3 4; do
  xdotool key alt+F4
  within 100 window_hidden && break
  within $bound radio_focused || true
done
within $bound window_hidden || fail "closing did not hide the window in the tray"
alive && status_is Playing || fail "the radio did not play on in the tray"

stage=activated
activate
within $bound window_shown || fail "the item's Activate did not bring the window back"
shot 02-back-from-the-tray
activate
within $bound window_hidden || fail "the item's Activate did not hide the window again"
alive || fail "the radio ended"

stage=quit
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.corvane_radio \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "MPRIS Quit"
within $bound eval '! alive' || fail "the radio did not quit"
echo "radio: its tray icon is a StatusNotifierItem where a host is on the bus"
