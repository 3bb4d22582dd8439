#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corvane Radio as a listener uses it, on a real X server (Xvfb) against the receiver
# simulator, driven with xdotool: a device that is not there, then the simulator's link typed
# into the receiver box, power on, the channel list, finding and sorting channels, a tune by
# click, the song's progress, mute, a refused premium channel, the device unplugged (what
# it said last greyed) and plugged in again, a device that is not there (nothing stale
# left), a restart that comes back as it was left with the keys working at once and the
# songs heard kept; then the window at 120 DPI, and at 144 DPI on an 800x600 screen with a
# dark palette and a German desktop. A window manager runs, as on a desktop, since the
# keyboard focus needs one. A screenshot of every stage goes to SCREEN_DIR.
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
radio_screens "$shots"
radio_details() {
  echo "--- what the window shows"
  cat "$work/map" || true
}

# Types a device into the receiver box, as a listener does, and confirms it.
choose_device() {
  click portPicker
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}

start_sim() {
  "$simulator" --pace real --log --link "$work/receiver" >/dev/null 2>>"$work/sim.log" &
  sim_pid=$!
  pids+=($sim_pid)
  within 300 test -e "$work/receiver" || fail "simulator did not start"
}

# Starts Xvfb at a resolution, the radio on it with a fresh configuration, and waits for its
# window.
start_radio() {
  local dpi=$1 size=$2
  shift 2
  start_xvfb "$dpi" "$size"
  # The desktop's font resolution, as a desktop session sets it.
  if command -v xrdb >/dev/null; then echo "Xft.dpi: $dpi" | xrdb -merge; fi
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  # A window mapped before the window manager is up is not given the keyboard.
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  within 300 wm_up || fail "the window manager did not start"
  rm -f "$work/map"
  env ${radio_env[@]+"${radio_env[@]}"} XDG_CONFIG_HOME="$work/config-$dpi" \
    XDG_DATA_HOME="$work/data-$dpi" XDG_CACHE_HOME="$work/cache-$dpi" CORVANE_RADIO_WIDGET_MAP="$work/map" "$radio" "$@" \
    >"$work/radio.out" 2>&1 &
  radio_pid=$!
  pids+=($radio_pid)
  within 300 test -s "$work/map" || fail "no window"
  within 300 entry channelList >/dev/null || fail "the window shows no channel list"
  # The window manager places the window once it is mapped: clicks go by the map written after.
  within 300 radio_focused || fail "the window manager did not give the radio the keyboard"
  rm -f "$work/map"
  within 300 test -s "$work/map" || fail "the window map is not written again"
}
unset QT_SCALE_FACTOR
radio_env=()

stage=started
start_sim
start_radio 96 1280x900
within 300 showing connectionState "Not connected" || fail "no connection state"
shot 01-started

stage=no-receiver
choose_device "$work/nothing-here"
within 300 showing noticeText "No receiver on $work/nothing-here" || fail "no 'no receiver' notice"
entry retryButton >/dev/null || fail "no Retry button"
shot 02-no-receiver

stage=port-picked
choose_device "$work/receiver"
within 300 showing connectionState "Connected to $work/receiver · receiver off" ||
  fail "not connected to the simulator"
entry noticeText >/dev/null && fail "the 'no receiver' notice stays after connecting"
shot 03-connected

stage=powered
click powerButton
within 300 showing powerButton "\[on\]" || fail "the receiver did not power on"
within 300 showing connectionState "receiver on" || fail "the state does not say the receiver is on"
# The line-up of the simulator: eight channels, each with what it plays.
list_full() { showing listStatus "8 channels" && entry row140 >/dev/null; }
within 300 list_full || fail "the channel list did not fill"
showing row8 " – " || fail "the list does not say what plays on channel 8"
shot 04-channel-list

