// SPDX-License-Identifier: MIT
// Song notifications through a notification server of the test's own, on a private session
// bus (run under dbus-run-session), reached over the bus like any desktop's.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include "app/history.h"
#include "app/lineup.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

namespace corvane::radio {

// Plays songs from a simulated receiver through a real RadioWindow and checks what its
// notifications look like from the server's end of the bus. ServerOnTheBus puts this object on a
// connection of its own, where each Notify call is added to a list; the tests run the event loop
// until that list, or the radio, reaches the state they wait for. Control goes the other way
// through invoke(), which sends ActionInvoked as a desktop would. The server has to be on the bus,
// and the setting notifySongs written, before the window that should notify is made.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Shown {
    uint replaces;
    uint id;
    QString summary;
    QString body;
    QStringList actions;
  };
  // One entry per Notify call, replacements included, so it only grows. Calls arrive while the
  // event loop runs and may move the elements: keep an index or a copy across a wait, not an
  // iterator or a pointer.
  QVector<Shown> shown;

 public slots:
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int) {
    // A server keeps the id of a bubble it replaces.
    const uint id = replaces ? replaces : ++last_;
    shown.push_back({replaces, id, summary, body, actions});
    return id;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
  // A closed bubble stays in the record, since the tests look at what was sent.
  void CloseNotification(uint) {}

 private:
  // Counts up before use, so the first id is 1: a 0 in replaces means a new bubble. Calls
  // replacing 0, 1 and 0 get the ids 1, 1 and 2.
  uint last_ = 0;
};

namespace {

struct ServerOnTheBus {
  ServerOnTheBus()
      : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("notification-server"))) {
    app();
    // The object goes up before the name is claimed, so that whoever finds the name finds the
    // object behind it. The chain stops at the first failure and leaves ok false, as when another
    // server already owns the name.
    ok = bus.isConnected() &&
         bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~ServerOnTheBus() {
    // Both the bus name and the connection's name are given up, because the next test in this
    // process claims the same two again.
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
  }
  // The listener chose an action of a bubble: the server tells every client on the bus.
  void invoke(uint id, const QString& key) {
    // A signal has no addressee, and the id is not checked against those given out, so a test can
    // also send one for a bubble the radio never showed.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus.send(signal);
  }
  NotificationServer server;
  QDBusConnection bus;
  bool ok = false;
};

int songsOn(int channel) {
  History history;
  // A history that cannot be opened counts as no songs, so a caller that polls simply tries again.
  if (!history.open()) return 0;
  int n = 0;
  for (const auto& s : history.find())
    if (s.channel == channel) ++n;
  return n;
}

