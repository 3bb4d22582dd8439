// SPDX-License-Identifier: MIT
#pragma once
// Where components are found by ProgID.
//
// A component library is registered by a small file beside it, named for its ProgID with the
// suffix ".component" (for example "Corvane.XMControl.component"), holding key=value lines:
//
//   # comments and blank lines are allowed
//   progid=Corvane.XMControl
//   library=libCorvane.so.0
//
// The library is named relative to the registration's folder and must lie inside it: a path
// that is absolute or climbs out with ".." is refused, so a registration file cannot steer
// the host into loading code from anywhere else.
//
// The folders searched, in order:
//   1. every absolute directory of CORVANE_COMPONENT_PATH (colon-separated; empty and relative
//      entries are ignored, the current directory is never searched);
//   2. <program dir>/../lib/corvane/<ABI> (and <program dir>/../<libdir>/corvane/<ABI> when the
//   install
//      libdir differs), which matches both the build tree and an installation;
//   3. the folder of the libCorvane the program is linked with, so that a host built against an
//      installation finds the control beside that library under any prefix;
//   4. <folder>/corvane/<ABI> for every folder the dynamic loader searches for this program's
//      libraries: its runpath (which a host built against an installation carries, see the
//      CMake package), then the system's folders;
//   5. <install prefix>/<libdir>/corvane/<ABI> as configured at build time.
// <ABI> is the component interface's (the SONAME's major, "0"), so that controls of two ABIs
// installed side by side are each found only by the hosts built for them.
// The first folder holding a valid registration of the ProgID wins. A registration is read only
// when it is a regular file of at most kRegistrationSizeLimit bytes; every registration refused
// or unreadable on the way is named, with why, in the description of a failed search.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "automation/errors.h"

namespace corvane::host {

using err::kCannotCreateObject;
inline constexpr std::string_view kRegistrationSuffix = ".component";
inline constexpr std::string_view kComponentPathVariable = "CORVANE_COMPONENT_PATH";
inline constexpr size_t kRegistrationSizeLimit = 64 * 1024;

struct Registration {
  std::string progId;
  std::filesystem::path file;     // the registration file
  std::filesystem::path library;  // the library it names, inside the registration's folder
};

// Reads one registration file; fails (Failure) naming the file and what is wrong with it.
Registration readRegistration(const std::filesystem::path& file);

// The search path from its three sources; empty arguments contribute nothing.
std::vector<std::filesystem::path> componentSearchPath(std::string_view componentPathVariable,
                                                       const std::filesystem::path& programDir,
                                                       const std::filesystem::path& installDir);

class ComponentRegistry {
 public:
  explicit ComponentRegistry(std::vector<std::filesystem::path> searchPath)
      : searchPath_(std::move(searchPath)) {}
  // The search path of this process: its environment, its program, the install prefix.
  static ComponentRegistry standard();

  const std::vector<std::filesystem::path>& searchPath() const { return searchPath_; }
  // The first valid registration of a ProgID (matched without regard to case) along the
  // search path. Fails naming the ProgID, the folders searched and any entry refused.
  Registration find(std::string_view progId) const;

 private:
  std::vector<std::filesystem::path> searchPath_;
};

}  // namespace corvane::host
