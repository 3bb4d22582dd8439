// SPDX-License-Identifier: MIT
// The control against the receiver simulator program, as a host would use the two together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/radio_state.h"
#include "control/xmcontrol.h"
#include "link/incoming.h"
#include "sim/lineup.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder.h"
#include "time/clock.h"

// Runs corvane-sim as a child process and drives an XMControl against it through a symlink in a
// temporary directory, then compares the recorded events and the control's getters with the same
// lineup file the simulator was given. The fixture makes the directory, starts the simulator and
// points CORVANE_COM2 at the link, and the test waits for that link before it opens port 2. It
// then initialises, powers up, tunes, asks for channel information and monitors labels, waiting on
// the recorder for the events of each step.
extern char** environ;

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// corvane-sim on a fresh link, ended when the test is done (or, failing that, when its
// standard input closes with the test process).
class Simulator {
 public:
  explicit Simulator(const fs::path& link) {
    int in[2];
    if (::pipe(in) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    // The child must not keep a write end of its own input pipe, or it would never see end of file
    // when the test process goes away.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {
        CORVANE_SIM_PROGRAM, "--pace",       "fast", "--lineup",    CORVANE_SIM_LINEUP, "--link",
        link.string(),       "--time-every", "60",   "--stdin-exit"};
    // The pointers refer into the strings of args, so args must stay unchanged until posix_spawn
    // has returned; the null entry ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, CORVANE_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    stdin_ = in[1];
    // posix_spawn returns its error number instead of setting errno, so the cleanup calls above
    // cannot disturb it.
    if (rc != 0) throw std::runtime_error("posix_spawn corvane-sim");
  }
  // Waiting after SIGTERM reaps the child, so it is gone before the fixture goes on to remove the
  // directory that holds its link.
  ~Simulator() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
};

class WithSimulator : public ::testing::Test {
 protected:
  WithSimulator() : dir_(makeDir()), sim_(dir_ / "com") {
    ensureQtApp();
    // Receive state and RadioState outlive a single control, so both are reset here to keep an
    // earlier test's leftovers out.
    modIncommingProcessor::resetReceiveStateForTesting();
    modGlobalVar::RadioState = {};
    ::setenv("CORVANE_COM2", (dir_ / "com").c_str(), 1);
    control.advise(&rec);
    int16_t off = 0;
    control.ShowSplash(off);
  }
  ~WithSimulator() override {
    // The recorder is detached first, so nothing raised during Terminate reaches it; the simulator
    // is still running here, since members are destroyed only after this body.
    control.unadvise(&rec);
    control.Terminate();
    ::unsetenv("CORVANE_COM2");
    modGlobalVar::RadioState = {};
  }

  // Static because it runs in the initialiser list, before any member exists. mkdtemp fills in the
  // six X characters in place, so the pattern has to be a writable string.
  static fs::path makeDir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-sim-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
  }

  // Spins until an event of this name has come `count` times; gives the last one's values.
  std::vector<Variant> awaitEvent(const std::string& name, size_t count = 1) {
    // The count covers everything recorded since the fixture was built, so an event that came
    // before this call satisfies it at once.
    bool came = spinUntil([&] { return rec.named(name).size() >= count; }, 30s);
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value; after a timeout the caller gets whatever came last, or an empty list.
    EXPECT_TRUE(came) << name << " did not come";
    auto all = rec.named(name);
    return all.empty() ? std::vector<Variant>{} : all.back().params;
  }

  struct DirGuard {
    fs::path path;
    ~DirGuard() { fs::remove_all(path); }
  };
  fs::path dir_;
  // Declared between dir_ and sim_: the directory goes only after the simulator has ended, and it
  // is also removed when starting the simulator throws.
  DirGuard cleanup_{dir_};
  Simulator sim_;
  XMControl control;
  EventRecorder rec;
  const sim::Lineup lineup = sim::loadLineup(CORVANE_SIM_LINEUP);
};

// A label as the short fields carry it: cut to 16 characters, spaces at the ends removed.
std::string shortLabel(const std::string& text) {
  std::string cut = text.substr(0, sim::kLabelWidth);
  // For an empty or all-blank label find_last_not_of gives npos, and npos + 1 wraps to 0, which
  // yields an empty string. At a width of 16, "The Quick Brown Fox" is cut to "The Quick Brown "
  // and then loses its last space.
  return cut.substr(0, cut.find_last_not_of(' ') + 1);
}

Variant text(const std::string& s) {
  return Variant(s);
}

// hh:mm:ss of a count of seconds since midnight, written out here rather than by the control.
std::string clockText(int seconds) {
  // For example, 36185 seconds gives 10, then 603 % 60 = 3, then 5: "10:03:05".
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return out;
}

