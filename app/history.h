// SPDX-License-Identifier: MIT
#pragma once
// The songs the listener heard, kept in SQLite in the user's data folder.
//
// One transaction per song, with SQLite's write-ahead log, so that a crash loses at most the
// song being written and never the file. A song reported again (the labels come back after
// a tune, or whole after their cut form) is the same row, not a new one. When the file cannot
// be written (read-only, disk full, made by a newer radio) the radio plays on and says so
// once, until a write succeeds again.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

namespace corvane::radio {

class History : public QObject {
  Q_OBJECT
 public:
  struct Song {
    int channel = -1;
    QString channelName;
    QString artist;
    QString title;
    QDateTime started;
  };

  // The schema this radio writes; a file with a newer one is read, never written.
  static constexpr int kSchemaVersion = 1;

  explicit History(QObject* parent = nullptr);
  ~History() override;

  // The default file: <data folder>/history.sqlite.
  static QString defaultPath();
  bool open(const QString& path = defaultPath());
  bool isWritable() const { return writable_; }

  // A song that began playing; false when it was not stored (a re-report, or a failure).
  bool add(const Song& song);
  // The newest songs first, whose artist, title or channel contain the text; read also
  // where nothing can be written.
  QVector<Song> find(const QString& text = {}, int limit = 1000) const;
  // Forgets every song heard; false when the file cannot be written.
  bool clear();

  // The songs as CSV (RFC 4180, lines ended with CR LF, a header first). A text that a
  // spreadsheet would take for a formula (starting with = + - @, a tab or a carriage return)
  // is kept as text, behind an apostrophe.
  static QByteArray toCsv(const QVector<Song>& songs);

 signals:
  // The history cannot be kept: a sentence for the listener.
  void unavailable(const QString& message);
  // A song was kept again after the history could not be.
  void availableAgain();

 private:
  bool migrate();
  void failed(const QString& why);

  QString connection_;
  QString path_;
  bool writable_ = false;
  bool reported_ = false;
};

}  // namespace corvane::radio
