// SPDX-License-Identifier: MIT
// A Receiver on a corvane-remote's receiver: what the remote link brings back, told as the
// control's thread tells it, so that properties, signals and futures behave as they do on a
// device of its own.

#include <QTime>

#include "qt/receiver_p.h"
#include "qt/remote_link.h"

namespace corvane {

QFuture<void> ReceiverPrivate::openRemote() {
  Q_Q(Receiver);
  if (const QString invalid = qt::RemoteLink::invalidAddress(device); !invalid.isEmpty())
    return refuse<void>(Error(Error::InvalidArgument, invalid, QStringLiteral("open")));
  if (!remote) remote = new qt::RemoteLink(q, *this);
  pending.forgetLate();
  remoteOpen = true;
  remoteValues = {};
  setState(Receiver::Opening);
  Spec open;
  open.source = "open";
  open.needsOpen = false;
  open.sent = false;
  remoteOpening = pending.nextId();
  QFuture<void> future = request<void>(open, {});
  remote->open(device, tokenFile, caFile);
  return future;
}

void ReceiverPrivate::linkUp(bool restoring) {
  keeping.linkUp();
  if (restoring) {
    if (state == Receiver::Reconnecting) setState(Receiver::Open);
    return;
  }
  setState(Receiver::Open);
  pending.fulfil(remoteOpening);
}

void ReceiverPrivate::linkRefused(const Error& why, bool restoring) {
  if (restoring) {
    if (state != Receiver::Reconnecting) return;
    // Told once, not at every try: the tries go on, further and further apart.
    if (why.number() != lastError.number() || why.description() != lastError.description())
      report(why);
    remote->reconnectLater();
    return;
  }
  remoteOpen = false;
  setState(Receiver::Closed);
  pending.fail(remoteOpening, Error(why.number(), why.description(), QStringLiteral("open")));
  cancelAll(QStringLiteral("The remote did not admit this client"));
}

void ReceiverPrivate::linkLineup(const QList<ChannelInfo>& channels) {
  keeping.told(channels);
}

void ReceiverPrivate::linkLost(const Error& why) {
  report(why);
  if (state == Receiver::Closed) return;
  setState(Receiver::Lost);
  resetReportedState();
  cancelAll(QStringLiteral("The connection was lost: ") + why.description());
  if (!autoReconnect) return;
  setState(Receiver::Reconnecting);
  awaitReturn();
}

void ReceiverPrivate::linkState(const qt::LinkState& s) {
  Q_Q(Receiver);
  if (s.connection != Receiver::Open && state == Receiver::Open) {
    // The remote's port failed: what it reported is stale; the remote says when it is back.
    resetReportedState();
    cancelAll(QStringLiteral("The remote lost its receiver"));
  }
  if (state == Receiver::Open || state == Receiver::Lost || state == Receiver::Reconnecting)
    setState(s.connection);
  if (s.powered != powered) {
    powered = s.powered;
    emit q->poweredChanged();
  }
  remoteValues.channel = s.channel.value_or(Receiver::NoChannel);
  remoteValues.channelName = s.channelName;
  remoteValues.genre = s.genre;
  remoteValues.artist = s.artist;
  remoteValues.title = s.title;
  remoteValues.muted = s.muted;
  remoteValues.songStart = s.songStart;
  remoteValues.songEnd = s.songEnd;
  remoteValues.songTotalSeconds = s.songLengthSeconds - s.songElapsedSeconds;
  channelReported = s.channel.has_value();
  if (!channelReported && channel != Receiver::NoChannel) {
    channel = Receiver::NoChannel;
    emit q->channelChanged();
  }
  controlState(remoteValues, {});
  if (s.songKnown && s.channel) {
    SongTime t;
    t.channel = *s.channel;
    t.elapsed = s.songElapsedSeconds;
    t.duration = s.songLengthSeconds;
    songReported(t);
  } else {
    forgetSong();
  }
  const SignalQuality q2 = s.signal.value_or(SignalQuality());
  if (q2 != quality) {
    quality = q2;
    emit q->signalQualityChanged();
  }
}

void ReceiverPrivate::linkEvent(int32_t id, const QVariant& typed, const QString& name,
                                const QVariantMap& named, std::optional<quint64> answers,
                                bool tentative) {
  Q_Q(Receiver);
  // Every event moves the properties and raises its signal; it answers a request only when
  // the remote, which sees every client's requests, says it answers this one's.
  const auto only = pending.attributeTo(answers, tentative);
  if (storeEvent(id, typed))
    controlState(remoteValues, {{id, typed}});
  else
    controlEvent(id, typed);
  if (namedConnections.load() > 0) emit q->eventRaised(name, named);
}

void ReceiverPrivate::linkResult(quint64 id, const QVariant& result) {
  pending.fulfil(id, result);
}

void ReceiverPrivate::linkFailure(quint64 id, const Error& error) {
  pending.fail(id, error);
}

// What the control stores of each event, kept the same way for a remote's receiver.
bool ReceiverPrivate::storeEvent(int32_t id, const QVariant& typed) {
  qt::Snapshot& v = remoteValues;
  auto onChannel = [&v](int reported) {
    if (reported == v.channel) return;
    v.channel = reported;
    v.channelName.clear();
    v.genre.clear();
    v.artist.clear();
    v.title.clear();
    v.songStart.clear();
    v.songEnd.clear();
    v.songTotalSeconds = 0;
  };
  switch (id) {
    case eventid::respChannelChanged: {
      const auto r = typed.value<TuneReply>();
      if (r.status == TuneReply::Changed && r.channel) onChannel(*r.channel);
      return true;
    }
    case eventid::respMuteSet:
      v.muted = typed.toBool();
      return true;
    case eventid::respChannelInfo: {
      const auto i = typed.value<ChannelInfo>();
      if (i.channel == v.channel) {
        v.channelName = i.name.value_or(QString());
        v.genre = i.genre.value_or(QString());
        v.artist = i.artist.value_or(QString());
        v.title = i.title.value_or(QString());
      }
      return true;
    }
    case eventid::respLabelChangeMonitored:
      onChannel(typed.toInt());
      return true;
    case eventid::respMonitorChannelName:
    case eventid::respMonitorChannelGenre: {
      const auto u = typed.value<LabelUpdate>();
      onChannel(u.channel);
      (id == eventid::respMonitorChannelName ? v.channelName : v.genre) =
          u.text.value_or(QString());
      return true;
    }
    case eventid::respMonitorArtistTitle: {
      const auto u = typed.value<ArtistTitleUpdate>();
      onChannel(u.channel);
      v.artist = u.artist.value_or(QString());
      v.title = u.title.value_or(QString());
      return true;
    }
    case eventid::respMonitorSongTime: {
      const auto t = typed.value<SongTime>();
      onChannel(t.channel);
      // The control takes the time of the report as the song's start.
      v.songStart = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
      v.songEnd = t.endTime.value_or(QString());
      v.songTotalSeconds = t.remaining.value_or(0);
      return true;
    }
    case eventid::respRadioID:
      v.radioId = typed.toString();
      return true;
    default:
      return false;
  }
}

}  // namespace corvane
