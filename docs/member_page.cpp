// SPDX-License-Identifier: MIT
// Writes the reference page of the control's members from its published member table: every
// member with its dispatch id, parameters, types and defaults, beside the reply it waits for
// and the errors it gives.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "automation/conversions.h"
#include "control/xmcontrol.h"

using namespace corvane;

namespace {

// Joins two sources into one Markdown page: the published member table gives names, ids,
// parameters and result types, and a hand-written map keyed by member name gives the prose. main
// walks the table in its own order and writes a section for each entry it keeps, then one table of
// the events. Members with a stored-value prefix share one fixed text instead of a map entry. A
// member with neither stops the run with status 1, so adding one to the control means adding its
// text here as well.
struct Notes {
  const char* what;
  const char* reply;   // the event that answers it, or what it gives back
  const char* errors;  // how it fails
};

// These shared texts are put into the map as bare pointers. That holds because string literals
// live as long as the program; text built at run time would need an owner.
constexpr const char* kWriteErrors =
    "A write on a closed port (8012) or a failed write (8018) is the error of the call, after "
    "Sending has been raised.";
constexpr const char* kHexErrors =
    "A hex piece it cannot read is reported through ControlError and left out. A write on a "
    "closed port (8012) or a failed write (8018) is the error of the call.";
constexpr const char* kChannelErrors =
    "A Channel outside 0-255 fails the call with 5, an option value that is Null (94) or beyond "
    "16 bits (6) too; nothing is written. A failed write is the error of the call (8012, 8018).";
constexpr const char* kNone = "None.";

// Keys are compared exactly, case and odd spellings included, so each must repeat the table's name
// letter for letter. Renaming a member without its key makes the lookup miss, and the run then
// ends at that member unless its name has an accessor prefix. A key that matches no member is
// never looked up and gives no message. The map is built on the first call and reused afterwards.
const std::map<std::string, Notes>& notes() {
  static const std::map<std::string, Notes> table = {
      {"ShowSplash",
       {"Whether InitializeXM shows the splash screen; stored as \"ShowSplashOnInit\".", "-",
        kNone}},
      {"SendCommand",
       {"Frames a payload given as hex text (5A A5, length, payload, ED ED), raises Sending and "
        "writes it.",
        "-", kHexErrors}},
      {"SendRawCommandWithHeadAndTailAsHex",
       {"Writes hex text that already holds its frame.", "-", kHexErrors}},
      {"SendRawCommand", {"Writes a byte string as it is.", "-", kWriteErrors}},
      {"SendRawCommandWithOutHeadAndTailAsHex",
       {"Writes hex text as bytes, without a frame.", "-", kHexErrors}},
      {"InitializeXM",
       {"Opens the port at 9600 baud, 8 data bits, no parity, 1 stop bit; shows the splash screen "
        "when ShowSplash is True.",
        "-",
        "Reported through ControlError with the source \"InitalizeXM\": 8002 (port number), 8005, "
        "8010 (no such device), 8011 (permission), 8013 (in use), 8014, 8016 (line settings)."}},
      {"CloseXM",
       {"Closes the port.", "-", "Reported through ControlError with the source \"CloseXM\"."}},
      {"isCommOpen", {"Whether the port is open.", "True or False", kNone}},
      {"PowerUpXM",
       {"Powers the receiver up, first sending the eleven compatibility strings when "
        "SendMagicCompatibalityBytes is True.",
        "respPoweredOn", kWriteErrors}},
      {"PowerDownXM", {"Powers the receiver down.", "respPoweredOff", kWriteErrors}},
      {"GetRadioIDXM", {"Asks for the radio ID.", "respRadioID", kWriteErrors}},
      {"GetChipsetInformation",
       {"Asks for the chipset versions.", "respGetChipsetInfo", kWriteErrors}},
      {"GetSignalInformationXM",
       {"Asks for a signal report.", "respExtendedSignalQuality", kWriteErrors}},
      {"ChangeChannelXM", {"Changes the channel.", "respChannelChanged", kChannelErrors}},
      {"GetChannelInformationXM",
       {"Asks for a channel's labels, or the next channel's when NextChannel is True.",
        "respChannelInfo", kChannelErrors}},
      {"SetMuteXM", {"Mutes (1) or unmutes (0) the audio.", "respMuteSet", kChannelErrors}},
      {"GetExtendedChannelInformationXM",
       {"Asks for a channel's long artist and title.", "respExtendedChannelInfo", kChannelErrors}},
      {"MonitorLabelChangeXM",
       {"Asks the receiver to report label changes of a channel.",
        "respLabelChangeMonitored, then respMonitorChannelName, respMonitorChannelGenre, "
        "respMonitorArtistTitle, respMonitorExtendedArtist, respMonitorExtendedTitle and "
        "respMonitorSongTime as they change",
        kChannelErrors}},
      {"Convert",
       {"Converts between hex text (0), display text (1) and decimal text (2).",
        "the converted text, or -1 when refused",
        "Reported through ControlError with the source \"Convert\"."}},
      {"timeDifference",
       {"The clock text sec seconds after startTime.", "a clock text",
        "Reported through ControlError with the source \"TimeDiff\"."}},
      {"timeDifference2",
       {"The clock text sec seconds before startTime.", "a clock text",
        "Reported through ControlError with the source \"TimeDiff2\"."}},
      {"timeDifference3",
       {"Seconds from startTime to now.", "a number",
        "Reported through ControlError with the source \"TimeDiff3\"."}},
      {"CalcTime",
       {"A number of seconds as hh:mm:ss.", "a clock text",
        "Reported through ControlError with the source \"CalculateTime\"."}},
      {"GetProgressInformation",
       {"Works out the song's progress from the stored song times.",
        "ProgressInformation, raised before the call returns",
        "Reported through ControlError with the source \"GetProgressInformation\"."}},
  };
  return table;
}

std::string typeText(ParamType t) {
  return paramTypeName(t);
}

// An empty optional marks a parameter the caller must pass. One that holds a value, whatever that
// value is, marks the parameter as optional.
std::string defaultText(const std::optional<Variant>& v) {
  if (!v) return "required";
  // Booleans are spelled out here instead of going through textOf, so the page shows the words
  // True and False. Any nonzero raw value counts as True, -1 as well as 1.
  if (v->type() == VarType::Bool)
    return v->boolRaw() ? "optional, default True" : "optional, default False";
  return "optional, default " + textOf(*v);
}

}  // namespace

