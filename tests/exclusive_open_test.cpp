// SPDX-License-Identifier: MIT
// One user of a serial device at a time, whoever and wherever they are: root and other users,
// programs in other mount namespaces, holders killed as a crash would, and whatever anyone
// planted in the lock folders. Each opener is a real corvane-shell on a real pseudo-terminal
// (as another user through setpriv, in another mount namespace through unshare); none may
// hang, each either opens or says clearly why not, and two never hold one device at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/failure.h"
#include "comm/mscomm.h"
#include "tests/support/child_program.h"
#include "tests/support/pty_peer.h"
#include "tests/support/staged_program.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::PtyPeer;
using testing::StagedProgram;

// A program starting and answering on a loaded machine, under the sanitizers too.
constexpr auto kAnswerBound = 30s;

bool isRoot() {
  return ::geteuid() == 0;
}

// An unprivileged account to open as: "nobody" on Debian.
std::optional<uid_t> nobody() {
  struct passwd* entry = ::getpwnam("nobody");
  if (!entry) return std::nullopt;
  return entry->pw_uid;
}

struct Outcome {
  bool returned = false;            // the call came back within the bound
  std::vector<std::string> errors;  // ControlError lines, in order
  bool opened() const { return returned && errors.empty(); }
  std::string text() const {
    std::string all =
        returned ? "" : "(no answer within " + std::to_string(kAnswerBound.count()) + " s) ";
    for (const auto& e : errors) all += e + "\n";
    return all;
  }
};

// corvane-shell running InitializeXM on `device` and holding what it opened until released
// or killed. `as` runs it as that user (through setpriv), a copy staged where that user may
// read it, since the build tree may lie where only its owner may enter; `ownNamespace` in a
// mount namespace
// of its own whose /run/lock is a private, empty folder and whose /tmp keeps what it sees, the
// program itself perhaps, but takes what is added there for itself (through unshare).
std::vector<std::string> openerCommand(const std::string& program, std::optional<uid_t> as,
                                       bool ownNamespace) {
  std::vector<std::string> argv;
  if (ownNamespace)
    argv = {"/usr/bin/unshare",
            "-m",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount -t tmpfs lock /run/lock && mkdir /run/lock/upper /run/lock/work && "
            "mount -t overlay tmp -o lowerdir=/tmp,upperdir=/run/lock/upper,workdir=/run/lock/work "
            "/tmp && mount -t tmpfs lock /run/lock && exec \"$@\"",
            "sh"};
  if (as)
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(*as),
                             "--regid=" + std::to_string(*as), "--clear-groups"});
  argv.push_back(program);
  return argv;
}

// The environment of an opener: its device, and what a staged copy needs.
std::vector<std::pair<std::string, std::string>> openerEnvironment(const StagedProgram* staged,
                                                                   const std::string& device) {
  std::vector<std::pair<std::string, std::string>> environment;
  if (staged) environment = staged->environment();
  environment.emplace_back("CORVANE_COM2", device);
  return environment;
}

class Opener : public testing::ChildProgram {
 public:
  Opener(const std::string& device, std::optional<uid_t> as = std::nullopt,
         bool ownNamespace = false)
      : Opener(nullptr, device, as, ownNamespace) {}
  // Run from the staged copy, whoever runs it.
  Opener(const StagedProgram& staged, const std::string& device, std::optional<uid_t> as)
      : Opener(&staged, device, as, false) {}
  const Outcome& outcome() const { return outcome_; }

 private:
  Opener(const StagedProgram* staged, const std::string& device, std::optional<uid_t> as,
         bool ownNamespace)
      : ChildProgram(
            openerCommand(staged ? staged->path() : CORVANE_SHELL_PROGRAM, as, ownNamespace),
            openerEnvironment(staged, device)) {
    outcome_ = initialize();
  }

  Outcome initialize() {
    Outcome outcome;
    if (!say("InitializeXM 2\n")) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> line =
          readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      if (line->find("\"event\":\"ControlError\"") != std::string::npos)
        outcome.errors.push_back(*line);
      if (line->find("\"call\":\"InitializeXM\"") != std::string::npos) {
        outcome.returned = true;
        return outcome;
      }
    }
    kill();  // it hangs: a failure of the test, and nothing to wait for
    return outcome;
  }

  Outcome outcome_;
};

