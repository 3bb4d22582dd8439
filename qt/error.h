// SPDX-License-Identifier: MIT
#pragma once
/// @file
/// corvane::Error: a failure of a corvane::Receiver, as its error signal and its failed futures
/// carry it, with every number it reports. Included by <corvane/qt/receiver.h>.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <exception>
#include <utility>

#include "automation/errors.h"
#include "automation/export.h"

namespace corvane {

/// @brief A failure, as the one error signal and every failed future carry it.
///
/// The number is one of Error::Number: the control's own (the automation numbers, the serial
/// port's 8000-range, 1006 and 1008 for what the line lost) or one of the Qt layer's (9001 and
/// up). The source names the control's reporting procedure ("OnComm", "InitalizeXM", …) for
/// what the control reports, and the Receiver method (for example "tune") for a call that
/// failed.
///
/// A failed QFuture carries it as its exception: handle it with
/// `future.onFailed([](const corvane::Error& e) { … })`. A host built without exceptions
/// (`-fno-exceptions`) learns of a failure from errorOccurred, which gives the same Error,
/// and from the future finishing without a result (`resultCount() == 0`); it must not call
/// `result()` on such a future.
class CORVANE_EXPORT Error : public std::exception {
  Q_GADGET
  /// @brief The error number, one of Number.
  Q_PROPERTY(int number READ number CONSTANT)
  /// @brief What went wrong, in words.
  Q_PROPERTY(QString description READ description CONSTANT)
  /// @brief Who reports it: a procedure of the control, or a method of Receiver.
  Q_PROPERTY(QString source READ source CONSTANT)

 public:
  /// @brief Every number a Receiver reports: the control's, as `automation/errors.h` lists
  /// them, and the Qt layer's own.
  enum Number : int {
    /// A bad argument (a channel outside 0–255, bad hex text); nothing was written.
    InvalidArgument = err::kInvalidCall,
    Overflow = err::kOverflow,              ///< a late-bound call's number overflowed
    OutOfMemory = err::kOutOfMemory,        ///< out of memory
    SubscriptOutOfRange = err::kSubscript,  ///< a late-bound call's index
    DivisionByZero = err::kDivisionByZero,  ///< a late-bound call divided by zero
    TypeMismatch = err::kTypeMismatch,      ///< a value of the wrong type
    InternalError = err::kInternal,         ///< a call failed other than as the control does
    InvalidUseOfNull = err::kInvalidNull,   ///< Null where a value is needed
    CannotCreateControl = err::kCannotCreateObject,   ///< the ProgID's control is missing
    UnknownMember = err::kUnknownMember,              ///< call() names no member of the control
    ArgumentNotOptional = err::kArgumentNotOptional,  ///< call() leaves out an argument
    WrongArgumentCount = err::kWrongArgumentCount,    ///< call() passes too many arguments
    /// The UART lost received bytes (the serial port's overrun).
    HardwareOverrun = err::kHardwareOverrun,
    /// The receiver stopped receiving (1008) until the port was opened again.
    ReceiveOverflow = err::kReceiveOverflow,
    InvalidPortNumber = err::kInvalidPortNumber,  ///< a port number the control refuses
    PortAlreadyOpen = err::kPortOpen,             ///< not valid while the port is open
    DeviceNotFound = err::kNoSuchDevice,          ///< open(): no such device
    PermissionDenied = err::kPermissionDenied,    ///< open(): the user may not open it
    /// A request while the receiver is not open (Closed, Lost or Reconnecting); nothing was
    /// written. The control's own number for a call on a closed port.
    NotOpen = err::kPortClosed,
    DeviceInUse = err::kPortInUse,                ///< open(): another program has the device
    OpenFailed = err::kOpenFailed,                ///< open(): another reason the system gives
    InvalidValue = err::kInvalidValue,            ///< a property value the port refuses
    DeviceRefusedSettings = err::kDeviceRefused,  ///< the device refused the line settings
    /// A write failed: the device is gone, or the transmit queue is full (nothing written).
    WriteFailed = err::kWriteFailed,
    /// WriteFailed as a full transmit queue reports it: more than the serial port's cap
    /// waits to be sent, so nothing was written and the port stays open.
    TransmitBufferFull = err::kWriteFailed,
    /// No reply came within the request's deadline.
    ReplyTimeout = 9001,
    /// The request was dropped before its reply came: the port was closed or lost, the open
    /// before it failed, or the Receiver was destroyed.
    RequestCancelled = 9002,
    /// Called from a thread other than the one that owns the Receiver; nothing was done.
    WrongThread = 9003,
    /// The thread that owns the Receiver blocked waiting on a future, so the reply could
    /// never be delivered to it: the wait ends with this error instead of hanging.
    OwnerThreadBlocked = 9004,
    /// The request needs the control in this process (addEventSink, removeEventSink) and
    /// the receiver is a corvane-remote's (device unix:… or ws://…); nothing was done.
    NotInProcess = 9005,
    /// The device hung up or vanished (unplugged), or a corvane-remote went away, while open:
    /// the connection is Lost, and Reconnecting when autoReconnect is on. The control reports
    /// this as NotOpen with the source "OnComm"; the Receiver gives it this number of its own,
    /// as QSerialPort tells ResourceError from NotOpenError.
    HangUp = 9006,
  };
  Q_ENUM(Number)

  /// @brief An error with no number (0): nothing failed.
  Error() = default;
  /// @brief An error of a number, description and source.
  /// @param number one of Number, or another number of the control's
  /// @param description what went wrong, in words
  /// @param source the reporting procedure or the Receiver method
  Error(int number, QString description, QString source)
      : number_(number), description_(std::move(description)), source_(std::move(source)) {}

  /// @brief The error number; 0 for no error.
  /// @return one of Number (a number of the control's that Number does not name keeps its
  /// value)
  Number number() const { return static_cast<Number>(number_); }
  /// @brief What went wrong, in words.
  /// @return the description
  QString description() const { return description_; }
  /// @brief The reporting procedure or the Receiver method.
  /// @return the source
  QString source() const { return source_; }
  /// @brief "number: description (source)".
  /// @return the text
  Q_INVOKABLE QString toString() const;

  /// @brief The description, as the standard library asks for it.
  /// @return the description in UTF-8, valid while the Error lives
  const char* what() const noexcept override;

 private:
  int number_ = 0;
  QString description_;
  QString source_;
  mutable QByteArray what_;
};

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::Error)
