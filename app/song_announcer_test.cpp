// SPDX-License-Identifier: MIT
// A new song said to a screen reader, through Qt's accessibility interfaces (what the
// desktop's accessibility bridge exports), on the real window against the simulator.
#include "app/song_announcer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>

#include "app/lineup.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"

namespace corvane::radio {
namespace {

// What a screen reader reads of the announcing label, through its accessible interface.
QString nameOf(QObject* label) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
  return iface ? iface->text(QAccessible::Name) : QString();
}

TEST(SongAnnouncement, ANewSongIsSaidWhileTheWindowHasTheFocusAndOnlyThen) {
  app();
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* label = window.findChild<QLabel*>(QStringLiteral("songAnnouncement"));
  ASSERT_NE(label, nullptr);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(iface, nullptr);
  EXPECT_FALSE(iface->state().invisible);
  EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty());
  const QString quiet = nameOf(label);

  // Each name it takes is a whole song of the channel, the one the window shows.
  QStringList songs;
  for (const QString& s : lineupSongs())
    if (s.startsWith(QStringLiteral("8|")))
      songs.push_back(
          playingText(s.section(QLatin1Char('|'), 1, 1), s.section(QLatin1Char('|'), 2)));
  QStringList said;
  const auto listen = [&] {
    const QString name = nameOf(label);
    if (name != quiet && (said.isEmpty() || said.back() != name)) said.push_back(name);
  };
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil(
      [&] {
        listen();
        return said.size() >= 3;
      },
      60'000))
      << said.join(QLatin1Char('\n')).toStdString();
  for (const QString& name : said) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(name.contains(QStringLiteral("8  Backroad Country")));
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(),
                            [&](const QString& song) { return name.endsWith(song); }));
  }

  // Another window has the focus: the songs go on in the label, unsaid.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(spinUntil([&] { return !window.isActiveWindow(); }));
  listen();
  const QString last = nameOf(label);
  QStringList shown{label->text()};
  ASSERT_TRUE(spinUntil(
      [&] {
        if (label->text() != shown.back()) shown.push_back(label->text());
        return shown.size() >= 3;
      },
      60'000));
  EXPECT_EQ(nameOf(label).toStdString(), last.toStdString());
  // Back in the window, the next song is said.
  window.activateWindow();
  ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
  EXPECT_TRUE(spinUntil([&] { return nameOf(label) != last && nameOf(label) != quiet; }, 60'000));
}

}  // namespace
}  // namespace corvane::radio
