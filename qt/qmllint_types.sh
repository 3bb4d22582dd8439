#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The QML type's requests as QML's tools see them: every argument named and typed in the type
# information (only the callback is a JavaScript value), qmllint's compiler check flagging a
# call whose argument cannot have the declared type, and the examples clean under that check.
#   qmllint_types.sh QMLLINT IMPORT_DIR QMLTYPES EXAMPLES_DIR
set -euo pipefail
qmllint=$1 imports=$2 types=$3 examples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The parameters of QmlReceiver's methods: "method name type" a line.
awk '
  /^    Component \{/ { inside = 0 }
  /name: "corvane::qml::QmlReceiver"/ { inside = 1 }
  inside && /^        Method \{/ { method = ""; next }
  inside && method == "" && /^            name: "/ { match($0, /"[^"]*"/); method = substr($0, RSTART + 1, RLENGTH - 2) }
  inside && /Parameter \{/ {
    match($0, /name: "[^"]*"/); name = substr($0, RSTART + 7, RLENGTH - 8)
    match($0, /type: "[^"]*"/); type = substr($0, RSTART + 7, RLENGTH - 8)
    print method, name, type
  }' "$types" >"$work/params"
[ -s "$work/params" ] || { echo "qmllint_types.sh: no parameters in $types" >&2; exit 1; }
while read -r method name type; do
  if [ "$type" = QJSValue ] && [ "$name" != callback ]; then
    echo "$method: parameter $name is an untyped JavaScript value" >&2
    status=1
  fi
done <"$work/params"
for p in "tune channel int" "tune method int" "setMuted muted bool" "requestChannelInfo next bool" \
  "powerDown powerSave corvane::Receiver::PowerSave" "requestRadioId timeout int" \
  "monitor labels corvane::Receiver::MonitorLabels" "sendCommand hex QString"; do
  grep -qx "$p" "$work/params" || { echo "the type information lacks: $p" >&2; status=1; }
done

# One function per call; each mistyped one must be flagged by name, the well-typed ones not.
cat >"$work/Calls.qml" <<'EOF'
import QtQml
import Corvane

Receiver {
    id: radio
    function wellTyped(): void {
        tune(8); tune(8, function(reply, error) {}); tune(8, 2, 0, 0, 1, function(reply) {}, 500)
        powerUp(16, 16, 16, 1, Receiver.SkipCompatibilityBytes, function(reply) {}, 3000); powerDown(Receiver.PowerSaveOff)
        requestChannelInfo(8, true, 0, function(info) {}, 100); monitor(8, Receiver.AllLabels)
        requestRadioId(function(id, error) {}, 250); setMuted(true, function(muted) {}, 100)
        sendCommand("74 00 01", Receiver.Unframed, function() {}); requestProgressInfo(100)
    }
    function objectForChannel(): void { tune(radio) }
    function listForChannel(): void { requestExtendedChannelInfo([8]) }
    function objectForPowerSave(): void { powerDown(radio, radio) }
    function objectForLabels(): void { monitor(8, radio, radio) }
    function objectForCompatibility(): void { powerUp(16, 16, 16, 1, radio, radio) }
    function objectForProgramType(): void { requestChannelInfo(8, true, radio, radio) }
    function listForDeadline(): void { requestRadioId(function(id) {}, [500]) }
    function tooManyArguments(): void { setMuted(true, function(muted) {}, 100, 4) }
}
EOF
"$qmllint" --compiler warning --json "$work/out.json" -I "$imports" "$work/Calls.qml" || true
messages=$(python3 -c '
import json, sys
for f in json.load(open(sys.argv[1]))["files"]:
    for w in f["warnings"]:
        print(w["message"].splitlines()[0])' "$work/out.json")
for f in $(grep -o 'function [A-Za-z]*' "$work/Calls.qml" | cut -d' ' -f2); do
  if grep -q "function $f: No matching override" <<<"$messages"; then
    [ "$f" = wellTyped ] && { echo "qmllint flags well-typed calls: $messages" >&2; status=1; }
  else
    [ "$f" != wellTyped ] && { echo "qmllint does not flag $f" >&2; status=1; }
  fi
done
grep -v "No matching override" <<<"$messages" | grep . && { echo "other warnings" >&2; status=1; }

# The examples pass the compiler check as well.
while IFS= read -r -d '' f; do
  out=$("$qmllint" --compiler warning -I "$imports" "$f" 2>&1) || status=1
  [ -z "$out" ] || { printf '%s\n' "$out"; status=1; }
done < <(find "$examples" -name '*.qml' -print0)
exit $status
