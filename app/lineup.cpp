// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace corvane::radio {

namespace {
// Gives the line-up model the look of the radio's list: column titles, and rows of refused
// channels in a dimmed colour, with the Playing column in italics. data settles those two roles
// itself and passes the rest to the base model; dimmedText picks the colour with the luminance and
// contrast helpers.
double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter: black and white
// give 1.05 / 0.05 = 21.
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
  // Moves from 5% to at most 50% towards the background and keeps the last mix that passes. Black
  // on white stops at 45%, about 4.8:1, as 50% gives about 4.0. If even the first step fails, the
  // text colour stays unchanged.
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
  if (!index.isValid() || index.row() >= entries().size()) return {};
  const Entry& e = entries()[index.row()];
  if (role == Qt::ForegroundRole && !e.refusal.isEmpty()) return QBrush(dimmedText());
  if (role == Qt::FontRole && !e.refusal.isEmpty() && index.column() == PlayingColumn) {
    QFont italic;
    italic.setItalic(true);
    return italic;
  }
  return lineup::Lineup::data(index, role);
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
