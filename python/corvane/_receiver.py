# SPDX-License-Identifier: MIT
"""corvane.Receiver: a receiver on one serial device, for blocking code.

Each request is started on the module's Qt loop thread and gives a Pending reply; the
blocking Receiver waits for it (answering Ctrl-C within a tenth of a second, the GIL
released), the AsyncReceiver awaits it. Both share everything else: the arguments' checks,
the properties and the events."""

from __future__ import annotations

import asyncio
import atexit
import dataclasses
import enum
import math
import os
import threading
import warnings
import collections.abc
import typing
from typing import Any, Optional, TypeAlias

from . import _corvane, _types
from ._errors import (
    ArgumentTypeError,
    Error,
    ErrorNumber,
    InvalidArgumentError,
    PortClosedError,
    error_for,
    open_error,
)
from ._events import (
    DEFAULT_QUEUE_SIZE,
    Callback,
    EventStream,
    Hub,
    check_names,
    check_seconds,
    COOKED_EVENTS,
)
from ._types import (
    ChannelInfo,
    ChipsetInfo,
    CompatibilityBytes,
    ConnectionState,
    ExtendedChannelInfo,
    Framing,
    MonitorLabel,
    NowPlaying,
    PowerSave,
    PowerUpReply,
    ProgressInfo,
    SignalQuality,
    TuneReply,
)


T = typing.TypeVar("T")
E = typing.TypeVar("E", bound=enum.IntEnum)

#: How long a request waits for its reply unless told otherwise, in seconds.
DEFAULT_REPLY_TIMEOUT: float = _corvane.DEFAULT_REPLY_TIMEOUT_MS / 1000
_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1


# Set once the interpreter has begun to exit: the atexit handlers run in the reverse order of
# their registration, so this one runs before the native half closes every port.
_exiting = threading.Event()
atexit.register(_exiting.set)


def available_devices() -> list[_types.DeviceInfo]:
    """The devices this computer offers now: each serial device present, with its by-id link
    and the program holding it, then a running corvane-remote's local socket (shared)."""
    return [
        _types.DeviceInfo(device=device, path=path, by_id=by_id or None,
                          description=description, shared=shared, in_use=in_use,
                          holder_pid=holder_pid or None, holder_program=holder_program or None)
        for (device, path, by_id, description, shared, in_use, holder_pid, holder_program)
        in _corvane.available_devices()
    ]


def _failed_at_exit() -> None:
    """A daemon thread whose request fails because the interpreter exits waits for the end,
    as Python's own daemon threads do, rather than print a traceback the exit cuts short."""
    if _exiting.is_set() and threading.current_thread().daemon:
        threading.Event().wait()


def _native_error(number: int, description: str, source: str) -> Error:
    # Every failure the native half raises comes through here, also one of a request that
    # is only starting when the exit closes the ports.
    _failed_at_exit()
    return error_for(number, description, source)


_corvane.set_error_factory(_native_error)


class Pending(typing.Generic[T]):
    """A request's reply to come: wait() blocks for it, ``await`` awaits it."""

    def __init__(self, request: _corvane.Request, source: str,
                 convert: collections.abc.Callable[[Any], T],
                 failed: Optional[collections.abc.Callable[[Error], Error]] = None) -> None:
        self._request = request
        self._source = source
        self._convert = convert
        self._failed = failed

    def _raised(self, error: Error) -> Error:
        return self._failed(error) if self._failed is not None else error

    def _settled(self, take: collections.abc.Callable[[str], Any]) -> T:
        """The reply that `take` gives, converted, or its error as this request raises it."""
        try:
            reply = take(self._source)
        except Error as e:
            raised = self._raised(e)
            if raised is e:
                raise
            raise raised from None
        return self._convert(reply)

    def wait(self) -> T:
        """The reply, once it comes; Ctrl-C cancels the request and raises KeyboardInterrupt."""
        return self._settled(self._request.result)

    def __await__(self) -> collections.abc.Generator[Any, None, T]:
        loop = asyncio.get_running_loop()
        woken: asyncio.Future[None] = loop.create_future()

        def settle() -> None:
            if not woken.done():
                woken.set_result(None)

        def done() -> None:
            try:
                loop.call_soon_threadsafe(settle)
            except RuntimeError:  # the event loop has closed: nobody awaits any more
                pass

        self._request.add_done_callback(done)
        try:
            yield from woken.__await__()
        except asyncio.CancelledError:
            self._request.cancel()
            raise
        return self._settled(self._request.take)


