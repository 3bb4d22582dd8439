// SPDX-License-Identifier: MIT
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame.h"
#include "lineup.h"
#include "replay.h"
#include "responder.h"

namespace corvane::sim {

namespace {

using Clock = std::chrono::steady_clock;

// One byte at 9600 baud with 8N1 is ten bit times.
constexpr auto kBytePace = std::chrono::nanoseconds(10'000'000'000LL / 9600);
// Before vanishing, the opener gets this long to read the last reply, checked this often.
// Written bytes reach the slave's queue a little later, so an empty queue counts only after
// the settle time.
constexpr auto kHangupPatience = std::chrono::seconds(2);
constexpr auto kHangupSettle = std::chrono::milliseconds(50);
constexpr auto kHangupCheck = std::chrono::milliseconds(10);
// A replay holds the start of a recorded command this long for the rest of it.
constexpr auto kReplayPatience = std::chrono::milliseconds(500);
// Exit status of a replay that met commands its capture never saw.
constexpr int kUnseenStatus = 3;

// Index 0 is the read end, 1 the write end. onSignal() writes the signal number and waitForWork()
// polls for it, so a signal wakes the loop and is acted on there, outside the handler.
int signalPipe[2] = {-1, -1};

// Limited to async-signal-safe calls. errno is put back because the handler can run between a
// failing call and the test of its errno, as in flush() or receive().
void onSignal(int sig) {
  const int saved = errno;
  const char c = static_cast<char>(sig);
  // The pipe is non-blocking: when it is full the byte is dropped and the handler does not hang.
  [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
  errno = saved;
}

// One loop does all the work. Bytes read from the master pass through handleBytes() to the
// responder or the replay; the answers collect in out_, directly or by way of due_, and flush()
// writes them to the master. open() has to come before run(), which alternates between drive() and
// waitForWork().
class Simulator {
 public:
  // o_ is the first member, so the later initialisers can read their settings from it. The fault
  // generator's seed differs from the responder's but comes from the same option, so a given seed
  // repeats its random sequence.
  Simulator(Options options, Lineup lineup, std::optional<ReplayScript> replay)
      : o_(std::move(options)),
        replay_(std::move(replay)),
        responder_(std::move(lineup), ResponderOptions{o_.seed, o_.fatalUnknown, o_.radioId}),
        faults_(o_.seed ^ 0x9E3779B9u),
        start_(Clock::now()) {}

  ~Simulator() {
    if (!o_.link.empty()) ::unlink(o_.link.c_str());
    hangUp();
    if (watch_ >= 0) ::close(watch_);
  }

  // Creates the pseudo-terminal; returns the slave's path.
  std::string open() {
    // The short-circuit keeps the required order: the slave can be opened once grantpt and
    // unlockpt have succeeded.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("posix_openpt");
    // ptsname returns static storage that a later call may overwrite, hence the copy in
    // slavePath_.
    const char* name = ::ptsname(master_);
    if (!name) fail("ptsname");
    slavePath_ = name;
    // Our own hold on the slave keeps its raw mode for every opener, lets us drop what a
    // departed opener left unread, and tells when the last reply has been taken.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) fail("open " + slavePath_);
    // Without raw mode the terminal would echo replies back to the master and translate or
    // interpret some byte values.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::cfsetispeed(&tio, B9600);
      ::cfsetospeed(&tio, B9600);
      ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The master cannot tell when someone opens the slave, so openers are counted from the
    // device node's open and close events (our own open above came before the watch).
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || ::inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0)
      fail("inotify " + slavePath_);
    // lstat looks at the link itself, not its target. A symlink already at that path is replaced;
    // any other kind of file stays, and symlink() then fails because the name exists.
    if (!o_.link.empty()) {
      struct stat st {};
      if (::lstat(o_.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(o_.link.c_str());
      if (::symlink(name, o_.link.c_str()) != 0) fail("symlink " + o_.link);
    }
    return slavePath_;
  }

  unsigned long unseenCommands() const { return unseen_; }

  // drive() comes before the hang-up test because its flush() may have just emptied out_, which
  // hangupDue() requires. Failures leave as exceptions and are turned into an exit status by
  // runSimulator().
  int run() {
    while (!stop_) {
      const auto now = Clock::now();
      if (opened_) drive(now);
      if (hangupDue(now)) {
        log("hanging up");
        hangUp();
        return 0;
      }
      // Gets the same instant drive() used, so a deadline that passed in between gives a zero wait
      // and not a missed one.
      waitForWork(now);
    }
    return 0;
  }

 private:
  // Reads errno, so nothing that could change it may come between the failing call and this one.
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
  }

  void log(const std::string& line) const {
    if (o_.log) std::fprintf(stderr, "corvane-sim: %s\n", line.c_str());
  }

  // Real time since construction, scaled: at speed 60 one real second is a song minute.
  // waitForWork() divides by the same speed to get back to real time.
  double songClock(Clock::time_point t) const {
    return o_.speed * std::chrono::duration<double>(t - start_).count();
  }

  // The descriptors become -1, so the destructor can call this again after run() has already hung
  // up.
  void hangUp() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }

  // Bytes written to the master that no opener has read yet. A failing ioctl counts as an empty
  // queue.
  std::size_t unreadBySlave() const {
    int n = 0;
    return ::ioctl(slave_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
  }

  // Reads until the non-blocking watch is empty. The masks of one read are collected first so that
  // a close can look ahead to the opens behind it.
  void handleOpenerEvents() {
    alignas(inotify_event) char buf[4096];
    while (true) {
      const ssize_t n = ::read(watch_, buf, sizeof buf);
      if (n <= 0) return;
      std::vector<uint32_t> masks;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Records vary in length: a fixed header followed by e->len bytes of name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        masks.push_back(e->mask);
      }
      for (size_t i = 0; i < masks.size(); ++i) {
        if (masks[i] & IN_OPEN) {
          // A second opener alongside the first changes just the count; the greeting belongs to
          // the step from 0 to 1.
          if (openers_++ == 0) onOpened();
        } else if (masks[i] & IN_CLOSE) {
          // With one opener and the batch close, open, the count falls to 0 with reopened true,
          // then rises to 1 and onOpened() runs for the newcomer.
          const bool reopened = std::any_of(masks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                            masks.end(), [](uint32_t m) { return m & IN_OPEN; });
          if (openers_ > 0 && --openers_ == 0) onClosed(reopened);
        }
      }
    }
  }

  void onOpened() {
    opened_ = true;
    log("device opened");
    if (replay_) {
      // Openings are counted from 0 across the whole run, so the first opener gets greeting(0) and
      // the next greeting(1).
      schedule(replay_->greeting(replayOpenings_++), Clock::now());
      return;
    }
    // announced_ survives a close, so without reannounce later openers get no greeting by
    // themselves.
    if (!announced_ || o_.reannounce) announce();
  }

  void onClosed(bool reopened) {
    if (!opened_) return;
    // What the departing opener wrote just before it closed is still its own, unless someone
    // opened the device again meanwhile and what waits may be theirs.
    if (!reopened) receive();
    // Runs after receive(): the last commands still take effect in the responder, but their
    // replies, now in out_, are dropped. Resetting the decoder keeps half a frame from being
    // joined to the next opener's bytes.
    opened_ = false;
    out_.clear();
    decoder_.reset();
    if (replay_) {
      replay_->reset();
      due_.clear();
    }
    ::tcflush(slave_, TCIFLUSH);  // not for the next opener
    log("device closed");
  }

  void announce() {
    announced_ = true;
    send(Responder::announcement());
  }

  // Queues one frame, with the faults asked for.
  void send(const std::string& payload) {
    // Frames past the limit are swallowed. With a limit of 3 the fourth call queues nothing, and
    // hangupDue() can become true once out_ has drained.
    if (o_.hangupAfter && framesSent_ >= *o_.hangupAfter) return;
    ++framesSent_;
    std::string frame = encodeFrame(payload);
    if (o_.garbage) {
      std::string junk;
      // One to three random bytes. A byte equal to kHeader1 becomes 0x00 so that the junk cannot
      // pass for the start of a frame.
      for (unsigned n = 1 + faults_() % 3; n > 0; --n) {
        auto b = static_cast<char>(faults_() % 256);
        if (static_cast<unsigned char>(b) == kHeader1) b = 0x00;
        junk.push_back(b);
      }
      log("tx garbage " + toHex(junk));
      out_ += junk;
    }
    // framesSent_ already includes this frame, so a value of 3 cuts frames 3, 6, 9 and so on. Zero
    // turns cutting off and must be tested before the modulo.
    if (o_.cutEvery && framesSent_ % o_.cutEvery == 0) {
      // Keep at least the first byte, and lose at least the last payload byte.
      frame.resize(1 + faults_() % (frame.size() - 3));
      log("tx cut " + toHex(frame));
    } else {
      log("tx " + toHex(frame));
    }
    out_ += frame;
  }

  void sendAll(const std::vector<std::string>& payloads) {
    for (const auto& p : payloads) send(p);
  }

  // Recorded replies, at their recorded delays or at once.
  void schedule(const std::vector<ReplyChunk>& chunks, Clock::time_point base) {
    for (const auto& c : chunks) {
      const auto delay = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(o_.realPace ? c.delay : 0.0));
      // A multimap keeps equal keys in insertion order, so chunks that all fall due at once still
      // go out in recorded order.
      due_.emplace(base + delay, c.bytes);
    }
  }

  void answer(const std::vector<ReplayScript::Answer>& answers) {
    for (const auto& a : answers) {
      if (a.matched) {
        log("replay answers the command of line " + std::to_string(a.matched->line));
        // Delays count from the moment of the answer, not from the capture's own timestamps.
        schedule(a.matched->reply, Clock::now());
      } else {
        // Reported even when logging is off, and counted because a non-zero total changes the exit
        // status.
        ++unseen_;
        std::fprintf(stderr, "corvane-sim: replay: the capture never saw the command %s\n",
                     toHex(a.unseen).c_str());
      }
    }
  }

  void replayDrive(Clock::time_point now) {
    if (replay_->holding() && now - lastHostByte_ >= kReplayPatience) answer(replay_->giveUp());
    // due_ is sorted by time, so the first entry still in the future ends the loop.
    while (!due_.empty() && due_.begin()->first <= now) {
      log("tx " + toHex(due_.begin()->second));
      out_ += due_.begin()->second;
      due_.erase(due_.begin());
    }
    flush(now);
  }

  void drive(Clock::time_point now) {
    if (replay_) {
      replayDrive(now);
      return;
    }
    const double song = songClock(now);
    // A song change carries its own song-time report; the next one follows a period later.
    const auto changed = responder_.tick(song);
    if (!changed.empty()) nextSongTime_ = now + timeEvery();
    sendAll(changed);
    if (responder_.monitoredChannel()) {
      if (now >= nextSongTime_) {
        sendAll(responder_.songTime(song));
        nextSongTime_ = now + timeEvery();
      }
    } else {
      // Keeps moving the deadline while nothing is monitored, so no overdue report is waiting when
      // monitoring begins.
      nextSongTime_ = now + timeEvery();
    }
    flush(now);
  }

  Clock::duration timeEvery() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.timeEvery));
  }

  // Writes what the terminal accepts and erases exactly that much, so a partial write resumes
  // where it stopped. With realPace it goes byte by byte.
  void flush(Clock::time_point now) {
    while (!out_.empty()) {
      std::size_t n = out_.size();
      if (o_.realPace) {
        if (now < nextByteAt_) return;
        // After 490 ms of idling, about 470 byte times would be overdue and would go out in one
        // burst; restarting at now prevents that.
        if (nextByteAt_ + kBytePace < now) nextByteAt_ = now;  // idle: no catching up
        n = 1;
      }
      const ssize_t w = ::write(master_, out_.data(), n);
      if (w < 0) {
        // While set, waitForWork() waits for POLLOUT. nextByteAt_ is already past then, and
        // waiting on it would spin.
        writeBlocked_ = errno == EAGAIN;
        if (errno == EAGAIN || errno == EINTR) return;
        fail("write to the pseudo-terminal");
      }
      writeBlocked_ = false;
      out_.erase(0, static_cast<std::size_t>(w));
      if (o_.realPace) nextByteAt_ += kBytePace;
      lastWrite_ = now;
    }
  }

  // With no opener, an empty out_ is enough. Otherwise the opener must have emptied its queue
  // after the settle time, or have used up the full patience.
  bool hangupDue(Clock::time_point now) const {
    return o_.hangupAfter && framesSent_ >= *o_.hangupAfter && out_.empty() &&
           (!opened_ || now - lastWrite_ >= kHangupPatience ||
            (now - lastWrite_ >= kHangupSettle && unreadBySlave() == 0));
  }

  // Reads until the master has nothing more. Our own open slave keeps the master from reporting a
  // hang-up when the last opener leaves, so other results are real failures.
  void receive() {
    char buf[512];
    while (true) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        handleBytes(std::string_view(buf, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      fail("read from the pseudo-terminal");
    }
  }

  void handleBytes(std::string_view bytes) {
    // A replay takes the raw bytes, bypassing decoder_, because recorded commands may be unframed.
    if (replay_) {
      log("rx " + toHex(bytes));
      lastHostByte_ = Clock::now();
      answer(replay_->feed(bytes));
      return;
    }
    const double song = songClock(Clock::now());
    // One read can yield several items or none; an incomplete frame waits in the decoder for the
    // next read.
    for (auto& item : decoder_.feed(bytes)) {
      switch (item.kind) {
        case DecodedItem::Kind::Skipped:
          log("rx unframed " + toHex(item.bytes));
          break;
        case DecodedItem::Kind::Malformed:
          log("rx malformed " + toHex(item.bytes));
          break;
        case DecodedItem::Kind::Frame:
          log("rx " + toHex(encodeFrame(item.bytes)));
          sendAll(responder_.handle(item.bytes, song));
          // Monitoring starts with a song-time report of its own.
          if (!item.bytes.empty() && static_cast<unsigned char>(item.bytes[0]) == 0x50)
            nextSongTime_ = Clock::now() + timeEvery();
          break;
      }
    }
  }

  void handleSignals() {
    char sigs[16];
    const ssize_t n = ::read(signalPipe[0], sigs, sizeof sigs);
    for (ssize_t i = 0; i < n; ++i) {
      if (sigs[i] == SIGUSR1) {
        if (opened_) announce();
      } else {
        stop_ = true;
      }
    }
  }

  void handleStdin() {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // End of input or a real read error ends the program, so a parent that closes the pipe stops
    // the simulator.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      stop_ = true;
      return;
    }
    if (n < 0) return;
    stdinLine_.append(buf, static_cast<std::size_t>(n));
    // Several lines may arrive in one read, and a line without its newline stays in stdinLine_
    // until the rest comes.
    for (auto eol = stdinLine_.find('\n'); eol != std::string::npos; eol = stdinLine_.find('\n')) {
      const std::string line = stdinLine_.substr(0, eol);
      stdinLine_.erase(0, eol + 1);
      if (line == "announce" && opened_) announce();
    }
  }

  void waitForWork(Clock::time_point now) {
    // An upper bound for when no deadline is set; waking early is harmless since run() just loops.
    Clock::time_point wake = now + std::chrono::hours(1);
    auto earliest = [&wake](Clock::time_point t) { wake = std::min(wake, t); };
    pollfd fds[4];
    nfds_t count = 0;
    fds[count++] = {signalPipe[0], POLLIN, 0};
    fds[count++] = {watch_, POLLIN, 0};
    // Positions are remembered because the stdin and master entries are optional.
    const nfds_t stdinIndex = count;
    if (o_.stdinExit) fds[count++] = {STDIN_FILENO, POLLIN, 0};
    const nfds_t masterIndex = count;
    if (opened_) {
      short events = POLLIN;
      if (!out_.empty()) {
        // Between paced bytes the terminal is normally writable, so POLLOUT would return at once
        // and burn CPU; the time of the next byte is the right wake-up.
        if (o_.realPace && !writeBlocked_)
          earliest(nextByteAt_);
        else
          events |= POLLOUT;
      }
      fds[count++] = {master_, events, 0};
      if (replay_) {
        if (!due_.empty()) earliest(due_.begin()->first);
        if (replay_->holding()) earliest(lastHostByte_ + kReplayPatience);
      }
      if (const auto left = responder_.untilSongChange(songClock(now))) {
        // 30 song seconds at speed 60 are half a real second. The extra millisecond keeps rounding
        // from waking the loop just before the change.
        earliest(now +
                 std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(*left / o_.speed)) +
                 std::chrono::milliseconds(1));
        earliest(nextSongTime_);
      }
    }
    // An opener reading its queue raises no event here, so the hang-up conditions are checked
    // again at short intervals.
    if (o_.hangupAfter && framesSent_ >= *o_.hangupAfter) earliest(now + kHangupCheck);

    // A past deadline would give a negative timeout, which ppoll rejects.
    const auto wait = std::max(Clock::duration::zero(), wake - now);
    // tv_nsec must stay below one second: 1.5 s becomes 1 and 500,000,000. Nanoseconds matter
    // because one byte lasts about 1.04 ms.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec ts{static_cast<time_t>(secs.count()),
                      static_cast<long>(std::chrono::nanoseconds(wait - secs).count())};
    if (::ppoll(fds, count, &ts, nullptr) <= 0) return;
    if (fds[0].revents) handleSignals();
    if (o_.stdinExit && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) handleStdin();
    // Opens and closes first, even when not flagged: an opener that writes right after opening
    // has its open event queued already, and its bytes must not be taken for the previous one's.
    handleOpenerEvents();
    // The handlers above may have changed opened_. If the device was opened just now, the master
    // was not polled and has no entry in fds; the next pass reads it.
    if (opened_ && masterIndex < count) {
      const short r = fds[masterIndex].revents;
      if (r & POLLIN) receive();
    }
  }

  Options o_;
  std::optional<ReplayScript> replay_;
  std::multimap<Clock::time_point, std::string> due_;  // replayed bytes not yet sent
  std::size_t replayOpenings_ = 0;
  unsigned long unseen_ = 0;
  Clock::time_point lastHostByte_{};
  Responder responder_;
  std::mt19937 faults_;
  FrameDecoder decoder_;
  Clock::time_point start_;
  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;
  // Openers other than our own slave_, which was opened before the watch existed.
  int openers_ = 0;
  std::string slavePath_;
  bool opened_ = false;
  bool announced_ = false;
  bool stop_ = false;
  bool writeBlocked_ = false;  // the opener is not reading; wait for room instead of the pace
  std::string out_;
  std::string stdinLine_;
  // Frames queued by send(), not yet necessarily written; replayed chunks are not counted.
  unsigned long framesSent_ = 0;
  Clock::time_point nextByteAt_{};
  Clock::time_point nextSongTime_{};
  Clock::time_point lastWrite_{};
};

}  // namespace

