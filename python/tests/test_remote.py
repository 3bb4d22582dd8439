# SPDX-License-Identifier: MIT
"""corvane.Receiver on a receiver that a real corvane-remote serves, beside another client."""

import asyncio
import os
import subprocess
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

import corvane

from conftest import start_sim, stop_sim

TOKEN = "a token long enough to pass"


@pytest.fixture
def remote(tmp_path: Path) -> Iterator[dict[str, str]]:
    """corvane-remote (CORVANE_REMOTE) on the simulator: its local socket, its WebSocket and
    the token file it requires there."""
    program = os.environ.get("CORVANE_REMOTE")
    if not program:
        pytest.fail("CORVANE_REMOTE names no corvane-remote program")
    sim = start_sim(tmp_path / "port")
    token = tmp_path / "token"
    token.write_text(TOKEN + "\n")
    token.chmod(0o600)
    sock = tmp_path / "remote.sock"
    proc = subprocess.Popen(
        [program, "--device", str(tmp_path / "port"), "--listen", "127.0.0.1:0",
         "--token-file", str(token), "--socket", str(sock)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.stdout and proc.stderr
    # It prints where it serves once it does.
    served = proc.stdout.readline().decode()
    if ":" not in served:
        proc.kill()
        pytest.fail("corvane-remote did not serve: " + proc.stderr.read().decode())
    port = served.rsplit(":", 1)[1].split("/", 1)[0].strip()
    yield {"unix": "unix:" + str(sock), "ws": "ws://127.0.0.1:" + port, "token": str(token),
           "dir": str(tmp_path)}
    proc.terminate()
    proc.wait(timeout=30)
    stop_sim(sim)


def test_two_receivers_share_one_remote(remote):
    with corvane.Receiver(remote["unix"]) as local, \
            corvane.Receiver(remote["ws"], token_file=remote["token"]) as network:
        local.power_up()
        assert local.tune(8).channel == 8
        assert network.tune(12).channel == 12
        assert network.channel_info(12).channel == 12
        # The other client's tune arrives as if this one had asked.
        deadline = time.monotonic() + 30
        while local.channel != 12 and time.monotonic() < deadline:
            time.sleep(0.02)
        assert local.channel == 12


def test_the_lineup_is_the_one_the_remote_keeps(remote):
    with corvane.Receiver(remote["unix"]) as local:
        local.power_up()
        lineup = local.lineup()
        channels = [c.channel for c in lineup]
        assert channels == sorted(set(channels)) and 8 in channels
        assert {c.channel: c.name for c in lineup}[8] == "Backroad Country"

        # Another client's is the same, told by the remote; with the long labels asked for.
        async def other() -> list[corvane.ChannelInfo]:
            async with corvane.AsyncReceiver(remote["ws"], token_file=remote["token"]) as r:
                return await r.lineup(extended=True)

        assert [c.channel for c in asyncio.run(other())] == channels


@pytest.mark.parametrize("case", ["wrong", "none", "open to others"])
def test_a_refused_token_is_a_permission_error(remote, case):
    path = Path(remote["dir"]) / "other"
    path.write_text(TOKEN + "!" if case == "wrong" else TOKEN)
    path.chmod(0o644 if case == "open to others" else 0o600)
    token_file = "" if case == "none" else str(path)
    r = corvane.Receiver(remote["ws"], token_file=token_file)
    with pytest.raises(PermissionError) as caught:
        r.open()
    assert TOKEN not in str(caught.value)
    assert not r.is_open
