// SPDX-License-Identifier: MIT
#include "app/history.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <utility>

namespace corvane::radio {

namespace {
// Stores the songs heard in an SQLite file, searches them and turns them into CSV. open() must
// come first: it connects, and migrate() brings the tables up to date and decides whether writing
// is allowed, without which add() and clear() return false. find() reads through the same
// connection and, when that fails, through a second, read-only one. Failures to open or write go
// to failed(), which reports the first and stays quiet until add() succeeds again. The counter
// here gives each object connection names of its own.
int connections = 0;

// The short labels cut artist and title: a text that starts another is the same song.
bool sameText(const QString& a, const QString& b) {
  // "Moonl" and "Moonlight" match. An empty text starts every text, so a song first heard without
  // its artist still matches once the artist arrives.
  return a.startsWith(b) || b.startsWith(a);
}

QString likePattern(const QString& text) {
  QString escaped = text;
  // The backslash goes first, or it would double the ones added for % and _. "50%_a" becomes
  // "%50\%\_a%", which select() reads with ESCAPE '\'.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}
}  // namespace

// Qt keeps connections by name in one table for the whole process; a second object using the same
// name would replace the first one's connection.
History::History(QObject* parent)
    : QObject(parent), connection_(QStringLiteral("corvane-history-%1").arg(++connections)) {}

History::~History() {
  for (const QString& name : {connection_, connection_ + QStringLiteral("-reader")}) {
    {
      // The handle has to go out of scope before removeDatabase(), which would otherwise find the
      // connection still in use. The false keeps database() from opening it.
      QSqlDatabase db = QSqlDatabase::database(name, false);
      if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
  }
}

QString History::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("history.sqlite"));
}

bool History::open(const QString& path) {
  path_ = path;
  // SQLite creates a missing file, but not a missing folder.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
  if (!db.open()) {
    failed(db.lastError().text());
    return false;
  }
  QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // A false here leaves the connection open, so find() can still read a file that may not be
  // written.
  writable_ = migrate();
  return writable_;
}

bool History::migrate() {
  QSqlDatabase db = QSqlDatabase::database(connection_);
  QSqlQuery version(db);
  if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
    failed(version.lastError().text());
    return false;
  }
  const int found = version.value(0).toInt();
  if (found == kSchemaVersion) return true;
  if (found > kSchemaVersion) {
    failed(tr("the file was written by a newer Corvane Radio"));
    return false;
  }
  // Tables and version number are committed together, so a failure halfway leaves the old number
  // and the next open() tries again.
  if (!db.transaction()) {
    failed(db.lastError().text());
    return false;
  }
  QSqlQuery q(db);
  const bool ok = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS songs ("
                                        " id INTEGER PRIMARY KEY,"
                                        " channel INTEGER NOT NULL,"
                                        " channel_name TEXT NOT NULL DEFAULT '',"
                                        " artist TEXT NOT NULL DEFAULT '',"
                                        " title TEXT NOT NULL DEFAULT '',"
                                        " started TEXT NOT NULL)")) &&
                  q.exec(QStringLiteral(
                      "CREATE INDEX IF NOT EXISTS songs_by_channel ON songs (channel, id)")) &&
                  q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
  if (!ok || !db.commit()) {
    const QString why = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
    db.rollback();
    failed(why);
    return false;
  }
  return true;
}

// Returns true for a new row alone; a repeat merged into the last row and a failure both give
// false.
bool History::add(const Song& song) {
  if (!writable_ || (song.artist.isEmpty() && song.title.isEmpty())) return false;
  QSqlDatabase db = QSqlDatabase::database(connection_);
  if (!db.transaction()) {
    failed(db.lastError().text());
    return false;
  }
  QSqlQuery last(db);
  // The channel's newest row is the one compared: the same song on another channel, or after a
  // different song on this one, gets a row of its own.
  last.prepare(QStringLiteral(
      "SELECT id, artist, title FROM songs WHERE channel = ? ORDER BY id DESC LIMIT 1"));
  last.addBindValue(song.channel);
  bool ok = last.exec();
  QString why = ok ? QString() : last.lastError().text();
  bool stored = false;
  if (ok && last.next() && sameText(last.value(1).toString(), song.artist) &&
      sameText(last.value(2).toString(), song.title)) {
    // The same song again: keep the longer of the two texts, add no row.
    QSqlQuery longer(db);
    // The length test spares a write when neither text grows. Stored "Benny" / "Moonlight" and
    // heard "Benny Calloway" / "Moon" give "Benny Calloway" / "Moonlight": 5 < 14, so the row is
    // updated.
    longer.prepare(QStringLiteral(
        "UPDATE songs SET artist = ?, title = ? WHERE id = ? AND (length(artist) < ? OR "
        "length(title) < ?)"));
    const QString artist = song.artist.size() > last.value(1).toString().size()
                               ? song.artist
                               : last.value(1).toString();
    const QString title =
        song.title.size() > last.value(2).toString().size() ? song.title : last.value(2).toString();
    longer.addBindValue(artist);
    longer.addBindValue(title);
    longer.addBindValue(last.value(0));
    longer.addBindValue(static_cast<int>(artist.size()));
    longer.addBindValue(static_cast<int>(title.size()));
    ok = longer.exec();
    if (!ok) why = longer.lastError().text();
  } else if (ok) {
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO songs (channel, channel_name, artist, title, started) VALUES "
                       "(?, ?, ?, ?, ?)"));
    // A null text would be SQL's NULL; an unknown artist or title is an empty one.
    const auto text = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
    insert.addBindValue(song.channel);
    insert.addBindValue(text(song.channelName));
    insert.addBindValue(text(song.artist));
    insert.addBindValue(text(song.title));
    const QDateTime started =
        song.started.isValid() ? song.started : QDateTime::currentDateTimeUtc();
    insert.addBindValue(started.toUTC().toString(Qt::ISODate));
    ok = insert.exec();
    stored = ok;
    if (!ok) why = insert.lastError().text();
  }
  if (!ok || !db.commit()) {
    if (why.isEmpty()) why = db.lastError().text();
    db.rollback();
    failed(why);
    return false;
  }
  // exchange() clears the mark and returns what it was, so availableAgain() goes out once after a
  // reported failure. A merged repeat counts as a success too.
  if (std::exchange(reported_, false)) emit availableAgain();
  return stored;
}

