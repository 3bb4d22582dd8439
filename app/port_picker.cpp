// SPDX-License-Identifier: MIT
#include "app/port_picker.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSerialPortInfo>

namespace corvane::radio {

namespace {
// Fills an editable combo box with the serial ports present, under their by-id links where such
// links exist. Each row's label may carry a description, so the bare path travels separately under
// this role. Picking a row puts that path into the edit field, and device() reads the field alone,
// so picked and typed devices take the same way out.
constexpr int kPathRole = Qt::UserRole + 1;

// The by-id link of each device it names, by the device's canonical path.
QHash<QString, QString> byIdLinks() {
  QHash<QString, QString> links;
  const QDir dir(QStringLiteral("/dev/serial/by-id"));
  // QDir counts device nodes as system entries, so Files alone would pass over these links.
  for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    links.insert(link.canonicalFilePath(), link.absoluteFilePath());
  return links;
}
}  // namespace

PortPicker::PortPicker(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(28);
  lineEdit()->setPlaceholderText(tr("Serial device, e.g. /dev/ttyUSB0"));
  lineEdit()->setClearButtonEnabled(true);
  setToolTip(tr("The receiver's serial device: pick one or type its path, then press Enter"));
  refresh();
  connect(this, &QComboBox::activated, this, [this](int index) {
    const QString path = itemData(index, kPathRole).toString();
    // Replaces the label, description included, before device() reads the text.
    if (!path.isEmpty()) setEditText(path);
    emit deviceChosen(device());
  });
  connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // Text equal to a row's label is left to the activated handler.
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
  const QHash<QString, QString> links = byIdLinks();
  clear();
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
    const QString canonical = QFileInfo(port.systemLocation()).canonicalFilePath();
    // A port without a by-id link keeps its system location.
    const QString path = links.value(canonical, port.systemLocation());
    QString label = path;
    if (!port.description().isEmpty()) label += QStringLiteral("  (%1)").arg(port.description());
    addItem(label);
    setItemData(count() - 1, path, kPathRole);
    setItemData(count() - 1, port.systemLocation(), Qt::ToolTipRole);
  }
  // Adding rows to an empty box can select the first; deselecting also empties the field, so the
  // typed text goes back last.
  setCurrentIndex(-1);
  setEditText(typed);
}

void PortPicker::showPopup() {
  refresh();
  QComboBox::showPopup();
}

}  // namespace corvane::radio