stage=find
# Ctrl+F, a part of a genre: only its channels stay; Escape brings back the whole list.
xdotool key ctrl+f
xdotool type --delay 20 "countr"
only_country() { entry row8 >/dev/null && ! entry row4 >/dev/null && ! entry row12 >/dev/null; }
within 300 only_country || fail "the filter does not keep only the country channel"
shot 04a-filtered
xdotool key Escape
within 300 entry row4 >/dev/null || fail "Escape did not clear the filter"
# Sorting by name, then by number again.
y_of() { entry "$1" | awk '{ print $3 }'; }
click header1
above() { [ "$(y_of "$1")" -lt "$(y_of "$2")" ]; }
within 300 above row8 row4 || fail "sorting by name did not put Backroad before Tidewater"
click header0
within 20 above row4 row8 || click header0
within 300 above row4 row8 || fail "sorting by number did not come back"

stage=tuned
click row8
within 300 showing window "Backroad Country" || fail "channel 8 is not shown as tuned"
within 300 showing nowChannel "8  Backroad Country" || fail "now playing does not name channel 8"
within 300 showing nowArtist "." || fail "no artist"
within 300 showing nowTitle "." || fail "no title"
# Titles come whole, not cut to the 16 characters of the short labels.
showing row8 "$(shows nowTitle)" || fail "the list and now playing disagree"
shot 05-tuned

stage=keys
# The list has the focus after the click: the arrow keys move and tune once they rest.
xdotool key Down
within 300 showing nowChannel "12  Circuit Pop" || fail "Down did not tune channel 12"
xdotool key Up
within 300 showing nowChannel "8  Backroad Country" || fail "Up did not tune channel 8 again"

stage=presets
# Ctrl+N recalls and never stores, Ctrl+Shift+N stores; keys are taken in order, so once the
# store shows, the recall of the empty preset before it has been handled.
xdotool key ctrl+2 ctrl+shift+1
within 300 showing preset1 "\] 8 B" || fail "Ctrl+Shift+1 did not store the channel playing"
showing preset2 "Empty" || fail "Ctrl+2 on an empty preset stored the channel playing"
# A click on an empty preset offers to store it, and stores nothing by itself.
click preset3
within 300 entry presetMenu >/dev/null || fail "a click on an empty preset offered no menu"
shot 05-preset-menu
xdotool key Escape
within 300 eval '! entry presetMenu >/dev/null' || fail "the preset's menu did not close"
showing preset3 "Empty" || fail "a click on an empty preset stored the channel playing"
click row12
within 300 showing nowChannel "12  Circuit Pop" || fail "channel 12 is not shown as tuned"
xdotool key ctrl+1
within 300 showing nowChannel "8  Backroad Country" || fail "Ctrl+1 did not tune channel 8"
click row12
within 300 showing nowChannel "12  Circuit Pop" || fail "channel 12 is not shown as tuned"
click preset1
within 300 showing nowChannel "8  Backroad Country" || fail "the preset did not tune channel 8"
kept() { grep "^1=8$" "$work/config-96/Corvane/corvane-radio.conf" >/dev/null 2>&1; }
within 300 kept || fail "the preset is not kept in the settings"

stage=progress
known_time() { showing songElapsed '^[0-9]*:[0-9][0-9]$'; }
within 300 known_time || fail "no song time shown"
first=$(shows songElapsed)
first_bar=$(shows songProgress)
first_title=$(shows nowTitle)
# Forward, or the next song began meanwhile.
moved() {
  { [ "$(shows songElapsed)" != "$first" ] && [ "$(shows songProgress)" -gt "$first_bar" ]; } ||
    [ "$(shows nowTitle)" != "$first_title" ]
}
within 300 moved || fail "the progress does not move ($first, bar $first_bar)"
showing songRemaining '^−[0-9]*:[0-9][0-9]$' || fail "no time remaining"
shot 06-progress

stage=muted
click muteButton
within 300 showing muteButton "\[on\] Muted" || fail "mute did not take"
grep -q "rx 5A A5 00 02 13 01 ED ED" "$work/sim.log" || fail "the receiver got no mute command"
shot 07-muted
click muteButton
within 300 showing muteButton "\[off\]" || fail "unmute did not take"

