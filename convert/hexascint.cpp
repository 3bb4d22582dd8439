#include "convert/hexascint.h"

#include "automation/failure.h"

namespace corvane::modHexAscInt {

Variant Hex2Str(const Variant&) {
  throw notImplemented("Hex2Str");
}
Variant Hex2Int(const Variant&) {
  throw notImplemented("Hex2Int");
}
Variant Message2Hex(const Variant&) {
  throw notImplemented("Message2Hex");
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
