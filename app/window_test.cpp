// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <optional>

#include "app/lineup.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Closing the window while the channel walk waits for the receiver: the requests cancelled
// as the receiver goes must not reach a window that is half gone.
TEST(RadioWindow, ClosesWhileTheChannelWalkWaitsForTheReceiver) {
  Simulator sim({QStringLiteral("--pace"), QStringLiteral("real")});
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  for (int round = 0; round < 3; ++round) {
    auto* window = new RadioWindow;
    window->connectTo(sim.link());
    window->powerOn();
    auto* status = window->findChild<QLabel*>(QStringLiteral("listStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(spinUntil([&] { return status->text().startsWith(QStringLiteral("Finding")); }));
    delete window;
  }
}

// Tuned by another hand (the receiver's own API, not the window), the receiver plays a song
// whose time the window has not asked for: song times of the channel another hand monitors,
// or of the one the window monitored before, are not that song's and must not move its
// progress bar.
TEST(RadioWindow, SongTimesOfAChannelTheWindowDoesNotMonitorDoNotMoveTheProgress) {
  struct Case {
    const char* name;
    // Another hand tunes 12, and monitors it too or leaves the window's monitoring of 8.
    bool monitorsToo;
    int reported;
    int reports;
  };
  const Case cases[] = {
      {"the other hand's channel, monitored by it", true, 12, 5},
      {"the window's channel, still monitored, after another hand tuned elsewhere", false, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulator sim({QStringLiteral("--time-every"), QStringLiteral("0.2")});
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    RadioWindow window;
    auto* radio = window.findChild<Receiver*>();
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("songProgress"));
    auto* elapsed = window.findChild<QLabel*>(QStringLiteral("songElapsed"));
    ASSERT_TRUE(radio && bar && elapsed);
    ASSERT_TRUE(playOn(window, sim.link(), 8));
    ASSERT_TRUE(spinUntil([&] { return bar->isEnabled() && bar->value() > 0; }, 30'000));

    radio->tune(12);
    if (c.monitorsToo) radio->monitor(12);
    ASSERT_TRUE(spinUntil([&] { return radio->channel() == 12; }, 30'000));
    // Looked at as each report has been handled, while the receiver plays 12: no report of
    // another channel moves the progress bar.
    int stale = 0;
    QStringList moved;
    QObject::connect(radio, &Receiver::monitoredSongTime, &window, [&](const SongTime& time) {
      if (time.channel != c.reported) return;
      ++stale;
      if (bar->isEnabled() || bar->value() != 0 || elapsed->text() != QStringLiteral("–:––"))
        moved.push_back(elapsed->text());
    });
    ASSERT_TRUE(spinUntil([&] { return stale >= c.reports; }, 30'000));
    EXPECT_TRUE(moved.isEmpty()) << moved.join(QLatin1Char(' ')).toStdString();
  }
}

// A device typed wrong after one that works: the next start comes back to the one that
// opened, not to the one that did not.
TEST(RadioWindow, OnlyADeviceThatOpenedIsRemembered) {
  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString wrong = config.filePath(QStringLiteral("nothing-here"));
  {
    RadioWindow window;
    auto* radio = window.findChild<Receiver*>();
    auto* notice = window.findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_TRUE(radio && notice);
    window.connectTo(wrong);
    ASSERT_TRUE(
        spinUntil([&] { return notice->text().contains(QStringLiteral("No receiver")); }, 30'000));
    EXPECT_EQ(RadioWindow().rememberedDevice().toStdString(), "") << "a device that never opened";
    window.connectTo(sim.link());
    ASSERT_TRUE(spinUntil([&] { return radio->isOpen(); }, 30'000));
    window.connectTo(wrong);
    ASSERT_TRUE(spinUntil(
        [&] { return !radio->isOpen() && notice->text().contains(QStringLiteral("No receiver")); },
        30'000));
  }
  EXPECT_EQ(RadioWindow().rememberedDevice().toStdString(), sim.link().toStdString());
}

// The filter box: what it finds is counted, nothing found is said so, and Enter on the one
// channel found tunes it.
TEST(RadioWindow, TheFilterSaysWhatItFindsAndEnterTunesTheOneFound) {
  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* lineup = window.findChild<Lineup*>();
  auto* filter = window.findChild<QLineEdit*>(QStringLiteral("channelFilter"));
  auto* status = window.findChild<QLabel*>(QStringLiteral("listStatus"));
  ASSERT_TRUE(radio && lineup && filter && status);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil([&] { return status->text() == QStringLiteral("8 channels"); }, 30'000))
      << status->text().toStdString();
  struct Case {
    const char* text;
    const char* status;
    // The channel Enter tunes; -1: Enter leaves the channel as it was.
    int tunes;
  };
  const Case cases[] = {
      {"zenith", "1 of 8 channels", 90},
      {"o", "of 8 channels", -1},
      {"no such channel here", "No channel matches “no such channel here”", -1},
      {"", "8 channels", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    filter->setText(QString::fromUtf8(c.text));
    EXPECT_TRUE(status->text().contains(QString::fromUtf8(c.status)))
        << status->text().toStdString();
    const int before = radio->channel();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(filter, &enter);
    if (c.tunes >= 0)
      EXPECT_TRUE(spinUntil([&] { return radio->channel() == c.tunes; }, 30'000));
    else
      EXPECT_EQ(radio->channel(), before);
  }
}

// The receiver's own words for its signal show in the listener's language: each word it can
// say has its German, and the signal the simulator reports shows in it.
TEST(RadioWindow, TheReceiversOwnWordsShowInTheListenersLanguage) {
  app();
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral(":/i18n/corvane-radio_de.qm")));
  QCoreApplication::installTranslator(&german);
  const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });
  for (const char* word :
       {"None", "Poor", "Good", "Great", "Connected", "Not Connected", "Yes", "No"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(receiverWord(QString::fromLatin1(word)), QString::fromLatin1(word));
  }
  EXPECT_EQ(receiverWord(QStringLiteral("10")), QStringLiteral("10"));

  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* level = window.findChild<QLabel*>(QStringLiteral("signalLevel"));
  auto* antenna = window.findChild<QLabel*>(QStringLiteral("antenna"));
  ASSERT_TRUE(radio && level && antenna);
  std::optional<SignalQuality> said;
  QObject::connect(radio, &Receiver::signalQualityReceived, &window,
                   [&](const SignalQuality& q) { said = q; });
  // The signal is read while it is shown.
  window.show();
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil([&] { return said && said->valid; }, 30'000));
  EXPECT_EQ(level->text(), receiverWord(said->signalStatus));
  EXPECT_NE(level->text(), said->signalStatus);
  EXPECT_EQ(antenna->text(), QStringLiteral("Verbunden"));
}

// What a screen reader is told, through Qt's accessibility interfaces (what the desktop's
// accessibility bridge exports): every stop of the Tab key is a control in view with a name,
// the text fields' clear buttons too, and Power a toggle whose state is the receiver's.
TEST(RadioWindow, EveryControlHasANameAndPowerTellsItsTrueState) {
  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  window.show();
  auto* power = window.findChild<QPushButton*>(QStringLiteral("powerButton"));
  ASSERT_NE(power, nullptr);
  const auto name = [](QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QString();
  };
  const auto on = [&] {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(power);
    return iface && iface->state().checkable && iface->state().checked;
  };
  EXPECT_EQ(name(power).toStdString(), "Power");
  EXPECT_FALSE(on());
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil(on, 30'000));
  EXPECT_EQ(name(power).toStdString(), "Power");

  QStringList unnamed;
  for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
    if (w->window() != &window || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
        !w->isVisibleTo(&window))
      continue;
    if (name(w).trimmed().isEmpty())
      unnamed.push_back(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                        w->objectName());
  }
  for (QLineEdit* edit : window.findChildren<QLineEdit*>())
    for (QToolButton* button : edit->findChildren<QToolButton*>())
      if (name(button).trimmed().isEmpty())
        unnamed.push_back(QStringLiteral("clear button of ") + edit->objectName());
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace corvane::radio

namespace corvane::radio {
namespace {

// A favourite artist on a channel the listener is not on: an alert that offers to tune there.
TEST(RadioWindow, AFavouriteOnAnotherChannelAlertsAndTunesThere) {
  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* lineup = window.findChild<Lineup*>();
  auto* notice = window.findChild<QLabel*>(QStringLiteral("alertText"));
  auto* tuneThere = window.findChild<QPushButton*>(QStringLiteral("alertTuneButton"));
  ASSERT_TRUE(radio && lineup && notice && tuneThere);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil([&] { return lineup->entry(140); }));
  ASSERT_TRUE(spinUntil([&] { return !lineup->entry(12)->artist.isEmpty(); }));

  // The artist of the channel playing now is no news.
  ASSERT_TRUE(spinUntil([&] { return !radio->artist().isEmpty(); }));
  window.favourArtist(radio->artist());
  EXPECT_FALSE(notice->isVisibleTo(&window));

  const QString artist = lineup->entry(12)->artist;
  window.favourArtist(artist);
  ASSERT_TRUE(spinUntil([&] { return notice->text().contains(artist); }))
      << notice->text().toStdString();
  EXPECT_TRUE(notice->text().contains(QStringLiteral("12  Circuit Pop")));
  EXPECT_FALSE(tuneThere->isHidden());
  tuneThere->click();
  ASSERT_TRUE(spinUntil([&] { return radio->channel() == 12; }));
}

// An alert says the song whole, though the walk that found it saw only the short labels,
// which cut artist and title at 16 characters.
TEST(RadioWindow, AFavouritesAlertSaysTheSongWhole) {
  // Songs of some seconds: a cut artist comes round soon, and plays on while its long labels
  // are asked for.
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("10")});
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* lineup = window.findChild<Lineup*>();
  auto* alert = window.findChild<QLabel*>(QStringLiteral("alertText"));
  ASSERT_TRUE(lineup && alert);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  // A channel other than the one playing whose artist the walk saw cut.
  int channel = -1;
  ASSERT_TRUE(spinUntil(
      [&] {
        for (const Lineup::Entry& e : lineup->entries())
          if (e.number != 8 && e.refusal.isEmpty() && e.artist.size() == 16 &&
              !lineup->hasLongLabels(e.number))
            channel = e.number;
        return channel >= 0;
      },
      120'000));
  const QString cut = lineup->entry(channel)->artist;
  window.favourArtist(cut);
  ASSERT_TRUE(spinUntil([&] { return alert->isVisibleTo(&window); }, 30'000));
  const QStringList songs = lineupSongs();
  const bool whole = std::any_of(songs.begin(), songs.end(), [&](const QString& s) {
    const QStringList f = s.split(QLatin1Char('|'));
    return f[0].toInt() == channel && f[1].startsWith(cut) && f[1].size() > 16 &&
           alert->text().contains(playingText(f[1], f[2]));
  });
  EXPECT_TRUE(whole) << alert->text().toStdString();
}

// A restart against the receiver left playing: what the window shows of the song is whole
// once the receiver has said it whole, never the short labels of the line-up's walk. Every
// song of channel 47 has a title longer than the short labels hold.
TEST(RadioWindow, AfterARestartTheSongShowsWhole) {
  Simulator sim({QStringLiteral("--pace"), QStringLiteral("real")});
  QTemporaryDir config, cache;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  const QStringList songs = lineupSongs();
  const auto whole = [&](QLabel* artist, QLabel* title) {
    return std::any_of(songs.begin(), songs.end(), [&](const QString& s) {
      const QStringList f = s.split(QLatin1Char('|'));
      return f[0] == QStringLiteral("47") && artist->text() == f[1] && title->text() == f[2];
    });
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "after the restart");
    RadioWindow window;
    window.show();
    auto* lineup = window.findChild<Lineup*>();
    auto* artist = window.findChild<QLabel*>(QStringLiteral("nowArtist"));
    auto* title = window.findChild<QLabel*>(QStringLiteral("nowTitle"));
    ASSERT_TRUE(lineup && artist && title);
    bool walked = false;
    QObject::connect(lineup, &Lineup::walkFinished, &window, [&] { walked = true; });
    if (run == 0) {
      ASSERT_TRUE(playOn(window, sim.link(), 47));
    } else {
      // As the program starts: the receiver chosen last, powered as it was left.
      ASSERT_TRUE(window.wasPoweredAtExit());
      window.connectTo(window.rememberedDevice());
      window.powerOn();
    }
    ASSERT_TRUE(spinUntil([&] { return walked; }, 60'000));
    EXPECT_TRUE(spinUntil([&] { return whole(artist, title); }, 30'000))
        << artist->text().toStdString() << " | " << title->text().toStdString();
    // The rows in view too: each says its song whole once its long labels have come.
    const auto rowsWhole = [&] {
      for (const Lineup::Entry& e : lineup->entries()) {
        const bool known = std::any_of(songs.begin(), songs.end(), [&](const QString& s) {
          const QStringList f = s.split(QLatin1Char('|'));
          return f[0].toInt() == e.number && f[1] == e.artist && f[2] == e.title;
        });
        if (!known) return false;
      }
      return true;
    };
    EXPECT_TRUE(spinUntil(rowsWhole, 30'000)) << [&] {
      QStringList rows;
      for (const Lineup::Entry& e : lineup->entries())
        rows << QStringLiteral("%1 %2 – %3").arg(e.number).arg(e.artist, e.title);
      return rows.join(QStringLiteral("; ")).toStdString();
    }();
    window.close();
  }
}

}  // namespace
}  // namespace corvane::radio