stage=refused
click channelNumber
xdotool type --delay 20 "140"
xdotool key Return
within 300 showing noticeText "Channel 140 was not tuned: not subscribed" ||
  fail "the refusal is not shown"
showing row140 "Not subscribed" || fail "the list does not mark channel 140 refused"
showing nowChannel "8  Backroad Country" || fail "a refused channel replaced the one playing"
shot 08-refused

stage=unplugged
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
within 300 showing connectionState "lost" || fail "the lost receiver is not shown"
within 300 showing signalLevel "(last known)" || fail "the last signal level is not marked as such"
within 300 showing antenna "(last known)" || fail "the last antenna state is not marked as such"
# The banner says the radio reconnects by itself: nothing else asks for a press.
within 300 showing nowChannel "Receiver unplugged" || fail "now playing: $(shows nowChannel)"
! showing nowGenre "Power" || fail "while unplugged, it asks to press Power: $(shows nowGenre)"
shot 09-unplugged

stage=recovered
start_sim
within 300 showing connectionState "Connected to $work/receiver · receiver on" ||
  fail "the radio did not recover"
within 300 showing nowChannel "8  Backroad Country" || fail "channel 8 is not restored"
within 300 showing nowArtist "." || fail "no artist after recovery"
within 300 known_time || fail "no song time after recovery"
shot 10-recovered

stage=bad-device
# Another device that is not there: nothing of the receiver before may stay on show.
choose_device "$work/nothing-here"
within 300 showing noticeText "No receiver on $work/nothing-here" || fail "no 'no receiver' notice"
within 300 showing nowChannel "No receiver connected" || fail "the old channel stays on show"
showing nowArtist "." && fail "the old artist stays on show"
showing signalLevel "Great\|Good\|Weak\|None" && fail "the old signal level stays on show"
showing window "Backroad" && fail "the old channel stays in the title"
shot 10a-bad-device
choose_device "$work/receiver"
within 300 showing connectionState "Connected to $work/receiver" ||
  fail "not connected to the simulator again"
showing powerButton "\[off\]" && click powerButton
within 300 showing nowChannel "8  Backroad Country" || fail "channel 8 is not playing again"

stage=closed
xdotool key ctrl+q
status=0
ended() { ! kill -0 "$radio_pid" 2>/dev/null; }
within 300 ended || fail "the window did not close on Ctrl+Q"
wait "$radio_pid" || status=$?
radio_pid=""
[ "$status" -eq 0 ] || fail "the radio ended with status $status"

stage=restarted
# Started again with no arguments: the same receiver, on, on the same channel, with the preset.
rm -f "$work/map"
env XDG_CONFIG_HOME="$work/config-96" XDG_DATA_HOME="$work/data-96" \
  XDG_CACHE_HOME="$work/cache-96" CORVANE_RADIO_WIDGET_MAP="$work/map" "$radio" >"$work/radio.out" 2>&1 &
radio_pid=$!
pids+=($radio_pid)
within 300 test -s "$work/map" || fail "no window"
within 300 showing connectionState "Connected to $work/receiver · receiver on" ||
  fail "the radio did not come back on the receiver chosen last"
within 300 showing nowChannel "8  Backroad Country" || fail "channel 8 is not playing again"
within 300 showing preset1 "\] 8 B" || fail "the preset is gone"
shot 11-restarted

stage=keys-at-once
# The keys are the radio's at once: no click, no typing into the device's name.
within 300 radio_focused || fail "the window manager did not give the radio the keyboard"
xdotool key m
within 300 showing muteButton "\[on\] Muted" || fail "M did not mute after the restart"
xdotool key 3 3 Return
within 300 showing nowChannel "33  Copper Alley" || fail "3 3 Enter did not tune channel 33"
[ "$(shows portPicker)" = "$work/receiver" ] || fail "the keys went into the device's name"
entry noticeText >/dev/null && fail "a notice appeared: $(shows noticeText)"
# Digits alone tune once they rest.
xdotool key 8
within 300 showing nowChannel "8  Backroad Country" || fail "8 alone did not tune channel 8"
xdotool key m
within 300 showing muteButton "\[off\]" || fail "M did not unmute"
shot 11a-keys

