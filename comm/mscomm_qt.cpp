#include "automation/failure.h"
#include "comm/mscomm.h"

namespace corvane {
namespace {

class PendingMSComm : public MSComm {
 public:
  void setCommPort(int16_t) override { fail(); }
  int16_t commPort() const override { fail(); }
  void setPortOpen(bool) override { fail(); }
  bool portOpen() const override { return false; }
  void setSettings(const std::string&) override { fail(); }
  std::string settings() const override { fail(); }
  void setRThreshold(int16_t) override { fail(); }
  int16_t rThreshold() const override { fail(); }
  void setSThreshold(int16_t) override { fail(); }
  int16_t sThreshold() const override { fail(); }
  void setInputLen(int16_t) override { fail(); }
  int16_t inputLen() const override { fail(); }
  void setInBufferSize(int16_t) override { fail(); }
  int16_t inBufferSize() const override { fail(); }
  void setOutBufferSize(int16_t) override { fail(); }
  int16_t outBufferSize() const override { fail(); }
  void setHandshaking(int32_t) override { fail(); }
  int32_t handshaking() const override { fail(); }
  void setInputMode(int32_t) override { fail(); }
  int32_t inputMode() const override { fail(); }
  void setParityReplace(const std::string&) override { fail(); }
  std::string parityReplace() const override { fail(); }
  void setNullDiscard(bool) override { fail(); }
  bool nullDiscard() const override { fail(); }
  std::string input() override { fail(); }
  void output(const std::string&) override { fail(); }
  int16_t commEvent() const override { fail(); }
  void setOnComm(std::function<void()>) override {}

 private:
  [[noreturn]] static void fail() { throw notImplemented("The serial component"); }
};

}  // namespace

std::unique_ptr<MSComm> createMSComm() {
  return std::make_unique<PendingMSComm>();
}

}  // namespace corvane
