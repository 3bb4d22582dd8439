// SPDX-License-Identifier: MIT
#pragma once
// Song changes on the desktop's notifications (org.freedesktop.Notifications on the session
// bus): one bubble per song, each replacing the one before, so that a long listen leaves no
// pile behind.

#include <QObject>
#include <QString>

namespace corvane::radio {

class Notifier : public QObject {
  Q_OBJECT
 public:
  explicit Notifier(QObject* parent = nullptr);

  // Shows, or replaces, the bubble; false when no notification server answers.
  bool show(const QString& summary, const QString& body);
  // The server's id of the bubble shown last; 0 before the first.
  uint lastId() const { return lastId_; }

 private:
  uint lastId_ = 0;
};

}  // namespace corvane::radio
