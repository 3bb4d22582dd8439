// SPDX-License-Identifier: MIT
#include "lineup/lineup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "qt/guarded.h"
#include "qt/receiver.h"

namespace corvane::lineup {

// Keeps the channel line-up as a table model with rows in ascending channel number. A walk, or
// news from the followed receiver, goes through take, which updates the channels told and removes
// the others. Fuller artist and title texts are fetched one channel at a time from a queue, and
// update reopens a channel for fetching when its song changes. Numbers, names and genres can be
// saved to a JSON file and loaded again. The text for a song joins artist and title with a dash,
// or gives just the one that is present.
QString playingText(const QString& artist, const QString& title) {
  if (artist.isEmpty()) return title;
  if (title.isEmpty()) return artist;
  return artist + QStringLiteral(" \u2013 ") + title;
}

Lineup::Lineup(QObject* parent) : QAbstractTableModel(parent) {}

void Lineup::walk(Receiver* receiver) {
  // A call during a running walk starts nothing; the walkFinished of the running one answers for
  // both.
  if (walking_ || !receiver) return;
  walking_ = true;
  follow(receiver);
  receiver->lineup()
      .then(qt::guarded(this,
                        [this](const QList<ChannelInfo>& channels) {
                          // Cleared before the signal, so that a slot on walkFinished can start
                          // the next walk.
                          walking_ = false;
                          take(channels);
                          emit walkFinished(static_cast<int>(entries_.size()));
                        }))
      .onFailed(qt::guarded(this, [this] {
        // A failed walk keeps the old rows and reports their count, so walkFinished alone does not
        // mean success.
        walking_ = false;
        emit walkFinished(static_cast<int>(entries_.size()));
      }));
}

void Lineup::follow(Receiver* receiver) {
  // Connecting the same receiver twice would handle each of its line-ups twice.
  if (followed_ == receiver) return;
  if (followed_) followed_->disconnect(this);
  followed_ = receiver;
  // A line-up told while no walk waits for it: another walk's, or the remote's news.
  connect(receiver, &Receiver::lineupChanged, this, [this](const QList<ChannelInfo>& channels) {
    if (walking_) return;
    take(channels);
    emit walkFinished(static_cast<int>(entries_.size()));
  });
}

void Lineup::take(const QList<ChannelInfo>& channels) {
  // An empty list counts as no news; taking it literally would remove every row.
  if (channels.isEmpty()) return;
  QSet<int> seen;
  for (const ChannelInfo& info : channels) {
    seen.insert(info.channel);
    update(info);
  }
  // Backwards, because removing a row shifts only those after it, which have already been checked.
  for (int row = static_cast<int>(entries_.size()) - 1; row >= 0; --row) {
    if (seen.contains(entries_[row].number)) continue;
    beginRemoveRows({}, row, row);
    entries_.removeAt(row);
    endRemoveRows();
  }
}

void Lineup::fetchExtended(Receiver* receiver, const QList<int>& channels) {
  if (!receiver) return;
  extendedReceiver_ = receiver;
  // The newest wish first: what the listener looks at now.
  QList<int> queue;
  // With 7 and 9 waiting, a wish for 9 and 12 makes the queue 9, 12, 7. Channels without a row or
  // already fetched are left out of the new wish.
  for (int channel : channels)
    if (!extendedKnown_.contains(channel) && rowOf(channel) >= 0 && !queue.contains(channel))
      queue.push_back(channel);
  for (int channel : std::as_const(extendedQueue_))
    if (!queue.contains(channel)) queue.push_back(channel);
  extendedQueue_ = queue;
  // If a request is under way, its completion calls nextExtended and finds the new queue there.
  if (!fetching_) nextExtended();
}

// Sends at most one request; its answer or failure calls this again. Clearing the flag first
// leaves the model idle when nothing is left to ask.
void Lineup::nextExtended() {
  fetching_ = false;
  if (!extendedReceiver_ || extendedQueue_.isEmpty()) return;
  const int channel = extendedQueue_.takeFirst();
  fetching_ = true;
  extendedReceiver_->requestExtendedChannelInfo(channel)
      .then(qt::guarded(this,
                        [this, channel](const ExtendedChannelInfo& extended) {
                          updateExtended(channel, extended);
                          // Marked even if the answer held no text, so the channel is not asked
                          // again until update sees another song.
                          extendedKnown_.insert(channel);
                          emit longLabelsSeen(channel);
                          nextExtended();
                        }))
      .onFailed(qt::guarded(this, [this] {
        // One channel that does not answer does not hold up the others; a receiver that
        // went away ends the round, and the next wish starts again.
        if (extendedReceiver_ && extendedReceiver_->isOpen())
          nextExtended();
        else
          fetching_ = false, extendedQueue_.clear();
      }));
}

QString Lineup::defaultCachePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
      .filePath(QStringLiteral("lineup.json"));
}

// Artist, title and refusal are not written, so loaded rows start without them.
bool Lineup::save(const QString& path) const {
  QJsonArray channels;
  for (const Entry& e : entries_)
    channels.append(QJsonObject{{QStringLiteral("number"), e.number},
                                {QStringLiteral("name"), e.name},
                                {QStringLiteral("genre"), e.genre}});
  // QSaveFile writes a temporary file beside the target, so the folder must exist before open.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                       {QStringLiteral("channels"), channels}})
                 .toJson(QJsonDocument::Compact));
  // Only commit replaces the target; after a write error it returns false and the previous file
  // stays.
  return file.commit();
}

