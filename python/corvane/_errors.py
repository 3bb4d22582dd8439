# SPDX-License-Identifier: MIT
"""The exceptions of corvane: one base, and subclasses that are also the builtins a caller
catches (ValueError, TimeoutError, ConnectionError, OSError with its errno)."""

from __future__ import annotations

import enum
import errno
import os
from typing import Any


class ErrorNumber(enum.IntEnum):
    """Every number a corvane.Error carries: the control's, its serial port's and the Qt
    layer's own."""

    INVALID_CALL = 5
    OVERFLOW = 6
    OUT_OF_MEMORY = 7
    SUBSCRIPT = 9
    DIVISION_BY_ZERO = 11
    TYPE_MISMATCH = 13
    INTERNAL = 51
    INVALID_NULL = 94
    CANNOT_CREATE_OBJECT = 429
    UNKNOWN_MEMBER = 438
    ARGUMENT_NOT_OPTIONAL = 449
    WRONG_ARGUMENT_COUNT = 450
    HARDWARE_OVERRUN = 1006
    RECEIVE_OVERFLOW = 1008
    INVALID_PORT_NUMBER = 8002
    PORT_OPEN = 8005
    NO_SUCH_DEVICE = 8010
    PERMISSION_DENIED = 8011
    PORT_CLOSED = 8012
    PORT_IN_USE = 8013
    OPEN_FAILED = 8014
    INVALID_VALUE = 8015
    DEVICE_REFUSED = 8016
    WRITE_FAILED = 8018
    REPLY_TIMEOUT = 9001
    REQUEST_CANCELLED = 9002
    WRONG_THREAD = 9003
    OWNER_THREAD_BLOCKED = 9004
    NOT_IN_PROCESS = 9005
    HANG_UP = 9006


class Error(RuntimeError):
    """A failure of the receiver or of a call.

    ``number`` is an ErrorNumber (or another number the control reports), ``description``
    says what went wrong and ``source`` names the Receiver method that failed, or the
    control's reporting procedure for what the control reports on its own.

    Every Error is a RuntimeError, Python's builtin for a failure found at run time that fits
    no narrower one: a number the package has no narrower class for (the control's own,
    INTERNAL, ...) is still what ``except RuntimeError`` takes. The subclasses add the builtin
    that fits them (ValueError, TimeoutError, OSError, ...)."""

    number: int
    description: str
    source: str

    def __init__(self, number: int, description: str, source: str) -> None:
        BaseException.__init__(self, number, description, source)
        self.number = number
        self.description = description
        self.source = source

    def __str__(self) -> str:
        return "%s: %s (%s)" % (self.number, self.description, self.source)

    def __reduce__(self) -> tuple[type[Error], tuple[int, str, str]]:
        return (type(self), (self.number, self.description, self.source))


class InvalidArgumentError(Error, ValueError):
    """A bad argument (out of range, or a wrong type); nothing was written."""


class ArgumentTypeError(InvalidArgumentError, TypeError):
    """An argument of the wrong type; also a TypeError."""


class UnknownMemberError(Error, AttributeError):
    """A late-bound call names a member the control does not have."""


class _OSError(Error, OSError):
    """An Error that is also an OSError, with the errno that stands for its number."""

    _errno: int = errno.EIO

    def __init__(self, number: int, description: str, source: str) -> None:
        super().__init__(number, description, source)
        self.errno: int = _system_errno(description) or self._errno
        self.strerror: str = description
        self.filename: Any = None  # OSError took the source for one


class ReplyTimeoutError(_OSError, TimeoutError):
    """No reply came within the receiver's reply timeout."""

    _errno = errno.ETIMEDOUT


class PortError(_OSError):
    """The serial port failed: the device is missing, refused, busy or gone."""

    _errno = errno.EIO


class DeviceNotFoundError(PortError, FileNotFoundError):
    """There is no such device."""

    _errno = errno.ENOENT


class DevicePermissionError(PortError, PermissionError):
    """The device may not be opened by this user."""

    _errno = errno.EACCES


class PortInUseError(PortError):
    """Another opener has the device (errno EBUSY): nothing refused a connection, the device
    is busy, so this is no ConnectionRefusedError."""

    _errno = errno.EBUSY


