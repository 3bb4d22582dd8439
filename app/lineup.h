// SPDX-License-Identifier: MIT
#pragma once
// The channel line-up as the receiver tells it.
//
// The receiver has no "list channels" command; it answers "the channel after N" instead. The
// walk asks for the channel after 0, then after each answer, one request at a time so that
// replies cannot be mixed up, until the answers wrap around to where they began. A walk that
// fails half-way keeps what it found; the next walk updates rows in place, so the list does
// not flicker while the listener looks at it.
//
// The walk asks only for the short labels: one reply a channel is what the line's 960 bytes a
// second allow for a line-up of 150 in about 12 seconds. The long artist and title are asked
// for the rows the listener can see, once per song, after the walk; and the numbers, names
// and genres are kept between runs, so that the list is there at once at start.

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

namespace corvane {
class Receiver;
struct ChannelInfo;
struct ExtendedChannelInfo;
}  // namespace corvane

namespace corvane::radio {

class Lineup : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NumberColumn, NameColumn, GenreColumn, PlayingColumn, ColumnCount };
  enum Role { ChannelRole = Qt::UserRole + 1 };

  struct Entry {
    int number = 0;
    QString name;
    QString genre;
    QString artist;
    QString title;
    // Why the receiver refused to tune it; empty while it has not.
    QString refusal;
  };

  explicit Lineup(QObject* parent = nullptr);

  // Starts a walk unless one runs.
  void walk(Receiver* receiver);
  bool isWalking() const { return walking_; }

  // Takes what a channel-information reply or a label report says about a channel.
  void update(const ChannelInfo& info);
  // Takes a channel's long artist and title.
  void updateExtended(int channel, const ExtendedChannelInfo& info);
  // Asks for the long artist and title of these channels, in this order, one at a time,
  // skipping those already known for the song they play.
  void fetchExtended(Receiver* receiver, const QList<int>& channels);
  bool isFetching() const { return fetching_; }
  // The long artist and title of the song a channel plays now are known.
  bool hasLongLabels(int channel) const { return extendedKnown_.contains(channel); }

  // The line-up kept between runs: numbers, names and genres.
  static QString defaultCachePath();
  bool save(const QString& path = defaultCachePath()) const;
  // Rows from an earlier run; false when there are none.
  bool load(const QString& path = defaultCachePath());
  void setPlaying(int channel, const QString& artist, const QString& title);
  void setRefused(int channel, const QString& refusal);

  // The row of a channel; -1 when it is not in the line-up.
  int rowOf(int channel) const;
  const Entry* entry(int channel) const;
  const QVector<Entry>& entries() const { return entries_; }
  void clear();

  // The colour of the rows of channels the receiver refused, for the palette in use.
  static QColor dimmedText();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void walkFinished(int channels);
  // Another song on a channel, seen by a walk or by its labels.
  void songSeen(int channel, const QString& artist, const QString& title);
  // A channel's long artist and title came.
  void longLabelsSeen(int channel);

 private:
  void step(int after, int first, int steps);
  void nextExtended();
  // A complete walk also drops the channels it no longer found.
  void finish(bool complete = false);
  Entry& entryFor(int channel);

  QVector<Entry> entries_;
  QPointer<Receiver> receiver_;
  bool walking_ = false;
  // Channels whose long labels are known for the song they play now.
  QSet<int> extendedKnown_;
  QList<int> extendedQueue_;
  QPointer<Receiver> extendedReceiver_;
  bool fetching_ = false;
  QSet<int> seen_;
};

// "Artist – Title", or whichever of the two is known.
QString playingText(const QString& artist, const QString& title);

}  // namespace corvane::radio
