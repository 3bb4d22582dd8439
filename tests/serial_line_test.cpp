// SPDX-License-Identifier: MIT
// The serial line as a serial-device engineer meets it, on real pseudo-terminals: only serial
// lines are taken, the terminal is given back as it was found, a new connection starts with a
// clean frame, losses are seen on a quiet line, a close never waits for the line, and a refusal
// says what is true. Where a pseudo-terminal cannot do what a UART does (loss counts, modem
// lines, an output queue that drains slowly), a preloaded shim plays the UART under a real
// corvane-shell.
#include "comm/serial_line.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "automation/failure.h"
#include "comm/exclusive_device.h"
#include "comm/mscomm.h"
#include "frame.h"
#include "tests/support/child_program.h"
#include "tests/support/fake_line_losses.h"
#include "tests/support/port_control.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"
#include "tests/support/receiver_traffic.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::PtyPeer;
using testing::spinUntil;

// Everything a machine under load does gets this long.
constexpr std::chrono::seconds kBound{30};

// A pseudo-terminal of the test's own, its slave side closed unless asked for.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
      throw std::runtime_error("posix_openpt");
    slave = ::ptsname(master);
  }
  ~Pty() { ::close(master); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int master = -1;
  std::string slave;
};

// What the terminal's settings are, as far as a pseudo-terminal keeps them.
struct Found {
  tcflag_t iflag, oflag, lflag;
  speed_t speed;
  bool operator==(const Found&) const = default;
  friend void PrintTo(const Found& f, std::ostream* os) {
    *os << std::oct << "iflag 0" << f.iflag << " oflag 0" << f.oflag << " lflag 0" << f.lflag
        << std::dec << " speed "
        << (f.speed == B9600   ? "9600"
            : f.speed == B4800 ? "4800"
                               : "?");
  }
};

Found settingsOf(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios now{};
  if (fd < 0 || ::tcgetattr(fd, &now) != 0) throw std::runtime_error("tcgetattr " + device);
  ::close(fd);
  return {now.c_iflag, now.c_oflag, now.c_lflag, ::cfgetospeed(&now)};
}

// A terminal as a person's shell leaves it: cooked, echoing, at 4800 baud.
Found makeCooked(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios cooked{};
  if (fd < 0 || ::tcgetattr(fd, &cooked) != 0) throw std::runtime_error("tcgetattr " + device);
  cooked.c_iflag = ICRNL | IXON;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  ::cfsetispeed(&cooked, B4800);
  ::cfsetospeed(&cooked, B4800);
  ::tcsetattr(fd, TCSANOW, &cooked);
  ::close(fd);
  return settingsOf(device);
}

std::vector<std::string> environmentWith(
    const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : added) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) out.push_back(entry);
  }
  for (const auto& [name, value] : added) out.push_back(name + "=" + value);
  return out;
}

// corvane-shell in a session of its own whose controlling terminal is `terminal`, in a
// background process group of that session: a program started with & from a shell on that
// terminal. Its session's leader stays in the foreground until the shell ends.
class BackgroundShell {
 public:
  BackgroundShell(const std::string& terminal, const std::string& device) {
    std::vector<std::string> argv{CORVANE_SHELL_PROGRAM};
    std::vector<std::string> environment = environmentWith({{"CORVANE_COM2", device}});
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2], told[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(told, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    // Only what is safe between fork and exec in a process with threads.
    leader_ = ::fork();
    if (leader_ == 0) {
      ::setsid();
      const int tty = ::open(terminal.c_str(), O_RDWR | O_CLOEXEC);  // becomes the session's
      if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
      const pid_t shell = ::fork();
      if (shell == 0) {
        ::setpgid(0, 0);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
      }
      ::setpgid(shell, shell);
      if (::write(told[1], &shell, sizeof shell) != sizeof shell) ::_exit(125);
      int status = 0;
      ::waitpid(shell, &status, 0);
      ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(told[1]);
    if (::read(told[0], &shell_, sizeof shell_) != sizeof shell_) shell_ = -1;
    ::close(told[0]);
    in_ = in[1];
    out_ = out[0];
  }
  ~BackgroundShell() {
    if (shell_ > 0) ::kill(shell_, SIGKILL);
    ::close(in_);
    ::close(out_);
    int status = 0;
    ::waitpid(leader_, &status, 0);
  }
  BackgroundShell(const BackgroundShell&) = delete;
  BackgroundShell& operator=(const BackgroundShell&) = delete;

  bool started() const { return shell_ > 0; }
  bool say(const std::string& text) {
    return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The lines it prints until one contains `until`; nothing when it does not come in time.
  std::optional<std::vector<std::string>> linesUntil(const std::string& until) {
    std::vector<std::string> lines;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) return std::nullopt;
      if (c != '\n') {
        line += c;
        continue;
      }
      lines.push_back(std::exchange(line, {}));
      if (lines.back().find(until) != std::string::npos) return lines;
    }
    return std::nullopt;
  }

 private:
  pid_t leader_ = -1;
  pid_t shell_ = -1;
  int in_ = -1;
  int out_ = -1;
};

std::vector<std::string> errorsAmong(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find("\"event\":\"ControlError\"") != std::string::npos) out.push_back(l);
  return out;
}

