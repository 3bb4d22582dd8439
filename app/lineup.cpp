// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <QFont>
#include <QFuture>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "qt/guarded.h"
#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// The receiver carries at most 256 channels; a walk never asks more often than that.
constexpr int kMaxSteps = 256;
}  // namespace

// With one text missing the other stands alone, without a dash; with both missing the result is
// empty.
QString playingText(const QString& artist, const QString& title) {
  if (artist.isEmpty()) return title;
  if (title.isEmpty()) return artist;
  return artist + QStringLiteral(" \u2013 ") + title;
}

Lineup::Lineup(QObject* parent) : QAbstractTableModel(parent) {}

// A call during a walk is ignored, even for a different receiver. The walk starts after channel 0,
// with -1 meaning that no first channel is known yet.
void Lineup::walk(Receiver* receiver) {
  if (walking_ || !receiver) return;
  walking_ = true;
  receiver_ = receiver;
  step(0, -1, 0);
}

// One step asks for the channel after the given one and calls itself from the reply, so a single
// request is out at a time. With channels 1, 8 and 12: after 0 comes 1, which becomes first; then
// 8, then 12; after 12 comes 1 again, and the walk ends. The climbing test skips step 0, where
// there is no earlier answer to compare with.
void Lineup::step(int after, int first, int steps) {
  if (!receiver_ || steps >= kMaxSteps) return finish();
  receiver_->channelInfo(after, true)
      .then(qt::guarded(this,
                        [this, after, first, steps](const ChannelInfo& info) {
                          // Answers wrap around past the last channel: the walk is complete when
                          // one comes back to the start or no longer climbs.
                          if (info.channel == first || (steps > 0 && info.channel <= after))
                            return finish();
                          update(info);
                          // update() emits dataChanged, and a slot may have deleted the receiver;
                          // the QPointer is then null.
                          if (!receiver_) return finish();
                          // The short labels cut artist and title; the extended ones give them
                          // whole.
                          const int channel = info.channel;
                          // The first answer fixes the starting point, and later steps pass it on
                          // unchanged.
                          const int next = first < 0 ? channel : first;
                          receiver_->extendedChannelInfo(channel)
                              .then(qt::guarded(this,
                                                [this, channel, next,
                                                 steps](const ExtendedChannelInfo& extended) {
                                                  updateExtended(channel, extended);
                                                  // Called from this reply, not beside the request, so
                                                  // the next question waits for the long labels.
                                                  step(channel, next, steps + 1);
                                                }))
                              .onFailed(qt::guarded(this, [this] { finish(); }));
                        }))
      .onFailed(qt::guarded(this, [this] { finish(); }));
}

// The walk's exits all come through here, failures included; otherwise walking_ would stay set and
// block later walks. The count is of all rows held, those of earlier walks too.
void Lineup::finish() {
  walking_ = false;
  emit walkFinished(static_cast<int>(entries_.size()));
}

// Keeps entries_ sorted by number, which lower_bound() relies on. With 1, 8 and 12 held, channel 9
// goes in at row 2. The reference holds until the next insertion or clear().
Lineup::Entry& Lineup::entryFor(int channel) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), channel,
                             [](const Entry& e, int n) { return e.number < n; });
  if (at != entries_.end() && at->number == channel) return *at;
  const int row = static_cast<int>(at - entries_.begin());
  beginInsertRows({}, row, row);
  at = entries_.insert(at, Entry{});
  // Numbered before endInsertRows(), so that views never see the new row as channel 0.
  at->number = channel;
  endInsertRows();
  return entries_[row];
}

// Adds the channel if it is new. A field the reply lacks leaves the stored one as it was.
void Lineup::update(const ChannelInfo& info) {
  Entry& e = entryFor(info.channel);
  if (info.name) e.name = *info.name;
  if (info.genre) e.genre = *info.genre;
  // The short labels cut artist and title; keep a longer text that starts the same way.
  const auto keepLonger = [](QString& stored, const std::optional<QString>& fresh) {
    if (!fresh) return;
    // "Two Lanes to Ama" does not replace "Two Lanes to Amarillo", but a different title does,
    // even a shorter one. An empty text starts any other, so it erases nothing.
    if (!(stored.size() > fresh->size() && stored.startsWith(*fresh))) stored = *fresh;
  };
  keepLonger(e.artist, info.artist);
  keepLonger(e.title, info.title);
  const int row = rowOf(info.channel);
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Unlike update(), this adds no row for an unknown channel. Empty texts are passed over, so the
// short labels stay.
void Lineup::updateExtended(int channel, const ExtendedChannelInfo& info) {
  const int row = rowOf(channel);
  if (row < 0) return;
  if (info.artist && !info.artist->isEmpty()) entries_[row].artist = *info.artist;
  if (info.title && !info.title->isEmpty()) entries_[row].title = *info.title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
}

// Takes both texts as they are, so empty ones clear the row, where update() would keep the old.
void Lineup::setPlaying(int channel, const QString& artist, const QString& title) {
  const int row = rowOf(channel);
  if (row < 0) return;
  entries_[row].artist = artist;
  entries_[row].title = title;
  emit dataChanged(index(row, PlayingColumn), index(row, PlayingColumn));
}

void Lineup::setRefused(int channel, const QString& refusal) {
  const int row = rowOf(channel);
  if (row < 0) return;
  entries_[row].refusal = refusal;
  // The whole row is reported, because a refusal greys each column. An empty refusal lifts it.
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int Lineup::rowOf(int channel) const {
  for (int row = 0; row < entries_.size(); ++row)
    if (entries_[row].number == channel) return row;
  return -1;
}

// The pointer goes into entries_, so do not hold it across a call that may insert or clear rows.
const Lineup::Entry* Lineup::entry(int channel) const {
  const int row = rowOf(channel);
  return row < 0 ? nullptr : &entries_[row];
}

void Lineup::clear() {
  beginResetModel();
  entries_.clear();
  endResetModel();
}

// A table's cells have no children, so a valid parent has no rows.
int Lineup::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int Lineup::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant Lineup::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
  // Answered for any column, so a caller can get the number from whichever cell was picked.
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
        // A refusal takes the place of the song, in the tooltip below as well.
        return e.refusal.isEmpty() ? playingText(e.artist, e.title) : e.refusal;
    }
  }
  if (role == Qt::ToolTipRole && index.column() == PlayingColumn) {
    return e.refusal.isEmpty() ? playingText(e.artist, e.title) : e.refusal;
  }
  if (role == Qt::TextAlignmentRole && index.column() == NumberColumn)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  // Greyed through the palette's disabled colour, so it follows the theme; the row itself stays
  // enabled as far as this model says.
  if (role == Qt::ForegroundRole && !e.refusal.isEmpty())
    return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
  if (role == Qt::FontRole && !e.refusal.isEmpty() && index.column() == PlayingColumn) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  return {};
}

// Rows get no header of their own; the number column serves for that.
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
