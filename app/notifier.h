// SPDX-License-Identifier: MIT
#pragma once
// Song changes on the desktop's notifications (org.freedesktop.Notifications on the session
// bus): one bubble per song, each replacing the one before, so that a long listen leaves no
// pile behind. A favourite's alert is a bubble of its own, which no song replaces.

#include <QObject>
#include <QString>

namespace corvane::radio {

class Notifier : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Song, Alert };

  explicit Notifier(QObject* parent = nullptr);

  // Shows, or replaces, the bubble of its kind; false when no notification server answers.
  bool show(const QString& summary, const QString& body, Kind kind = Kind::Song);
  // The server's id of the bubble of a kind shown last; 0 before the first.
  uint lastId(Kind kind = Kind::Song) const { return ids_[index(kind)]; }

 private:
  static int index(Kind kind) { return kind == Kind::Song ? 0 : 1; }
  uint ids_[2] = {0, 0};
};

}  // namespace corvane::radio
