# SPDX-License-Identifier: MIT
"""The corvane package as a Python user meets it: interruptible, standard exceptions, events
that neither leak nor pile up, introspectable, asyncio."""

import asyncio
import dataclasses
import enum
import errno
import gc
import inspect
import os
import re
import signal
import subprocess
import sys
import textwrap
import threading
import time
import weakref
from pathlib import Path

import pytest

import corvane
from corvane import AsyncReceiver, Receiver

def eventually(condition, seconds=30.0):
    """Whether condition() comes true within seconds: the receiver's properties follow its
    events a moment after the reply that caused them."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


SOURCE = Path(os.environ.get("CORVANE_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def test_ctrl_c_ends_a_long_wait_at_once(silent, tmp_path):
    script = tmp_path / "wait.py"
    script.write_text(textwrap.dedent("""
        import sys, time, corvane
        r = corvane.Receiver(sys.argv[1], reply_timeout=30)
        r.open()
        r.on("Sending", lambda ev: print("sent", flush=True))
        print("waiting", flush=True)
        try:
            r.request_radio_id()
        except KeyboardInterrupt:
            print(time.monotonic(), flush=True)  # the clock all processes share
            # The interrupted request is gone: the port closes at once, nothing waits on it.
            r.close()
            print("closed", r.connection_state.name, flush=True)
            raise
    """))
    proc = subprocess.Popen([sys.executable, str(script), silent], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline() == "waiting\n"
    # Once the request is out it waits for its reply.
    line = []
    reader = threading.Thread(target=lambda: line.append(proc.stdout.readline()), daemon=True)
    reader.start()
    reader.join(30)
    assert line == ["sent\n"]
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=30)
    interrupted, closed = out.splitlines()
    assert float(interrupted) - sent < 0.5, err
    assert closed == "closed CLOSED"
    assert time.monotonic() - sent < 5  # and the script has ended
    # A plain KeyboardInterrupt: the caller's frames, and none from code made up at run time.
    assert err.rstrip().endswith("\nKeyboardInterrupt"), err
    assert "<string>" not in err and "wait.py\", line 8" in err
    assert proc.returncode == -signal.SIGINT or proc.returncode == 1


def test_a_receiver_in_a_cycle_with_its_callback_is_collected_and_frees_the_port(sim):
    r = Receiver(sim)
    r.open()
    r.on("respRadioID", lambda ev: r.request_radio_id)  # the callback refers to its receiver
    r.on("*", lambda ev, r=r: print(r))
    events = r.events(["respRadioID"])
    gone = weakref.ref(r)
    del r, events
    with pytest.warns(ResourceWarning, match="left open"):  # as an unclosed file warns
        gc.collect()
    assert gone() is None
    with Receiver(sim) as again:  # the device is free again
        assert again.request_radio_id() == "CV4R7Q2M"


def test_a_stream_nobody_reads_stays_bounded_under_a_flood(sim):
    with Receiver(sim) as r:
        r.power_up()
        bytes_seen = r.events(["respSingle"], maxlen=64)  # one event per byte received
        cooked = r.events(timeout=30)  # '*' leaves the per-byte and raw events out
        lineup = r.lineup()
        assert len(lineup) >= 4
        kept = list(iter(bytes_seen.get_nowait, None))
        assert len(kept) == 64 and bytes_seen.dropped > 0
        # What stays is the newest: the last byte of the last reply.
        names = set()
        while (ev := cooked.get_nowait()) is not None:
            names.add(ev.name)
        assert "respChannelInfo" in names and not names & corvane.RAW_EVENTS
        cooked.close()
        assert list(cooked) == [] and cooked.closed


def test_a_stream_s_timeout_is_a_deadline_even_while_events_keep_coming(sim):
    with Receiver(sim) as r:
        r.power_up()
        busy = threading.Event()
        stop = threading.Event()

        def ask():
            while not stop.is_set():
                r.request_channel_info(8)
                busy.set()

        asker = threading.Thread(target=ask)
        asker.start()
        try:
            assert busy.wait(30)
            started = time.monotonic()
            seen = sum(1 for _ in r.events(["respSingle"], timeout=0.5))
            took = time.monotonic() - started
        finally:
            stop.set()
            asker.join(30)
        assert seen > 100 and 0.5 <= took < 1.5


def _silent_receiver(device, **kw):
    r = Receiver(device, **kw)
    r.open()
    return r


@pytest.mark.parametrize("act, builtins, number, source, err", [
    (lambda ctx: ctx["missing"].open(), (FileNotFoundError, OSError), 8010, "open", errno.ENOENT),
    (lambda ctx: ctx["closed"].request_radio_id(), (ConnectionError, OSError), 8012,
     "request_radio_id", errno.ENOTCONN),
    (lambda ctx: ctx["silent"].request_radio_id(), (TimeoutError, OSError), 9001,
     "request_radio_id", errno.ETIMEDOUT),
    (lambda ctx: ctx["busy"].open(), (corvane.PortInUseError, OSError), 8013, "open", errno.EBUSY),
    (lambda ctx: ctx["open"].tune(300), (ValueError,), 5, "tune", None),
    (lambda ctx: ctx["open"].tune(10**20), (ValueError,), 5, "tune", None),
    (lambda ctx: ctx["open"].tune("8"), (ValueError, TypeError), 5, "tune", None),
    (lambda ctx: ctx["open"].send_command("7g"), (ValueError,), 5, "send_command", None),
    (lambda ctx: ctx["open"].call("NoSuchMember"), (AttributeError,), 438, "call", None),
    (lambda ctx: ctx["open"].call("GetChannelInformationXM"), (TypeError, ValueError), None,
     "call", None),
    (lambda ctx: ctx["open"].on("respNoSuchEvent", print), (ValueError,), 5, "on", None),
    (lambda ctx: ctx["open"].events(["respNoSuchEvent"]), (ValueError,), 5, "events", None),
    (lambda ctx: ctx["open"].events(timeout=-1), (ValueError,), 5, "events", None),
    (lambda ctx: Receiver(ctx["sim"], reply_timeout=0), (ValueError,), 5, "Receiver", None),
    (lambda ctx: Receiver(ctx["sim"], reply_timeout=-5), (ValueError,), 5, "Receiver", None),
    (lambda ctx: Receiver(ctx["sim"], reply_timeout=float("nan")), (ValueError,), 5,
     "Receiver", None),
    (lambda ctx: setattr(ctx["open"], "reply_timeout", 0), (ValueError,), 5, "reply_timeout",
     None),
])
def test_each_failure_is_also_the_builtin_a_caller_catches(
        sim, silent, tmp_path, act, builtins, number, source, err):
    ctx = {"sim": sim, "missing": Receiver(str(tmp_path / "no-such-device")),
           "closed": Receiver(sim), "silent": _silent_receiver(silent, reply_timeout=0.2)}
    with Receiver(sim) as ctx["open"]:
        ctx["busy"] = Receiver(sim)
        with pytest.raises(corvane.Error) as caught:
            act(ctx)
    e = caught.value
    assert isinstance(e, builtins), type(e).__mro__
    if number is not None:
        assert e.number == number
    assert e.source == source
    if err is not None:
        assert e.errno == err and e.strerror == e.description
    assert str(e) == "%s: %s (%s)" % (e.number, e.description, e.source)


def test_a_hang_up_and_a_close_end_requests_as_connection_errors(tmp_path, silent):
    from conftest import start_sim, stop_sim
    proc = start_sim(tmp_path / "port", "--hangup-after", "2")
    try:
        with Receiver(str(tmp_path / "port")) as r:
            r.request_radio_id()
            failures = []
            for _ in range(2):  # under way when the device goes (or not yet), then after it
                with pytest.raises(ConnectionError) as caught:
                    r.request_radio_id()
                failures.append(caught.value)
            expected = {9002: errno.ECONNABORTED, 8012: errno.ENOTCONN}
            assert all(expected[e.number] == e.errno for e in failures)
            assert failures[-1].number == 8012
            assert eventually(lambda: r.connection_state is corvane.ConnectionState.LOST)
    finally:
        stop_sim(proc)
    quiet = _silent_receiver(silent, reply_timeout=30)
    sent = threading.Event()
    quiet.on("Sending", lambda ev: sent.set())
    caught = []
    asker = threading.Thread(target=lambda: caught.append(pytest.raises(
        corvane.RequestCancelledError, quiet.request_radio_id).value))
    asker.start()
    assert sent.wait(30)  # the request waits for its reply
    quiet.close()
    asker.join(30)
    assert isinstance(caught[0], ConnectionAbortedError) and caught[0].source == "request_radio_id"


def test_the_error_numbers_are_the_control_s_and_the_qt_layer_s():
    from corvane import _corvane
    numbers = {n for n, _name, _text in _corvane.error_table()}
    assert numbers == {int(n) for n in corvane.ErrorNumber}
    for number, name, _text in _corvane.error_table():
        words = re.sub(r"(?<!^)(?=[A-Z])", "_", name[1:]).upper()
        assert corvane.ErrorNumber[words] == number


def _public_callables():
    for name in corvane.__all__:
        obj = getattr(corvane, name)
        if inspect.isclass(obj) and not issubclass(obj, (BaseException, enum.Enum)):
            yield name, obj
            for attr, member in vars(obj).items():
                if callable(member) and (not attr.startswith("_") or attr in (
                        "__init__", "__enter__", "__exit__", "__aenter__", "__aexit__",
                        "__next__", "__anext__")):
                    yield "%s.%s" % (name, attr), getattr(obj, attr)
        elif callable(obj) and not inspect.isclass(obj):
            yield name, obj


def test_every_public_callable_has_a_signature_and_a_docstring():
    seen = 0
    for name, fn in _public_callables():
        sig = inspect.signature(fn)
        seen += 1
        if name.startswith(("Receiver.", "AsyncReceiver.")) and not name.split(".")[1].startswith("_"):
            assert fn.__doc__, name
            assert sig.return_annotation not in (inspect.Signature.empty, "object", "Any") or \
                name.endswith(".call"), name
    assert seen
    project = re.search(r"project\([^)]*VERSION\s+([\d.]+)",
                        (SOURCE / "CMakeLists.txt").read_text())
    assert corvane.__version__ == project.group(1)


def _camel_to_snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def _qt_default(text):
    """A default argument of the Qt layer's header as the Python value it stands for."""
    text = text.strip()
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if text in ("true", "false"):
        return text == "true"
    if "::" in text:
        # C++ names the value with its enum's name for QML (PowerSaveOn, SendCompatibilityBytes);
        # Python's enum class says it already (PowerSave.ON, CompatibilityBytes.SEND).
        enum_name, member = text.split("::")
        member = member.removeprefix(enum_name).removesuffix(enum_name)
        return getattr(corvane, enum_name)[_camel_to_snake(member).upper()]
    if text.endswith("Labels"):  # a MonitorLabel: AllLabels, ServiceLabels, ...
        return corvane.MonitorLabel[_camel_to_snake(text[: -len("Labels")]).upper()]
    raise AssertionError("a default the test cannot read: " + text)


