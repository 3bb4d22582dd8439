# SPDX-License-Identifier: MIT
"""corvane.AsyncReceiver: the same receiver for asyncio.

It runs on the module's one Qt loop thread like the blocking Receiver; a reply or an event
wakes the asyncio loop through call_soon_threadsafe, so nothing blocks it. Cancelling an
awaiting task cancels its request."""

from __future__ import annotations

import asyncio
import collections.abc
from typing import Any, Optional

from ._events import DEFAULT_QUEUE_SIZE, Callback, EventStream
from ._receiver import DEFAULT_REPLY_TIMEOUT, _former_name, _ReceiverBase, merge_extended
from ._types import (
    ChannelInfo,
    ChipsetInfo,
    CompatibilityBytes,
    Event,
    ExtendedChannelInfo,
    Framing,
    MonitorLabel,
    PowerSave,
    PowerUpReply,
    ProgressInfo,
    SignalQuality,
    TuneReply,
)


class AsyncEventStream(collections.abc.AsyncIterator[Event]):
    """``async for ev in r.events()``: an EventStream for asyncio."""

    def __init__(self, stream: EventStream) -> None:
        self._stream = stream
        self._loop = asyncio.get_running_loop()
        self._arrived = asyncio.Event()
        stream._waker = self._wake

    @property
    def dropped(self) -> int:
        """Events dropped because the stream was full."""
        return self._stream.dropped

    def _wake(self) -> None:
        try:
            self._loop.call_soon_threadsafe(self._arrived.set)
        except RuntimeError:  # the event loop has closed
            pass

    def __aiter__(self) -> AsyncEventStream:
        return self

    async def __anext__(self) -> Event:
        idle_end = self._stream._idle_end()
        while True:
            self._arrived.clear()
            event = self._stream.get_nowait()
            if event is not None:
                return event
            if self._stream.closed:
                raise StopAsyncIteration
            left = self._stream._time_left(idle_end)
            if left == 0.0:
                raise StopAsyncIteration
            try:
                await asyncio.wait_for(self._arrived.wait(), left)
            except asyncio.TimeoutError:
                pass

    def close(self) -> None:
        """Stops collecting events."""
        self._stream.close()

    async def __aenter__(self) -> AsyncEventStream:
        return self

    async def __aexit__(self, *exc: object) -> None:
        self.close()


