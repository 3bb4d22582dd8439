// SPDX-License-Identifier: MIT
#include "automation/conversions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "automation/c_numbers.h"
#include "automation/failure.h"
#include "automation/names.h"

namespace corvane {
namespace {

// Converts Variants to numbers, text and Booleans, and throws when a value has no such form.
// Numeric conversions meet in numberOf, which picks by the stored type and hands text to
// parseNumber; the integer targets then round half to even and check the range. Text goes the
// other way through textOf and formatDouble. leadingI2 chains both directions: value to text,
// leading number of that text, then 16 bits. The functions share no state, so they can be called
// in any order.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A number that must fit [lo, hi] after rounding half to even.
int64_t roundedInRange(double x, double lo, double hi) {
  if (std::isnan(x)) throw overflow("not a number");
  double r = roundHalfEven(x);
  // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 becomes 32768 and
  // overflows. It must come before the cast, because casting a double the integer type cannot hold
  // is undefined.
  if (!(r >= lo && r <= hi)) throw overflow();
  return static_cast<int64_t>(r);
}

double numberOf(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return 0.0;
    case VarType::Null:
      throw invalidUseOfNull();
    case VarType::I2:
    case VarType::I4:
      return v.i4();
    case VarType::Bool:
      return v.boolRaw();
    case VarType::R8:
      return v.r8();
    case VarType::Str: {
      // Text that is no number gives nothing here and becomes a type mismatch; a number too large
      // for a double throws overflow inside parseNumber. Empty text is therefore a mismatch,
      // although an Empty value counts as 0.
      if (auto n = parseNumber(v.str())) return *n;
      throw typeMismatch("\"" + v.str().substr(0, 40) + "\" is not a number");
    }
    case VarType::Array:
      throw typeMismatch("an array is not a number");
  }
  throw typeMismatch();
}

// "&H" hexadecimal or "&O" octal text, as the automation conversions read it: a value that
// fits 16 bits is a 16-bit integer (so &HFFFF is -1), one that fits 32 bits a 32-bit one.
std::optional<double> radixNumber(std::string_view body) {
  // The prefix needs at least one digit after it, so "&H" alone is refused.
  if (body.size() < 3) return std::nullopt;
  const int radix = (body[1] == 'H' || body[1] == 'h')   ? 16
                    : (body[1] == 'O' || body[1] == 'o') ? 8
                                                         : 0;
  if (!radix) return std::nullopt;
  uint64_t value = 0;
  for (char c : body.substr(2)) {
    // A character that is no hex digit gets the radix itself as its value, so the one test below
    // refuses it along with digits too large for octal, such as the 8 in "&O8".
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : radix;
    if (d >= radix) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    // Checking after each digit keeps the value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // The width follows the value, not the digit count: &HFFFF is 65535 and becomes -1, while
  // &H10000 takes the 32-bit path and stays 65536.
  if (value <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(value));
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

double roundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  double f = std::floor(x);
  double diff = x - f;
  // Comparing the distance to the floor, not adding 0.5 first, keeps 0.49999999999999994 at 0; the
  // sum would round up to 1.
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  // An exact half takes the floor if that is even, else the next integer: 2.5 has floor 2 and
  // gives 2, -2.5 has floor -3 and gives -2.
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

std::string formatDouble(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0.0, so it loses its sign here.
  if (x == 0.0) return "0";
  std::string s = formatGeneral(x, 15);
  // Drop the trailing zeros of the mantissa and a bare point, as the automation text form does.
  auto epos = s.find('E');
  std::string mantissa = s.substr(0, epos);
  std::string exponent = epos == std::string::npos ? "" : s.substr(epos);
  // Without a point the zeros are part of the number: stripping "100" would leave "1".
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  if (!exponent.empty()) {
    // Exponents have two digits at least, as in "1E-05" and "1E+20", and no more zeros.
    std::string sign = exponent.substr(1, 1);
    std::string digits = exponent.substr(2);
    while (digits.size() > 2 && digits.front() == '0') digits.erase(0, 1);
    exponent = "E" + sign + digits;
  }
  return mantissa + exponent;
}

std::string textOf(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return {};
    case VarType::Null:
      throw invalidUseOfNull();
    case VarType::I2:
    case VarType::I4:
      return std::to_string(v.i4());
    case VarType::R8:
      return formatDouble(v.r8());
    case VarType::Bool:
      return v.boolRaw() ? "True" : "False";
    case VarType::Str:
      return v.str();
    case VarType::Array:
      throw typeMismatch("an array has no text form");
  }
  throw typeMismatch();
}

double leadingNumber(std::string_view text) {
  std::string digits;
  bool sawDigit = false, sawPoint = false, sawSign = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '+' || c == '-') {
      // A sign counts only before any digit or point, so "--4" stops at the second sign with no
      // digit read and gives 0.
      if (sawSign || sawDigit || sawPoint) break;
      sawSign = true;
      digits += c;
    } else if (c == '.') {
      if (sawPoint) break;
      sawPoint = true;
      digits += c;
    } else if (c >= '0' && c <= '9') {
      sawDigit = true;
      digits += c;
    } else {
      break;
    }
  }
  if (!sawDigit) return 0.0;
  return strtodC(digits.c_str(), nullptr);
}

