#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a shared library exports anything made for tests: a name that says "testing"
# (corvane_testing_add_line_losses, …ForTesting). Tests reach the inside through the serial
# backend and the control's own objects, never through the shipped library.
#   test_symbols.sh LIBRARY
set -euo pipefail
library=$1
exported=$(nm -D --defined-only "$library" | awk '{ print $NF }')
[ -n "$exported" ] || { echo "$library exports nothing" >&2; exit 1; }
found=$(grep -i 'testing' <<<"$exported" || true)
if [ -n "$found" ]; then
  echo "$library exports what is made for tests:" >&2
  echo "$found" >&2
  exit 1
fi
echo "$library: nothing made for tests among $(wc -l <<<"$exported") exported symbols"
