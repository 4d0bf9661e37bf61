#include "demo/demo_format.h"

#include <algorithm>
#include <cstdio>

#include "files/stream.h"

namespace rv {
namespace {

constexpr size_t kSafeTextMax = 200;

// One header line without its newline; false when the file ends before a
// newline or the line does not fit kDemoLineMax.
bool read_line(Stream* s, std::string* line) {
  line->clear();
  for (;;) {
    const int c = stream_getc(s);
    if (c < 0) return false;
    if (c == '\n') return true;
    if (line->size() + 1 >= size_t(kDemoLineMax)) return false;
    line->push_back(char(c));
  }
}

// Splits the bike line at "|" like a rider info text: missing trailing fields
// stay empty.
void split_bike_line(const std::string& line, DemoRider* r) {
  std::string* fields[] = {&r->bike, &r->rider_texture, &r->bike_texture, &r->wheel_texture,
                           &r->head_texture};
  size_t at = 0;
  for (std::string* f : fields) {
    if (at > line.size()) break;
    const size_t bar = line.find('|', at);
    *f = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
}

}  // namespace

std::string demo_safe_text(std::string_view text, bool bar_line) {
  std::string out;
  out.reserve(std::min(text.size(), kSafeTextMax));
  for (char c : text) {
    if (out.size() >= kSafeTextMax) break;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
    else if (bar_line && c == '|')
      c = '_';
    out.push_back(c);
  }
  return out;
}

std::string format_demo_header(const DemoHeader& h) {
  char line[96];
  std::snprintf(line, sizeof line, "RV%02d %d %d %d %d\n", kDemoVersion, int(h.riders.size()), h.race_length,
                h.laps, h.gate_drop_tic);
  std::string out = line;
  out += demo_safe_text(h.track, true) + "\n";
  for (const DemoRider& r : h.riders) {
    out += demo_safe_text(r.bike, true) + "|" + demo_safe_text(r.rider_texture, true) + "|" +
           demo_safe_text(r.bike_texture, true) + "|" + demo_safe_text(r.wheel_texture, true) + "|" +
           demo_safe_text(r.head_texture, true) + "\n";
    out += demo_safe_text(r.number, false) + "\n";
    out += demo_safe_text(r.name, false) + "\n\n";
  }
  return out;
}

bool read_demo_header(Stream* s, DemoHeader* h, std::string* why) {
  *h = DemoHeader();
  std::string line;
  if (!read_line(s, &line)) {
    *why = "no first line";
    return false;
  }
  int version = 0, riders = 0, length = 0, laps = 0, drop = kDemoDefaultGateDrop;
  const int got = std::sscanf(line.c_str(), "RV%d %d %d %d %d", &version, &riders, &length, &laps, &drop);
  if (got < 3) {
    *why = "first line does not parse";
    return false;
  }
  if (version < 4 || version > 6) {
    *why = "version " + std::to_string(version) + " is not played";
    return false;
  }
  if (riders < 0 || riders > kDemoMaxRiders) {
    *why = std::to_string(riders) + " riders (at most 160)";
    return false;
  }
  h->version = version;
  h->race_length = std::max(length, 0);
  h->laps = std::max(laps, 0);
  h->gate_drop_tic = std::max(drop, 0);
  if (!read_line(s, &h->track)) {
    *why = "header ends before the track line";
    return false;
  }
  h->riders.resize(size_t(riders));
  for (DemoRider& r : h->riders) {
    std::string number;
    if (!read_line(s, &line) || !read_line(s, &number)) {
      *why = "header ends inside a rider block";
      return false;
    }
    split_bike_line(line, &r);
    r.number = number.substr(0, 3);
    if (version < 6) continue;
    if (!read_line(s, &r.name)) {
      *why = "header ends inside a rider block";
      return false;
    }
    // Lines a later version may add, up to the blank line.
    do {
      if (!read_line(s, &line)) {
        *why = "header ends inside a rider block";
        return false;
      }
    } while (!line.empty());
  }
  h->data_start = stream_tell(s);
  return true;
}

void demo_record_head(uint8_t out[kDemoRecordHeadSize], uint32_t length, uint32_t previous_length,
                      uint32_t tic, uint8_t type) {
  demo_put_u32(out, length ^ previous_length);
  demo_put_u32(out + 4, tic);
  out[8] = type;
}

}  // namespace rv