bool Lineup::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  // Malformed JSON yields an empty object, whose version reads as 0, so it is refused here too.
  if (root.value(QStringLiteral("version")).toInt() != 1) return false;
  QVector<Entry> entries;
  for (const QJsonValue& v : root.value(QStringLiteral("channels")).toArray()) {
    const QJsonObject o = v.toObject();
    Entry e;
    // A missing or non-numeric number becomes -1 and is dropped by the range check.
    e.number = o.value(QStringLiteral("number")).toInt(-1);
    if (e.number < 0 || e.number > 255) continue;
    e.name = o.value(QStringLiteral("name")).toString();
    e.genre = o.value(QStringLiteral("genre")).toString();
    entries.push_back(e);
  }
  // entryFor searches by halving and needs this order; std::unique needs equal numbers side by
  // side.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.number == b.number; }),
                entries.end());
  // Up to here the model is untouched, so a failed load leaves the current rows in place.
  if (entries.isEmpty()) return false;
  beginResetModel();
  entries_ = entries;
  endResetModel();
  return true;
}

// Finds the channel's row or inserts one where the order demands: with 2, 5 and 9 present, channel
// 6 goes in at row 2. The reference holds only until entries_ next gains or loses a row.
Lineup::Entry& Lineup::entryFor(int channel) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), channel,
                             [](const Entry& e, int n) { return e.number < n; });
  if (at != entries_.end() && at->number == channel) return *at;
  const int row = static_cast<int>(at - entries_.begin());
  beginInsertRows({}, row, row);
  at = entries_.insert(at, Entry{});
  at->number = channel;
  endInsertRows();
  return entries_[row];
}

void Lineup::update(const ChannelInfo& info) {
  Entry& e = entryFor(info.channel);
  if (info.name) e.name = *info.name;
  if (info.genre) e.genre = *info.genre;
  // The short labels cut artist and title; keep a longer text that starts the same way.
  const auto keepLonger = [](QString& stored, const std::optional<QString>& fresh) {
    if (!fresh) return;
    // A stored "Moonlight Sonata" survives a fresh "Moonlight So" but gives way to "Moonlight
    // Serenade". An empty fresh text also leaves the stored one, as every string starts with it.
    if (!(stored.size() > fresh->size() && stored.startsWith(*fresh))) stored = *fresh;
  };
  // Copies from before the update, since e is changed in place.
  const QString artist = e.artist, title = e.title;
  keepLonger(e.artist, info.artist);
  keepLonger(e.title, info.title);
  // Another song: its long labels are still to be asked for.
  if (e.artist != artist || e.title != title) {
    extendedKnown_.remove(info.channel);
    emit songSeen(info.channel, e.artist, e.title);
  }
  const int row = rowOf(info.channel);
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void Lineup::updateExtended(int channel, const ExtendedChannelInfo& info) {
  // Looked up now, because rows may have moved or gone while the request was pending.
  const int row = rowOf(channel);
  if (row < 0) return;
  if (info.artist && !info.artist->isEmpty()) entries_[row].artist = *info.artist;
  if (info.title && !info.title->isEmpty()) entries_[row].title = *info.title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
}

// Takes both texts as given, even shorter or empty ones, unlike update, which keeps a longer
// match.
void Lineup::setPlaying(int channel, const QString& artist, const QString& title) {
  const int row = rowOf(channel);
  if (row < 0) return;
  const bool changed = entries_[row].artist != artist || entries_[row].title != title;
  entries_[row].artist = artist;
  entries_[row].title = title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
  if (changed) emit songSeen(channel, artist, title);
}

// A refusal is shown in place of the song until an empty one is set.
void Lineup::setRefused(int channel, const QString& refusal) {
  const int row = rowOf(channel);
  if (row < 0) return;
  entries_[row].refusal = refusal;
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int Lineup::rowOf(int channel) const {
  for (int row = 0; row < entries_.size(); ++row)
    if (entries_[row].number == channel) return row;
  return -1;
}

// Null for an unknown channel; the pointer is into entries_, so do not keep it across changes to
// the rows.
const Lineup::Entry* Lineup::entry(int channel) const {
  const int row = rowOf(channel);
  return row < 0 ? nullptr : &entries_[row];
}

void Lineup::clear() {
  beginResetModel();
  entries_.clear();
  endResetModel();
}

int Lineup::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int Lineup::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant Lineup::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
  // Answers for every column, so a view can get the channel from whichever cell was chosen.
  if (role == ChannelRole) return e.number;
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case NumberColumn:
        return e.number;
      case NameColumn:
        return e.name;
      case GenreColumn:
        return e.genre;
      case PlayingColumn:
        return e.refusal.isEmpty() ? playingText(e.artist, e.title) : e.refusal;
    }
  }
  if (role == Qt::ToolTipRole && index.column() == PlayingColumn) {
    return e.refusal.isEmpty() ? playingText(e.artist, e.title) : e.refusal;
  }
  if (role == Qt::TextAlignmentRole && index.column() == NumberColumn)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

}  // namespace corvane::lineup
