#include "game/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rv {
namespace {

struct Parsed {
  CmdlineResult r;
  Options o;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "rutvane");
  Parsed p;
  p.r = parse_command_line(int(args.size()), args.data(), &p.o);
  return p;
}

TEST(Cmdline, RefusalsPrintTheirMessageAndExitOne) {
  struct Case {
    std::vector<const char*> args;
    const char* err;
  } cases[] = {
      {{"-x"}, "bad option '-x'\n"},
      {{"--warp=1"}, "bad option '--warp=1'\n"},  // a flag matches only its exact text
      {{"--texturedetail", "3"}, "bad option '--texturedetail'\n"},
      {{"a.rvdemo", "b.rvdemo"}, "Too many files!\n"},
      {{"--texture-detail=abc"}, "Bad arg for --texture-detail\n"},
      {{"--erode", "x"}, "Bad arg for --erode\n"},
      {{"--lock-fps=nan"}, "Bad arg for --lock-fps\n"},
      {{"--threads", "two"}, "Bad arg for --threads\n"},
      {{"--fake-lag=inf"}, "Bad arg for --fake-lag\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
      {{"--lod-scale"}, "Bad arg for --lod-scale\n"},  // value missing at the end
      {{"--quit-after-tics", "-1"}, "Bad arg for --quit-after-tics\n"},
      // Rates a frame cannot be paced at: 1e-7 would sleep for months, 1e-300
      // overflows the clock's integers.
      {{"--lock-fps", "1e-7"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps=1e-300"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps=0.5"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps=1001"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps=-30"}, "Bad arg for --lock-fps\n"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.r.exit_code, 1) << c.err;
    EXPECT_EQ(p.r.err, c.err);
  }
}

TEST(Cmdline, LockFpsWithinItsRange) {
  for (double f : {0.0, 1.0, 30.0, 1000.0}) {
    const std::string arg = "--lock-fps=" + std::to_string(f);
    Parsed p = parse({arg.c_str()});
    ASSERT_EQ(p.r.exit_code, -1) << arg << p.r.err;
    EXPECT_EQ(p.o.lock_fps, f) << arg;
  }
}

TEST(Cmdline, ValuesAreClampedAndConverted) {
  Parsed p = parse({"--texture-detail=9", "--erode=200", "--fake-lag=5000", "--fake-loss=-3",
                    "--roostfrequency", "2000", "--lod-scale=0", "--max-detail-distance", "40",
                    "--chase-center=1.5,2,-3", "--threads=99"});
  ASSERT_EQ(p.r.exit_code, -1) << p.r.err;
  EXPECT_EQ(*p.o.texture_detail, 4);
  EXPECT_EQ(*p.o.ground_texture_detail, 4);
  EXPECT_EQ(*p.o.erode_strength, 102400);
  EXPECT_DOUBLE_EQ(*p.o.fake_lag, 1.0);
  EXPECT_EQ(*p.o.fake_loss, 0);
  EXPECT_EQ(*p.o.roost_frequency, 1000);
  EXPECT_FLOAT_EQ(*p.o.lod_scale, 0.000001f);
  EXPECT_EQ(*p.o.threads, 16);
  EXPECT_EQ(parse({"--threads", "0"}).o.threads, 1);
  EXPECT_EQ(parse({}).o.threads, std::nullopt);
  EXPECT_FLOAT_EQ(*p.o.detail_fade_distance, 45.0f);
  EXPECT_EQ(*p.o.chase_center, (std::array<float, 3>{1.5f, 2.0f, -3.0f}));
  EXPECT_EQ(parse({"--erode=12.34"}).o.erode_strength, 12636);  // floor(12.34 * 1024)
}

TEST(Cmdline, BothValueFormsAndTheEndMarker) {
  Parsed a = parse({"--width", "800", "--lock-fps=30"});
  Parsed b = parse({"--width=800", "--lock-fps", "30"});
  EXPECT_EQ(*a.o.width, 800);
  EXPECT_EQ(*b.o.width, 800);
  EXPECT_EQ(a.o.lock_fps, 30.0);
  EXPECT_EQ(b.o.lock_fps, 30.0);

  Parsed c = parse({"--warp", "--", "-x"});
  EXPECT_EQ(c.r.exit_code, -1);
  EXPECT_TRUE(c.o.warp);
  EXPECT_EQ(c.o.file, "-x");
  EXPECT_EQ(parse({"--", "--", "x"}).r.err, "Too many files!\n");  // the second "--" is a file
}

TEST(Cmdline, UncheckedNumbers) {
  // Plain integers read an unreadable number as 0; HUD switches keep the saved value.
  Parsed p = parse({"--width=abc", "--draw-fps=abc", "--draw-time=1", "--rotate-lineup", "7"});
  EXPECT_EQ(p.r.exit_code, -1);
  EXPECT_EQ(*p.o.width, 0);
  EXPECT_FALSE(p.o.draw_fps.has_value());
  EXPECT_EQ(*p.o.draw_time, 1);
  EXPECT_EQ(*p.o.rotate_lineup, 7);
}

TEST(Cmdline, ConnectAndTrack) {
  Parsed p = parse({"--connect", "rutvane:host.example", "--track", "x"});
  EXPECT_TRUE(p.o.connect);
  EXPECT_EQ(p.o.server_name, "host.example");
  EXPECT_EQ(p.o.track, "");  // --connect wins over --track
  EXPECT_EQ(parse({"--track=x"}).o.track, "x");

  std::string long_name(300, 'h');
  EXPECT_EQ(parse({"--connect", long_name.c_str()}).o.server_name.size(), 127u);
}

TEST(Cmdline, BikesOnlyWarns) {
  Parsed p = parse({"--bikes", "whatever", "--nolearn"});
  EXPECT_EQ(p.r.exit_code, -1);
  EXPECT_EQ(p.r.err, "--bikes doesn't do anything anymore\n");
  EXPECT_EQ(p.o.learn, false);
}

TEST(Cmdline, EarlyChecks) {
  const char* alone[] = {"rutvane", "--open-home"};
  const char* other[] = {"rutvane", "--warp", "--open-home"};
  EXPECT_TRUE(command_line_is_open_home(2, alone));
  EXPECT_FALSE(command_line_is_open_home(3, other));
  EXPECT_TRUE(parse({"--warp", "--open-home"}).o.open_home);

  const char* help[] = {"rutvane", "--warp", "--help"};
  const char* file[] = {"rutvane", "--", "--help"};
  EXPECT_TRUE(command_line_wants_help(3, help));
  EXPECT_FALSE(command_line_wants_help(3, file));
  EXPECT_NE(command_line_help().find("--quit-after-tics"), std::string::npos);
}

TEST(Cmdline, ServerHistory) {
  std::array<std::string, kServerHistoryEntries> h;
  for (int i = 0; i < kServerHistoryEntries; i++) h[i] = "s" + std::to_string(i);
  EXPECT_FALSE(server_history_add(&h, ""));
  EXPECT_FALSE(server_history_add(&h, "s0"));
  EXPECT_TRUE(server_history_add(&h, "new"));
  EXPECT_EQ(h[0], "new");
  EXPECT_EQ(h[1], "s0");
  EXPECT_EQ(h[15], "s14");  // s15 fell off
}

}  // namespace
}  // namespace rv
