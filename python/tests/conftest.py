# SPDX-License-Identifier: MIT
"""The receiver simulator on a pseudo-terminal, a silent device, and a time limit for every
test of the corvane package."""

import faulthandler
import os
import subprocess
import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest

# Every test has a limit of its own: pytest-timeout fails a test that waits too long in Python,
# with its name (the `timeout` setting, or a test's own timeout mark). A dead-lock that holds
# the GIL stops that as well, so a watchdog outside Python dumps every thread's stack (the
# test's own frame among them) and ends the run a little later.
WATCHDOG_GRACE = 5


@pytest.fixture(autouse=True)
def _watchdog(request: pytest.FixtureRequest) -> Iterator[None]:
    mark = request.node.get_closest_marker("timeout")
    limit = float(mark.args[0] if mark and mark.args else request.config.getini("timeout") or 60)
    faulthandler.dump_traceback_later(limit + WATCHDOG_GRACE, exit=True, file=sys.__stderr__)
    yield
    faulthandler.cancel_dump_traceback_later()


def start_sim(path: Path, *extra: str) -> "subprocess.Popen[bytes]":
    """Starts corvane-sim (CORVANE_SIM) with its device linked at path."""
    program = os.environ.get("CORVANE_SIM")
    if not program:
        pytest.fail("CORVANE_SIM names no simulator program")
    proc = subprocess.Popen(
        [program, "--pace", "fast", "--stdin-exit", "--link", str(path), *extra],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.stdout and proc.stderr
    # It prints its device once the link is in place.
    if not proc.stdout.readline():
        proc.kill()
        pytest.fail("the simulator did not start: " + proc.stderr.read().decode())
    return proc


def stop_sim(proc: "subprocess.Popen[Any]") -> None:
    assert proc.stdin
    proc.stdin.close()
    try:
        proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()


@pytest.fixture
def sim(tmp_path: Path) -> Iterator[str]:
    """Starts corvane-sim and gives the path of its device link."""
    proc = start_sim(tmp_path / "port")
    yield str(tmp_path / "port")
    stop_sim(proc)


@pytest.fixture
def silent() -> Iterator[str]:
    """A pseudo-terminal nobody answers on: requests to it wait for their whole timeout."""
    master, slave = os.openpty()
    yield os.ttyname(slave)
    os.close(slave)
    os.close(master)
