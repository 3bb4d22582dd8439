// SPDX-License-Identifier: MIT
#include "automation/variant.h"

#include <ostream>

#include "automation/conversions.h"

namespace corvane {

// Compares, names and prints Variants by switching on their type. Equality needs matching types
// first and then looks only at the field that type uses; arrays compare element by element through
// this same operator. debugString starts from typeName and calls itself for array elements.
bool Variant::operator==(const Variant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null:
      return true;
    case VarType::I2:
    case VarType::I4:
    case VarType::Bool:
      // Bool compares raw values, so boolean(1) differs from Variant(true), which holds -1.
      return int_ == other.int_;
    case VarType::R8:
      return real_ == other.real_;
    case VarType::Str:
      return text_ == other.text_;
    case VarType::Array:
      return array() == other.array();
  }
  return false;
}

const std::vector<Variant>& Variant::noItems() {
  // The const array() returns a reference, so the empty list must outlive the call; all Variants
  // without items share it.
  static const std::vector<Variant> none;
  return none;
}

const char* typeName(VarType type) {
  switch (type) {
    case VarType::Empty:
      return "empty";
    case VarType::Null:
      return "null";
    case VarType::I2:
      return "i2";
    case VarType::I4:
      return "i4";
    case VarType::R8:
      return "r8";
    case VarType::Bool:
      return "bool";
    case VarType::Str:
      return "str";
    case VarType::Array:
      return "array";
  }
  return "?";
}

std::string debugString(const Variant& v) {
  std::string out = typeName(v.type());
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return out;
    case VarType::Str:
      return out + " \"" + v.str() + "\"";
    case VarType::Array: {
      out += " [";
      for (size_t i = 0; i < v.array().size(); ++i) {
        // The separator precedes each element but the first, as in: array [empty, str "a"].
        if (i) out += ", ";
        out += debugString(v.array()[i]);
      }
      return out + "]";
    }
    case VarType::Bool:
      // Prints the raw number, so a true value other than -1 can be told apart.
      return out + " " + std::to_string(v.boolRaw());
    default:
      return out + " " + textOf(v);
  }
}

}  // namespace corvane