TEST(SerialLine, WhatIsNoSerialLineIsRefusedAtOnceAndLeftAsItWas) {
  // The shell's own terminal, by every name, and the devices that are terminals but no line;
  // another pseudo-terminal's slave side is a line, as the simulator's is.
  Pty own, other;
  const Found ownFound = makeCooked(own.slave);
  const Found otherFound = makeCooked(other.slave);
  struct Case {
    std::string device;
    bool line;
  };
  std::vector<Case> cases = {{"/dev/tty", false}, {own.slave, false}, {"/dev/ptmx", false}};
  struct stat console {};
  if (::stat("/dev/console", &console) == 0 && S_ISCHR(console.st_mode) &&
      console.st_rdev == ::makedev(5, 1))
    cases.push_back({"/dev/console", false});
  cases.push_back({other.slave, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    BackgroundShell shell(own.slave, c.device);
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.say("InitializeXM 2\nCloseXM\n"));
    // A terminal changed from the background stops its program: then no answer comes.
    std::optional<std::vector<std::string>> lines = shell.linesUntil("\"call\":\"CloseXM\"");
    ASSERT_TRUE(lines) << c.device << ": no answer; the shell hangs";
    const std::vector<std::string> errors = errorsAmong(*lines);
    if (c.line) {
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("\"v\":8014"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("Cannot open " + c.device), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("not a serial line"), std::string::npos) << errors[0];
    }
    EXPECT_EQ(settingsOf(own.slave), ownFound) << "the shell's own terminal was changed";
    EXPECT_EQ(settingsOf(other.slave), otherFound) << "the line was not given back as found";
  }
}

// A line of the system's terminals whose reads start failing when the test says so: a device
// that breaks without hanging up.
class BreakingLines {
 public:
  BreakingLines()
      : previous_(comm::setSerialBackend([broken = broken_](const std::string& path) {
          return std::make_unique<Line>(comm::openTerminalLine(path), broken);
        })) {}
  ~BreakingLines() { comm::setSerialBackend(previous_); }
  void breakReads() { *broken_ = true; }

 private:
  class Line final : public comm::SerialLine {
   public:
    Line(std::unique_ptr<comm::SerialLine> terminal, std::shared_ptr<bool> broken)
        : terminal_(std::move(terminal)), broken_(std::move(broken)) {}
    int fd() const override { return terminal_->fd(); }
    std::optional<std::string> configure(const comm::LineSettings& line,
                                         int32_t handshaking) override {
      return terminal_->configure(line, handshaking);
    }
    ssize_t read(char* into, size_t size) override {
      if (!*broken_) return terminal_->read(into, size);
      errno = EIO;
      return -1;
    }
    ssize_t write(const char* from, size_t size) override { return terminal_->write(from, size); }
    std::optional<comm::LineLosses> losses() override { return terminal_->losses(); }

   private:
    std::unique_ptr<comm::SerialLine> terminal_;
    std::shared_ptr<bool> broken_;
  };
  std::shared_ptr<bool> broken_ = std::make_shared<bool>(false);
  comm::SerialBackend previous_;
};

