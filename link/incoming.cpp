#include "link/incoming.h"

namespace corvane::modIncommingProcessor {

void ProcessIncoming(const std::string&) {}

}  // namespace corvane::modIncommingProcessor
