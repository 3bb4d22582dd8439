# SPDX-License-Identifier: MIT
# Sourced first by the tests that need a session bus of their own (MPRIS, notifications, trays,
# one radio per desktop). `on_private_bus "TOOLS" "$@"` runs the script again under
# dbus-run-session, once, or ends with 77 (skipped) when it or one of TOOLS is missing.
on_private_bus() {
  [ -z "${CORVANE_PRIVATE_BUS:-}" ] || return 0
  local tool
  for tool in dbus-run-session $1; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
  done
  shift
  CORVANE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
}
