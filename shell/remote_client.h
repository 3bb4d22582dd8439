// SPDX-License-Identifier: MIT
#pragma once
// corvane-shell as a line client of corvane-remote: the statements go to the remote's receiver
// (on its local socket or its WebSocket) instead of a control of the shell's own, and what the
// remote sends back is printed as it comes, one object a line.

#include <QString>
#include <iosfwd>

namespace corvane::shell {

struct RemoteTarget {
  QString device;     // unix:PATH, ws://HOST[:PORT] or wss://HOST[:PORT]
  QString tokenFile;  // read when the remote asks for a token; empty: none
  QString caFile;     // for wss://: authorities trusted besides the system's
};

// Why `device` cannot be the address of a remote; empty when it can.
QString remoteAddressProblem(const QString& device);

// Sends the lines of `in` (every one, so that the remote's line numbers are the script's), then
// quit, and prints every object of the remote on `out`. The status to end with: 0 once the
// remote closed after the quit, 1 when it could not be reached, refused this client or went
// away first. Needs a running Qt application; tries once, never again.
int runOnRemote(const RemoteTarget& target, std::istream& in, std::ostream& out);

}  // namespace corvane::shell
