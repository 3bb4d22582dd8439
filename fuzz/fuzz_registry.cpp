// SPDX-License-Identifier: MIT
// Registration files and the search path: a registration holding the input is read and searched
// for, and a search path is built from pieces of it. A registration must never name a library
// outside its folder, and a search path holds absolute folders only, each once.
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "automation/failure.h"
#include "fuzz/fuzz_support.h"
#include "host/registry.h"

namespace fs = std::filesystem;
using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "corvane-fuzz-registry-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  fuzzing::Input in(data, size);
  const std::string variable = in.text(96), program = in.text(48), install = in.text(48);
  const std::string progId = in.text(32);

  const auto dirs = host::componentSearchPath(variable, program, install);
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (!dirs[i].is_absolute()) std::abort();
    if (std::find(dirs.begin(), dirs.begin() + i, dirs[i]) != dirs.begin() + i) std::abort();
  }

  const fs::path file = folder / "Fuzz.component";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << in.rest();
  try {
    host::Registration reg = host::readRegistration(file);
    const fs::path library = reg.library.lexically_normal();
    if (library.parent_path().string().rfind(folder.string(), 0) != 0) std::abort();
  } catch (const Failure&) {
  }
  try {
    host::ComponentRegistry({folder}).find(progId);
  } catch (const Failure&) {
  }
  return 0;
}
