# SPDX-License-Identifier: MIT
"""corvane.Receiver on a receiver that a real corvane-remote serves, beside another client."""

import asyncio
import errno
import os
import socket
import subprocess
import threading
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

import corvane

from conftest import start_sim, stop_sim

TOKEN = "a token long enough to pass"


def _serve(tmp_path: Path, *extra: str) -> Iterator[dict[str, str]]:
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
         "--token-file", str(token), "--socket", str(sock), *extra],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.stdout and proc.stderr
    # It prints where it serves once it does.
    served = proc.stdout.readline().decode()
    if ":" not in served:
        proc.kill()
        pytest.fail("corvane-remote did not serve: " + proc.stderr.read().decode())
    port = served.rsplit(":", 1)[1].split("/", 1)[0].strip()
    yield {"unix": "unix:" + str(sock), "ws": "ws://127.0.0.1:" + port, "token": str(token),
           "dir": str(tmp_path), "port": port}
    proc.terminate()
    proc.wait(timeout=30)
    stop_sim(sim)


@pytest.fixture
def remote(tmp_path: Path) -> Iterator[dict[str, str]]:
    yield from _serve(tmp_path)


@pytest.fixture
def tls_remote(tmp_path: Path) -> Iterator[dict[str, str]]:
    """The remote on wss:// with a certificate for 127.0.0.1 of an authority of its own."""
    made = subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-days", "1", "-subj", "/CN=127.0.0.1",
         "-nodes", "-keyout", str(tmp_path / "tls.key"), "-out", str(tmp_path / "tls.crt")],
        capture_output=True, timeout=60)
    assert made.returncode == 0, made.stderr.decode()
    yield from _serve(tmp_path, "--tls-cert", str(tmp_path / "tls.crt"),
                      "--tls-key", str(tmp_path / "tls.key"))


def test_two_receivers_share_one_remote(remote):
    with corvane.Receiver(remote["unix"]) as local, \
            corvane.Receiver(remote["ws"], token_file=remote["token"]) as network:
        local.power_up()
        assert local.tune(8).channel == 8
        assert network.tune(12).channel == 12
        assert network.request_channel_info(12).channel == 12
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


@pytest.mark.parametrize("kind", [corvane.Receiver, corvane.AsyncReceiver])
def test_wss_trusts_the_authority_of_ca_file_and_no_other(tls_remote, kind):
    """Over wss:// the remote's certificate must chain to the system's authorities or to those
    of ca_file; the host name is checked either way."""
    address = "wss://127.0.0.1:" + tls_remote["port"]
    ca = str(Path(tls_remote["dir"]) / "tls.crt")
    cases = [(address, ca, True), (address, None, False),
             ("wss://localhost:" + tls_remote["port"], ca, False)]
    for device, ca_file, opens in cases:
        r = kind(device, token_file=tls_remote["token"], ca_file=ca_file)

        async def open_async() -> None:
            await r.open()
            await r.close()

        def open_blocking() -> None:
            r.open()
            r.close()

        run = (lambda: asyncio.run(open_async())) if kind is corvane.AsyncReceiver \
            else open_blocking
        if opens:
            run()
            continue
        with pytest.raises(corvane.PortError) as caught:
            run()
        assert "not trusted" in caught.value.description, (device, ca_file)
        assert not isinstance(caught.value, ConnectionRefusedError)


def _refused_unix_socket(tmp_path: Path) -> str:
    """A socket file nobody listens on any more, as a daemon that died leaves it."""
    path = tmp_path / "stale.sock"
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(str(path))
    s.close()
    return "unix:" + str(path)


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


@pytest.mark.parametrize("kind", [corvane.Receiver, corvane.AsyncReceiver])
def test_an_unreachable_daemon_is_a_connection_refused_error(tmp_path, kind):
    devices = ["unix:" + str(tmp_path / "nobody.sock"), _refused_unix_socket(tmp_path),
               "ws://127.0.0.1:%d" % _free_port()]
    for device in devices:
        r = kind(device)
        with pytest.raises(ConnectionRefusedError) as caught:
            if kind is corvane.AsyncReceiver:
                asyncio.run(r.open())
            else:
                r.open()
        assert isinstance(caught.value, corvane.RemoteUnreachableError), device
        assert caught.value.errno == errno.ECONNREFUSED
        assert device in caught.value.description
        assert not r.is_open


def test_a_daemon_of_another_version_is_an_error_in_words(tmp_path):
    """Not an OSError: no retry mends it."""
    path = tmp_path / "other.sock"
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(str(path))
    server.listen(1)

    def serve() -> None:
        peer, _ = server.accept()
        with peer:
            peer.sendall(b'{"hello":{"protocol":2,"allows":{"lifecycle":false,"raw":false}}}\n')
            peer.recv(1024)

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    r = corvane.Receiver("unix:" + str(path))
    with pytest.raises(corvane.Error) as caught:
        r.open()
    server.close()
    assert not isinstance(caught.value, OSError)
    assert "version 2" in caught.value.description
    assert "version 1" in caught.value.description
    assert not r.is_open