TEST(SerialLine, TheTerminalIsGivenBackAsItWasFoundOnEveryWayOut) {
  struct Way {
    const char* name;
    std::function<void(std::unique_ptr<MSComm>&, PtyPeer&, BreakingLines&)> out;
  } ways[] = {
      {"closed", [](auto& comm, auto&, auto&) { comm->setPortOpen(false); }},
      {"destroyed", [](auto& comm, auto&, auto&) { comm.reset(); }},
      {"lost",
       [](auto& comm, PtyPeer& peer, BreakingLines& lines) {
         lines.breakReads();
         peer.send("x");
         ASSERT_TRUE(spinUntil([&] { return !comm->portOpen(); }, kBound));
         testing::deliverPosted();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    BreakingLines lines;
    PtyPeer peer(5);
    const Found found = makeCooked(peer.devicePath());
    std::unique_ptr<MSComm> comm = createMSComm();
    comm->setCommPort(5);
    comm->setRThreshold(1);
    comm->setOnComm([&] {
      if (comm->commEvent() == comEvent::kReceive) comm->input();
    });
    comm->setPortOpen(true);
    ASSERT_NE(settingsOf(peer.devicePath()), found) << "opening did not set the line up";
    way.out(comm, peer, lines);
    EXPECT_EQ(settingsOf(peer.devicePath()), found);
  }
}

std::vector<std::string> delivered(const testing::EventRecorder& rec) {
  std::vector<std::string> out;
  for (const auto& e : rec.named("respRAW")) out.push_back(e.params[0].str());
  return out;
}

TEST(SerialLine, AFrameCutShortByTheLastConnectionTakesNothingOfTheNext) {
  const std::vector<std::string> replies = testing::receiverReplies();
  const std::string greeting = sim::encodeFrame(replies[0]);
  struct Cut {
    const char* how;
    bool hangUp;
    size_t missing;  // payload bytes that never came
  } cuts[] = {{"CloseXM, one byte short", false, 1},
              {"CloseXM, two bytes short", false, 2},
              {"a hang-up, one byte short", true, 1},
              {"a hang-up, two bytes short", true, 2}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.how);
    testing::PortControl live;
    // Header, length and the payload but its last bytes (the trailer never counts).
    const std::string sent =
        sim::encodeFrame(replies[1]).substr(0, 4 + replies[1].size() - cut.missing);
    live.peer.write(sent);
    ASSERT_TRUE(
        spinUntil([&] { return live.recorder.named("respSingle").size() == sent.size(); }, kBound));
    std::unique_ptr<PtyPeer> back;
    if (cut.hangUp) {
      live.peer.hangUp();
      int16_t port = 2;
      ASSERT_TRUE(spinUntil([&] { return live.control.isCommOpen(port) == 0; }, kBound));
      back = std::make_unique<PtyPeer>(2);
    } else {
      live.control.CloseXM();
    }
    live.recorder.clear();
    live.initialize();
    PtyPeer& line = back ? *back : live.peer;
    line.write(greeting);
    ASSERT_TRUE(spinUntil(
        [&] { return live.recorder.named("respSingle").size() == greeting.size(); }, kBound));
    EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{sim::toHex(replies[0]) + "  "});
  }
}

TEST(SerialLine, LossesOnAQuietLineAreSignalledWithoutAByteArriving) {
  struct Loss {
    const char* what;
    void (testing::FakeLineLosses::*raise)(uint64_t);
    int16_t event;
  } losses[] = {
      {"dropped for want of room", &testing::FakeLineLosses::dropBytes, comEvent::kRxOver},
      {"overrun in the UART", &testing::FakeLineLosses::overrun, comEvent::kOverrun}};
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.what);
    testing::FakeLineLosses counts;
    PtyPeer peer(6);
    std::unique_ptr<MSComm> comm = createMSComm();
    std::vector<int16_t> events;
    comm->setCommPort(6);
    comm->setRThreshold(1);
    comm->setOnComm([&] { events.push_back(comm->commEvent()); });
    comm->setPortOpen(true);
    (counts.*loss.raise)(1);
    EXPECT_TRUE(spinUntil([&] { return !events.empty(); }, kBound));
    EXPECT_EQ(events, std::vector<int16_t>{loss.event});
  }
}

// corvane-shell over a pseudo-terminal with the shim as its UART, in a folder of the test's.
class ShimmedShell {
 public:
  explicit ShimmedShell(const std::string& device)
      : shell_({CORVANE_SHELL_PROGRAM},
               {{"CORVANE_COM2", device},
                {"CORVANE_LINE_SHIM", folder_.path().string()},
                {"LD_PRELOAD", CORVANE_LINE_SHIM},
                // A sanitizer's runtime would refuse to come after the shim.
                {"ASAN_OPTIONS", asanOptions()}}) {}