stage=history
# The songs heard before the restart are kept beside the one heard since (channel 33); a
# channel passed through in a moment is none.
xdotool key ctrl+h
within 300 entry historyList >/dev/null || fail "Ctrl+H did not show the songs heard"
kept_songs() {
  [ "$(shows historyList | cut -d' ' -f1)" -ge 3 ] && showing historyList "| 33 Copper Alley" &&
    showing historyList "| 8 Backroad Country"
}
within 300 kept_songs || fail "the history does not hold the songs heard: $(shows historyList)"
shot 11b-history
# A song found by its channel tunes that channel again, from the keyboard.
history_window() { xdotool search --onlyvisible --name "Songs heard" 2>/dev/null | head -n1; }
within 300 eval '[ -n "$(history_window)" ]' || fail "no window of the songs heard"
xdotool windowactivate --sync "$(history_window)" 2>/dev/null || true
xdotool type --delay 20 "Copper"
only_copper() { showing historyList "| 33 Copper Alley" && ! showing historyList "| 8 Backroad"; }
within 300 only_copper || fail "the search did not find the songs of channel 33: $(shows historyList)"
xdotool key Tab Down
within 300 showing historyTune "\[off\] &Tune in" || fail "no song selected: $(shows historyTune)"
xdotool key alt+t
within 300 showing nowChannel "33  Copper Alley" || fail "Tune in did not tune channel 33"
# Exported as CSV through the file dialog, as shown: the songs of channel 33.
click historyExport
export_window() { xdotool search --onlyvisible --name "Export the songs heard" 2>/dev/null | head -n1; }
within 300 eval '[ -n "$(export_window)" ]' || fail "Export offered no file dialog"
shot 11c-history-export
xdotool windowactivate --sync "$(export_window)" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 10 "$work/heard.csv"
xdotool key Return
within 300 test -s "$work/heard.csv" || fail "the export wrote no file"
head -n1 "$work/heard.csv" | grep -q "^heard_at,channel,channel_name,artist,title" ||
  fail "the export has no header: $(head -n1 "$work/heard.csv")"
grep -q ",33,Copper Alley," "$work/heard.csv" || fail "the export lacks the songs shown"
grep -q ",8,Backroad Country," "$work/heard.csv" && fail "the export holds songs not shown"
xdotool windowactivate --sync "$(history_window)" 2>/dev/null || true
xdotool key Escape
within 300 sh -c "! grep -q '^historyList ' '$work/map'" || fail "Escape did not close the history"

stage=favourites
# The artist playing made a favourite; the menu then shows it is one, and the favourites'
# window lists it to remove.
within 300 radio_focused || fail "the window manager did not give the radio the keyboard"
within 300 showing nowArtist "." || fail "no artist"
click favouriteButton
within 300 entry favouriteMenu >/dev/null || fail "the favourite button offered no menu"
xdotool key Down Return
within 300 eval '! entry favouriteMenu >/dev/null' || fail "the favourite menu did not close"
within 300 grep -q "^artists=" "$work/config-96/Corvane/corvane-radio.conf" ||
  fail "the artist is not kept as a favourite"
click favouriteButton
within 300 entry favouriteMenu >/dev/null || fail "the favourite button offered no menu"
shot 11d-favourite-menu
xdotool key Up Return
within 300 entry favouritesList >/dev/null || fail "Manage favourites showed no list"
within 300 showing favouritesList "^1 " || fail "the favourites: $(shows favouritesList)"
shot 11e-favourites
read -r _ x y w h _ <<<"$(entry favouritesList)"
# The first row, below the list's header.
xdotool mousemove --sync $((x + 40)) $((y + 25)) click 1
within 300 showing favouritesRemove "\[off\] &Remove" || fail "no favourite selected to remove"
xdotool key Delete
within 300 showing favouritesList "^0" || fail "Delete did not remove the favourite"
xdotool key Escape
within 300 eval '! entry favouritesList >/dev/null' || fail "Escape did not close the favourites"
xdotool key ctrl+q
within 300 ended || fail "the window did not close on Ctrl+Q"
wait "$radio_pid" || fail "the radio ended with status $?"
radio_pid=""

