# SPDX-License-Identifier: MIT
"""The values corvane gives: enums, and replies as frozen dataclasses. Absent values are
None."""

from __future__ import annotations

import collections.abc
import dataclasses
import enum
import types
from typing import Any, Optional


class ConnectionState(enum.IntEnum):
    """Where the connection stands."""

    CLOSED = 0
    OPENING = 1
    OPEN = 2
    LOST = 3
    RECONNECTING = 4


class CompatibilityBytes(enum.IntEnum):
    """Whether power_up() first sends the receiver's compatibility byte strings."""

    SEND = 0
    SKIP = 1


class PowerSave(enum.IntEnum):
    """Whether power_down() leaves the receiver in power-save."""

    ON = 0
    OFF = 1


class Framing(enum.IntEnum):
    """Whether send_command() wraps the bytes in the receiver's frame."""

    FRAMED = 0
    UNFRAMED = 1


class MonitorLabel(enum.IntFlag):
    """The label groups monitor() asks the receiver to report; combine them with |. NONE
    stops the reports; see monitor() for the events each group gives."""

    NONE = 0x0
    SERVICE = 0x1
    PROGRAM = 0x2
    INFO = 0x4
    EXTENDED_INFO = 0x8
    ALL = 0xF


class TuneStatus(enum.IntEnum):
    """Whether the channel changed, and if not, why."""

    CHANGED = 0
    CHANNEL_DOES_NOT_EXIST = 1
    NOT_SUBSCRIBED = 2
    UNKNOWN_STATUS = 3


@dataclasses.dataclass(frozen=True)
class DeviceInfo:
    """A device a Receiver can open, as available_devices() found it: a serial device, or the
    local socket of a corvane-remote on this computer that shares its receiver."""

    device: str
    """What to give Receiver: the by-id link when there is one, else the path; unix:PATH for a
    shared receiver."""
    path: str
    """The device node, or the socket's path."""
    by_id: Optional[str]
    """The device's link in /dev/serial/by-id, None when it has none."""
    description: str
    """What the system tells of it; empty when nothing."""
    shared: bool
    """A corvane-remote's local socket rather than a serial device."""
    in_use: bool
    """A program (this one too) holds the serial device."""
    holder_pid: Optional[int]
    """The holding process, None when not in use or not known."""
    holder_program: Optional[str]
    """The holding program's name, None when not known."""


@dataclasses.dataclass(frozen=True)
class PowerUpReply:
    """The receiver's answer to a power-up."""

    radio_id: str
    rx_version: str
    rx_date: str
    cbm_version: str
    cbm_date: str
    last_doing: Optional[str]
    last_audio_service: Optional[str]


@dataclasses.dataclass(frozen=True)
class ChipsetInfo:
    """The chipset's versions; None when not available."""

    cbm_version: Optional[str]
    cbm_date: Optional[str]
    xmstk_version: Optional[str]
    xmstk_date: Optional[str]
    sdec_version: Optional[str]
    sdec_date: Optional[str]


@dataclasses.dataclass(frozen=True)
class TuneReply:
    """The receiver's answer to a channel change; a refusal is a status, not an error."""

    Status = TuneStatus

    status: TuneStatus
    channel: Optional[int]
    conflict: bool
    message: str

    def __post_init__(self) -> None:
        object.__setattr__(self, "status", TuneStatus(self.status))


@dataclasses.dataclass(frozen=True)
class ChannelInfo:
    """A channel's labels; None when not available."""

    channel: int
    name: Optional[str]
    genre: Optional[str]
    artist: Optional[str]
    title: Optional[str]


@dataclasses.dataclass(frozen=True)
class ExtendedChannelInfo:
    """A channel's long artist and title; None when not available."""

    artist: Optional[str]
    title: Optional[str]


@dataclasses.dataclass(frozen=True)
class SignalQuality:
    """The receiver's signal report. Percentages, bit error rates and gains are numbers; the
    statuses and the *_percent and *_cn fields are the control's texts."""

    signal_status: str
    antenna_status: str
    sat1_demod: str
    sat2_demod: str
    ter_demod: str
    sat1_tdm: str
    sat2_tdm: str
    ter_tdm: str
    sat1_percent: float
    sat2_percent: float
    ter_percent: float
    sat1_ber: float
    sat2_ber: float
    ter_ber: float
    sat1_ber_percent: str
    sat2_ber_percent: str
    ter_ber_percent: str
    sat1_cn: str
    sat2_cn: str
    sat_agc: float
    ter_agc: float

    @property
    def valid(self) -> bool:
        """Always True: a report that has not come is None. Kept for older callers."""
        return True


@dataclasses.dataclass(frozen=True)
class ProgressInfo:
    """The control's progress report of the current song; None when unknown."""

    current_time: str
    seconds_left: Optional[float]
    percent: Optional[float]
    elapsed_time: str
    start_time: str
    end_time: str


@dataclasses.dataclass(frozen=True)
class Event:
    """One event of the receiver: its name ('respChannelInfo', ...) and its parameters by
    name, a read-only mapping. Channel numbers are int; what the receiver marks as not
    available is None. Events compare by value and are hashable."""

    name: str
    params: collections.abc.Mapping[str, Any]

    def __post_init__(self) -> None:
        # Frozen all through: a callback cannot change what the next one, or a stream, sees.
        object.__setattr__(self, "params", types.MappingProxyType(dict(self.params)))

    def __hash__(self) -> int:
        return hash((self.name, tuple(sorted(self.params.items()))))

    def __reduce__(self) -> tuple[type[Event], tuple[str, dict[str, Any]]]:
        return (type(self), (self.name, dict(self.params)))


@dataclasses.dataclass(frozen=True)
class NowPlaying:
    """What plays on the current channel, as the receiver last reported it."""

    channel: Optional[int]
    channel_name: Optional[str]
    genre: Optional[str]
    artist: Optional[str]
    title: Optional[str]
    song_elapsed_seconds: Optional[int]
    song_total_seconds: Optional[int]
    song_progress_percent: Optional[float]
