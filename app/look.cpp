// SPDX-License-Identifier: MIT
#include "app/look.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

// The resources live in a static library: nothing else pulls them into the program.
static void initResources() {
  Q_INIT_RESOURCE(resources);
}

namespace corvane::radio {

namespace {

class GlyphEngine : public QIconEngine {
 public:
  GlyphEngine(Glyph glyph, QColor normal, QColor disabled)
      : glyph_(glyph), normal_(normal), disabled_(disabled) {}
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(mode == QIcon::Disabled ? disabled_ : normal_);
    const QRectF r = QRectF(rect).adjusted(rect.width() * 0.2, rect.height() * 0.2,
                                           -rect.width() * 0.2, -rect.height() * 0.2);
    if (glyph_ == Glyph::Power) {
      // The power sign, a ring broken at the top with a bar through the gap: a filled square
      // read as an empty check box beside the button's text.
      QPen pen(p->brush().color(), std::max(1.5, r.width() * 0.14), Qt::SolidLine, Qt::RoundCap);
      p->setPen(pen);
      p->setBrush(Qt::NoBrush);
      const QRectF ring = r.adjusted(r.width() * 0.05, r.height() * 0.1, -r.width() * 0.05, 0);
      p->drawArc(ring, 120 * 16, 300 * 16);
      p->drawLine(QPointF(ring.center().x(), r.top() - r.height() * 0.05), ring.center());
    } else {
      QPainterPath path;
      path.moveTo(r.left() + r.width() * 0.1, r.top());
      path.lineTo(r.right(), r.center().y());
      path.lineTo(r.left() + r.width() * 0.1, r.bottom());
      path.closeSubpath();
      p->drawPath(path);
    }
    p->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new GlyphEngine(glyph_, normal_, disabled_); }

 private:
  Glyph glyph_;
  QColor normal_;
  QColor disabled_;
};

QColor mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                          static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                          static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

}  // namespace

QIcon glyphIcon(Glyph glyph, const QPalette& palette) {
  return QIcon(new GlyphEngine(glyph, palette.color(QPalette::Active, QPalette::ButtonText),
                               palette.color(QPalette::Disabled, QPalette::ButtonText)));
}

QPalette bannerPalette(const QPalette& palette, bool warning) {
  const QColor accent = warning ? QColor(0xf0, 0xb0, 0x00) : QColor(0xe0, 0x30, 0x40);
  const QColor window = palette.color(QPalette::Window);
  // A dark window needs more of the accent to show it at all.
  const double share = window.lightnessF() < 0.5 ? 0.35 : 0.22;
  QPalette tinted = palette;
  tinted.setColor(QPalette::Window, mix(window, accent, share));
  tinted.setColor(QPalette::WindowText, palette.color(QPalette::WindowText));
  return tinted;
}

QIcon appIcon() {
  initResources();
  return QIcon::fromTheme(QStringLiteral("corvane-radio"),
                          QIcon(QStringLiteral(":/corvane-radio.svg")));
}

// A time label keeps one size, wide enough for the longest time of minutes (or this one, when
// it is longer): a label of fixed size is drawn again alone when its text changes, while any
// other makes the window lay out and draw all that is around it, every second.
void fitTime(QLabel* label, const QString& text) {
  const QFontMetrics metrics = label->fontMetrics();
  const int width = std::max(metrics.horizontalAdvance(QStringLiteral("\u221288:88")),
                             metrics.horizontalAdvance(text)) +
                    metrics.averageCharWidth() / 2;
  if (label->minimumWidth() < width || label->maximumWidth() != label->minimumWidth())
    label->setFixedWidth(width);
  label->setFixedHeight(metrics.height());
}

void SongBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect groove = rect();
  const QPalette& p = palette();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.fillRect(groove, p.color(group, QPalette::Mid));
  const QRect inner = groove.adjusted(1, 1, -1, -1);
  painter.fillRect(inner, p.color(group, QPalette::Base));
  const double span = static_cast<double>(maximum()) - minimum();
  if (span <= 0 || value() <= minimum()) return;
  const int filled = static_cast<int>(inner.width() * ((value() - minimum()) / span));
  QRect chunk = inner;
  if (layoutDirection() == Qt::RightToLeft)
    chunk.setLeft(inner.right() + 1 - filled);
  else
    chunk.setWidth(filled);
  painter.fillRect(chunk, p.color(group, QPalette::Highlight));
}

}  // namespace corvane::radio
