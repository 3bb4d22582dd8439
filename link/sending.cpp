// Framing and sending.
#include "control/xmcontrol.h"

namespace corvane {

void XMControl::SendCommand(std::string&) {
  throw notImplemented("SendCommand");
}
void XMControl::SendRawCommandWithHeadAndTailAsHex(std::string&) {
  throw notImplemented("SendRawCommandWithHeadAndTailAsHex");
}
void XMControl::SendRawCommand(std::string&) {
  throw notImplemented("SendRawCommand");
}
void XMControl::SendRawCommandWithOutHeadAndTailAsHex(std::string&) {
  throw notImplemented("SendRawCommandWithOutHeadAndTailAsHex");
}

}  // namespace corvane