def _int(value: object, name: str, source: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise ArgumentTypeError(5, "%s is an int, not %r" % (name, value), source)
    if not _INT_MIN <= value <= _INT_MAX:
        raise InvalidArgumentError(5, "%s is out of range: %d" % (name, value), source)
    return value


def _bool(value: object, name: str, source: str) -> bool:
    # A truth value of any other type ("no", None, 0) is a caller's mistake, not a choice.
    if not isinstance(value, bool):
        raise ArgumentTypeError(5, "%s is a bool, not %r" % (name, value), source)
    return value


def _enum(kind: type[E], value: object, name: str, source: str) -> E:
    if isinstance(value, bool) or not isinstance(value, int):
        raise ArgumentTypeError(5, "%s is a %s, not %r" % (name, kind.__name__, value), source)
    try:
        return kind(value)
    except ValueError:
        raise InvalidArgumentError(
            5, "%s is one of %s, not %r" % (name, ", ".join(m.name for m in kind), value),
            source) from None


def _labels(value: object, source: str) -> int:
    labels = _int(value, "labels", source)
    if labels & ~int(MonitorLabel.ALL) or labels < 0:
        raise InvalidArgumentError(
            5, "labels are MonitorLabel flags (0 to 0xF), not %#x" % labels, source)
    return labels


def _none(value: Any) -> None:
    return None


def _same(value: T) -> T:
    return value


def _text(value: str) -> Optional[str]:
    return value or None


def _reply_timeout_ms(seconds: float, source: str) -> int:
    if seconds is None:
        raise ArgumentTypeError(5, "reply_timeout is a number of seconds, not None", source)
    checked = check_seconds(seconds, "reply_timeout", source)
    if checked is None or checked <= 0:
        raise InvalidArgumentError(5, "reply_timeout must be more than 0 seconds", source)
    ms = max(1, math.ceil(checked * 1000))
    if ms > _INT_MAX:
        raise InvalidArgumentError(5, "reply_timeout is too long: %r s" % seconds, source)
    return ms


def _former_name(new: str) -> None:
    """A former name of a request was called: it goes in the next release."""
    warnings.warn("use %s(); this name goes in the next release" % new, DeprecationWarning,
                  stacklevel=3)


class _ReceiverBase:
    """What the blocking and the asyncio receivers share."""

    # The enums of the arguments, also where the receiver's class is at hand.
    ConnectionState: TypeAlias = _types.ConnectionState
    CompatibilityBytes: TypeAlias = _types.CompatibilityBytes
    PowerSave: TypeAlias = _types.PowerSave
    Framing: TypeAlias = _types.Framing
    MonitorLabel: TypeAlias = _types.MonitorLabel

    def __init__(self, device: str, *, reply_timeout: float = DEFAULT_REPLY_TIMEOUT,
                 auto_reconnect: bool = False,
                 reply_timeout_ms: Optional[int] = None,
                 token_file: Optional[str] = None,
                 ca_file: Optional[str] = None) -> None:
        source = "Receiver"
        if not isinstance(device, str):
            raise ArgumentTypeError(5, "device is a str, not %r" % (device,), source)
        if token_file is not None and not isinstance(token_file, str):
            raise ArgumentTypeError(5, "token_file is a str, not %r" % (token_file,), source)
        if ca_file is not None and not isinstance(ca_file, str):
            raise ArgumentTypeError(5, "ca_file is a str, not %r" % (ca_file,), source)
        if reply_timeout_ms is not None:
            warnings.warn("reply_timeout_ms is deprecated: give reply_timeout in seconds",
                          DeprecationWarning, stacklevel=3)
            reply_timeout = _int(reply_timeout_ms, "reply_timeout_ms", source) / 1000
        ms = _reply_timeout_ms(reply_timeout, source)
        _bool(auto_reconnect, "auto_reconnect", source)
        self._pid = os.getpid()
        self._hub = Hub()
        native = _corvane.Native(device, ms, auto_reconnect, self._hub.sink())
        # The hub reaches the native half, never the receiver: nothing the package holds
        # refers back to the receiver, so dropping the last reference closes the port at once.
        self._hub.attach(native.forward)
        self._native: Optional[_corvane.Native] = native
        # The token of a corvane-remote (device "unix:…" or "ws://…"); CORVANE_TOKEN_FILE
        # unless given.
        if token_file is not None:
            native.set_token_file(token_file)
        # For wss://: authorities to trust besides the system's; the host name is checked
        # either way.
        if ca_file is not None:
            native.set_ca_file(ca_file)

    def __del__(self) -> None:
        # The port closes when the receiver goes, at once when its last reference does, with
        # the collector when it is in a cycle with a callback; and as an unclosed file or
        # socket does, a receiver that goes while open warns. (A weakref.finalize would run
        # before this in a cycle, and leave nothing to warn about.) At exit the native half
        # closes every port itself.
        native = getattr(self, "_native", None)
        if native is None or self._pid != os.getpid():
            return
        try:
            state = native.state()
        except Exception:  # the interpreter is going: its exit closes the port
            return
        if state["connection_state"] != ConnectionState.CLOSED:
            warnings.warn("the receiver on %r was left open: close() it, or use 'with'"
                          % state["device"], ResourceWarning, source=self)
        native.release()

    @property
    def _n(self) -> _corvane.Native:
        _failed_at_exit()
        if self._native is None:
            raise PortClosedError(ErrorNumber.PORT_CLOSED, "The receiver has been released",
                                  "Receiver")
        if self._pid != os.getpid():
            raise PortClosedError(
                ErrorNumber.PORT_CLOSED,
                "The receiver was made in the parent process (pid %d) before this process "
                "forked: make a new Receiver in this one" % self._pid, "Receiver")
        return self._native

    def release(self) -> None:
        """Closes the port and lets the receiver go at once; it cannot be used again."""
        native, self._native = self._native, None
        self._hub.clear()
        if native is not None and self._pid == os.getpid():
            native.release()

    # Requests: each starts on the loop thread and gives its Pending reply.

    def _start_open(self) -> Pending[None]:
        device = self.device
        return Pending(self._n.open(), "open", _none, lambda e: open_error(e, device))

    def _start_close(self) -> Pending[None]:
        return Pending(self._n.close(), "close", _none)

    def _start_power_up(self, channel_label_size: int, category_label_size: int,
                        artist_title_size: int, radio_type: int,
                        compatibility: CompatibilityBytes) -> Pending[PowerUpReply]:
        s = "power_up"
        return Pending(self._n.power_up(
            _int(channel_label_size, "channel_label_size", s),
            _int(category_label_size, "category_label_size", s),
            _int(artist_title_size, "artist_title_size", s), _int(radio_type, "radio_type", s),
            _enum(CompatibilityBytes, compatibility, "compatibility", s)), s,
            lambda d: PowerUpReply(**d))

    def _start_power_down(self, power_save: PowerSave) -> Pending[None]:
        s = "power_down"
        return Pending(self._n.power_down(_enum(PowerSave, power_save, "power_save", s)), s,
                       _none)

    def _start_tune(self, channel: int, method: int, audio_data: int, program_type: int,
                    routing: int) -> Pending[TuneReply]:
        s = "tune"
        return Pending(self._n.tune(
            _int(channel, "channel", s), _int(method, "method", s),
            _int(audio_data, "audio_data", s), _int(program_type, "program_type", s),
            _int(routing, "routing", s)), s, lambda d: TuneReply(**d))

    def _start_set_muted(self, muted: bool) -> Pending[bool]:
        s = "set_muted"
        return Pending(self._n.set_muted(_bool(muted, "muted", s)), s, bool)

    def _start_request_channel_info(self, channel: int, next: bool,
                                    program_type: int) -> Pending[ChannelInfo]:
        s = "request_channel_info"
        return Pending(self._n.channel_info(
            _int(channel, "channel", s), _bool(next, "next", s),
            _int(program_type, "program_type", s)),
            s, lambda d: ChannelInfo(**d))

    def _start_lineup(self) -> Pending[list[ChannelInfo]]:
        return Pending(self._n.lineup(), "lineup", lambda d: [ChannelInfo(**c) for c in d])

    def _start_request_extended_channel_info(
            self, channel: int) -> Pending[ExtendedChannelInfo]:
        s = "request_extended_channel_info"
        return Pending(self._n.extended_channel_info(_int(channel, "channel", s)), s,
                       lambda d: ExtendedChannelInfo(**d))

    def _start_monitor(self, channel: int, labels: MonitorLabel) -> Pending[int]:
        s = "monitor"
        return Pending(self._n.monitor(_int(channel, "channel", s), _labels(labels, s)), s, int)

    def _start_request_radio_id(self) -> Pending[str]:
        return Pending(self._n.request_radio_id(), "request_radio_id", str)

    def _start_request_chipset_info(self) -> Pending[ChipsetInfo]:
        return Pending(self._n.chipset_info(), "request_chipset_info",
                       lambda d: ChipsetInfo(**d))

    def _start_request_signal_quality(self) -> Pending[SignalQuality]:
        return Pending(self._n.request_signal_quality(), "request_signal_quality",
                       lambda d: SignalQuality(**d))

    def _start_send_command(self, hex: str, framing: Framing) -> Pending[None]:
        s = "send_command"
        if not isinstance(hex, str):
            raise ArgumentTypeError(5, "hex is a str, not %r" % (hex,), s)
        return Pending(self._n.send_command(hex, _enum(Framing, framing, "framing", s)), s, _none)

    def _start_request_progress_info(self, lowest_to_register: int) -> Pending[ProgressInfo]:
        s = "request_progress_info"
        lowest = _int(lowest_to_register, "lowest_to_register", s)
        if lowest < 0:
            raise InvalidArgumentError(
                5, "lowest_to_register is a song length in seconds, at least 0, not %d" % lowest, s)
        return Pending(self._n.progress_information(lowest), s, lambda d: ProgressInfo(**d))

    def _start_call(self, member: str, args: tuple[Any, ...]) -> Pending[Any]:
        try:
            return Pending(self._n.call(member, list(args)), "call", _same)
        except (TypeError, ValueError) as e:
            raise ArgumentTypeError(5, str(e), "call") from None

    # Events

    def on(self, event: str, callback: Callback) -> None:
        """Calls callback(Event) for every event of that name; '*' stands for every event but
        those of each byte, raw frame and write (respSingle, respRAW, respRAWALL, Sending),
        which come only by name. 'connection' is the package's own event: the connection's
        ``state`` (a ConnectionState) changed; ``auto_reconnect`` says whether a loss is to
        be reopened.

        Callbacks run on a dispatcher thread of the receiver's own, one at a time, in the
        order their events came; never on the loop thread, so a slow one holds up neither
        replies nor other receivers. Once off() returns, a callback taken back is not called
        again. An unknown event name raises InvalidArgumentError (a ValueError)."""
        self._on(event, callback, None)

    def _on(self, event: str, callback: Callback,
            loop: Optional[asyncio.AbstractEventLoop]) -> None:
        if not isinstance(event, str):
            raise ArgumentTypeError(5, "event is a str, not %r" % (event,), "on")
        if event != "*":
            check_names([event], "on")
        if not callable(callback):
            raise ArgumentTypeError(5, "callback is not callable: %r" % (callback,), "on")
        self._hub.on(event, callback, loop)

    def off(self, event: str, callback: Optional[Callback] = None) -> None:
        """Removes a callback (or, with none given, every callback) of that event."""
        self._hub.off(event, callback)

    def _stream(self, names: Optional[collections.abc.Iterable[str]], timeout: Optional[float],
                idle: Optional[float], maxlen: int) -> EventStream:
        s = "events"
        chosen = COOKED_EVENTS if names is None else check_names(names, s)
        if _int(maxlen, "maxlen", s) < 1:
            raise InvalidArgumentError(5, "maxlen must be at least 1", s)
        return EventStream(self._hub, chosen, check_seconds(timeout, "timeout", s),
                           check_seconds(idle, "idle", s), maxlen)

    # Properties: one trip to the loop thread each, absent values None.

    def _state(self) -> dict[str, Any]:
        return self._n.state()

    @property
    def device(self) -> str:
        """The device: a path (/dev/ttyUSB0, a simulator's link) or a port number as text;
        used at the next open()."""
        return str(self._state()["device"])

    @device.setter
    def device(self, device: str) -> None:
        if not isinstance(device, str):
            raise ArgumentTypeError(5, "device is a str, not %r" % (device,), "device")
        self._n.set_device(device)

    @property
    def connection_state(self) -> ConnectionState:
        """Where the connection stands."""
        return ConnectionState(self._state()["connection_state"])

    @property
    def is_open(self) -> bool:
        """The port is open."""
        return self.connection_state == ConnectionState.OPEN

    @property
    def reply_timeout(self) -> float:
        """How long a request waits for its reply, in seconds."""
        return int(self._state()["reply_timeout_ms"]) / 1000

    @reply_timeout.setter
    def reply_timeout(self, seconds: float) -> None:
        self._n.set_reply_timeout(_reply_timeout_ms(seconds, "reply_timeout"))

    @property
    def auto_reconnect(self) -> bool:
        """Reopen the device when it comes back after it vanished, restoring power, channel
        and monitoring."""
        return bool(self._state()["auto_reconnect"])

    @auto_reconnect.setter
    def auto_reconnect(self, on: bool) -> None:
        self._n.set_auto_reconnect(_bool(on, "auto_reconnect", "auto_reconnect"))

    @property
    def powered(self) -> bool:
        """The receiver reported that it powered up, and not yet that it powered down."""
        return bool(self._state()["powered"])

    @property
    def channel(self) -> Optional[int]:
        """The channel the receiver reported last; None before any."""
        channel = int(self._state()["channel"])
        return None if channel == _corvane.NO_CHANNEL else channel

    @property
    def channel_name(self) -> Optional[str]:
        """Name of the current channel; None when not known."""
        return _text(self._state()["channel_name"])

    @property
    def genre(self) -> Optional[str]:
        """Genre of the current channel; None when not known."""
        return _text(self._state()["genre"])

    @property
    def artist(self) -> Optional[str]:
        """Artist playing on the current channel; None when not known."""
        return _text(self._state()["artist"])

    @property
    def title(self) -> Optional[str]:
        """Title playing on the current channel; None when not known."""
        return _text(self._state()["title"])

    @property
    def muted(self) -> bool:
        """The receiver reported its audio muted."""
        return bool(self._state()["muted"])

    @property
    def radio_id(self) -> Optional[str]:
        """The radio's identifier, from its last radio-ID or power-up reply; None before."""
        return _text(self._state()["radio_id"])

    @property
    def song_time_known(self) -> bool:
        """A song time of the current channel is known."""
        return bool(self._state()["song_time_known"])

    def _song(self, key: str) -> Any:
        state = self._state()
        return state[key] if state["song_time_known"] else None

    @property
    def song_start_time(self) -> Optional[str]:
        """Clock time (hh:mm:ss) the current song started; None when unknown."""
        return _text(self._song("song_start_time") or "")

    @property
    def song_end_time(self) -> Optional[str]:
        """Clock time (hh:mm:ss) the current song ends; None when unknown."""
        return _text(self._song("song_end_time") or "")

    @property
    def song_total_seconds(self) -> Optional[int]:
        """Length of the current song in seconds; None when unknown."""
        value: Optional[int] = self._song("song_total_seconds")
        return value

    @property
    def song_elapsed_seconds(self) -> Optional[int]:
        """Seconds played of the current song; None when unknown."""
        value: Optional[int] = self._song("song_elapsed_seconds")
        return value

    @property
    def song_remaining_seconds(self) -> Optional[int]:
        """Seconds left of the current song; None when unknown."""
        value: Optional[int] = self._song("song_remaining_seconds")
        return value

    @property
    def song_progress_percent(self) -> Optional[float]:
        """Percent played of the current song, 0-100; None when unknown."""
        value: Optional[float] = self._song("song_progress_percent")
        return value

    @property
    def signal_quality(self) -> Optional[SignalQuality]:
        """The last signal report; None before the first."""
        report = self._state()["signal_quality"]
        return None if report is None else SignalQuality(**report)

    def now_playing(self) -> NowPlaying:
        """What plays now, as the receiver last reported it, in one consistent snapshot."""
        state = self._state()
        known = bool(state["song_time_known"])
        channel = int(state["channel"])
        return NowPlaying(
            channel=None if channel == _corvane.NO_CHANNEL else channel,
            channel_name=_text(state["channel_name"]), genre=_text(state["genre"]),
            artist=_text(state["artist"]), title=_text(state["title"]),
            song_elapsed_seconds=state["song_elapsed_seconds"] if known else None,
            song_total_seconds=state["song_total_seconds"] if known else None,
            song_progress_percent=state["song_progress_percent"] if known else None)

    def __repr__(self) -> str:
        if self._native is None:
            return "<%s released>" % type(self).__name__
        state = self._state()
        return "<%s device=%r %s>" % (type(self).__name__, state["device"],
                                      ConnectionState(state["connection_state"]).name)


def merge_extended(info: ChannelInfo, extended: ExtendedChannelInfo) -> ChannelInfo:
    """A channel's labels with its long artist and title where the receiver has them."""
    return dataclasses.replace(info, artist=extended.artist or info.artist,
                               title=extended.title or info.title)


class Receiver(_ReceiverBase):
    """A receiver on one serial device, for blocking code.

    Requests write one command, wait for the reply (up to ``reply_timeout`` seconds) and
    return it; Ctrl-C interrupts the wait. A failure raises a corvane.Error that is also the
    builtin a caller catches (ValueError, TimeoutError, ConnectionError, OSError).
    ``with corvane.Receiver(device) as r:`` opens the port and closes it at the end."""

    def __init__(self, device: str, *, reply_timeout: float = DEFAULT_REPLY_TIMEOUT,
                 auto_reconnect: bool = False, reply_timeout_ms: Optional[int] = None,
                 token_file: Optional[str] = None, ca_file: Optional[str] = None) -> None:
        """A receiver on ``device``: a path, a port number as text, or a corvane-remote's
        receiver (``unix:PATH``, ``ws://HOST[:PORT]``, ``wss://HOST[:PORT]``, its token in
        ``token_file``, by default CORVANE_TOKEN_FILE; for ``wss://`` a private authority's
        certificates in ``ca_file``); nothing is opened until open().
        ``reply_timeout_ms`` is the deprecated millisecond form of ``reply_timeout``."""
        super().__init__(device, reply_timeout=reply_timeout, auto_reconnect=auto_reconnect,
                         reply_timeout_ms=reply_timeout_ms, token_file=token_file,
                         ca_file=ca_file)

    def __enter__(self) -> Receiver:
        if not self.is_open:
            self.open()
        return self

    def __exit__(self, *exc: object) -> None:
        if self._native is not None:
            self.close()

    def open(self) -> None:
        """Opens the device; raises a PortError (an OSError) when it cannot: for a remote's
        receiver, a RemoteUnreachableError (a ConnectionRefusedError) when no remote answers,
        a PermissionError when it refuses the token; a corvane.Error (no OSError) for a
        remote of another protocol version."""
        self._start_open().wait()

    def close(self) -> None:
        """Closes the port; pending requests fail with RequestCancelledError."""
        self._start_close().wait()

    def power_up(self, channel_label_size: int = 16, category_label_size: int = 16,
                 artist_title_size: int = 16, radio_type: int = 1,
                 compatibility: CompatibilityBytes = CompatibilityBytes.SEND) -> PowerUpReply:
        """Powers the receiver up; label sizes and the radio type are 0-255."""
        return self._start_power_up(channel_label_size, category_label_size, artist_title_size,
                                    radio_type, compatibility).wait()

    def power_down(self, power_save: PowerSave = PowerSave.ON) -> None:
        """Powers the receiver down."""
        self._start_power_down(power_save).wait()

    def tune(self, channel: int, method: int = 2, audio_data: int = 0, program_type: int = 0,
             routing: int = 1) -> TuneReply:
        """Changes the channel (0-255); a refusal is the reply's status, not an error."""
        return self._start_tune(channel, method, audio_data, program_type, routing).wait()

    def set_muted(self, muted: bool) -> bool:
        """Mutes or unmutes; returns the state the receiver reports."""
        return self._start_set_muted(muted).wait()

    def request_channel_info(self, channel: int, next: bool = False,
                             program_type: int = 0) -> ChannelInfo:
        """A channel's labels (or the next channel's, with next=True)."""
        return self._start_request_channel_info(channel, next, program_type).wait()

    def request_extended_channel_info(self, channel: int) -> ExtendedChannelInfo:
        """A channel's long artist and title."""
        return self._start_request_extended_channel_info(channel).wait()

    def monitor(self, channel: int, labels: MonitorLabel = MonitorLabel.ALL) -> int:
        """Asks for label reports of a channel and returns the channel the receiver confirms.

        ``labels`` are MonitorLabel flags, combined with |; each gives its events:

        - SERVICE: respMonitorChannelName (the channel's name)
        - PROGRAM: respMonitorChannelGenre (its genre)
        - INFO: respMonitorArtistTitle (artist and title) and respMonitorSongTime (the
          song's progress and length)
        - EXTENDED_INFO: respMonitorExtendedArtist, respMonitorExtendedTitle (the long ones)

        MonitorLabel.NONE (0) stops them. Each request is confirmed by
        respLabelChangeMonitored."""
        return self._start_monitor(channel, labels).wait()

    def request_radio_id(self) -> str:
        """The radio's identifier."""
        return self._start_request_radio_id().wait()

    def request_chipset_info(self) -> ChipsetInfo:
        """The chipset's versions."""
        return self._start_request_chipset_info().wait()

    def request_signal_quality(self) -> SignalQuality:
        """A signal report."""
        return self._start_request_signal_quality().wait()

    def send_command(self, hex: str, framing: Framing = Framing.FRAMED) -> None:
        """Writes a command given as hex text ('74 00 01'); waits for no reply."""
        self._start_send_command(hex, framing).wait()

    def request_progress_info(self, lowest_to_register: int = 100) -> ProgressInfo:
        """The control's progress report of the current song."""
        return self._start_request_progress_info(lowest_to_register).wait()

    # The former names of the requests that ask for something, for one release.
    def channel_info(self, channel: int, next: bool = False,
                     program_type: int = 0) -> ChannelInfo:
        """Deprecated: use request_channel_info()."""
        _former_name("request_channel_info")
        return self.request_channel_info(channel, next, program_type)

    def extended_channel_info(self, channel: int) -> ExtendedChannelInfo:
        """Deprecated: use request_extended_channel_info()."""
        _former_name("request_extended_channel_info")
        return self.request_extended_channel_info(channel)

    def chipset_info(self) -> ChipsetInfo:
        """Deprecated: use request_chipset_info()."""
        _former_name("request_chipset_info")
        return self.request_chipset_info()

    def progress_information(self, lowest_to_register: int = 100) -> ProgressInfo:
        """Deprecated: use request_progress_info()."""
        _former_name("request_progress_info")
        return self.request_progress_info(lowest_to_register)

    def call(self, member: str, *args: Any) -> Any:
        """Calls a member of the control by name, late-bound; returns its result (None for
        an empty one)."""
        return self._start_call(member, args).wait()

    def events(self, names: Optional[collections.abc.Iterable[str]] = None, *, timeout: Optional[float] = None,
               idle: Optional[float] = None, maxlen: int = DEFAULT_QUEUE_SIZE) -> EventStream:
        """A stream of the events from now on: those named, or those '*' stands for. It ends
        ``timeout`` seconds from now, or after ``idle`` seconds without an event (None: never);
        it keeps at most ``maxlen`` events, dropping the oldest (counted in ``dropped``).
        When the connection is lost and auto_reconnect is off, it gives what it holds, then
        raises PortClosedError (a ConnectionError) and ends. It is filled on the loop
        thread; read it from any thread."""
        return self._stream(names, timeout, idle, maxlen)

    def lineup(self, *, extended: bool = False) -> list[ChannelInfo]:
        """Every channel the receiver lists, in channel order: on a corvane-remote's receiver
        the line-up the remote keeps for all its clients, otherwise a walk of
        request_channel_info(next=True); with extended=True each carries its long artist and title where there are."""
        _bool(extended, "extended", "lineup")
        out = self._start_lineup().wait()
        if extended:
            out = [merge_extended(info, self.request_extended_channel_info(info.channel)) for info in out]
        return out
