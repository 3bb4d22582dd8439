#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds a program's systemd units to systemd's own judge. The units name the installed
# program, which a build tree does not have: the check reads copies that name the built one,
# side by side, so that a socket unit finds its service.
# usage: unit_check.sh PROGRAM UNIT...
set -euo pipefail
program=$1
shift
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
name=$(basename "$program")
copies=()
for unit in "$@"; do
  sed "s|/usr/bin/$name|$program|" "$unit" >"$scratch/$(basename "$unit")"
  copies+=("$scratch/$(basename "$unit")")
done
# The manual page is installed with the program, not in a build tree.
systemd-analyze verify --man=no "${copies[@]}"
for unit in "$@"; do echo "$(basename "$unit"): verified"; done
