// SPDX-License-Identifier: MIT
#pragma once
// The channel line-up as a list model, on Qt Core alone: for the radio's list, corvane-mqtt's
// channel select and corvane-remote, which keeps one for all its clients.
//
// The line-up comes from Receiver::lineup(): a walk of the receiver's channels on a device of
// its own, the remote's line-up over a link. A walk updates rows in place, so the list does
// not flicker while the listener looks at it; one that fails half-way drops no row.
//
// The walk asks only for the short labels: one reply a channel is what the line's 960 bytes a
// second allow for a line-up of 150 in about 12 seconds. The long artist and title are asked
// for the rows the listener can see, once per song, after the walk; and the numbers, names
// and genres are kept between runs, so that the list is there at once at start.

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

namespace corvane {
class Receiver;
struct ChannelInfo;
struct ExtendedChannelInfo;
}  // namespace corvane

namespace corvane::lineup {

// How often a line-up is walked again while the receiver stays powered: labels and the
// channels carried change now and then, and a walk costs the line some 12 seconds.
inline constexpr int kRewalkMs = 90'000;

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

  // Starts a walk unless one runs; from then on the list follows the receiver's line-up as it
  // changes (a remote's, told to every client).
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

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  void walkFinished(int channels);
  // Another song on a channel, seen by a walk or by its labels.
  void songSeen(int channel, const QString& artist, const QString& title);
  // A channel's long artist and title came.
  void longLabelsSeen(int channel);

 private:
  void follow(Receiver* receiver);
  // Takes a whole line-up, and drops the channels it no longer has.
  void take(const QList<ChannelInfo>& channels);
  void nextExtended();
  Entry& entryFor(int channel);

  QVector<Entry> entries_;
  QPointer<Receiver> followed_;
  bool walking_ = false;
  // Channels whose long labels are known for the song they play now.
  QSet<int> extendedKnown_;
  QList<int> extendedQueue_;
  QPointer<Receiver> extendedReceiver_;
  bool fetching_ = false;
};

// "Artist – Title", or whichever of the two is known.
QString playingText(const QString& artist, const QString& title);

}  // namespace corvane::lineup
