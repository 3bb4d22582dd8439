#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The radio on the desktop's media controls, as the desktop sees it: Debian's playerctl, a
# real MPRIS client, against the radio's window and the receiver simulator on a private
# session bus. What plays and when the song changes, Next and Previous tuning the line-up,
# PlayPause muting the receiver, and the changes announced rather than polled.
#
#   radio_mpris.sh CORVANE_RADIO CORVANE_SIM
#
# Ends with 77 (skipped) when playerctl or dbus-run-session is missing.
set -euo pipefail
radio=$1
simulator=$2

source "$(dirname "$0")/../tests/support/private_bus.sh"
on_private_bus "playerctl" "$@"

source "$(dirname "$0")/../tests/support/xvfb.sh"
fail_details() {
  echo "--- radio output"
  cat "$work/radio.out" || true
  echo "--- simulator log (last lines)"
  tail -n 20 "$work/sim.log" || true
  echo "--- announced"
  cat "$work/follow" || true
}
# A command that fails outside a check says where.
trap 'echo "FAILED: line $LINENO ended the test" >&2' ERR
player() { playerctl --player=corvane_radio "$@" 2>/dev/null; }
is() { [ "$(player "${@:2}")" = "$1" ]; }

# Songs that change every few seconds, so that a change is seen soon.
"$simulator" --pace real --speed 40 --log --link "$work/receiver" >/dev/null 2>"$work/sim.log" &
pids+=($!)
within 300 test -e "$work/receiver" || fail "simulator did not start"

QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" \
  "$radio" --power-on --channel 8 "$work/receiver" >"$work/radio.out" 2>&1 &
pids+=($!)
within 300 player status >/dev/null || fail "the radio is not on the bus as corvane_radio"
playerctl --list-all | grep -qx corvane_radio || fail "playerctl does not list the radio"
# The desktop finds the radio's name and icon by the id of the desktop entry it installs.
entry=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.corvane_radio \
  /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 \
  string:DesktopEntry | sed -n 's/.*string "\(.*\)"/\1/p') || true
[ "$entry" = example.corvane.Radio ] || fail "DesktopEntry is '$entry'"
[ -f "$(dirname "$0")/$entry.desktop" ] || fail "no desktop entry $entry.desktop is installed"
within 300 is Playing status || fail "the radio does not say it plays"

# What plays, as MPRIS names it: the channel is the album.
within 300 is "Backroad Country" metadata xesam:album || fail "the channel is not the album"
within 300 player metadata xesam:title >/dev/null || fail "no title"
within 300 player metadata xesam:artist >/dev/null || fail "no artist"
within 300 player metadata mpris:length >/dev/null || fail "no length from the song time"
player metadata mpris:trackid | grep -q "^'*/org/" || fail "the track id is no object path"
[ "$(player metadata mpris:length)" -gt 1000000 ] || fail "a length under a second"
# A picture of the channel for the desktop's widgets: a PNG drawn into the user's cache.
within 300 player metadata mpris:artUrl >/dev/null || fail "no mpris:artUrl"
art=$(player metadata mpris:artUrl)
case "$art" in "file://$work/cache/"*.png) ;; *) fail "the picture is not in the cache: $art" ;; esac
[ "$(head -c 8 "${art#file://}" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the picture $art is no PNG"
# Position follows the song, in microseconds.
first=$(player position)
moved() { awk -v a="$first" -v b="$(player position)" 'BEGIN { exit !(b != a) }'; }
within 300 moved || fail "the position does not move"

# The changes are announced: a follower hears the next song without asking.
playerctl --player=corvane_radio --follow metadata --format '{{xesam:title}}' >"$work/follow" &
pids+=($!)
# And what a scrobbler would keep: track id, album, artist and title, as each is announced.
playerctl --player=corvane_radio --follow metadata \
  --format '{{mpris:trackid}}|{{xesam:album}}|{{xesam:artist}}|{{xesam:title}}' >"$work/tracks" &
pids+=($!)
within 300 test -s "$work/follow" || fail "playerctl --follow got nothing"
title=$(player metadata xesam:title)
changed() { tail -n1 "$work/follow" | grep -qv -x -F -- "$title"; }
within 600 changed || fail "no change of song was announced (still '$title')"
track=$(player metadata mpris:trackid)
[ "$(player metadata xesam:title)" != "$title" ] || fail "the title did not change"

# Next and Previous walk the line-up.
player next
within 300 is "Circuit Pop" metadata xesam:album || fail "Next did not tune channel 12"
other=$(player metadata mpris:artUrl)
[ -n "$other" ] && [ "$other" != "$art" ] && [ -s "${other#file://}" ] ||
  fail "channel 12 has no picture of its own: $other"
player previous
within 300 is "Backroad Country" metadata xesam:album || fail "Previous did not tune channel 8"
[ "$(player metadata mpris:trackid)" != "$track" ] || fail "a new song kept the old track id"

# Next and Previous go round the whole line-up and past what the receiver refuses: from the
# first channel back over the end, where the premium 140 is refused, to 90; then forward past
# 140, known refused now, round to the first again; and on, as media keys are pressed.
player previous
within 300 is "Tidewater 40s" metadata xesam:album || fail "Previous did not tune channel 4"
player previous
within 300 is "Zenith Talk" metadata xesam:album || fail "Previous stopped on the refused 140"
player next
within 300 is "Tidewater 40s" metadata xesam:album || fail "Next did not wrap past 140 to 4"
player next
within 300 is "Backroad Country" metadata xesam:album || fail "Next did not go on to 8"

# Each track announced is one whole song of its channel, and each song one track id: never
# the artist of one with the title of another, nor the short labels' cut texts.
awk -F' [|] ' '
  /^channel / { sub(/^channel [0-9]+ [|] /, ""); channel = $1 }
  /^song / { sub(/^song /, ""); print channel "|" $1 "|" $2 }' \
  "$(dirname "$0")/../sim/lineup.txt" >"$work/songs"
announced=0
while IFS='|' read -r track album artist title; do
  [ -n "$artist$title" ] || continue
  announced=$((announced + 1))
  grep -qxF -- "$album|$artist|$title" "$work/songs" ||
    fail "announced '$artist' – '$title' on $album, which is no song of it, or cut"
done <"$work/tracks"
[ "$announced" -ge 4 ] || fail "only $announced tracks announced"
ids=$(awk -F'|' '$3$4 != "" { print $1 "|" $3 "|" $4 }' "$work/tracks" | sort -u |
  cut -d'|' -f1 | sort | uniq -d)
[ -z "$ids" ] || fail "one track id for several songs: $ids"
songs_told=$(awk -F'|' '$3$4 != "" { print $2 "|" $3 "|" $4 }' "$work/tracks" | uniq | wc -l)
tracks_told=$(awk -F'|' '$3$4 != "" { print $1 }' "$work/tracks" | uniq | wc -l)
[ "$tracks_told" -eq "$songs_told" ] || fail "$tracks_told track ids for $songs_told songs"

# PlayPause is the mute key.
mutes=$(grep -c "rx 5A A5 00 02 13 01 ED ED" "$work/sim.log" || true)
player play-pause
within 300 is Paused status || fail "play-pause did not pause"
now_mutes=$(grep -c "rx 5A A5 00 02 13 01 ED ED" "$work/sim.log" || true)
[ "$now_mutes" -gt "$mutes" ] || fail "the receiver got no mute command"
player play-pause
within 300 is Playing status || fail "play-pause did not play again"
player stop
within 300 is Stopped status || fail "stop did not switch the receiver off"
echo "radio: playerctl steered the radio through MPRIS"
