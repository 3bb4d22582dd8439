#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every property, method and signal of the QML type Receiver in the module's type information
# is named on the QML reference page.
#   qml_page_check.sh QMLTYPES PAGE
set -euo pipefail
types=$1 page=$2
# The members of the two components behind Receiver (corvane::Receiver and the QML type).
names=$(awk '
  /^    Component \{/ { inside = 0 }
  /name: "corvane::Receiver"|name: "corvane::qml::QmlReceiver"/ { inside = 1 }
  inside && /^        (Property|Method|Signal) \{/ { member = 1 }
  inside && member && /name: "/ {
    match($0, /name: "[^"]*"/); print substr($0, RSTART + 7, RLENGTH - 8); member = 0
  }' "$types" | sort -u)
[ -n "$names" ] || { echo "qml_page_check.sh: no members in $types" >&2; exit 1; }
missing=0
for n in $names; do
  grep -q "\`$n\`\|\`$n(" "$page" || { echo "the QML page does not name $n" >&2; missing=1; }
done
exit $missing
