// SPDX-License-Identifier: MIT
#pragma once
// The automation value: what crosses the control's interface and its events.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "automation/export.h"

namespace corvane {

enum class VarType { Empty, Null, I2, I4, R8, Bool, Str, Array };

class CORVANE_EXPORT Variant {
 public:
  Variant() = default;
  Variant(int16_t v) : type_(VarType::I2), int_(v) {}
  Variant(int32_t v) : type_(VarType::I4), int_(v) {}
  Variant(double v) : type_(VarType::R8), real_(v) {}
  Variant(bool v) : type_(VarType::Bool), int_(v ? -1 : 0) {}
  Variant(const std::string& v) : type_(VarType::Str), text_(v) {}
  Variant(std::string&& v) : type_(VarType::Str), text_(std::move(v)) {}
  Variant(const char* v) : type_(VarType::Str), text_(v) {}
  Variant(std::vector<Variant> v)
      : type_(VarType::Array), items_(std::make_unique<std::vector<Variant>>(std::move(v))) {}

  Variant(const Variant& other)
      : type_(other.type_),
        int_(other.int_),
        real_(other.real_),
        text_(other.text_),
        items_(copyItems(other)) {}
  Variant(Variant&&) noexcept = default;
  Variant& operator=(const Variant& other) {
    type_ = other.type_;
    int_ = other.int_;
    real_ = other.real_;
    text_ = other.text_;
    items_ = copyItems(other);
    return *this;
  }
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant() = default;

  static Variant null() {
    Variant v;
    v.type_ = VarType::Null;
    return v;
  }
  // A 16-bit boolean as it crossed the interface; True is -1 but any value can arrive.
  static Variant boolean(int16_t raw) {
    Variant v;
    v.type_ = VarType::Bool;
    v.int_ = raw;
    return v;
  }

  VarType type() const { return type_; }
  bool isEmpty() const { return type_ == VarType::Empty; }
  bool isNull() const { return type_ == VarType::Null; }
  bool isNumber() const {
    return type_ == VarType::I2 || type_ == VarType::I4 || type_ == VarType::R8 ||
           type_ == VarType::Bool;
  }

  int16_t i2() const { return static_cast<int16_t>(int_); }
  int32_t i4() const { return int_; }
  double r8() const { return real_; }
  int16_t boolRaw() const { return static_cast<int16_t>(int_); }
  const std::string& str() const { return text_; }
  std::string& str() { return text_; }
  const std::vector<Variant>& array() const { return items_ ? *items_ : noItems(); }
  std::vector<Variant>& array() {
    if (!items_) items_ = std::make_unique<std::vector<Variant>>();
    return *items_;
  }

  // Same type and same value.
  bool operator==(const Variant& other) const;

 private:
  VarType type_ = VarType::Empty;
  int32_t int_ = 0;
  double real_ = 0.0;
  std::string text_;
  // Values of every kind are made and dropped for each received byte; only an array pays for
  // its list.
  std::unique_ptr<std::vector<Variant>> items_;

  static const std::vector<Variant>& noItems();
  static std::unique_ptr<std::vector<Variant>> copyItems(const Variant& v) {
    return v.items_ ? std::make_unique<std::vector<Variant>>(*v.items_) : nullptr;
  }
};

// Short type names: empty, null, i2, i4, r8, bool, str, array.
CORVANE_EXPORT const char* typeName(VarType type);

// A readable form for test failures and logs.
CORVANE_EXPORT std::string debugString(const Variant& v);
// The same for GoogleTest's messages; here so that every test sees it. Inline, so that it is
// no part of the library's interface.
inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << debugString(v);
}

}  // namespace corvane