std::optional<double> parseNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  if (b == e) return std::nullopt;
  std::string body(text.substr(b, e - b));
  // Only an unsigned prefix gets here; "-&H1" falls through to the decimal scan and is refused for
  // lack of a digit.
  if (body[0] == '&') return radixNumber(body);
  // Otherwise plain decimal numbers only: no words such as "inf" or "nan".
  size_t i = 0;
  if (body[i] == '+' || body[i] == '-') ++i;
  bool digit = false;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, digit = true;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, digit = true;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (!digit) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    size_t start = j;
    while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j]))) ++j;
    if (j == start) return std::nullopt;
    i = j;
  }
  // The syntax is settled before the range, so "1e400x" is no number at all, while "1e400"
  // overflows below.
  if (i != body.size()) return std::nullopt;
  double n = strtodC(body.c_str(), nullptr);
  if (!std::isfinite(n))
    throw overflow("\"" + body.substr(0, 40) + "\" is beyond a double's range");
  return n;
}

int16_t toI2(const Variant& v) {
  if (v.type() == VarType::I2 || v.type() == VarType::Bool) return v.i2();
  return static_cast<int16_t>(roundedInRange(numberOf(v), -32768.0, 32767.0));
}

int32_t toI4(const Variant& v) {
  if (v.type() == VarType::I2 || v.type() == VarType::I4 || v.type() == VarType::Bool)
    return v.i4();
  return static_cast<int32_t>(roundedInRange(numberOf(v), -2147483648.0, 2147483647.0));
}

double toR8(const Variant& v) {
  return numberOf(v);
}

int16_t toBool(const Variant& v) {
  switch (v.type()) {
    case VarType::Bool:
      return v.boolRaw();
    case VarType::Str: {
      std::string s = lowerCase(v.str());
      size_t b = s.find_first_not_of(" \t");
      size_t e = s.find_last_not_of(" \t");
      // Text of blanks alone becomes empty, matches neither word and then fails in numberOf as a
      // mismatch.
      s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
      if (s == "true") return -1;
      if (s == "false") return 0;
      return numberOf(v) != 0.0 ? -1 : 0;
    }
    default:
      return numberOf(v) != 0.0 ? -1 : 0;
  }
}

int16_t leadingI2(const Variant& v) {
  return toI2(Variant(leadingNumber(textOf(v))));
}

std::optional<int> compareValues(const Variant& a, const Variant& b) {
  // Null has to be handled before numberOf, which would throw on it.
  if (a.isNull() || b.isNull()) return std::nullopt;
  if (a.type() == VarType::Str && b.type() == VarType::Str) {
    // Two texts are compared by character even if both look numeric, so "10" sorts before "9".
    int c = a.str().compare(b.str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  double x = numberOf(a), y = numberOf(b);
  if (std::isnan(x) || std::isnan(y)) throw typeMismatch("not a number");
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace corvane
