// SPDX-License-Identifier: MIT
#pragma once
// The host's stored properties of a control; keys are matched without regard to case.

#include <map>
#include <string>
#include <string_view>

#include "automation/export.h"
#include "automation/variant.h"

namespace corvane {

class CORVANE_EXPORT PropertyBag {
 public:
  // The stored value, or the default when the key is absent.
  Variant read(std::string_view name, const Variant& defaultValue) const;
  // Stores the value; a value equal to its declared default is not stored.
  void write(std::string_view name, const Variant& value, const Variant& defaultValue);
  bool contains(std::string_view name) const;
  void remove(std::string_view name);

  struct Entry {
    std::string name;  // as last written
    Variant value;
  };
  const std::map<std::string, Entry>& entries() const { return entries_; }

 private:
  static std::string key(std::string_view name);
  std::map<std::string, Entry> entries_;
};

}  // namespace corvane
