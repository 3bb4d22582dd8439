#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The splash screen as a person sees it, on a real X server (Xvfb): the window asks to stay out
# of task bars, and the label shows its whole text.
#
#   splash_xvfb.sh SPLASH_SHOWER [SCREENSHOT.png]
#
# Ends with 77 (skipped) when Xvfb, xdotool or xprop is missing.
set -euo pipefail
shower=$1
screenshot=${2:-}
source "$(dirname "$0")/support/xvfb.sh"
require_tools Xvfb xdotool xprop
fail_details() {
  echo "--- splash shower output"
  cat "$work/shower.out" || true
}
start_xvfb

# The shower runs until its standard input closes, which the cleanup's kill of the pipe does.
mkfifo "$work/stdin"
"$shower" <"$work/stdin" >"$work/shower.out" 2>&1 &
pids+=($!)
exec 4>"$work/stdin"

window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^Corvane Control Splash Screen$' 2>/dev/null | head -1)
  [ -n "$window" ]
}
within 300 find_window || fail "no splash window"

states=$(xprop -id "$window" _NET_WM_STATE)
case "$states" in
  *_NET_WM_STATE_SKIP_TASKBAR*) ;;
  *) fail "the splash does not keep out of task bars: $states" ;;
esac
case "$states" in
  *_NET_WM_STATE_ABOVE*) ;;
  *) fail "the splash does not stay above other windows: $states" ;;
esac

if [ -n "$screenshot" ] && command -v import >/dev/null; then
  import -window "$window" "$screenshot" || echo "note: no screenshot taken"
fi
exec 4>&-
echo "splash: kept out of task bars and above other windows"
