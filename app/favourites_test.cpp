// SPDX-License-Identifier: MIT
// The favourites as the listener manages them: the favourite menu of the song playing, and
// the favourites' window, on the real window against the simulator.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/favourites_view.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Drives a real radio window and checks the favourites both as shown and as stored. Each test
// points XDG_CONFIG_HOME at a fresh temporary folder before it builds the window, so that
// favourites from another run or from the user's own settings do not count. openMenu() reads the
// actions the window offers, triggering them changes the favourites or opens their list, and
// radioSettings() opens the settings anew to see what was kept.
QSettings radioSettings() {
  // QSettings can be neither copied nor moved; returning it works because the unnamed object is
  // built right in the caller.
  return QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"));
}

// The menu's actions for what plays now, as the listener opens it.
QList<QAction*> openMenu(RadioWindow& window) {
  auto* menu = window.findChild<QMenu*>(QStringLiteral("favouriteMenu"));
  if (!menu) return {};
  // popup() returns at once, where exec() would wait here for a choice.
  menu->popup(window.mapToGlobal(QPoint(0, 0)));
  spinUntil([&] { return menu->isVisible(); });
  QList<QAction*> actions;
  // Separators are skipped so that the tests can count on positions: 0 for the artist, 1 for the
  // song, the last for the favourites' window.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) actions.push_back(a);
  menu->hide();
  return actions;
}

TEST(Favourites, TheMenuShowsWhatIsAFavouriteAlreadyAndTakesItBack) {
  Simulator sim;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  window.show();
  auto* radio = window.findChild<Receiver*>();
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  // hasArtist() is false for an empty artist and hasSong() for an empty title, so both texts must
  // have arrived before the checks below mean anything.
  ASSERT_TRUE(spinUntil([&] { return !radio->artist().isEmpty() && !radio->title().isEmpty(); }));
  const QString artist = radio->artist(), title = radio->title();

  // Other favourites, told apart by case-blind text: this song's artist differs from them.
  window.favourArtist(QStringLiteral("Somebody Else"));
  // The same artist with another title: a match on the artist alone would show up below as a
  // checked action.
  window.favourSong(artist, QStringLiteral("Another Song"));
  QList<QAction*> actions = openMenu(window);
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[0]->isCheckable());
  EXPECT_FALSE(actions[0]->isChecked()) << "the artist is no favourite yet";
  EXPECT_FALSE(actions[1]->isChecked()) << "the song is no favourite yet";

  // trigger() acts like a click: it toggles a checkable action and then emits triggered().
  actions[0]->trigger();
  actions[1]->trigger();
  EXPECT_TRUE(Favourites::hasArtist(radioSettings(), artist.toUpper()));
  EXPECT_TRUE(Favourites::hasSong(radioSettings(), artist, title));
  actions = openMenu(window);
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[0]->isChecked()) << "the menu does not show the artist is a favourite";
  EXPECT_TRUE(actions[1]->isChecked()) << "the menu does not show the song is a favourite";

  // Unchecked, each is a favourite no more; the others stay.
  actions[0]->trigger();
  actions[1]->trigger();
  EXPECT_FALSE(Favourites::hasArtist(radioSettings(), artist));
  EXPECT_FALSE(Favourites::hasSong(radioSettings(), artist, title));
  EXPECT_EQ(Favourites::artists(radioSettings()), QStringList{QStringLiteral("Somebody Else")});
  EXPECT_EQ(Favourites::songs(radioSettings()).size(), 1);
}

TEST(Favourites, TheListShowsThemAllAndRemovesTheOnesSelected) {
  app();
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  window.show();
  window.favourArtist(QStringLiteral("Kira Solenne"));
  window.favourArtist(QStringLiteral("Wade Hollister"));
  window.favourSong(QStringLiteral("Benny Calloway"), QStringLiteral("Moonlight & <Roses>"));
  window.favourSong(QString(), QStringLiteral("A Title Alone"));
  const QList<QAction*> actions = openMenu(window);
  ASSERT_FALSE(actions.isEmpty());
  actions.back()->trigger();
  auto* view = window.findChild<FavouritesView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  auto* list = view->findChild<QTreeWidget*>(QStringLiteral("favouritesList"));
  auto* remove = view->findChild<QPushButton*>(QStringLiteral("favouritesRemove"));
  ASSERT_TRUE(list && remove);
  // Column 0, the kind, is left out. An artist's row ends in a bare bar because its title is
  // empty.
  const auto rows = [&] {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.push_back(list->topLevelItem(i)->text(1) + QLatin1Char('|') +
                      list->topLevelItem(i)->text(2));
    return texts.join(QLatin1Char(';')).toStdString();
  };
  // Artists come first, then songs, both in the order they were added.
  EXPECT_EQ(rows(),
            "Kira Solenne|;Wade Hollister|;Benny Calloway|Moonlight & <Roses>;|A Title Alone");
  EXPECT_FALSE(remove->isEnabled()) << "Remove with nothing selected";

  // One artist and one song, so a single click has to edit both stored lists.
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  ASSERT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(rows(), "Wade Hollister|;|A Title Alone");
  EXPECT_EQ(Favourites::artists(radioSettings()), QStringList{QStringLiteral("Wade Hollister")});
  EXPECT_EQ(Favourites::songs(radioSettings()), QStringList{QStringLiteral("\tA Title Alone")});
  // Kept: a window opened anew shows the same.
  FavouritesView again(
      new QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"), &window));
  // The view's settings object belongs to the window, which was declared earlier and so outlives
  // the view.
  EXPECT_EQ(again.findChild<QTreeWidget*>()->topLevelItemCount(), 2);
}

}  // namespace
}  // namespace corvane::radio
