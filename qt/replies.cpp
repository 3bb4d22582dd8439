// SPDX-License-Identifier: MIT
// The value types of the Qt layer: Error and the replies, with their QML accessors.

#include "qt/receiver.h"

namespace corvane {

// Gives the fields of Error and the replies a form that QML and C++ exception handlers can read.
// Accessors for a single optional field pass it through valueOf(), while ChipsetInfo gathers its
// fields in one map. In both, a value that was not received stays apart from an empty text or a
// zero. SignalQuality has no such accessors here, only a comparison field by field.
QString Error::toString() const {
  // The two texts go into one arg() call, so a description that itself holds "%3" is not filled in
  // a second time.
  return QStringLiteral("%1: %2 (%3)").arg(number_).arg(description_, source_);
}

const char* Error::what() const noexcept {
  // The bytes are kept in the member because the returned pointer points into them; it holds until
  // the next what() or the end of the Error.
  what_ = description_.toUtf8();
  return what_.constData();
}

namespace {
template <typename T>
QVariant valueOf(const std::optional<T>& v) {
  // An absent value becomes an invalid QVariant, which QML sees as undefined; a present 0 stays 0.
  return v ? QVariant::fromValue(*v) : QVariant();
}
}  // namespace

QVariant PowerUpReply::lastDoingValue() const {
  return valueOf(lastDoing);
}
QVariant PowerUpReply::lastAudioServiceValue() const {
  return valueOf(lastAudioService);
}
QVariantMap ChipsetInfo::values() const {
  QVariantMap out;
  // Points at the members rather than copying them, hence the two steps below: *value is the
  // optional, **value its text. Absent fields get no key at all, and the map sorts by key, so the
  // order here does not show.
  const std::pair<const char*, const std::optional<QString>*> fields[] = {
      {"CBM_Version", &cbmVersion},     {"CBM_Date", &cbmDate},
      {"XMSTK_Version", &xmstkVersion}, {"XMSTK_Date", &xmstkDate},
      {"SDEC_Version", &sdecVersion},   {"SDEC_Date", &sdecDate}};
  for (const auto& [name, value] : fields)
    if (*value) out.insert(QString::fromLatin1(name), **value);
  return out;
}
QVariant TuneReply::channelValue() const {
  return valueOf(channel);
}
QVariant ChannelInfo::nameValue() const {
  return valueOf(name);
}
QVariant ChannelInfo::genreValue() const {
  return valueOf(genre);
}
QVariant ChannelInfo::artistValue() const {
  return valueOf(artist);
}
QVariant ChannelInfo::titleValue() const {
  return valueOf(title);
}
QVariant ExtendedChannelInfo::artistValue() const {
  return valueOf(artist);
}
QVariant ExtendedChannelInfo::titleValue() const {
  return valueOf(title);
}
QVariant LabelUpdate::textValue() const {
  return valueOf(text);
}
QVariant ArtistTitleUpdate::artistValue() const {
  return valueOf(artist);
}
QVariant ArtistTitleUpdate::titleValue() const {
  return valueOf(title);
}
QVariant SongTime::elapsedValue() const {
  return valueOf(elapsed);
}
QVariant SongTime::durationValue() const {
  return valueOf(duration);
}
QVariant SongTime::remainingValue() const {
  return valueOf(remaining);
}
QVariant SongTime::endTimeValue() const {
  return valueOf(endTime);
}
QVariant ProgressInfo::secondsLeftValue() const {
  return valueOf(secondsLeft);
}
QVariant ProgressInfo::percentValue() const {
  return valueOf(percent);
}
bool SignalQuality::operator==(const SignalQuality& o) const {
  // Numbers are compared exactly, with no tolerance. A field added to the type must be added here
  // too, or a change in it goes unnoticed.
  return valid == o.valid && signalStatus == o.signalStatus && antennaStatus == o.antennaStatus &&
         sat1Demod == o.sat1Demod && sat2Demod == o.sat2Demod && terDemod == o.terDemod &&
         sat1Tdm == o.sat1Tdm && sat2Tdm == o.sat2Tdm && terTdm == o.terTdm &&
         sat1Percent == o.sat1Percent && sat1Ber == o.sat1Ber &&
         sat1BerPercent == o.sat1BerPercent && sat2Percent == o.sat2Percent &&
         sat2Ber == o.sat2Ber && sat2BerPercent == o.sat2BerPercent && terPercent == o.terPercent &&
         terBer == o.terBer && terBerPercent == o.terBerPercent && sat1Cn == o.sat1Cn &&
         sat2Cn == o.sat2Cn && satAgc == o.satAgc && terAgc == o.terAgc;
}

}  // namespace corvane
