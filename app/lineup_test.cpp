// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <cmath>

#include "app/radio_testing.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Rows of channels the receiver refused are set apart, yet readable: text at a contrast of
// at least 4.5:1 on the list's background, in light, dark and low-contrast palettes alike.
TEST(Lineup, RefusedChannelsReadAtTextContrastInEveryPalette) {
  // Puts one refused channel in a Lineup and reads its foreground colour under three application
  // palettes in turn. The colour must reach 4.5:1 against the background and still differ from the
  // normal text. The contrast is worked out here anew, so a mistake in the model's own helpers
  // cannot hide itself.
  app();
  const auto luminance = [](const QColor& c) {
    const auto lin = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const auto contrast = [&](const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  struct Case {
    const char* name;
    QColor text, base, disabledText;
  };
  // In each palette the disabled colour falls short of 4.5:1 (0xbe grey on white gives about 1.9),
  // so a row simply painted with it would fail.
  const Case cases[] = {
      {"light", Qt::black, Qt::white, QColor(0xbe, 0xbe, 0xbe)},
      {"dark", QColor(0xe8, 0xe8, 0xe8), QColor(0x1e, 0x1e, 0x20), QColor(0x80, 0x80, 0x80)},
      {"grey on grey", QColor(0x30, 0x30, 0x30), QColor(0xd0, 0xd0, 0xd0),
       QColor(0xa0, 0xa0, 0xa0)},
  };
  // The palette belongs to the whole application, so it is put back at the end for the tests that
  // follow.
  const QPalette was = QGuiApplication::palette();
  Lineup lineup;
  ChannelInfo info;
  info.channel = 140;
  info.name = QStringLiteral("Stage Left Live");
  lineup.update(info);
  lineup.setRefused(140, QStringLiteral("Not subscribed"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette p;
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
    // The model is not rebuilt between cases: the colour has to follow the palette at each read.
    QGuiApplication::setPalette(p);
    for (int column = 0; column < Lineup::ColumnCount; ++column) {
      const QColor shown = lineup.index(0, column).data(Qt::ForegroundRole).value<QBrush>().color();
      EXPECT_GE(contrast(shown, c.base), 4.5) << shown.name().toStdString();
      EXPECT_NE(shown, c.text) << "not set apart";
    }
  }
  QGuiApplication::setPalette(was);
}

}  // namespace
}  // namespace corvane::radio
