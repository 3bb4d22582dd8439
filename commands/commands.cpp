// The radio commands.
#include "control/xmcontrol.h"

namespace corvane {

void XMControl::PowerUpXM(int16_t&, int16_t&, int16_t&, int16_t&, int16_t&) {
  throw notImplemented("PowerUpXM");
}
void XMControl::PowerDownXM(int16_t&) {
  throw notImplemented("PowerDownXM");
}
void XMControl::GetRadioIDXM() {
  throw notImplemented("GetRadioIDXM");
}
void XMControl::GetChipsetInformation() {
  throw notImplemented("GetChipsetInformation");
}
void XMControl::GetSignalInformationXM() {
  throw notImplemented("GetSignalInformationXM");
}
void XMControl::ChangeChannelXM(int16_t&, Variant&, Variant&, Variant&, Variant&) {
  throw notImplemented("ChangeChannelXM");
}
void XMControl::GetChannelInformationXM(int16_t&, int16_t&, Variant&) {
  throw notImplemented("GetChannelInformationXM");
}
void XMControl::SetMuteXM(int32_t&) {
  throw notImplemented("SetMuteXM");
}
void XMControl::GetExtendedChannelInformationXM(int16_t&) {
  throw notImplemented("GetExtendedChannelInformationXM");
}
void XMControl::MonitorLabelChangeXM(int16_t&, Variant&, Variant&, Variant&, Variant&) {
  throw notImplemented("MonitorLabelChangeXM");
}

}  // namespace corvane
