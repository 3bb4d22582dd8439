// SPDX-License-Identifier: MIT
#include "protocol/messages.h"

#include <cmath>
#include <limits>

namespace corvane::protocol {
namespace {

// Being noreturn, it can end readToken, readValue and readMessage without a return value after it.
[[noreturn]] void malformed(const std::string& why) {
  throw Malformed(why);
}

// The check must come first, as indexing a const Json with a missing key is undefined. The
// reference points into j and lives no longer than it does.
const Json& member(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) malformed(std::string("no \"") + key + "\"");
  return j[key];
}

std::string textOf(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_string()) malformed(std::string("\"") + key + "\" is not a text");
  return v.get<std::string>();
}

// For fields written through jsonText: undoes that step, so the result is the original bytes and
// not UTF-8 text. Fields written as they stand are read with textOf.
std::string bytesOf(const Json& j, const char* key) {
  return bytesOfText(textOf(j, key));
}

// Refuses 3.0 as well as 3.5, since both parse as floating point. The bounds are inclusive, and
// callers narrow the result on the strength of them. `most` must not be negative, because it is
// compared as unsigned too.
int64_t wholeOf(const Json& j, const char* key, int64_t least, int64_t most) {
  const Json& v = member(j, key);
  if (!v.is_number_integer()) malformed(std::string("\"") + key + "\" is not a whole number");
  // Read as the widest signed type: an unsigned JSON number past it fails the bounds below.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(most))
    malformed(std::string("\"") + key + "\" is out of range");
  // Safe to read as signed only after the unsigned check above: 18446744073709551615 would come
  // out as -1 here and pass the bounds of an int32.
  const int64_t n = v.get<int64_t>();
  if (n < least || n > most) malformed(std::string("\"") + key + "\" is out of range");
  return n;
}

// A whole number is accepted too, so 50 reads as 50.0.
double realOf(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_number()) malformed(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

bool truthOf(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_boolean()) malformed(std::string("\"") + key + "\" is not true or false");
  return v.get<bool>();
}

// Held as int64_t so that wholeOf compares before anything is narrowed to 32 bits.
constexpr int64_t kInt32Least = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Most = std::numeric_limits<int32_t>::max();

// The "number" key is what tells readError that an error belongs to a call and not to a line or a
// refusal.
Json errorBody(const CallError& e) {
  Json j;
  j["number"] = e.number;
  j["description"] = jsonText(e.description);
  return j;
}

CallError readCallError(const Json& j) {
  CallError e;
  e.number = static_cast<int32_t>(wholeOf(j, "number", kInt32Least, kInt32Most));
  e.description = bytesOf(j, "description");
  return e;
}

// Used for writing and for reading, so the two cannot drift apart. A further word needs a case
// here and a place in readToken's list, as whatever is not Required comes out as "accepted".
const char* tokenWord(Token::Word w) {
  return w == Token::Word::Required ? "required" : "accepted";
}

Json write(const Event& e) {
  Json j;
  j["event"] = jsonText(e.name);
  j["id"] = e.id;
  // Made an object explicitly: an event without parameters must write {} because readEvent refuses
  // null. Of two parameters with the same name, the later one stays.
  Json values = Json::object();
  for (const auto& [name, value] : e.params) values[jsonText(name)] = valueJson(value);
  j["params"] = std::move(values);
  if (!e.answers.empty()) markAnswer(j, e.answers, e.tentative);
  return j;
}

// Writes either "error" or "result", with the error taking precedence. An outcome that has neither
// is written with an empty value as its result.
Json write(const CallOutcome& c) {
  Json j;
  if (!c.member.empty()) j["call"] = jsonText(c.member);
  if (c.error)
    j["error"] = errorBody(*c.error);
  else
    j["result"] = valueJson(c.result.value_or(Variant()));
  markRef(j, c.ref);
  return j;
}

Json write(const LineError& e) {
  Json j;
  j["error"]["line"] = e.line;
  j["error"]["code"] = e.code;
  j["error"]["description"] = jsonText(e.description);
  markRef(j, e.ref);
  return j;
}

// The texts go out unconverted, unlike those of a LineError, and readError takes them back with
// textOf. The optional keys are left out when unset, not written as null.
Json write(const Refusal& r) {
  Json j;
  j["error"]["code"] = r.code;
  if (!r.limit.empty()) j["error"]["limit"] = r.limit;
  j["error"]["description"] = r.description;
  if (r.retryAfterSeconds) j["error"]["retryAfter"] = *r.retryAfterSeconds;
  return j;
}

