# SPDX-License-Identifier: MIT
"""corvane in a long-running service: receivers that are dropped, forked, lost, called with
wrong arguments, callbacks that take their time, a host with its own locale."""

import asyncio
import errno
import gc
import multiprocessing
import os
import pickle
import queue
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings
from pathlib import Path

import pytest

import corvane
from corvane import AsyncReceiver, ErrorNumber, Receiver
from conftest import start_sim, stop_sim

# Every wait for what another process or a loaded machine does.
BOUND = 30.0
# Room for a wait's whole bound and the test around it.
pytestmark = pytest.mark.timeout(4 * BOUND)


@pytest.fixture
def second_sim(tmp_path):
    proc = start_sim(tmp_path / "second")
    yield str(tmp_path / "second")
    stop_sim(proc)


def run_script(tmp_path, text, *args, env=None):
    """Starts a Python script in a process of its own, with the package's environment."""
    script = tmp_path / "script.py"
    script.write_text(textwrap.dedent(text))
    return subprocess.Popen([sys.executable, str(script), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True,
                            env=None if env is None else {**os.environ, **env})


# The whole table of error numbers: every number, the class it raises, the builtins that
# class also is, and its errno (None: not an OSError).
_E = corvane
ERROR_TABLE = [
    (ErrorNumber.INVALID_CALL, _E.InvalidArgumentError, (ValueError,), None),
    (ErrorNumber.OVERFLOW, _E.InvalidArgumentError, (ValueError,), None),
    (ErrorNumber.OUT_OF_MEMORY, _E.Error, (RuntimeError,), None),
    (ErrorNumber.SUBSCRIPT, _E.Error, (RuntimeError,), None),
    (ErrorNumber.DIVISION_BY_ZERO, _E.Error, (RuntimeError,), None),
    (ErrorNumber.TYPE_MISMATCH, _E.ArgumentTypeError, (TypeError, ValueError), None),
    (ErrorNumber.INTERNAL, _E.Error, (RuntimeError,), None),
    (ErrorNumber.INVALID_NULL, _E.Error, (RuntimeError,), None),
    (ErrorNumber.CANNOT_CREATE_OBJECT, _E.Error, (RuntimeError,), None),
    (ErrorNumber.UNKNOWN_MEMBER, _E.UnknownMemberError, (AttributeError,), None),
    (ErrorNumber.ARGUMENT_NOT_OPTIONAL, _E.ArgumentTypeError, (TypeError, ValueError), None),
    (ErrorNumber.WRONG_ARGUMENT_COUNT, _E.ArgumentTypeError, (TypeError, ValueError), None),
    (ErrorNumber.HARDWARE_OVERRUN, _E.Error, (RuntimeError,), None),
    (ErrorNumber.RECEIVE_OVERFLOW, _E.Error, (RuntimeError,), None),
    (ErrorNumber.INVALID_PORT_NUMBER, _E.InvalidArgumentError, (ValueError,), None),
    (ErrorNumber.PORT_OPEN, _E.PortError, (OSError,), errno.EIO),
    (ErrorNumber.NO_SUCH_DEVICE, _E.DeviceNotFoundError, (FileNotFoundError,), errno.ENOENT),
    (ErrorNumber.PERMISSION_DENIED, _E.DevicePermissionError, (PermissionError,), errno.EACCES),
    (ErrorNumber.PORT_CLOSED, _E.PortClosedError, (ConnectionError,), errno.ENOTCONN),
    (ErrorNumber.PORT_IN_USE, _E.PortInUseError, (OSError,), errno.EBUSY),
    (ErrorNumber.OPEN_FAILED, _E.PortError, (OSError,), errno.EIO),
    (ErrorNumber.INVALID_VALUE, _E.InvalidArgumentError, (ValueError,), None),
    (ErrorNumber.DEVICE_REFUSED, _E.DeviceRefusedError, (ConnectionRefusedError,), errno.EINVAL),
    (ErrorNumber.WRITE_FAILED, _E.PortError, (OSError,), errno.EIO),
    (ErrorNumber.REPLY_TIMEOUT, _E.ReplyTimeoutError, (TimeoutError,), errno.ETIMEDOUT),
    (ErrorNumber.REQUEST_CANCELLED, _E.RequestCancelledError, (ConnectionAbortedError,),
     errno.ECONNABORTED),
    (ErrorNumber.WRONG_THREAD, _E.Error, (RuntimeError,), None),
    (ErrorNumber.OWNER_THREAD_BLOCKED, _E.Error, (RuntimeError,), None),
    (ErrorNumber.NOT_IN_PROCESS, _E.Error, (RuntimeError,), None),
    (ErrorNumber.HANG_UP, _E.HangUpError, (ConnectionResetError, ConnectionError),
     errno.ECONNRESET),
]


def test_the_table_of_errors_names_every_number():
    assert sorted(n for n, *_ in ERROR_TABLE) == sorted(ErrorNumber)


@pytest.mark.parametrize("number, cls, builtins, err", ERROR_TABLE,
                         ids=[n.name for n, *_ in ERROR_TABLE])
def test_each_error_number_raises_its_class_with_its_errno(number, cls, builtins, err):
    from corvane._errors import error_for
    e = error_for(int(number), "what went wrong", "tune")
    assert type(e) is cls
    assert isinstance(e, (corvane.Error, RuntimeError, *builtins))
    assert all(isinstance(e, b) for b in builtins)
    assert e.number is number and (e.description, e.source) == ("what went wrong", "tune")
    if err is None:
        assert not isinstance(e, OSError)
    else:
        assert isinstance(e, OSError) and e.errno == err and e.strerror == "what went wrong"
    # Busy is no refusal: a caller retrying refused connections must not retry a busy port.
    assert isinstance(e, ConnectionRefusedError) == (cls is _E.DeviceRefusedError)
    again = pickle.loads(pickle.dumps(e))
    assert type(again) is cls and again.number == number


@pytest.mark.parametrize("make, expected", [
    (lambda tmp: str(tmp), errno.EISDIR),  # a directory
    (lambda tmp: str(tmp / "no-such-device"), errno.ENOENT),
])
def test_a_port_error_carries_the_system_s_errno(tmp_path, make, expected):
    with pytest.raises(corvane.PortError) as caught:
        Receiver(make(tmp_path)).open()
    assert caught.value.errno == expected
    assert caught.value.description.endswith(os.strerror(expected))


@pytest.mark.parametrize("close_first", [False, True])
def test_dropping_the_last_reference_frees_the_port_at_once(sim, close_first):
    gc.disable()  # no collection helps: the refcount alone must do it
    try:
        with warnings.catch_warnings(record=True) as shown:
            warnings.simplefilter("always")
            r = Receiver(sim)
            r.open()
            r.on("respRadioID", print)
            stream = r.events()
            if close_first:
                r.close()
            del r, stream
        left_open = [w for w in shown if issubclass(w.category, ResourceWarning)]
        assert len(left_open) == (0 if close_first else 1), [str(w.message) for w in shown]
        if left_open:
            assert sim in str(left_open[0].message)
        with Receiver(sim) as again:  # no 8013: the device is free
            assert again.request_radio_id() == "CV4R7Q2M"
    finally:
        gc.enable()


# What a worker of a fork-start pool does.
_parents_receiver = None


def _radio_id_in_a_child(device):
    with Receiver(device) as r:
        return os.getpid(), r.request_radio_id()


def _use_the_parent_s_receiver():
    try:
        _parents_receiver.request_radio_id()
    except corvane.PortClosedError as e:
        return type(e).__name__, e.description
    return "no error", ""


def test_a_forked_child_makes_receivers_of_its_own(sim, second_sim):
    global _parents_receiver
    with Receiver(sim) as parent:  # the parent's loop thread runs when the pool forks
        parent.on("respRadioID", lambda ev: None)
        assert parent.request_radio_id() == "CV4R7Q2M"
        _parents_receiver = parent
        try:
            with multiprocessing.get_context("fork").Pool(2) as pool:
                got = pool.apply_async(_radio_id_in_a_child, (second_sim,)).get(BOUND)
                assert got[0] != os.getpid() and got[1] == "CV4R7Q2M"
                name, why = pool.apply_async(_use_the_parent_s_receiver).get(BOUND)
                assert name == "PortClosedError" and "parent process" in why
                # Again, in a worker that has had a receiver before.
                for _ in range(3):
                    got = pool.apply_async(_radio_id_in_a_child, (second_sim,)).get(BOUND)
                    assert got[1] == "CV4R7Q2M"
        finally:
            _parents_receiver = None
        # The parent's receiver goes on as before.
        assert parent.request_radio_id() == "CV4R7Q2M"


def _wait_in_a_child(device, ready):
    r = Receiver(device, reply_timeout=BOUND * 2)
    r.open()
    ready.set()
    r.request_radio_id()  # nobody answers: only Ctrl-C ends it


def test_ctrl_c_ends_a_forked_child_s_wait(sim, silent):
    with Receiver(sim) as parent:
        parent.request_radio_id()
        ctx = multiprocessing.get_context("fork")
        ready = ctx.Event()
        child = ctx.Process(target=_wait_in_a_child, args=(silent, ready))
        child.start()
        try:
            assert ready.wait(BOUND)
            os.kill(child.pid, signal.SIGINT)
            child.join(BOUND)
            assert child.exitcode == 1  # multiprocessing's KeyboardInterrupt
        finally:
            if child.is_alive():
                child.kill()
                child.join()


def test_the_examples_print_what_plays(sim):
    examples = Path(os.environ["CORVANE_SOURCE_DIR"]) / "examples" / "python"
    proc = subprocess.Popen([sys.executable, str(examples / "now_playing.py"), sim, "8"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = queue.SimpleQueue()
    threading.Thread(target=lambda: [lines.put(line) for line in proc.stdout],
                     daemon=True).start()
    try:
        title = lines.get(timeout=BOUND)
        times = lines.get(timeout=BOUND)
    finally:
        proc.send_signal(signal.SIGINT)
        proc.wait(BOUND)
    err = proc.stderr.read()
    assert " - " in title and title.strip(" -\n"), (title, err)
    assert re_fullmatch(r"  \d+:\d\d of \d+:\d\d\n", times), (times, err)
    assert proc.returncode == 0, err

    lineup = subprocess.run([sys.executable, str(examples / "lineup_async.py"), sim],
                            capture_output=True, text=True, timeout=BOUND)
    lines = lineup.stdout.splitlines()
    assert lineup.returncode == 0 and len(lines) >= 4, lineup.stderr
    assert any(line.split()[:3] == ["8", "Backroad", "Country"] for line in lines), lines


def re_fullmatch(pattern, text):
    import re
    return re.fullmatch(pattern, text) is not None


def test_the_readme_s_first_example_prints_what_plays(sim, tmp_path):
    readme = (Path(os.environ["CORVANE_SOURCE_DIR"]) / "README.md").read_text()
    section = readme[readme.index("\n## Python\n"):]
    code = section[section.index("```python\n") + 10:]
    code = code[:code.index("```")]
    assert '"/dev/ttyUSB0"' in code
    proc = run_script(tmp_path, code.replace('"/dev/ttyUSB0"', repr(sim)))
    out, err = proc.communicate(timeout=BOUND * 2)
    assert proc.returncode == 0, err
    lines = out.splitlines()
    assert lines[0] == "CV4R7Q2M"
    artist_title = [line for line in lines if re_fullmatch(r"now: .+ - .+", line)]
    song_times = [line for line in lines if re_fullmatch(r"\d+ of \d+", line)]
    assert artist_title and song_times, out + err
    assert any(line.startswith("8 Backroad Country ") for line in lines), out
    assert lines[-1].startswith("NowPlaying(channel=8, channel_name='Backroad Country'"), out


@pytest.mark.parametrize("auto_reconnect", [False, True])
def test_a_lost_connection_is_an_event_and_ends_the_streams(tmp_path, auto_reconnect):
    proc = start_sim(tmp_path / "port", "--hangup-after", "3")
    try:
        states = []
        seen = threading.Event()
        r = Receiver(str(tmp_path / "port"), auto_reconnect=auto_reconnect)

        def on_state(ev):
            states.append(ev.params["state"])
            if ev.params["state"] in (corvane.ConnectionState.LOST,
                                      corvane.ConnectionState.RECONNECTING):
                seen.set()

        r.on("connection", on_state)
        stream = r.events(["respRadioID", "connection"], timeout=BOUND)
        r.open()
        got = []
        if auto_reconnect:
            with pytest.raises(corvane.Error):
                while True:
                    r.request_radio_id()
            for ev in stream:  # goes on past the loss, to the reconnecting
                got.append(ev)
                if ev.name == "connection" and \
                        ev.params["state"] is corvane.ConnectionState.RECONNECTING:
                    break
            assert not stream.closed
        else:
            with pytest.raises(corvane.Error):
                while True:
                    r.request_radio_id()
            with pytest.raises(corvane.PortClosedError) as lost:
                for ev in stream:
                    got.append(ev)
            assert isinstance(lost.value, ConnectionError) and lost.value.number == 8012
            assert stream.closed and list(stream) == []
        connection = [ev.params["state"] for ev in got if ev.name == "connection"]
        assert connection[:2] == [corvane.ConnectionState.OPENING, corvane.ConnectionState.OPEN]
        assert corvane.ConnectionState.LOST in connection
        assert any(ev.name == "respRadioID" for ev in got)
        assert all(ev.params["auto_reconnect"] is auto_reconnect
                   for ev in got if ev.name == "connection")
        assert seen.wait(BOUND) and corvane.ConnectionState.LOST in states
        r.release()
    finally:
        stop_sim(proc)


def test_an_async_stream_raises_when_the_connection_is_lost(tmp_path):
    proc = start_sim(tmp_path / "port", "--hangup-after", "3")

    async def main():
        r = AsyncReceiver(str(tmp_path / "port"))
        stream = r.events(["respRadioID"], timeout=BOUND)
        await r.open()
        with pytest.raises(corvane.Error):
            while True:
                await r.request_radio_id()
        with pytest.raises(ConnectionError):
            async for _ev in stream:
                pass
        r.release()

    try:
        asyncio.run(asyncio.wait_for(main(), BOUND * 2))
    finally:
        stop_sim(proc)


# Wrong arguments: the call, and the class it must raise. ArgumentTypeError is a TypeError,
# InvalidArgumentError (and not TypeError) a ValueError.
TYPE, VALUE = corvane.ArgumentTypeError, corvane.InvalidArgumentError
ARGUMENTS = [
    ("set_muted('no')", lambda r, d: r.set_muted("no"), TYPE),
    ("set_muted(None)", lambda r, d: r.set_muted(None), TYPE),
    ("set_muted(1)", lambda r, d: r.set_muted(1), TYPE),
    ("request_channel_info(next='no')", lambda r, d: r.request_channel_info(8, next="no"), TYPE),
    ("lineup(extended=1)", lambda r, d: r.lineup(extended=1), TYPE),
    ("auto_reconnect='yes'", lambda r, d: setattr(r, "auto_reconnect", "yes"), TYPE),
    ("Receiver(auto_reconnect=1)", lambda r, d: Receiver(d, auto_reconnect=1), TYPE),
    ("Receiver(reply_timeout='2')", lambda r, d: Receiver(d, reply_timeout="2"), TYPE),
    ("Receiver(reply_timeout=None)", lambda r, d: Receiver(d, reply_timeout=None), TYPE),
    ("Receiver(reply_timeout=True)", lambda r, d: Receiver(d, reply_timeout=True), TYPE),
    ("reply_timeout='2'", lambda r, d: setattr(r, "reply_timeout", "2"), TYPE),
    ("events(timeout='5')", lambda r, d: r.events(timeout="5"), TYPE),
    ("events(idle='1')", lambda r, d: r.events(idle="1"), TYPE),
    ("events(names=5)", lambda r, d: r.events(5), TYPE),
    ("on(5)", lambda r, d: r.on(5, print), TYPE),
    ("power_up(compatibility='SEND')", lambda r, d: r.power_up(compatibility="SEND"), TYPE),
    ("power_up(compatibility=7)", lambda r, d: r.power_up(compatibility=7), VALUE),
    ("power_down(power_save=5)", lambda r, d: r.power_down(power_save=5), VALUE),
    ("send_command(framing=9)", lambda r, d: r.send_command("74", framing=9), VALUE),
    ("monitor(8, 0x30)", lambda r, d: r.monitor(8, 0x30), VALUE),
    ("monitor(8, -1)", lambda r, d: r.monitor(8, -1), VALUE),
    ("request_progress_info(-1)", lambda r, d: r.request_progress_info(-1), VALUE),
    ("events(timeout=-1)", lambda r, d: r.events(timeout=-1), VALUE),
    ("Receiver(reply_timeout=0)", lambda r, d: Receiver(d, reply_timeout=0), VALUE),
]


def test_wrong_arguments_raise_the_right_builtin_and_change_nothing(sim):
    with Receiver(sim) as r:
        r.power_up()
        r.tune(8)
        # The properties follow the receiver's reports a moment after the reply.
        deadline = time.monotonic() + BOUND
        while r.channel != 8 and time.monotonic() < deadline:
            time.sleep(0.01)
        for name, call, cls in ARGUMENTS:
            with pytest.raises(corvane.Error) as caught:
                call(r, sim)
                pytest.fail("no error: " + name)
            e = caught.value
            assert type(e) is cls, name
            assert isinstance(e, ValueError) and isinstance(e, TypeError) == (cls is TYPE), name
            # Nothing was written: the receiver is as it was.
            assert (r.muted, r.channel, r.auto_reconnect) == (False, 8, False), name
        assert r.monitor(8, corvane.MonitorLabel.NONE) == 8
        assert r.monitor(8, 0) == 8 and corvane.MonitorLabel(0) is corvane.MonitorLabel.NONE
        assert r.request_progress_info(0).current_time


@pytest.fixture(scope="module")
def comma_locale(tmp_path_factory):
    """A locale whose decimal point is a comma, made with localedef: (LOCPATH, name)."""
    where = tmp_path_factory.mktemp("locales")
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           str(where / "de_DE.UTF-8")], capture_output=True, text=True)
    assert (where / "de_DE.UTF-8").is_dir(), made.stderr
    return str(where), "de_DE.UTF-8"


@pytest.mark.parametrize("host_sets", [False, True])
def test_opening_leaves_the_host_s_locale(sim, tmp_path, comma_locale, host_sets):
    locpath, name = comma_locale
    proc = run_script(tmp_path, """
        import ctypes, locale, sys, corvane
        if sys.argv[2] == "1":
            locale.setlocale(locale.LC_ALL, "")  # the host's own choice
        libc = ctypes.CDLL(None)
        def seen():
            text = ctypes.create_string_buffer(32)
            libc.snprintf(text, 32, b"%.2f", ctypes.c_double(2.5))
            return "%s %s %s" % (text.value.decode(), locale.setlocale(locale.LC_NUMERIC),
                                 locale.setlocale(locale.LC_CTYPE))
        print(seen())
        with corvane.Receiver(sys.argv[1]) as r:
            r.request_radio_id()
            print(seen())
    """, sim, "1" if host_sets else "0", env={"LOCPATH": locpath, "LC_ALL": name})
    out, err = proc.communicate(timeout=BOUND)
    assert proc.returncode == 0, err
    before, after = out.splitlines()
    assert before.startswith("2,50 " if host_sets else "2.50 C "), before
    assert after == before


def test_a_slow_callback_holds_up_no_other_receiver(sim, second_sim):
    release, blocked, finished = threading.Event(), threading.Event(), threading.Event()
    where = []

    def slow(ev):
        where.append(threading.current_thread())
        blocked.set()
        release.wait(BOUND)
        finished.set()

    with Receiver(sim) as a, Receiver(second_sim) as b:
        a.on("respRadioID", slow)
        try:
            assert a.request_radio_id() == "CV4R7Q2M"
            assert blocked.wait(BOUND)
            # While a's callback waits, both receivers answer.
            assert b.request_radio_id() == "CV4R7Q2M"
            assert a.request_radio_id() == "CV4R7Q2M"
            assert not finished.is_set()
        finally:
            release.set()
        assert finished.wait(BOUND)
    assert where[0] is not threading.main_thread() and where[0].name == "corvane-callbacks"


def test_async_callbacks_run_on_the_event_loop(sim):
    async def main():
        loop = asyncio.get_running_loop()
        ran = asyncio.Event()
        where = []

        def seen(ev):
            where.append((threading.current_thread(), asyncio.get_running_loop()))
            ran.set()

        async with AsyncReceiver(sim) as r:
            r.on("respRadioID", seen)
            await r.request_radio_id()
            await asyncio.wait_for(ran.wait(), BOUND)
        assert where == [(threading.main_thread(), loop)]

    asyncio.run(asyncio.wait_for(main(), BOUND * 2))


def test_ctrl_c_ends_a_process_whose_callback_is_busy(sim, tmp_path):
    proc = run_script(tmp_path, """
        import sys, threading, time, corvane
        r = corvane.Receiver(sys.argv[1])
        r.open()
        inside = threading.Event()
        def busy(ev):
            inside.set()
            time.sleep(300)
        r.on("respRadioID", busy)
        r.request_radio_id()
        inside.wait(30)
        print("in the callback", flush=True)
        while True:
            time.sleep(1)
    """, sim)
    assert proc.stdout.readline() == "in the callback\n"
    proc.send_signal(signal.SIGINT)
    _out, err = proc.communicate(timeout=BOUND)  # not the callback's 300 s
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert "Exception in thread" not in err


def test_public_names_report_the_package_and_events_are_frozen(sim):
    for name in corvane.__all__:
        obj = getattr(corvane, name)
        if isinstance(obj, type):
            assert obj.__module__ == "corvane", name
    pickled = pickle.dumps(corvane.PortInUseError(8013, "x", "o"))
    assert b"corvane" in pickled and b"_errors" not in pickled
    with Receiver(sim) as r:
        got = []
        done = threading.Event()
        r.on("respRadioID", lambda ev: (got.append(ev), done.set()))
        r.request_radio_id()
        assert done.wait(BOUND)
    ev = got[0]
    with pytest.raises(TypeError):
        ev.params["RadioID"] = "x"  # type: ignore[index]
    assert ev == corvane.Event("respRadioID", {"RadioID": "CV4R7Q2M"})
    assert len({ev, corvane.Event("respRadioID", {"RadioID": "CV4R7Q2M"})}) == 1
    assert pickle.loads(pickle.dumps(ev)) == ev


def test_a_release_racing_requests_raises_only_corvane_errors(sim):
    r = Receiver(sim)
    r.open()
    failures = []
    going = threading.Event()

    def ask():
        going.set()
        while True:
            try:
                r.request_radio_id()
                _ = r.channel_name
            except corvane.Error as e:
                if isinstance(e, corvane.PortClosedError) or \
                        isinstance(e, corvane.RequestCancelledError):
                    return
                failures.append(e)
                return
            except BaseException as e:  # anything else is the fault
                failures.append(e)
                return

    askers = [threading.Thread(target=ask) for _ in range(4)]
    for a in askers:
        a.start()
    assert going.wait(BOUND)
    r.release()
    for a in askers:
        a.join(BOUND)
    assert not any(a.is_alive() for a in askers)
    assert failures == []


def test_a_daemon_thread_in_a_request_at_exit_ends_quietly(silent, tmp_path):
    proc = run_script(tmp_path, """
        import sys, threading, corvane
        r = corvane.Receiver(sys.argv[1], reply_timeout=30)
        r.open()
        asking = threading.Event()
        def ask():
            asking.set()
            while True:
                r.request_radio_id()
        threading.Thread(target=ask, daemon=True).start()
        asking.wait(30)
        print("exiting", flush=True)
    """, silent)
    out, err = proc.communicate(timeout=BOUND)
    assert out == "exiting\n" and proc.returncode == 0, err
    assert err == ""  # no "Exception in thread", cut short or whole


def test_each_event_s_typed_parameters_are_those_it_carries(sim):
    from corvane import _corvane
    table = {name: [p for p, _type in params] for name, _id, params in _corvane.event_table()}
    table["connection"] = ["state", "auto_reconnect"]
    assert set(corvane.params.BY_EVENT) == set(table) == corvane.EVENT_NAMES
    for name, params in table.items():
        assert list(corvane.params.BY_EVENT[name].__annotations__) == params, name
    # What comes is what is declared: ints, texts, the connection's state.
    got = {}
    r = Receiver(sim)
    stream = r.events(["respMonitorSongTime", "respMonitorArtistTitle", "connection"],
                      timeout=BOUND)
    with r:
        r.power_up()
        r.tune(8)
        r.monitor(8, corvane.MonitorLabel.INFO)
        for ev in stream:
            got.setdefault(ev.name, ev.params)
            if len(got) == 3:
                break
    song = got["respMonitorSongTime"]
    assert all(isinstance(song[k], int) for k in ("ChannelNumber", "Progress", "Duration"))
    assert all(isinstance(got["respMonitorArtistTitle"][k], str) for k in ("Artist", "Title"))
    assert isinstance(got["connection"]["state"], corvane.ConnectionState)
