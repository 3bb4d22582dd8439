#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds corvane-mqtt's systemd unit to systemd's own judge. The unit names the installed
# program, which a build tree does not have: the check reads a copy that names the built one.
# usage: unit_check.sh UNIT PROGRAM
set -euo pipefail
unit=$1
program=$2
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s|/usr/bin/corvane-mqtt|$program|" "$unit" >"$scratch/corvane-mqtt.service"
# The manual page is installed with the program, not in a build tree.
systemd-analyze verify --man=no "$scratch/corvane-mqtt.service"
echo "corvane-mqtt.service: verified"