Json write(const Token& t) {
  Json j;
  j["token"] = tokenWord(t.word);
  return j;
}

Json write(const Hello& h) {
  Json j;
  j["hello"]["protocol"] = h.protocol;
  j["hello"]["allows"]["lifecycle"] = h.allows.lifecycle;
  j["hello"]["allows"]["raw"] = h.allows.raw;
  return j;
}

// Writes each key even when there is nothing to tell, with null for a missing channel, song or
// signal, because readState demands the keys. The texts are not passed through jsonText, so they
// must already be UTF-8 or dump() throws.
Json write(const State& s) {
  Json j;
  Json& o = j["state"];
  o["connection"] = s.connection;
  o["powered"] = s.powered;
  o["channel"] = s.channel ? Json(*s.channel) : Json(nullptr);
  o["name"] = s.name;
  o["genre"] = s.genre;
  o["artist"] = s.artist;
  o["title"] = s.title;
  o["muted"] = s.muted;
  if (s.song) {
    o["song"]["start"] = s.song->start;
    o["song"]["end"] = s.song->end;
    o["song"]["lengthSeconds"] = s.song->lengthSeconds;
    o["song"]["elapsedSeconds"] = s.song->elapsedSeconds;
  } else {
    o["song"] = nullptr;
  }
  if (s.signal) {
    o["signal"]["signal"] = s.signal->signal;
    o["signal"]["antenna"] = s.signal->antenna;
    o["signal"]["satellite1Percent"] = s.signal->satellite1Percent;
    o["signal"]["satellite2Percent"] = s.signal->satellite2Percent;
    o["signal"]["terrestrialPercent"] = s.signal->terrestrialPercent;
  } else {
    o["signal"] = nullptr;
  }
  return j;
}

Json write(const Lineup& l) {
  Json j;
  // Set to an array before the loop, so a lineup without channels writes [] and not null, which
  // readLineup would refuse.
  Json& channels = j["lineup"]["channels"] = Json::array();
  for (const LineupChannel& c : l.channels)
    channels.push_back(Json{{"number", c.number},
                            {"name", c.name},
                            {"genre", c.genre},
                            {"artist", c.artist},
                            {"title", c.title}});
  return j;
}

Event readEvent(const Json& j) {
  Event e;
  e.name = bytesOf(j, "event");
  e.id = static_cast<int32_t>(wholeOf(j, "id", kInt32Least, kInt32Most));
  const Json& params = member(j, "params");
  if (!params.is_object()) malformed("\"params\" is not an object");
  for (const auto& [name, value] : params.items())
    e.params.emplace_back(bytesOfText(name), readValue(value));
  if (j.contains("answers")) {
    e.answers = textOf(j, "answers");
    // An empty text is how Event says that it answers nothing, so an empty "answers" on the wire
    // would be ambiguous. "tentative" is looked at only beside "answers".
    if (e.answers.empty()) malformed("\"answers\" names no request");
    if (j.contains("tentative")) e.tentative = truthOf(j, "tentative");
  }
  return e;
}

// An absent "ref" gives an empty text and a present but empty one is refused, so an empty result
// has just one meaning.
std::string refOf(const Json& j) {
  if (!j.contains("ref")) return {};
  std::string ref = textOf(j, "ref");
  if (ref.empty()) malformed("\"ref\" names no statement");
  return ref;
}

// Sets exactly one of error and result; if the object has both keys, "error" wins. readError also
// sends objects here that have no "call", and then member stays empty.
CallOutcome readCall(const Json& j) {
  CallOutcome c;
  if (j.contains("call")) c.member = bytesOf(j, "call");
  if (j.contains("error"))
    c.error = readCallError(j["error"]);
  else
    c.result = readValue(member(j, "result"));
  c.ref = refOf(j);
  return c;
}

// Three kinds of message share the "error" key and are told apart by what is inside: "line" makes
// a LineError, "number" a call's outcome, and anything else must be a Refusal. "ref" stands beside
// "error", not in it, hence refOf(j).
Message readError(const Json& j) {
  const Json& e = member(j, "error");
  if (!e.is_object()) malformed("\"error\" is not an object");
  if (e.contains("line")) {
    LineError l;
    l.line = wholeOf(e, "line", 0, std::numeric_limits<int64_t>::max());
    l.code = textOf(e, "code");
    l.description = bytesOf(e, "description");
    l.ref = refOf(j);
    return l;
  }
  if (e.contains("number")) return readCall(j);
  Refusal r;
  r.code = textOf(e, "code");
  if (e.contains("limit")) r.limit = textOf(e, "limit");
  r.description = textOf(e, "description");
  if (e.contains("retryAfter"))
    r.retryAfterSeconds = wholeOf(e, "retryAfter", 0, std::numeric_limits<int64_t>::max());
  return r;
}

