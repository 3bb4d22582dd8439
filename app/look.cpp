// SPDX-License-Identifier: MIT
#include "app/look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

// The resources live in a static library: nothing else pulls them into the program.
static void initResources() {
  // The macro declares a function at the scope where it stands, so this has to be outside any
  // namespace.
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
    } else if (glyph_ == Glyph::Volume || glyph_ == Glyph::Muted) {
      // A loudspeaker, with its sound or crossed out: the theme's own is drawn for a light
      // panel and all but vanishes on a dark one.
      QPainterPath speaker;
      const double w = r.width(), h = r.height();
      speaker.moveTo(r.left(), r.top() + h * 0.35);
      speaker.lineTo(r.left() + w * 0.22, r.top() + h * 0.35);
      speaker.lineTo(r.left() + w * 0.5, r.top() + h * 0.08);
      speaker.lineTo(r.left() + w * 0.5, r.bottom() - h * 0.08);
      speaker.lineTo(r.left() + w * 0.22, r.top() + h * 0.65);
      speaker.lineTo(r.left(), r.top() + h * 0.65);
      speaker.closeSubpath();
      p->drawPath(speaker);
      QPen pen(p->brush().color(), std::max(1.5, w * 0.1), Qt::SolidLine, Qt::RoundCap);
      p->setPen(pen);
      p->setBrush(Qt::NoBrush);
      if (glyph_ == Glyph::Volume) {
        const QRectF wave(r.left() + w * 0.3, r.top() + h * 0.22, w * 0.5, h * 0.56);
        p->drawArc(wave, -50 * 16, 100 * 16);
        p->drawArc(wave.adjusted(-w * 0.2, -h * 0.2, w * 0.2, h * 0.2), -50 * 16, 100 * 16);
      } else {
        p->drawLine(QPointF(r.left() + w * 0.65, r.top() + h * 0.32),
                    QPointF(r.right(), r.bottom() - h * 0.32));
        p->drawLine(QPointF(r.left() + w * 0.65, r.bottom() - h * 0.32),
                    QPointF(r.right(), r.top() + h * 0.32));
      }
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

// A share of 0 gives a, 1 gives b. Alpha is not mixed: the result is opaque.
QColor mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                          static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                          static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

}  // namespace

// The QIcon takes ownership of the engine.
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
  // On a dark window with red 43, amber's red of 240 gives 43 * 0.65 + 240 * 0.35, about 112.
  tinted.setColor(QPalette::Window, mix(window, accent, share));
  tinted.setColor(QPalette::WindowText, palette.color(QPalette::WindowText));
  return tinted;
}

QIcon appIcon() {
  // Has to run before the ":/" path below is looked up.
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

SongBar::SongBar(QWidget* parent) : QProgressBar(parent) {
  // It fills all it covers: what lies behind it is not drawn again with each step.
  setAttribute(Qt::WA_OpaquePaintEvent);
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

namespace {

class ToggleAccessible : public QAccessibleWidget {
 public:
  explicit ToggleAccessible(ToggleButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}
  ToggleButton* button() const { return static_cast<ToggleButton*>(widget()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    s.pressed = button()->isChecked();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = button()->accessibleName();
      return name.isEmpty() ? QString(button()->text()).remove(QLatin1Char('&')) : name;
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == toggleAction() || action == pressAction())
      button()->click();
    else
      QAccessibleWidget::doAction(action);
  }
};

// Asked with the most derived class first: Qt's own factory knows no ToggleButton, so this one
// answers before the push button's is asked.
QAccessibleInterface* toggleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(ToggleButton::staticMetaObject.className())) return nullptr;
  auto* button = qobject_cast<ToggleButton*>(object);
  return button ? new ToggleAccessible(button) : nullptr;
}

}  // namespace

ToggleButton::ToggleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  static const bool installed = [] {
    QAccessible::installFactory(toggleFactory);
    return true;
  }();
  (void)installed;
  setCheckable(true);
}

}  // namespace corvane::radio
