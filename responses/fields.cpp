// SPDX-License-Identifier: MIT
#include "responses/fields.h"

#include <algorithm>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "automation/names.h"
#include "control/xmcontrol_internal.h"
#include "convert/hex_pieces.h"
#include "convert/hexascint.h"

namespace corvane::modResponseFunctions {

namespace {

bool hasToken(const TokenList& tokens, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(tokens.size());
}

Failure missingToken(const TokenList& tokens, int64_t index) {
  return subscriptOutOfRange("no token " + std::to_string(index) + " in a frame of " +
                             std::to_string(tokens.size()));
}

}  // namespace

const std::string& tokenAt(const TokenList& tokens, int64_t index) {
  if (!hasToken(tokens, index)) throw missingToken(tokens, index);
  return tokens[static_cast<size_t>(index)];
}

double extractByteValue(const TokenList& tokens, int64_t dataOffset) {
  const std::string& token = tokenAt(tokens, dataOffset + kFirstDataToken);
  if (token.empty()) return 0.0;
  return modHexAscInt::hexPieceValue(token);
}

std::string extractDate(const TokenList& tokens, int64_t dataOffset) {
  const int64_t first = dataOffset + kFirstDataToken;
  return tokenAt(tokens, first) + "-" + tokenAt(tokens, first + 1) + "-" +
         tokenAt(tokens, first + 2) + tokenAt(tokens, first + 3);
}

Variant extractString(const TokenList& tokens, int16_t start, int32_t length, int32_t format,
                      int16_t checkOffset) {
  ResumeNext step = liveResumeNext(source::extractString);
  Variant result;
  // A missing availability byte resumes inside the test's body: the field counts as absent.
  if (checkOffset != -1 && step.test([&] { return extractByteValue(tokens, checkOffset) == 0; }))
    return Variant(int16_t{-1});

  std::string joined;
  if (length > 0)
    joined.reserve(static_cast<size_t>(std::min<int64_t>(length, std::ssize(tokens))) * 3);
  const int64_t first = int64_t{start} + kFirstDataToken;
  // A field running past a long stream of missing bytes is reported directly: one report per
  // byte as the resumed statement would give, without unwinding for each.
  for (int64_t i = 0; i < length; ++i) {
    if (hasToken(tokens, first + i)) {
      joined += tokens[static_cast<size_t>(first + i)];
      joined += ' ';
    } else {
      reportOnLive(missingToken(tokens, first + i), source::extractString);
    }
  }

  // The trimmed text of a conversion's result, read in place when it is a text.
  auto trimmedText = [](const Variant& v) {
    return std::string(trimmed(v.type() == VarType::Str ? std::string_view(v.str()) : textOf(v)));
  };
  step([&] {
    switch (format) {
      case String_Command:
        result = Variant(trimmedText(modHexAscInt::Hex2Str(Variant(std::move(joined)))));
        break;
      case INT_Command:
        result = Variant(trimmedText(modHexAscInt::Hex2Int(Variant(std::move(joined)))));
        break;
      default:
        result = Variant(std::string(trimmed(joined)));
        break;
    }
  });
  return result;
}

Variant extractCountedString(const TokenList& tokens, int16_t lengthOffset, int16_t checkOffset) {
  Variant count = extractString(tokens, lengthOffset, 1, INT_Command, -1);
  // The length byte is the empty last token or lies beyond the frame: there is no text to
  // read, and reading on would have no bound.
  std::optional<double> n = count.type() == VarType::Str ? parseNumber(count.str()) : std::nullopt;
  if (!n || *n < 0 || *n > 255) return Variant(std::string());
  return extractString(tokens, static_cast<int16_t>(lengthOffset + 1), static_cast<int32_t>(*n),
                       String_Command, checkOffset);
}

}  // namespace corvane::modResponseFunctions