// A refusal because another holds the device: 8013, the device named, and the holder's
// process where there is one to name.
void expectInUse(const Outcome& outcome, const std::string& device, pid_t holder) {
  ASSERT_TRUE(outcome.returned) << "the opener hangs";
  ASSERT_EQ(outcome.errors.size(), 1u) << outcome.text();
  const std::string& e = outcome.errors[0];
  EXPECT_NE(e.find("\"v\":8013"), std::string::npos) << e;
  EXPECT_NE(e.find("Cannot open " + device), std::string::npos) << e;
  EXPECT_NE(e.find("in use by process " + std::to_string(holder) + " (corvane-shell)"),
            std::string::npos)
      << e;
}

// The lock folders of this test process (and the openers it starts) are fresh and its own,
// so that what it plants there meets no other program of the machine, and what it finds
// there no other program left. As root only.
class PrivateLockFolders {
 public:
  // /run/lock becomes an empty tmpfs; /tmp an overlay on itself whose changes go to a layer
  // kept out of sight under a second tmpfs on /run/lock. The tree under test may lie in /tmp,
  // so /tmp stays readable as it was.
  PrivateLockFolders() {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      throw std::runtime_error(std::string("unshare: ") + std::strerror(errno));
    mountTmpfs("/run/lock");
    for (const char* layer : {"/run/lock/upper", "/run/lock/work"})
      if (::mkdir(layer, 0755) != 0) throw std::runtime_error(std::string("mkdir ") + layer);
    if (::mount("corvane-test", "/tmp", "overlay", 0,
                "lowerdir=/tmp,upperdir=/run/lock/upper,workdir=/run/lock/work") != 0)
      throw std::runtime_error(std::string("mount /tmp: ") + std::strerror(errno));
    mountTmpfs("/run/lock");
  }
  ~PrivateLockFolders() {
    for (const char* folder : {"/run/lock", "/tmp", "/run/lock"}) ::umount2(folder, MNT_DETACH);
  }

 private:
  static void mountTmpfs(const char* folder) {
    if (::mount("corvane-test", folder, "tmpfs", 0, "mode=1777") != 0)
      throw std::runtime_error(std::string("mount ") + folder + ": " + std::strerror(errno));
  }
};

// What might be left in a lock folder, by accident or to mislead: every kind, at every name
// a serial lock of this device has had (Qt's, named after the path; one named after the
// device's numbers), in the system's lock folder and in /tmp.
struct Plant {
  const char* kind;
  void (*make)(const std::string& path);
};

void plantFifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
}
void plantFolder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path;
}
void plantLink(const std::string& path) {
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path;
}
void plantMadeUpHolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, "     99999\n", 11), 11);
  ::close(fd);
}
void plantUnreadable(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

std::vector<std::string> lockNames(const std::string& device) {
  struct stat node {};
  if (::stat(device.c_str(), &node) != 0) throw std::runtime_error(device);
  std::string qtName = device.substr(std::string("/dev/").size());
  for (char& c : qtName)
    if (c == '/') c = '_';
  const std::string numbered = "LCK.corvane." + std::to_string(major(node.st_rdev)) + "." +
                               std::to_string(minor(node.st_rdev));
  std::vector<std::string> out;
  for (const char* folder : {"/run/lock", "/tmp"})
    for (const std::string& name : {"LCK.." + qtName, numbered})
      out.push_back(std::string(folder) + "/" + name);
  return out;
}

void removePlanted(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

TEST(ExclusiveOpen, NothingPlantedInALockFolderHangsMisleadsOrLetsTwoOpenersIn) {
  if (!isRoot()) GTEST_SKIP() << "opens as root and as another user: run as root";
  const std::optional<uid_t> user = nobody();
  if (!user) GTEST_SKIP() << "no user nobody";
  const StagedProgram shell(CORVANE_SHELL_PROGRAM);
  PrivateLockFolders folders;
  PtyPeer peer(2);
  const std::string device = peer.devicePath();
  // The device lets that user in, as a dialout group would.
  ASSERT_EQ(::chown(device.c_str(), *user, static_cast<gid_t>(-1)), 0);
  const Plant plants[] = {{"a FIFO", plantFifo},
                          {"a folder", plantFolder},
                          {"a link", plantLink},
                          {"a made-up holder", plantMadeUpHolder},
                          {"an unreadable file", plantUnreadable}};
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.kind);
    const std::vector<std::string> names = lockNames(device);
    for (const std::string& name : names) plant.make(name);
    // Either holds while the other is refused, naming it; then the other way round.
    const std::pair<std::optional<uid_t>, std::optional<uid_t>> orders[] = {{{}, user}, {user, {}}};
    for (const auto& [first, second] : orders) {
      SCOPED_TRACE(first ? "the user first" : "root first");
      Opener holder(shell, device, first);
      ASSERT_TRUE(holder.outcome().opened()) << holder.outcome().text();
      Opener other(shell, device, second);
      expectInUse(other.outcome(), device, holder.pid());
    }
    for (const std::string& name : names) removePlanted(name);
  }
}

