# SPDX-License-Identifier: MIT
"""The receiver simulator on a pseudo-terminal, for the tests of the corvane module."""

import os
import subprocess

import pytest


@pytest.fixture
def sim(tmp_path):
    """Starts corvane-sim (CORVANE_SIM) and gives the path of its device link."""
    program = os.environ.get("CORVANE_SIM")
    if not program:
        pytest.fail("CORVANE_SIM names no simulator program")
    link = tmp_path / "port"
    proc = subprocess.Popen(
        [program, "--pace", "fast", "--stdin-exit", "--link", str(link)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # It prints its device once the link is in place.
    if not proc.stdout.readline():
        proc.kill()
        pytest.fail("the simulator did not start: " + proc.stderr.read().decode())
    yield str(link)
    proc.stdin.close()
    try:
        proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