  const std::filesystem::path& folder() const { return folder_.path(); }
  bool say(const std::string& text) { return shell_.say(text); }
  // The next line that contains `what`, within the bound.
  std::optional<std::string> lineWith(const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> line =
          shell_.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      if (line->find(what) != std::string::npos) return line;
      seen_.push_back(*line);
    }
    return std::nullopt;
  }
  const std::vector<std::string>& seen() const { return seen_; }
  void setCounts(int overrun, int bufferOverrun) {
    const std::filesystem::path next = folder() / "counts.next";
    std::ofstream(next) << overrun << ' ' << bufferOverrun << '\n';
    std::filesystem::rename(next, folder() / "counts");
  }
  void release() { shell_.release(); }

 private:
  static std::string asanOptions() {
    const char* now = std::getenv("ASAN_OPTIONS");
    return std::string(now ? now : "") + (now && *now ? ":" : "") + "verify_asan_link_order=0";
  }

  testing::TempDir folder_;
  ChildProgram shell_;
  std::vector<std::string> seen_;
};

TEST(SerialLine, TheDriversCountsAreReadAsTheLossesTheyCount) {
  PtyPeer peer(2);
  ShimmedShell shell(peer.devicePath());
  shell.setCounts(0, 0);
  ASSERT_TRUE(shell.say("InitializeXM 2\n"));
  ASSERT_TRUE(shell.lineWith("\"call\":\"InitializeXM\""));
  // The UART's count is an overrun, the kernel's buffer's an overflow: each is its own report.
  struct Step {
    int overrun, bufferOverrun;
    const char* reported;
  } steps[] = {{1, 0, "\"v\":1006"}, {1, 1, "\"v\":1008"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.reported);
    shell.setCounts(step.overrun, step.bufferOverrun);
    peer.send("\x5A");
    std::optional<std::string> error = shell.lineWith("\"event\":\"ControlError\"");
    ASSERT_TRUE(error) << "no report";
    EXPECT_NE(error->find(step.reported), std::string::npos) << *error;
  }
}

TEST(SerialLine, DtrAndRtsAreUpWhileThePortIsOpen) {
  PtyPeer peer(2);
  ShimmedShell shell(peer.devicePath());
  ASSERT_TRUE(shell.say("InitializeXM 2\n"));
  ASSERT_TRUE(shell.lineWith("\"call\":\"InitializeXM\""));
  int lines = 0;
  std::ifstream(shell.folder() / "modem") >> lines;
  EXPECT_EQ(lines & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS) << lines;
}

TEST(SerialLine, ClosingNeverWaitsForALineThatDoesNotDrain) {
  // Output waits in the line's queue, and the far end never reads: a close that waits for it
  // to drain would hold the shell's event loop (and every call after it) for as long.
  struct Way {
    const char* name;
    const char* statement;
    const char* answer;
  } ways[] = {{"CloseXM", "CloseXM\n", "\"call\":\"CloseXM\""},
              {"InitializeXM again", "InitializeXM 2\n", "\"call\":\"InitializeXM\""}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    PtyPeer peer(2);
    ShimmedShell shell(peer.devicePath());
    ASSERT_TRUE(shell.say("InitializeXM 2\nGetRadioIDXM\n"));
    ASSERT_TRUE(shell.lineWith("\"call\":\"GetRadioIDXM\""));
    ASSERT_TRUE(shell.say(way.statement));
    EXPECT_TRUE(shell.lineWith(way.answer)) << "the close waits for the line to drain";
    // The line drains now, so that a shell that waited can end.
    std::ofstream(shell.folder() / "drained") << "";
  }
}

