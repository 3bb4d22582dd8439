// SPDX-License-Identifier: MIT
#include "qt/values.h"

#include <QByteArray>
#include <QStringList>
#include <limits>
#include <stdexcept>
#include <string>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"

namespace corvane::qt {
namespace {

// Decodes byte for byte: each byte becomes the one character U+0000 to U+00FF of the same value,
// and the explicit size keeps embedded zero bytes. The text case of toVariant is the way back.
QString bytesText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The control marks a field it has no value for with the 16-bit integer -1.
bool notAvailable(const Variant& v) {
  // The type is tested before the value, so only the I2 form of -1 is the marker; a -1 held as I4
  // or R8 is an ordinary value.
  return v.isEmpty() || (v.type() == VarType::I2 && v.i2() == -1);
}

// Absent means empty, null, the -1 marker or a value textOf cannot turn into text. A text of
// blanks only is still present: it is trimmed to an empty string.
std::optional<QString> optionalText(const Variant& v) {
  if (notAvailable(v) || v.isNull()) return std::nullopt;
  try {
    return bytesText(textOf(v)).trimmed();
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// For fields without an optional: an absent value and a blank text both come out as an empty
// string.
QString text(const Variant& v) {
  return optionalText(v).value_or(QString());
}

std::optional<double> optionalNumber(const Variant& v) {
  if (notAvailable(v) || !v.isNumber()) return std::nullopt;
  try {
    return toR8(v);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// Numbers are rounded by roundHalfEven; a value held as text gets a second chance through
// parseNumber. The I2 marker fails the first test and is no Str, so it stays absent.
std::optional<int> optionalInt(const Variant& v) {
  if (auto n = optionalNumber(v)) return static_cast<int>(roundHalfEven(*n));
  if (v.type() == VarType::Str)
    if (auto n = parseNumber(v.str())) return static_cast<int>(roundHalfEven(*n));
  return std::nullopt;
}

// A missing value reads as 0 here and in integer() below, so a caller that must tell the two apart
// needs the optional form.
double number(const Variant& v) {
  return optionalNumber(v).value_or(0.0);
}
int integer(const Variant& v) {
  return optionalInt(v).value_or(0);
}

// An item without text still adds an empty string, so positions in the list match those in the
// array. The value must be an array.
QStringList textList(const Variant& v) {
  QStringList out;
  for (const Variant& item : v.array()) out << optionalText(item).value_or(QString());
  return out;
}

// The refusal texts the control puts in a channel-changed reply.
constexpr const char* kNoSuchChannel = "Channel Does Not Exist | Could Not Change Channel";
// Both refusal texts are compared whole in tuneReply, after trimming. A text that differs in a
// single character would be taken for a channel, and the reply for Changed.
constexpr const char* kNotSubscribed =
    "Not Subscribed to Premium Channel | Could Not Change Channel";

// The third value does double duty: it is the first channel byte after a change, or the refusal
// text. The status is therefore read from it, and the channel fields are filled only when it is
// neither absent nor a known refusal.
TuneReply tuneReply(std::span<Variant* const> p) {
  TuneReply r;
  // Set before the status is known, so it is filled in for refusals too; a value that is not a
  // number counts as no conflict.
  r.conflict = p[1]->isNumber() && toBool(*p[1]) != 0;
  const std::optional<QString> first = optionalText(*p[2]);
  if (!first) {
    r.status = TuneReply::UnknownStatus;
  } else if (*first == QLatin1String(kNoSuchChannel)) {
    r.status = TuneReply::ChannelDoesNotExist;
    r.message = *first;
  } else if (*first == QLatin1String(kNotSubscribed)) {
    r.status = TuneReply::NotSubscribed;
    r.message = *first;
  } else {
    r.status = TuneReply::Changed;
    r.channel = optionalInt(*p[0]);
    r.firstChannel = optionalInt(*p[2]);
    r.secondChannel = optionalInt(*p[3]);
  }
  return r;
}

// Reads values 0 to 20 by position without checking the count; typedEvent has done that before it
// calls a converter.
SignalQuality signalQuality(std::span<Variant* const> p) {
  SignalQuality quality;
  quality.valid = true;
  quality.signalStatus = text(*p[0]);
  quality.antennaStatus = text(*p[1]);
  quality.sat1Demod = text(*p[2]);
  quality.sat2Demod = text(*p[3]);
  quality.terDemod = text(*p[4]);
  quality.sat1Tdm = text(*p[5]);
  quality.sat2Tdm = text(*p[6]);
  quality.terTdm = text(*p[7]);
  // From here the values come in threes for each source: percentage, error rate, error rate as
  // text. Satellite 1 has 8 to 10, satellite 2 has 11 to 13 and the terrestrial repeater 14 to 16.
  quality.sat1Percent = number(*p[8]);
  quality.sat1Ber = number(*p[9]);
  quality.sat1BerPercent = text(*p[10]);
  quality.sat2Percent = number(*p[11]);
  quality.sat2Ber = number(*p[12]);
  quality.sat2BerPercent = text(*p[13]);
  quality.terPercent = number(*p[14]);
  quality.terBer = number(*p[15]);
  quality.terBerPercent = text(*p[16]);
  quality.sat1Cn = text(*p[17]);
  quality.sat2Cn = text(*p[18]);
  quality.satAgc = number(*p[19]);
  quality.terAgc = number(*p[20]);
  return quality;
}

// One received byte as two hex digits comes for every byte: its 256 texts are made once and
// shared, rather than allocated each time.
QString byteText(const std::string& hex) {
  // Built on the first call, with the index being the byte's value: texts[10] is "0A". Returning
  // an entry copies only a reference to its shared data.
  static const std::vector<QString> texts = [] {
    std::vector<QString> all;
    for (int b = 0; b < 256; ++b)
      all.push_back(QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
    return all;
  }();
  if (hex.size() == 2) {
    bool ok = false;
    const int b = QByteArray::fromRawData(hex.data(), 2).toInt(&ok, 16);
    if (ok && texts[size_t(b)] == QLatin1String(hex.data(), 2)) return texts[size_t(b)];
  }
  // A text that is not exactly a shared one is passed on as it came: "0a" stays lowercase, though
  // it names the same byte as "0A".
  return bytesText(hex);
}

// Serves the four monitor events that carry a channel and one label; a missing channel becomes 0.
LabelUpdate label(std::span<Variant* const> p) {
  return LabelUpdate{integer(*p[0]), optionalText(*p[1])};
}

}  // namespace

// The plain conversion: unlike the typed events, it neither trims texts nor treats the I2 value -1
// as absent. Arrays are converted item by item, to any depth.
QVariant toQVariant(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return {};
    case VarType::Null:
      // Kept apart from Empty, which gives an invalid QVariant, so that toVariant can restore
      // either one.
      return QVariant::fromValue(nullptr);
    case VarType::I2:
    case VarType::I4:
      return v.i4();
    case VarType::R8:
      return v.r8();
    case VarType::Bool:
      return v.boolRaw() != 0;
    case VarType::Str:
      return bytesText(v.str());
    case VarType::Array: {
      QVariantList items;
      for (const Variant& item : v.array()) items << toQVariant(item);
      return items;
    }
  }
  return {};
}

// The reverse of toQVariant, for values from the host. The integer width is chosen by value and
// not by the host's type, so an I4 of 5 comes back as an I2. A value with no counterpart throws.
Variant toVariant(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::UnknownType:
      return Variant();
    case QMetaType::Nullptr:
      return Variant::null();
    case QMetaType::Bool:
      return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: {
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      if (!ok) return Variant(v.toDouble());
      // As an automation literal would be: the smallest integer type that holds it.
      if (n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max())
        return Variant(static_cast<int16_t>(n));
      // For example, 40000 is above 32767 and so needs 32 bits.
      if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(n));
      // Integers beyond 32 bits travel as doubles: 3000000000 is kept exactly, but above 2^53
      // neighbouring integers can merge.
      return Variant(static_cast<double>(n));
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return Variant(v.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray bytes = v.toByteArray();
      return Variant(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    case QMetaType::QString:
    case QMetaType::QChar: {
      const QString s = v.toString();
      std::string bytes;
      bytes.reserve(static_cast<size_t>(s.size()));
      for (QChar c : s) {
        // Refused rather than cut down to its low byte: U+00E9 goes out as the byte E9, while
        // U+20AC throws.
        if (c.unicode() > 0xFF)
          throw typeMismatch("the text holds a character beyond U+00FF, which is no byte");
        bytes.push_back(static_cast<char>(c.unicode()));
      }
      return Variant(std::move(bytes));
    }
    default:
      break;
  }
  // Maps are kept out explicitly and fall through to the throw. The items go through toVariant
  // again, so one item without an automation form fails the whole list.
  if (v.canConvert<QVariantList>() && v.metaType().id() != QMetaType::QVariantMap) {
    std::vector<Variant> items;
    for (const QVariant& item : v.value<QVariantList>()) items.push_back(toVariant(item));
    return Variant(std::move(items));
  }
  throw typeMismatch(std::string("a ") + v.metaType().name() + " has no automation form");
}

namespace {

// Each event's typed value, row for row with the control's event table.
using Converter = QVariant (*)(std::span<Variant* const>);
// The id is not used for lookup, which goes by position; it is there for everyEventConverted to
// check the order at compile time.
struct ConverterRow {
  int32_t id;
  Converter convert;
};
using P = std::span<Variant* const>;
// For events that carry no value. The caller gets an invalid QVariant, as it does for an unknown
// id.
QVariant none(P) {
  return {};
}
// Row i must hold event i + 1. The structs are filled by position, so the order of the values here
// must follow the order of the members in qt/replies.h.
constexpr ConverterRow kConverters[] = {
    {eventid::respPoweredOn,
     [](P p) {
       // The first five values fall back to empty strings; the last two stay optional, so a host
       // can see that they were absent.
       return QVariant::fromValue(PowerUpReply{text(*p[0]), text(*p[1]), text(*p[2]), text(*p[3]),
                                               text(*p[4]), optionalText(*p[5]),
                                               optionalText(*p[6])});
     }},
    {eventid::respGetChipsetInfo,
     [](P p) {
       return QVariant::fromValue(ChipsetInfo{optionalText(*p[0]), optionalText(*p[1]),
                                              optionalText(*p[2]), optionalText(*p[3]),
                                              optionalText(*p[4]), optionalText(*p[5])});
     }},
    {eventid::respPoweredOff, none},
    {eventid::respChannelChanged, [](P p) { return QVariant::fromValue(tuneReply(p)); }},
    {eventid::respMuteSet, [](P p) { return QVariant(p[0]->isNumber() && toBool(*p[0]) != 0); }},
    {eventid::respExtendedChannelInfo,
     [](P p) {
       return QVariant::fromValue(ExtendedChannelInfo{optionalText(*p[0]), optionalText(*p[1])});
     }},
    {eventid::respChannelInfo,
     [](P p) {
       return QVariant::fromValue(ChannelInfo{integer(*p[0]), optionalText(*p[1]),
                                              optionalText(*p[2]), optionalText(*p[3]),
                                              optionalText(*p[4])});
     }},
    {eventid::respRadioID, [](P p) { return QVariant(text(*p[0])); }},
    {eventid::respExtendedSignalQuality, [](P p) { return QVariant::fromValue(signalQuality(p)); }},
    {eventid::respLabelChangeMonitored, [](P p) { return QVariant(integer(*p[0])); }},
    {eventid::respMonitorChannelName, [](P p) { return QVariant::fromValue(label(p)); }},
    {eventid::respMonitorChannelGenre, [](P p) { return QVariant::fromValue(label(p)); }},
    {eventid::respMonitorArtistTitle,
     [](P p) {
       return QVariant::fromValue(
           ArtistTitleUpdate{integer(*p[0]), optionalText(*p[1]), optionalText(*p[2])});
     }},
    {eventid::respMonitorExtendedArtist, [](P p) { return QVariant::fromValue(label(p)); }},
    {eventid::respMonitorExtendedTitle, [](P p) { return QVariant::fromValue(label(p)); }},
    {eventid::respMonitorSongTime,
     [](P p) {
       return QVariant::fromValue(SongTime{integer(*p[0]), integer(*p[1]), optionalInt(*p[2]),
                                           optionalInt(*p[3]), optionalInt(*p[4]),
                                           optionalText(*p[5])});
     }},
    {eventid::respActivationIndicated, none},
    {eventid::respDeactivationIndicated, none},
    {eventid::respFatalError, [](P p) { return QVariant(textList(*p[0])); }},
    {eventid::respUnknown, [](P p) { return QVariant(textList(*p[0])); }},
    {eventid::respRAW,
     [](P p) {
       // The raw texts skip optionalText, so blanks at either end survive. Each value must hold a
       // string.
       return QVariant::fromValue(RawFrame{bytesText(p[0]->str()), bytesText(p[1]->str()),
                                           bytesText(p[2]->str()), bytesText(p[3]->str())});
     }},
    {eventid::respRAWALL, [](P p) { return QVariant(bytesText(p[0]->str())); }},
    {eventid::Sending,
     [](P p) {
       // Handed on as bytes, not text; the explicit size keeps zero bytes, and the array has its
       // own copy of the data.
       return QVariant(QByteArray(p[0]->str().data(), static_cast<qsizetype>(p[0]->str().size())));
     }},
    {eventid::respSingle, [](P p) { return QVariant(byteText(p[0]->str())); }},
    {eventid::ProgressInformation,
     [](P p) {
       return QVariant::fromValue(ProgressInfo{text(*p[0]), optionalNumber(*p[1]),
                                               optionalNumber(*p[2]), text(*p[3]), text(*p[4]),
                                               text(*p[5])});
     }},
    {eventid::ControlError, [](P p) { return QVariant::fromValue(controlError(p)); }},
};

#define CORVANE_EVENT_ID_(name, id, ...) id,
#define CORVANE_IGNORE_(...)
// Expands the control's event table to its bare ids; the per-parameter macro expands to nothing.
constexpr int32_t kEventIds[] = {CORVANE_XMCONTROL_EVENTS(CORVANE_EVENT_ID_, CORVANE_IGNORE_)};
#undef CORVANE_EVENT_ID_
#undef CORVANE_IGNORE_

// Holds when both tables have the same length and order and the ids run 1, 2, 3 without a gap,
// which is what lets typedEvent use id - 1 as an index. The lengths are compared first, so the
// loop stays within both tables.
constexpr bool everyEventConverted() {
  if (std::size(kConverters) != std::size(kEventIds)) return false;
  for (size_t i = 0; i < std::size(kEventIds); ++i)
    if (kConverters[i].id != kEventIds[i] || kEventIds[i] != int32_t(i + 1)) return false;
  return true;
}
static_assert(everyEventConverted(), "every event of the control has its typed value");

}  // namespace

// Each event's name and how many values it takes, from the table, for what a remote sends.
struct EventShape {
  const char* name;
  size_t values;
};
// Adds up one 1 for each parameter: three parameters give 0 + 1 + 1 + 1 = 3. The leading 0 gives
// an event without parameters a count of 0.
constexpr size_t valuesOf(auto... one) {
  return (size_t(0) + ... + size_t(one));
}
#define CORVANE_EVENT_SHAPE_(name, id, ...) EventShape{#name, valuesOf(__VA_ARGS__)},
#define CORVANE_ONE_(...) 1
constexpr EventShape kEventShapes[] = {
    CORVANE_XMCONTROL_EVENTS(CORVANE_EVENT_SHAPE_, CORVANE_ONE_)};
#undef CORVANE_EVENT_SHAPE_
#undef CORVANE_ONE_
static_assert(std::size(kEventShapes) == std::size(kConverters));

// An id outside the table gives an invalid QVariant, but a known event with the wrong number of
// values throws std::invalid_argument. That check must precede the converter, which indexes its
// values unchecked.
QVariant typedEvent(int32_t id, std::span<Variant* const> p) {
  if (id < 1 || size_t(id) > std::size(kConverters)) return {};
  const EventShape& shape = kEventShapes[id - 1];
  if (p.size() != shape.values)
    throw std::invalid_argument(std::string(shape.name) + " takes " + std::to_string(shape.values) +
                                " values, not " + std::to_string(p.size()));
  return kConverters[id - 1].convert(p);
}

// An unknown id gives an empty map. Values without a described parameter, and parameters without a
// value, are left out, since the loop ends at the shorter of the two.
QVariantMap namedParams(const std::vector<EventInfo>& events, int32_t id,
                        std::span<Variant* const> params) {
  QVariantMap out;
  const EventInfo* info = findEvent(events, id);
  if (!info) return out;
  for (size_t i = 0; i < params.size() && i < info->params.size(); ++i)
    out.insert(QString::fromStdString(info->params[i].name), toQVariant(*params[i]));
  return out;
}

// Expects three values: number, then two texts. A number that cannot be converted leaves 0, so
// that the texts still reach the host.
Error controlError(std::span<Variant* const> p) {
  int number = 0;
  try {
    number = toI4(*p[0]);
  } catch (const Failure&) {
  }
  return Error(number, text(*p[1]), text(*p[2]));
}

}  // namespace corvane::qt
