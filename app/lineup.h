// SPDX-License-Identifier: MIT
#pragma once
// The line-up as the radio's list shows it: the model of lineup/ with its column headers, and
// the rows of channels the receiver refused set apart in the palette in use.

#include <QColor>

#include "lineup/lineup.h"

namespace corvane::radio {

using lineup::playingText;

class Lineup : public lineup::Lineup {
  Q_OBJECT
 public:
  using lineup::Lineup::Lineup;

  // The colour of the rows of channels the receiver refused, for the palette in use.
  static QColor dimmedText();

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

}  // namespace corvane::radio
