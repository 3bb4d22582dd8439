# SPDX-License-Identifier: MIT
"""The parameters of each event, as TypedDicts: ``typing.cast(corvane.params.MonitorSongTime,
ev.params)`` tells a type checker what an event of that name carries. ``BY_EVENT`` maps each
event name to its TypedDict. Values the receiver marks as not available are None; the
control's own values whose type varies are Any."""

from __future__ import annotations

from typing import Any, Optional, TypedDict

from ._types import ConnectionState


class PoweredOn(TypedDict):
    """The parameters of respPoweredOn."""

    XMID: Any
    RX_Version: Any
    RX_Date: Any
    CBM_Version: Any
    CBM_Date: Any
    LastDoing: Any
    LastAudioService: Any


class GetChipsetInfo(TypedDict):
    """The parameters of respGetChipsetInfo."""

    CBM_Version: Any
    CBM_Date: Any
    XMSTK_Version: Any
    XMSTK_Date: Any
    SDEC_Version: Any
    SDEC_Date: Any


class PoweredOff(TypedDict):
    """The parameters of respPoweredOff."""




class ChannelChanged(TypedDict):
    """The parameters of respChannelChanged."""

    ChannelNumber: Optional[int]
    Conflict: bool
    Channel1: Any
    Channel2: Any


class MuteSet(TypedDict):
    """The parameters of respMuteSet."""

    Muted: bool


class ExtendedChannelInfo(TypedDict):
    """The parameters of respExtendedChannelInfo."""

    ExtendedArtist: Optional[str]
    ExtendedTitle: Optional[str]


class ChannelInfo(TypedDict):
    """The parameters of respChannelInfo."""

    ChannelNumber: Optional[int]
    ChannelName: Optional[str]
    Genre: Optional[str]
    Artist: Optional[str]
    Title: Optional[str]
    RadioID: Optional[str]


class RadioID(TypedDict):
    """The parameters of respRadioID."""

    RadioID: Optional[str]


class ExtendedSignalQuality(TypedDict):
    """The parameters of respExtendedSignalQuality."""

    SignalStatus: Any
    AntannaStatus: Any
    Sat1Demod: Any
    Sat2Demod: Any
    TerDemod: Any
    Sat1TDM: Any
    Sat2TDM: Any
    TerTDM: Any
    Sat1Percentage: Any
    Sat1BER: Any
    Sat1BER_Percent: Any
    Sat2Percentage: Any
    Sat2BER: Any
    Sat2BER_Percent: Any
    TerPercent: Any
    TerBER: Any
    TerBER_Percent: Any
    Sat1CN: Any
    Sat2CN: Any
    SatAGC: Any
    TerAGC: Any


class LabelChangeMonitored(TypedDict):
    """The parameters of respLabelChangeMonitored."""

    ChannelNumber: Optional[int]


class MonitorChannelName(TypedDict):
    """The parameters of respMonitorChannelName."""

    ChannelNumber: Optional[int]
    ChannelName: Optional[str]


class MonitorChannelGenre(TypedDict):
    """The parameters of respMonitorChannelGenre."""

    ChannelNumber: Optional[int]
    Genre: Optional[str]


class MonitorArtistTitle(TypedDict):
    """The parameters of respMonitorArtistTitle."""

    ChannelNumber: Optional[int]
    Artist: Optional[str]
    Title: Optional[str]


class MonitorExtendedArtist(TypedDict):
    """The parameters of respMonitorExtendedArtist."""

    ChannelNumber: Optional[int]
    ExtendedArtist: Optional[str]


class MonitorExtendedTitle(TypedDict):
    """The parameters of respMonitorExtendedTitle."""

    ChannelNumber: Optional[int]
    ExtendedTitle: Optional[str]


class MonitorSongTime(TypedDict):
    """The parameters of respMonitorSongTime."""

    ChannelNumber: Optional[int]
    Format: Optional[int]
    Progress: Optional[int]
    Duration: Optional[int]
    Total: Optional[int]
    EndTime: Any


class ActivationIndicated(TypedDict):
    """The parameters of respActivationIndicated."""




class DeactivationIndicated(TypedDict):
    """The parameters of respDeactivationIndicated."""




class FatalError(TypedDict):
    """The parameters of respFatalError."""

    RespTemp2: Any


class Unknown(TypedDict):
    """The parameters of respUnknown."""

    RespTemp2: Any


class Raw(TypedDict):
    """The parameters of respRAW."""

    respHEX: Any
    respString: Any
    respINT: Any
    respTYPE: Any


class RawAll(TypedDict):
    """The parameters of respRAWALL."""

    respHEX: Any


class Sending(TypedDict):
    """The parameters of Sending."""

    StringVal: str


class Single(TypedDict):
    """The parameters of respSingle."""

    respString: Any


class ProgressInformation(TypedDict):
    """The parameters of ProgressInformation."""

    CurrentTime: Any
    SecondsLeft: Any
    ProgressedTimeProgressPercent: Any
    ProgressedTime: Any
    startTime: Any
    EndTime: Any


class ControlError(TypedDict):
    """The parameters of ControlError."""

    Number: Any
    Description: Any
    Source: Any


class Connection(TypedDict):
    """The parameters of connection, the package's own event."""

    state: ConnectionState
    auto_reconnect: bool


#: Each event's name with the TypedDict of its parameters.
BY_EVENT: dict[str, Any] = {
    "respPoweredOn": PoweredOn,
    "respGetChipsetInfo": GetChipsetInfo,
    "respPoweredOff": PoweredOff,
    "respChannelChanged": ChannelChanged,
    "respMuteSet": MuteSet,
    "respExtendedChannelInfo": ExtendedChannelInfo,
    "respChannelInfo": ChannelInfo,
    "respRadioID": RadioID,
    "respExtendedSignalQuality": ExtendedSignalQuality,
    "respLabelChangeMonitored": LabelChangeMonitored,
    "respMonitorChannelName": MonitorChannelName,
    "respMonitorChannelGenre": MonitorChannelGenre,
    "respMonitorArtistTitle": MonitorArtistTitle,
    "respMonitorExtendedArtist": MonitorExtendedArtist,
    "respMonitorExtendedTitle": MonitorExtendedTitle,
    "respMonitorSongTime": MonitorSongTime,
    "respActivationIndicated": ActivationIndicated,
    "respDeactivationIndicated": DeactivationIndicated,
    "respFatalError": FatalError,
    "respUnknown": Unknown,
    "respRAW": Raw,
    "respRAWALL": RawAll,
    "Sending": Sending,
    "respSingle": Single,
    "ProgressInformation": ProgressInformation,
    "ControlError": ControlError,
    "connection": Connection,
}
