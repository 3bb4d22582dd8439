// SPDX-License-Identifier: MIT
#pragma once
// Form1 of Bandcheck: hosts one XMControl, opens the port the user names, logs every reply and
// walks a freshly attached receiver through its start-up handshake.

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "automation/events.h"
#include "host/control_site.h"
#include "host/registry.h"

class QLineEdit;
class QPushButton;

namespace corvane::bandcheck {

inline constexpr const char* kProgramTitle = "Bandcheck";

class Form1 : public QWidget, private EventSink {
 public:
  // What the form does outside itself, replaceable so that tests can run it in-process.
  struct Hooks {
    // Shows a message box with an OK button and waits for it.
    std::function<void(const QString& title, const QString& text)> messageBox;
    // Ends the program at once: nothing else of the form runs.
    std::function<void(int status)> endProgram;
    // Tells the person at the terminal about a failure: number, description, source.
    std::function<void(int32_t number, const std::string& description, const std::string& source)>
        report;
  };
  static Hooks defaultHooks(QWidget* owner);

  // Creates XMControl1 from its ProgID; fails (Failure) when the control cannot be created.
  explicit Form1(const host::ComponentRegistry& registry, Hooks hooks = {});

  QPushButton* Command1 = nullptr;
  QLineEdit* commPort = nullptr;
  QPlainTextEdit* Text1 = nullptr;
  host::ControlSite* XMControl1 = nullptr;

  // The log as the text box holds it, every entry followed by a carriage return and line feed.
  std::string logText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEvent(int32_t id, VariantRefs params) override;
  void respRAW(const Variant& respHEX);
  void append(const std::string& entry);
  void call(int32_t dispid, std::vector<Variant> args);
  void sendCommand(const char* hex);
  void initClicked();

  Hooks hooks_;
};

}  // namespace corvane::bandcheck
