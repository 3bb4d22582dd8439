// SPDX-License-Identifier: MIT
#include "app/history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "app/history_view.h"
#include "app/lineup.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Exercises the song history from the store up to its dialog: History alone on a file in a
// temporary directory, a RadioWindow storing what it plays from a Simulator, and HistoryView
// searching, exporting, tuning and clearing. Tests that build a window first point XDG_CONFIG_HOME
// and XDG_DATA_HOME at a temporary directory, because the window's history lies at the default
// path. A second History opened without a path reads that same file while the window writes it, so
// these tests poll with spinUntil rather than expect a row at once. Tests of failure spoil the
// file or its disk before the history under test opens it.
History::Song song(int channel, const char* artist, const char* title) {
  return {channel, QStringLiteral("Ch"), QString::fromUtf8(artist), QString::fromUtf8(title),
          QDateTime::currentDateTimeUtc()};
}

// Six songs of text are offered in seven calls to add, yet five rows remain: the second and third
// calls only touch the row of the first. What add returns tells a new row from a re-report, and
// the reopened file shows what became of the text.
TEST(History, ASongReportedAgainIsOneRowKeepingItsLongerText) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("history.sqlite"));
  {
    History history;
    ASSERT_TRUE(history.open(path));
    EXPECT_TRUE(history.add(song(8, "The Pine Hollow B", "Two Lanes to Ama")));
    // The longer text completes the row stored above, which still counts as a re-report, hence
    // false.
    EXPECT_FALSE(history.add(song(8, "The Pine Hollow Band", "Two Lanes to Amarillo")));
    // The cut form coming back after the whole one must not shorten the row; the checks on
    // all.back() below would see it.
    EXPECT_FALSE(history.add(song(8, "The Pine Hollow B", "Two Lanes to Ama")));
    // A song whose title is not known yet.
    EXPECT_TRUE(history.add({4, QString(), QStringLiteral("Benny Calloway"), QString(), {}}));
    // Another channel, or the next song, is a row of its own; so is a song heard again later.
    EXPECT_TRUE(history.add(song(12, "The Pine Hollow Band", "Two Lanes to Amarillo")));
    EXPECT_TRUE(history.add(song(8, "Callie Jo Brandt", "Porch Light On")));
    EXPECT_TRUE(history.add(song(8, "The Pine Hollow Band", "Two Lanes to Amarillo")));
  }
  // The first History is closed by the end of its scope, so what is found from here on comes from
  // the file and not from anything it held in memory.
  History reopened;
  ASSERT_TRUE(reopened.open(path));
  const auto all = reopened.find();
  // Channel 8 has three rows (the completed song, Callie Jo Brandt, the first song again),
  // channels 4 and 12 one each.
  ASSERT_EQ(all.size(), 5);
  // The newest come first, so the last element is the first song added, the one whose text grew.
  EXPECT_EQ(all.back().title, QStringLiteral("Two Lanes to Amarillo"));
  EXPECT_EQ(all.back().artist, QStringLiteral("The Pine Hollow Band"));
  EXPECT_EQ(reopened.find(QStringLiteral("porch")).size(), 1);
  // The search is text, never a pattern of the listener's making.
  EXPECT_EQ(reopened.find(QStringLiteral("%")).size(), 0);
  // No artist, title or channel name here contains 12, so the one match comes from the channel
  // number.
  EXPECT_EQ(reopened.find(QStringLiteral("12")).size(), 1);
}