// Runs `body` on a thread of its own as the user `uid` (its own group, no others): the
// thread's credentials alone change, the test's own stay root's.
void asUser(uid_t uid, gid_t gid, const std::function<void()>& body) {
  std::thread([&] {
    ASSERT_EQ(::syscall(SYS_setgroups, 0, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::syscall(SYS_setresgid, gid, gid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(::syscall(SYS_setresuid, uid, uid, uid), 0) << std::strerror(errno);
    body();
  }).join();
}

std::string refusalOf(const std::string& path) {
  try {
    comm::ExclusiveDevice::open(path);
  } catch (const Failure& f) {
    return std::to_string(f.number()) + " " + f.description();
  }
  return "opened";
}

TEST(SerialLine, APermissionRefusalSaysWhatWouldLetTheUserIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "changes owners and opens as another user: run as root";
  struct passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  struct group* dialout = ::getgrnam("dialout");
  const gid_t group = dialout ? dialout->gr_gid : 5;
  const std::string groupName = dialout ? "dialout" : ::getgrgid(5)->gr_name;
  PtyPeer peer(8);
  const std::string device = peer.devicePath();
  testing::TempDir folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const std::filesystem::path closed = folder.path() / "closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
  const std::string behind = (closed / "receiver").string();
  ASSERT_EQ(::symlink(device.c_str(), behind.c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string says;
    bool groupAdvised;
  } cases[] = {
      {"the group may", device, 0, group, 0660,
       "join the group " + groupName + ": sudo usermod -aG " + groupName, true},
      {"only its owner may", device, 0, 0, 0600, "it lets in only its owner root, mode 0600",
       false},
      {"nobody may", device, 0, 0, 0000, "its mode 0000 lets nobody in", false},
      {"a folder stops the way", behind, 0, group, 0666,
       "the folder " + closed.string() + " does not let this user through", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chown(device.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
    std::string refusal;
    asUser(nobody->pw_uid, nobody->pw_gid, [&] { refusal = refusalOf(c.path); });
    EXPECT_EQ(refusal.rfind("8011 Cannot open " + c.path + ": Permission denied (", 0), 0u)
        << refusal;
    EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("join the group") != std::string::npos, c.groupAdvised) << refusal;
  }
}

// A serial terminal on QSerialPort: it holds the device in the kernel's exclusive mode.
class ExclusiveHolder : public ChildProgram {
 public:
  explicit ExclusiveHolder(const std::string& device)
      : ChildProgram({CORVANE_PORT_HOLDER, device}) {}
  bool holds() { return readLine(kBound) == "held"; }
};

TEST(SerialLine, ExclusiveModeNamesItsHolderOrSaysNobodyHoldsIt) {
  // Root passes the exclusive mode itself, so it sees the device and who has it open.
  if (::geteuid() != 0) GTEST_SKIP() << "looks at every process's descriptors: run as root";
  Pty pty;  // its far end stays open throughout, as the simulator's does
  ExclusiveHolder holder(pty.slave);
  ASSERT_TRUE(holder.holds());
  const std::string held = refusalOf(pty.slave);
  EXPECT_EQ(held.rfind("8013 ", 0), 0u) << held;
  EXPECT_NE(held.find("in use by process " + std::to_string(holder.pid())), std::string::npos)
      << held;
  EXPECT_NE(held.find("which holds it in exclusive mode"), std::string::npos) << held;
  // A user who cannot see root's processes is kept out too, and not told that nobody holds it.
  if (struct passwd* nobody = ::getpwnam("nobody")) {
    ASSERT_EQ(::chmod(pty.slave.c_str(), 0666), 0);
    std::string unseen;
    asUser(nobody->pw_uid, nobody->pw_gid, [&] { unseen = refusalOf(pty.slave); });
    EXPECT_EQ(unseen.rfind("8013 ", 0), 0u) << unseen;
    EXPECT_NE(unseen.find("exclusive mode"), std::string::npos) << unseen;
    EXPECT_EQ(unseen.find("nobody holds it"), std::string::npos) << unseen;
  }
  // Killed, it cannot clear the mode, and the device stays open at its far end.
  holder.kill();
  std::string lockName = pty.slave.substr(std::string("/dev/").size());
  std::replace(lockName.begin(), lockName.end(), '/', '_');
  ::unlink(("/run/lock/LCK.." + lockName).c_str());  // Qt's, left by the killed holder
  const std::string stale = refusalOf(pty.slave);
  EXPECT_EQ(stale.rfind("8013 ", 0), 0u) << stale;
  EXPECT_NE(stale.find("still in exclusive mode though nobody holds it"), std::string::npos)
      << stale;
  EXPECT_EQ(stale.find("holds it in exclusive mode"), std::string::npos) << stale;
}

}  // namespace
}  // namespace corvane
