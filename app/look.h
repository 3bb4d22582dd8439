// SPDX-License-Identifier: MIT
#pragma once
// What the radio draws for itself follows the palette, so a dark theme gets light strokes and
// tinted banners instead of the light theme's pale yellow.

#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

namespace corvane::radio {

enum class Glyph { Play, Power, Volume, Muted };

// A media glyph in the palette's button text colour, sharp at any scale.
QIcon glyphIcon(Glyph glyph, const QPalette& palette);
// A banner's palette: the window colour tinted towards amber (warning) or red (error), with
// the window's own text colour, so that it reads on light and dark themes alike.
QPalette bannerPalette(const QPalette& palette, bool warning);
// The program's icon: the theme's, else the one built into the program.
QIcon appIcon();
// Gives a label of song times its one size, wide enough for `text` too.
void fitTime(QLabel* label, const QString& text);

// A button that stays down while something is on (Power, Mute), told to a screen reader as a
// toggle button, pressed while on: Qt tells a checkable push button as a check box.
class ToggleButton : public QPushButton {
  Q_OBJECT
 public:
  ToggleButton(const QString& text, QWidget* parent);
};

// The song's progress: a bar in the palette's highlight on its base, and nothing else. The
// styles' own bars draw gradients and outlines with many small strokes, which the painter
// spreads over a pool of threads: waking them all, every few seconds, cost more than the rest
// of the window.
class SongBar : public QProgressBar {
 public:
  explicit SongBar(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane::radio