int runSimulator(const Options& options) {
  try {
    Lineup lineup = loadLineup(options.lineup);
    // The pipe must exist before the handlers are installed, since onSignal() writes to it.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGUSR1}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::optional<ReplayScript> replay;
    if (!options.replay.empty()) {
      std::ifstream in(options.replay);
      if (!in)
        throw std::runtime_error("cannot read " + options.replay + ": " + std::strerror(errno));
      replay.emplace(corvane::capture::readCapture(in, options.replay));
      if (replay->device().empty())
        throw std::runtime_error(options.replay + ": the capture opens no port");
      if (replay->devicesLeftOut())
        std::fprintf(stderr, "corvane-sim: replay: only the port %s is replayed, not the others\n",
                     replay->device().c_str());
    }
    Simulator sim(options, std::move(lineup), std::move(replay));
    // Flushed at once: when stdout is a pipe it is fully buffered, and a parent waiting for the
    // path would not see it while run() is looping.
    std::printf("%s\n", sim.open().c_str());
    std::fflush(stdout);
    int status = sim.run();
    if (sim.unseenCommands()) {
      std::fprintf(stderr, "corvane-sim: replay: %lu command(s) the capture never saw\n",
                   sim.unseenCommands());
      // Replaces the 0 that run() returns, so a script can tell a replay that strayed from its
      // capture from a full match.
      status = kUnseenStatus;
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-sim: %s\n", e.what());
    return 1;
  }
}

}  // namespace corvane::sim
