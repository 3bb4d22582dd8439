// SPDX-License-Identifier: MIT
#pragma once
// Creating a component by ProgID from its registered library.

#include <memory>
#include <string_view>

#include "automation/component.h"
#include "host/registry.h"

namespace corvane::host {

// Loads the registered library and asks its factory for the ProgID. Fails (Failure with
// kCannotCreateObject) naming what is missing: the registration, the library, its factory
// symbol, or the factory's willingness to create the ProgID.
std::unique_ptr<Component> createComponent(std::string_view progId,
                                           const ComponentRegistry& registry);
std::unique_ptr<Component> createComponent(std::string_view progId, const Registration& reg);
// An optional entry point of a registered library (for example kPortMapperSymbol), or null
// when the library cannot be loaded or lacks it.
void* findComponentSymbol(const Registration& reg, const char* symbol);

}  // namespace corvane::host
