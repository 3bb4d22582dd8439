// SPDX-License-Identifier: MIT
// The real corvane-shell program against a pseudo-terminal receiver.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <regex>
#include <sstream>

#include "automation/errors.h"
#include "shell/session.h"
#include "tests/support/locales.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

namespace corvane::shell {
namespace {

using testing::PtyPeer;

// Runs the built shell as a child process and checks the JSON lines it prints and the bytes it
// writes to a pseudo-terminal. A Shell starts on construction, say() feeds it statements, and
// finish() ends its input, waits for it to exit and parses its output. Where a port is needed, the
// PtyPeer must exist before the Shell, because the child finds the device through the environment
// it is started with. Waits in the scripts keep the test and the child in step: a reply is sent
// first, then a statement that depends on it.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Builds the frame expected on the wire: {0x13, 0x02} becomes 5A A5 00 02 13 02 ED ED, so a frame
// is six bytes longer than its payload. The high length byte is fixed at 0, which limits the
// payload to 255 bytes.
std::string frame(std::initializer_list<int> payload) {
  std::string out = bytes({0x5A, 0xA5, 0, static_cast<int>(payload.size())});
  for (int v : payload) out += static_cast<char>(v);
  return out + bytes({0xED, 0xED});
}

// One run of the program. Call finish() once, after the last say(), since it closes the input and
// reads all the output; exitCode means something only after that.
struct Shell {
  explicit Shell(QStringList args,
                 QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    // QProcess hands over the environment at start(), so a change made later would not reach the
    // child.
    process.setProcessEnvironment(env);
    process.setProgram(CORVANE_SHELL_PROGRAM);
    process.setArguments(args);
    process.start();
  }
  void say(const std::string& lines) { process.write(lines.data(), lines.size()); }
  // Ends the input and collects every line the shell printed, except the per-byte events.
  std::vector<Json> finish() {
    // A script without a quit ends only because its input does. QProcess still delivers what say()
    // has queued before it closes the channel.
    process.closeWriteChannel();
    EXPECT_TRUE(testing::waitForExit(process, std::chrono::seconds(30)));
    // After a crash the exit code has no meaning, so the way the process ended is checked first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    exitCode = process.exitCode();
    std::vector<Json> out;
    std::istringstream in(process.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
      Json j = Json::parse(line);
      // Lines without an event, such as calls and errors, give the empty default here and are
      // kept.
      if (j.value("event", "") != "respSingle") out.push_back(std::move(j));
    }
    return out;
  }
  // Gives the first line whose key has this value, or nullptr. The pointer leads into lines, so it
  // lasts only while that vector lives unchanged.
  const Json* find(const std::vector<Json>& lines, const char* key, const char* name) {
    for (const auto& j : lines)
      if (j.value(key, "") == name) return &j;
    return nullptr;
  }
  QProcess process;
  int exitCode = -1;
};

TEST(ShellProgram, SendsCommandsPrintsDecodedEventsAndGoesOnAfterABadLine) {
  testing::ensureQtApp();
  PtyPeer peer(2);
  Shell shell({"--port", "2", "--clock", "10:01:00"});
  // The second line is broken on purpose; the wait after it shows that the script goes on. Channel
  // 25 is the 0x19 in the expected frame, and 12 bytes are its 6 of payload plus 6 of framing.
  shell.say("ChangeChannelXM 25 _ _ _ &H1\nNoSuch(\nwait respChannelChanged 5000\n");
  EXPECT_EQ(peer.read(12), frame({0x10, 0x02, 0x19, 0x00, 0x00, 0x01}));
  peer.send(frame({0x90, 0x01, 0x00, 0x19, 0x19}));
  // A song-time report: 180 s long, 60 s played, at the fixed clock.
  peer.send(frame({0xD6, 0x19, 0x00, 0x01, 0x01, 0x00, 0xB4, 0x00, 0x3C}));
  // The wait comes first so that the two queries run after the song-time report has been handled.
  // The report leaves 180 - 60 = 120 seconds, which from 10:01:00 ends at 10:03:00; the checks
  // below rest on these numbers.
  shell.say("wait respMonitorSongTime 5000\ngetCurrentChannelNumber\nGetProgressInformation\n");
  // The shell itself resolves the escapes: \x takes two digits, so the A after \x00 is a plain
  // letter, 0x41. The zero byte must not end the text, and no frame is put round it.
  shell.say("SendRawCommand \"\\x00A\\xFF\"\nquit\n");
  EXPECT_EQ(peer.read(3), bytes({0x00, 0x41, 0xFF}));
  auto lines = shell.finish();
  EXPECT_EQ(shell.exitCode, 0);

  ASSERT_FALSE(lines.empty());
  // The script never calls InitializeXM; with --port the shell makes this call itself and prints
  // it first.
  EXPECT_EQ(lines.front().dump(), R"({"call":"InitializeXM","result":{"t":"empty","v":null}})");
  // A line that cannot be parsed is reported as an error with its line number, counted from 1, and
  // not as a call.
  const Json* refused = shell.find(lines, "call", "NoSuch(");
  EXPECT_EQ(refused, nullptr);
  bool lineTwoRefused = false;
  for (const auto& j : lines)
    if (j.contains("error") && j["error"].value("line", 0) == 2) lineTwoRefused = true;
  EXPECT_TRUE(lineTwoRefused);

  const Json* changed = shell.find(lines, "event", "respChannelChanged");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ((*changed)["params"]["ChannelNumber"].dump(), R"({"t":"str","v":"25"})");
  EXPECT_EQ((*changed)["params"]["Conflict"].dump(), R"({"t":"bool","v":false})");

  const Json* song = shell.find(lines, "event", "respMonitorSongTime");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ((*song)["params"]["Total"].dump(), R"({"t":"r8","v":120.0})");
  EXPECT_EQ((*song)["params"]["EndTime"].dump(), R"({"t":"str","v":"10:03:00"})");

  const Json* channel = shell.find(lines, "call", "getCurrentChannelNumber");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ((*channel)["result"].dump(), R"({"t":"i2","v":25})");

  const Json* progress = shell.find(lines, "event", "ProgressInformation");
  ASSERT_NE(progress, nullptr);
  // The whole text is compared, so the order of the members counts as well as their values.
  EXPECT_EQ((*progress)["params"].dump(),
            R"({"CurrentTime":{"t":"str","v":"10:01:00"},"SecondsLeft":{"t":"r8","v":120.0},)"
            R"("ProgressedTimeProgressPercent":{"t":"r8","v":0.0},)"
            R"("ProgressedTime":{"t":"str","v":"00:00:00"},"startTime":{"t":"str","v":"10:01:00"},)"
            R"("EndTime":{"t":"str","v":"10:03:00"}})");

  const Json* sending = shell.find(lines, "event", "Sending");
  ASSERT_NE(sending, nullptr);
  // Each wire byte is shown as the character of that code and written as UTF-8: A5 becomes C2 A5
  // and each ED becomes C3 AD, so 12 bytes turn into 15. The length is given because the text
  // contains zero bytes.
  EXPECT_EQ((*sending)["params"]["StringVal"]["v"].get<std::string>(),
            std::string("Z\xC2\xA5\x00\x06\x10\x02\x19\x00\x00\x01\xC3\xAD\xC3\xAD", 15));
  EXPECT_EQ(lines.back().dump(), R"({"call":"CloseXM","result":{"t":"empty","v":null}})");
}

TEST(ShellProgram, AWaitThatTimesOutIsAnErrorAndAClosedPortFailsTheCall) {
  testing::ensureQtApp();
  Shell shell({"--clock", "10:00:00"});
  shell.say("wait respRadioID 50\nGetRadioIDXM\nCalcTime 205\n");
  auto lines = shell.finish();
  EXPECT_EQ(shell.exitCode, 0);
  // The wait's error, the framed command shown, the call's error, the next call, the close.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["error"]["line"], 1);
  EXPECT_EQ(lines[1].value("event", ""), "Sending");
  EXPECT_EQ(lines[2].value("call", ""), "GetRadioIDXM");
  EXPECT_EQ(lines[2]["error"]["number"], err::kPortClosed);
  EXPECT_EQ(lines[3].value("call", ""), "CalcTime");
  // 205 seconds are 3 minutes and 25 seconds.
  EXPECT_EQ(lines[3]["result"].dump(), R"({"t":"str","v":"00:03:25"})");
  EXPECT_EQ(lines[4].value("call", ""), "CloseXM");
}

TEST(ShellProgram, OptionsThatCannotWorkEndTheSessionWithAnError) {
  testing::ensureQtApp();
  // Each is one error object and status 2, apart from 1 for a control that cannot be created.
  const struct {
    QStringList args;
    // The complete description expected; it also labels a failing case.
    const char* says;
  } cases[] = {
      {{"--clock", "ten"}, "--clock wants HH:MM:SS, not ten"},
      {{"--clock", "1:00:00"}, "--clock wants HH:MM:SS, not 1:00:00"},
      {{"--script", "/nonexistent/script"}, "cannot read /nonexistent/script"},
      {{"--bogus"}, "Unknown option 'bogus'."},
      {{"--port"}, "Missing value after '--port'."},
      {{"--port", "x"}, "--port wants a number, not x"},
      {{"stray"}, "unexpected argument stray"},
  };
  for (const auto& c : cases) {
    Shell shell(c.args);
    auto lines = shell.finish();
    EXPECT_EQ(shell.exitCode, 2) << c.says;
    ASSERT_EQ(lines.size(), 1u) << c.says;
    EXPECT_EQ(lines[0]["error"]["line"], 0) << c.says;
    EXPECT_EQ(lines[0]["error"]["description"], c.says);
  }
}

TEST(ShellProgram, ListsTheDeviceAPortOpensWithThePortNumber) {
  PtyPeer peer(6);
  Shell shell({"--list-ports"});
  auto lines = shell.finish();
  EXPECT_EQ(shell.exitCode, 0);
  const Json* listed = nullptr;
  // Searched by device path, because the machine may have other ports and their order is not
  // fixed.
  for (const auto& j : lines)
    if (j.value("device", "") == peer.devicePath()) listed = &j;
  ASSERT_NE(listed, nullptr) << peer.devicePath() << " not listed";
  EXPECT_EQ((*listed)["ports"], Json::array({6}));
  EXPECT_TRUE((*listed)["byId"].is_array());
}

// Texts from outside the control reach the output too: a registration's library name in the
// 429 description, a statement typed under a Latin-1 locale.
TEST(ShellProgram, BytesAboveAsciiFromOutsideTheControlGiveValidJson) {
  testing::ensureQtApp();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  {
    // The inner block closes the file, and so flushes it, before the shell starts and reads it.
    std::ofstream reg(folder.filePath("Corvane.XMControl.component").toStdString());
    // E9 on its own is é in Latin-1 but not valid UTF-8; the output must carry it as C3 A9.
    reg << "progid=Corvane.XMControl\nlibrary=lib\xE9.so\n";
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_COMPONENT_PATH", folder.path());
  Shell missing({}, env);
  auto refused = missing.finish();  // parses every line: valid JSON or the test fails
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["error"]["number"], 429);
  EXPECT_NE(refused[0]["error"]["description"].get<std::string>().find("lib\xC3\xA9.so"),
            std::string::npos)
      << refused[0].dump();

  // The same bytes must give the same output under both locales. The four lines are the refused
  // member, the CalcTime result, the refused third line and CloseXM.
  for (const char* locale : {"C", testing::kLatin1Locale}) {
    QProcessEnvironment under = QProcessEnvironment::systemEnvironment();
    under.insert("LOCPATH", CORVANE_LATIN1_LOCPATH);
    under.insert("LC_ALL", locale);
    Shell shell({"--clock", "10:00:00"}, under);
    shell.say("M\xE9mber 1\nCalcTime 61\n\xE9\n");
    auto lines = shell.finish();
    EXPECT_EQ(shell.exitCode, 0) << locale;
    ASSERT_EQ(lines.size(), 4u) << locale;
    EXPECT_EQ(lines[0]["error"]["description"], "not a member name: M\xC3\xA9mber") << locale;
    EXPECT_EQ(lines[1]["result"]["v"], "00:01:01") << locale;
    EXPECT_EQ(lines[2]["error"]["line"], 3) << locale;
  }
}

// Numbers read and written by the control, the shell and the capture are the same whatever
// locale the process runs under: the receiver's wire format is fixed, and a decimal comma
// must neither change a channel nor spoil a capture.
TEST(ShellProgram, NumbersAndWireBytesIgnoreADecimalCommaLocale) {
  testing::ensureQtApp();
  // The fractions show whether the point was understood: 8.6 rounds to channel 9, 1.6 to 2, 65.6
  // to 66, which is B, and 3725.5 to 3726 seconds, 01:02:06. A parser that expects a comma would
  // stop at the point and get 8, 1 or 65. Each case uses a different member, since results are
  // looked up by member name.
  struct Case {
    const char* statement;
    std::string wire;    // what it sends
    const char* result;  // its result, as the shell prints it
  } cases[] = {
      {"ChangeChannelXM \"8.6\"", frame({0x10, 0x02, 0x09, 0x00, 0x00, 0x01}),
       R"({"t":"empty","v":null})"},
      {"SetMuteXM \"1.6\"", frame({0x13, 0x02}), R"({"t":"empty","v":null})"},
      {"SendRawCommand 1.5", "1.5", R"({"t":"empty","v":null})"},
      {"Convert \"65.6\" 2 1", "", R"({"t":"str","v":"B"})"},
      {"CalcTime \"3725.5\"", "", R"({"t":"str","v":"01:02:06"})"},
      {"timeDifference2 \"12:00:00\" \"90.5\"", "", R"({"t":"r8","v":90.5})"},
  };
  const char* const under[][2] = {
      {"LC_ALL", "C"}, {"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "fr_FR.UTF-8"}};
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const auto& [category, name] : under) {
    SCOPED_TRACE(std::string(category) + "=" + name);
    // The locale is there, and writes a comma (or, for C, a point).
    ASSERT_TRUE(testing::switchLocale(name, CORVANE_LATIN1_LOCPATH))
        << name << " was not generated by the build";
    // Copied at once, because a later change of locale may overwrite the text nl_langinfo points
    // to.
    const std::string radix = ::nl_langinfo(RADIXCHAR);
    testing::switchLocale("C", "");
    ASSERT_EQ(radix, std::string(name) == "C" ? "." : ",") << name;

    PtyPeer peer(2);  // before the environment is taken: it names the device
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited LC_ALL would override the LC_NUMERIC of the last round.
    env.remove("LC_ALL");
    env.insert("LOCPATH", CORVANE_LATIN1_LOCPATH);
    env.insert(category, name);
    // Both LC_ALL rounds use the same file name, so the record count below needs each session to
    // start the file afresh.
    const QString capture = folder.filePath(QString("session-%1.capture").arg(category));
    env.insert("CORVANE_CAPTURE", capture);
    Shell shell({"--port", "2", "--clock", "12:00:00"}, env);
    std::string wire;
    for (const Case& c : cases) {
      shell.say(std::string(c.statement) + "\n");
      // Statements that send nothing add an empty string, so 12 + 8 + 3 = 23 bytes are awaited.
      wire += c.wire;
    }
    EXPECT_EQ(peer.read(wire.size()), wire);
    peer.send(frame({0x93, 0x01, 0x00}));  // a reply, so that the capture holds a read too
    shell.say("wait respMuteSet 5000\nquit\n");
    auto lines = shell.finish();
    for (const Case& c : cases) {
      const std::string statement = c.statement;
      const Json* call =
          shell.find(lines, "call", statement.substr(0, statement.find(' ')).c_str());
      ASSERT_NE(call, nullptr) << c.statement;
      EXPECT_EQ((*call)["result"].dump(), c.result) << c.statement;
    }

    // The capture written under this locale replays.
    std::ifstream written(capture.toStdString());
    std::string header;
    // The first line is a header and not a record, so it is skipped before counting.
    std::getline(written, header);
    int records = 0;
    for (std::string kind, time, rest; written >> kind >> time && std::getline(written, rest);) {
      ++records;
      // A decimal comma in the time would fail here.
      EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d+\.\d{6})"))) << kind << " " << time;
    }
    // The opening, three writes, one read and the close.
    EXPECT_EQ(records, 6);
    QProcess sim;
    sim.setProgram(CORVANE_SIM_PROGRAM);
    sim.setArguments({"--replay", capture, "--link", folder.filePath("replayed"), "--stdin-exit"});
    sim.start();
    ASSERT_TRUE(sim.waitForReadyRead(30000)) << sim.readAllStandardError().toStdString();
    EXPECT_TRUE(sim.readLine().startsWith("/dev/")) << sim.readAllStandardError().toStdString();
    // With --stdin-exit the simulator ends when its input closes, so this is what lets the wait
    // below succeed.
    sim.closeWriteChannel();
    EXPECT_TRUE(testing::waitForExit(sim, std::chrono::seconds(30)));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
  }
}

}  // namespace
}  // namespace corvane::shell