TEST(ExclusiveOpen, WhatIsPlantedAtTheDevicesOwnPathIsRefusedAtOnce) {
  testing::TempDir folder;
  const std::string fifo = (folder.path() / "fifo").string();
  const std::string file = (folder.path() / "file").string();
  const std::string dangling = (folder.path() / "dangling").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  plantMadeUpHolder(file);
  ASSERT_EQ(::symlink((folder.path() / "none").c_str(), dangling.c_str()), 0);
  struct Case {
    std::string path;
    int number;
    const char* why;
  } cases[] = {{fifo, err::kOpenFailed, "it is not a serial device"},
               {file, err::kOpenFailed, "it is not a serial device"},
               {folder.path().string(), err::kOpenFailed, "Is a directory"},
               {dangling, err::kNoSuchDevice, "No such file or directory"}};
  for (const Case& c : cases) {
    Opener opener(c.path);
    ASSERT_TRUE(opener.outcome().returned) << c.path << " hangs";
    ASSERT_EQ(opener.outcome().errors.size(), 1u) << opener.outcome().text();
    const std::string& e = opener.outcome().errors[0];
    EXPECT_NE(e.find("\"v\":" + std::to_string(c.number)), std::string::npos) << e;
    EXPECT_NE(e.find("Cannot open " + c.path + ": " + c.why), std::string::npos) << e;
  }
}

TEST(ExclusiveOpen, TwoMountNamespacesWithTheirOwnLockFoldersNeverBothOpenOneDevice) {
  if (!isRoot()) GTEST_SKIP() << "makes mount namespaces: run as root";
  PtyPeer peer(2);
  const std::string device = peer.devicePath();
  for (bool holderApart : {true, false}) {
    SCOPED_TRACE(holderApart ? "the holder in a namespace of its own" : "the other one apart");
    Opener holder(device, std::nullopt, holderApart);
    ASSERT_TRUE(holder.outcome().opened()) << holder.outcome().text();
    Opener other(device, std::nullopt, !holderApart);
    ASSERT_TRUE(other.outcome().returned);
    ASSERT_EQ(other.outcome().errors.size(), 1u) << other.outcome().text();
    EXPECT_NE(other.outcome().errors[0].find("\"v\":8013"), std::string::npos)
        << other.outcome().errors[0];
  }
}

// A pseudo-terminal that nobody else holds open, as a real adapter is: the kernel's exclusive
// mode of a killed holder ends with its last descriptor.
class BareTerminal {
 public:
  BareTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("posix_openpt");
    device_ = ::ptsname(master_);
  }
  ~BareTerminal() { ::close(master_); }
  const std::string& device() const { return device_; }

 private:
  int master_;
  std::string device_;
};

