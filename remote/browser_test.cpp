// SPDX-License-Identifier: MIT
// The page in Debian's headless chromium, driven through the DevTools protocol, against the
// real remote and the real simulator: a person's taps as mouse events, what they would see
// read from the page and saved as screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <map>

#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// One page of a headless chromium, spoken to over its DevTools WebSocket.
class Browser {
 public:
  Browser() {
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
          QNetworkReply* reply = net.get(QNetworkRequest(
              QUrl(QString("http://127.0.0.1:%1/json/list").arg(browserUrl.port()))));
          waitFor([&] { return reply->isFinished(); }, 10s);
          for (const QJsonValue& t : QJsonDocument::fromJson(reply->readAll()).array())
            if (t["type"] == "page") pageUrl = t["webSocketDebuggerUrl"].toString();
          reply->deleteLater();
          return !pageUrl.isEmpty();
        },
        30s);
    if (pageUrl.isEmpty()) throw std::runtime_error("chromium shows no page");
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
      if (m.contains("id")) answers_[m["id"].toInt()] = m;
    });
    socket_.setMaxAllowedIncomingMessageSize(64 << 20);
    socket_.open(QUrl(pageUrl));
    if (!waitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 30s))
      throw std::runtime_error("cannot reach chromium's page");
  }
  ~Browser() {
    socket_.close();
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished();
  }

  QJsonObject call(const QString& method, const QJsonObject& params = {}) {
    const int id = ++nextId_;
    QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    waitFor([&] { return answers_.count(id) > 0; }, 30s);
    QJsonObject answer = answers_[id];
    answers_.erase(id);
    return answer["result"].toObject();
  }
  // The value of a JavaScript expression in the page.
  QJsonValue eval(const QString& expression) {
    return call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})["result"]
        .toObject()["value"];
  }
  bool waitUntil(const QString& expression, std::chrono::milliseconds timeout = 30s) {
    return waitFor([&] { return eval(expression).toBool(); }, timeout);
  }
  // A left click where a person would tap: the middle of the element.
  bool click(const QString& selector) {
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
    const QJsonValue box =
        eval(QString("(() => { const e = document.querySelector(%1[0]);"
                     " if (!e) return null; e.scrollIntoView({block: 'center'});"
                     " const r = e.getBoundingClientRect();"
                     " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
                 .arg(quoted));
    if (!box.isObject()) return false;
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
      call("Input.dispatchMouseEvent", {{"type", type},
                                        {"x", box["x"]},
                                        {"y", box["y"]},
                                        {"button", "left"},
                                        {"clickCount", 1}});
    return true;
  }
  void screenshot(const QString& file) {
    const QByteArray png = QByteArray::fromBase64(
        call("Page.captureScreenshot", {{"format", "png"}})["data"].toString().toLatin1());
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(png);
  }

 private:
  QTemporaryDir profile_;
  QProcess process_;
  QWebSocket socket_;
  std::map<int, QJsonObject> answers_;
  int nextId_ = 0;
};

TEST(RemotePage, ListsTheChannelsTunesByATapAndShowsWhatPlays) {
  corvane::testing::ensureQtApp();
  if (!QFile::exists(kChromium)) GTEST_FAIL() << kChromium << " is missing (scripts/setup)";
  RemoteUnderTest remote({}, {"--time-every", "1"});
  Browser page;
  page.call("Page.enable");
  page.call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(remote.port())}});

  // Connected, the receiver still off: power it up as a person would.
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent.startsWith('Open')"));
  ASSERT_TRUE(page.waitUntil("!document.getElementById('power').disabled"));
  EXPECT_TRUE(page.eval("document.getElementById('connection').classList.contains('on')").toBool());
  ASSERT_TRUE(page.click("#power"));
  // The line-up fills in: eight channels in the simulator's.
  ASSERT_TRUE(page.waitUntil("document.querySelectorAll('#channel-list button').length === 8"))
      << page.eval("document.getElementById('channel-list').innerText").toString().toStdString();
  EXPECT_EQ(page.eval("document.querySelector('#channel-list button').innerText").toString(),
            "4 Tidewater 40s\nDecades");

  // A tap on channel 12 tunes it; now playing follows, with the song's progress.
  ASSERT_TRUE(page.click("#channel-list button[data-channel='12']"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-number').textContent === '12'"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-name').textContent === 'Circuit Pop'"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-artist').textContent.length > 0"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('duration').textContent.length > 0"));
  EXPECT_TRUE(
      page.waitUntil("parseFloat(document.getElementById('progress-bar').style.width) > 0"));
  EXPECT_TRUE(page.eval("document.querySelector(\"#channel-list button[data-channel='12']\")"
                        ".classList.contains('current')")
                  .toBool());
  // Mute, and the signal report.
  ASSERT_TRUE(page.click("#mute"));
  EXPECT_TRUE(
      page.waitUntil("document.getElementById('mute').getAttribute('aria-pressed') === 'true'"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('sat1-text').textContent.endsWith('%')"));

  const QString shots = QDir(CORVANE_REMOTE_SCREENSHOTS).absolutePath();
  QDir().mkpath(shots);
  page.screenshot(shots + "/remote-desktop.png");
  page.call("Emulation.setDeviceMetricsOverride",
            {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 2}, {"mobile", true}});
  // Laid out afresh at a phone's width.
  ASSERT_TRUE(page.waitUntil("window.innerWidth === 390"));
  page.screenshot(shots + "/remote-phone.png");
}

}  // namespace
}  // namespace corvane::remote::testing
