// SPDX-License-Identifier: MIT
#include "app/signal_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::radio {

// Keeps a list of signal readings in time order and paints them as three lines ending at the right
// edge. add() appends and trims, addGap() appends a NaN sample that paintEvent() turns into a
// break, and changes ask for a repaint through update(). Times must come from one clock that does
// not run backwards, since trimming, the visible span and the x positions all rest on differences
// between them.
SignalPlot::SignalPlot(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAccessibleName(tr("Signal over the last minutes"));
}

void SignalPlot::add(std::int64_t atMs, const std::array<double, kSeries>& percents) {
  samples_.push_back({atMs, percents});
  const std::int64_t oldest = atMs - std::int64_t{spanSeconds_} * 1000;
  // One sample before the span is kept, so the lines reach the left edge.
  auto first = std::find_if(samples_.begin(), samples_.end(),
                            [oldest](const Sample& s) { return s.atMs >= oldest; });
  // With a span of 300 s and a reading at 400 s, samples at 98, 99 and 101 s become 99 and 101:
  // the last one before the limit of 100 s stays. The new sample is itself within the span, so the
  // search finds one.
  if (first - samples_.begin() > 1) samples_.erase(samples_.begin(), first - 1);
  update();
}

void SignalPlot::addGap(std::int64_t atMs) {
  // A gap with no line before it, or straight after another gap, would add nothing. Looking at the
  // first series is enough, as a gap sets all three to NaN.
  if (samples_.isEmpty() || std::isnan(samples_.back().percents[0])) return;
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  samples_.push_back({atMs, {kNone, kNone, kNone}});
  update();
}

void SignalPlot::setSpan(int seconds) {
  // At least 10 seconds, which also keeps the time scale in paintEvent() from dividing by zero.
  // Samples outside a shortened span go at the next add().
  spanSeconds_ = std::max(10, seconds);
  update();
}

void SignalPlot::clear() {
  samples_.clear();
  update();
}

QString SignalPlot::seriesName(int series) {
  switch (series) {
    case 0:
      return tr("Satellite 1");
    case 1:
      return tr("Satellite 2");
    default:
      return tr("Terrestrial");
  }
}

QColor SignalPlot::seriesColor(int series) {
  static const QColor colors[kSeries] = {QColor(0x1f, 0x77, 0xb4), QColor(0xe0, 0x7b, 0x00),
                                         QColor(0x2c, 0xa0, 0x2c)};
  // An index out of range takes the nearest colour instead of reading past the array.
  return colors[std::clamp(series, 0, kSeries - 1)];
}

QSize SignalPlot::sizeHint() const {
  const int line = fontMetrics().height();
  return {line * 22, line * 8};
}

QSize SignalPlot::minimumSizeHint() const {
  const int line = fontMetrics().height();
  return {line * 12, line * 5};
}

void SignalPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QFontMetrics fm = fontMetrics();
  p.fillRect(rect(), pal.base());

  const int axisWidth = fm.horizontalAdvance(QStringLiteral("100%")) + fm.averageCharWidth();
  const QRectF plot(axisWidth, fm.height() / 2.0, width() - axisWidth - fm.averageCharWidth(),
                    height() - fm.height() * 2.0);
  // Too small to be readable; the background is already filled.
  if (plot.width() < 10 || plot.height() < 10) return;

  QColor grid = pal.color(QPalette::Text);
  grid.setAlphaF(0.15);
  p.setFont(font());
  for (int percent : {0, 50, 100}) {
    const double y = plot.bottom() - plot.height() * percent / 100.0;
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(pal.color(QPalette::PlaceholderText));
    p.drawText(
        QRectF(0, y - fm.height() / 2.0, axisWidth - fm.averageCharWidth() / 2.0, fm.height()),
        Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
  }
  // The span grows with the readings, from a minute to the whole span, so that the first
  // minutes already show a line rather than a dot at the edge.
  int shown = 60;
  if (samples_.size() > 1) {
    // Age is rounded up to whole seconds, so readings 61 s apart widen the view from 60 to 120 s.
    const auto age = (samples_.back().atMs - samples_.front().atMs + 999) / 1000;
    while (shown < age && shown < spanSeconds_) shown += 60;
  }
  // A span that is no multiple of 60 cuts the last step: 90 turns 120 into 90, labelled in
  // seconds.
  shown = std::min(shown, spanSeconds_);
  const QRectF below(plot.left(), plot.bottom(), plot.width(), fm.height() * 1.5);
  p.drawText(below, Qt::AlignLeft | Qt::AlignVCenter,
             shown % 60 ? tr("\u2212%1 s").arg(shown) : tr("\u2212%1 min").arg(shown / 60));
  p.drawText(below, Qt::AlignRight | Qt::AlignVCenter, tr("now"));

  if (samples_.isEmpty()) {
    p.drawText(plot, Qt::AlignCenter, tr("No signal readings yet"));
    return;
  }
  // The newest reading sits at the right edge.
  const std::int64_t newest = samples_.back().atMs;
  const double span = shown * 1000.0;
  p.save();
  // The sample kept from before the span lies left of the plot, so its line is clipped there, with
  // a small margin for the pen's width.
  p.setClipRect(plot.adjusted(-1, -2, 1, 2));
  for (int s = 0; s < kSeries; ++s) {
    QPainterPath path;
    bool broken = true;
    for (int i = 0; i < samples_.size(); ++i) {
      if (std::isnan(samples_[i].percents[s])) {
        // The next real value starts a new stroke with moveTo(), so no line crosses the gap.
        broken = true;
        continue;
      }
      // In a 60 s view, a reading 15 s older than the newest sits a quarter of the width from the
      // right edge.
      const double x = plot.right() - plot.width() * (newest - samples_[i].atMs) / span;
      const double v = std::clamp(samples_[i].percents[s], 0.0, 100.0);
      const QPointF point(x, plot.bottom() - plot.height() * v / 100.0);
      if (broken)
        path.moveTo(point);
      else
        path.lineTo(point);
      broken = false;
    }
    p.setPen(QPen(seriesColor(s), std::max(1.5, fm.height() / 9.0)));
    p.drawPath(path);
    // A path with a single moveTo() draws nothing, so the first reading is drawn as a point.
    if (samples_.size() == 1) p.drawPoint(path.currentPosition());
  }
  p.restore();
}

}  // namespace corvane::radio
