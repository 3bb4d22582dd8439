#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bandcheck as a person uses it, on a real X server (Xvfb) against the receiver simulator:
# types the port into the box, clicks "Init", acknowledges "We are done" with Return, and
# checks the exit status and the bytes that crossed the wire.
#
#   bandcheck_xvfb.sh BANDCHECK CORVANE_SIM [SCREENSHOT.png]
#
# Ends with 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
bandcheck=$1
simulator=$2
screenshot=${3:-}

source "$(dirname "$0")/support/xvfb.sh"
require_tools Xvfb xdotool import identify
fail_details() {
  echo "--- simulator log"
  cat "$work/sim.log" || true
  echo "--- bandcheck output"
  cat "$work/bandcheck.out" || true
}
start_xvfb
unset BANDCHECK_NO_MODAL

"$simulator" --pace fast --log --link "$work/com7" >/dev/null 2>"$work/sim.log" &
pids+=($!)
within 300 test -e "$work/com7" || fail "simulator did not start"
export CORVANE_COM7=$work/com7

"$bandcheck" >"$work/bandcheck.out" 2>&1 &
bandcheck_pid=$!
pids+=($bandcheck_pid)

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Tester App$' 2>/dev/null | head -1); [ -n "$window" ]; }
within 300 find_window || fail "no window \"Tester App\""
# Widgets are placed in twips; find them from the window's size in pixels (5175 x 2595 twips).
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo $(($1 * WIDTH / 5175)) $(($2 * HEIGHT / 2595)); }
within 300 painted "$window" || fail "the window \"Tester App\" was never drawn"

if [ -n "$screenshot" ]; then
  import -window "$window" "$screenshot" || echo "note: no screenshot taken"
fi

# The port box: click into it, clear it and type the port.
read -r x y <<<"$(at $((1080 + 285 / 2)) $((375 / 2)))"
xdotool mousemove --window "$window" "$x" "$y" click 1
xdotool key End BackSpace BackSpace BackSpace
xdotool type --delay 50 "7"
# "Init".
read -r x y <<<"$(at $((1095 / 2)) $((375 / 2)))"
xdotool mousemove --window "$window" "$x" "$y" click 1

# The handshake runs; "We are done" waits for the person.
box=""
find_box() { box=$(xdotool search --onlyvisible --name '^Bandcheck$' 2>/dev/null | head -1); [ -n "$box" ]; }
within 300 find_box || fail "no message box \"We are done\""
# The simulator logs what it read on its next turn, which may come just after the box.
last_command() { grep -q "rx 5A A5 00 03 74 0B 00 ED ED" "$work/sim.log"; }
within 300 last_command || fail "the last command never arrived"
kill -0 "$bandcheck_pid" 2>/dev/null || fail "bandcheck ended before the box was acknowledged"
within 300 painted "$box" || fail "the message box was never drawn"
within 300 focus_window "$box" || fail "the message box never took the keyboard"
xdotool key Return

status=0
ended() { ! kill -0 "$bandcheck_pid" 2>/dev/null; }
within 300 ended || fail "bandcheck still runs after Return on the box"
wait "$bandcheck_pid" || status=$?
[ "$status" -eq 0 ] || fail "bandcheck ended with status $status"

for payload in "00 03 74 00 01" "00 02 74 0D" "00 04 74 02 01 01" "00 03 74 0B 00"; do
  grep -q "rx 5A A5 $payload ED ED" "$work/sim.log" || fail "the receiver never got $payload"
done
echo "bandcheck: handshake done through the window; exit status 0"
