// SPDX-License-Identifier: MIT
#pragma once
// The text form of a recorded serial session, written by the wire tap and read by the
// simulator's replay. It has to survive a host that dies mid-session and a person who edits it
// by hand, so every line stands alone and the reader names the line of anything it refuses.
//
//   corvane-capture 1
//   # anything after a '#' at the start of a line is a comment
//   open 0.000000 1 settings=9600,N,8,1 handshaking=0 nulldiscard=0 device=/dev/pts/3
//   tx 0.001250 1 5A A5 00 01 31 ED ED
//   rx 0.041875 1 5A A5 00 09 B1 ...
//   close 2.500000 1
//
// Fields: the kind, seconds since the capture began (monotonic, never going back), the number
// of the opening the line belongs to (1 for the first port opened, 2 for the next opening...),
// then for open the device's settings as key=value with device= last (it runs to the end of the
// line), for tx (written by the host) and rx (read by the host) the bytes as hex.
// Carried in std::string, one char per byte, like every byte string of the project.

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::capture {

inline constexpr std::string_view kHeaderLine = "corvane-capture 1";

struct Record {
  enum class Kind { Open, Tx, Rx, Close };
  Kind kind = Kind::Tx;
  double time = 0;                                            // seconds since the capture began
  int64_t session = 0;                                        // which opening of a port
  std::string bytes;                                          // tx, rx
  std::vector<std::pair<std::string, std::string>> settings;  // open, in file order
  std::string device;                                         // open
  int64_t line = 0;                                           // where it was read
};

// Thrown for a capture that cannot be read; what() names the file and the line.
class Error : public std::runtime_error {
 public:
  Error(const std::string& source, int64_t line, const std::string& why);
  int64_t line() const { return line_; }

 private:
  int64_t line_;
};

// One line, with its end-of-line.
std::string formatRecord(const Record& record);

// Every record of a capture; `source` names it in errors.
std::vector<Record> readCapture(std::istream& in, const std::string& source);

// "5A A5 00"; the inverse of the bytes field.
std::string hexOf(std::string_view bytes);

}  // namespace corvane::capture