stage=120dpi
start_radio 120 1280x900
choose_device "$work/receiver"
within 300 showing connectionState "receiver off" || fail "not connected at 120 DPI"
click powerButton
within 300 list_full || fail "the channel list did not fill at 120 DPI"
click row26
within 300 showing nowChannel "26  Low Frequency" || fail "channel 26 is not shown as tuned"
within 300 known_time || fail "no song time at 120 DPI"
readings() { [ "$(shows signalPlot)" -ge 2 ]; }
within 300 readings || fail "the signal plot has no line"
xdotool key ctrl+shift+1
within 300 showing preset1 "\] 26 " || fail "a preset at 120 DPI does not show its number"
shot 12-120dpi
xdotool key ctrl+q
within 300 ended || fail "the window did not close on Ctrl+Q"
radio_pid=""

stage=144dpi-dark-german
# A small screen at a large scale, a dark theme, a German desktop; the window saved on the
# big screen before, with presets of long and short names.
mkdir -p "$work/config-144/Corvane"
sed -e '/^\[presets\]/,$d' "$work/config-96/Corvane/corvane-radio.conf" \
  >"$work/config-144/Corvane/corvane-radio.conf"
printf '[presets]\n1=12\n2=140\n3=8\n4=47\n' >>"$work/config-144/Corvane/corvane-radio.conf"
radio_env=(LANG=de_DE.UTF-8 LANGUAGE=de)
start_radio 144 800x600 --dark
within 300 showing connectionState "Verbunden mit $work/receiver · Empfänger an" ||
  fail "not on at 144 DPI, or not in German: $(shows connectionState)"
showing powerButton "Aus&schalten" || fail "Power is not in German: $(shows powerButton)"
within 300 entry row140 >/dev/null || fail "the channel list did not fill at 144 DPI"
inside() {
  local name x y w h
  read -r name x y w h _ <<<"$(entry "$1")"
  [ -n "${h:-}" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 800 ] &&
    [ $((y + h)) -le 600 ]
}
for w in window powerButton connectionState; do
  inside "$w" || fail "$w lies off the 800x600 screen: $(entry "$w")"
done
for slot in 1:12 2:140 3:8 4:47; do
  within 300 showing "preset${slot%%:*}" "\] ${slot#*:}\( \|$\)" ||
    fail "preset ${slot%%:*} does not show channel ${slot#*:}: $(shows "preset${slot%%:*}")"
done
within 300 radio_focused || fail "the window manager did not give the radio the keyboard"
xdotool key ctrl+2
within 300 showing noticeText "Sender 140 wurde nicht eingestellt: nicht abonniert" ||
  fail "no German notice for the refused channel 140"
# The receiver's own words too: its signal level and antenna.
within 300 showing antenna "Verbunden" || fail "the antenna is not in German: $(shows antenna)"
showing signalLevel "Sehr gut\|Gut\|Schwach\|Kein" ||
  fail "the signal level is not in German: $(shows signalLevel)"
shot 13-144dpi-dark
read -r _ x y w h _ <<<"$(entry notice)"
light=$(convert "$shots/13-144dpi-dark.png" -crop "${w}x${h}+${x}+${y}" -resize 1x1 \
  -format '%[fx:int(100*lightness)]' info:)
[ "$light" -lt 50 ] || fail "the notice is light ($light %) on a dark palette"

xdotool key ctrl+q
within 300 ended || fail "the window did not close on Ctrl+Q"
radio_pid=""

