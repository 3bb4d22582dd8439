// SPDX-License-Identifier: MIT
// The extended signal quality reply: levels, flags, bit error rates, carrier-to-noise and
// gain control.
#include <array>
#include <cmath>
#include <cstdlib>

#include "automation/conversions.h"
#include "convert/hex_pieces.h"
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;

namespace {

constexpr double kSatelliteErrorScale = 5440;
constexpr double kTerrestrialErrorScale = 6800;
constexpr double kCarrierToNoiseStep = 0.25;
constexpr double kGainOffset = 256;

constexpr struct {
  int signal = 2;
  int antenna = 3;
  int sat1Demod = 5;
  int sat2Demod = 6;
  int terDemod = 7;
  int sat1TDM = 8;
  int sat2TDM = 9;
  int terTDM = 10;
  int sat1BER = 11;  // two bytes, high first
  int sat2BER = 13;
  int terBER = 15;
  int satAGC = 21;
  int terAGC = 22;
  int sat1CN = 23;
  int sat2CN = 24;
} kSignalQuality;

// A byte's value as hosts would get it: Convert to decimal text, read as a number.
double valueAt(const TokenList& tokens, int dataOffset) {
  const std::string& token = rawToken(tokens, dataOffset);
  if (!gXMControl.control()) return 0;  // no conversion: the empty result reads as 0
  // A token that is one good hex piece converts, without a report, to its byte's decimal
  // text, which reads back as the byte: taken directly. Every other token (empty, bad, or
  // holding spaces) goes through Convert for its reports and its reading.
  if (int byte = modHexAscInt::pieceByteOrRefused(token); byte >= 0) return byte;
  return leadingNumber(textOf(convertedToDecimal(token)));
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

ErrorRate errorRate(const TokenList& tokens, int high, double scale) {
  double b = valueAt(tokens, high) * 256 + valueAt(tokens, high + 1);
  double e = b / scale * 100;
  return {Variant(100 - roundToWhole(e)), Variant(b), Variant(tenthsText(roundToTenth(e)) + "%")};
}

Variant carrierToNoise(double value) {
  return Variant(tenthsText(roundToTenth(value * kCarrierToNoiseStep)));
}

}  // namespace

void decodeExtendedSignalQuality(TokenList tokens) {
  const auto& at = kSignalQuality;
  Variant SignalStatus = signalLevel(valueAt(tokens, at.signal));
  Variant AntannaStatus(valueAt(tokens, at.antenna) == 3 ? "Connected" : "Not Connected");
  Variant Sat1Demod = yesNo(valueAt(tokens, at.sat1Demod));
  Variant Sat2Demod = yesNo(valueAt(tokens, at.sat2Demod));
  Variant TerDemod = yesNo(valueAt(tokens, at.terDemod));
  Variant Sat1TDM = yesNo(valueAt(tokens, at.sat1TDM));
  Variant Sat2TDM = yesNo(valueAt(tokens, at.sat2TDM));
  Variant TerTDM = yesNo(valueAt(tokens, at.terTDM));
  ErrorRate sat1 = errorRate(tokens, at.sat1BER, kSatelliteErrorScale);
  ErrorRate sat2 = errorRate(tokens, at.sat2BER, kSatelliteErrorScale);
  ErrorRate ter = errorRate(tokens, at.terBER, kTerrestrialErrorScale);
  Variant Sat1CN = carrierToNoise(valueAt(tokens, at.sat1CN));
  Variant Sat2CN = carrierToNoise(valueAt(tokens, at.sat2CN));
  Variant SatAGC(valueAt(tokens, at.satAGC) - kGainOffset);
  Variant TerAGC(valueAt(tokens, at.terAGC) - kGainOffset);

  std::array<Variant*, 21> values = {&SignalStatus, &AntannaStatus,    &Sat1Demod,
                                     &Sat2Demod,    &TerDemod,         &Sat1TDM,
                                     &Sat2TDM,      &TerTDM,           &sat1.percentage,
                                     &sat1.value,   &sat1.percentText, &sat2.percentage,
                                     &sat2.value,   &sat2.percentText, &ter.percentage,
                                     &ter.value,    &ter.percentText,  &Sat1CN,
                                     &Sat2CN,       &SatAGC,           &TerAGC};
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespExtendedSignalQuality(values); });
}

}  // namespace corvane::modResponse
