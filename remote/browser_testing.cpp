// SPDX-License-Identifier: MIT
#include "remote/browser_testing.h"

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <stdexcept>

#include "remote/remote_testing.h"

namespace corvane::remote::testing {

// Start-up goes in three steps: chromium's error output gives its DevTools port, that port's HTTP
// target list gives the page's own address, and the socket opens there. Each step depends on the
// one before, and one that yields nothing in time throws std::runtime_error.
Browser::Browser() {
  // Debugging port 0 lets chromium pick a free port, which is why its output has to be read for
  // the address.
  QStringList args = {"--headless=new",
                      "--disable-gpu",
                      "--no-first-run",
                      "--no-default-browser-check",
                      "--remote-debugging-port=0",
                      "--user-data-dir=" + profile_.path(),
                      "--window-size=1100,1300",
                      "about:blank"};
  if (::geteuid() == 0) args.prepend("--no-sandbox");  // chromium's sandbox refuses root
  process_.start(kChromium, args);
  QByteArray err;
  waitFor(
      [&] {
        // The announcement can arrive in pieces, so the output is gathered across tries. A
        // chromium that has exited ends the wait early.
        err += process_.readAllStandardError();
        return err.contains("DevTools listening on") || process_.state() == QProcess::NotRunning;
      },
      60s);
  const qsizetype at = err.indexOf("ws://");
  if (at < 0) throw std::runtime_error("chromium gave no DevTools address: " + err.toStdString());
  const QUrl browserUrl(QString::fromUtf8(err.mid(at, err.indexOf('\n', at) - at).trimmed()));
  // The first page's own endpoint, from the browser's list of targets.
  QNetworkAccessManager net;
  QString pageUrl;
  waitFor(
      [&] {
        // Asked afresh on each try, as the page may not be listed yet.
        QNetworkReply* reply = net.get(
            QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/json/list").arg(browserUrl.port()))));
        waitFor([&] { return reply->isFinished(); }, 30s);
        for (const QJsonValue& t : QJsonDocument::fromJson(reply->readAll()).array())
          if (t["type"] == "page") pageUrl = t["webSocketDebuggerUrl"].toString();
        reply->deleteLater();
        return !pageUrl.isEmpty();
      },
      30s);
  if (pageUrl.isEmpty()) throw std::runtime_error("chromium shows no page");
  // Answers are filed by the id of their call; DevTools events carry no id and are dropped.
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    if (m.contains("id")) answers_[m["id"].toInt()] = m;
  });
  // 64 << 20 is 64 MiB: a screenshot comes back as one base64 message.
  socket_.setMaxAllowedIncomingMessageSize(64 << 20);
  socket_.open(QUrl(pageUrl));
  if (!waitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 30s))
    throw std::runtime_error("cannot reach chromium's page");
}

Browser::~Browser() {
  socket_.close();
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
  process_.waitForFinished();
}

// Sends under a fresh id, then waits until the socket's handler has filed the answer with that id.
// After 30 s without one, or on an error answer, the result is an empty object.
QJsonObject Browser::call(const QString& method, const QJsonObject& params) {
  const int id = ++nextId_;
  QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
  socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
  waitFor([&] { return answers_.count(id) > 0; }, 30s);
  QJsonObject answer = answers_[id];
  answers_.erase(id);
  return answer["result"].toObject();
}

// The call has already taken off the answer's outer "result"; the one here is the evaluation's
// own. A promise is not awaited.
QJsonValue Browser::eval(const QString& expression) {
  return call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})["result"]
      .toObject()["value"];
}

// The expression runs again on every try, so it should change nothing in the page.
bool Browser::waitUntil(const QString& expression, std::chrono::milliseconds timeout) {
  return waitFor([&] { return eval(expression).toBool(); }, timeout);
}

bool Browser::click(const QString& selector) {
  // A JSON document's top level must be an array or object, so the selector is quoted inside an
  // array and the script takes element [0]. Quotes within the selector are escaped on the way.
  const QString quoted =
      QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
  // Scrolling comes first because the rectangle is relative to the viewport, as are mouse events.
  // A box at x 100, 40 wide, is clicked at x 120.
  const QJsonValue box = eval(QString("(() => { const e = document.querySelector(%1[0]);"
                                      " if (!e) return null; e.scrollIntoView({block: 'center'});"
                                      " const r = e.getBoundingClientRect();"
                                      " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
                                  .arg(quoted));
  if (!box.isObject()) return false;
  for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
    call("Input.dispatchMouseEvent",
         {{"type", type}, {"x", box["x"]}, {"y", box["y"]}, {"button", "left"}, {"clickCount", 1}});
  return true;
}

// The text goes to whatever has the focus, so click the field first.
void Browser::type(const QString& text) {
  call("Input.insertText", {{"text", text}});
}
bool Browser::resize(bool phone) {
  call("Emulation.setDeviceMetricsOverride", {{"width", phone ? 390 : 1100},
                                              {"height", phone ? 844 : 1300},
                                              {"deviceScaleFactor", phone ? 2 : 1},
                                              {"mobile", phone}});
  return waitUntil(QString("window.innerWidth === %1").arg(phone ? 390 : 1100));
}

QStringList Browser::seriousViolations(const QByteArray& axe) {
  if (!eval("typeof axe === 'object'").toBool())
    call("Runtime.evaluate", {{"expression", QString::fromUtf8(axe)}});
  // axe.run gives a promise, so this needs awaitPromise, which eval does not set.
  const QJsonValue found =
      call("Runtime.evaluate",
           {{"expression",
             "axe.run(document, {resultTypes: ['violations']}).then(r => r.violations"
             ".filter(v => v.impact === 'serious' || v.impact === 'critical')"
             ".map(v => v.id + ' (' + v.impact + '): ' +"
             " v.nodes.map(n => n.target.join(' ')).join(', ')))"},
            {"awaitPromise", true},
            {"returnByValue", true}})["result"]
          .toObject()["value"];
  QStringList lines;
  // An empty list means a pass, so a run without a result must return a line of its own.
  if (!found.isArray()) return {"axe-core did not run"};
  for (const QJsonValue& v : found.toArray()) lines << v.toString();
  return lines;
}

void Browser::screenshot(const QString& file) {
  const QByteArray png = QByteArray::fromBase64(
      call("Page.captureScreenshot", {{"format", "png"}})["data"].toString().toLatin1());
  // Overwrites an existing file; the directory must already exist.
  QFile out(file);
  out.open(QIODevice::WriteOnly);
  out.write(png);
}

}  // namespace corvane::remote::testing