namespace {
bool select(const QSqlDatabase& db, const QString& text, int limit, QVector<History::Song>& songs) {
  if (!db.isOpen()) return false;
  QSqlQuery q(db);
  // The six marks are filled in order: text, the pattern three times, text, limit. The channel is
  // compared whole, so "8" finds channel 8 by its number but not 18.
  q.prepare(
      QStringLiteral("SELECT channel, channel_name, artist, title, started FROM songs"
                     " WHERE ? = '' OR artist LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'"
                     " OR channel_name LIKE ? ESCAPE '\\' OR CAST(channel AS TEXT) = ?"
                     " ORDER BY id DESC LIMIT ?"));
  const QString pattern = likePattern(text);
  q.addBindValue(text);
  q.addBindValue(pattern);
  q.addBindValue(pattern);
  q.addBindValue(pattern);
  q.addBindValue(text);
  q.addBindValue(limit);
  if (!q.exec()) return false;
  songs.clear();
  while (q.next()) {
    History::Song s;
    s.channel = q.value(0).toInt();
    s.channelName = q.value(1).toString();
    s.artist = q.value(2).toString();
    s.title = q.value(3).toString();
    s.started = QDateTime::fromString(q.value(4).toString(), Qt::ISODate);
    songs.push_back(s);
  }
  return true;
}
}  // namespace

QVector<History::Song> History::find(const QString& text, int limit) const {
  QVector<Song> songs;
  if (select(QSqlDatabase::database(connection_, false), text, limit, songs)) return songs;
  // The write-ahead log needs room and a writable folder even to read; a full disk or a
  // read-only file system still has the songs in the file itself, read as it lies.
  const QString reader = connection_ + QStringLiteral("-reader");
  if (!QSqlDatabase::contains(reader) && !path_.isEmpty()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reader);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    // immutable=1 makes SQLite skip locks and the write-ahead log, so songs still in the log are
    // not seen. The path is encoded because a ? or # in it would end the URI's path early.
    db.setDatabaseName(QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?immutable=1"));
    db.open();
  }
  select(QSqlDatabase::database(reader, false), text, limit, songs);
  return songs;
}

bool History::clear() {
  if (!writable_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_));
  if (!q.exec(QStringLiteral("DELETE FROM songs"))) {
    failed(q.lastError().text());
    return false;
  }
  return true;
}

namespace {
QString csvField(QString text) {
  // Spreadsheets may take a cell that starts with one of these as a formula; an apostrophe in
  // front makes it text. The field =A1 comes out as "'=A1", double quotes included.
  static const QString formula = QStringLiteral("=+-@\t\r");
  const bool kept = !text.isEmpty() && formula.contains(text.front());
  if (kept) text.prepend(QLatin1Char('\''));
  const bool quoted = kept || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                      text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                      text != text.trimmed();
  if (quoted)
    text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
  return text;
}
}  // namespace

QByteArray History::toCsv(const QVector<Song>& songs) {
  QString csv = QStringLiteral("heard_at,channel,channel_name,artist,title\r\n");
  for (const Song& s : songs)
    csv += QStringList{s.started.toUTC().toString(Qt::ISODate), QString::number(s.channel),
                       csvField(s.channelName), csvField(s.artist), csvField(s.title)}
               .join(QLatin1Char(',')) +
           QStringLiteral("\r\n");
  return csv.toUtf8();
}

void History::failed(const QString& why) {
  if (reported_) return;
  // Set before the signal, so a slot that calls add() and fails again does not cause a second
  // report.
  reported_ = true;
  emit unavailable(
      tr("The song history cannot be saved (%1). The radio goes on playing.").arg(why));
}

}  // namespace corvane::radio