TEST(Notifications, OnePerSongEachReplacingTheOneBefore) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  ServerOnTheBus notifications;
  ASSERT_TRUE(notifications.ok);
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  // Set before the window is made, as its constructor already reads the settings and loads the
  // last line-up.
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());

  {
    // Off unless the listener asks for them.
    RadioWindow window;
    ASSERT_TRUE(playOn(window, sim.link(), 8));
    // Two songs kept in the history show that songs did play; without this wait, the empty list
    // below could just mean that it was checked too early.
    ASSERT_TRUE(spinUntil([&] { return songsOn(8) >= 2; }, 30'000));
    EXPECT_TRUE(notifications.server.shown.isEmpty());
  }
  // The first window is gone by now, and its receiver with it, so the second can take the same
  // link.
  QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"))
      .setValue(QStringLiteral("notifySongs"), true);
  RadioWindow window;
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  auto& shown = notifications.server.shown;
  // Three calls give two replacements to compare.
  ASSERT_TRUE(spinUntil([&] { return shown.size() >= 3; }, 30'000));
  EXPECT_EQ(shown[0].replaces, 0u);
  for (int i = 1; i < shown.size(); ++i) {
    // Comparing with the first id is enough for the whole chain, since a replaced bubble keeps its
    // id: the entries run {0, 1}, {1, 1}, {1, 1} as replaces and id.
    EXPECT_EQ(shown[i].replaces, shown[0].id) << "bubble " << i << " did not replace the first";
    EXPECT_NE(shown[i].summary, shown[i - 1].summary) << "one song notified twice";
  }
  for (const auto& s : shown) {
    EXPECT_TRUE(s.body.contains(QStringLiteral("Backroad Country"))) << s.body.toStdString();
    EXPECT_TRUE(s.summary.contains(QStringLiteral(" \u2013 "))) << s.summary.toStdString();
  }
}

// A favourite's alert stays while the songs go on: its bubble is one of its own, which the
// next song's does not replace, nor it theirs.
TEST(Notifications, AFavouritesAlertIsABubbleNoSongReplaces) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  ServerOnTheBus notifications;
  ASSERT_TRUE(notifications.ok);
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());
  QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"))
      .setValue(QStringLiteral("notifySongs"), true);
  RadioWindow window;
  auto* lineup = window.findChild<Lineup*>();
  ASSERT_NE(lineup, nullptr);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  auto& shown = notifications.server.shown;
  ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }, 30'000));
  ASSERT_TRUE(spinUntil([&] { return lineup->entry(12) != nullptr; }, 30'000));
  // Songs are short here: every artist of channel 12 is a favourite, so that one plays there
  // whenever its long labels come.
  for (const QString& song : lineupSongs())
    if (song.startsWith(QStringLiteral("12|")))
      window.favourArtist(song.section(QLatin1Char('|'), 1, 1));
  const auto isAlert = [](const NotificationServer::Shown& s) {
    return s.summary.contains(QStringLiteral("favourite"));
  };
  ASSERT_TRUE(spinUntil([&] { return std::any_of(shown.begin(), shown.end(), isAlert); }, 30'000));
  // A position rather than an iterator, because the wait below lets more calls append to the list.
  const auto alert = std::find_if(shown.begin(), shown.end(), isAlert) - shown.begin();
  const uint alertId = shown[alert].id;
  // Songs after it, and a song before it, are other bubbles.
  ASSERT_TRUE(spinUntil([&] { return shown.size() >= alert + 3; }, 30'000));
  EXPECT_EQ(shown[alert].replaces, 0u);
  EXPECT_NE(alertId, shown[0].id);
  // With the alert at index 4 the wait ends at a size of 7, so at least entries 5 and 6 are
  // checked. If the songs have id 1 and the alert id 2, each must replace 1.
  for (qsizetype i = alert + 1; i < shown.size(); ++i) {
    EXPECT_NE(shown[i].replaces, alertId) << "song " << shown[i].summary.toStdString();
    EXPECT_EQ(shown[i].replaces, shown[0].id) << "song " << shown[i].summary.toStdString();
  }
}

// The bubbles' actions and the tray's menu steer the radio: Next and Previous tune, Mute
// mutes, a favourite's alert tunes its channel; an action on another program's bubble does
// nothing here.
TEST(Notifications, TheBubblesActionsAndTheTrayMenuSteerTheRadio) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  ServerOnTheBus notifications;
  ASSERT_TRUE(notifications.ok);
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());
  QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"))
      .setValue(QStringLiteral("notifySongs"), true);
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* lineup = window.findChild<Lineup*>();
  ASSERT_TRUE(radio && lineup);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  // Stepping needs other channels to go to: by the time 140 is known, the line-up holds more than
  // the one playing.
  ASSERT_TRUE(spinUntil([&] { return lineup->entry(140) != nullptr; }, 30'000));
  auto& shown = notifications.server.shown;
  const auto isAlert = [](const NotificationServer::Shown& s) {
    return s.summary.contains(QStringLiteral("favourite"));
  };
  const auto firstSong = [&] { return std::find_if_not(shown.begin(), shown.end(), isAlert); };
  ASSERT_TRUE(spinUntil([&] { return firstSong() != shown.end(); }, 30'000));
  const QStringList actions = firstSong()->actions;
  QStringList keys;
  // Keys sit at the even places, each followed by its label: eight strings give the keys at 0, 2,
  // 4 and 6. A last key without a label would be left out.
  for (qsizetype i = 0; i + 1 < actions.size(); i += 2) keys.push_back(actions[i]);
  EXPECT_EQ(keys.join(QLatin1Char(' ')).toStdString(), "default previous next mute");
  // Later songs replace this bubble under the same id, so it serves for the rest of the test.
  const uint song = firstSong()->id;

  notifications.invoke(song, QStringLiteral("next"));
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 12; }, 30'000));
  notifications.invoke(song, QStringLiteral("previous"));
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 8; }, 30'000));
  // Signals come in order: once the mute has taken, the other program's Next has been seen.
  notifications.invoke(song + 1000, QStringLiteral("next"));
  notifications.invoke(song, QStringLiteral("mute"));
  EXPECT_TRUE(spinUntil([&] { return radio->isMuted(); }, 30'000));
  EXPECT_EQ(radio->channel(), 8) << "another program's bubble tuned the radio";
  // The same key a second time unmutes.
  notifications.invoke(song, QStringLiteral("mute"));
  EXPECT_TRUE(spinUntil([&] { return !radio->isMuted(); }, 30'000));

  // A favourite on channel 12: its bubble's Tune in tunes there.
  for (const QString& s : lineupSongs())
    if (s.startsWith(QStringLiteral("12|"))) window.favourArtist(s.section(QLatin1Char('|'), 1, 1));
  // Looks the alert up anew on each call; the pointer holds only until the event loop runs again.
  const auto alert = [&]() -> const NotificationServer::Shown* {
    const auto found = std::find_if(shown.begin(), shown.end(), isAlert);
    return found == shown.end() ? nullptr : &*found;
  };
  ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }, 30'000));
  EXPECT_EQ(alert()->actions.value(0).toStdString(), "tune");
  auto* menu = window.findChild<QMenu*>(QStringLiteral("trayMenu"));
  ASSERT_NE(menu, nullptr);
  // Opens the menu as the listener would and looks only at entries visible in it. Mnemonic marks
  // are dropped from the text, and a match on its start lets an entry go on with more words. The
  // action belongs to the menu, so it can still be triggered after the menu is hidden.
  const auto trayAction = [&](const QString& text) -> QAction* {
    menu->popup(QPoint(0, 0));
    spinUntil([&] { return menu->isVisible(); });
    QAction* found = nullptr;
    for (QAction* a : menu->actions())
      if (a->isVisible() && a->text().remove(QLatin1Char('&')).startsWith(text)) found = a;
    menu->hide();
    return found;
  };
  EXPECT_NE(trayAction(QStringLiteral("Tune in to the favourite")), nullptr)
      << "the tray offers no Tune in while the alert is on show";
  notifications.invoke(alert()->id, QStringLiteral("tune"));
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 12; }, 30'000));
  EXPECT_EQ(trayAction(QStringLiteral("Tune in to the favourite")), nullptr)
      << "the tray offers Tune in for an alert answered";

  // The tray's menu.
  QAction* previous = trayAction(QStringLiteral("Previous channel"));
  ASSERT_NE(previous, nullptr);
  previous->trigger();
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 8; }, 30'000));
  QAction* next = trayAction(QStringLiteral("Next channel"));
  ASSERT_NE(next, nullptr);
  next->trigger();
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 12; }, 30'000));

  // A click on a song's bubble shows the window.
  ASSERT_FALSE(window.isVisible());
  notifications.invoke(song, QStringLiteral("default"));
  EXPECT_TRUE(spinUntil([&] { return window.isVisible(); }, 30'000));
}

}  // namespace
}  // namespace corvane::radio

#include "notifier_test.moc"