// The search is text: SQL's pattern signs and the escape sign find themselves, nothing else.
TEST(History, ASearchFindsItsTextLiterallyWhateverSignsItHolds) {
  QTemporaryDir dir;
  History history;
  ASSERT_TRUE(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
  // The titles come as near twins: one holds a sign, the other is what that sign would also match
  // if it were taken for a pattern, as axb is for a_b.
  const char* titles[] = {"a_b", "axb", "50% Off", "500 Off", "C:\\Music", "C:Music", "C\\x"};
  int channel = 1;
  // Each title gets a channel of its own, 1 to 7, so that none can pass for a re-report of the one
  // before.
  for (const char* title : titles) ASSERT_TRUE(history.add(song(channel++, "Artist", title)));
  struct Case {
    const char* search;
    QStringList found;
  };
  // Were % a wildcard, 0% would find 500 Off as well as 50% Off. The last two cases find nothing
  // because no title holds a backslash before % or _; an escape sign left unescaped would turn
  // them into searches for the bare sign and find 50% Off and a_b.
  const Case cases[] = {
      {"a_b", {"a_b"}},        {"_", {"a_b"}},    {"0%", {"50% Off"}}, {"%", {"50% Off"}},
      {"C:\\", {"C:\\Music"}}, {"\\x", {"C\\x"}}, {"\\%", {}},         {"\\_", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    QStringList found;
    for (const auto& s : history.find(QString::fromUtf8(c.search))) found.push_back(s.title);
    // Joined into one string, a missing, extra or wrong title shows in the failure message as
    // readable text.
    EXPECT_EQ(found.join(QLatin1Char('|')).toStdString(),
              c.found.join(QLatin1Char('|')).toStdString());
  }
}

TEST(History, TheRadioKeepsTheSongsItPlaysAcrossARestart) {
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  // Set before the window exists, since it opens its history at the default path, which lies under
  // the data folder.
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  QVector<History::Song> heard;
  {
    RadioWindow window;
    ASSERT_TRUE(playOn(window, sim.link(), 8));
    // A second connection to the file the window is writing; it sees a song only once the window's
    // transaction for it is done.
    History reader;
    ASSERT_TRUE(reader.open());
    // Runs a fresh query on each call, so spinUntil sees the rows grow.
    const auto onChannel = [&](int channel) {
      int n = 0;
      for (const auto& s : reader.find())
        if (s.channel == channel) ++n;
      return n;
    };
    // Tunes back and forth, where one channel's labels follow the other's: three changes of
    // song on the channel tuned.
    ASSERT_TRUE(spinUntil([&] { return onChannel(8) >= 1; }, 30'000));
    window.tune(12);
    ASSERT_TRUE(spinUntil([&] { return onChannel(12) >= 1; }, 30'000));
    window.tune(8);
    // The count covers both stays on channel 8: the row awaited before tuning away is among the
    // four.
    ASSERT_TRUE(spinUntil([&] { return onChannel(8) >= 4; }, 30'000));
    heard = reader.find();
  }
  History after;
  ASSERT_TRUE(after.open());
  const auto kept = after.find();
  // The window lives a little longer than the snapshot in heard and may store one more song, so
  // the count may grow but must not shrink.
  ASSERT_GE(kept.size(), heard.size());
  EXPECT_GE(after.find(QStringLiteral("8")).size(), 4);
  // Every song is one its channel plays, never the artist of one and the title of another.
  const QStringList songs = lineupSongs();
  for (const auto& song : kept) {
    const QString prefix = QString::number(song.channel) + QLatin1Char('|') + song.artist;
    // Each entry of lineupSongs is split at | into channel, artist and title. A stored text may
    // still be the cut form, so it has to be the beginning of the real one, and artist and title
    // must match within the same entry.
    const bool known = std::any_of(songs.begin(), songs.end(), [&](const QString& s) {
      const QStringList f = s.split(QLatin1Char('|'));
      return f[0].toInt() == song.channel && f[1].startsWith(song.artist) &&
             f[2].startsWith(song.title);
    });
    EXPECT_TRUE(known) << prefix.toStdString() << " – " << song.title.toStdString();
  }
  // Only neighbours are compared: a song may rightly return later, but the same song twice in a
  // row on one channel is a re-report stored as new.
  for (int i = 1; i < kept.size(); ++i)
    EXPECT_FALSE(kept[i].channel == kept[i - 1].channel && kept[i].artist == kept[i - 1].artist &&
                 kept[i].title == kept[i - 1].title)
        << "stored twice: " << kept[i].title.toStdString();
}

// The file cannot take the songs: the listener is told once, and the radio plays on.
TEST(History, AHistoryThatCannotBeWrittenIsSaidOnceAndTheRadioPlaysOn) {
  struct Case {
    const char* name;
    // Makes the history at the path unwritable before the window opens it; false when the spoiling
    // itself did not work.
    bool (*spoil)(const QString& path);
  };
  // Writes to /dev/full fail as on a full disk, so a link to it stands in for the file. The
  // read-only case first needs a proper history file, made and closed in its own scope before its
  // mode is changed.
  const Case cases[] = {
      {"disk full",
       [](const QString& path) { return QFile::link(QStringLiteral("/dev/full"), path); }},
      {"read-only file",
       [](const QString& path) {
         {
           History history;
           if (!history.open(path)) return false;
         }
         return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The superuser writes through any file mode.
    if (std::string_view(c.name) == "read-only file" && geteuid() == 0) continue;
    Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    // Asked only after the environment is set for this case; asked earlier it would name a file in
    // another folder.
    const QString path = History::defaultPath();
    // Neither making a link nor changing a mode creates the folder, so it has to be there first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(c.spoil(path));

    RadioWindow window;
    auto* radio = window.findChild<Receiver*>();
    auto* notice = window.findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_TRUE(playOn(window, sim.link(), 8));
    ASSERT_TRUE(spinUntil([&] {
      return notice->text().contains(QStringLiteral("song history cannot be saved"));
    })) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("goes on playing")));
    ASSERT_TRUE(spinUntil([&] { return !radio->title().isEmpty(); }));
    const QString title = radio->title();
    // A title that gives way to another shows that labels still arrive after the failure, which a
    // radio merely left powered on would not prove.
    ASSERT_TRUE(spinUntil([&] { return radio->title() != title; }, 30'000));
    EXPECT_TRUE(radio->isPowered());
  }
}

// A history that cannot be kept is a problem until it is over: a refusal said after it, or a
// favourite's alert, does not sweep it away, and the alert does not hide the problems.
TEST(History, AHistoryThatCannotBeKeptStaysSaidBesideOtherNews) {
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  const QString path = History::defaultPath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  // Every write to the history fails from the start, so the problem lasts for the whole test while
  // other news comes and goes.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* lineup = window.findChild<Lineup*>();
  auto* notice = window.findChild<QLabel*>(QStringLiteral("noticeText"));
  auto* alert = window.findChild<QLabel*>(QStringLiteral("alertText"));
  ASSERT_TRUE(radio && lineup && notice && alert);
  const QString problem = QStringLiteral("song history cannot be saved");
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  ASSERT_TRUE(spinUntil([&] { return notice->text().contains(problem); }, 30'000));

  window.tune(140);
  // The refusal of channel 140 is recognised by its number in the notice; the problem must stand
  // in the same text beside it.
  ASSERT_TRUE(spinUntil([&] { return notice->text().contains(QStringLiteral("140")); }, 30'000));
  EXPECT_TRUE(notice->text().contains(problem)) << notice->text().toStdString();
  window.tune(12);
  ASSERT_TRUE(spinUntil([&] { return radio->channel() == 12; }, 30'000));
  // Once channel 12 plays, the refusal is over and leaves the notice, and only the lasting problem
  // remains.
  ASSERT_TRUE(spinUntil([&] { return !notice->text().contains(QStringLiteral("140")); }, 30'000));
  EXPECT_TRUE(notice->text().contains(problem)) << notice->text().toStdString();
  // The window is never shown here, so isVisible would be false for every child; isVisibleTo asks
  // whether the label would show if the window did.
  EXPECT_TRUE(notice->isVisibleTo(&window));

  // The artist is read from the line-up and not from the receiver, which is tuned to 12: the alert
  // has to concern a channel other than the one playing.
  ASSERT_TRUE(
      spinUntil([&] { return lineup->entry(8) && !lineup->entry(8)->artist.isEmpty(); }, 30'000));
  const QString artist = lineup->entry(8)->artist;
  window.favourArtist(artist);
  ASSERT_TRUE(spinUntil([&] { return alert->text().contains(artist); }, 30'000));
  EXPECT_TRUE(alert->isVisibleTo(&window));
  EXPECT_TRUE(notice->text().contains(problem)) << notice->text().toStdString();
  EXPECT_TRUE(notice->isVisibleTo(&window));
}

// A full disk or a read-only one takes no more songs, but the songs heard are still there:
// the history shows them. Run by history_unwritable.sh, on a file system of the test's own.
TEST(History, TheSongsHeardShowWhereNothingCanBeWritten) {
  const QString spoilable = qEnvironmentVariable("CORVANE_SPOILABLE_DIR");
  if (spoilable.isEmpty()) GTEST_SKIP() << "runs on a file system of its own";
  // HistoryView is a widget, and Qt needs its application object before any widget is made; no
  // window or simulator comes first in this test.
  app();
  // Succeeds only when the shell command ends with status 0.
  const auto run = [](const QString& command) {
    return std::system(command.toLocal8Bit().constData()) == 0;
  };
  struct Case {
    const char* name;
    QString spoil;
    QString mend;
  };
  const QString filler = spoilable + QStringLiteral("/filler");
  // Filling the disk ends with cat failing for want of space, so its status is dropped and test -s
  // decides: the filler must exist and hold something. One arg call fills both places marked %1.
  // The read-only case needs the right to remount.
  const Case cases[] = {
      {"full disk", QStringLiteral("cat /dev/zero > %1 2>/dev/null; test -s %1").arg(filler),
       QStringLiteral("rm -f %1").arg(filler)},
      {"read-only disk", QStringLiteral("mount -o remount,ro %1").arg(spoilable),
       QStringLiteral("mount -o remount,rw %1").arg(spoilable)},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own folder, /1 and then /2, so the second does not find the sixteen songs
    // of the first.
    const QString path = spoilable + QStringLiteral("/%1/history.sqlite").arg(++round);
    {
      // Closed before the disk is spoiled, so that the History below has to open the file under
      // the bad conditions.
      History history;
      ASSERT_TRUE(history.open(path));
      for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(history.add(song(8, "Artist", QStringLiteral("Song %1").arg(i).toUtf8())));
    }
    ASSERT_TRUE(run(c.spoil));
    History history;
    // The result is left unchecked on purpose of the cases: what counts is that add refuses and
    // reading still works.
    history.open(path);
    EXPECT_FALSE(history.add(song(8, "Artist", "One more")));
    HistoryView view(&history);
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("historyList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 16);
    // Song 15 is in one title only; a search for Song 1 would find seven, Song 1 itself and Song
    // 10 to Song 15.
    EXPECT_EQ(history.find(QStringLiteral("Song 15")).size(), 1);
    // Both rounds use the same file system, so the next one can store its songs only after this.
    ASSERT_TRUE(run(c.mend));
  }
}

}  // namespace
}  // namespace corvane::radio

namespace corvane::radio {
namespace {

// The CSV a spreadsheet opens: every field comes back as it was, quoted where it must be, and
// a text that would be a formula there stays text behind an apostrophe.
TEST(History, TheCsvExportQuotesWhatItMustAndNeverMakesAFormula) {
  struct Case {
    const char* text;
    const char* field;
  };
  // The apostrophe goes in first and the quoting around it: the HYPERLINK text gets its
  // apostrophe, then its two inner quotes doubled, then quotes outside. A formula sign counts only
  // at the start, so A=B stays bare, while spaces at the ends are enough to need quotes.
  const Case cases[] = {
      {"Plain Song", "Plain Song"},
      {"Stop, Look", "\"Stop, Look\""},
      {"The \"Big\" One", "\"The \"\"Big\"\" One\""},
      {"Two\nLines", "\"Two\nLines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1 Song", "\"'+1 Song\""},
      {"-Minus", "\"'-Minus\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tTabbed", "\"'\tTabbed\""},
      {"\rReturn", "\"'\rReturn\""},
      {"A=B", "A=B"},
      {" Padded ", "\" Padded \""},
      {"Don't", "Don't"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is both channel name and title, so one song checks two columns; the fixed UTC time
    // makes the whole output predictable.
    History::Song s{47, QString::fromUtf8(c.text), QStringLiteral("Artist"),
                    QString::fromUtf8(c.text),
                    QDateTime(QDate(2026, 5, 1), QTime(12, 30, 5), Qt::UTC)};
    const QString csv = QString::fromUtf8(History::toCsv({s}));
    const QString field = QString::fromUtf8(c.field);
    // The whole file is compared, header and line ends included. The single arg call puts the
    // expected field in both places marked %1.
    EXPECT_EQ(csv.toStdString(), QStringLiteral("heard_at,channel,channel_name,artist,title\r\n"
                                                "2026-05-01T12:30:05Z,47,%1,Artist,%1\r\n")
                                     .arg(field)
                                     .toStdString());
  }
}

// From the history's window: the songs shown exported, the channel of one tuned, all cleared.
TEST(History, TheWindowExportsTunesTheChannelOfASongAndClears) {
  Simulator sim({QStringLiteral("--speed"), QStringLiteral("60")});
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  RadioWindow window;
  window.show();
  auto* radio = window.findChild<Receiver*>();
  ASSERT_TRUE(playOn(window, sim.link(), 8));
  History reader;
  ASSERT_TRUE(reader.open());
  // At least one song of each channel must be stored before the dialog is used, as later steps
  // pick a row of 8 and then one of 12.
  ASSERT_TRUE(spinUntil([&] { return !reader.find(QStringLiteral("8")).isEmpty(); }, 30'000));
  window.tune(12);
  ASSERT_TRUE(spinUntil([&] { return !reader.find(QStringLiteral("12")).isEmpty(); }, 30'000));

  auto* open = window.findChild<QPushButton*>(QStringLiteral("historyButton"));
  ASSERT_NE(open, nullptr);
  open->click();
  // Looked up only after the click that opens the history.
  auto* view = window.findChild<HistoryView*>();
  ASSERT_NE(view, nullptr);
  auto* list = view->findChild<QTreeWidget*>(QStringLiteral("historyList"));
  auto* tuneIn = view->findChild<QPushButton*>(QStringLiteral("historyTune"));
  ASSERT_TRUE(list && tuneIn);
  view->refresh();

  // What is shown, searched, is what is exported: each line a song of channel 8.
  view->findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(QStringLiteral("Backroad"));
  const QString path = home.filePath(QStringLiteral("songs.csv"));
  ASSERT_TRUE(view->exportTo(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Each line ends with CR LF, the last one too, so the split leaves an empty piece at the end: n
  // songs give n + 2 pieces.
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
  // Three pieces are the header, one song and the empty end; fewer would leave the loop below
  // nothing to check.
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.size() - 2, list->topLevelItemCount());
  for (qsizetype i = 1; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(lines[i].contains(QStringLiteral(",8,Backroad Country,")))
        << lines[i].toStdString();
  // A folder that does not exist is not created; the export reports failure.
  EXPECT_FALSE(view->exportTo(home.filePath(QStringLiteral("no-such-folder/songs.csv"))));

  // A song of channel 8, selected, tunes 8 again.
  ASSERT_GE(list->topLevelItemCount(), 1);
  EXPECT_FALSE(tuneIn->isEnabled());
  list->topLevelItem(0)->setSelected(true);
  ASSERT_TRUE(tuneIn->isEnabled());
  tuneIn->click();
  EXPECT_TRUE(spinUntil([&] { return radio->channel() == 8; }, 30'000));
  // With the receiver off, a song's channel powers it on there.
  view->findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(QStringLiteral("Circuit"));
  ASSERT_GE(list->topLevelItemCount(), 1);
  // The row of channel 12 is found before the power goes off, so the click has to both power the
  // receiver on and choose the channel.
  window.powerOff();
  ASSERT_TRUE(spinUntil([&] { return !radio->isPowered(); }, 30'000));
  list->topLevelItem(0)->setSelected(true);
  tuneIn->click();
  EXPECT_TRUE(spinUntil([&] { return radio->isPowered() && radio->channel() == 12; }, 30'000));

  // Clearing asks first: Cancel keeps the songs, Yes forgets them, in the file too.
  const auto answer = [](QMessageBox::StandardButton button) {
    // clearAsked blocks in the question's own event loop, so the answer is queued beforehand and
    // runs inside that loop. It then waits for the box to become the active modal widget before it
    // clicks.
    QTimer::singleShot(0, [button] {
      spinUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(button)->click();
    });
  };
  view->findChild<QLineEdit*>(QStringLiteral("historySearch"))->clear();
  answer(QMessageBox::Cancel);
  view->clearAsked();
  // One song of channel 8 and one of channel 12 at the least, with the search emptied to show
  // both.
  EXPECT_GE(list->topLevelItemCount(), 2);
  answer(QMessageBox::Yes);
  view->clearAsked();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  // The receiver is still playing, so one song may have been stored again since the clearing.
  EXPECT_TRUE(reader.find().size() <= 1) << "the songs are still in the file";
}

}  // namespace
}  // namespace corvane::radio
