// SPDX-License-Identifier: MIT
// Late-bound calls: each argument arrives with its declared type and is handed to the typed
// member by reference; what the member leaves in it is written back.
#include "automation/failure.h"
#include "control/xmcontrol.h"

namespace corvane {
namespace {

// A typed view of one argument that writes its value back when it goes.
class I2Ref {
 public:
  // Works on a copy of the value. The Variant must outlive this object, because the destructor
  // writes through the pointer.
  explicit I2Ref(Variant* v) : v_(v), value_(v->i2()) {}
  // Runs at the end of the full call expression, once the member has returned or thrown. Boolean
  // and 16-bit arguments share int16_t, so the type is checked first: a Boolean -1 goes back as
  // True, not as the number -1.
  ~I2Ref() { *v_ = v_->type() == VarType::Bool ? Variant::boolean(value_) : Variant(value_); }
  // Gives a modifiable reference, which lets a temporary view stand where the member wants
  // int16_t&.
  operator int16_t&() { return value_; }

 private:
  Variant* v_;
  int16_t value_;
};

class I4Ref {
 public:
  explicit I4Ref(Variant* v) : v_(v), value_(v->i4()) {}
  // No type check as in I2Ref: the value goes back as a 32-bit number.
  ~I4Ref() { *v_ = Variant(value_); }
  operator int32_t&() { return value_; }

 private:
  Variant* v_;
  int32_t value_;
};

class R8Ref {
 public:
  explicit R8Ref(Variant* v) : v_(v), value_(v->r8()) {}
  ~R8Ref() { *v_ = Variant(value_); }
  operator double&() { return value_; }

 private:
  Variant* v_;
  double value_;
};

// Refers to the text inside the Variant itself, so changes land there directly and need no writing
// back.
std::string& str(Variant* v) {
  return v->str();
}

}  // namespace

// Expects one valid pointer per declared parameter, in declared order and already of the declared
// type: the elements are dereferenced as they stand. Members without a result return an empty
// Variant.
Variant XMControl::callMember(const MemberInfo& member, std::span<Variant* const> a) {
  namespace d = dispid;
  // Get and put share this dispid, so the kind has to decide. The switch below looks at the dispid
  // alone.
  if (member.dispid == d::ShowSplash) {
    if (member.kind == MemberKind::PropertyPut) {
      ShowSplash(I2Ref(a[0]));
      return {};
    }
    return Variant::boolean(ShowSplash());
  }
  switch (member.dispid) {
    case d::SendCommand:
      SendCommand(str(a[0]));
      return {};
    case d::SendRawCommandWithHeadAndTailAsHex:
      SendRawCommandWithHeadAndTailAsHex(str(a[0]));
      return {};
    case d::SendRawCommand:
      SendRawCommand(str(a[0]));
      return {};
    case d::SendRawCommandWithOutHeadAndTailAsHex:
      SendRawCommandWithOutHeadAndTailAsHex(str(a[0]));
      return {};
    case d::InitializeXM:
      InitializeXM(I2Ref(a[0]));
      return {};
    case d::CloseXM:
      CloseXM();
      return {};
    case d::isCommOpen:
      return Variant::boolean(isCommOpen(I2Ref(a[0])));
    case d::PowerUpXM:
      PowerUpXM(I2Ref(a[0]), I2Ref(a[1]), I2Ref(a[2]), I2Ref(a[3]), I2Ref(a[4]));
      return {};
    case d::PowerDownXM:
      PowerDownXM(I2Ref(a[0]));
      return {};
    case d::GetRadioIDXM:
      GetRadioIDXM();
      return {};
    case d::GetChipsetInformation:
      GetChipsetInformation();
      return {};
    case d::GetSignalInformationXM:
      GetSignalInformationXM();
      return {};
    case d::ChangeChannelXM:
      // Only the channel needs a typed view. The options are Variants already and are passed as
      // the caller's own objects.
      ChangeChannelXM(I2Ref(a[0]), *a[1], *a[2], *a[3], *a[4]);
      return {};
    case d::GetChannelInformationXM:
      GetChannelInformationXM(I2Ref(a[0]), I2Ref(a[1]), *a[2]);
      return {};
    case d::SetMuteXM:
      SetMuteXM(I4Ref(a[0]));
      return {};
    case d::GetExtendedChannelInformationXM:
      GetExtendedChannelInformationXM(I2Ref(a[0]));
      return {};
    case d::MonitorLabelChangeXM:
      MonitorLabelChangeXM(I2Ref(a[0]), *a[1], *a[2], *a[3], *a[4]);
      return {};
    case d::Convert:
      // The result is complete before the three views write their values back, since temporaries
      // go last in the return statement.
      return Convert(*a[0], I4Ref(a[1]), I4Ref(a[2]), I2Ref(a[3]));
    case d::timeDifference:
      return timeDifference(*a[0], *a[1]);
    case d::timeDifference2:
      return timeDifference2(*a[0], *a[1]);
    case d::timeDifference3:
      return timeDifference3(*a[0]);
    case d::CalcTime:
      return CalcTime(R8Ref(a[0]));
    case d::getCurrentArtist:
      return getCurrentArtist();
    case d::getCurrentTitle:
      return getCurrentTitle();
    case d::getCurrentChannelNumber:
      return getCurrentChannelNumber();
    case d::getCurrentChannelName:
      return getCurrentChannelName();
    case d::getCurrentSongEndTime:
      return getCurrentSongEndTime();
    case d::getCurrentSongTotalTime:
      return getCurrentSongTotalTime();
    case d::getCurrentSongTotalSec:
      return getCurrentSongTotalSec();
    // A published name with its own dispid, separate from getCurrentSongStartTime; hosts can look
    // up either spelling.
    case d::getCuttentSongStartTime:
      return getCuttentSongStartTime();
    case d::getCurrentSongStartTime:
      return getCurrentSongStartTime();
    case d::getCurrentMuted:
      return getCurrentMuted();
    case d::getCurrentGenre:
      return getCurrentGenre();
    case d::getCurrentRadioID:
      return getCurrentRadioID();
    case d::GetProgressInformation:
      GetProgressInformation(*a[0]);
      return {};
  }
  // Each case returns, so this is reached only by a dispid that has none.
  throw Failure(err::kUnknownMember,
                "Object doesn't support this property or method: " + member.name);
}

}  // namespace corvane
