#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a shared library exports a symbol of an internal namespace: one declared in the
# project's sources but in none of the installed headers (or an anonymous one). Also fails
# when it exports nothing of the project at all, which would mean the check saw nothing.
#   exported_symbols.sh LIBRARY SOURCE_ROOT INSTALLED_HEADER...
set -euo pipefail
library=$1
root=$2
shift 2

# The namespaces declared in the files named on standard input.
namespaces() {
  xargs -r sed -n 's/^\s*namespace \([A-Za-z_][A-Za-z_0-9:]*\) *{.*/\1/p' | sort -u
}
public=$(cd "$root" && printf '%s\n' "$@" | namespaces)
all=$(cd "$root" && find . -path ./build -prune -o -path ./tests -prune -o \
  \( -name '*.h' -o -name '*.cpp' \) -print | grep -v '_test\.cpp$' | namespaces)
internal=$(comm -23 <(echo "$all") <(echo "$public"))

exported=$(nm -D --defined-only -C "$library" | cut -c20- | sort -u)
count=$(grep -c 'corvane' <<<"$exported" || true)
[ "$count" -gt 0 ] || { echo "$library exports nothing of the project" >&2; exit 1; }

shown=$(grep -F '(anonymous namespace)' <<<"$exported" || true)
for ns in $internal; do
  # A namespace shows as ns:: at the start of a name or after a space, '(', '<', ',' or '::'.
  found=$(grep -E "(^|[ (<,*&]|::)${ns}::" <<<"$exported" || true)
  [ -n "$found" ] && shown+=$'\n'"$found"
done
shown=$(sed '/^$/d' <<<"$shown" | sort -u)
if [ -n "$shown" ]; then
  echo "$library exports symbols of internal namespaces:" >&2
  echo "$shown" >&2
  exit 1
fi
echo "$library: $count exported symbols of the project, none internal"
