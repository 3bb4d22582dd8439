// SPDX-License-Identifier: MIT
// Drives the real corvane-sim program through its pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing.h"
#include "frame.h"
#include "responder.h"

// Starts the simulator as a child process and talks to it as a host would, through the terminal
// device whose path it prints on its first output line. SimProcess owns the child, its pipes and
// its error file, while Device opens the terminal and turns the bytes read into frame payloads. A
// test usually reads firstLine(), opens a Device on that path, exchanges frames, then ends the
// child and checks its exit status with wait(). Standard error is best read after wait(), when the
// child has written all of it. POSIX leaves it to the program to declare environ, which
// posix_spawn needs here.
extern char** environ;

namespace corvane::sim {
namespace {

using test::bytes;

// Generous: only reached when something is broken.
constexpr int kPatienceMs = 10000;

// Owns one running simulator. The destructor kills and reaps a child that wait() has not
// collected, so a failed test leaves no process behind.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Standard error goes to a file, which cannot fill up and block the child as an undrained pipe
    // could.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // These closes run in the child after the dup2 steps and must stay after them. If the child
    // kept its copy of in[1], closing standard input here would never reach it as end of file.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), CORVANE_SIM_PROGRAM);
    args.insert(args.end(), {"--lineup", CORVANE_SIM_LINEUP});
    // The pointers refer to the strings inside args, so args must not change between this loop and
    // the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, CORVANE_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) throw std::runtime_error("posix_spawn");
  }