def _qt_requests():
    header = (SOURCE / "qt" / "receiver.h").read_text()
    # The former names, kept for a release, are no requests of their own.
    header = re.sub(r"/// @name Deprecated.*?///@\}", "", header, flags=re.S)
    # The typed requests: a future of a reply, not the automation level's calls, each once
    # (the overloads with a deadline of their own come after it).
    seen = set()
    for name, params in re.findall(r"\n\s+(?:Q_INVOKABLE\s+)?QFuture<[^;]*?>\s+(\w+)\(([^;]*?)\);",
                                   header, re.S):
        if name in ("call", "addEventSink", "removeEventSink") or name in seen:
            continue
        seen.add(name)
        out = []
        for param in filter(None, (p.strip() for p in params.split(","))):
            decl, _, default = param.partition("=")
            out.append((_camel_to_snake(decl.split()[-1].lstrip("&*")),
                        _qt_default(default) if default else inspect.Parameter.empty))
        yield _camel_to_snake(name), out
    timeout = int(re.search(r"DefaultReplyTimeout = (\d+);", header).group(1))
    yield "__init__", [("reply_timeout", timeout / 1000), ("auto_reconnect", False)]


@pytest.mark.parametrize("cls", [Receiver, AsyncReceiver])
def test_keyword_defaults_are_the_qt_layer_s(cls):
    requests = list(_qt_requests())
    assert len(requests) > 10
    for name, params in requests:
        sig = inspect.signature(getattr(cls, name))
        for param, default in params:
            assert sig.parameters[param].default == default, (name, param)


