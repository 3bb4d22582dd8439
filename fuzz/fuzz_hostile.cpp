// SPDX-License-Identifier: MIT
// The receive path over a real pseudo-terminal, with a hostile host. For every event it is
// given, the host does what the next byte of the input says: nothing, assign to every
// by-reference parameter, throw a Failure or another exception, call back into the control by
// dispatch id (on the terminal's own port when it opens one), or take waiting bytes re-entrantly
// from an event loop of its own. The rest of the input is what the receiver sends.
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <stdexcept>

#include "automation/failure.h"
#include "comm/mscomm.h"
#include "fuzz/fuzz_support.h"
#include "link/incoming.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

using namespace corvane;

namespace {

class HostileHost : public EventSink {
 public:
  HostileHost(XMControl& control, int16_t port) : control_(control), port_(port) {}

  void start(fuzzing::Input* script) {
    script_ = script;
    bytes_ = 0;
    interrupted_ = false;
  }
  size_t bytes() const { return bytes_; }
  // The host closed or reopened the port: what was sent may never arrive.
  bool interrupted() const { return interrupted_; }

  void onEvent(int32_t id, VariantRefs params) override {
    if (id == eventid::respSingle) ++bytes_;
    if (!script_ || script_->empty() || depth_ > 3) return;
    ++depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    switch (script_->byte() % 8) {
      case 0:
      case 1:
        return;
      case 2:
        for (Variant* p : params) *p = script_->variant();
        return;
      case 3:
        throw Failure(static_cast<int32_t>(script_->byte()), "host failure");
      case 4:
        throw std::runtime_error("host exception");
      case 5:
        callBack();
        return;
      default:
        // A modal dialog would do this: bytes waiting behind this one arrive meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return;
    }
  }

 private:
  void callBack() {
    const auto& members = xmControlMembers();
    const MemberInfo& member = members[script_->byte() % members.size()];
    std::vector<Variant> values;
    for (int n = script_->byte() % 6; n > 0; --n) values.push_back(script_->variant());
    // Ports other than the terminal's are not this fuzzer's to open, nor the splash to show.
    if (member.dispid == dispid::InitializeXM) values.assign(1, Variant(port_));
    if (member.dispid == dispid::ShowSplash) values.assign(1, Variant(false));
    if (member.dispid == dispid::InitializeXM || member.dispid == dispid::CloseXM)
      interrupted_ = true;
    std::vector<Variant*> args;
    for (auto& v : values) args.push_back(&v);
    try {
      invoke(control_, member.dispid, member.kind, args);
    } catch (const Failure&) {
    }
  }

  XMControl& control_;
  int16_t port_;
  fuzzing::Input* script_ = nullptr;
  size_t bytes_ = 0;
  bool interrupted_ = false;
  int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ensureEventLoop();
  static testing::PtyPeer* peer = new testing::PtyPeer(7);
  XMControl& control = fuzzing::liveControl();
  static HostileHost* host = [&] {
    auto* h = new HostileHost(control, peer->port());
    control.advise(h);
    return h;
  }();
  modIncommingProcessor::resetReceiveStateForTesting();
  int16_t port = peer->port();
  if (!control.isCommOpen(port) || internals(control).MSComm1().rThreshold() == 0)
    control.InitializeXM(port);

  if (size == 0) return 0;
  const size_t scriptLength = std::min<size_t>(data[0], size - 1);
  fuzzing::Input script(data + 1, scriptLength);
  const std::string stream(reinterpret_cast<const char*>(data) + 1 + scriptLength,
                           size - 1 - scriptLength);
  host->start(&script);
  const int fd = peer->masterFd();
  for (size_t at = 0; at < stream.size();) {
    ssize_t n = ::write(fd, stream.data() + at, stream.size() - at);
    if (n > 0) at += static_cast<size_t>(n);
    QCoreApplication::processEvents();
  }
  // Until every byte has been raised, or the host closed, reopened or deafened the port.
  size_t seen = host->bytes();
  for (int still = 0; still < 200 && host->bytes() < stream.size() && !host->interrupted() &&
                      internals(control).MSComm1().portOpen() &&
                      internals(control).MSComm1().rThreshold() != 0;) {
    QCoreApplication::processEvents();
    if (host->bytes() == seen) {
      ++still;
      ::usleep(50);
    }
    seen = host->bytes();
  }
  host->start(nullptr);
  fuzzing::drainFarEnd(fd);
  return 0;
}
