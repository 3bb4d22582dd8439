// SPDX-License-Identifier: MIT
#pragma once
// How frmSplash lays out Label1's text, for the label itself and for the tests that hold the
// whole text to the label's place.

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

namespace corvane {

struct SplashTextLine {
  QString text;
  QRectF place;  // within the label
};

// The text wrapped at words within the width and centred, its lines one font height apart.
std::vector<SplashTextLine> layOutSplashText(const QString& text, const QFont& font, int width);

}  // namespace corvane