def test_absent_values_are_none(sim):
    absent = ["channel", "channel_name", "genre", "artist", "title", "radio_id",
              "song_start_time", "song_end_time", "song_total_seconds", "song_elapsed_seconds",
              "song_remaining_seconds", "song_progress_percent", "signal_quality"]
    with Receiver(sim) as r:
        for name in absent:
            assert getattr(r, name) is None, name
        assert dataclasses.astuple(r.now_playing()) == (None,) * 8
        r.power_up()
        assert r.request_channel_info(250).name is None
        refused = r.tune(250)
        assert refused.status != corvane.TuneStatus.CHANGED and refused.channel is None
        got = []
        r.on("respChannelInfo", got.append)
        r.request_channel_info(250)
        r.tune(8)
        r.request_channel_info(8)
        assert eventually(lambda: r.channel == 8 and r.title)
        # The event's own parameters: a channel number is an int, an absent label None.
        assert eventually(lambda: got)
        assert got[0].params["ChannelNumber"] == 250 and got[0].params["ChannelName"] is None


def test_replies_and_enums_are_python_values(sim):
    with Receiver(sim) as r:
        r.power_up()
        first, again = r.request_chipset_info(), r.request_chipset_info()
        assert first == again and repr(first).startswith("ChipsetInfo(cbm_version=")
        assert "sdec_date" in dir(first) and dataclasses.is_dataclass(first)
        with pytest.raises(dataclasses.FrozenInstanceError):
            first.cbm_version = "x"
        tuned = r.tune(8)
        assert tuned.status is corvane.TuneStatus.CHANGED is corvane.TuneReply.Status["CHANGED"]
        labels = corvane.MonitorLabel.SERVICE | corvane.MonitorLabel.PROGRAM
        assert isinstance(labels, corvane.MonitorLabel) and r.monitor(8, labels) == 8
        assert len(list(corvane.ConnectionState)) == 5
        assert r.connection_state is corvane.ConnectionState.OPEN