// Exit status 2 means a wrong argument count, 1 an undescribed member or a failed output stream,
// and 0 a page written with neither.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane_member_page OUTPUT\n");
    return 2;
  }
  // An existing file is emptied at once. If the open fails, the stream stays in its failed state,
  // the inserts below do nothing, and the final return turns that state into status 1.
  std::ofstream out(argv[1]);
  out << "# The control's members {#control_members}\n\n"
         "The members of `XMControl` as a host calls them late-bound (by dispatch id or name, "
         "for example through corvane::Receiver::call) or early-bound through "
         "`control/xmcontrol.h`. Every parameter is passed by reference; an omitted optional "
         "parameter takes its default. The command methods write and return at once: the "
         "reply named here comes later as an event, matched to nothing.\n\n";
  for (const MemberInfo& m : xmControlMembers()) {
    // Property writes get no section of their own, so a property is described through its read
    // entry. The test comes before the lookup, so a write entry needs no text either.
    if (m.kind == MemberKind::PropertyPut) continue;
    const auto found = notes().find(m.name);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test: "getCurrentX" passes and "XgetCurrent" does not. Both spellings are accepted
    // because names are taken as the table has them.
    const bool accessor = m.name.rfind("getCurrent", 0) == 0 || m.name.rfind("getCuttent", 0) == 0;
    out << "## " << m.name << "\n\n";
    out << "Dispatch id " << hexId(m.dispid)
        << (m.kind == MemberKind::PropertyGet ? ", a property" : ", a method") << ".";
    if (m.result) out << " Gives " << typeText(*m.result) << ".";
    out << "\n\n";
    // Without this test a member that takes no parameters would get a table header with no rows
    // under it.
    if (!m.params.empty()) {
      out << "| parameter | type | |\n|---|---|---|\n";
      for (const ParamInfo& p : m.params)
        out << "| " << p.name << " | " << typeText(p.type) << " | " << defaultText(p.defaultValue)
            << " |\n";
      out << "\n";
    }
    // The map is asked first, so an entry of its own overrides the shared accessor text for a
    // member whose name has the prefix.
    if (found != notes().end()) {
      out << found->second.what << "\n\n";
      out << "- Reply: " << found->second.reply << "\n";
      out << "- Errors: " << found->second.errors << "\n\n";
    } else if (accessor) {
      out << "A value the control stored from the receiver's last report (texts, or -1 where the "
             "report had none). Stored only after the event that brought it has returned.\n\n"
             "- Reply: -\n- Errors: None.\n\n";
    } else {
      // A member without a description would give a page that says nothing of it.
      std::fprintf(stderr, "corvane_member_page: %s is not described\n", m.name.c_str());
      // Sections written before this point stay in the output file, so a caller has to go by the
      // exit status and not by whether the file exists.
      return 1;
    }
  }
  out << "# The control's events {#control_events}\n\n"
         "| id | event | parameters |\n|---|---|---|\n";
  for (const EventInfo& e : xmControlEvents()) {
    out << "| " << e.id << " | " << e.name << " | ";
    // The separator goes in front of every name but the first: three parameters a, b and c give
    // "a, b, c", and an event without parameters leaves its cell empty.
    for (size_t i = 0; i < e.params.size(); ++i) out << (i ? ", " : "") << e.params[i].name;
    out << " |\n";
  }
  return out ? 0 : 1;
}
