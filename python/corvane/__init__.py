# SPDX-License-Identifier: MIT
"""Drive a satellite radio receiver on a serial port.

``corvane.Receiver(device)`` opens the device (a path, or a port number as text) through the
Corvane control; ``corvane.AsyncReceiver`` is the same for asyncio. Requests wait for their
reply and return it as a dataclass; events come to callbacks (Receiver.on) and to streams
(Receiver.events). Every failure is a corvane.Error, and also the builtin a caller catches:
ValueError for a bad argument, TimeoutError for a missing reply, OSError (ConnectionError)
with its errno for the port. corvane.params has the parameters of each event as TypedDicts."""

from . import params
from ._aio import AsyncEventStream, AsyncReceiver
from ._errors import (
    ArgumentTypeError,
    DeviceNotFoundError,
    DevicePermissionError,
    DeviceRefusedError,
    Error,
    ErrorNumber,
    HangUpError,
    InvalidArgumentError,
    PortClosedError,
    PortError,
    PortInUseError,
    RemoteUnreachableError,
    ReplyTimeoutError,
    RequestCancelledError,
    UnknownMemberError,
)
from ._events import COOKED_EVENTS, DEFAULT_QUEUE_SIZE, EVENT_NAMES, RAW_EVENTS, EventStream
from ._receiver import DEFAULT_REPLY_TIMEOUT, Pending, Receiver, available_devices
from ._types import (
    ChannelInfo,
    ChipsetInfo,
    CompatibilityBytes,
    ConnectionState,
    DeviceInfo,
    Event,
    ExtendedChannelInfo,
    Framing,
    MonitorLabel,
    NowPlaying,
    PowerSave,
    PowerUpReply,
    ProgressInfo,
    SignalQuality,
    TuneReply,
    TuneStatus,
)

__version__: str = "@PROJECT_VERSION@"

__all__ = [
    "ArgumentTypeError",
    "AsyncEventStream",
    "AsyncReceiver",
    "COOKED_EVENTS",
    "ChannelInfo",
    "ChipsetInfo",
    "CompatibilityBytes",
    "ConnectionState",
    "DEFAULT_QUEUE_SIZE",
    "DEFAULT_REPLY_TIMEOUT",
    "DeviceInfo",
    "DeviceNotFoundError",
    "DevicePermissionError",
    "DeviceRefusedError",
    "EVENT_NAMES",
    "Error",
    "ErrorNumber",
    "Event",
    "EventStream",
    "ExtendedChannelInfo",
    "Framing",
    "HangUpError",
    "InvalidArgumentError",
    "MonitorLabel",
    "NowPlaying",
    "Pending",
    "PortClosedError",
    "PortError",
    "PortInUseError",
    "RemoteUnreachableError",
    "PowerSave",
    "PowerUpReply",
    "ProgressInfo",
    "RAW_EVENTS",
    "Receiver",
    "ReplyTimeoutError",
    "RequestCancelledError",
    "SignalQuality",
    "TuneReply",
    "TuneStatus",
    "UnknownMemberError",
    "available_devices",
    "params",
]

# Tracebacks, reprs and pickles name the public module, not the private one that defines it:
# corvane.PortInUseError, not corvane._errors.PortInUseError.
for _name in __all__:
    _obj = globals()[_name]
    if isinstance(_obj, type):
        _obj.__module__ = __name__
del _name, _obj
