// SPDX-License-Identifier: MIT
// The extended signal quality reply: levels, flags, bit error rates, carrier-to-noise and
// gain control, read by token index (offset + 4).
#include <array>
#include <cmath>
#include <cstdlib>

#include "automation/conversions.h"
#include "convert/hex_pieces.h"
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::tokenAt;

namespace {

constexpr double kSatelliteErrorScale = 5440;
constexpr double kTerrestrialErrorScale = 6800;
constexpr double kCarrierToNoiseStep = 0.25;
constexpr double kGainOffset = 256;

// A byte's value as hosts would get it: Convert to decimal text, read as a number.
double valueAt(const TokenList& tokens, int index) {
  const std::string& token = tokenAt(tokens, index);
  XMControl* control = gXMControl;
  if (!control) return 0;  // no conversion: the empty result reads as 0
  // A token that is one good hex piece converts, without a report, to its byte's decimal
  // text, which reads back as the byte: taken directly. Every other token (empty, bad, or
  // holding spaces) goes through Convert for its reports and its reading.
  if (int byte = modHexAscInt::pieceByteOrRefused(token); byte >= 0) return byte;
  Variant message(token);
  int32_t from = Hex_Command;
  int32_t to = INT_Command;
  int16_t delimited = 0;
  return leadingNumber(textOf(control->Convert(message, from, to, delimited)));
}

double roundToWhole(double x) {
  return roundHalfEven(x);
}

double roundToTenth(double x) {
  return roundHalfEven(x * 10) / 10;
}

// "###.0": no leading zero, exactly one decimal digit.
std::string tenthsText(double x) {
  long long tenths = std::llround(x * 10);
  std::string sign = tenths < 0 ? "-" : "";
  tenths = std::llabs(tenths);
  long long whole = tenths / 10;
  return sign + (whole == 0 ? "" : std::to_string(whole)) + "." + std::to_string(tenths % 10);
}

Variant signalLevel(double level) {
  if (level == 0) return Variant("None");
  if (level == 1) return Variant("Poor");
  if (level == 2) return Variant("Good");
  if (level == 3) return Variant("Great");
  return Variant(formatDouble(level));
}

Variant yesNo(double flag) {
  return Variant(flag == 1 ? "Yes" : "No");
}

// The three values of one bit error rate: percentage, raw value, rate as percent text.
struct ErrorRate {
  Variant percentage, value, percentText;
};

ErrorRate errorRate(const TokenList& tokens, int highIndex, double scale) {
  double b = valueAt(tokens, highIndex) * 256 + valueAt(tokens, highIndex + 1);
  double e = b / scale * 100;
  return {Variant(100 - roundToWhole(e)), Variant(b), Variant(tenthsText(roundToTenth(e)) + "%")};
}

Variant carrierToNoise(double value) {
  return Variant(tenthsText(roundToTenth(value * kCarrierToNoiseStep)));
}

}  // namespace

void decodeExtendedSignalQuality(TokenList tokens) {
  Variant SignalStatus = signalLevel(valueAt(tokens, 7));
  Variant AntannaStatus(valueAt(tokens, 8) == 3 ? "Connected" : "Not Connected");
  Variant Sat1Demod = yesNo(valueAt(tokens, 10));
  Variant Sat2Demod = yesNo(valueAt(tokens, 11));
  Variant TerDemod = yesNo(valueAt(tokens, 12));
  Variant Sat1TDM = yesNo(valueAt(tokens, 13));
  Variant Sat2TDM = yesNo(valueAt(tokens, 14));
  Variant TerTDM = yesNo(valueAt(tokens, 15));
  ErrorRate sat1 = errorRate(tokens, 16, kSatelliteErrorScale);
  ErrorRate sat2 = errorRate(tokens, 18, kSatelliteErrorScale);
  ErrorRate ter = errorRate(tokens, 20, kTerrestrialErrorScale);
  Variant Sat1CN = carrierToNoise(valueAt(tokens, 28));
  Variant Sat2CN = carrierToNoise(valueAt(tokens, 29));
  Variant SatAGC(valueAt(tokens, 26) - kGainOffset);
  Variant TerAGC(valueAt(tokens, 27) - kGainOffset);

  std::array<Variant*, 21> values = {&SignalStatus, &AntannaStatus,    &Sat1Demod,
                                     &Sat2Demod,    &TerDemod,         &Sat1TDM,
                                     &Sat2TDM,      &TerTDM,           &sat1.percentage,
                                     &sat1.value,   &sat1.percentText, &sat2.percentage,
                                     &sat2.value,   &sat2.percentText, &ter.percentage,
                                     &ter.value,    &ter.percentText,  &Sat1CN,
                                     &Sat2CN,       &SatAGC,           &TerAGC};
  raiseOnLive([&](XMControl& c) { c.RaiseRespExtendedSignalQuality(values); });
}

}  // namespace corvane::modResponse
