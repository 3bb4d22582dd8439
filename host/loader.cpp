// SPDX-License-Identifier: MIT
#include "host/loader.h"

#include <dlfcn.h>

#include <string>

#include "automation/failure.h"

namespace corvane::host {

std::unique_ptr<Component> createComponent(std::string_view progId,
                                           const ComponentRegistry& registry) {
  return createComponent(progId, registry.find(progId));
}

std::unique_ptr<Component> createComponent(std::string_view progId, const Registration& reg) {
  const std::string id(progId);
  const std::string lib = reg.library.string();
  const std::string registered = " registered for ProgID \"" + id + "\" in " + reg.file.string();
  // Libraries stay loaded for the life of the process: their components, Qt types and
  // thread-local state must not disappear under the host.
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw Failure(kCannotCreateObject, "cannot load library " + lib + registered + ": " +
                                           (why ? why : "unknown reason"));
  }
  dlerror();
  auto factory = reinterpret_cast<ComponentFactory>(dlsym(handle, kComponentFactorySymbol));
  if (!factory)
    throw Failure(kCannotCreateObject,
                  "library " + lib + registered + " has no " + kComponentFactorySymbol);
  std::unique_ptr<Component> component(factory(id.c_str()));
  if (!component)
    throw Failure(kCannotCreateObject,
                  "library " + lib + registered + " does not create \"" + id + "\"");
  return component;
}

void* findComponentSymbol(const Registration& reg, const char* symbol) {
  // Loaded for good, as createComponent loads it; a second dlopen only counts a reference.
  void* handle = dlopen(reg.library.string().c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle ? dlsym(handle, symbol) : nullptr;
}

}  // namespace corvane::host