TEST(ExclusiveOpen, AKilledHolderOfAnotherUserLeavesNothingThatKeepsOthersOut) {
  if (!isRoot()) GTEST_SKIP() << "opens as root and as another user: run as root";
  const std::optional<uid_t> user = nobody();
  if (!user) GTEST_SKIP() << "no user nobody";
  const StagedProgram shell(CORVANE_SHELL_PROGRAM);
  PrivateLockFolders folders;
  BareTerminal terminal;
  const std::string device = terminal.device();
  ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
  // Each kind of holder of each user, killed; then each user opens.
  for (std::optional<uid_t> holderUser : {std::optional<uid_t>(), user}) {
    for (std::optional<uid_t> next : {user, std::optional<uid_t>()}) {
      SCOPED_TRACE(std::string(holderUser ? "nobody" : "root") + " killed, then " +
                   (next ? "nobody" : "root"));
      auto holder = std::make_unique<Opener>(shell, device, holderUser);
      ASSERT_TRUE(holder->outcome().opened()) << holder->outcome().text();
      holder->kill();
      Opener after(shell, device, next);
      EXPECT_TRUE(after.outcome().opened()) << after.outcome().text();
    }
  }
  // Nothing named for the device is ever written, in any folder: nothing to leave behind.
  Opener holder(shell, device, user);
  ASSERT_TRUE(holder.outcome().opened()) << holder.outcome().text();
  for (const std::string& name : lockNames(device))
    EXPECT_NE(::access(name.c_str(), F_OK), 0) << name;
}

// What another user runs above does not depend on where the tree lies: from a tree under a
// folder only its owner may enter, that user cannot reach the shell, but opens with its copy.
TEST(ExclusiveOpen, AnotherUserOpensWithACopyOfATreeOnlyItsOwnerMayEnter) {
  if (!isRoot()) GTEST_SKIP() << "runs a program as another user: run as root";
  const std::optional<uid_t> user = nobody();
  if (!user) GTEST_SKIP() << "no user nobody";
  const StagedProgram tree(CORVANE_SHELL_PROGRAM);
  std::filesystem::permissions(tree.folder(), std::filesystem::perms::owner_all);
  const std::string reach = "/usr/bin/setpriv --reuid=" + std::to_string(*user) +
                            " --regid=" + std::to_string(*user) +
                            " --clear-groups /usr/bin/test -x '" + tree.path() + "'";
  ASSERT_NE(std::system(reach.c_str()), 0) << "the user reaches the tree: nothing to show";
  const StagedProgram shell(tree.path());
  BareTerminal terminal;
  ASSERT_EQ(::chmod(terminal.device().c_str(), 0666), 0);
  Opener opener(shell, terminal.device(), user);
  EXPECT_TRUE(opener.outcome().opened()) << opener.outcome().text();
}

// Every name of one device meets one lock, and different devices never share one.
TEST(ExclusiveOpen, EveryNameOfOneDeviceIsOneLockAndTwoDevicesAreTwo) {
  PtyPeer a(2), b(3);
  testing::TempDir links;
  const std::string link = (links.path() / "a").string();
  ASSERT_EQ(::symlink(a.devicePath().c_str(), link.c_str()), 0);
  Opener holder(a.devicePath());
  ASSERT_TRUE(holder.outcome().opened()) << holder.outcome().text();
  Opener byLink(link);
  expectInUse(byLink.outcome(), link, holder.pid());
  Opener otherDevice(b.devicePath());
  EXPECT_TRUE(otherDevice.outcome().opened()) << otherDevice.outcome().text();
}

// A second component of the same program is told that this program holds the device, not
// that its own process is "another" holder.
TEST(ExclusiveOpen, ASecondOpenerInTheSameProcessIsToldSo) {
  PtyPeer peer(4);
  std::unique_ptr<MSComm> first = createMSComm(), second = createMSComm();
  first->setCommPort(4);
  second->setCommPort(4);
  first->setPortOpen(true);
  try {
    second->setPortOpen(true);
    ADD_FAILURE() << "two components opened one device";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), err::kPortInUse);
    EXPECT_NE(f.description().find("in this program"), std::string::npos) << f.description();
    EXPECT_EQ(f.description().find("process " + std::to_string(::getpid())), std::string::npos)
        << f.description();
  }
  EXPECT_FALSE(second->portOpen());
  first->setPortOpen(false);
  second->setPortOpen(true);
  EXPECT_TRUE(second->portOpen());
}

}  // namespace
}  // namespace corvane
