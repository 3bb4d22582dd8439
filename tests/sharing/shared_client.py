#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A Python client of a shared receiver for the test beside it: it opens the device it is
given (the token from CORVANE_TOKEN_FILE), follows the daemon away and back, and prints a line
"connection=… channel=… muted=…" each time what it sees changes, until its input closes."""

import sys
import threading

import corvane


def main() -> int:
    receiver = corvane.Receiver(sys.argv[1], auto_reconnect=True)
    lock = threading.Lock()
    last: list[str] = []

    def report(_event: object = None) -> None:
        with lock:
            seen = "connection=%s channel=%s muted=%d" % (
                receiver.connection_state.name.lower(), receiver.channel, receiver.muted)
            if last and last[0] == seen:
                return
            last[:] = [seen]
            print(seen, flush=True)

    receiver.on("*", report)
    receiver.on("connection", report)
    try:
        receiver.open()
    except corvane.Error as e:
        print("error=" + str(e), flush=True)
        return 1
    report()
    sys.stdin.read()
    receiver.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
