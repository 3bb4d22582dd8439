#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tunes a receiver and prints what plays, each time it changes, with the song's time, until
Ctrl-C.

    now_playing.py /dev/ttyUSB0 8
"""

import sys

import corvane


def clock(seconds: int) -> str:
    return "%d:%02d" % divmod(seconds, 60)


def main(device: str, channel: int) -> int:
    try:
        with corvane.Receiver(device) as r:
            r.power_up()
            tuned = r.tune(channel)
            if tuned.status is not corvane.TuneStatus.CHANGED:
                print(tuned.message, file=sys.stderr)
                return 1
            # INFO gives artist and title (respMonitorArtistTitle) and the song's time
            # (respMonitorSongTime, once a second); SERVICE and PROGRAM give only the
            # channel's name and genre.
            # The stream comes first: it has the reports monitor() brings at once.
            songs = r.events(["respMonitorArtistTitle", "respMonitorSongTime"])
            r.monitor(channel, corvane.MonitorLabel.INFO)
            timed = False  # the current song's time is printed once
            for event in songs:
                if event.name == "respMonitorArtistTitle":
                    print("%s - %s" % (event.params["Artist"], event.params["Title"]),
                          flush=True)
                    timed = False
                elif not timed and event.params["Duration"]:
                    print("  %s of %s" % (clock(event.params["Progress"]),
                                          clock(event.params["Duration"])), flush=True)
                    timed = True
    except corvane.PortError as e:
        print("%s: %s" % (device, e.description), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8))
