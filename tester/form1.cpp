// SPDX-License-Identifier: MIT
#include "tester/form1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "automation/names.h"
#include "control/splash/twips.h"
#include "control/xmcontrol.h"

namespace corvane::bandcheck {
namespace {

// Places are in twips, 1440 to the inch. At 96 dpi that is 15 to a pixel, so 5175 by 2595 becomes
// 345 by 173 pixels.
constexpr TwipsRect kFormPlace{9405, 3510, 5175, 2595};
constexpr TwipsRect kCommand1Place{0, 0, 1095, 375};
constexpr TwipsRect kCommPortPlace{1080, 0, 285, 375};
constexpr TwipsRect kText1Place{0, 360, 5175, 2175};
// Where the control sits on the form; it sizes itself.
constexpr int32_t kControlLeft = 4080, kControlTop = 0;

}  // namespace

// owner is captured as a bare pointer, so the hooks must not be used after that widget is gone.
Form1::Hooks Form1::defaultHooks(QWidget* owner) {
  Hooks h;
  h.messageBox = [owner](const QString& title, const QString& text) {
    // A plain box: the text and OK, no icon.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.exec();
  };
  h.endProgram = [](int status) {
    // _Exit runs no destructors or exit handlers and need not flush stdio, so pending output is
    // written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  };
  h.report = [](int32_t number, const std::string& description, const std::string& source) {
    std::cerr << "bandcheck: error " << number << ": " << description << " (" << source << ")"
              << std::endl;
  };
  return h;
}

Form1::Form1(const host::ComponentRegistry& registry, Hooks hooks) {
  const Hooks defaults = defaultHooks(this);
  // Each hook falls back separately, so a caller can replace one and leave the others empty.
  hooks_.messageBox = hooks.messageBox ? hooks.messageBox : defaults.messageBox;
  hooks_.endProgram = hooks.endProgram ? hooks.endProgram : defaults.endProgram;
  hooks_.report = hooks.report ? hooks.report : defaults.report;

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tester App"));
  const QRect place = twipsToScreenPixels(kFormPlace);
  move(place.topLeft());
  resize(place.size());

  Command1 = new QPushButton(QStringLiteral("Init"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsToScreenPixels(kCommand1Place));
  connect(Command1, &QPushButton::clicked, this, [this] { initClicked(); });

  commPort = new QLineEdit(QStringLiteral("2"), this);
  commPort->setObjectName(QStringLiteral("commPort"));
  commPort->setToolTip(QStringLiteral("Enter Com Port of XM Radio"));
  commPort->setGeometry(twipsToScreenPixels(kCommPortPlace));
  commPort->installEventFilter(this);
  // Only keys reach the filter: text dropped or composed by an input method would not.
  commPort->setAcceptDrops(false);
  commPort->setAttribute(Qt::WA_InputMethodEnabled, false);

  Text1 = new QPlainTextEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setGeometry(twipsToScreenPixels(kText1Place));

  // The bag is filled before the control is created because create() takes the stored properties
  // as an argument; here the splash is turned off.
  PropertyBag stored;
  stored.write("showsplashoninit", Variant(false), Variant());
  XMControl1 = host::ControlSite::create("Corvane.XMControl", stored, registry, this);
  XMControl1->setObjectName(QStringLiteral("XMControl1"));
  XMControl1->move(twipsToPixels(kControlLeft, screenTwipsPerPixelX()),
                   twipsToPixels(kControlTop, screenTwipsPerPixelY()));
  // The icon overlaps the top of the log: keep it under the log so that no line of the log
  // and no arrow of its scroll bar is hidden; it shows beside the port box.
  XMControl1->stackUnder(Text1);
  // Connected last, when Text1 exists, because handling a reply appends to the log.
  XMControl1->setEventSink(this);
}

// Lines end in CR LF here though the widget holds a bare newline: F2 FA and a newline come back as
// F2 FA, CR, LF. Latin-1 mirrors append(), one character per byte.
std::string Form1::logText() const {
  std::string log;
  for (char c : Text1->toPlainText().toLatin1().toStdString()) {
    if (c == '\n') log += '\r';
    log += c;
  }
  return log;
}

// Uses a cursor of its own, so text goes to the end wherever the person has put the caret or
// selection.
void Form1::append(const std::string& entry) {
  QTextCursor end(Text1->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())) + '\n');
}

// Returning true swallows the key, false lets the port box have it.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == commPort && event->type() == QEvent::KeyPress) {
    // Digits and backspace only; keys that type no character (arrows, Delete) pass.
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Backspace, Delete and Tab can carry a control character as their text, so they are named
    // here; the empty-text test alone would not let them through.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || text.isEmpty() ||
        key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
      return false;
    // 7 passes and a is swallowed, as is a control character such as the one Enter carries.
    return !(text.size() == 1 && text[0] >= '0' && text[0] <= '9');
  }
  return QWidget::eventFilter(watched, event);
}

