// SPDX-License-Identifier: MIT
#include "responder.h"

#include <algorithm>
#include <cmath>

namespace corvane::sim {

namespace {

// Fixed identity of the simulated hardware: versions and dates as the receiver reports them,
// each date as month, day, century and year bytes read as hex digits.
constexpr unsigned char kRxVersion = 0x21;
constexpr unsigned char kRxDate[] = {0x04, 0x15, 0x20, 0x03};
constexpr unsigned char kCbmVersion = 0x12;
constexpr unsigned char kCbmDate[] = {0x11, 0x02, 0x20, 0x02};
constexpr unsigned char kXmstkVersion = 0x31;
constexpr unsigned char kXmstkDate[] = {0x06, 0x18, 0x20, 0x03};
constexpr unsigned char kSdecVersion = 0x07;
constexpr unsigned char kSdecDate[] = {0x09, 0x27, 0x20, 0x02};

// Status byte placed right after the reply code, as in 0x81 0x01; the reports 0xD1 to 0xD6 carry
// the channel number in that place instead.
constexpr unsigned char kOk = 0x01;
constexpr unsigned char kNoSuchChannel = 0x02;
constexpr unsigned char kNotSubscribed = 0x03;

// Builds one reply by chained appends, so the order of the calls is the order of the bytes. It
// adds no header, length or trailer. take moves the bytes out and therefore comes last.
class Payload {
 public:
  // Keeps the low eight bits only, so a wider value has to be split by the caller, as
  // signalQuality does.
  Payload& byte(unsigned value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  template <std::size_t N>
  Payload& bytes(const unsigned char (&values)[N]) {
    for (unsigned char v : values) byte(v);
    return *this;
  }
  // Labels travel space-padded to a fixed width; longer texts are cut.
  Payload& text(std::string_view s, std::size_t width) {
    std::string field(s.substr(0, width));
    field.resize(width, ' ');
    bytes_ += field;
    return *this;
  }
  // The count is a single byte, so the text must not exceed 255 characters; the radio ID CV4R7Q2M
  // goes out as 0x08 and its eight characters.
  Payload& counted(std::string_view s) {
    byte(static_cast<unsigned>(s.size()));
    bytes_ += s;
    return *this;
  }
  // Seconds as two bytes whose sum is the value (up to 510).
  Payload& seconds(int value) {
    // The second byte fills up first: 200 is sent as 0 and 200, 300 as 45 and 255. Above 510 the
    // first byte would wrap.
    const int low = std::min(value, 255);
    return byte(static_cast<unsigned>(value - low)).byte(static_cast<unsigned>(low));
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// The step through unsigned char makes byte 0x80 read as 128 even where char is signed. The index
// is not checked, so callers test the size first.
unsigned at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

}  // namespace

Responder::Responder(Lineup lineup, ResponderOptions options)
    : lineup_(std::move(lineup)), options_(std::move(options)), rng_(options_.seed) {
  for (const auto& c : lineup_.channels) {
    int cycle = 0;
    for (const auto& s : c.songs) cycle += s.seconds;
    // offsets_ runs parallel to lineup_.channels, and position looks it up by the same index. Two
    // songs of 200 and 180 seconds give an offset from 0 to 379. The lengths must add up to more
    // than 0, or the modulo would divide by zero; readLineup refuses a channel without songs.
    offsets_.push_back(static_cast<double>(rng_() % static_cast<unsigned>(cycle)));
  }
  // A fresh receiver sits on the first channel it may play.
  const auto& all = lineup_.channels;
  const auto free =
      std::find_if(all.begin(), all.end(), [](const Channel& c) { return !c.premium; });
  // With nothing but premium channels the lowest one is reported as tuned, although changeChannel
  // would refuse it. An empty line-up leaves tuned_ untouched.
  if (free != all.end())
    tuned_ = free->number;
  else if (!all.empty())
    tuned_ = all.front().number;
}

std::string Responder::announcement() {
  return Payload().byte(0xF2).byte(0xFA).take();
}

std::optional<int> Responder::monitoredChannel() const {
  if (!monitor_) return std::nullopt;
  return monitor_->channel;
}

// Works the position out from the clock alone, as if each channel had looped through its songs for
// ever; nothing is stored between calls. With songs of 200 and 180 seconds, an offset of 50 and
// now at 400, t is 450 modulo 380, or 70: song 0, 70 seconds elapsed, 130 until its end.
SongPosition Responder::position(const Channel& channel, double now) const {
  // Pointer subtraction yields the index, so channel must be an element of lineup_.channels; a
  // copy would give a meaningless result.
  const auto index = static_cast<std::size_t>(&channel - lineup_.channels.data());
  double cycle = 0;
  for (const auto& s : channel.songs) cycle += s.seconds;
  double t = std::fmod(now + offsets_.at(index), cycle);
  // fmod keeps the sign of its first argument, so a negative sum has to be moved up into the
  // cycle.
  if (t < 0) t += cycle;
  SongPosition pos;
  for (std::size_t i = 0; i < channel.songs.size(); ++i) {
    const double length = channel.songs[i].seconds;
    // The last song takes whatever time is left, so rounding in the subtractions cannot leave the
    // loop without a result.
    if (t < length || i + 1 == channel.songs.size()) {
      pos.index = i;
      pos.elapsed = std::min(static_cast<int>(t), channel.songs[i].seconds);
      pos.untilEnd = std::max(0.0, length - t);
      break;
    }
    t -= length;
  }
  return pos;
}

// Answers one command, chosen by its first byte, with payloads in sending order; the list may be
// empty. A known command too short for the bytes it needs breaks out of the switch and is treated
// as unknown, while surplus bytes are ignored. now is the song clock in seconds.
std::vector<std::string> Responder::handle(std::string_view command, double now) {
  if (command.empty()) return unknown(command);
  const auto size = command.size();
  switch (at(command, 0)) {
    case 0x00:
      return powerUp();
    case 0x01:
      // Ends any monitoring, after which tick and songTime return nothing.
      monitor_.reset();
      return {Payload().byte(0x81).byte(kOk).take()};
    case 0x10:
      // The channel number is byte 2; byte 1 has to be present but is not looked at.
      if (size < 3) break;
      return {changeChannel(static_cast<int>(at(command, 2)))};
    case 0x13:
      if (size < 2) break;
      // Only 0x01 mutes, any other value unmutes, and the reply reports the resulting state.
      muted_ = at(command, 1) == 0x01;
      return {Payload().byte(0x93).byte(kOk).byte(0x00).byte(muted_ ? 0x01 : 0x00).take()};
    case 0x22:
      if (size < 2) break;
      return {extendedInfo(static_cast<int>(at(command, 1)), now)};
    case 0x25: {
      if (size < 3) break;
      const int asked = static_cast<int>(at(command, 2));
      // 0x09 in byte 1 asks for the carried channel after the given one, anything else for that
      // very channel. With 7, 20 and 99 carried, 0x09 with 7 answers for 20, and with 99 for 7.
      const Channel* channel =
          at(command, 1) == 0x09 ? lineup_.nextAfter(asked) : lineup_.find(asked);
      return {channelInfo(channel, asked, now)};
    }
    case 0x31:
      return {Payload().byte(0xB1).byte(kOk).byte(0x00).counted(options_.radioId).take()};
    case 0x43:
      return {signalQuality()};
    case 0x50:
      if (size < 2) break;
      return monitor(command, now);
    case 0x70: {
      if (size < 2) break;
      const unsigned what = at(command, 1);
      Payload p;
      // Elsewhere a reply code is the command code with the high bit set, 0x31 giving 0xB1. 0x70
      // and 0x74 differ: they answer 0xE3 and 0xE4, and it is the request code after them that
      // gets the high bit, 0x05 giving 0x85.
      p.byte(0xE3).byte(kOk).byte(0x00).byte(0x80 | what);
      if (what == 0x05) {
        p.byte(kCbmVersion).bytes(kCbmDate);
        p.byte(kXmstkVersion).bytes(kXmstkDate);
        p.byte(kSdecVersion).bytes(kSdecDate);
      }
      return {p.take()};
    }
    case 0x74: {
      // Link set-up requests: acknowledged with the request code, high bit set.
      if (size < 2) break;
      const unsigned what = at(command, 1);
      Payload p;
      p.byte(0xE4).byte(kOk).byte(0x00).byte(0x80 | what);
      if (what == 0x0D) p.byte(0x01);  // now in PC-control mode
      return {p.take()};
    }
    default:
      break;
  }
  return unknown(command);
}

// Stays silent unless fatalOnUnknown is set. An empty command has no first byte to echo, so 0x00
// stands in its place.
std::vector<std::string> Responder::unknown(std::string_view command) const {
  if (!options_.fatalOnUnknown) return {};
  return {Payload().byte(0xFF).byte(command.empty() ? 0x00 : at(command, 0)).take()};
}

// Only reports: muted_, monitor_ and tuned_ stay as they are, so a second power-up shows the
// channel tuned since the first.
std::vector<std::string> Responder::powerUp() {
  Payload p;
  p.byte(0x80).byte(kOk).byte(0x00).byte(0x00);
  p.byte(kRxVersion).bytes(kRxDate);
  // Service A: the audio service last tuned; service B: no activity pending.
  p.byte(static_cast<unsigned>(tuned_)).byte(0x00);
  p.byte(0x00).byte(0x01);
  p.byte(kCbmVersion).bytes(kCbmDate);
  p.counted(options_.radioId);
  return {p.take()};
}

// tuned_ moves only on success, so a refused change leaves the old channel in place. Premium
// channels are refused here but can still be queried and monitored.
std::string Responder::changeChannel(int number) {
  const Channel* channel = lineup_.find(number);
  unsigned status = kOk;
  if (!channel)
    status = kNoSuchChannel;
  else if (channel->premium)
    status = kNotSubscribed;
  else
    tuned_ = number;
  const auto n = static_cast<unsigned>(number);
  return Payload().byte(0x90).byte(status).byte(0x00).byte(n).byte(n).take();
}

// A null channel produces the same 73-byte layout as a found one, with zero flags and blank
// labels, so every field keeps its offset.
std::string Responder::channelInfo(const Channel* channel, int asked, double now) {
  Payload p;
  p.byte(0xA5).byte(channel ? kOk : kNoSuchChannel);
  p.byte(0x00);  // no radio ID in this reply
  // After a 0x09 request the number found differs from the one asked for; asked is sent only when
  // there is no channel.
  p.byte(static_cast<unsigned>(channel ? channel->number : asked)).byte(0x00);
  if (!channel) {
    p.byte(0x00).text("", kLabelWidth);
    p.byte(0x00).byte(0x00).text("", kLabelWidth);
    p.byte(0x00).text("", kLabelWidth).text("", kLabelWidth);
    return p.take();
  }
  const Song& song = channel->songs[position(*channel, now).index];
  p.byte(0x01).text(channel->name, kLabelWidth);
  p.byte(0x01).byte(0x00).text(channel->genre, kLabelWidth);
  p.byte(0x01).text(song.artist, kLabelWidth).text(song.title, kLabelWidth);
  return p.take();
}

std::string Responder::extendedInfo(int number, double now) {
  const Channel* channel = lineup_.find(number);
  Payload p;
  p.byte(0xA2).byte(channel ? kOk : kNoSuchChannel).byte(0x00).byte(static_cast<unsigned>(number));
  // A null song stands for an unknown channel: the flags below become 0 and the texts 32 spaces,
  // with the length unchanged.
  const Song* song = channel ? &channel->songs[position(*channel, now).index] : nullptr;
  p.byte(song ? 0x01 : 0x00).text(song ? song->artist : "", kExtendedWidth);
  p.byte(0x00).byte(0x00).byte(0x00).byte(0x00);
  p.byte(song ? 0x01 : 0x00).text(song ? song->title : "", kExtendedWidth);
  return p.take();
}

std::string Responder::signalQuality() {
  // Yields low up to low + span - 1, so pick(2, 2) is 2 or 3. Each call advances the rng_ shared
  // by the whole object, so the values for a given seed depend on how many draws came before.
  auto pick = [this](unsigned low, unsigned span) { return low + rng_() % span; };
  Payload p;
  p.byte(0xC3).byte(kOk).byte(0x00);
  p.byte(pick(2, 2));  // signal level: good or great
  p.byte(0x03);        // antenna connected
  p.byte(0x00);
  p.byte(0x01).byte(0x01).byte(0x01);  // demodulators locked
  p.byte(0x01).byte(0x01).byte(0x01);  // TDM locked
  // Bit error counts, kept well below the high byte that could ever pair up into a header.
  for (unsigned span : {400u, 400u, 600u}) {
    // The greatest value is 599, sent as 0x02 0x57, so the high byte never exceeds 2.
    const unsigned ber = pick(0, span);
    p.byte(ber >> 8).byte(ber & 0xFF);
  }
  p.byte(0x00).byte(0x00).byte(0x00).byte(0x00);
  p.byte(pick(0xB8, 16)).byte(pick(0xC0, 16));  // gain control
  p.byte(pick(0x44, 16)).byte(pick(0x44, 16));  // carrier-to-noise, quarter dB
  return p.take();
}

std::vector<std::string> Responder::monitor(std::string_view command, double now) {
  const int number = static_cast<int>(at(command, 1));
  // A flag byte left off the end counts as set: 50 07 asks for all four kinds of report, 50 07 01
  // 00 for all but program.
  auto flag = [&](std::size_t i) { return command.size() <= i || at(command, i) != 0; };
  Monitor m{number, flag(2), flag(3), flag(4), flag(5), 0};
  const Channel* channel = lineup_.find(number);
  std::vector<std::string> out;
  out.push_back(Payload()
                    .byte(0xD0)
                    .byte(channel ? kOk : kNoSuchChannel)
                    .byte(0x00)
                    .byte(static_cast<unsigned>(number))
                    .take());
  // An unknown channel or four clear flags end any earlier monitoring. The acknowledgement is
  // already in out, so clearing the flags on a carried channel is still answered with kOk.
  if (!channel || !(m.service || m.program || m.info || m.extended)) {
    monitor_.reset();
    return out;
  }
  // Must be set before songReports, which reads it; tick later compares against it and so does not
  // repeat the song sent here.
  m.songIndex = position(*channel, now).index;
  // Replaces any earlier monitoring, as only one channel is followed at a time. Only carried
  // channels get this far, which is why tick, songTime and untilSongChange use the result of find
  // without a null check.
  monitor_ = m;
  const auto n = static_cast<unsigned>(number);
  if (m.service)
    out.push_back(Payload().byte(0xD1).byte(n).byte(0x01).text(channel->name, kLabelWidth).take());
  if (m.program)
    out.push_back(Payload()
                      .byte(0xD2)
                      .byte(n)
                      .byte(0x00)
                      .byte(0x01)
                      .text(channel->genre, kLabelWidth)
                      .take());
  for (auto& r : songReports(*channel, m, now)) out.push_back(std::move(r));
  return out;
}

std::vector<std::string> Responder::songReports(const Channel& channel, const Monitor& m,
                                                double now) const {
  // Takes the song from m.songIndex, not from the clock, so the caller has to bring the index up
  // to date first.
  const Song& song = channel.songs[m.songIndex];
  const auto n = static_cast<unsigned>(channel.number);
  std::vector<std::string> out;
  if (m.info)
    out.push_back(Payload()
                      .byte(0xD3)
                      .byte(n)
                      .byte(0x01)
                      .text(song.artist, kLabelWidth)
                      .text(song.title, kLabelWidth)
                      .take());
  if (m.extended) {
    out.push_back(Payload().byte(0xD4).byte(n).byte(0x01).text(song.artist, kExtendedWidth).take());
    out.push_back(Payload().byte(0xD5).byte(n).byte(0x01).text(song.title, kExtendedWidth).take());
  }
  if (m.info) out.push_back(songTimeReport(channel, now));
  return out;
}

// Works the position out afresh from now, independent of the index kept in monitor_. For a
// 300-second song at 70 seconds the last four bytes are 45, 255, 0 and 70.
std::string Responder::songTimeReport(const Channel& channel, double now) const {
  const SongPosition pos = position(channel, now);
  const Song& song = channel.songs[pos.index];
  return Payload()
      .byte(0xD6)
      .byte(static_cast<unsigned>(channel.number))
      .byte(0x00)  // format
      .byte(0x01)
      .byte(0x01)
      .seconds(song.seconds)
      .seconds(pos.elapsed)
      .take();
}

// Reports a song only when the index differs from the one last reported. If several songs passed
// between two calls, only the current one is sent; a channel with a single song never triggers a
// report.
std::vector<std::string> Responder::tick(double now) {
  if (!monitor_) return {};
  const Channel* channel = lineup_.find(monitor_->channel);
  const std::size_t index = position(*channel, now).index;
  if (index == monitor_->songIndex) return {};
  monitor_->songIndex = index;
  return songReports(*channel, *monitor_, now);
}

// Leaves monitor_ unchanged, so calling it at any interval does not affect when tick sees a song
// change.
std::vector<std::string> Responder::songTime(double now) {
  if (!monitor_ || !monitor_->info) return {};
  return {songTimeReport(*lineup_.find(monitor_->channel), now)};
}

// Measured on the same clock as now, so a caller running that clock faster than real time has to
// scale the wait. Empty means that no channel is monitored.
std::optional<double> Responder::untilSongChange(double now) const {
  if (!monitor_) return std::nullopt;
  return position(*lineup_.find(monitor_->channel), now).untilEnd;
}

}  // namespace corvane::sim