def test_helpers_walk_the_lineup_and_tell_what_plays(sim):
    with Receiver(sim) as r:
        r.power_up()
        lineup = r.lineup()
        channels = [c.channel for c in lineup]
        assert len(channels) == len(set(channels)) >= 4 and 8 in channels
        extended = {c.channel: c for c in r.lineup(extended=True)}
        assert set(extended) == set(channels)
        plain = {c.channel: c for c in lineup}
        # The long title is never shorter than the 16-character label.
        assert len(extended[8].title) >= len(plain[8].title)
        r.tune(8)
        r.request_channel_info(8)
        assert eventually(lambda: r.now_playing().channel_name == "Backroad Country")
        assert r.now_playing().channel == 8


def test_asyncio_awaits_requests_streams_events_and_cancels(sim, silent):
    async def main():
        async with AsyncReceiver(sim) as r:
            up = await r.power_up()
            assert up.radio_id == "CV4R7Q2M"
            stream = r.events(["respMonitorSongTime"], timeout=30)
            assert (await r.tune(8)).channel == 8
            assert await r.monitor(8) == 8
            async for ev in stream:
                assert ev.params["ChannelNumber"] == 8
                break
            stream.close()
            assert [c.channel for c in await r.lineup()] == [c.channel for c in
                                                             await r.lineup()]
            # A stream ends at its deadline while the loop goes on.
            assert [ev async for ev in r.events(["respFatalError"], timeout=0.2)] == []
        quiet = AsyncReceiver(silent, reply_timeout=30)
        await quiet.open()
        task = asyncio.create_task(quiet.request_radio_id())
        await asyncio.sleep(0.2)
        started = time.monotonic()
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        assert time.monotonic() - started < 0.5
        # A deadline of the caller's own cancels the request the same way.
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(quiet.request_radio_id(), 0.2)
        await quiet.close()
        quiet.release()

    asyncio.run(asyncio.wait_for(main(), 40))