// Failures end here as reports, so callers carry on with their next step whether or not the call
// worked.
void Form1::call(int32_t dispid, std::vector<Variant> args) {
  // A failing call would end the program on the original host; telling the person and
  // waiting is kinder and keeps the port in order.
  try {
    XMControl1->invoke(dispid, args);
  } catch (const Failure& f) {
    // Looks the id up again to name the failing method as the source of the report.
    const MemberInfo* member =
        findMember(XMControl1->component().members(), dispid, MemberKind::Method);
    hooks_.report(f.number(), f.description(), member ? member->name : "Bandcheck");
  }
}

void Form1::sendCommand(const char* hex) {
  call(dispid::SendCommand, {Variant(hex)});
}

// The box is read at each click, so an edited port applies from the next Init.
void Form1::initClicked() {
  const double port = leadingNumber(commPort->text().toLatin1().toStdString());
  call(dispid::InitializeXM, {Variant(port)});
}

// The control is closed before the window goes; a failure is reported by call() and does not keep
// the window open.
void Form1::closeEvent(QCloseEvent* event) {
  call(dispid::CloseXM, {});
  event->accept();
}

void Form1::onEvent(int32_t id, VariantRefs params) {
  // The parameter count is checked before any pointer is followed; an event with too few
  // parameters is ignored.
  if (id == eventid::respRAW && !params.empty()) {
    respRAW(*params[0]);
  } else if (id == eventid::ControlError && params.size() >= 3) {
    try {
      hooks_.report(toI4(*params[0]), textOf(*params[1]), textOf(*params[2]));
    } catch (const Failure&) {
      // If a parameter does not convert, the error is still reported, with number 0 and the raw
      // values as text.
      hooks_.report(0, debugString(*params[1]), debugString(*params[2]));
    }
  }
  // respRAWALL is bound and ignored; nothing else is handled.
}

// Drives the start-up exchange one step per reply: F2 FA is answered with 74 00 01, E4 01 00 80
// with 74 0D, E4 01 00 8D 01 with 74 02 01 01, and E4 01 00 82 ends it. Other replies are just
// logged.
void Form1::respRAW(const Variant& respHEX) {
  std::string hex;
  try {
    hex = textOf(respHEX);
  } catch (const Failure& f) {
    hooks_.report(f.number(), f.description(), "respRAW");
    return;
  }
  append(hex);
  // The log keeps the text as received, while matching uses the trimmed copy. The comparison is
  // exact, so letter case and inner spacing count.
  const std::string reply(trimmed(hex));
  if (reply == "F2 FA") {
    append("We have a Fresh Direct");
    sendCommand("74 00 01");
  }
  if (reply == "E4 01 00 80") {
    append("The direct likes us");
    sendCommand("74 0D");
  }
  if (reply == "E4 01 00 8D 01") {
    append("The direct is now in pcr mode");
    sendCommand("74 02 01 01");
  }
  if (reply == "E4 01 00 82") {
    append("The direct is now powered up as a powered up");
    sendCommand("74 0B 00");
    append("The direct is now DAC enabled");
    // Closing is done explicitly and first: the box then blocks until it is dismissed, and the
    // default endProgram leaves without closing the window, so closeEvent() would not do it.
    call(dispid::CloseXM, {});
    hooks_.messageBox(QString::fromLatin1(kProgramTitle), QStringLiteral("We are done"));
    hooks_.endProgram(0);
  }
}

}  // namespace corvane::bandcheck
