// SPDX-License-Identifier: MIT
#pragma once
// StagedProgram: a copy of a program of the build tree, with what it loads, for a test that
// runs it as another user. That user may not reach the tree at all: it may lie under a folder
// only its owner may enter (a home of mode 0700, a folder made by mktemp -d). The copy lies in
// a folder of its own under /tmp that everyone may read, and goes with the object.
//
// Staged at their places relative to the program: the folders its runpath names from
// $ORIGIN (its libraries) and those its component registry searches beside it (registrations
// and the libraries they name). Files that the sanitizers' options name (a suppressions file)
// are staged too, and environment() gives the options that name the copies.
//
//   StagedProgram shell(CORVANE_SHELL_PROGRAM);
//   ChildProgram as({"/usr/bin/setpriv", ..., shell.path()}, shell.environment());

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/registry.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

namespace detail {

namespace fs = std::filesystem;

// The entries of an ELF file's runpath (or old-style rpath), as written.
inline std::vector<std::string> runpath(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = [&](auto& out, uint64_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof out)
      throw std::runtime_error(program.string() + ": not a whole ELF file");
    std::memcpy(&out, image.data() + offset, sizeof out);
  };
  Elf64_Ehdr header{};
  read(header, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(program.string() + ": not a 64-bit ELF file");
  auto section = [&](uint64_t index) {
    Elf64_Shdr s{};
    read(s, header.e_shoff + index * header.e_shentsize);
    return s;
  };
  std::vector<std::string> entries;
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strings = section(dynamic.sh_link);
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      read(entry, dynamic.sh_offset + at);
      if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
      const uint64_t start = strings.sh_offset + entry.d_un.d_val;
      const size_t end = image.find('\0', start);
      if (start >= image.size() || end == std::string::npos)
        throw std::runtime_error(program.string() + ": a runpath outside the file");
      std::string list = image.substr(start, end - start);
      for (size_t from = 0; from <= list.size();) {
        const size_t colon = std::min(list.find(':', from), list.size());
        if (colon > from) entries.push_back(list.substr(from, colon - from));
        from = colon + 1;
      }
    }
  }
  return entries;
}

// The folders of the tree that the program loads from, found beside it.
inline std::vector<fs::path> foldersOf(const fs::path& program) {
  const fs::path programDir = program.parent_path();
  std::vector<fs::path> folders;
  for (const std::string& entry : runpath(program)) {
    for (const char* origin : {"$ORIGIN", "${ORIGIN}"})
      if (entry.rfind(origin, 0) == 0)
        folders.push_back((programDir.string() + entry.substr(std::strlen(origin))));
  }
  for (const fs::path& dir : host::componentSearchPath("", programDir, {}))
    if (fs::is_directory(dir)) folders.push_back(dir);
  for (fs::path& dir : folders) dir = dir.lexically_normal();
  return folders;
}

// The deepest folder holding all of them.
inline fs::path commonBase(const fs::path& start, const std::vector<fs::path>& paths) {
  fs::path base = start;
  for (const fs::path& p : paths)
    while (!p.lexically_relative(base).empty() && *p.lexically_relative(base).begin() == "..")
      base = base.parent_path();
  return base;
}

}  // namespace detail

class StagedProgram {
 public:
  explicit StagedProgram(const std::filesystem::path& program) : folder_("/tmp") {
    namespace fs = std::filesystem;
    const fs::path original = fs::canonical(program);
    const std::vector<fs::path> folders = detail::foldersOf(original);
    const fs::path base = detail::commonBase(original.parent_path(), folders);
    const fs::path staged = folder_.path() / original.lexically_relative(base);
    fs::create_directories(staged.parent_path());
    fs::copy_file(original, staged);
    path_ = staged.string();
    for (const fs::path& dir : folders) {
      // One folder may lie in another (lib/corvane in lib): what a copy made already stays.
      const fs::path copy = folder_.path() / dir.lexically_relative(base);
      fs::create_directories(copy);
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const fs::path to = copy / entry.path().lexically_relative(dir);
        if (fs::exists(fs::symlink_status(to))) continue;
        if (entry.is_symlink())
          fs::copy_symlink(entry.path(), to);
        else if (entry.is_directory())
          fs::create_directories(to);
        else
          fs::copy_file(entry.path(), to);
      }
    }
    stageSanitizerFiles();
    // Readable by everyone, whatever umask the tree was made under; what runs stays runnable.
    const fs::perms read = fs::perms::group_read | fs::perms::others_read;
    const fs::perms exec = fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(folder_.path(), read | exec, fs::perm_options::add);  // mkdtemp's is 0700
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (entry.is_symlink()) continue;
      const bool runs = entry.is_directory() ||
                        (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      fs::permissions(entry.path(), runs ? read | exec : read, fs::perm_options::add);
    }
  }

  // The copy of the program, and the folder of the whole copy.
  const std::string& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  // Variables to run it with: the sanitizers' options naming the staged files.
  const std::vector<std::pair<std::string, std::string>>& environment() const {
    return environment_;
  }

 private:
  // "suppressions=<file>" in a sanitizer's options names a file the program reads as it
  // starts, and cannot start without.
  void stageSanitizerFiles() {
    namespace fs = std::filesystem;
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* value = std::getenv(variable);
      if (!value) continue;
      std::string options = value, rewritten;
      bool changed = false;
      for (size_t from = 0; from <= options.size();) {
        const size_t colon = std::min(options.find(':', from), options.size());
        std::string option = options.substr(from, colon - from);
        const std::string key = "suppressions=";
        if (option.rfind(key, 0) == 0) {
          const fs::path copy = folder_.path() / (std::string(variable) + ".supp");
          fs::copy_file(option.substr(key.size()), copy);
          option = key + copy.string();
          changed = true;
        }
        rewritten += (rewritten.empty() ? "" : ":") + option;
        from = colon + 1;
      }
      if (changed) environment_.emplace_back(variable, rewritten);
    }
  }

  TempDir folder_;
  std::string path_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace corvane::testing
