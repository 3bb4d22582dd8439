// SPDX-License-Identifier: MIT
#include "app/song_announcer.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace corvane::radio {

namespace {
// The status bar gives the song what room the connection's state leaves: cut with an
// ellipsis, not clipped mid-letter.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect room = contentsRect();
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                          foregroundRole());
  }
};
}  // namespace

SongAnnouncer::SongAnnouncer(QWidget* window)
    : QObject(window), window_(window), label_(new ElidingLabel(window)) {
  label_->setObjectName(QStringLiteral("songAnnouncement"));
  // Its accessible name is the song said last; what it is, its description.
  label_->setAccessibleDescription(tr("Says each new song"));
  label_->setAccessibleName(tr("Song announcement"));
  label_->setTextFormat(Qt::PlainText);
  label_->setForegroundRole(QPalette::PlaceholderText);
  // A long song shares the status bar with the connection's state, cut rather than widening.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void SongAnnouncer::songSettled(const QString& channel, const QString& song) {
  if (song.isEmpty()) return;
  const QString text = tr("Now playing on %1: %2").arg(channel, song);
  // Shown whatever has the focus; said only to a listener in the window, who would not hear
  // the notification (that is not given while the window is active).
  label_->setText(text);
  label_->setToolTip(text);
  if (!window_->isActiveWindow() || text == said_) return;
  said_ = text;
  // The widget tells the bridge of its new name itself.
  label_->setAccessibleName(text);
  QAccessibleValueChangeEvent value(label_, text);
  QAccessible::updateAccessibility(&value);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QAccessibleAnnouncementEvent announcement(label_, text);
  QAccessible::updateAccessibility(&announcement);
#endif
}

void SongAnnouncer::clear() {
  label_->clear();
  label_->setToolTip(QString());
  label_->setAccessibleName(tr("Song announcement"));
  said_.clear();
}

}  // namespace corvane::radio
