#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds every QML file of the project to qmllint, against the module Corvane as built: any
# warning fails, and its text is shown.
#   qmllint.sh QMLLINT SOURCE_DIR IMPORT_DIR
set -euo pipefail
qmllint=$1 source=$2 imports=$3
mapfile -d '' files < <(find "$source" \( -path "$source/build" -o -path "$source/.git" \) -prune \
  -o -name '*.qml' -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "qmllint.sh: no QML file under $source" >&2; exit 1; }
status=0
for f in "${files[@]}"; do
  out=$("$qmllint" -I "$imports" "$f" 2>&1) || status=1
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
  fi
done
exit $status
