#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tunes a receiver and prints what plays, each time it changes, until Ctrl-C.

    now_playing.py /dev/ttyUSB0 8
"""

import sys

import corvane


def main(device: str, channel: int) -> int:
    try:
        with corvane.Receiver(device) as r:
            r.power_up()
            tuned = r.tune(channel)
            if tuned.status is not corvane.TuneStatus.CHANGED:
                print(tuned.message, file=sys.stderr)
                return 1
            r.monitor(channel, corvane.MonitorLabel.SERVICE | corvane.MonitorLabel.PROGRAM)
            for event in r.events(["respMonitorArtistTitle"]):
                print("%s - %s" % (event.params["Artist"], event.params["Title"]), flush=True)
    except corvane.PortError as e:
        print("%s: %s" % (device, e.description), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8))
