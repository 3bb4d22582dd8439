// SPDX-License-Identifier: MIT
// Bandcheck's form in-process on the offscreen platform, and the program itself.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "automation/failure.h"
#include "control/splash/twips.h"
#include "control/xmcontrol_internal.h"
#include "tester/form1.h"
#include "tests/support/qt_app.h"

namespace corvane::bandcheck {
namespace {

using ::testing::HasSubstr;

// The receiver's end of a pseudo-terminal; the program opens the other end as its port.
class PtyPeer {
 public:
  PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master_);
    unlockpt(master_);
    name_ = ptsname(master_);
    // Held open so that the peer never sees a hang-up between the program's opens.
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  ~PtyPeer() {
    close(slave_);
    close(master_);
  }
  const std::string& device() const { return name_; }

  void send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program writes while this process's event loop runs for `ms`.
  std::vector<uint8_t> receiveFor(int ms) { return receive(SIZE_MAX, ms); }
  // Collects what the program wrote until `count` bytes arrived or the time is up, running the
  // event loop of this process meanwhile.
  std::vector<uint8_t> receive(size_t count, int ms = 3000) {
    std::vector<uint8_t> got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
        uint8_t buf[256];
        const ssize_t n = read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) got.push_back(buf[i]);
      }
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

std::vector<uint8_t> frame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f{0x5A, 0xA5, 0x00, static_cast<uint8_t>(payload.size())};
  for (uint8_t b : payload) f.push_back(b);
  f.push_back(0xED);
  f.push_back(0xED);
  return f;
}

struct Reported {
  int32_t number;
  std::string description, source;
};

class BandcheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    Form1::Hooks hooks;
    hooks.messageBox = [this](const QString& title, const QString& text) {
      boxes.push_back((title + ": " + text).toStdString());
    };
    hooks.endProgram = [this](int status) { ended.push_back(status); };
    hooks.report = [this](int32_t n, const std::string& d, const std::string& s) {
      reported.push_back({n, d, s});
    };
    form = std::make_unique<Form1>(host::ComponentRegistry({CORVANE_TEST_COMPONENT_DIR}), hooks);
  }

  // Presses Init on a fresh pseudo-terminal.
  void initOnPty() {
    setenv("CORVANE_COM7", peer.device().c_str(), 1);
    form->commPort->setText("7");
    form->Command1->click();
    for (const auto& r : reported) ADD_FAILURE() << r.number << " " << r.description;
  }

  PtyPeer peer;
  std::unique_ptr<Form1> form;
  std::vector<std::string> boxes;
  std::vector<int> ended;
  std::vector<Reported> reported;
};

TEST_F(BandcheckTest, FormAsDesigned) {
  EXPECT_EQ(form->windowTitle(), "Tester App");
  EXPECT_EQ(form->Command1->text(), "Init");
  EXPECT_EQ(form->commPort->text(), "2");
  EXPECT_EQ(form->commPort->toolTip(), "Enter Com Port of XM Radio");
  EXPECT_EQ(form->size(), twipsToScreenPixels({9405, 3510, 5175, 2595}).size());
  EXPECT_EQ(form->Text1->geometry(), twipsToScreenPixels({0, 360, 5175, 2175}));
  EXPECT_EQ(form->commPort->geometry(), twipsToScreenPixels({1080, 0, 285, 375}));
  // The stored property keeps the splash screen away.
  EXPECT_EQ(form->XMControl1->invoke(dispid::ShowSplash), Variant::boolean(0));
  EXPECT_EQ(form->logText(), "");
  // Where the control's icon and the log overlap, the log (and its scroll bar) is on top.
  const QRect overlap = form->XMControl1->geometry() & form->Text1->geometry();
  ASSERT_FALSE(overlap.isEmpty());
  for (const QPoint& at : {overlap.topLeft(), overlap.center(), overlap.bottomRight()}) {
    QWidget* shown = form->childAt(at);
    EXPECT_TRUE(shown == form->Text1 || form->Text1->isAncestorOf(shown))
        << at.x() << "," << at.y();
  }
  // Beside the port box the icon shows.
  const QPoint beside(form->XMControl1->geometry().center().x(), form->Text1->y() - 2);
  EXPECT_EQ(form->childAt(beside), form->XMControl1);
}

TEST_F(BandcheckTest, CommPortTakesDigitsAndBackspaceOnly) {
  struct Case {
    const char* start;
    std::function<void(QLineEdit*)> keys;
    const char* result;
  } cases[] = {
      {"", [](QLineEdit* e) { QTest::keyClicks(e, "a1b2-. 3"); }, "123"},
      {"2", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }, ""},
      {"12", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }, "12"},
      {"12",
       [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_Left);
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClicks(e, "x9");
       },
       "92"},
  };
  form->show();
  for (const auto& c : cases) {
    form->commPort->setText(c.start);
    form->commPort->setFocus();
    c.keys(form->commPort);
    EXPECT_EQ(form->commPort->text().toStdString(), c.result) << c.start;
  }
  // Tab is the form's navigation, not a key typed into the box; nor can text be dropped in.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    form->commPort->setFocus();
    QTest::keyClick(form->commPort, key);
    EXPECT_NE(QApplication::focusWidget(), form->commPort) << key;
  }
  EXPECT_FALSE(form->commPort->acceptDrops());
}

TEST_F(BandcheckTest, LogsEveryReplyAsReceivedWithCrLf) {
  auto& xm = internals(dynamic_cast<XMControl&>(form->XMControl1->component()));
  Variant hex("C3 01 02 "), text("x"), ints("1"), type("respUnknown"), all("5A A5 ");
  xm.RaiseRespRAWALL(all);  // bound and ignored
  xm.RaiseRespRAW(hex, text, ints, type);
  EXPECT_EQ(form->logText(), "C3 01 02 \r\n");
  EXPECT_TRUE(ended.empty());
}

