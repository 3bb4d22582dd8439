// SPDX-License-Identifier: MIT
#pragma once
// One page of Debian's headless chromium, driven through the DevTools protocol: a person's
// taps as mouse events, what they would see read from the page, screenshots.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>
#include <chrono>
#include <map>

namespace corvane::remote::testing {

inline constexpr const char* kChromium = "/usr/bin/chromium";

class Browser {
 public:
  Browser();
  ~Browser();

  QJsonObject call(const QString& method, const QJsonObject& params = {});
  // The value of a JavaScript expression in the page.
  QJsonValue eval(const QString& expression);
  bool waitUntil(const QString& expression,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // A left click where a person would tap: the middle of the element.
  bool click(const QString& selector);
  // Text as a person types it into the focused field.
  void type(const QString& text);
  // The page laid out at a phone's width or a desktop's.
  bool resize(bool phone);
  // axe-core's serious and critical findings on the page as it is, one line each.
  QStringList seriousViolations(const QByteArray& axe);
  void screenshot(const QString& file);

 private:
  QTemporaryDir profile_;
  QProcess process_;
  QWebSocket socket_;
  std::map<int, QJsonObject> answers_;
  int nextId_ = 0;
};

}  // namespace corvane::remote::testing
