#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a program or library would look for shared libraries relative to the current
# directory: an empty or relative entry in its RPATH or RUNPATH does that.
set -euo pipefail
status=0
for file in "$@"; do
  paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -n "$paths" ] || continue
  # read drops one empty field at the end: the appended colon makes that field its own.
  IFS=: read -r -a entries <<<"$paths:"
  for entry in "${entries[@]}"; do
    case "$entry" in
      /* | '$ORIGIN'*) ;;
      *)
        echo "$file: library search path [$paths] has the entry '$entry'" >&2
        status=1
        break
        ;;
    esac
  done
done
exit $status
