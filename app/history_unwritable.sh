#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the history's tests of a file that cannot be written on a small file system of their
# own, in a mount namespace of their own, which they fill or make read-only themselves: a full
# disk and a read-only disk, for real, without touching the machine's.
#
#   history_unwritable.sh CORVANE_RADIO_TESTS
#
# Ends with 77 (skipped) where no mount namespace can be made.
set -euo pipefail
tests=$1
if [ -z "${CORVANE_SPOILABLE_DIR:-}" ]; then
  unshare -rm true 2>/dev/null || { echo "SKIPPED: no mount namespace can be made here"; exit 77; }
  dir=$(mktemp -d)
  trap 'rmdir "$dir"' EXIT
  CORVANE_SPOILABLE_DIR=$dir unshare -rm "$0" "$@"
  exit
fi
mount -t tmpfs -o size=2m corvane-spoilable "$CORVANE_SPOILABLE_DIR"
exec "$tests" --gtest_filter='History.*WhereNothingCanBeWritten*'
