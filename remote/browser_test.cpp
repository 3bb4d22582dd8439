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

#include "remote/browser_testing.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

TEST(RemotePage, ListsTheChannelsTunesByATapAndShowsWhatPlays) {
  corvane::testing::ensureQtApp();
  if (!QFile::exists(kChromium)) GTEST_FAIL() << kChromium << " is missing (scripts/setup)";
  RemoteUnderTest remote({}, {"--time-every", "1"});
  // Declared after the remote, so the browser closes first and the page doesn't see its remote go
  // while the test ends.
  Browser page;
  page.call("Page.enable");
  page.call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(remote.port())}});

  // Connected, the receiver still off: power it up as a person would.
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent.startsWith('Open')"));
  // An open connection isn't enough to go on: a click on a disabled button does nothing, yet
  // click() would still return true.
  ASSERT_TRUE(page.waitUntil("!document.getElementById('power').disabled"));
  EXPECT_TRUE(page.eval("document.getElementById('connection').classList.contains('on')").toBool());
  ASSERT_TRUE(page.click("#power"));
  // The line-up fills in: eight channels in the simulator's.
  ASSERT_TRUE(page.waitUntil("document.querySelectorAll('#channel-list button').length === 8"))
      << page.eval("document.getElementById('channel-list').innerText").toString().toStdString();
  // innerText follows the layout, so the line break expected here also checks that the second part
  // stands on a line of its own.
  EXPECT_EQ(page.eval("document.querySelector('#channel-list button').innerText").toString(),
            "4 Tidewater 40s\nDecades");

  // A tap on channel 12 tunes it; now playing follows, with the song's progress.
  ASSERT_TRUE(page.click("#channel-list button[data-channel='12']"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-number').textContent === '12'"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-name').textContent === 'Circuit Pop'"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-artist').textContent.length > 0"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('duration').textContent.length > 0"));
  // parseFloat reads the number in front of the unit. A width not set yet gives NaN, which is not
  // greater than 0, so the wait goes on.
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

// A page opened mid-song shows what plays from the remote's state alone: here its own requests
// never leave it. And a remote that speaks another protocol is told in words, not read.
TEST(RemotePage, OpenedMidSongItShowsWhatPlaysBeforeAnyAnswerAndRefusesAnotherVersion) {
  corvane::testing::ensureQtApp();
  if (!QFile::exists(kChromium)) GTEST_FAIL() << kChromium << " is missing (scripts/setup)";
  RemoteUnderTest remote({}, {"--time-every", "1"});
  auto tuner = remote.client();
  tuner->sendText(
      "PowerUpXM\nwait respPoweredOn 30000\nChangeChannelXM 12\nwait respChannelChanged 30000\n"
      "GetChannelInformationXM 12\nwait respChannelInfo 30000\nMonitorLabelChangeXM 12\n"
      "wait respMonitorSongTime 30000");
  ASSERT_TRUE(waitFor([&] { return has(*tuner, "event", "respMonitorSongTime"); }, 60s));

  Browser page;
  page.call("Page.enable");
  page.call("Page.addScriptToEvaluateOnNewDocument",
            {{"source",
              "window.sentByPage = []; WebSocket.prototype.send = function (data) {"
              " window.sentByPage.push(String(data)); };"}});
  page.call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(remote.port())}});
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-number').textContent === '12'"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('now-name').textContent === 'Circuit Pop'"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('now-artist').textContent.length > 0"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('now-title').textContent.length > 0"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('duration').textContent.length > 0"));
  // It asked, and nothing it asked reached the remote.
  EXPECT_TRUE(page.eval("window.sentByPage.length > 0").toBool());

  page.eval("receive({hello: {protocol: 2, allows: {lifecycle: false, raw: false}}})");
  EXPECT_TRUE(
      page.waitUntil("document.getElementById('alert').innerText.includes("
                     "'This page speaks protocol version 1 and the remote version 2')"))
      << page.eval("document.getElementById('alert').innerText").toString().toStdString();
  EXPECT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent === 'Disconnected'"));
}

