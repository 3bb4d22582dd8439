// SPDX-License-Identifier: MIT
// Opening and closing the port, and the OnComm handler.
#include <exception>

#include "comm/mscomm.h"
#include "control/splash/splash.h"
#include "control/xmcontrol_internal.h"
#include "link/incoming.h"

namespace corvane {

void XMControl::InitializeXM(int16_t& CommPort) {
  MSComm& comm = d_->MSComm1();
  ResumeNext step = d_->resumeNext(source::InitializeXM);
  if (showSplash_) step([] { showSplash(); });
  if (step.test([&] { return comm.portOpen(); })) step([&] { comm.setPortOpen(false); });
  step([&] { gXMControl = this; });
  step([&] { comm.setCommPort(CommPort); });
  if (step.test([&] { return comm.portOpen(); })) step([&] { comm.setPortOpen(false); });
  step([&] { comm.setRThreshold(1); });
  step([&] { comm.setSThreshold(0); });
  step([&] { comm.setParityReplace(""); });
  step([&] { comm.setInBufferSize(1024); });
  step([&] { comm.setOutBufferSize(1024); });
  step([&] { comm.setSettings("9600,N,8,1"); });
  step([&] { comm.setInputLen(1); });
  step([&] { comm.setHandshaking(0); });
  step([&] { comm.setInputMode(0); });
  step([&] { comm.setNullDiscard(false); });
  // A frame the last connection left unfinished must not take this one's first bytes.
  if (step([&] { comm.setPortOpen(true); })) modIncommingProcessor::StartNewConnection();
}

void XMControl::CloseXM() {
  MSComm& comm = d_->MSComm1();
  ResumeNext step = d_->resumeNext(source::CloseXM);
  step([] { gXMControl = nullptr; });
  if (step.test([&] { return comm.portOpen(); })) step([&] { comm.setPortOpen(false); });
}

int16_t XMControl::isCommOpen(int16_t& port) {
  // Answers silently: while the port is open its number cannot change, and that is fine.
  ignoringFailure([&] { d_->MSComm1().setCommPort(port); });
  bool open = false;
  ignoringFailure([&] { open = d_->MSComm1().portOpen(); });
  return open ? -1 : 0;
}

void XMControlPrivate::onComm() {
  MSComm& comm = *comm_;
  ResumeNext step = resumeNext(source::OnComm);
  int16_t event = 0;
  step([&] { event = comm.commEvent(); });
  switch (event) {
    case comEvent::kReceive: {
      std::string data;
      if (!step([&] { data = comm.input(); })) return;
      // Whatever fails behind this point ends the byte, and nothing may reach the event loop.
      // The handler is this instance's own, so it reports here, whichever instance is live.
      try {
        modIncommingProcessor::ProcessIncoming(data);
      } catch (...) {
        report(caughtFailure(), source::OnComm);
      }
      return;
    }
    case comEvent::kRxOver:
      step([&] { comm.setRThreshold(0); });
      // The control is deaf from here on; the host has to learn why nothing more arrives.
      report(Failure(err::kReceiveOverflow, "Receive buffer overflow on " +
                                                devicePathForPort(comm.commPort()) +
                                                ": nothing more is received until InitializeXM"),
             source::OnComm);
      return;
    case comEvent::kOverrun:
      // Which frame lost its bytes nobody can tell: reception goes on, from the next header.
      // The host must know that something it asked for may never be answered.
      modIncommingProcessor::RestartAtNextHeader();
      report(Failure(err::kHardwareOverrun,
                     "Overrun on " + devicePathForPort(comm.commPort()) +
                         ": the serial adapter lost received bytes before the system saw them"),
             source::OnComm);
      return;
    case comEvent::kTxFull:
      step([&] { comm.setSThreshold(0); });
      return;
    case comEvent::kCD:
      // Only a line that went away with the port is told; the next call would fail anyway,
      // but a host that only listens would otherwise wait for ever.
      if (!comm.portOpen())
        report(Failure(err::kPortClosed,
                       "The device " + devicePathForPort(comm.commPort()) +
                           " hung up or went away: the port is closed until InitializeXM"),
               source::OnComm);
      return;
    default:
      return;
  }
}

}  // namespace corvane
