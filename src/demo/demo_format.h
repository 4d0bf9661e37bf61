#pragma once
// The demo file. A header of text lines: the version line "RV06 riders length
// laps gate-drop", the track key, and one block per recorded rider (bike and
// four pictures split by "|", number, name, a blank line). Then, in version 6,
// records to the end of the file, each a length key (the payload length XOR
// the previous record's), the tic it was written at, a type and the payload.
// Versions 4 and 5 hold fixed frames instead: one packed state per rider and
// tic, 26 or 39 bytes.
//
// Pure pieces over text and bytes: the header's writing and reading, the
// record heads, the rider-state and crossing entries. demo/demo.h records and
// plays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bike/packed_layout.h"

namespace rv {

struct Stream;

constexpr int kDemoVersion = 6;
constexpr int kDemoMaxRiders = 160;
constexpr int kDemoLineMax = 1024;  // a header line with its newline
// A missing gate-drop tic of an old header: 14 s.
constexpr int kDemoDefaultGateDrop = 1792;
constexpr int kDemoRecordHeadSize = 9;  // length key, tic, type
// Texts of a record shown or parsed; the rest is skipped.
constexpr int kDemoTextMax = 1023;

enum DemoRecordType : int {
  kDemoRiderStates = 1,   // entries of ordinal, state tic, packed state
  kDemoChat = 2,          // chat text from the server
  kDemoErosionLevel = 3,  // "erode %d"
  kDemoErosion = 5,       // erosion packets as the queue takes them
  // Entries of ordinal, lap position, tic: each recorded rider's crossings,
  // so that a replay times its riders as the race did (a replay's riders
  // follow states four tics apart, and a crossing found between two of them
  // may fall a tic off). Readers that do not know it skip it. An empty one
  // opens every recording: its riders' crossings follow.
  kDemoCrossings = 6,
};

constexpr int kDemoStateEntrySize = 1 + 4 + kPackedStateSize;  // 44
constexpr int kDemoCrossingEntrySize = 1 + 4 + 4;              // 9

// One recorded rider's texts; empty ones are unset.
struct DemoRider {
  std::string bike, rider_texture, bike_texture, wheel_texture, head_texture;
  std::string number, name;
};

struct DemoHeader {
  int version = kDemoVersion;
  int race_length = 0;  // tics; 0 = none
  int laps = 0;         // 0 = none
  int gate_drop_tic = kDemoDefaultGateDrop;
  std::string track;
  std::vector<DemoRider> riders;  // by demo ordinal
  int64_t data_start = 0;         // where the records or frames begin
};

// A rider text made safe for its line: no line breaks or other control
// characters (a blank line ends a block), no "|" in the bike line (it splits
// the fields), at most 200 characters so every line fits a reader's buffer.
std::string demo_safe_text(std::string_view text, bool bar_line);
// The version-6 header's bytes; the texts are made safe.
std::string format_demo_header(const DemoHeader& h);
// Reads a header of version 4, 5 or 6 from s, leaving s at the data. False,
// with why for the log, when the file is not a demo this program plays: a
// first line that does not parse, another version, more than 160 riders, a
// line without its newline, or a header that ends early.
bool read_demo_header(Stream* s, DemoHeader* h, std::string* why);
// The size of one frame's state in versions 4 and 5.
inline int demo_frame_state_size(int version) {
  return version == 4 ? kPackedStateSizeV4 : kPackedStateSize;
}

// A record head; the key is length XOR the previous record's length.
void demo_record_head(uint8_t out[kDemoRecordHeadSize], uint32_t length, uint32_t previous_length,
                      uint32_t tic, uint8_t type);
inline uint32_t demo_get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void demo_put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Whether walking back from a record at `at` whose predecessor has length
// previous_length can land on a record: the predecessor starts at or after
// data_start. A chain whose lengths do not add up stops the walk there.
inline bool demo_can_step_back(int64_t at, uint32_t previous_length, int64_t data_start) {
  return at - int64_t(previous_length) - kDemoRecordHeadSize >= data_start;
}

}  // namespace rv
