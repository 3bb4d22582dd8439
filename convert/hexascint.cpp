#include "convert/hexascint.h"

#include <algorithm>
#include <string>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "convert/hex_pieces.h"

namespace corvane::modHexAscInt {

namespace {

constexpr size_t kLongestText = 32767;
constexpr size_t kMostPieces = 32768;

std::string trimSpaces(std::string s) {
  size_t last = s.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  s.resize(last + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// A variant's text, without a copy when it holds one.
const std::string& textRef(const Variant& v, std::string& scratch) {
  if (v.type() == VarType::Str) return v.str();
  scratch = textOf(v);
  return scratch;
}

// Reads a hex text piece by piece; a bad piece is reported and handed to onBad.
template <class Good, class Bad>
Variant readPieces(const Variant& hexText, const char* sourceText, Good onGood, Bad onBad) {
  try {
    std::string scratch;
    const std::string& text = textRef(hexText, scratch);
    size_t pieces = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
    if (pieces > kMostPieces) throw overflow("hex text has more than 32768 pieces");
    std::string out;
    out.reserve(pieces * 4);
    forEachPiece(text, [&](std::string_view piece) {
      if (piece.empty()) return;
      try {
        onGood(out, hexPieceValue(piece));
      } catch (const Failure& f) {
        reportOnLive(f, sourceText);
        onBad(out);
      }
    });
    return trimSpaces(std::move(out));
  } catch (const Failure& f) {
    reportOnLive(f, sourceText);
    return int16_t(-1);
  }
}

}  // namespace

Variant Hex2Str(const Variant& hexText) {
  return readPieces(
      hexText, source::Hex2Str,
      [](std::string& out, uint8_t b) { out += b == 0 ? '.' : static_cast<char>(b); },
      [](std::string& out) { out += '.'; });
}

Variant Hex2Int(const Variant& hexText) {
  return readPieces(
      hexText, source::Hex2Int,
      [](std::string& out, uint8_t b) {
        if (b >= 100) out += static_cast<char>('0' + b / 100);
        if (b >= 10) out += static_cast<char>('0' + b / 10 % 10);
        out += static_cast<char>('0' + b % 10);
        out += ' ';
      },
      [](std::string&) {});
}

Variant Message2Hex(const Variant& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  try {
    std::string scratch;
    const std::string& in = textRef(text, scratch);
    if (in.size() > kLongestText) throw overflow("text longer than 32767 characters");
    // Each code as two digits, one space between: nothing to trim.
    std::string out(in.empty() ? 0 : in.size() * 3 - 1, ' ');
    for (size_t i = 0; i < in.size(); ++i) {
      auto c = static_cast<unsigned char>(in[i]);
      out[3 * i] = kDigits[c >> 4];
      out[3 * i + 1] = kDigits[c & 15];
    }
    return out;
  } catch (const Failure& f) {
    reportOnLive(f, source::Message2Hex);
    return int16_t(-1);
  }
}

Variant Message2String(const Variant&) {
  throw notImplemented("Message2String");
}
Variant Message2Int(const Variant&) {
  throw notImplemented("Message2Int");
}
Variant Int2HexSingle(int16_t) {
  throw notImplemented("Int2HexSingle");
}
Variant Int2StringSingle(int16_t) {
  throw notImplemented("Int2StringSingle");
}
Variant Int2HexDelimated(int16_t) {
  throw notImplemented("Int2HexDelimated");
}
Variant Int2StringDelimated(int16_t) {
  throw notImplemented("Int2StringDelimated");
}

}  // namespace corvane::modHexAscInt
