// SPDX-License-Identifier: MIT
#pragma once
// Every failure number the control, its serial component and the component host report, with
// its name and what it means. Hosts compare Failure::number() and ControlError's Number with
// these; the README's table of error reports is checked against this one.

#include <cstdint>
#include <string_view>

namespace corvane {

namespace err {
// The automation numbers every automation user knows.
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscript = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternal = 51;
inline constexpr int32_t kInvalidNull = 94;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kUnknownMember = 438;
inline constexpr int32_t kArgumentNotOptional = 449;
inline constexpr int32_t kWrongArgumentCount = 450;
// The overrun and the receive overflow, numbered as the serial component's events that signal
// them.
inline constexpr int32_t kHardwareOverrun = 1006;
inline constexpr int32_t kReceiveOverflow = 1008;
// The serial component's numbers. Their descriptions name the device and the system's reason.
inline constexpr int32_t kInvalidPortNumber = 8002;
inline constexpr int32_t kPortOpen = 8005;
inline constexpr int32_t kNoSuchDevice = 8010;
inline constexpr int32_t kPermissionDenied = 8011;
inline constexpr int32_t kPortClosed = 8012;
inline constexpr int32_t kPortInUse = 8013;
inline constexpr int32_t kOpenFailed = 8014;
inline constexpr int32_t kInvalidValue = 8015;
inline constexpr int32_t kDeviceRefused = 8016;
inline constexpr int32_t kWriteFailed = 8018;
}  // namespace err

struct ErrorEntry {
  int32_t number;
  std::string_view name;
  std::string_view text;
};

inline constexpr ErrorEntry kErrorTable[] = {
    {err::kInvalidCall, "kInvalidCall", "Invalid procedure call or argument"},
    {err::kOverflow, "kOverflow", "Overflow"},
    {err::kOutOfMemory, "kOutOfMemory", "Out of memory"},
    {err::kSubscript, "kSubscript", "Subscript out of range"},
    {err::kDivisionByZero, "kDivisionByZero", "Division by zero"},
    {err::kTypeMismatch, "kTypeMismatch", "Type mismatch"},
    {err::kInternal, "kInternal",
     "internal error (shell: a call that failed other than through a Failure)"},
    {err::kInvalidNull, "kInvalidNull", "Invalid use of Null"},
    {err::kCannotCreateObject, "kCannotCreateObject",
     "cannot create object (host: the registration, library or factory that is missing)"},
    {err::kUnknownMember, "kUnknownMember",
     "a late-bound call names a member the control does not have"},
    {err::kArgumentNotOptional, "kArgumentNotOptional",
     "a late-bound call leaves out a required argument"},
    {err::kWrongArgumentCount, "kWrongArgumentCount",
     "a late-bound call passes the wrong number of arguments"},
    {err::kHardwareOverrun, "kHardwareOverrun",
     "overrun (\"OnComm\"): the serial adapter lost received bytes before the system saw them; "
     "reception goes on, from the next frame"},
    {err::kReceiveOverflow, "kReceiveOverflow",
     "receive buffer overflow (\"OnComm\"): the driver dropped received bytes; nothing more is "
     "received until the next `InitializeXM`"},
    {err::kInvalidPortNumber, "kInvalidPortNumber", "invalid port number"},
    {err::kPortOpen, "kPortOpen", "not valid while the port is open"},
    {err::kNoSuchDevice, "kNoSuchDevice", "cannot open: no such device"},
    {err::kPermissionDenied, "kPermissionDenied",
     "cannot open: permission denied; the description says what would let the user in: the "
     "group to join (`sudo usermod -aG dialout $USER`), the folder that stops the way, or the "
     "device's owner (see \"Using a real receiver\")"},
    {err::kPortClosed, "kPortClosed",
     "not valid while the port is closed; also reported once with \"OnComm\" when the device "
     "hangs up or vanishes"},
    {err::kPortInUse, "kPortInUse", "port already in use"},
    {err::kOpenFailed, "kOpenFailed",
     "cannot open: not a serial line (the program's own terminal, the console, a virtual "
     "console, `/dev/ptmx`), or another reason the system gives"},
    {err::kInvalidValue, "kInvalidValue", "invalid property value"},
    {err::kDeviceRefused, "kDeviceRefused", "the device refused the line settings"},
    {err::kWriteFailed, "kWriteFailed",
     "write failed (for example, the device is gone, or \"transmit buffer full\": more than 1 MiB "
     "waits to be sent)"},
};

// The entry of a number, or null.
constexpr const ErrorEntry* findError(int32_t number) {
  for (const ErrorEntry& e : kErrorTable)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace corvane
