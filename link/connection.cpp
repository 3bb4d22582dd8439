// Opening and closing the port, and the OnComm handler.
#include "control/xmcontrol.h"

namespace corvane {

void XMControl::InitializeXM(int16_t&) {
  throw notImplemented("InitializeXM");
}
void XMControl::CloseXM() {
  throw notImplemented("CloseXM");
}
int16_t XMControl::isCommOpen(int16_t&) {
  throw notImplemented("isCommOpen");
}
void XMControl::onComm() {}

}  // namespace corvane
