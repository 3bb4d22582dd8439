// SPDX-License-Identifier: MIT
#pragma once
// Song changes on the desktop's notifications (org.freedesktop.Notifications on the session
// bus): one bubble per song, each replacing the one before, so that a long listen leaves no
// pile behind. A favourite's alert is a bubble of its own, which no song replaces. A bubble
// may offer actions (pairs of key and label); the server's ActionInvoked comes back as
// actionInvoked, for the radio's own bubbles only.

#include <QObject>
#include <QString>
#include <QStringList>

namespace corvane::radio {

class Notifier : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Song, Alert };

  explicit Notifier(QObject* parent = nullptr);

  // Shows, or replaces, the bubble of its kind; false when no notification server answers.
  bool show(const QString& summary, const QString& body, Kind kind = Kind::Song,
            const QStringList& actions = {});
  // The server's id of the bubble of a kind shown last; 0 before the first.
  uint lastId(Kind kind = Kind::Song) const { return ids_[index(kind)]; }

 signals:
  void actionInvoked(Kind kind, const QString& key);

 private slots:
  void onActionInvoked(uint id, const QString& key);

 private:
  static int index(Kind kind) { return kind == Kind::Song ? 0 : 1; }
  uint ids_[2] = {0, 0};
};

}  // namespace corvane::radio
