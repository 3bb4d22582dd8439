// SPDX-License-Identifier: MIT
#pragma once
// The way from a Receiver to its receiver; not part of the Qt layer's API.
//
// A request leaves the Receiver as a Command: a member of the control and its arguments, so
// that it can run on a control in this process or cross a socket to corvane-remote as a line.
// What comes back, on the Receiver's thread, is told to a LinkListener: the link is up (with
// the receiver's state when the far side knows it), a call's outcome, an event, the link lost.
// The replies still find their requests in PendingRequests, whichever link brought them; over a
// remote, by the request the remote says each answers.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/component.h"
#include "automation/variant.h"
#include "qt/receiver.h"

namespace corvane::qt {

struct Command {
  int32_t member = 0;  // the dispatch id; 0: by `name` (a late-bound call())
  std::string name;    // the member's name, for a link that sends it as a line
  std::vector<std::optional<Variant>> args;  // nothing for an omitted argument
  // What only a control in this process can do (an event sink, the port's mapping): the
  // command has no form on a socket and a remote link refuses it.
  std::function<QVariant(Component&)> inProcess;
  // Why the arguments cannot be passed at all (the number and words of the failure); the call
  // fails with it where it would run, as a late-bound call does.
  int32_t unpassable = 0;
  std::string unpassableWhy;

  bool crossesSockets() const { return !inProcess; }
};

// A call of a member of the control, named by its dispatch id.
Command callOf(int32_t member, std::vector<std::optional<Variant>> args = {});
// A late-bound call by name.
Command callNamed(const QString& member, const QVariantList& args);
// Runs a command on the control itself (the control's thread).
QVariant runCommand(Component& control, const Command& command);
// The control's name of a member, from its one table; empty for an id it does not have.
std::string memberName(int32_t member);

// What the far side of a link knows of the receiver when the link comes up or changes.
struct LinkState {
  Receiver::ConnectionState connection = Receiver::Open;
  bool powered = false;
  std::optional<int> channel;
  QString channelName, genre, artist, title;
  bool muted = false;
  bool songKnown = false;
  QString songStart, songEnd;
  int songLengthSeconds = 0, songElapsedSeconds = 0;
  std::optional<SignalQuality> signal;
};

class LinkListener {
 public:
  virtual ~LinkListener() = default;
  // The link is up and admitted; `restoring` when it came back by itself.
  virtual void linkUp(bool restoring) = 0;
  // The link could not come up, with why.
  virtual void linkRefused(const Error& why, bool restoring) = 0;
  // The far side's view of the receiver, first on admission and then on its changes.
  virtual void linkState(const LinkState& state) = 0;
  // An event of the receiver, typed as the control's thread types it, and by name; with the
  // request it answers when the far side says it is this client's (tentative: it may be).
  virtual void linkEvent(int32_t id, const QVariant& typed, const QString& name,
                         const QVariantMap& named, std::optional<quint64> answers,
                         bool tentative) = 0;
  // The line-up the far side keeps for its clients, first after admission and then on change.
  virtual void linkLineup(const QList<ChannelInfo>& channels) = 0;
  // The outcome of request `id`'s call: its result, or why it failed.
  virtual void linkResult(quint64 id, const QVariant& result) = 0;
  virtual void linkFailure(quint64 id, const Error& error) = 0;
  // The link went down after it was up.
  virtual void linkLost(const Error& why) = 0;
};

}  // namespace corvane::qt
