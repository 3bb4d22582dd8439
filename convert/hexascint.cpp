#include "convert/hexascint.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "convert/hex_pieces.h"

namespace corvane::modHexAscInt {
namespace {

// Positions and piece counts are 16-bit counters.
constexpr size_t kMaxChars = 32767;
constexpr size_t kMaxPieces = 32768;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// These routines run for every received byte: the reporter captures only the (static) source
// text, so that setting up the handler costs no allocation.
ResumeNext handlerFor(const char* sourceText) {
  return ResumeNext([sourceText](const Failure& f) { reportOnLive(f, sourceText); });
}

Variant refused() {
  return Variant(int16_t{-1});
}

// The argument read as text; a text is looked at in place rather than copied.
class TextArgument {
 public:
  // Fails like the text form does (Null, array).
  explicit TextArgument(const Variant& v) {
    if (v.type() == VarType::Str) {
      view_ = v.str();
    } else {
      owned_ = textOf(v);
      view_ = owned_;
    }
  }
  TextArgument(const TextArgument&) = delete;
  TextArgument& operator=(const TextArgument&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

void trimSpaces(std::string& s) {
  size_t e = s.find_last_not_of(' ');
  if (e == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(e + 1);
  s.erase(0, s.find_first_not_of(' '));
}

void appendDecimal(std::string& out, unsigned value) {
  char buf[4];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  out.append(p, buf + sizeof buf);
}

void appendHexByte(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

char displayChar(unsigned char byte) {
  return byte == 0 ? '.' : static_cast<char>(byte);
}

// Reads the hex text argument and visits its good bytes; a bad piece is reported and handed
// on as nothing. Returns false (after one report) when the argument is refused as a whole.
template <class OnByte, class OnBad>
bool readHexBytes(ResumeNext& step, const Variant& hexText, OnByte&& onByte, OnBad&& onBad) {
  bool accepted = step([&] {
    TextArgument arg(hexText);
    std::string_view text = arg.view();
    if (static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1 > kMaxPieces)
      throw overflow("more than 32768 hex pieces");
    forEachPiece(text, [&](std::string_view piece) {
      if (piece.empty()) return;
      unsigned char byte = 0;
      if (step([&] { byte = hexPieceValue(piece); }))
        onByte(byte);
      else
        onBad();
    });
  });
  return accepted;
}

// Reads a text argument within the character limit and builds the result from its bytes.
template <class Build>
Variant convertText(const char* sourceText, const Variant& text, Build&& build) {
  ResumeNext step = handlerFor(sourceText);
  std::string out;
  bool accepted = step([&] {
    TextArgument arg(text);
    std::string_view s = arg.view();
    if (s.size() > kMaxChars) throw overflow("text longer than 32767 characters");
    build(s, out);
  });
  if (!accepted) return refused();
  return Variant(std::move(out));
}

std::string hexOf(int16_t value) {
  // Negative values show their 16-bit two's complement.
  auto u = static_cast<uint16_t>(value);
  std::string out;
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned digit = (u >> shift) & 0xF;
    if (digit || started || shift <= 4) {
      out += kHexDigits[digit];
      started = true;
    }
  }
  return out;
}

// The one-character text of a byte value; other values fail.
std::string charOf(int16_t value) {
  if (value < 0 || value > 255)
    throw invalidCall("no character has the code " + std::to_string(value));
  std::string out(1, displayChar(static_cast<unsigned char>(value)));
  trimSpaces(out);
  return out;
}

}  // namespace

Variant Hex2Str(const Variant& hexText) {
  ResumeNext step = handlerFor(source::Hex2Str);
  std::string out;
  if (hexText.type() == VarType::Str) out.reserve(hexText.str().size() / 3 + 1);
  bool accepted = readHexBytes(
      step, hexText, [&](unsigned char byte) { out += displayChar(byte); }, [&] { out += '.'; });
  if (!accepted) return refused();
  trimSpaces(out);
  return Variant(std::move(out));
}

Variant Hex2Int(const Variant& hexText) {
  ResumeNext step = handlerFor(source::Hex2Int);
  std::string out;
  if (hexText.type() == VarType::Str) out.reserve(hexText.str().size() + 1);
  // A bad piece leaves no number behind, so the good ones stay in order and single-spaced.
  bool accepted = readHexBytes(
      step, hexText,
      [&](unsigned char byte) {
        appendDecimal(out, byte);
        out += ' ';
      },
      [] {});
  if (!accepted) return refused();
  trimSpaces(out);
  return Variant(std::move(out));
}

Variant Message2Hex(const Variant& text) {
  return convertText(source::Message2Hex, text, [](std::string_view s, std::string& out) {
    out.reserve(s.size() * 3);
    for (char c : s) {
      appendHexByte(out, static_cast<unsigned char>(c));
      out += ' ';
    }
    trimSpaces(out);
  });
}

Variant Message2String(const Variant& text) {
  return convertText(source::Message2String, text, [](std::string_view s, std::string& out) {
    out.reserve(s.size());
    for (char c : s) out += displayChar(static_cast<unsigned char>(c));
    trimSpaces(out);
  });
}

Variant Message2Int(const Variant& text) {
  return convertText(source::Message2Int, text, [](std::string_view s, std::string& out) {
    out.reserve(s.size() * 3);
    for (char c : s) appendDecimal(out, static_cast<unsigned char>(c));
  });
}

Variant Int2HexSingle(int16_t value) {
  return Variant(hexOf(value));
}

Variant Int2StringSingle(int16_t value) {
  ResumeNext step = handlerFor(source::Int2StringSingle);
  std::string out;
  step([&] { out = charOf(value); });
  return Variant(std::move(out));
}

Variant Int2HexDelimated(int16_t value) {
  return Variant(hexOf(value));
}

Variant Int2StringDelimated(int16_t value) {
  ResumeNext step = handlerFor(source::Int2StringDelimated);
  std::string out = std::to_string(value);
  step([&] { out = charOf(value); });
  return Variant(std::move(out));
}

}  // namespace corvane::modHexAscInt
