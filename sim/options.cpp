// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "automation/c_numbers.h"
#include "lineup.h"

namespace corvane::sim {

namespace {

// Turns the command line into a filled Options or ends the process. parseOptions goes through the
// arguments with getopt_long and passes numbers to parseCount or parsePositive; whatever is
// refused goes to badUsage, which does not return, so a caller gets only values that passed their
// checks. Checks that depend on several options, and the search for a default line-up, wait until
// all arguments have been read.
void usage(FILE* to) {
  std::fputs(
      "Usage: corvane-sim [OPTION]...\n"
      "Opens a pseudo-terminal that answers like a freshly attached receiver and prints\n"
      "the path of its device on the first line of standard output.\n"
      "\n"
      "  --lineup FILE       channel line-up to carry (default: the installed one)\n"
      "  --seed N            seed for everything random (default 1)\n"
      "  --speed F           song clock speed factor (default 1)\n"
      "  --pace real|fast    write at the 9600 baud pace, or as fast as possible (default real);\n"
      "                      a replay also keeps the recorded delays, or answers at once\n"
      "  --replay FILE       answer as the receiver recorded in the capture FILE did\n"
      "  --time-every SECS   seconds between song-time reports of a monitored channel (default 1)\n"
      "  --radio-id ID       radio ID to report (default CV4R7Q2M)\n"
      "  --reannounce        greet again every time the device is opened anew\n"
      "  --fatal-unknown     answer unknown commands with a fatal-error frame\n"
      "  --fault-garbage     send random garbage bytes between frames\n"
      "  --fault-cut N       cut every Nth frame short\n"
      "  --hangup-after N    close the device after sending N frames\n"
      "  --link PATH         also make PATH a symbolic link to the device\n"
      "  --log               log every frame received and sent to standard error, as hex\n"
      "  --stdin-exit        end when standard input closes; the line 'announce' greets again\n"
      "  --help              show this help\n"
      "\n"
      "SIGUSR1 makes it greet again; SIGTERM and SIGINT end it.\n",
      to);
}

// Callers rely on this not returning: they go on as if the value were good. It writes to standard
// error, keeping standard output for the device path, and exits with 2, where --help exits with 0.
[[noreturn]] void badUsage(const std::string& what) {
  std::fprintf(stderr, "corvane-sim: %s\n", what.c_str());
  usage(stderr);
  std::exit(2);
}

unsigned long parseCount(const char* text, const char* option, unsigned long low) {
  char* end = nullptr;
  // strtoul sets errno on overflow but never clears it, so an old error would be mistaken for a
  // new one.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // An empty text leaves end at the start, and "12x" leaves it at the x. The sign needs its own
  // test because strtoul accepts "-1" and wraps it to a huge number without an error.
  if (errno || end == text || *end || text[0] == '-' || v < low)
    badUsage(std::string(option) + " needs a whole number of at least " + std::to_string(low));
  return v;
}

double parsePositive(const char* text, const char* option) {
  char* end = nullptr;
  const double v = corvane::strtodC(text, &end);
  // Written as !(v > 0) so that NaN, for which every comparison is false, is refused too. The
  // upper bound also keeps out infinity.
  if (end == text || *end || !(v > 0) || v > 1e6)
    badUsage(std::string(option) + " needs a number greater than 0");
  return v;
}

// The line-up installed beside the program (under any prefix; a build tree has it there too),
// else the one of the configured prefix.
std::string defaultLineup() {
  struct stat st {};
  char exe[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<std::size_t>(n));
    // Keeps the last slash: /usr/bin/corvane-sim gives /usr/bin/, to which the relative path is
    // added directly.
    dir.erase(dir.find_last_of('/') + 1);
    const std::string beside = dir + CORVANE_SIM_RELATIVE_LINEUP;
    // Tests only that the path exists; its content is not looked at here.
    if (::stat(beside.c_str(), &st) == 0) return beside;
  }
  return CORVANE_SIM_INSTALLED_LINEUP;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
  // Starting at 256 keeps the codes clear of every character, including the '?' that getopt_long
  // returns for a bad option.
  enum {
    kLineup = 256,
    kSeed,
    kSpeed,
    kPace,
    kTimeEvery,
    kRadioId,
    kReannounce,
    kFatalUnknown,
    kGarbage,
    kCut,
    kHangup,
    kLink,
    kLog,
    kStdinExit,
    kReplay,
    kHelp
  };
  static const option longOptions[] = {
      {"lineup", required_argument, nullptr, kLineup},
      {"seed", required_argument, nullptr, kSeed},
      {"speed", required_argument, nullptr, kSpeed},
      {"pace", required_argument, nullptr, kPace},
      {"time-every", required_argument, nullptr, kTimeEvery},
      {"radio-id", required_argument, nullptr, kRadioId},
      {"reannounce", no_argument, nullptr, kReannounce},
      {"fatal-unknown", no_argument, nullptr, kFatalUnknown},
      {"fault-garbage", no_argument, nullptr, kGarbage},
      {"fault-cut", required_argument, nullptr, kCut},
      {"hangup-after", required_argument, nullptr, kHangup},
      {"link", required_argument, nullptr, kLink},
      {"log", no_argument, nullptr, kLog},
      {"stdin-exit", no_argument, nullptr, kStdinExit},
      {"replay", required_argument, nullptr, kReplay},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  // Silences getopt's own messages, so that an error is reported once, by badUsage.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
    switch (c) {
      case kLineup:
        o.lineup = optarg;
        break;
      case kSeed:
        // Zero is a valid seed, unlike the counts for --fault-cut and --hangup-after, which start
        // at 1.
        o.seed = static_cast<std::uint32_t>(parseCount(optarg, "--seed", 0));
        break;
      case kSpeed:
        o.speed = parsePositive(optarg, "--speed");
        break;
      case kPace:
        if (std::strcmp(optarg, "real") == 0)
          o.realPace = true;
        else if (std::strcmp(optarg, "fast") == 0)
          o.realPace = false;
        else
          badUsage("--pace is real or fast");
        break;
      case kTimeEvery:
        o.timeEvery = parsePositive(optarg, "--time-every");
        break;
      case kRadioId:
        o.radioId = optarg;
        // The limit is the width of a label field, 16 characters; 0x20 to 0x7E are the printable
        // ASCII characters, space included.
        if (o.radioId.empty() || o.radioId.size() > kLabelWidth ||
            std::any_of(o.radioId.begin(), o.radioId.end(),
                        [](unsigned char c) { return c < 0x20 || c > 0x7E; }))
          badUsage("--radio-id needs 1 to 16 plain ASCII characters");
        break;
      case kReannounce:
        o.reannounce = true;
        break;
      case kFatalUnknown:
        o.fatalUnknown = true;
        break;
      case kGarbage:
        o.garbage = true;
        break;
      case kCut:
        // Zero is refused because in Options it means that no frames are cut.
        o.cutEvery = static_cast<unsigned>(parseCount(optarg, "--fault-cut", 1));
        break;
      case kHangup:
        o.hangupAfter = parseCount(optarg, "--hangup-after", 1);
        break;
      case kLink:
        o.link = optarg;
        break;
      case kLog:
        o.log = true;
        break;
      case kStdinExit:
        o.stdinExit = true;
        break;
      case kReplay:
        o.replay = optarg;
        break;
      case kHelp:
        // Acts as soon as it is reached: a bad option before it is still an error, while anything
        // after it is not read.
        usage(stdout);
        std::exit(0);
      default:
        // For a long option getopt_long has already moved optind on, so the argument at fault is
        // the one before it.
        badUsage(std::string("unknown option or missing value: ") + argv[optind - 1]);
    }
  }
  if (optind < argc) badUsage(std::string("unexpected argument: ") + argv[optind]);
  // Tested after the loop so that the order of the options does not matter. hangupAfter counts as
  // given once it holds a value.
  if (!o.replay.empty() && (o.garbage || o.cutEvery || o.hangupAfter || o.reannounce))
    badUsage("--replay sends what was recorded: no --fault-*, --hangup-after or --reannounce");
  // An empty --lineup value also ends up with the default.
  if (o.lineup.empty()) o.lineup = defaultLineup();
  return o;
}

}  // namespace corvane::sim