Token readToken(const Json& j) {
  const std::string word = textOf(j, "token");
  for (Token::Word w : {Token::Word::Required, Token::Word::Accepted})
    if (word == tokenWord(w)) return Token{w};
  malformed("an unknown token word");
}

Hello readHello(const Json& j) {
  const Json& h = member(j, "hello");
  Hello out;
  // Any version from 0 up is accepted here, so that a different one reaches the caller as a Hello
  // and can be explained with versionMismatch.
  out.protocol = wholeOf(h, "protocol", 0, std::numeric_limits<int64_t>::max());
  // What a hello of another version holds beyond its version is not this side's to read.
  if (out.protocol != kVersion) return out;
  const Json& allows = member(h, "allows");
  out.allows.lifecycle = truthOf(allows, "lifecycle");
  out.allows.raw = truthOf(allows, "raw");
  return out;
}

State readState(const Json& j) {
  const Json& o = member(j, "state");
  State s;
  s.connection = textOf(o, "connection");
  s.powered = truthOf(o, "powered");
  // The key itself is required; only its value may be null, which leaves channel unset.
  if (!member(o, "channel").is_null())
    s.channel = static_cast<int32_t>(wholeOf(o, "channel", kInt32Least, kInt32Most));
  s.name = textOf(o, "name");
  s.genre = textOf(o, "genre");
  s.artist = textOf(o, "artist");
  s.title = textOf(o, "title");
  s.muted = truthOf(o, "muted");
  // Null means no song. Otherwise all four fields are required, and both times must lie between 0
  // and the int32 maximum, so one bad field refuses the whole state.
  if (const Json& song = member(o, "song"); !song.is_null()) {
    SongTimes t;
    t.start = textOf(song, "start");
    t.end = textOf(song, "end");
    t.lengthSeconds = wholeOf(song, "lengthSeconds", 0, kInt32Most);
    t.elapsedSeconds = wholeOf(song, "elapsedSeconds", 0, kInt32Most);
    s.song = t;
  }
  if (const Json& signal = member(o, "signal"); !signal.is_null()) {
    SignalSnapshot q;
    q.signal = textOf(signal, "signal");
    q.antenna = textOf(signal, "antenna");
    // The percentages are checked for being numbers, not for lying between 0 and 100.
    q.satellite1Percent = realOf(signal, "satellite1Percent");
    q.satellite2Percent = realOf(signal, "satellite2Percent");
    q.terrestrialPercent = realOf(signal, "terrestrialPercent");
    s.signal = q;
  }
  return s;
}

Lineup readLineup(const Json& j) {
  const Json& channels = member(member(j, "lineup"), "channels");
  if (!channels.is_array()) malformed("\"channels\" is not a list");
  Lineup l;
  l.channels.reserve(channels.size());
  for (const Json& c : channels) {
    LineupChannel channel;
    // The range is narrower than in readState: a channel number of 256 refuses the whole lineup,
    // not just that entry.
    channel.number = static_cast<int32_t>(wholeOf(c, "number", 0, 255));
    channel.name = textOf(c, "name");
    channel.genre = textOf(c, "genre");
    channel.artist = textOf(c, "artist");
    channel.title = textOf(c, "title");
    l.channels.push_back(std::move(channel));
  }
  return l;
}

}  // namespace

// Treats each byte as the character of the same number, U+0000 to U+00FF, and writes it as UTF-8,
// so any bytes at all become valid JSON text. 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
// Text that is already UTF-8 would be encoded twice.
std::string jsonText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The inverse of jsonText: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. A character past U+00FF has no
// byte to stand for it and is refused, not replaced.
std::string bytesOfText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Only the two-byte forms of U+0080..U+00FF stand for bytes.
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= text.size())
      malformed("a text with a character past U+00FF");
    // Moves i past the second byte, which the check above has shown to exist. It must be a
    // continuation byte, 0x80 to 0xBF.
    const auto next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) malformed("a text that is not UTF-8");
    out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
  }
  return out;
}

