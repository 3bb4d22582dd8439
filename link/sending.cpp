// SPDX-License-Identifier: MIT
// Framing and sending. None of these has a handler of its own: a failed write is the
// caller's error.
#include "automation/conversions.h"
#include "comm/mscomm.h"
#include "control/xmcontrol_internal.h"
#include "link/framing.h"

namespace corvane {
namespace {

// Raises Sending with the bytes by reference and gives back what the handlers left there.
std::string announce(XMControlPrivate& control, std::string bytes) {
  Variant stringVal(std::move(bytes));
  control.raiseEvent(eventid::Sending, {&stringVal});
  return textOf(stringVal);
}

}  // namespace

void XMControl::SendCommand(std::string& txtCommand) {
  d_->MSComm1().output(announce(*d_, modHexAscInt::Hex2Frame(txtCommand)));
}

void XMControl::SendRawCommandWithHeadAndTailAsHex(std::string& Hex_Command) {
  SendCommand(Hex_Command);
}

void XMControl::SendRawCommand(std::string& command) {
  command = announce(*d_, command);
  d_->MSComm1().output(command);
}

void XMControl::SendRawCommandWithOutHeadAndTailAsHex(std::string& Hex_Command) {
  d_->MSComm1().output(announce(*d_, modHexAscInt::Hex2Raw(Hex_Command)));
}

}  // namespace corvane
