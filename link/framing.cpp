#include "link/framing.h"

#include "automation/failure.h"

namespace corvane::modHexAscInt {

std::string Hex2Frame(const std::string&) {
  throw notImplemented("Hex2Frame");
}
std::string Hex2Raw(const std::string&) {
  throw notImplemented("Hex2Raw");
}

}  // namespace corvane::modHexAscInt
