// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstring>

#include "automation/conversions.h"

namespace corvane::fuzzing {
namespace {

// Reads every value so that the sanitizers see any bad one.
class TouchingSink : public EventSink {
 public:
  void onEvent(int32_t, VariantRefs params) override {
    // Summing the lengths gives each debug string a use.
    for (Variant* p : params) sum += debugString(*p).size();
  }
  size_t sum = 0;
};

}  // namespace

XMControl& liveControl() {
  static XMControl* control = [] {
    auto* c = new XMControl;
    // Static like the control, which is never deleted, so the sink is still there for later
    // events.
    static TouchingSink sink;
    c->advise(&sink);
    int16_t off = 0;
    c->ShowSplash(off);
    return c;
  }();
  // Set on every call, not just at creation, so the global points at this control again if
  // something changed it in between.
  gXMControl = control;
  return *control;
}

void ensureEventLoop() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so both must outlive this call.
  static int argc = 1;
  static char name[] = "corvane-fuzz";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

void drainFarEnd(int fd) {
  char buf[4096];
  // Ends at end of file or on an error, which includes an empty non-blocking descriptor; a
  // blocking one would wait here.
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

uint8_t Input::byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

std::string Input::text(size_t maxLength) {
  // The first byte picks the length: with maxLength 8, a byte of 20 gives 20 % 9 = 2. std::min
  // takes size_ by reference and so sees it after the length byte is consumed.
  size_t n = std::min<size_t>(byte() % (maxLength + 1), size_);
  std::string s(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return s;
}

std::string Input::rest() {
  std::string s(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return s;
}

double Input::real() {
  double d = 0;
  uint8_t raw[sizeof d] = {};
  for (auto& b : raw) b = byte();
  std::memcpy(&d, raw, sizeof d);
  return d;
}

Variant Input::variant() {
  // Remainders 7 to 9 share the default, so text is the likeliest kind; exhausted input reads as 0
  // and gives an empty Variant.
  switch (byte() % 10) {
    case 0:
      return Variant();
    case 1:
      return Variant::null();
    case 2:
      return Variant(static_cast<int16_t>(byte() | byte() << 8));
    case 3:
      return Variant(static_cast<int32_t>(byte() | byte() << 8 | byte() << 16 | byte() << 24));
    case 4:
      return Variant(real());
    case 5:
      return Variant::boolean(static_cast<int16_t>(byte() | byte() << 8));
    case 6: {
      std::vector<Variant> items;
      for (int n = byte() % 4; n > 0; --n) items.push_back(Variant(text(8)));
      return Variant(std::move(items));
    }
    default:
      return Variant(text(64));
  }
}

}  // namespace corvane::fuzzing
