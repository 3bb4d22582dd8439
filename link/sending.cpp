// SPDX-License-Identifier: MIT
// Framing and sending. None of these has a handler of its own: a failed write is the
// caller's error.
#include "automation/conversions.h"
#include "comm/mscomm.h"
#include "control/xmcontrol.h"
#include "link/framing.h"

namespace corvane {
namespace {

// Raises Sending with the bytes by reference and gives back what the handlers left there.
std::string announce(XMControl& control, std::string bytes) {
  Variant stringVal(std::move(bytes));
  control.raiseEvent(eventid::Sending, {&stringVal});
  return textOf(stringVal);
}

}  // namespace

void XMControl::SendCommand(std::string& txtCommand) {
  comm_->output(announce(*this, modHexAscInt::Hex2Frame(txtCommand)));
}

void XMControl::SendRawCommandWithHeadAndTailAsHex(std::string& Hex_Command) {
  SendCommand(Hex_Command);
}

void XMControl::SendRawCommand(std::string& command) {
  command = announce(*this, command);
  comm_->output(command);
}

void XMControl::SendRawCommandWithOutHeadAndTailAsHex(std::string& Hex_Command) {
  comm_->output(announce(*this, modHexAscInt::Hex2Raw(Hex_Command)));
}

}  // namespace corvane
