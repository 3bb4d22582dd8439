// SPDX-License-Identifier: MIT
// The control site on the offscreen platform: lifecycle, size, picture, calls and events.
#include "host/control_site.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "control/splash/twips.h"
#include "control/xmcontrol_internal.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder.h"

namespace corvane::host {
namespace {

// Returns an optional so that a filled bag can stand in the same case table as std::nullopt, which
// means nothing was stored.
std::optional<PropertyBag> bagWith(const std::string& key, const Variant& value) {
  PropertyBag bag;
  bag.write(key, value, Variant());
  return bag;
}

class ControlSiteTest : public ::testing::Test {
 protected:
  // Runs before each test body, because Qt needs its application object before the first widget is
  // constructed.
  void SetUp() override { testing::qtApp(); }
  const ComponentRegistry registry{{CORVANE_TEST_COMPONENT_DIR}};
};

// The first case spells its key in lower case and still expects 0 instead of the default -1, so
// the lookup must ignore case.
TEST_F(ControlSiteTest, StoredPropertiesAreReadAndANewControlIsInitialised) {
  struct Case {
    std::optional<PropertyBag> stored;
    int16_t showSplash;
  } cases[] = {
      {bagWith("showsplashoninit", Variant(false)), 0},
      {PropertyBag(), -1},  // stored, but without the key
      {std::nullopt, -1},   // placed for the first time
  };
  for (const auto& c : cases) {
    std::unique_ptr<ControlSite> site(ControlSite::create("Corvane.XMControl", c.stored, registry));
    EXPECT_EQ(site->invoke(dispid::ShowSplash), Variant::boolean(c.showSplash));
    // The property is written back only when it differs from its default: a bag with the key for
    // 0, without it for -1.
    EXPECT_EQ(site->writeProperties().contains("ShowSplashOnInit"), c.showSplash == 0);
  }
}

TEST_F(ControlSiteTest, TakesTheSizeTheControlChooses) {
  std::unique_ptr<ControlSite> site(ControlSite::create("Corvane.XMControl", {}, registry));
  // The horizontal scale serves for both sides, so square pixels are assumed. At 15 twips per
  // pixel, 1095 twips give 73 pixels.
  const int side = twipsToPixels(1095, screenTwipsPerPixelX());
  EXPECT_EQ(site->size(), QSize(side, side));
  site->show();
  site->resize(400, 250);
  // Lets pending resize events run, so that the size checked next is the settled one.
  QApplication::processEvents();
  EXPECT_EQ(site->size(), QSize(side, side));
  EXPECT_EQ(site->component().width(), 1095);

  // The icon at its own size in the corner, the black background around it: a picture box
  // does not stretch its picture.
  const Component::Picture pic = site->component().picture();
  const QImage icon = QImage::fromData(reinterpret_cast<const uchar*>(pic.bitmap.data()),
                                       static_cast<int>(pic.bitmap.size()), "BMP")
                          .convertToFormat(QImage::Format_RGB32);
  // Both images are brought to one format, since QImage compares images of different formats as
  // unequal.
  const QImage shown = site->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(icon.size(), QSize(70, 70));
  // Without a margin beyond the 70-pixel icon, the last row and column checked below would be icon
  // and not background.
  ASSERT_GT(side, 70);
  EXPECT_EQ(shown.copy(0, 0, 70, 70), icon);
  for (int i = 0; i < side; ++i) {
    EXPECT_EQ(shown.pixel(side - 1, i), qRgb(0, 0, 0)) << i;
    EXPECT_EQ(shown.pixel(i, side - 1), qRgb(0, 0, 0)) << i;
  }
}

TEST_F(ControlSiteTest, RelaysEventsAndCallsLateBound) {
  std::unique_ptr<ControlSite> site(ControlSite::create("Corvane.XMControl", {}, registry));
  testing::EventRecorder host;
  site->setEventSink(&host);
  // Raises the event directly on the control, so no port or receiver is needed. The reference cast
  // throws if the component is of another class.
  auto& xm = internals(dynamic_cast<XMControl&>(site->component()));
  Variant hex("F2 FA "), text("."), ints("242 250"), type("respUnknown");
  xm.RaiseRespRAW(hex, text, ints, type);
  ASSERT_EQ(host.named("respRAW").size(), 1u);
  EXPECT_EQ(host.named("respRAW")[0].params[0], Variant("F2 FA "));

  std::vector<Variant> args{Variant(int16_t{0})};
  EXPECT_THROW(site->invoke(0x12345, args), Failure);
  // After this the second raise must leave the count at 1. The recorder is declared after the site
  // and so destroyed before it, which is why the site must let go of it.
  site->setEventSink(nullptr);
  xm.RaiseRespRAW(hex, text, ints, type);
  EXPECT_EQ(host.named("respRAW").size(), 1u);
}

// A component that tells what the site did to it.
class FakeComponent : public Component {
 public:
  // The log is held by reference and must outlive the component, whose destructor still writes to
  // it.
  explicit FakeComponent(std::vector<std::string>& log) : log_(log) {}
  ~FakeComponent() override { log_.push_back("destroyed"); }
  const std::vector<MemberInfo>& members() const override { return members_; }
  Variant callMember(const MemberInfo&, VariantRefs) override { return {}; }
  const std::vector<EventInfo>& events() const override { return events_; }
  void advise(EventSink*) override { log_.push_back("advise"); }
  void unadvise(EventSink*) override { log_.push_back("unadvise"); }
  void InitProperties() override { log_.push_back("InitProperties"); }
  void ReadProperties(PropertyBag&) override { log_.push_back("ReadProperties"); }
  void WriteProperties(PropertyBag&) override {}
  // Changes the size from the initial 1500 by 1500, so the site passes only if it reads the extent
  // again after this call.
  void Resize() override {
    log_.push_back("Resize");
    w_ = 600;
    h_ = 300;
  }
  void Terminate() override { log_.push_back("Terminate"); }
  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }
  // Leaves no log entry, so the order checked below says nothing about when the site sets the
  // extent.
  void setExtent(int32_t w, int32_t h) override {
    w_ = w;
    h_ = h;
  }
  Picture picture() const override { return Picture{0, 0, w_, h_, 0x00800000, {}}; }

 private:
  std::vector<std::string>& log_;
  std::vector<MemberInfo> members_;
  std::vector<EventInfo> events_;
  int32_t w_ = 1500, h_ = 1500;
};

TEST_F(ControlSiteTest, LifecycleInOrderAndThePictureOnItsBackground) {
  std::vector<std::string> log;
  {
    // The inner scope destroys the site, and the component it owns, before the log is compared.
    // With std::nullopt as stored state, InitProperties is expected and ReadProperties is not.
    ControlSite site(std::make_unique<FakeComponent>(log), std::nullopt);
    const QImage shown = site.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(twipsToPixels(600, screenTwipsPerPixelX()),
                                  twipsToPixels(300, screenTwipsPerPixelY())));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0, 0, 128));  // 0x00800000 is blue-green-red
  }
  const std::vector<std::string> expected = {"advise",   "InitProperties", "Resize",
                                             "unadvise", "Terminate",      "destroyed"};
  // Collapses neighbouring repeats only: Resize, Resize counts as one, while a Resize after
  // unadvise would stay in the list and fail the test.
  std::vector<std::string> withoutRepeats;
  for (const auto& e : log)
    if (withoutRepeats.empty() || withoutRepeats.back() != e) withoutRepeats.push_back(e);
  EXPECT_EQ(withoutRepeats, expected);
}

}  // namespace
}  // namespace corvane::host
