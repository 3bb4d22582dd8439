// SPDX-License-Identifier: MIT
#include "automation/property_bag.h"

#include "automation/names.h"

namespace corvane {

// Stores entries under their lower-cased names, so each lookup has to go through key(), while
// Entry keeps the spelling last written. A missing entry means the default, which read takes from
// its caller.
std::string PropertyBag::key(std::string_view name) {
  return lowerCase(name);
}

Variant PropertyBag::read(std::string_view name, const Variant& defaultValue) const {
  auto it = entries_.find(key(name));
  return it == entries_.end() ? defaultValue : it->second.value;
}

void PropertyBag::write(std::string_view name, const Variant& value, const Variant& defaultValue) {
  // Equality includes the type: an I2 of 1 is stored even if the default is an I4 of 1.
  if (value == defaultValue) {
    entries_.erase(key(name));
    return;
  }
  entries_[key(name)] = Entry{std::string(name), value};
}

bool PropertyBag::contains(std::string_view name) const {
  return entries_.count(key(name)) > 0;
}

void PropertyBag::remove(std::string_view name) {
  entries_.erase(key(name));
}

}  // namespace corvane
