#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints a receiver's channel lineup with asyncio, giving up after a deadline.

    lineup_async.py /dev/ttyUSB0
"""

import asyncio
import sys

import corvane


async def main(device: str) -> None:
    async with corvane.AsyncReceiver(device) as r:
        await r.power_up()
        for info in await r.lineup(extended=True):
            print("%3d %-16s %s - %s" % (info.channel, info.name or "", info.artist or "",
                                          info.title or ""))


if __name__ == "__main__":
    try:
        asyncio.run(asyncio.wait_for(main(sys.argv[1]), timeout=30))
    except (corvane.Error, TimeoutError) as e:
        sys.exit("%s: %s" % (sys.argv[1], e))
