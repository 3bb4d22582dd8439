// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFuture>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "qt/guarded.h"
#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// The receiver carries at most 256 channels; a walk never asks more often than that.
constexpr int kMaxSteps = 256;
}  // namespace

QString playingText(const QString& artist, const QString& title) {
  if (artist.isEmpty()) return title;
  if (title.isEmpty()) return artist;
  return artist + QStringLiteral(" \u2013 ") + title;
}

Lineup::Lineup(QObject* parent) : QAbstractTableModel(parent) {}

void Lineup::walk(Receiver* receiver) {
  if (walking_ || !receiver) return;
  walking_ = true;
  receiver_ = receiver;
  seen_.clear();
  step(0, -1, 0);
}

void Lineup::step(int after, int first, int steps) {
  if (!receiver_ || steps >= kMaxSteps) return finish();
  receiver_->requestChannelInfo(after, true)
      .then(qt::guarded(this,
                        [this, after, first, steps](const ChannelInfo& info) {
                          // Answers wrap around past the last channel: the walk is complete when
                          // one comes back to the start or no longer climbs.
                          if (info.channel == first || (steps > 0 && info.channel <= after))
                            return finish(true);
                          seen_.insert(info.channel);
                          update(info);
                          step(info.channel, first < 0 ? info.channel : first, steps + 1);
                        }))
      .onFailed(qt::guarded(this, [this] { finish(); }));
}

void Lineup::fetchExtended(Receiver* receiver, const QList<int>& channels) {
  if (!receiver) return;
  extendedReceiver_ = receiver;
  // The newest wish first: what the listener looks at now.
  QList<int> queue;
  for (int channel : channels)
    if (!extendedKnown_.contains(channel) && rowOf(channel) >= 0 && !queue.contains(channel))
      queue.push_back(channel);
  for (int channel : std::as_const(extendedQueue_))
    if (!queue.contains(channel)) queue.push_back(channel);
  extendedQueue_ = queue;
  if (!fetching_) nextExtended();
}

void Lineup::nextExtended() {
  fetching_ = false;
  if (!extendedReceiver_ || extendedQueue_.isEmpty()) return;
  const int channel = extendedQueue_.takeFirst();
  fetching_ = true;
  extendedReceiver_->requestExtendedChannelInfo(channel)
      .then(qt::guarded(this,
                        [this, channel](const ExtendedChannelInfo& extended) {
                          updateExtended(channel, extended);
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

bool Lineup::save(const QString& path) const {
  QJsonArray channels;
  for (const Entry& e : entries_)
    channels.append(QJsonObject{{QStringLiteral("number"), e.number},
                                {QStringLiteral("name"), e.name},
                                {QStringLiteral("genre"), e.genre}});
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                       {QStringLiteral("channels"), channels}})
                 .toJson(QJsonDocument::Compact));
  return file.commit();
}

bool Lineup::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  if (root.value(QStringLiteral("version")).toInt() != 1) return false;
  QVector<Entry> entries;
  for (const QJsonValue& v : root.value(QStringLiteral("channels")).toArray()) {
    const QJsonObject o = v.toObject();
    Entry e;
    e.number = o.value(QStringLiteral("number")).toInt(-1);
    if (e.number < 0 || e.number > 255) continue;
    e.name = o.value(QStringLiteral("name")).toString();
    e.genre = o.value(QStringLiteral("genre")).toString();
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.number == b.number; }),
                entries.end());
  if (entries.isEmpty()) return false;
  beginResetModel();
  entries_ = entries;
  endResetModel();
  return true;
}

void Lineup::finish(bool complete) {
  walking_ = false;
  if (complete && !seen_.isEmpty()) {
    for (int row = static_cast<int>(entries_.size()) - 1; row >= 0; --row) {
      if (seen_.contains(entries_[row].number)) continue;
      beginRemoveRows({}, row, row);
      entries_.removeAt(row);
      endRemoveRows();
    }
  }
  emit walkFinished(static_cast<int>(entries_.size()));
}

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
    if (!(stored.size() > fresh->size() && stored.startsWith(*fresh))) stored = *fresh;
  };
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
  const int row = rowOf(channel);
  if (row < 0) return;
  if (info.artist && !info.artist->isEmpty()) entries_[row].artist = *info.artist;
  if (info.title && !info.title->isEmpty()) entries_[row].title = *info.title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
}

void Lineup::setPlaying(int channel, const QString& artist, const QString& title) {
  const int row = rowOf(channel);
  if (row < 0) return;
  const bool changed = entries_[row].artist != artist || entries_[row].title != title;
  entries_[row].artist = artist;
  entries_[row].title = title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
  if (changed) emit songSeen(channel, artist, title);
}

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
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int Lineup::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

namespace {
double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

// A channel the receiver will not play reads as set apart, yet readable: the text colour
// moved towards the background only as far as a contrast of 4.5:1 allows.
QColor Lineup::dimmedText() {
  const QPalette palette = QGuiApplication::palette();
  const QColor text = palette.color(QPalette::Text), base = palette.color(QPalette::Base);
  QColor dimmed = text;
  for (int step = 1; step <= 10; ++step) {
    const double f = step / 20.0;
    const QColor mixed = QColor::fromRgbF(text.redF() + (base.redF() - text.redF()) * f,
                                          text.greenF() + (base.greenF() - text.greenF()) * f,
                                          text.blueF() + (base.blueF() - text.blueF()) * f);
    if (contrast(mixed, base) < 4.5) break;
    dimmed = mixed;
  }
  return dimmed;
}

QVariant Lineup::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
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
  if (role == Qt::ForegroundRole && !e.refusal.isEmpty()) return QBrush(dimmedText());
  if (role == Qt::FontRole && !e.refusal.isEmpty() && index.column() == PlayingColumn) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  return {};
}

QVariant Lineup::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NumberColumn:
      return tr("Ch");
    case NameColumn:
      return tr("Channel");
    case GenreColumn:
      return tr("Genre");
    case PlayingColumn:
      return tr("Playing");
  }
  return {};
}

}  // namespace corvane::radio
