// SPDX-License-Identifier: MIT
#pragma once
/// @file
/// corvane::DeviceInfo: a receiver this computer offers, as Receiver::availableDevices()
/// lists them. C++17 and Qt Core.

#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

#include "automation/export.h"

namespace corvane {

class DeviceInfoData;

/// @brief A device a Receiver can open: a serial device present now, or the local socket of a
/// corvane-remote running on this computer, which shares its receiver with every program.
///
/// A value class, implicitly shared, as QSerialPortInfo: its members may grow without
/// breaking the ABI. A DeviceInfo tells what was true when the list was made; the device may
/// be gone or taken since.
class CORVANE_EXPORT DeviceInfo {
  Q_GADGET
  /// @brief What to give Receiver::setDevice: the by-id link when there is one, else the path;
  /// `unix:PATH` for a shared receiver.
  Q_PROPERTY(QString device READ device CONSTANT)
  /// @brief The device node (/dev/ttyUSB0), or the socket's path.
  Q_PROPERTY(QString path READ path CONSTANT)
  /// @brief The device's link in /dev/serial/by-id, which stays the same across plugging in;
  /// empty when it has none.
  Q_PROPERTY(QString byIdPath READ byIdPath CONSTANT)
  /// @brief What the system tells of the device (the adapter's product), or of a shared one.
  Q_PROPERTY(QString description READ description CONSTANT)
  /// @brief A corvane-remote's local socket rather than a serial device.
  Q_PROPERTY(bool shared READ isShared CONSTANT)
  /// @brief Another program (or this one) holds the serial device.
  Q_PROPERTY(bool inUse READ isInUse CONSTANT)
  /// @brief The process that holds it, 0 when not in use or not known.
  Q_PROPERTY(qint64 holderPid READ holderPid CONSTANT)
  /// @brief The program that holds it, as the system names it; empty when not known.
  Q_PROPERTY(QString holderProgram READ holderProgram CONSTANT)

 public:
  /// @brief A null DeviceInfo, naming no device.
  DeviceInfo();
  /// @brief A copy, sharing the data.
  /// @param other the one copied
  DeviceInfo(const DeviceInfo& other);
  /// @brief Takes over another's data.
  /// @param other the one moved from, null afterwards
  DeviceInfo(DeviceInfo&& other) noexcept;
  ~DeviceInfo();
  /// @brief Shares another's data.
  /// @param other the one copied
  /// @return this
  DeviceInfo& operator=(const DeviceInfo& other);
  /// @brief Takes over another's data.
  /// @param other the one moved from
  /// @return this
  DeviceInfo& operator=(DeviceInfo&& other) noexcept;

  /// @return whether it names no device
  bool isNull() const;
  /// @return what to give Receiver::setDevice
  QString device() const;
  /// @return the device node or the socket's path
  QString path() const;
  /// @return the /dev/serial/by-id link, or empty
  QString byIdPath() const;
  /// @return the system's description, or empty
  QString description() const;
  /// @return whether it is a corvane-remote's local socket
  bool isShared() const;
  /// @return whether a program holds the serial device
  bool isInUse() const;
  /// @return the holder's process id, or 0
  qint64 holderPid() const;
  /// @return the holder's program name, or empty
  QString holderProgram() const;

 private:
  friend class DeviceInfoData;
  explicit DeviceInfo(DeviceInfoData* data);
  QSharedDataPointer<DeviceInfoData> d;
};

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::DeviceInfo)
