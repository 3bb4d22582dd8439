// SPDX-License-Identifier: MIT
// Status indications and every reply no other handler claims: passed on without reading.
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;

namespace {

// The token list as hosts receive it: an array of texts, the empty last one included.
Variant tokenArray(const TokenList& tokens) {
  std::vector<Variant> items;
  items.reserve(tokens.size());
  for (const std::string& t : tokens) items.emplace_back(t);
  return Variant(std::move(items));
}

}  // namespace

void decodeActivationIndicated(TokenList) {
  raiseOnLive([](XMControlPrivate& c) { c.RaiseRespActivationIndicated(); });
}

void decodeDeactivationIndicated(TokenList) {
  raiseOnLive([](XMControlPrivate& c) { c.RaiseRespDeactivationIndicated(); });
}

void decodeFatalError(TokenList tokens) {
  Variant RespTemp2 = tokenArray(tokens);
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespFatalError(RespTemp2); });
}

void decodeUnknown(TokenList tokens) {
  Variant RespTemp2 = tokenArray(tokens);
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespUnknown(RespTemp2); });
}

}  // namespace corvane::modResponse