  ~SimProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    // Once reaped, the process number may belong to some other process, so it must not be
    // signalled again.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
    ::unlink(errors_.c_str());
  }

  // What it wrote to standard error so far.
  std::string errors() const {
    std::ifstream in(errors_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // The first line the program prints.
  std::string firstLine() {
    std::string line;
    char c;
    while (true) {
      pollfd p{stdout_, POLLIN, 0};
      // Reads one byte at a time so that nothing after the newline is consumed. On a timeout or
      // end of output the caller gets what has arrived so far, possibly an empty string.
      if (::poll(&p, 1, kPatienceMs) != 1 || ::read(stdout_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

  void closeStdin() {
    ::close(stdin_);
    // Marks the descriptor as closed, so the destructor does not close a number that may have been
    // reused by then.
    stdin_ = -1;
  }

  void signal(int sig) { ::kill(pid_, sig); }

  // Exit status, or -1 when it does not end in time.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // WNOHANG makes this return 0 while the child still runs, which leads to a short pause and
      // another try until the deadline.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Death by signal is reported as 128 plus the signal number, so SIGTERM (15) would give
        // 143 and cannot be mistaken for a clean exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::poll(nullptr, 0, 10);
    }
    return -1;
  }

 private:
  inline static int count_ = 0;
  // The process number separates test programs running at the same time, and the counter separates
  // objects within one of them.
  std::string errors_ = ::testing::TempDir() + "corvane-sim-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++count_) + ".err";
  pid_t pid_ = 0;
  bool reaped_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
};

// The host side of the device, left in whatever mode the simulator set.
class Device {
 public:
  // O_NOCTTY keeps the device from becoming the test's controlling terminal. A failed open does
  // not throw, so callers check ok() first.
  explicit Device(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~Device() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void send(std::string_view bytes) {
    // A failed ASSERT only leaves send(), not the test that called it; the failure is recorded and
    // the test goes on.
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next complete frame's payload as hex; empty text when none comes or the device vanishes.
  std::string nextPayload() {
    while (true) {
      // Items before the next frame that are not frames are dropped, and frames after it stay in
      // pending_ for later calls. A frame without payload gives "(empty)", because an empty string
      // already means that none came.
      for (; !pending_.empty(); pending_.erase(pending_.begin()))
        if (pending_.front().kind == DecodedItem::Kind::Frame) {
          std::string hex = toHex(pending_.front().bytes);
          pending_.erase(pending_.begin());
          return hex.empty() ? "(empty)" : hex;
        }
      if (!readSome()) return "";
    }
  }

  // True once the device has gone away under us.
  bool vanished() {
    // Reads and throws away whatever still arrives, so call it only when no more frames are
    // wanted. A timeout also ends the loop but leaves gone_ false.
    while (readSome()) {
    }
    return gone_;
  }

  // Every byte until the device goes away, unparsed.
  std::string rawUntilGone() {
    std::string all;
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      // The marker makes a device that stays open show up in the result, where it spoils the
      // comparisons that follow. These bytes bypass decoder_, so do not mix this with
      // nextPayload().
      if (::poll(&p, 1, kPatienceMs) != 1) return all + "(still there)";
      char buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return all;
      all.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  bool readSome() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kPatienceMs) != 1) return false;
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // Losing the other end of a terminal can appear as end of file or as a read error, and both
    // count as gone.
    if (n <= 0) {
      gone_ = true;
      return false;
    }
    // This replaces pending_ rather than adding to it, which loses nothing in nextPayload()
    // because that calls here only once the list is empty.
    pending_ = decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  int fd_;
  bool gone_ = false;
  // Kept for the life of the Device, since one read may stop in the middle of a frame and the next
  // must carry on from there.
  FrameDecoder decoder_;
  std::vector<DecodedItem> pending_;
};

TEST(CorvaneSim, GreetsTheOpenerAndWalksTheHandshake) {
  const std::string link = ::testing::TempDir() + "corvane-sim-test-link";
  SimProcess sim({"--pace", "fast", "--stdin-exit", "--link", link});
  const std::string path = sim.firstLine();
  ASSERT_FALSE(path.empty());
  char target[256] = {};
  // readlink does not terminate its result; the zeroed buffer and the one byte held back do.
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, target);

  {
    Device dev(link);
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(dev.nextPayload(), "F2 FA");
    dev.send(encodeFrame(bytes("74 00 01")));
    EXPECT_EQ(dev.nextPayload(), "E4 01 00 80");
    dev.send(encodeFrame(bytes("74 0D")));
    EXPECT_EQ(dev.nextPayload(), "E4 01 00 8D 01");
    // Power-up as the control sends it: the unframed compatibility strings first.
    dev.send(bytes("03 74 00 01 01 77 05 00 10 10 10 00 01 34 01 40 01 40"));
    dev.send(encodeFrame(bytes("00 10 10 10 01")));
    EXPECT_EQ(dev.nextPayload().substr(0, 2), "80");
  }
  {
    // A later opener is not greeted again, but is answered.
    Device dev(path);
    ASSERT_TRUE(dev.ok());
    // The very next payload must be the answer to this command; a second greeting would arrive
    // first and fail the check.
    dev.send(encodeFrame(bytes("31")));
    EXPECT_EQ(dev.nextPayload(), "B1 01 00 08 43 56 34 52 37 51 32 4D");
  }
  sim.closeStdin();
  EXPECT_EQ(sim.wait(), 0);
  struct stat st {};
  // lstat looks at the link itself. stat would also fail on a link whose target is gone, and so
  // would miss one left behind.
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link left behind";
}

TEST(CorvaneSim, RefusesOptionsPastTheirLimitsAndTakesThoseAtThem) {
  // The file does not exist, yet the test expects status 2 and the message about the options, so
  // the clash must be found before the file is opened.
  const std::string cap = ::testing::TempDir() + "no-such.cap";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--radio-id", ""}, "--radio-id needs 1 to 16 plain ASCII characters"},
      {{"--radio-id", "ABCDEFGHIJKLMNOPQ"}, "--radio-id needs 1 to 16 plain ASCII characters"},
      {{"--radio-id", "CV4R\x7F"}, "--radio-id needs 1 to 16 plain ASCII characters"},
      {{"--fault-cut", "0"}, "--fault-cut needs a whole number of at least 1"},
      {{"--hangup-after", "0"}, "--hangup-after needs a whole number of at least 1"},
      {{"--hangup-after", "2x"}, "--hangup-after needs a whole number of at least 1"},
      {{"--seed", "-1"}, "--seed needs a whole number of at least 0"},
      {{"--speed", "0"}, "--speed needs a number greater than 0"},
      {{"--time-every", "-1"}, "--time-every needs a number greater than 0"},
      {{"--pace", "slow"}, "--pace is real or fast"},
      {{"--bogus"}, "unknown option or missing value: --bogus"},
      {{"extra"}, "unexpected argument: extra"},
      {{"--replay", cap, "--reannounce"}, "--replay sends what was recorded"},
  };
  for (const Case& c : refused) {
    SimProcess sim(c.args);
    // Waiting first makes sure the error file is complete before it is searched.
    EXPECT_EQ(sim.wait(), 2) << c.says;
    EXPECT_NE(sim.errors().find(std::string("corvane-sim: ") + c.says), std::string::npos)
        << sim.errors();
    EXPECT_NE(sim.errors().find("Usage: corvane-sim"), std::string::npos) << c.says;
  }

  // At the limits: the longest radio ID is reported whole; the smallest counts are taken.
  SimProcess sim({"--pace", "fast", "--stdin-exit", "--radio-id", "ABCDEFGHIJKLMNOP", "--seed", "0",
                  "--fault-cut", "1000", "--hangup-after", "1000"});
  Device dev(sim.firstLine());
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(dev.nextPayload(), "F2 FA");
  dev.send(encodeFrame(bytes("31")));
  // The length byte 10 hex is 16, the longest ID allowed. The counts of 1000 lie far above the two
  // frames exchanged, so neither fault gets in the way.
  EXPECT_EQ(dev.nextPayload(), toHex(bytes("B1 01 00 10 'ABCDEFGHIJKLMNOP'")));
  sim.closeStdin();
  EXPECT_EQ(sim.wait(), 0);
  for (const char* option : {"--fault-cut", "--hangup-after"}) {
    SimProcess least({option, "1", "--help"});
    // With --help the program ends by itself, so status 0 shows that the value 1 was accepted
    // without having to serve a device.
    EXPECT_EQ(least.wait(), 0) << option;
  }
}

TEST(CorvaneSim, ReannouncesToEveryOpenerWhenAsked) {
  SimProcess sim({"--pace", "fast", "--reannounce"});
  const std::string path = sim.firstLine();
  for (int round = 0; round < 2; ++round) {
    // The Device closes at the end of each round, so the second round is a new opener and must be
    // greeted again.
    Device dev(path);
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(dev.nextPayload(), "F2 FA") << round;
  }
  sim.signal(SIGTERM);
  // Status 0 means that SIGTERM led to an orderly end; an unhandled one would show as 143.
  EXPECT_EQ(sim.wait(), 0);
}

TEST(CorvaneSim, VanishesAfterTheGivenNumberOfFrames) {
  // The greeting counts as a sent frame, so the limit of 2 is reached by it and one reply.
  SimProcess sim({"--pace", "fast", "--hangup-after", "2"});
  const std::string path = sim.firstLine();
  Device dev(path);
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(dev.nextPayload(), "F2 FA");
  dev.send(encodeFrame(bytes("74 00 01")));
  EXPECT_EQ(dev.nextPayload(), "E4 01 00 80");
  EXPECT_TRUE(dev.vanished());
  EXPECT_EQ(sim.wait(), 0);
}

TEST(CorvaneSim, DamagesFramesOnDemand) {
  const std::string greeting = encodeFrame(Responder::announcement());
  for (const char* fault : {"--fault-cut", "--fault-garbage"}) {
    SCOPED_TRACE(fault);
    const bool cut = std::string(fault) == "--fault-cut";
    // Hanging up after one frame limits the output to the damaged greeting and lets rawUntilGone()
    // finish without a timeout.
    std::vector<std::string> args = {"--pace", "fast", "--hangup-after", "1", fault};
    if (cut) args.push_back("1");
    SimProcess sim(args);
    Device dev(sim.firstLine());
    ASSERT_TRUE(dev.ok());
    const std::string got = dev.rawUntilGone();
    if (cut) {
      // Cut somewhere before the end of the payload.
      ASSERT_FALSE(got.empty());
      // The whole greeting is 5A A5 00 02 F2 FA ED ED, 8 bytes, so fewer than 6 means that at
      // least the last payload byte is missing.
      EXPECT_LT(got.size(), greeting.size() - 2);
      EXPECT_EQ(toHex(got), toHex(greeting.substr(0, got.size())));
    } else {
      // A few noise bytes, none of which could start a frame, then the whole frame.
      ASSERT_GT(got.size(), greeting.size());
      EXPECT_LE(got.size(), greeting.size() + 3);
      const std::string noise = got.substr(0, got.size() - greeting.size());
      // 5A is the first byte of a frame header, so noise containing it could be taken for the
      // start of a frame.
      EXPECT_EQ(noise.find('\x5A'), std::string::npos) << toHex(noise);
      EXPECT_EQ(toHex(got.substr(noise.size())), toHex(greeting));
    }
    EXPECT_EQ(sim.wait(), 0);
  }
}

// A capture file in the test's temporary folder.
std::string writeCapture(const std::string& name, const std::string& body) {
  const std::string path = ::testing::TempDir() + name;
  // The unnamed stream is flushed and closed at the end of this statement, so the simulator finds
  // the complete file.
  std::ofstream(path) << body;
  return path;
}

TEST(CorvaneSim, ReplaysACaptureAndReportsCommandsItNeverSaw) {
  // Command 31 occurs twice with different answers, ending in 31 and 32, so the test can tell
  // which of the two was replayed.
  const std::string path = writeCapture("replay-test.cap",
                                        "corvane-capture 1\n"
                                        "open 0.0 1 settings=9600,N,8,1 device=/dev/ttyUSB0\n"
                                        "rx 0.1 1 5A A5 00 01 E0 ED ED\n"
                                        "tx 1.0 1 5A A5 00 01 31 ED ED\n"
                                        "rx 1.1 1 5A A5 00 03 B1 52 31 ED ED\n"
                                        "tx 2.0 1 5A A5 00 01 43 ED ED\n"
                                        "rx 2.1 1 5A A5 00 02 C3 01 ED ED\n"
                                        "tx 3.0 1 5A A5 00 01 31 ED ED\n"
                                        "rx 3.1 1 5A A5 00 03 B1 52 32 ED ED\n");
  SimProcess sim({"--replay", path, "--pace", "fast", "--stdin-exit"});
  Device dev(sim.firstLine());
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(dev.nextPayload(), "E0");
  // Asked in another order than recorded, with a command in between the capture lacks.
  dev.send(encodeFrame(bytes("43")));
  EXPECT_EQ(dev.nextPayload(), "C3 01");
  dev.send(encodeFrame(bytes("10 07")));
  // The repeated command is answered from where the session stands: what followed the 43 first,
  // then the one not answered yet.
  dev.send(encodeFrame(bytes("31")));
  EXPECT_EQ(dev.nextPayload(), "B1 52 32");
  // Nothing after the last recorded 31 is left to replay, so the search returns to the first one,
  // which has not been answered yet.
  dev.send(encodeFrame(bytes("31")));
  EXPECT_EQ(dev.nextPayload(), "B1 52 31");
  sim.closeStdin();
  // Status 3 sets a replay that met unknown commands apart from a clean end.
  EXPECT_EQ(sim.wait(), 3);
  EXPECT_NE(sim.errors().find("never saw the command 5A A5 00 02 10 07 ED ED"), std::string::npos)
      << sim.errors();
  EXPECT_NE(sim.errors().find("1 command(s) the capture never saw"), std::string::npos);
}

TEST(CorvaneSim, RefusesABadCaptureNamingTheLine) {
  const std::string path = writeCapture("bad-test.cap",
                                        "corvane-capture 1\n"
                                        "open 0.0 1 settings=9600,N,8,1 device=/dev/ttyUSB0\n"
                                        "rx 0.1 1 5A A5 0\n");
  SimProcess sim({"--replay", path});
  EXPECT_EQ(sim.wait(), 1);
  EXPECT_NE(sim.errors().find(path + ", line 3: \"0\" is not a byte"), std::string::npos)
      << sim.errors();
  // The same bad file now gives 2 instead of 1: the clash between the options is reported ahead of
  // the error in the capture.
  SimProcess faulty({"--replay", path, "--fault-garbage"});
  EXPECT_EQ(faulty.wait(), 2);
}

}  // namespace
}  // namespace corvane::sim
