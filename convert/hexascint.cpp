// SPDX-License-Identifier: MIT
#include "convert/hexascint.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "automation/names.h"
#include "control/xmcontrol_internal.h"
#include "convert/hex_pieces.h"

namespace corvane::modHexAscInt {
namespace {

// Positions and piece counts are 16-bit counters.
constexpr size_t kMaxChars = 32767;
constexpr size_t kMaxPieces = 32768;

constexpr char kHexDigits[] = "0123456789ABCDEF";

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

// Writes a text no longer than a bound known up front through a pointer: one size check for
// the whole text rather than one call per character. The text is cut to what was written
// when the writer goes.
class TextWriter {
 public:
  TextWriter(std::string& text, size_t longest) : text_(text) {
    text_.resize(longest);
    end_ = text_.data();
  }
  ~TextWriter() { text_.resize(static_cast<size_t>(end_ - text_.data())); }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void put(char c) { *end_++ = c; }
  // Items joined by single spaces: the separator goes before all but the first, so nothing is
  // left to trim.
  void separate() {
    if (end_ != text_.data()) put(' ');
  }
  // A byte has at most three digits.
  void putDecimal(unsigned value) {
    if (value >= 100) put(static_cast<char>('0' + value / 100));
    if (value >= 10) put(static_cast<char>('0' + value / 10 % 10));
    put(static_cast<char>('0' + value % 10));
  }
  void putHexByte(unsigned char byte) {
    put(kHexDigits[byte >> 4]);
    put(kHexDigits[byte & 0xF]);
  }

 private:
  std::string& text_;
  char* end_;
};

char displayChar(unsigned char byte) {
  return byte == 0 ? '.' : static_cast<char>(byte);
}

// Out of line, so that the visit of a good piece stays small enough to be inlined.
[[gnu::noinline]] void reportBadPiece(ResumeNext& step, std::string_view piece) {
  step([&] { detail::refusePiece(piece); });
}

// Reads the hex text argument and visits its good bytes; a bad piece is reported and handed
// on as nothing. Returns false (after one report) when the argument is refused as a whole.
// onText(text) comes first, with the text that is read.
template <class OnText, class OnByte, class OnBad>
bool readHexBytes(ResumeNext& step, const Variant& hexText, OnText&& onText, OnByte&& onByte,
                  OnBad&& onBad) {
  bool accepted = step([&] {
    TextArgument arg(hexText);
    std::string_view text = arg.view();
    if (text.size() >= kMaxPieces && spaceCount(text) + 1 > kMaxPieces)
      throw overflow("more than 32768 hex pieces");
    onText(text);
    forEachPiece(text, [&](std::string_view piece) {
      if (piece.empty()) return;
      if (int byte = pieceByteOrRefused(piece); byte >= 0) [[likely]] {
        onByte(static_cast<unsigned char>(byte));
      } else {
        reportBadPiece(step, piece);
        onBad();
      }
    });
  });
  return accepted;
}

// Reads a text argument within the character limit and builds the result from its bytes,
// at most charsPerByte characters for each.
template <class Build>
Variant convertText(const char* sourceText, const Variant& text, size_t charsPerByte,
                    Build&& build) {
  ResumeNext step = liveResumeNext(sourceText);
  // Built in place: the result is returned without a copy of its text.
  Variant result{std::string()};
  bool accepted = step([&] {
    TextArgument arg(text);
    std::string_view s = arg.view();
    if (s.size() > kMaxChars) throw overflow("text longer than 32767 characters");
    TextWriter writer(result.str(), s.size() * charsPerByte);
    build(s, writer);
  });
  if (!accepted) result = refused();
  return result;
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
  trim(out);
  return out;
}

}  // namespace

Variant Hex2Str(const Variant& hexText) {
  ResumeNext step = liveResumeNext(source::Hex2Str);
  Variant result{std::string()};
  std::optional<TextWriter> out;
  // One character for each piece, and a piece takes at least one character of the text.
  bool accepted = readHexBytes(
      step, hexText, [&](std::string_view text) { out.emplace(result.str(), text.size()); },
      [&](unsigned char byte) { out->put(displayChar(byte)); }, [&] { out->put('.'); });
  out.reset();
  if (accepted)
    trim(result.str());
  else
    result = refused();
  return result;
}

Variant Hex2Int(const Variant& hexText) {
  ResumeNext step = liveResumeNext(source::Hex2Int);
  Variant result{std::string()};
  std::optional<TextWriter> out;
  // A bad piece leaves no number behind, so the good ones stay in order and single-spaced.
  // A piece and its space give at most four characters from at least two (one for the last).
  bool accepted = readHexBytes(
      step, hexText, [&](std::string_view text) { out.emplace(result.str(), 2 * text.size() + 4); },
      [&](unsigned char byte) {
        out->separate();
        out->putDecimal(byte);
      },
      [] {});
  out.reset();
  if (!accepted) result = refused();
  return result;
}

Variant Message2Hex(const Variant& text) {
  // One character a call is what the port delivers: two digits, nothing to refuse or report.
  if (text.type() == VarType::Str && text.str().size() == 1) {
    auto byte = static_cast<unsigned char>(text.str()[0]);
    return Variant(std::string{kHexDigits[byte >> 4], kHexDigits[byte & 0xF]});
  }
  return convertText(source::Message2Hex, text, 3, [](std::string_view s, TextWriter& out) {
    for (char c : s) {
      out.separate();
      out.putHexByte(static_cast<unsigned char>(c));
    }
  });
}

Variant Message2String(const Variant& text) {
  Variant result =
      convertText(source::Message2String, text, 1, [](std::string_view s, TextWriter& out) {
        for (char c : s) out.put(displayChar(static_cast<unsigned char>(c)));
      });
  if (result.type() == VarType::Str) trim(result.str());
  return result;
}

Variant Message2Int(const Variant& text) {
  return convertText(source::Message2Int, text, 3, [](std::string_view s, TextWriter& out) {
    for (char c : s) out.putDecimal(static_cast<unsigned char>(c));
  });
}

Variant Int2HexSingle(int16_t value) {
  return Variant(hexOf(value));
}

Variant Int2StringSingle(int16_t value) {
  ResumeNext step = liveResumeNext(source::Int2StringSingle);
  std::string out;
  step([&] { out = charOf(value); });
  return Variant(std::move(out));
}

Variant Int2HexDelimated(int16_t value) {
  return Variant(hexOf(value));
}

Variant Int2StringDelimated(int16_t value) {
  ResumeNext step = liveResumeNext(source::Int2StringDelimated);
  std::string out = std::to_string(value);
  step([&] { out = charOf(value); });
  return Variant(std::move(out));
}

}  // namespace corvane::modHexAscInt
