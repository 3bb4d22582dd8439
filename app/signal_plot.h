// SPDX-License-Identifier: MIT
#pragma once
// The signal of the last few minutes, drawn by hand: three lines of percentages (satellite 1,
// satellite 2, terrestrial) against the time they were read. Painted with the palette and
// the font metrics of the platform, so it follows the theme and the screen's scale.

#include <QColor>
#include <QDateTime>
#include <QVector>
#include <QWidget>
#include <array>

namespace corvane::radio {

class SignalPlot : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSeries = 3;

  explicit SignalPlot(QWidget* parent = nullptr);

  // One reading, percentages 0–100, at a steady clock in milliseconds.
  void add(std::int64_t atMs, const std::array<double, kSeries>& percents);
  // How much is shown, and kept.
  void setSpan(int seconds);
  void clear();
  // The receiver stopped answering: the lines break here rather than bridge the silence.
  void addGap(std::int64_t atMs);
  int count() const { return static_cast<int>(samples_.size()); }

  static QString seriesName(int series);
  static QColor seriesColor(int series);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Sample {
    std::int64_t atMs;
    std::array<double, kSeries> percents;
  };
  QVector<Sample> samples_;
  int spanSeconds_ = 300;
};

}  // namespace corvane::radio