class AsyncReceiver(_ReceiverBase):
    """A receiver on one serial device, for asyncio: ``async with corvane.AsyncReceiver(dev)
    as r: await r.tune(8)``. Requests, failures, properties and events are those of
    Receiver; requests are awaited, and a cancelled await cancels its request."""

    def __init__(self, device: str, *, reply_timeout: float = DEFAULT_REPLY_TIMEOUT,
                 auto_reconnect: bool = False, reply_timeout_ms: Optional[int] = None,
                 token_file: Optional[str] = None, ca_file: Optional[str] = None) -> None:
        """A receiver on ``device`` (as Receiver's); nothing is opened until open()."""
        super().__init__(device, reply_timeout=reply_timeout, auto_reconnect=auto_reconnect,
                         reply_timeout_ms=reply_timeout_ms, token_file=token_file,
                         ca_file=ca_file)

    async def __aenter__(self) -> AsyncReceiver:
        if not self.is_open:
            await self.open()
        return self

    async def __aexit__(self, *exc: object) -> None:
        if self._native is not None:
            await self.close()

    async def open(self) -> None:
        """Opens the device; raises as Receiver.open()."""
        await self._start_open()

    async def close(self) -> None:
        """Closes the port; pending requests fail with RequestCancelledError."""
        await self._start_close()

    async def power_up(self, channel_label_size: int = 16, category_label_size: int = 16,
                       artist_title_size: int = 16, radio_type: int = 1,
                       compatibility: CompatibilityBytes = CompatibilityBytes.SEND
                       ) -> PowerUpReply:
        """Powers the receiver up; label sizes and the radio type are 0-255."""
        return await self._start_power_up(channel_label_size, category_label_size,
                                          artist_title_size, radio_type, compatibility)

    async def power_down(self, power_save: PowerSave = PowerSave.ON) -> None:
        """Powers the receiver down."""
        await self._start_power_down(power_save)

    async def tune(self, channel: int, method: int = 2, audio_data: int = 0,
                   program_type: int = 0, routing: int = 1) -> TuneReply:
        """Changes the channel (0-255); a refusal is the reply's status, not an error."""
        return await self._start_tune(channel, method, audio_data, program_type, routing)

    async def set_muted(self, muted: bool) -> bool:
        """Mutes or unmutes; returns the state the receiver reports."""
        return await self._start_set_muted(muted)

    async def request_channel_info(self, channel: int, next: bool = False,
                                   program_type: int = 0) -> ChannelInfo:
        """A channel's labels (or the next channel's, with next=True)."""
        return await self._start_request_channel_info(channel, next, program_type)

    async def request_extended_channel_info(self, channel: int) -> ExtendedChannelInfo:
        """A channel's long artist and title."""
        return await self._start_request_extended_channel_info(channel)

    async def monitor(self, channel: int, labels: MonitorLabel = MonitorLabel.ALL) -> int:
        """Asks for label reports of a channel; returns the channel the receiver confirms."""
        return await self._start_monitor(channel, labels)

    async def request_radio_id(self) -> str:
        """The radio's identifier."""
        return await self._start_request_radio_id()

    async def request_chipset_info(self) -> ChipsetInfo:
        """The chipset's versions."""
        return await self._start_request_chipset_info()

    async def request_signal_quality(self) -> SignalQuality:
        """A signal report."""
        return await self._start_request_signal_quality()

    async def send_command(self, hex: str, framing: Framing = Framing.FRAMED) -> None:
        """Writes a command given as hex text ('74 00 01'); waits for no reply."""
        await self._start_send_command(hex, framing)

    async def request_progress_info(self, lowest_to_register: int = 100) -> ProgressInfo:
        """The control's progress report of the current song."""
        return await self._start_request_progress_info(lowest_to_register)

    # The former names of the requests that ask for something, for one release.
    async def channel_info(self, channel: int, next: bool = False,
                           program_type: int = 0) -> ChannelInfo:
        """Deprecated: use request_channel_info()."""
        _former_name("request_channel_info")
        return await self.request_channel_info(channel, next, program_type)

    async def extended_channel_info(self, channel: int) -> ExtendedChannelInfo:
        """Deprecated: use request_extended_channel_info()."""
        _former_name("request_extended_channel_info")
        return await self.request_extended_channel_info(channel)

    async def chipset_info(self) -> ChipsetInfo:
        """Deprecated: use request_chipset_info()."""
        _former_name("request_chipset_info")
        return await self.request_chipset_info()

    async def progress_information(self, lowest_to_register: int = 100) -> ProgressInfo:
        """Deprecated: use request_progress_info()."""
        _former_name("request_progress_info")
        return await self.request_progress_info(lowest_to_register)

    async def call(self, member: str, *args: Any) -> Any:
        """Calls a member of the control by name, late-bound; returns its result."""
        return await self._start_call(member, args)

    def on(self, event: str, callback: Callback) -> None:
        """As Receiver.on(); registered while an asyncio event loop runs in this thread, the
        callback runs on that loop (so it may touch the loop's objects and create tasks), else
        on the receiver's dispatcher thread."""
        try:
            loop: Optional[asyncio.AbstractEventLoop] = asyncio.get_running_loop()
        except RuntimeError:
            loop = None
        self._on(event, callback, loop)

    def events(self, names: Optional[collections.abc.Iterable[str]] = None, *, timeout: Optional[float] = None,
               idle: Optional[float] = None,
               maxlen: int = DEFAULT_QUEUE_SIZE) -> AsyncEventStream:
        """The events from now on, for ``async for``; as Receiver.events()."""
        return AsyncEventStream(self._stream(names, timeout, idle, maxlen))

    async def lineup(self, *, extended: bool = False) -> list[ChannelInfo]:
        """Every channel the receiver lists, as Receiver.lineup()."""
        out = await self._start_lineup()
        if extended:
            out = [merge_extended(info, await self.request_extended_channel_info(info.channel))
                   for info in out]
        return out
