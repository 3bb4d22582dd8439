# SPDX-License-Identifier: MIT
"""Events from the loop thread to callbacks and to bounded streams.

The native receiver hands every event it is asked for to one sink on Qt's loop thread. The
hub behind that sink keeps the callbacks and the open streams in plain Python objects, so a
callback that refers to its receiver forms a cycle the garbage collector sees; the sink itself
holds the hub only weakly. Streams hold a bounded queue, filled on the loop thread: a consumer
that falls behind loses the oldest events, counted in ``dropped``, rather than the process its
memory. Callbacks never run on the loop thread, where a slow one would hold up every
receiver's replies: those of a Receiver run on a dispatcher thread of its own, one at a time
in the order their events came; those an AsyncReceiver registers in a running asyncio loop run
on that loop."""

from __future__ import annotations

import asyncio
import collections.abc
import math
import queue
import sys
import threading
import time
import types
import weakref
from collections import deque
from typing import Any, Optional, cast

from . import _corvane
from ._errors import ArgumentTypeError, Error, ErrorNumber, InvalidArgumentError, PortClosedError
from ._types import ConnectionState, Event

#: Every event name of the control, with its parameters and their types.
_TABLE: dict[str, tuple[tuple[str, str], ...]] = {
    name: params for name, _id, params in _corvane.event_table()
}
#: Events of each byte, of each raw frame and of each write: '*' leaves them out.
RAW_EVENTS: frozenset[str] = frozenset({"respSingle", "respRAW", "respRAWALL", "Sending"})
#: The package's own event: the connection's state changed. Its parameters are ``state``, a
#: ConnectionState, and ``auto_reconnect``, whether a loss is to be reopened.
CONNECTION_EVENT = "connection"
#: Every event name.
EVENT_NAMES: frozenset[str] = frozenset(_TABLE) | {CONNECTION_EVENT}
#: The events '*' stands for.
COOKED_EVENTS: frozenset[str] = EVENT_NAMES - RAW_EVENTS
#: Parameters that are numbers by meaning, whatever type the control gives them.
_INTEGER_PARAMS = frozenset({"ChannelNumber", "Format", "Progress", "Duration", "Total"})
#: How many events a stream keeps for a slow consumer, unless told otherwise.
DEFAULT_QUEUE_SIZE = 1024
# How often a wait looks for a signal (Ctrl-C), at the longest.
SIGNAL_CHECK_SECONDS = 0.1

Callback = collections.abc.Callable[[Event], Any]


