// SPDX-License-Identifier: MIT
#include "app/preset_button.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace corvane::radio {

PresetButton::PresetButton(QWidget* parent) : QPushButton(parent) {
  // Equal shares of the row, never narrower than the number itself.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setEmpty();
}

void PresetButton::setEmpty() {
  channel_ = -1;
  name_.clear();
  layOut();
}

void PresetButton::setChannel(int channel, const QString& name) {
  channel_ = channel;
  name_ = name;
  layOut();
}

QString PresetButton::fullText() const {
  if (channel_ < 0) return tr("Empty");
  return name_.isEmpty() ? QString::number(channel_)
                         : tr("%1 %2", "preset: channel number, name").arg(channel_).arg(name_);
}

// The room for text inside the button's frame and margins, as the style draws it.
int PresetButton::room() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  const QSize frame = style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), this);
  return std::max(0, width() - frame.width() - fontMetrics().averageCharWidth());
}

void PresetButton::layOut() {
  setAccessibleName(fullText());
  const QFontMetrics fm = fontMetrics();
  const int space = room();
  QString text = fullText();
  if (channel_ >= 0 && fm.horizontalAdvance(text) > space) {
    const QString number = QString::number(channel_);
    const int left = space - fm.horizontalAdvance(number + QLatin1Char(' '));
    // Cut at the end: the start of a name is what is read ("90 Zenith T…"), while one cut in
    // the middle ("90 Ze…lk") reads as neither.
    const QString name = fm.elidedText(name_, Qt::ElideRight, std::max(0, left));
    // A name cut to a lone ellipsis says nothing: the number alone then.
    text = name.isEmpty() || name == QString(QChar(0x2026))
               ? number
               : tr("%1 %2", "preset: channel number, name").arg(channel_).arg(name);
  }
  if (text != this->text()) setText(text);
}

QSize PresetButton::minimumSizeHint() const {
  // "Empty" or the widest channel number, whichever is wider, fits at any size.
  QStyleOptionButton option;
  initStyleOption(&option);
  const QFontMetrics fm = fontMetrics();
  const int text =
      std::max(fm.horizontalAdvance(tr("Empty")), fm.horizontalAdvance(QStringLiteral("888"))) +
      fm.averageCharWidth();
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(text, fm.height()), this);
}

QSize PresetButton::sizeHint() const {
  return minimumSizeHint();
}

void PresetButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  layOut();
}

void PresetButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) layOut();
}

}  // namespace corvane::radio
