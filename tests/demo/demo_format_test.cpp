// The demo header's text and the records' length chain.
#include "demo/demo_format.h"

#include <gtest/gtest.h>

#include <string>

#include "files/stream.h"

namespace rv {
namespace {

bool read_header(const std::string& bytes, DemoHeader* h, std::string* why) {
  Stream* s = stream_open_memory(bytes.data(), bytes.size());
  const bool ok = read_demo_header(s, h, why);
  stream_close(s);
  return ok;
}

TEST(DemoHeader, RiderTextsThatWouldBreakTheBlocksAreMadeSafe) {
  DemoHeader h;
  h.track = "rabbithill";
  h.race_length = 76800;
  h.laps = 3;
  h.gate_drop_tic = 1700;
  DemoRider a;
  a.bike = "cr125|x";
  a.rider_texture = "@rider|body.png";
  a.head_texture = "@head.png";
  a.number = "12\n";
  a.name = "Line one\n\nline|two";
  DemoRider b;
  b.bike = "yz250f(2017)";
  h.riders = {a, b};
  const std::string bytes = format_demo_header(h) + "records";
  DemoHeader r;
  std::string why;
  ASSERT_TRUE(read_header(bytes, &r, &why)) << why;
  EXPECT_EQ(r.version, 6);
  EXPECT_EQ(r.race_length, 76800);
  EXPECT_EQ(r.laps, 3);
  EXPECT_EQ(r.gate_drop_tic, 1700);
  EXPECT_EQ(r.track, "rabbithill");
  ASSERT_EQ(r.riders.size(), 2u);
  EXPECT_EQ(r.riders[0].bike, "cr125_x");
  EXPECT_EQ(r.riders[0].rider_texture, "@rider_body.png");
  EXPECT_EQ(r.riders[0].bike_texture, "");
  EXPECT_EQ(r.riders[0].head_texture, "@head.png");
  EXPECT_EQ(r.riders[0].number, "12 ");
  EXPECT_EQ(r.riders[0].name, "Line one  line|two");
  EXPECT_EQ(r.riders[1].bike, "yz250f(2017)");
  EXPECT_EQ(r.riders[1].name, "");
  EXPECT_EQ(r.data_start, int64_t(bytes.size() - 7));
}

TEST(DemoHeader, WhatIsReadAndWhatIsRefused) {
  const std::string long_line(1100, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"version 3", "RV03 1 0 0 0\nt\nb||||\n1\nn\n\n", false},
      {"version 7", "RV07 1 0 0 0\nt\nb||||\n1\nn\n\n", false},
      {"161 riders", "RV06 161 0 0 0\nt\n", false},
      {"negative riders", "RV06 -1 0 0 0\nt\n", false},
      {"not a demo", "hello\n", false},
      {"two numbers only", "RV06 1\nt\n", false},
      {"a block cut short", "RV06 1 0 0 0\nt\nb||||\n1\nname\n", false},
      {"a track line without its newline", "RV06 0 0 0 0\nrabbithill", false},
      {"a line too long", "RV06 0 0 0 0\n" + long_line + "\n", false},
      {"version 6", "RV06 1 0 3 1800\nt\nb|r|k|w|h\n7\nname\n\n", true},
      {"a later version's extra lines in a block", "RV06 1 0 3 1800\nt\nb\n7\nname\nextra\n\n", true},
      {"version 5: no name line, no blank line", "RV05 2 100 3\nt\nb1\n12345\nb2|r\n7\n", true},
      {"version 4 without laps", "RV04 1 0\nt\ncrf250\n5\n", true},
  };
  for (const Case& c : cases) {
    DemoHeader h;
    std::string why;
    EXPECT_EQ(read_header(c.bytes, &h, &why), c.ok) << c.what << ": " << why;
  }
  DemoHeader h;
  std::string why;
  ASSERT_TRUE(read_header("RV05 2 100 3\nt\nb1\n12345\nb2|r\n7\n", &h, &why));
  EXPECT_EQ(h.version, 5);
  EXPECT_EQ(h.gate_drop_tic, kDemoDefaultGateDrop);  // missing: 14 s
  EXPECT_EQ(h.riders[0].number, "123");              // three characters
  EXPECT_EQ(h.riders[1].bike, "b2");
  EXPECT_EQ(h.riders[1].rider_texture, "r");
  EXPECT_EQ(h.riders[1].head_texture, "");
  ASSERT_TRUE(read_header("RV04 1 0\nt\ncrf250\n5\n", &h, &why));
  EXPECT_EQ(h.laps, 0);
}

TEST(DemoRecords, TheLengthKeyChainsEachRecordToTheOneBefore) {
  uint8_t head[kDemoRecordHeadSize];
  demo_record_head(head, 88, 0, 16, kDemoRiderStates);
  EXPECT_EQ(demo_get_u32(head), 88u);
  demo_record_head(head, 88, 88, 32, kDemoRiderStates);
  EXPECT_EQ(demo_get_u32(head), 0u);  // two of 88 in a row
  EXPECT_EQ(demo_get_u32(head + 4), 32u);
  EXPECT_EQ(head[8], kDemoRiderStates);
}

}  // namespace
}  // namespace rv
