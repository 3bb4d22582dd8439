// SPDX-License-Identifier: MIT
#include "app/port_picker.h"

#include <QLineEdit>

#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// Offers the devices the receiver finds in an editable list and reports the one picked or typed.
// Each entry shows a decorated label and keeps the bare device under this role; picking it puts
// the bare device into the edit field, so device() reads picked and typed choices alike. The list
// is rebuilt whenever it opens.
constexpr int kPathRole = Qt::UserRole + 1;
}  // namespace

PortPicker::PortPicker(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(28);
  lineEdit()->setPlaceholderText(tr("Serial device, e.g. /dev/ttyUSB0, or ws://host"));
  lineEdit()->setClearButtonEnabled(true);
  setToolTip(
      tr("The receiver's device: pick one, or type a path or a corvane-remote's ws:// address, "
         "then press Enter"));
  refresh();
  connect(this, &QComboBox::activated, this, [this](int index) {
    const QString path = itemData(index, kPathRole).toString();
    if (!path.isEmpty()) setEditText(path);
    emit deviceChosen(device());
  });
  connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // Enter on text that matches an entry already makes the combo box emit activated; reporting it
    // here too would announce the device twice.
    if (findText(currentText()) < 0) emit deviceChosen(device());
  });
}

QString PortPicker::device() const {
  return currentText().trimmed();
}

void PortPicker::setDevice(const QString& device) {
  setEditText(device);
}

void PortPicker::refresh() {
  const QString typed = currentText();
  clear();
  for (const DeviceInfo& d : Receiver::availableDevices()) {
    QString label = d.device();
    if (!d.description().isEmpty()) label += QStringLiteral("  (%1)").arg(d.description());
    if (d.isInUse())
      label += d.holderPid() > 0
                   ? tr("  in use by %1, process %2").arg(d.holderProgram()).arg(d.holderPid())
                   : tr("  in use");
    addItem(label);
    setItemData(count() - 1, d.device(), kPathRole);
    setItemData(count() - 1, d.path(), Qt::ToolTipRole);
  }
  // Adding to an empty combo box selects the first entry and overwrites the field, so the
  // selection is dropped before the typed text goes back.
  setCurrentIndex(-1);
  setEditText(typed);
}

void PortPicker::showPopup() {
  refresh();
  QComboBox::showPopup();
}

}  // namespace corvane::radio