// Writes a type tag "t" beside the value "v", because JSON alone cannot tell an i2 from an i4, or
// an empty value from a null one.
Json valueJson(const Variant& v) {
  Json j;
  j["t"] = typeName(v.type());
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      j["v"] = nullptr;
      break;
    case VarType::I2:
    case VarType::I4:
      j["v"] = v.i4();
      break;
    case VarType::R8:
      j["v"] = v.r8();
      break;
    case VarType::Bool:
      // Any raw value other than 0 becomes true, so the particular number is not carried over.
      j["v"] = v.boolRaw() != 0;
      break;
    case VarType::Str:
      j["v"] = jsonText(v.str());
      break;
    case VarType::Array: {
      Json items = Json::array();
      for (const auto& item : v.array()) items.push_back(valueJson(item));
      j["v"] = std::move(items);
      break;
    }
  }
  return j;
}

// Demands that "v" fits the tag exactly and converts nothing between types. Arrays recurse, and
// for text that came through readMessage the nesting limit there bounds the depth.
Variant readValue(const Json& j) {
  const std::string type = textOf(j, "t");
  const Json& v = member(j, "v");
  if (type == "empty" || type == "null") {
    if (!v.is_null()) malformed("a value of type " + type + " that is not null");
    return type == "empty" ? Variant() : Variant::null();
  }
  // The bounds keep the cast exact: 32768 is refused instead of wrapping to -32768.
  if (type == "i2") return Variant(static_cast<int16_t>(wholeOf(j, "v", -32768, 32767)));
  if (type == "i4") return Variant(static_cast<int32_t>(wholeOf(j, "v", kInt32Least, kInt32Most)));
  if (type == "r8") {
    const double d = realOf(j, "v");
    if (!std::isfinite(d)) malformed("a real that is not finite");
    return Variant(d);
  }
  if (type == "bool") return Variant(truthOf(j, "v"));
  if (type == "str") return Variant(bytesOf(j, "v"));
  if (type == "array") {
    if (!v.is_array()) malformed("an array value that is not an array");
    std::vector<Variant> items;
    items.reserve(v.size());
    for (const Json& item : v) items.push_back(readValue(item));
    return Variant(std::move(items));
  }
  malformed("an unknown value type");
}

// Picks the write() overload by the type the variant holds, so a new kind of message does not
// compile until it has one.
Json toJson(const Message& m) {
  return std::visit([](const auto& x) { return write(x); }, m);
}

void markRef(Json& outcome, const std::string& ref) {
  if (!ref.empty()) outcome["ref"] = ref;
}

// The ref must not be empty, since readEvent refuses an empty "answers". "tentative" is written
// only when true.
void markAnswer(Json& event, const std::string& ref, bool tentative) {
  event["answers"] = ref;
  if (tentative) event["tentative"] = true;
}

// The result has no newline at its end, and dump() escapes those inside texts, so it is one line
// that the caller has to terminate.
std::string line(const Message& m) {
  return toJson(m).dump();
}

// The length limit counts the line ending too, as it is checked before the ending is trimmed and
// before any parsing. Failures of the JSON library are turned into Malformed, both in parsing and
// in reading the fields.
Message readMessage(std::string_view text) {
  if (text.size() > kLongestLine)
    malformed("a line longer than " + std::to_string(kLongestLine) + " bytes");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Deep nesting is refused while parsing, before it can cost anything.
  Json j;
  try {
    j = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
      if (depth > kDeepest) malformed("nested deeper than " + std::to_string(kDeepest));
      return true;
    });
  } catch (const Json::exception&) {
    malformed("not JSON");
  }
  if (!j.is_object()) malformed("not a JSON object");
  try {
    if (j.contains("event")) return readEvent(j);
    // "call" has to be tested before "error": a failed call carries both keys, and readCall
    // handles that pair directly.
    if (j.contains("call")) return readCall(j);
    if (j.contains("error")) return readError(j);
    if (j.contains("token")) return readToken(j);
    if (j.contains("hello")) return readHello(j);
    if (j.contains("state")) return readState(j);
    if (j.contains("lineup")) return readLineup(j);
  } catch (const Json::exception&) {
    malformed("an object of an unknown shape");
  }
  malformed("an object of an unknown kind");
}

// Gives nothing when the versions agree, otherwise a sentence to show the user. Both names go
// straight into it and must not be null.
std::optional<std::string> versionMismatch(int64_t theirs, const char* mine, const char* peer) {
  if (theirs == kVersion) return std::nullopt;
  return std::string(mine) + " speaks protocol version " + std::to_string(kVersion) + ", " + peer +
         " version " + std::to_string(theirs) + ": use programs of one release on both sides";
}

}  // namespace corvane::protocol
