# SPDX-License-Identifier: MIT
# Sourced by the tests that look at a window on a real X server (Xvfb). Gives `within`,
# `fail` (after a `fail_details` hook, if one is defined), `pids` killed at exit, `$work`, and
# `start_xvfb`, which exports DISPLAY. Ends with 77 (skipped) when a tool is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # A program that ends cleanly on SIGTERM may still write its files as it goes.
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  if declare -F fail_details >/dev/null; then fail_details >&2; fi
  exit 1
}
# Waits up to $1 tenths of a second for a command to succeed.
within() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display itself and tells its number. Optional: the resolution in dots per
# inch and the screen's size. The server keeps what clients set on it (-noreset), such as a
# desktop's font resolution, when the client that set it leaves.
start_xvfb() {
  local dpi=${1:-96} size=${2:-1024x768}
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -noreset -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
  pids+=($!)
  within 300 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(tr -d '\n' <"$work/display")
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# Succeeds once window $1 shows more than one colour: mapped is not yet drawn, and a click or
# key sent before the first paint may land before the widgets are ready for it.
painted() {
  local colours
  colours=$(import -window "$1" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null) || return 1
  [ "${colours:-0}" -gt 1 ]
}

# Gives window $1 the keyboard and waits until the server says it has it (there is no window
# manager to do it), so that keys typed next go there.
focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# For the radio's window tests: a screenshot of each stage goes to folder $1 (emptied first),
# the widget map can be read and clicked, and a failure shows the failed stage ($stage), what
# a `radio_details` hook adds, the simulator's log ($work/sim.log) and the radio's output
# ($work/radio.out).
radio_screens() {
  shots=$1
  stage=""
  require_tools Xvfb xdotool import openbox xprop
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  shot() {
    local file="$shots/$1.png"
    import -window root "$file" 2>/dev/null && echo "screenshot: $file"
  }
  # The window's widget map ($work/map, from CORVANE_RADIO_WIDGET_MAP), a line per widget:
  # "name x y w h | what it shows".
  entry() { grep -m1 "^$1 " "$work/map" 2>/dev/null; }
  shows() { entry "$1" | sed 's/^[^|]*| //'; }
  showing() { shows "$1" | grep -q -- "$2"; }
  click() {
    local name x y w h
    read -r name x y w h _ <<<"$(entry "$1")" || fail "no widget $1 on the screen"
    [ -n "${h:-}" ] || fail "no widget $1 on the screen"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
  }
  # The radio's main window ($radio_pid's): its title ends in the program's name (the
  # channel's comes first); the tray's icon, a window of the radio's as well, is the small one.
  main_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$radio_pid" --name 'Corvane Radio$' 2>/dev/null); do
      (eval "$(xdotool getwindowgeometry --shell "$id")" && [ "$WIDTH" -gt 200 ]) && echo "$id"
    done
  }
  window_shown() { [ -n "$(main_window)" ]; }
  window_hidden() { ! window_shown; }
  radio_focused() { xdotool getwindowfocus getwindowname 2>/dev/null | grep -q "Corvane Radio$"; }
  fail_details() {
    echo "--- at stage $stage"
    [ -n "$stage" ] && shot "failed-$stage" || true
    if declare -F radio_details >/dev/null; then radio_details; fi
    echo "--- simulator log (last lines)"
    tail -n 30 "$work/sim.log" || true
    echo "--- radio output"
    cat "$work/radio.out" || true
  }
}