TEST_F(BandcheckTest, PortThatCannotBeOpenedIsReportedAndTheFormWaits) {
  setenv("CORVANE_COM9", "/nonexistent/corvane-port", 1);
  form->commPort->setText("9");
  form->Command1->click();
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0].source, source::InitializeXM);
  EXPECT_TRUE(ended.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BandcheckTest, HandshakeDrivenByTheReceiversRepliesInAnyOrder) {
  initOnPty();
  struct Step {
    std::vector<uint8_t> reply;
    std::string logged;
    std::vector<uint8_t> sent;
  } steps[] = {
      {{0xE4, 0x01, 0x00, 0x8D, 0x01},
       "E4 01 00 8D 01  \r\nThe direct is now in pcr mode\r\n",
       {0x74, 0x02, 0x01, 0x01}},
      {{0xF2, 0xFA}, "F2 FA  \r\nWe have a Fresh Direct\r\n", {0x74, 0x00, 0x01}},
      {{0xE0, 0x01}, "E0 01  \r\n", {}},  // any other reply is only logged
      {{0xE4, 0x01, 0x00, 0x80}, "E4 01 00 80  \r\nThe direct likes us\r\n", {0x74, 0x0D}},
  };
  std::string log;
  for (const auto& s : steps) {
    peer.send(frame(s.reply));
    log += s.logged;
    // Logged means handled: whatever the reply makes the form send, it has sent by now.
    corvane::testing::spinUntil([&] { return form->logText() == log; });
    EXPECT_EQ(form->logText(), log);
    if (s.sent.empty())
      EXPECT_EQ(peer.receiveFor(300), std::vector<uint8_t>{});
    else
      EXPECT_EQ(peer.receive(frame(s.sent).size()), frame(s.sent));
  }
  EXPECT_TRUE(ended.empty());
}

TEST_F(BandcheckTest, PoweredUpAloneEndsTheProgramAfterTheMessageBox) {
  initOnPty();
  peer.send(frame({0xE4, 0x01, 0x00, 0x82}));
  EXPECT_EQ(peer.receive(8), frame({0x74, 0x0B, 0x00}));
  EXPECT_EQ(form->logText(),
            "E4 01 00 82  \r\nThe direct is now powered up as a powered up\r\n"
            "The direct is now DAC enabled\r\n");
  EXPECT_EQ(boxes, std::vector<std::string>{"Bandcheck: We are done"});
  EXPECT_EQ(ended, std::vector<int>{0});
  std::vector<Variant> port{Variant(int16_t{7})};
  EXPECT_EQ(form->XMControl1->invoke(dispid::isCommOpen, port), Variant::boolean(0));
}

TEST_F(BandcheckTest, ClosingTheWindowClosesThePort) {
  form->show();
  initOnPty();
  std::vector<Variant> port{Variant(int16_t{7})};
  ASSERT_EQ(form->XMControl1->invoke(dispid::isCommOpen, port), Variant::boolean(-1));
  EXPECT_TRUE(form->close());
  EXPECT_EQ(form->XMControl1->invoke(dispid::isCommOpen, port), Variant::boolean(0));
  EXPECT_TRUE(reported.empty());
}

// The program as a person starts it: it finds the control beside itself, with nothing
// installed and no search path set.
TEST(BandcheckProgram, FindsTheControlAndTellsWhyAPortStaysShut) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("CORVANE_COMPONENT_PATH");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("CORVANE_COM9", "/nonexistent/corvane-port");
  program.setProcessEnvironment(env);
  program.setReadChannel(QProcess::StandardError);
  program.start(BANDCHECK_PROGRAM, {"--port", "9", "--auto-init", "--no-wait"});
  ASSERT_TRUE(program.waitForStarted());
  std::string err;
  while (err.find("error ") == std::string::npos && program.waitForReadyRead(30000))
    err += program.readAllStandardError().toStdString();
  err += program.readAllStandardError().toStdString();
  program.kill();
  program.waitForFinished();
  EXPECT_THAT(err, HasSubstr("bandcheck: error "));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("not registered")));
}

TEST(BandcheckProgram, EndsWithStatusZeroAfterTheLastReply) {
  testing::qtApp();
  PtyPeer peer;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("BANDCHECK_NO_MODAL", "1");
  env.insert("CORVANE_COM7", QString::fromStdString(peer.device()));
  program.setProcessEnvironment(env);
  program.setReadChannel(QProcess::StandardError);
  program.start(BANDCHECK_PROGRAM, {"--port", "7", "--auto-init"});
  ASSERT_TRUE(program.waitForStarted());
  // The reply is repeated until the program, once it has the port open, answers it.
  std::vector<uint8_t> answer;
  std::string err;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answer.empty() && std::chrono::steady_clock::now() < deadline) {
    program.waitForReadyRead(50);
    err += program.readAllStandardError().toStdString();
    peer.send(frame({0xE4, 0x01, 0x00, 0x82}));
    answer = peer.receive(8, 250);
  }
  EXPECT_EQ(answer, frame({0x74, 0x0B, 0x00})) << err;
  ASSERT_TRUE(testing::waitForExit(program, std::chrono::seconds(30)));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  // With no box to wait for, what the window showed is printed.
  EXPECT_THAT(program.readAllStandardOutput().toStdString(),
              ::testing::EndsWith("The direct is now DAC enabled\nWe are done\n"));
}

}  // namespace
}  // namespace corvane::bandcheck
