// SPDX-License-Identifier: MIT
#pragma once
// The favourites: the artists and songs the radio alerts for, kept in the settings, and the
// window that shows them to be removed.

#include <QDialog>
#include <QString>
#include <QStringList>

class QMenu;
class QSettings;
class QTreeWidget;

namespace corvane::radio {

// Artists are kept by name, songs as "artist<tab>title"; both compared without case.
struct Favourites {
  static QStringList artists(const QSettings& settings);
  static QStringList songs(const QSettings& settings);
  static bool hasArtist(const QSettings& settings, const QString& artist);
  static bool hasSong(const QSettings& settings, const QString& artist, const QString& title);
  static void removeArtist(QSettings& settings, const QString& artist);
  static void removeSong(QSettings& settings, const QString& artist, const QString& title);
};

class FavouritesView : public QDialog {
  Q_OBJECT
 public:
  explicit FavouritesView(QSettings* settings, QWidget* parent = nullptr);

  void refresh();
  // Removes the favourites selected in the list.
  void removeSelected();

 signals:
  void changed();

 private:
  QSettings* settings_;
  QTreeWidget* list_;
};

}  // namespace corvane::radio