// Gives an empty array when the file can't be opened; the test takes that as a missing setup and
// fails before it starts a remote or a browser.
QByteArray axeCore() {
  QFile f(CORVANE_AXE_CORE);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each state a person meets, at a phone's width and a desktop's, judged by axe-core and saved
// as screenshots: the token form, a wrong token, the receiver off, a song playing (dark and
// light), a channel refused, the remote gone, and the remote back with the receiver as it was.
TEST(RemotePage, TellsTheTruthInEveryStateAndAxeCoreFindsNothingSerious) {
  corvane::testing::ensureQtApp();
  if (!QFile::exists(kChromium)) GTEST_FAIL() << kChromium << " is missing (scripts/setup)";
  const QByteArray axe = axeCore();
  if (axe.isEmpty()) GTEST_FAIL() << CORVANE_AXE_CORE << " is missing (scripts/setup)";
  QTemporaryDir dir;
  const QByteArray token = "a token of enough length";
  // The file ends in a newline and the page is later given the token without it, so signing in
  // works only if the remote leaves the newline out of the token.
  const QString tokenFile = writeFile(dir, "token", token + "\n");
  auto remote = std::make_unique<RemoteUnderTest>(QStringList{"--token-file", tokenFile},
                                                  QStringList{"--time-every", "1"});
  // Kept for the restart at the end: the page is never loaded again, so the remote has to come
  // back at the address the page already knows.
  const quint16 port = remote->port();
  const QString shots = QDir(CORVANE_REMOTE_SCREENSHOTS).absolutePath();
  QDir().mkpath(shots);
  Browser page;
  page.call("Page.enable");
  page.call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(port)}});
  // Goes from phone to desktop, so each state leaves the page at the desktop's width. judge("off")
  // writes remote-off-phone.png and remote-off-desktop.png. A failed ASSERT in here returns from
  // the lambda only: the test is marked as failed but carries on with the next state.
  auto judge = [&](const char* state) {
    for (const bool phone : {true, false}) {
      ASSERT_TRUE(page.resize(phone));
      EXPECT_EQ(page.seriousViolations(axe), QStringList()) << state << (phone ? " (phone)" : "");
      page.screenshot(
          QString("%1/remote-%2-%3.png").arg(shots, state, phone ? "phone" : "desktop"));
    }
  };
  auto alert = [&] { return page.eval("document.getElementById('alert').innerText").toString(); };
  // every() is true for an empty list, so this also holds while no channels are listed. Power is
  // left out because it differs between the states: it works while the receiver is off and is
  // disabled while the remote is gone.
  auto controlsOff = [&] {
    return page
        .eval(
            "document.getElementById('mute').disabled &&"
            " [...document.querySelectorAll('#channel-list button')].every(b => b.disabled)"
            " && document.getElementById('elapsed').textContent === ''")
        .toBool();
  };

  ASSERT_TRUE(page.waitUntil("!document.getElementById('token-form').hidden"));
  judge("token");
  // The click gives the field the focus, and type() inserts into whatever has it.
  ASSERT_TRUE(page.click("#token"));
  page.type("not the token at all");
  ASSERT_TRUE(page.click("#token-form button"));
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('alert').innerText.includes('token is wrong')"))
      << alert().toStdString();
  ASSERT_TRUE(page.waitUntil("!document.getElementById('token-form').hidden"));
  // The field has to be empty again, or the right token typed next would be added to the wrong
  // one. The check after it keeps a refused token from being reported as a lost connection.
  EXPECT_EQ(page.eval("document.getElementById('token').value").toString(), "");
  EXPECT_FALSE(alert().contains("No connection"));
  judge("wrong-token");

  ASSERT_TRUE(page.click("#token"));
  page.type(QString::fromLatin1(token));
  ASSERT_TRUE(page.click("#token-form button"));
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent.startsWith('Open')"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('alert').hidden"));
  // Off: nothing plays, only Power works, and the page says why.
  ASSERT_TRUE(page.waitUntil("document.getElementById('why').textContent.includes('off')"));
  EXPECT_FALSE(page.eval("document.getElementById('power').disabled").toBool());
  EXPECT_TRUE(controlsOff());
  EXPECT_EQ(page.eval("document.getElementById('now-number').textContent").toString(), "–");
  judge("off");

  // On, channel 4: its titles are all longer than the short labels' 16 characters.
  ASSERT_TRUE(page.click("#power"));
  ASSERT_TRUE(page.waitUntil("document.querySelectorAll('#channel-list button').length === 8"));
  // Tiles can be listed before they are enabled, so the count alone doesn't mean that a click will
  // tune.
  ASSERT_TRUE(page.waitUntil("!document.querySelector('#channel-list button').disabled"));
  ASSERT_TRUE(page.click("#channel-list button[data-channel='4']"));
  // Any of the three songs may be playing, so each full title is accepted. One cut to 16
  // characters, such as "Harbor Lights Wa", matches none of them.
  ASSERT_TRUE(
      page.waitUntil("['Harbor Lights Waltz', 'Saturday at the Pavilion', 'Blue Lantern Serenade']"
                     ".includes(document.getElementById('now-title').textContent)"))
      << page.eval("document.getElementById('now-title').textContent").toString().toStdString();
  EXPECT_TRUE(page.waitUntil(
      "Number(document.getElementById('progress').getAttribute('aria-valuenow')) > 0"));
  // Joining all marked elements checks that exactly one is current: a mark left on another tile
  // would give something like "4,12".
  EXPECT_EQ(page.eval("[...document.querySelectorAll('[aria-current]')].map(e => "
                      "e.dataset.channel).join()")
                .toString(),
            "4");
  judge("playing");
  page.call("Emulation.setEmulatedMedia",
            {{"features",
              QJsonArray{QJsonObject{{"name", "prefers-color-scheme"}, {"value", "light"}}}}});
  ASSERT_TRUE(page.waitUntil("matchMedia('(prefers-color-scheme: light)').matches"));
  judge("playing-light");
  // Dark is set by name, so the states from here on don't depend on the browser's own preference.
  page.call(
      "Emulation.setEmulatedMedia",
      {{"features", QJsonArray{QJsonObject{{"name", "prefers-color-scheme"}, {"value", "dark"}}}}});

  // The premium channel is refused: said at the top, its tile marked, until a tune succeeds.
  ASSERT_TRUE(page.click("#channel-list button[data-channel='140']"));
  ASSERT_TRUE(page.waitUntil(
      "document.getElementById('alert').innerText.includes('Channel 140 could not be tuned')"))
      << alert().toStdString();
  EXPECT_TRUE(page.eval("document.querySelector(\"#channel-list button[data-channel='140']\")"
                        ".classList.contains('refused')")
                  .toBool());
  judge("refused");
  ASSERT_TRUE(page.click("#channel-list button[data-channel='12']"));
  ASSERT_TRUE(page.waitUntil("document.getElementById('alert').hidden")) << alert().toStdString();
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-number').textContent === '12'"));

  // The filter keeps to what matches.
  ASSERT_TRUE(page.click("#filter"));
  page.type("pop");
  EXPECT_TRUE(page.waitUntil("document.querySelectorAll('#channel-list button').length === 1"));
  // Setting value from a script fires no input event, so one is sent by hand; without it the list
  // would stay filtered down to one tile.
  page.eval(
      "(() => { const f = document.getElementById('filter'); f.value = '';"
      " f.dispatchEvent(new Event('input')); })()");
  // Mute and channel 12 are the state that the page must show again once the remote is back.
  ASSERT_TRUE(page.click("#mute"));
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('mute').getAttribute('aria-pressed') === 'true'"));

  // The remote goes: every control stops, the progress too, and the page says so.
  const QString device = remote->device();
  // The move leaves remote null, which is why device is read first. The object itself lives on
  // until the test ends, because the second remote is opened on its device and expects the
  // receiver's state to have outlasted stop().
  auto simulator = std::move(remote);
  EXPECT_EQ(simulator->stop(), 0);
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent === 'Disconnected'"));
  EXPECT_TRUE(page.eval("document.getElementById('power').disabled").toBool());
  EXPECT_TRUE(controlsOff());
  EXPECT_TRUE(alert().contains("No connection to the remote")) << alert().toStdString();
  judge("disconnected");

  // Back on the same port: the receiver is as it was, and the problem is gone.
  RemoteUnderTest again({"--token-file", tokenFile, "--listen", QString("127.0.0.1:%1").arg(port)},
                        {}, device);
  // The page has to reconnect by itself, without a reload or the token typed again, hence the
  // longer limit.
  ASSERT_TRUE(
      page.waitUntil("document.getElementById('connection').textContent === 'Open · on'", 60s));
  // Nothing has tuned or muted since the restart, so the channel and the pressed button can only
  // reflect what the receiver kept.
  ASSERT_TRUE(page.waitUntil("document.getElementById('now-number').textContent === '12'"));
  EXPECT_TRUE(
      page.waitUntil("document.getElementById('mute').getAttribute('aria-pressed') === 'true'"));
  EXPECT_TRUE(page.waitUntil("document.getElementById('alert').hidden")) << alert().toStdString();
  judge("back");
}

}  // namespace
}  // namespace corvane::remote::testing
