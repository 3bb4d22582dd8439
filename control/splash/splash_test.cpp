// SPDX-License-Identifier: MIT
// frmSplash on the offscreen platform.
#include "control/splash/splash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

#include "control/splash/splash_text.h"
#include "control/splash/twips.h"
#include "control/xmcontrol.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder.h"

namespace corvane {
namespace {

// Brings up the splash by showSplash or by InitializeXM and inspects the result from outside,
// since the form's class is private to its source file. The window is found among Qt's top-level
// widgets by object name, and its label, button and timer are found by theirs. All tests share the
// one form that showSplash keeps for the process, so each ends by closing any splash still up. The
// form closes by its timer only while events are being processed, so waiting means running the
// event loop.
QWidget* splashWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmSplash" && w->isVisible()) return w;
  return nullptr;
}

// Runs the event loop until the splash is gone or the limit passes.
bool goneWithin(int ms) {
  // The limit costs time only in a failing run: the loop ends as soon as the splash is gone.
  QElapsedTimer clock;
  clock.start();
  while (splashVisibleForTesting() && clock.elapsed() < ms) QTest::qWait(5);
  return !splashVisibleForTesting();
}

class SplashTest : public ::testing::Test {
 protected:
  // The application has to come first, because showSplash returns without a window when there is
  // no QApplication.
  void SetUp() override { testing::qtApp(); }
  void TearDown() override {
    // The click runs the form's own unload, which stops the timer and clears the shared pointer,
    // so the next test gets a new form with the full interval.
    if (QWidget* w = splashWindow()) w->findChild<QPushButton*>("Command1")->click();
    QApplication::processEvents();
  }
};

TEST_F(SplashTest, ShowsTheTopmostWindowWithoutTakingTheFocus) {
  QWidget host;
  host.show();
  // Another window is made active first, so that the last check can tell whether the splash took
  // its place.
  host.activateWindow();
  showSplash();
  ASSERT_TRUE(splashVisibleForTesting());
  QWidget* w = splashWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Corvane Control Splash Screen");
  const Qt::WindowFlags flags = w->windowFlags();
  for (Qt::WindowType f :
       {Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus})
    EXPECT_TRUE(flags.testFlag(f)) << f;
  // Qt::Tool is a combination of several type bits, so the type is masked out and compared whole
  // instead of being tested as a flag.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);  // no task-bar entry
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 128));
  // At 96 DPI, 15 twips make a pixel, which puts the form at 236, 333 with a size of 439 x 135.
  EXPECT_EQ(w->geometry(), twipsToScreenPixels({3540, 4995, 6585, 2025}));
  auto* label = w->findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "This Program Uses this ActiveX Control from " CORVANE_WEB_ADDRESS);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(label->geometry(), twipsToScreenPixels({2280, 0, 4095, 1215}));
  EXPECT_EQ(label->font().pointSize(), 18);
  // The whole text shows within the label: every line inside it, nothing left out.
  QString shown;
  for (const SplashTextLine& line :
       layOutSplashText(label->text(), label->font(), label->width())) {
    shown += line.text;
    EXPECT_TRUE(QRectF(label->rect()).contains(line.place))
        << line.text.toStdString() << " lies outside the label";
  }
  // Each line's text is cut from the source with the spaces at its end, so joining the lines must
  // give back the full text.
  EXPECT_EQ(shown, label->text());
  auto* image = w->findChild<QLabel*>("Image1");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixmap().size(), QSize(70, 70));
  EXPECT_NE(QApplication::activeWindow(), w);
}

TEST_F(SplashTest, GoesAwayWhenItsTimerElapses) {
  showSplash();
  auto* timer = splashWindow()->findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 2000);
  // Restarting keeps the timeout connection, so the form still closes by its normal path.
  timer->start(20);  // the same timer, shortened so the test need not wait two seconds
  EXPECT_TRUE(goneWithin(30000));
}

TEST_F(SplashTest, GoesAwayAtOnceOnItsButtonAndComesBackOnTheNextShow) {
  showSplash();
  showSplash();  // shown again while shown: still the one window
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    shown += w->objectName() == "frmSplash" && w->isVisible();
  EXPECT_EQ(shown, 1);
  splashWindow()->findChild<QPushButton*>("Command1")->click();
  // No events need to run before this check, as unload clears the pointer within the click.
  EXPECT_FALSE(splashVisibleForTesting());
  showSplash();
  EXPECT_TRUE(splashVisibleForTesting());
}

// InitializeXM shows the splash only while ShowSplash is True.
TEST_F(SplashTest, InitializeXMShowsItOnlyWithShowSplash) {
  setenv("CORVANE_COM9", "/nonexistent/corvane-test-port", 1);
  // 0 goes first: a splash raised by the -1 pass could still be up when the 0 pass looks for none.
  for (int16_t showSplash : {int16_t{0}, int16_t{-1}}) {
    XMControl xm;
    testing::EventRecorder errors;
    xm.advise(&errors);
    xm.ShowSplash(showSplash);
    int16_t port = 9;
    xm.InitializeXM(port);
    EXPECT_EQ(splashVisibleForTesting(), showSplash != 0);
    xm.CloseXM();
  }
}

TEST_F(SplashTest, AControlOnAnotherThreadGoesWithoutIt) {
  // Widgets belong to the application's thread; one made elsewhere would never close.
  setenv("CORVANE_COM9", "/nonexistent/corvane-test-port", 1);
  // Starts as true so that the check fails unless the thread really stores false.
  bool shown = true;
  std::thread([&] {
    XMControl xm;
    int16_t port = 9;
    xm.InitializeXM(port);
    shown = splashVisibleForTesting();
    xm.CloseXM();
  }).join();
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace corvane
