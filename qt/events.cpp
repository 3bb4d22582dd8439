// SPDX-License-Identifier: MIT
// What the control's events mean to a Receiver: the reply they answer, the properties they
// move, the signal each one is. The events are those of the control's one table; the
// compiler holds the tables here to it, so a new event cannot be forgotten.

#include <QMetaMethod>
#include <algorithm>
#include <iterator>

#include "qt/receiver_p.h"

namespace corvane {
namespace qt {
namespace {

// The control's events, in the order of its table.
struct EventRow {
  int32_t id;
  const char* name;
};
// Keeps an entry's name and id and drops its other arguments; #name makes the identifier itself
// the text eventName returns.
#define CORVANE_EVENT_ROW_(name, id, ...) EventRow{id, #name},
#define CORVANE_IGNORE_(...)
constexpr EventRow kEvents[] = {CORVANE_XMCONTROL_EVENTS(CORVANE_EVENT_ROW_, CORVANE_IGNORE_)};
#undef CORVANE_EVENT_ROW_
#undef CORVANE_IGNORE_

// The signal of each event, row for row with kEvents.
using Emitter = void (*)(Receiver*, const QVariant&);
// raise is a plain function pointer, so the emitters must be lambdas without captures. It may be
// null, as for ControlError, and controlEvent tests it before the call.
struct SignalRow {
  int32_t id;
  Emitter raise;
};
// clang-format off
constexpr SignalRow kSignals[] = {
    {eventid::respPoweredOn, [](Receiver* q, const QVariant& v) { emit q->poweredOn(v.value<PowerUpReply>()); }},
    {eventid::respGetChipsetInfo, [](Receiver* q, const QVariant& v) { emit q->chipsetInfoReceived(v.value<ChipsetInfo>()); }},
    {eventid::respPoweredOff, [](Receiver* q, const QVariant&) { emit q->poweredOff(); }},
    {eventid::respChannelChanged, [](Receiver* q, const QVariant& v) { emit q->tuned(v.value<TuneReply>()); }},
    {eventid::respMuteSet, [](Receiver* q, const QVariant& v) { emit q->muteSet(v.toBool()); }},
    {eventid::respExtendedChannelInfo, [](Receiver* q, const QVariant& v) { emit q->extendedChannelInfoReceived(v.value<ExtendedChannelInfo>()); }},
    {eventid::respChannelInfo, [](Receiver* q, const QVariant& v) { emit q->channelInfoReceived(v.value<ChannelInfo>()); }},
    {eventid::respRadioID, [](Receiver* q, const QVariant& v) { emit q->radioIdReceived(v.toString()); }},
    {eventid::respExtendedSignalQuality, [](Receiver* q, const QVariant& v) { emit q->signalQualityReceived(v.value<SignalQuality>()); }},
    {eventid::respLabelChangeMonitored, [](Receiver* q, const QVariant& v) { emit q->monitoringStarted(v.toInt()); }},
    {eventid::respMonitorChannelName, [](Receiver* q, const QVariant& v) { emit q->monitoredChannelName(v.value<LabelUpdate>()); }},
    {eventid::respMonitorChannelGenre, [](Receiver* q, const QVariant& v) { emit q->monitoredGenre(v.value<LabelUpdate>()); }},
    {eventid::respMonitorArtistTitle, [](Receiver* q, const QVariant& v) { emit q->monitoredArtistTitle(v.value<ArtistTitleUpdate>()); }},
    {eventid::respMonitorExtendedArtist, [](Receiver* q, const QVariant& v) { emit q->monitoredExtendedArtist(v.value<LabelUpdate>()); }},
    {eventid::respMonitorExtendedTitle, [](Receiver* q, const QVariant& v) { emit q->monitoredExtendedTitle(v.value<LabelUpdate>()); }},
    {eventid::respMonitorSongTime, [](Receiver* q, const QVariant& v) { emit q->monitoredSongTime(v.value<SongTime>()); }},
    {eventid::respActivationIndicated, [](Receiver* q, const QVariant&) { emit q->activationIndicated(); }},
    {eventid::respDeactivationIndicated, [](Receiver* q, const QVariant&) { emit q->deactivationIndicated(); }},
    {eventid::respFatalError, [](Receiver* q, const QVariant& v) { emit q->fatalErrorReported(v.toStringList()); }},
    {eventid::respUnknown, [](Receiver* q, const QVariant& v) { emit q->unknownResponse(v.toStringList()); }},
    {eventid::respRAW, [](Receiver* q, const QVariant& v) { emit q->rawFrameReceived(v.value<RawFrame>()); }},
    {eventid::respRAWALL, [](Receiver* q, const QVariant& v) { emit q->rawBufferReceived(v.toString()); }},
    {eventid::Sending, [](Receiver* q, const QVariant& v) { emit q->sending(v.toByteArray()); }},
    {eventid::respSingle, [](Receiver* q, const QVariant& v) { emit q->byteReceived(v.toString()); }},
    {eventid::ProgressInformation, [](Receiver* q, const QVariant& v) { emit q->progressReported(v.value<ProgressInfo>()); }},
    // ControlError is errorOccurred, which every failure reaches, not only the control's.
    {eventid::ControlError, nullptr},
};
// clang-format on

template <typename Row, size_t N>
constexpr bool rowForRowWithTheEvents(const Row (&rows)[N]) {
  // The count is compared first because the loop indexes kEvents by the size of the other table. A
  // missing, extra or swapped row then stops the build at the assert.
  if (N != std::size(kEvents)) return false;
  for (size_t i = 0; i < N; ++i)
    if (rows[i].id != kEvents[i].id) return false;
  return true;
}
static_assert(rowForRowWithTheEvents(kSignals), "every event of the control has its signal");

// Events ids are 1, 2, … in the table's order, so a row is found by its id.
constexpr bool idsCountFromOne() {
  // Row 0 must hold id 1, row 1 id 2 and so on. With a gap or a swap, rowOf would return another
  // event's row.
  for (size_t i = 0; i < std::size(kEvents); ++i)
    if (kEvents[i].id != int32_t(i + 1)) return false;
  return true;
}
static_assert(idsCountFromOne(), "event ids count from 1 in the table's order");

template <typename Row, size_t N>
const Row* rowOf(const Row (&rows)[N], int32_t id) {
  // Id 1 gives rows[0] and id N gives rows[N - 1]; zero, negative and larger ids give null.
  // Testing id >= 1 first keeps a negative id away from the cast to size_t.
  return id >= 1 && size_t(id) <= N ? &rows[id - 1] : nullptr;
}

}  // namespace

QString eventName(int32_t id) {
  const EventRow* row = rowOf(kEvents, id);
  // An id without a row comes back as its number in text, so the name is not empty even then.
  return row ? QString::fromLatin1(row->name) : QString::number(id);
}

ReplyFacts replyFacts(int32_t id, const QVariant& typed) {
  ReplyFacts facts;
  facts.kind = id;
  switch (id) {
    case eventid::respChannelChanged:
      facts.channel = typed.value<TuneReply>().channel;
      break;
    case eventid::respChannelInfo:
      facts.channel = typed.value<ChannelInfo>().channel;
      break;
    case eventid::respLabelChangeMonitored:
      facts.channel = typed.toInt();
      break;
    case eventid::respMuteSet:
      facts.reported = typed.toBool();
      break;
    default:
      break;
  }
  return facts;
}

int32_t optionalEventOf(const QMetaMethod& signal) {
  // The signals whose events the control's thread sends only while someone listens.
  static const std::pair<QMetaMethod, int32_t> table[] = {
      {QMetaMethod::fromSignal(&Receiver::activationIndicated), eventid::respActivationIndicated},
      {QMetaMethod::fromSignal(&Receiver::deactivationIndicated),
       eventid::respDeactivationIndicated},
      {QMetaMethod::fromSignal(&Receiver::fatalErrorReported), eventid::respFatalError},
      {QMetaMethod::fromSignal(&Receiver::unknownResponse), eventid::respUnknown},
      {QMetaMethod::fromSignal(&Receiver::rawFrameReceived), eventid::respRAW},
      {QMetaMethod::fromSignal(&Receiver::rawBufferReceived), eventid::respRAWALL},
      {QMetaMethod::fromSignal(&Receiver::sending), eventid::Sending},
      {QMetaMethod::fromSignal(&Receiver::byteReceived), eventid::respSingle},
  };
  for (const auto& [method, id] : table)
    if (method == signal) return id;
  // Event ids count from 1, so 0 is free to mean that the signal has no optional event.
  return 0;
}

}  // namespace qt

void ReceiverPrivate::controlEvent(int32_t id, const QVariant& typed) {
  Q_Q(Receiver);
  // The properties first, then the event's signal, then the future it answers.
  trackState(id, typed);
  if (const qt::SignalRow* row = qt::rowOf(qt::kSignals, id); row && row->raise)
    row->raise(q, typed);
  pending.deliver(qt::replyFacts(id, typed), typed);
}

void ReceiverPrivate::trackState(int32_t id, const QVariant& typed) {
  Q_Q(Receiver);
  switch (id) {
    case eventid::respPoweredOn: {
      const auto reply = typed.value<PowerUpReply>();
      if (!powered) {
        powered = true;
        emit q->poweredChanged();
      }
      if (!reply.radioId.isEmpty() && reply.radioId != radioId) {
        radioId = reply.radioId;
        emit q->radioIdChanged();
      }
      break;
    }
    case eventid::respPoweredOff:
      if (powered) {
        powered = false;
        emit q->poweredChanged();
      }
      break;
    case eventid::respRadioID:
      if (typed.toString() != radioId) {
        radioId = typed.toString();
        emit q->radioIdChanged();
      }
      break;
    case eventid::respChannelChanged:
    case eventid::respLabelChangeMonitored:
    case eventid::respMonitorChannelName:
    case eventid::respMonitorChannelGenre:
    case eventid::respMonitorArtistTitle:
      if (reportsChannel(id, typed)) channelReported = true;
      break;
    case eventid::respMonitorExtendedArtist:
    case eventid::respMonitorExtendedTitle: {
      const auto update = typed.value<LabelUpdate>();
      if (update.channel != extChannel) {
        extChannel = update.channel;
        extArtist.clear();
        extTitle.clear();
      }
      (id == eventid::respMonitorExtendedArtist ? extArtist : extTitle) =
          update.text.value_or(QString());
      refreshLabels();
      break;
    }
    case eventid::respMonitorSongTime:
      channelReported = true;
      songReported(typed.value<SongTime>());
      break;
    case eventid::respExtendedSignalQuality: {
      const auto reported = typed.value<SignalQuality>();
      if (reported != quality) {
        quality = reported;
        emit q->signalQualityChanged();
      }
      break;
    }
    case eventid::ControlError: {
      Error e = typed.value<Error>();
      const bool fromPort = e.source() == QLatin1String(source::OnComm);
      // The control tells a hang-up as a closed port; here it is what it is, in words true of
      // what follows it.
      if (fromPort && e.number() == Error::NotOpen) e = hangUp();
      report(e);
      // A remote's port is the remote's to reopen; its state says when it is lost and back.
      if (fromPort && !remoteOpen &&
          (e.number() == Error::HangUp || e.number() == Error::ReceiveOverflow))
        portLost(e);
      // An overrun (Error::HardwareOverrun) needs no recovery: the control still receives, and
      // what the receiver was told (tune, monitoring) still holds there, since only bytes on
      // their way to us were lost. A reply among them fails its future with ReplyTimeout.
      break;
    }
    default:
      break;
  }
}

void ReceiverPrivate::controlEventNamed(const QString& name, const QVariantMap& params) {
  Q_Q(Receiver);
  emit q->eventRaised(name, params);
}

// Whether the event tells that the control's current channel is the receiver's.
bool ReceiverPrivate::reportsChannel(int32_t id, const QVariant& typed) {
  switch (id) {
    case eventid::respChannelChanged:
      return typed.value<TuneReply>().status == TuneReply::Changed;
    case eventid::respLabelChangeMonitored:
    case eventid::respMonitorChannelName:
    case eventid::respMonitorChannelGenre:
    case eventid::respMonitorArtistTitle:
    case eventid::respMonitorSongTime:
      return true;
    default:
      return false;
  }
}

// The state first, with its change signals; then the events it came with, each with its
// signal and the reply it gives.
void ReceiverPrivate::controlState(const qt::Snapshot& s,
                                   const std::vector<std::pair<int32_t, QVariant>>& events) {
  Q_Q(Receiver);
  for (const auto& [id, typed] : events)
    if (reportsChannel(id, typed)) channelReported = true;
  auto update = [q](auto& field, const auto& value, void (Receiver::*changed)()) {
    if (field == value) return;
    field = value;
    emit(q->*changed)();
  };
  if (channelReported) {
    // Another channel's song is not this one's.
    if (s.channel != songChannel && songKnown) forgetSong();
    update(channel, s.channel, &Receiver::channelChanged);
  }
  update(channelName, s.channelName, &Receiver::channelNameChanged);
  update(genre, s.genre, &Receiver::genreChanged);
  update(muted, s.muted, &Receiver::mutedChanged);
  baseArtist = s.artist;
  baseTitle = s.title;
  refreshLabels();
  songStart = s.songStart;
  songEnd = s.songEnd;
  songTotal = s.songTotalSeconds;
  notifySongTime();
  for (const auto& [id, typed] : events) controlEvent(id, typed);
}

// The long artist and title asked for the current channel stand in for its short ones;
// another channel's leave the labels alone.
void ReceiverPrivate::extendedInfoFor(int asked, const ExtendedChannelInfo& info) {
  if (asked != channel) return;
  extChannel = channel;
  // A missing artist or title becomes empty, which refreshLabels takes as no long form.
  extArtist = info.artist.value_or(QString());
  extTitle = info.title.value_or(QString());
  refreshLabels();
}

// The receiver's long artist and title replace the short ones while they belong to the same
// song: a short label is the start of its long form.
void ReceiverPrivate::refreshLabels() {
  Q_Q(Receiver);
  auto shown = [this](const QString& base, const QString& extended) {
    if (extChannel != channel || extended.isEmpty()) return base;
    // With base "Blue Sk" and long form "Blue Sky Road" the long form is shown. When the next song
    // brings base "Red Barn", the old long form no longer starts with it and the base is shown,
    // until a matching long form comes. An empty base also lets the long form through.
    return base.isEmpty() || extended.startsWith(base) ? extended : base;
  };
  const QString a = shown(baseArtist, extArtist);
  const QString t = shown(baseTitle, extTitle);
  if (a != artist) {
    artist = a;
    emit q->artistChanged();
  }
  if (t != title) {
    title = t;
    emit q->titleChanged();
  }
}

void ReceiverPrivate::songReported(const SongTime& t) {
  const bool known = t.elapsed && t.duration && *t.duration > 0;
  songChannel = t.channel;
  if (known) {
    songElapsedAtReport = *t.elapsed;
    songDuration = *t.duration;
    songClock.restart();
    songTicker->start(kSongTickMs + kSongTickGraceMs);
  } else {
    songTicker->stop();
  }
  songKnown = known;
  notifySongTime();
  notifySongProgress();
}

void ReceiverPrivate::forgetSong() {
  songTicker->stop();
  songChannel = Receiver::NoChannel;
  if (!songKnown) return;
  songKnown = false;
  notifySongTime();
  notifySongProgress();
}

// Bindings re-evaluate on every change signal: each goes out only when one of its properties
// moved.
void ReceiverPrivate::notifySongTime() {
  Q_Q(Receiver);
  SongTimeShown now{songKnown, songStart, songEnd, q->songLengthSeconds(), songTotal};
  if (now == shownSongTime) return;
  shownSongTime = std::move(now);
  emit q->songTimeChanged();
}

void ReceiverPrivate::notifySongProgress() {
  Q_Q(Receiver);
  const SongProgressShown now{q->songElapsedSeconds(), q->songRemainingSeconds(),
                              q->songProgressPercent()};
  if (now == shownSongProgress) return;
  shownSongProgress = now;
  emit q->songProgressChanged();
}

int ReceiverPrivate::songElapsed() const {
  if (!songKnown) return 0;
  // The clock counts milliseconds and the division drops the fraction: 1999 ms adds 1 second.
  const qint64 since = songClock.isValid() ? songClock.elapsed() / 1000 : 0;
  // The clamp stops the count at the song's end when no new report comes: 200 seconds reported of
  // 210, read 15 seconds later, gives 210 and not 215.
  return static_cast<int>(std::clamp<qint64>(songElapsedAtReport + since, 0, songDuration));
}

}  // namespace corvane