def check_seconds(value: Optional[float], name: str, source: str) -> Optional[float]:
    """A time in seconds as given: None, or a finite number of at least 0."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ArgumentTypeError(ErrorNumber.INVALID_CALL,
                                "%s is a number of seconds, not %r" % (name, value), source)
    if not math.isfinite(value) or value < 0:
        raise InvalidArgumentError(
            5, "%s must be a finite number of seconds of at least 0, not %r" % (name, value),
            source)
    return float(value)


def check_names(names: collections.abc.Iterable[str], source: str) -> frozenset[str]:
    """Event names as given, each one the control has."""
    if isinstance(names, str):
        names = [names]
    if not isinstance(names, collections.abc.Iterable):
        raise ArgumentTypeError(ErrorNumber.INVALID_CALL,
                                "names is an iterable of event names, not %r" % (names,), source)
    chosen = frozenset(names)
    if not all(isinstance(n, str) for n in chosen):
        raise ArgumentTypeError(ErrorNumber.INVALID_CALL,
                                "event names are str: %r" % (sorted(map(repr, chosen)),), source)
    unknown = sorted(chosen - EVENT_NAMES)
    if unknown:
        raise InvalidArgumentError(
            5, "no such event: %s (known: %s)" % (", ".join(unknown), ", ".join(sorted(EVENT_NAMES))),
            source)
    return chosen


def _absent(value: Any) -> bool:
    # The control's own values mark "not available" with -1.
    return (isinstance(value, (int, float)) and not isinstance(value, bool) and value == -1) or (
        isinstance(value, str) and value.strip() == "-1")


def make_event(name: str, params: dict[str, Any]) -> Event:
    """The event as the package gives it: one type per meaning, None where absent."""
    if name == CONNECTION_EVENT:
        return Event(name, {"state": ConnectionState(params["state"]),
                            "auto_reconnect": bool(params["auto_reconnect"])})
    kinds = dict(_TABLE.get(name, ()))
    out: dict[str, Any] = {}
    for key, value in params.items():
        if kinds.get(key) == "Variant" and _absent(value):
            value = None
        elif key in _INTEGER_PARAMS and value is not None:
            try:
                value = int(float(value))
            except (TypeError, ValueError):
                pass
        out[key] = value
    return Event(name, out)


class EventStream(collections.abc.Iterator[Event]):
    """Events as they come, from the moment the stream was made.

    It ends at its ``timeout`` (seconds from its start), or once no event has come for
    ``idle`` seconds, or at close(); None waits for ever. When the connection is lost and the
    receiver does not reopen it (auto_reconnect off), the stream gives the events it holds,
    then raises PortClosedError (a ConnectionError) once, and ends. It keeps at most
    ``maxlen`` events not yet taken: when more come, the oldest go and ``dropped`` counts
    them. Ctrl-C interrupts a wait."""

    def __init__(self, hub: Hub, names: frozenset[str], timeout: Optional[float],
                 idle: Optional[float], maxlen: int) -> None:
        self._hub: Optional[Hub] = hub
        self._names = names
        self._queue: deque[Event] = deque(maxlen=maxlen)
        self._ready = threading.Condition()
        self._idle = idle
        self._deadline = None if timeout is None else time.monotonic() + timeout
        self._waker: Optional[collections.abc.Callable[[], None]] = None
        self._lost: Optional[Error] = None
        self.dropped: int = 0
        hub.add_stream(self)

    @property
    def names(self) -> frozenset[str]:
        """The events this stream takes."""
        return self._names

    def _put(self, event: Event) -> None:
        with self._ready:
            if len(self._queue) == self._queue.maxlen:
                self.dropped += 1
            self._queue.append(event)
            self._ready.notify()
        self._wake()

    def _lose(self, error: Error) -> None:
        with self._ready:
            self._lost = error
            self._ready.notify_all()
        self._wake()

    def _wake(self) -> None:
        waker = self._waker
        if waker is not None:
            waker()

    def _take(self) -> Optional[Event]:
        """The next event if one is waiting; the loss of the connection once none is."""
        with self._ready:
            if self._queue:
                return self._queue.popleft()
            lost, self._lost = self._lost, None
        if lost is not None:
            self.close()
            raise lost
        return None

    def get_nowait(self) -> Optional[Event]:
        """The next event if one is waiting, else None; raises PortClosedError once when the
        connection was lost and every event before the loss has been taken."""
        return self._take()

    @property
    def closed(self) -> bool:
        """Whether the stream has ended."""
        return self._hub is None

    def __iter__(self) -> EventStream:
        return self

    def _idle_end(self) -> Optional[float]:
        """When a wait that starts now ends for want of events (monotonic clock), or None."""
        return None if self._idle is None else time.monotonic() + self._idle

    def _time_left(self, idle_end: Optional[float]) -> Optional[float]:
        """Seconds until the stream ends, None for never; closes it once that is 0."""
        ends = [t for t in (self._deadline, idle_end) if t is not None]
        if not ends:
            return None
        left = min(ends) - time.monotonic()
        if left <= 0:
            self.close()
            return 0.0
        return left

    def __next__(self) -> Event:
        idle_end = self._idle_end()
        while True:
            event = self._take()
            if event is not None:
                return event
            if self._hub is None:
                raise StopIteration
            left = self._time_left(idle_end)
            if left == 0.0:
                raise StopIteration
            with self._ready:
                if not self._queue and self._lost is None and self._hub is not None:
                    self._ready.wait(SIGNAL_CHECK_SECONDS if left is None else min(left, SIGNAL_CHECK_SECONDS))

    def close(self) -> None:
        """Stops collecting events; events already taken in stay readable."""
        with self._ready:
            hub, self._hub = self._hub, None
            self._ready.notify_all()
        if hub is not None:
            hub.remove_stream(self)
        self._wake()

    def __enter__(self) -> EventStream:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        # The collector may run this anywhere, even inside the hub's own delivery: the hub
        # only learns that its set of streams has changed.
        hub = getattr(self, "_hub", None)
        if hub is not None:
            hub.stale = True


class _Registration:
    """One on(): the callback, where it runs, and whether off() has taken it back."""

    __slots__ = ("callback", "loop", "active")

    def __init__(self, callback: Callback, loop: Optional[asyncio.AbstractEventLoop]) -> None:
        self.callback = callback
        self.loop = loop
        self.active = True

    def run(self, event: Event) -> None:
        if not self.active:  # taken back after its event came: off() holds at once
            return
        try:
            self.callback(event)
        except Exception as e:
            # A failing callback must not stop the others; Python shows it.
            sys.unraisablehook(cast("sys.UnraisableHookArgs", types.SimpleNamespace(
                exc_type=type(e), exc_value=e, exc_traceback=e.__traceback__,
                err_msg="Exception in a corvane callback", object=self.callback)))


_Job = Optional[tuple[list[_Registration], Event]]


def _dispatch(jobs: queue.SimpleQueue[_Job]) -> None:
    # Holds the queue only, not the hub: a receiver left to the collector still goes.
    while (job := jobs.get()) is not None:
        registrations, event = job
        for registration in registrations:
            registration.run(event)
        del job, registrations, event


class Hub:
    """The callbacks and streams of one receiver, and what its native half forwards."""

    def __init__(self) -> None:
        self._lock = threading.RLock()
        self.stale: bool = False  # a stream went with the collector: what is forwarded is to be redone
        self._callbacks: dict[str, list[_Registration]] = {}
        self._streams: weakref.WeakSet[EventStream] = weakref.WeakSet()
        self._forward: Optional[collections.abc.Callable[[Optional[set[str]]], None]] = None
        self._jobs: queue.SimpleQueue[_Job] = queue.SimpleQueue()
        self._dispatcher: Optional[threading.Thread] = None
        weakref.finalize(self, self._jobs.put, None)

    def attach(self, forward: collections.abc.Callable[[Optional[set[str]]], None]) -> None:
        """Gives the native half's forward(names): which events it hands to the sink."""
        self._forward = forward
        self._update()

    def sink(self) -> collections.abc.Callable[[str, dict[str, Any]], None]:
        """The callable the native receiver is given: it refers to the hub weakly."""
        ref = weakref.ref(self)

        def deliver(name: str, params: dict[str, Any]) -> None:
            hub = ref()
            if hub is not None:
                hub.deliver(name, params)

        return deliver

    def on(self, name: str, callback: Callback,
           loop: Optional[asyncio.AbstractEventLoop] = None) -> None:
        with self._lock:
            self._callbacks.setdefault(name, []).append(_Registration(callback, loop))
        self._update()

    def off(self, name: str, callback: Optional[Callback]) -> None:
        with self._lock:
            kept = list(self._callbacks.get(name, []))
            if callback is None:
                gone = kept
            else:  # one registration; others of the same callback stay
                gone = next(([r] for r in kept if r.callback == callback), [])
            for r in list(gone):
                r.active = False
                kept.remove(r)
            if kept:
                self._callbacks[name] = kept
            else:
                self._callbacks.pop(name, None)
        self._update()

    def add_stream(self, stream: EventStream) -> None:
        with self._lock:
            self._streams.add(stream)
        self._update()

    def remove_stream(self, stream: EventStream) -> None:
        with self._lock:
            self._streams.discard(stream)
        self._update()

    def clear(self) -> None:
        with self._lock:
            for registrations in self._callbacks.values():
                for r in registrations:
                    r.active = False
            self._callbacks.clear()
            streams = list(self._streams)
        for s in streams:
            s.close()
        self._jobs.put(None)

    def _update(self) -> None:
        with self._lock:
            wanted: set[str] = set()
            for name in self._callbacks:
                wanted |= COOKED_EVENTS if name == "*" else {name}
            for stream in self._streams:
                wanted |= stream.names | {CONNECTION_EVENT}  # a loss ends a stream
        try:
            if self._forward is not None:
                self._forward(wanted)
        except Exception:  # a released receiver forwards nothing any more
            pass

    def _submit(self, registrations: list[_Registration], event: Event) -> None:
        with self._lock:
            if self._dispatcher is None:
                self._dispatcher = threading.Thread(
                    target=_dispatch, args=(self._jobs,), name="corvane-callbacks", daemon=True)
                self._dispatcher.start()
        self._jobs.put((registrations, event))

    def deliver(self, name: str, params: dict[str, Any]) -> None:
        if self.stale:
            self.stale = False
            self._update()
        event = make_event(name, params)
        with self._lock:
            registrations = list(self._callbacks.get(name, []))
            if name in COOKED_EVENTS:
                registrations += self._callbacks.get("*", [])
            streams = list(self._streams)
        lost = (name == CONNECTION_EVENT and event.params["state"] is ConnectionState.LOST
                and not event.params["auto_reconnect"])
        for s in streams:
            if name in s.names:
                s._put(event)
            if lost:
                s._lose(PortClosedError(ErrorNumber.PORT_CLOSED,
                                        "The connection to the receiver was lost", "events"))
        here = [r for r in registrations if r.loop is None]
        if here:
            self._submit(here, event)
        for r in registrations:
            if r.loop is not None:
                try:
                    r.loop.call_soon_threadsafe(r.run, event)
                except RuntimeError:  # that event loop has closed
                    pass
