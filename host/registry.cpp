// SPDX-License-Identifier: MIT
#include "host/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include "automation/component.h"
#include "automation/events.h"
#include "automation/failure.h"
#include "automation/names.h"

#ifndef CORVANE_INSTALL_COMPONENT_DIR
#define CORVANE_INSTALL_COMPONENT_DIR ""
#endif
#ifndef CORVANE_INSTALL_LIBDIR
#define CORVANE_INSTALL_LIBDIR "lib"
#endif
#ifndef CORVANE_COMPONENT_SUBDIR
#define CORVANE_COMPONENT_SUBDIR "corvane/0"
#endif

namespace fs = std::filesystem;

namespace corvane::host {
namespace {

Failure refused(const fs::path& file, const std::string& why) {
  return Failure(kCannotCreateObject, "registration " + file.string() + ": " + why);
}

bool isInside(const fs::path& inner, const fs::path& folder) {
  auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return f == folder.end();
}

// The library of a registration, which must stay inside the registration's folder.
fs::path libraryInFolder(const fs::path& file, const std::string& name) {
  const fs::path relative(name);
  if (relative.is_absolute())
    throw refused(file, "library \"" + name + "\" is an absolute path; refused");
  for (const fs::path& part : relative)
    if (part == "..")
      throw refused(file, "library \"" + name + "\" leaves the registration's folder; refused");
  const fs::path folder = file.parent_path();
  const fs::path library = (folder / relative).lexically_normal();
  // A link inside the folder may still point elsewhere.
  std::error_code ec;
  if (fs::exists(library, ec)) {
    const fs::path realFolder = fs::canonical(folder, ec);
    const fs::path realLibrary = fs::canonical(library, ec);
    if (ec || !isInside(realLibrary, realFolder))
      throw refused(file, "library \"" + name + "\" resolves outside the registration's folder; " +
                              "refused");
  }
  return library;
}

fs::path programDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// The folder of the libCorvane this host is linked with, if it is (an early-bound host): an
// installed library lies beside its registration, under whatever prefix it was installed;
// the loader may have found it through its link in the libdir.
fs::path linkedLibraryDir() {
  void* factory = dlsym(RTLD_DEFAULT, kComponentFactorySymbol);
  Dl_info info{};
  if (!factory || dladdr(factory, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  const fs::path library = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path(info.dli_fname).parent_path() : library.parent_path();
}

// The component folders of the loader's search path for this program: <dir>/corvane for
// each folder the loader looks in for its libraries (the program's runpath, the system's
// folders). A host built against an installation carries its libdir in the runpath and so
// finds that installation wherever it lies. The loader itself leaves out what it would not
// trust, such as LD_LIBRARY_PATH in a set-user-ID program.
std::vector<fs::path> loaderComponentDirs() {
  std::vector<fs::path> dirs;
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (!self) return dirs;
  Dl_serinfo size{};
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0)
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        if (const char* name = info->dls_serpath[i].dls_name; name && *name == '/')
          dirs.push_back(fs::path(name) / CORVANE_COMPONENT_SUBDIR);
  }
  dlclose(self);
  return dirs;
}

// Closes a descriptor however the reading ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The text of a registration file. A searched folder is outside input: a FIFO there would
// block open() for good and a link to a device would be read without end, so the file is
// opened without blocking, must be a regular file and is read up to the size limit only.
std::string registrationText(const fs::path& file) {
  const Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (d.fd < 0) throw refused(file, std::string("cannot be read: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(d.fd, &info) != 0)
    throw refused(file, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw refused(file, "is not a regular file; refused");
  if (info.st_size > static_cast<off_t>(kRegistrationSizeLimit))
    throw refused(file,
                  "is larger than " + std::to_string(kRegistrationSizeLimit) + " bytes; refused");
  std::string text(kRegistrationSizeLimit + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(d.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw refused(file, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // It may have grown since fstat.
  if (got > kRegistrationSizeLimit)
    throw refused(file,
                  "is larger than " + std::to_string(kRegistrationSizeLimit) + " bytes; refused");
  text.resize(got);
  return text;
}

}  // namespace

Registration readRegistration(const fs::path& file) {
  std::istringstream in(registrationText(file));
  Registration reg;
  reg.file = file;
  std::string libraryName;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string_view text = trimmed(line, " \t\r");
    if (text.empty() || text.front() == '#') continue;
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
      throw refused(file, "line " + std::to_string(number) + " is not key=value");
    const std::string_view key = trimmed(text.substr(0, eq), " \t\r");
    const std::string value(trimmed(text.substr(eq + 1), " \t\r"));
    if (key == "progid")
      reg.progId = value;
    else if (key == "library")
      libraryName = value;
    // Other keys are left for later versions.
  }
  if (reg.progId.empty()) throw refused(file, "names no progid");
  if (libraryName.empty()) throw refused(file, "names no library");
  reg.library = libraryInFolder(file, libraryName);
  return reg;
}

std::vector<fs::path> componentSearchPath(std::string_view componentPathVariable,
                                          const fs::path& programDir, const fs::path& installDir) {
  std::vector<fs::path> dirs;
  auto add = [&](const fs::path& dir) {
    if (dir.empty() || !dir.is_absolute()) return;
    const fs::path normal = dir.lexically_normal();
    if (std::find(dirs.begin(), dirs.end(), normal) == dirs.end()) dirs.push_back(normal);
  };
  while (!componentPathVariable.empty()) {
    const auto colon = componentPathVariable.find(':');
    add(fs::path(componentPathVariable.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    componentPathVariable.remove_prefix(colon + 1);
  }
  if (!programDir.empty()) {
    add(programDir / ".." / "lib" / CORVANE_COMPONENT_SUBDIR);
    add(programDir / ".." / CORVANE_INSTALL_LIBDIR / CORVANE_COMPONENT_SUBDIR);
  }
  add(installDir);
  return dirs;
}

ComponentRegistry ComponentRegistry::standard() {
  const char* variable = std::getenv(std::string(kComponentPathVariable).c_str());
  std::vector<fs::path> dirs =
      componentSearchPath(variable ? variable : "", programDir(), linkedLibraryDir());
  std::vector<fs::path> later = loaderComponentDirs();
  later.push_back(CORVANE_INSTALL_COMPONENT_DIR);
  for (const fs::path& each : later)
    for (const fs::path& dir : componentSearchPath("", {}, each))
      if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  return ComponentRegistry(std::move(dirs));
}

Registration ComponentRegistry::find(std::string_view progId) const {
  std::string refusals;
  for (const fs::path& dir : searchPath_) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.path().extension() == kRegistrationSuffix) files.push_back(entry.path());
    // A folder that is not there is normal; one that is there but cannot be listed is told.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      refusals += "; folder " + dir.string() + " cannot be read: " + ec.message();
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      try {
        Registration reg = readRegistration(file);
        if (sameName(reg.progId, progId)) return reg;
      } catch (const Failure& f) {
        refusals += "; " + f.description();
      }
    }
  }
  std::string searched;
  for (const fs::path& dir : searchPath_) searched += (searched.empty() ? "" : ":") + dir.string();
  throw Failure(kCannotCreateObject,
                "ProgID \"" + std::string(progId) + "\" is not registered (searched " +
                    (searched.empty() ? "nothing" : searched) + ")" + refusals);
}

}  // namespace corvane::host