TEST_F(WithSimulator, TunesMonitorsAndKeepsTheLineUpsValues) {
  ScopedClock clock("10:00:00");
  // The simulator creates the link in its own time after the spawn, so port 2 has nothing to open
  // until it appears.
  ASSERT_TRUE(spinUntil([&] { return fs::is_symlink(dir_ / "com"); }, 30s));
  int16_t port = 2;
  control.InitializeXM(port);
  ASSERT_TRUE(rec.errors().empty()) << rec.errors()[0].params[1].str();
  auto greeting = awaitEvent("respRAW");
  ASSERT_EQ(greeting.size(), 4u);
  EXPECT_EQ(greeting[0], text("F2 FA  "));
  EXPECT_EQ(greeting[3], text("respUnknown"));

  // A fresh receiver sits on the first channel it may play.
  const sim::Channel* first = nullptr;
  for (const auto& c : lineup.channels)
    if (!first && !c.premium) first = &c;
  ASSERT_NE(first, nullptr);
  int16_t sizes = 16, type = 1, magic = -1;
  control.PowerUpXM(sizes, sizes, sizes, type, magic);
  auto on = awaitEvent("respPoweredOn");
  ASSERT_EQ(on.size(), 7u);
  EXPECT_EQ(on[0], text("CV4R7Q2M"));
  EXPECT_EQ(on[6], text(std::to_string(first->number)));

  // at() throws if the lineup has fewer than four channels, and the next check stops the test if
  // the fourth is premium; edits to the lineup file must keep both conditions.
  const sim::Channel& tuned = lineup.channels.at(3);
  ASSERT_FALSE(tuned.premium);
  const std::string number = std::to_string(tuned.number);
  int16_t channel = static_cast<int16_t>(tuned.number);
  Variant method = int16_t{2}, audio = int16_t{0}, program = int16_t{0}, routing = int16_t{1};
  control.ChangeChannelXM(channel, method, audio, program, routing);
  auto changed = awaitEvent("respChannelChanged");
  EXPECT_EQ(changed,
            (std::vector<Variant>{text(number), Variant(false), text(number), text(number)}));
  EXPECT_EQ(control.getCurrentChannelNumber(), Variant(channel));

  // Artist and title are those of whichever of the channel's songs plays now.
  auto isSongOf = [&](const Variant& artist, const Variant& title, bool extended) {
    for (const auto& song : tuned.songs)
      if (artist == text(extended ? song.artist : shortLabel(song.artist)) &&
          title == text(extended ? song.title : shortLabel(song.title)))
        return &song;
    // The cast gives both returns the same pointer type; a bare nullptr would make the lambda's
    // return type ambiguous.
    return static_cast<const sim::Song*>(nullptr);
  };
  int16_t next = 0;
  control.GetChannelInformationXM(channel, next, program);
  auto info = awaitEvent("respChannelInfo");
  ASSERT_EQ(info.size(), 6u);
  EXPECT_EQ(info[0], text(number));
  EXPECT_EQ(info[1], text(tuned.name));
  EXPECT_EQ(info[2], text(tuned.genre));
  EXPECT_NE(isSongOf(info[3], info[4], false), nullptr) << debugString(info[3]);
  EXPECT_EQ(control.getCurrentChannelName(), text(tuned.name));
  EXPECT_EQ(control.getCurrentGenre(), text(tuned.genre));
  EXPECT_EQ(control.getCurrentArtist(), info[3]);
  EXPECT_EQ(control.getCurrentTitle(), info[4]);

  Variant service = int16_t{1}, programInfo = int16_t{1}, labels = int16_t{1}, ext = int16_t{1};
  control.MonitorLabelChangeXM(channel, service, programInfo, labels, ext);
  auto songTime = awaitEvent("respMonitorSongTime");
  EXPECT_EQ(awaitEvent("respLabelChangeMonitored"),
            (std::vector<Variant>{Variant(double(channel))}));
  EXPECT_EQ(awaitEvent("respMonitorChannelName"),
            (std::vector<Variant>{Variant(double(channel)), text(tuned.name)}));
  EXPECT_EQ(awaitEvent("respMonitorChannelGenre"),
            (std::vector<Variant>{Variant(double(channel)), text(tuned.genre)}));
  auto artistTitle = awaitEvent("respMonitorArtistTitle");
  ASSERT_EQ(artistTitle.size(), 3u);
  EXPECT_EQ(artistTitle[0], text(number));
  // The short labels identify the song, and its full artist, title and length then serve as the
  // expected values below.
  const sim::Song* playing = isSongOf(artistTitle[1], artistTitle[2], false);
  ASSERT_NE(playing, nullptr) << debugString(artistTitle[1]);
  EXPECT_EQ(awaitEvent("respMonitorExtendedArtist")[1], text(playing->artist));
  EXPECT_EQ(awaitEvent("respMonitorExtendedTitle")[1], text(playing->title));

  // ChannelNumber, Format, Progress, Duration, Total, EndTime.
  ASSERT_EQ(songTime.size(), 6u);
  EXPECT_EQ(songTime[0], Variant(double(channel)));
  EXPECT_EQ(songTime[3], Variant(double(playing->seconds)));
  // How far the song has got depends on the simulator's timing, so progress is only bounded, and
  // the remaining values are derived from it.
  const double progress = songTime[2].r8();
  EXPECT_GE(progress, 0);
  EXPECT_LE(progress, playing->seconds);
  // The fifth value is the time left, not the length: a 200 second song at 50 gives 150, and so an
  // end time of 10:02:30.
  EXPECT_EQ(songTime[4], Variant(playing->seconds - progress));
  // The song ends `total` seconds after the arrival at 10:00:00.
  const Variant start("10:00:00"), total = songTime[4];
  EXPECT_EQ(songTime[5], text(clockText(10 * 3600 + static_cast<int>(total.r8()))));

  EXPECT_EQ(control.getCurrentChannelNumber(), Variant(channel));
  EXPECT_EQ(control.getCurrentChannelName(), text(tuned.name));
  EXPECT_EQ(control.getCurrentArtist(), artistTitle[1]);
  EXPECT_EQ(control.getCurrentTitle(), artistTitle[2]);
  // The start time is the moment the song time arrived, even when the song was already under way.
  EXPECT_EQ(control.getCurrentSongStartTime(), start);
  EXPECT_EQ(control.getCurrentSongEndTime(), songTime[5]);
  EXPECT_EQ(control.getCurrentSongTotalSec(), Variant(static_cast<int16_t>(total.r8())));
  EXPECT_TRUE(rec.errors().empty());
}

}  // namespace
}  // namespace corvane::testing