def test_the_deprecated_millisecond_timeout_still_works(sim):
    with pytest.warns(DeprecationWarning):
        r = Receiver(sim, reply_timeout_ms=1500)
    assert r.reply_timeout == 1.5


def test_available_devices_name_each_holder_and_the_shared_receiver(tmp_path, monkeypatch):
    import socket
    dev = tmp_path / "dev"
    (dev / "serial" / "by-id").mkdir(parents=True)
    (tmp_path / "run" / "corvane").mkdir(parents=True)
    held_master, held = os.openpty()
    free_master, free = os.openpty()
    (dev / "ttyUSB0").symlink_to(os.ttyname(held))
    (dev / "ttyUSB1").symlink_to(os.ttyname(free))
    link = dev / "serial" / "by-id" / "usb-Corvane_Receiver-if00"
    link.symlink_to(dev / "ttyUSB0")
    # Another program takes the device as pyserial's exclusive=True does: flock on it.
    holder = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent("""\
            import fcntl, os, sys
            fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
            fcntl.flock(fd, fcntl.LOCK_EX)
            print("held", flush=True)
            sys.stdin.read()
            """), os.ttyname(held)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, close_fds=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        assert holder.stdout and holder.stdout.readline().strip() == "held"
        listener.bind(str(tmp_path / "run" / "corvane" / "remote.sock"))
        listener.listen()
        monkeypatch.setenv("CORVANE_TESTING_DEVICE_ROOT", str(tmp_path))
        monkeypatch.delenv("XDG_RUNTIME_DIR", raising=False)
        devices = corvane.available_devices()
    finally:
        listener.close()
        assert holder.stdin
        holder.stdin.close()
        holder.wait(timeout=30)
        for fd in (held_master, held, free_master, free):
            os.close(fd)
    assert all(isinstance(d, corvane.DeviceInfo) for d in devices)
    by_path = {d.path: d for d in devices}
    taken, idle = by_path[str(dev / "ttyUSB0")], by_path[str(dev / "ttyUSB1")]
    assert (taken.device, taken.by_id, taken.in_use, taken.holder_pid) == (
        str(link), str(link), True, holder.pid)
    assert taken.holder_program and taken.holder_program.startswith("python")
    assert (idle.device, idle.by_id, idle.in_use, idle.holder_pid, idle.holder_program) == (
        str(dev / "ttyUSB1"), None, False, None, None)
    shared = [d for d in devices if d.shared]
    assert [d.device for d in shared] == ["unix:" + str(tmp_path / "run" / "corvane" / "remote.sock")]
    assert len(devices) == 3


@pytest.mark.parametrize("old, new, args", [
    ("channel_info", "request_channel_info", (8,)),
    ("extended_channel_info", "request_extended_channel_info", (8,)),
    ("chipset_info", "request_chipset_info", ()),
    ("progress_information", "request_progress_info", ()),
])
def test_a_former_request_name_warns_and_asks_as_the_new_one(sim, old, new, args):
    with Receiver(sim) as r:
        r.power_up()
        with pytest.warns(DeprecationWarning, match=new):
            former = getattr(r, old)(*args)
        assert type(former) is type(getattr(r, new)(*args))
        if hasattr(former, "channel"):
            assert former.channel == getattr(r, new)(*args).channel


def test_a_hang_up_is_its_own_error_and_still_a_connection_error():
    e = corvane._errors.error_for(corvane.ErrorNumber.HANG_UP, "unplugged", "OnComm")
    assert isinstance(e, corvane.HangUpError) and isinstance(e, ConnectionError)
    assert not isinstance(e, corvane.PortClosedError)
    assert corvane.ErrorNumber.HANG_UP != corvane.ErrorNumber.PORT_CLOSED