stage=200pct-gtk-dark
# Twice the scale on a full-HD screen, the GTK theme of the desktop in its dark form: the
# presets' names read from their start, the remaining time whole, the mute glyph as clear as
# the text beside it.
# The configuration of the first run (96 DPI), with presets of long and short names.
conf="$work/config-96/Corvane/corvane-radio.conf"
sed -i -e '/^\[presets\]/,$d' "$conf"
printf '[presets]\n1=90\n2=47\n3=8\n4=140\n' >>"$conf"
radio_env=(QT_SCALE_FACTOR=2 QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
start_radio 96 1920x1080 --channel 90
within 300 showing nowChannel "90  Zenith Talk" || fail "channel 90 is not playing at 2x"
within 300 known_time || fail "no song time at 2x"
# Whole, or cut at the end: the number and the start of the name.
from_start() {
  local text
  text=$(shows "$1" | sed 's/^\[[a-z]*\] //')
  [ "$text" = "$2" ] || { [[ "$text" == *… ]] && [[ "$2" == "${text%…}"* ]] && [ ${#text} -gt 4 ]; }
}
for slot in "1:90 Zenith Talk" "2:47 Quiet Harbor" "3:8 Backroad Country" "4:140 Stage Left Live"; do
  within 300 from_start "preset${slot%%:*}" "${slot#*:}" ||
    fail "preset ${slot%%:*} does not read from the start: $(shows "preset${slot%%:*}")"
done
shot 14-200pct-gtk-dark
# The remaining time: its label is wide enough for its text, in the label's own font.
read -r _ x y w h _ <<<"$(entry songRemaining)"
# Set to the right, a text cut by its label starts at the label's left edge.
ink=$(convert "$shots/14-200pct-gtk-dark.png" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 25% \
  -trim -format '%X' info: 2>/dev/null || true)
[ -n "$ink" ] && [ "${ink#+}" -ge 2 ] ||
  fail "the remaining time fills its label to the edge (cut): ink from $ink in ${w}x${h}"
# The mute glyph as clear as the button's text: of the glyph's square and of the text's strip,
# the share of pixels as light as text is on this theme (a glyph drawn for light panels is a
# grey speaker here, with a few light pixels).
read -r _ x y w h _ <<<"$(entry muteButton)"
light_share() {
  convert "$shots/14-200pct-gtk-dark.png" -crop "$1" +repage -colorspace Gray -threshold 70% \
    -format '%[fx:int(1000*mean)]' info:
}
glyph=$(light_share "$((h * 7 / 10))x$((h / 2))+$((x + h / 2))+$((y + h / 4))")
text=$(light_share "$((w - h * 3 / 2 - h / 3))x$((h / 2))+$((x + h * 3 / 2))+$((y + h / 4))")
[ $((glyph * 2)) -ge "$text" ] ||
  fail "the mute glyph is faint on the dark theme ($glyph‰ light beside the text's $text‰)"
xdotool key ctrl+q
within 300 ended || fail "the window did not close on Ctrl+Q"
radio_pid=""

stage=accessibility
# What a screen reader finds, through the desktop's accessibility bus (at-spi) on a session
# bus of this test's own: every control named, Power a toggle that says whether the receiver
# is on, and no stop of the Tab key that nobody sees.
if [ -x /usr/libexec/at-spi-bus-launcher ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null &&
  command -v dbus-daemon >/dev/null; then
  read -r bus bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS=$bus
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  radio_env=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  start_radio 96 1280x900
  within 300 showing powerButton "\[on\]" || fail "the radio did not come back on"
  within 300 list_full || fail "the channel list did not fill"
  /usr/bin/python3 "$(dirname "$0")/radio_atspi.py" on || fail "the accessibility tree is wrong"
  click powerButton
  within 300 showing powerButton "\[off\]" || fail "the receiver did not power off"
  /usr/bin/python3 "$(dirname "$0")/radio_atspi.py" off ||
    fail "the accessibility tree is wrong with the receiver off"
  shot 15-accessibility
  xdotool key ctrl+q
  within 300 ended || fail "the window did not close on Ctrl+Q"
  radio_pid=""
else
  echo "radio: no at-spi here (at-spi2-core, python3-pyatspi, dbus); its stage is left out"
fi

echo "radio: every stage passed; screenshots in $shots"