class DeviceRefusedError(PortError, ConnectionRefusedError):
    """The device refused the line settings."""

    _errno = errno.EINVAL


class RemoteUnreachableError(PortError, ConnectionRefusedError):
    """No corvane-remote answers at the device's address: nothing serves its local socket
    (unix:PATH), or the host refuses or cannot be reached (ws://, wss://)."""

    _errno = errno.ECONNREFUSED


class PortClosedError(PortError, ConnectionError):
    """The port is closed: a request while the receiver is not open."""

    _errno = errno.ENOTCONN


class HangUpError(PortError, ConnectionResetError):
    """The device hung up or was unplugged while open (or the corvane-remote went away): the
    connection is lost, and reconnecting when auto_reconnect is on."""

    _errno = errno.ECONNRESET


class RequestCancelledError(_OSError, ConnectionAbortedError):
    """The request was dropped before its reply came: the port closed or was lost."""

    _errno = errno.ECONNABORTED


def _system_errno(description: str) -> int:
    """The errno whose system text ends the description ("Cannot open /x: Is a directory"),
    or 0: the control words a failure of the system with the system's own text."""
    for number, text in _SYSTEM_TEXTS:
        if description.endswith(": " + text):
            return number
    return 0


# Longest text first: "No such device or address" is not "No such device".
_SYSTEM_TEXTS: list[tuple[int, str]] = sorted(
    ((n, os.strerror(n)) for n in errno.errorcode), key=lambda e: -len(e[1]))


_BY_NUMBER: dict[int, type[Error]] = {
    ErrorNumber.INVALID_CALL: InvalidArgumentError,
    ErrorNumber.OVERFLOW: InvalidArgumentError,
    ErrorNumber.TYPE_MISMATCH: ArgumentTypeError,
    ErrorNumber.ARGUMENT_NOT_OPTIONAL: ArgumentTypeError,
    ErrorNumber.WRONG_ARGUMENT_COUNT: ArgumentTypeError,
    ErrorNumber.UNKNOWN_MEMBER: UnknownMemberError,
    ErrorNumber.INVALID_PORT_NUMBER: InvalidArgumentError,
    ErrorNumber.INVALID_VALUE: InvalidArgumentError,
    ErrorNumber.PORT_OPEN: PortError,
    ErrorNumber.NO_SUCH_DEVICE: DeviceNotFoundError,
    ErrorNumber.PERMISSION_DENIED: DevicePermissionError,
    ErrorNumber.PORT_CLOSED: PortClosedError,
    ErrorNumber.HANG_UP: HangUpError,
    ErrorNumber.PORT_IN_USE: PortInUseError,
    ErrorNumber.OPEN_FAILED: PortError,
    ErrorNumber.DEVICE_REFUSED: DeviceRefusedError,
    ErrorNumber.WRITE_FAILED: PortError,
    ErrorNumber.REPLY_TIMEOUT: ReplyTimeoutError,
    ErrorNumber.REQUEST_CANCELLED: RequestCancelledError,
}


def is_remote(device: str) -> bool:
    """Whether the device names a corvane-remote's receiver rather than a serial port."""
    d = device.strip().lower()
    return d.startswith(("unix:", "ws://", "wss://"))


# The Qt layer's own words for a remote that could not be reached, and for one of another
# protocol version (which no retry mends, so it is no OSError).
_UNREACHABLE = "Cannot reach the remote at "
_OTHER_VERSION = " speaks protocol version "


def open_error(error: Error, device: str) -> Error:
    """The exception for a failed open of a remote's receiver; others stay as they are."""
    if not is_remote(device) or not isinstance(error, PortError):
        return error
    if _OTHER_VERSION in error.description:
        return Error(error.number, error.description, error.source)
    if error.description.startswith(_UNREACHABLE) and error.number in (
            ErrorNumber.NO_SUCH_DEVICE, ErrorNumber.OPEN_FAILED):
        return RemoteUnreachableError(error.number, error.description, error.source)
    return error


def error_for(number: int, description: str, source: str) -> Error:
    """The exception of the class that stands for number."""
    try:
        number = ErrorNumber(number)
    except ValueError:
        pass
    return _BY_NUMBER.get(number, Error)(number, description, source)
