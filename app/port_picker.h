// SPDX-License-Identifier: MIT
#pragma once
// Choosing the receiver's serial device.
//
// Kernel names such as /dev/ttyUSB0 change with the order devices are plugged in; the links
// in /dev/serial/by-id do not, so the picker offers those where they exist and remembers
// them, with the program that holds each device; a corvane-remote running on this computer
// is offered by its local socket. Any path or remote address may also be typed, such as a
// simulator's link, which no enumeration finds.

#include <QComboBox>

namespace corvane::radio {

class PortPicker : public QComboBox {
  Q_OBJECT
 public:
  explicit PortPicker(QWidget* parent = nullptr);

  // The device chosen or typed: a path, or a port number as text.
  QString device() const;
  void setDevice(const QString& device);
  // Lists the serial devices present now, keeping what is typed.
  void refresh();

  void showPopup() override;

 signals:
  // The listener picked a device from the list or confirmed a typed one.
  void deviceChosen(const QString& device);
};

}  // namespace corvane::radio
