// rutvane-server's command line.
#include "server/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace rv {
namespace {

ServerOptionsResult parse(std::vector<const char*> args, ServerOptions* o) {
  args.insert(args.begin(), "rutvane-server");
  return parse_server_options(int(args.size()), args.data(), o);
}

TEST(ServerOptions, ValuesAndRefusals) {
  ServerOptions o;
  ASSERT_EQ(parse({"--port=19801", "--track",    "rabbithill",   "--laps",    "2",
                   "--minutes",    "5",          "--robots",     "6",         "--max-clients",
                   "40",           "--password", "pw",           "--erode",   "10.5",
                   "--knockout",   "100, 200",   "--no-arcade",  "--uploads", "/tmp/up",
                   "--upload-cap", "0",          "--allow-reset"},
                  &o)
                .exit_code,
            -1);
  const ServerSettings& s = o.settings;
  EXPECT_EQ(s.port, 19801);
  EXPECT_EQ(s.track, "rabbithill");
  EXPECT_EQ(s.laps, 2);
  EXPECT_EQ(s.minutes, 5);
  EXPECT_EQ(s.robots, 6);
  EXPECT_EQ(s.max_clients, 40);
  EXPECT_EQ(s.password, "pw");
  EXPECT_EQ(s.erode_strength, 10752);
  EXPECT_EQ(s.knockout[0], 100);
  EXPECT_EQ(s.knockout[1], 200);
  EXPECT_EQ(s.knockout[15], 200);  // a missing value repeats the one before
  EXPECT_TRUE(s.no_arcade);
  EXPECT_TRUE(s.allow_reset);
  EXPECT_EQ(s.upload_folder, "/tmp/up");
  EXPECT_EQ(s.upload_cap, 0);

  const std::vector<std::vector<const char*>> refused = {
      {"--port", "0"},
      {"--port", "65536"},
      {"--laps", "-1"},
      {"--robots", "161"},
      {"--max-clients", "0"},
      {"--erode", "101"},
      {"--erode", "x"},
      {"--knockout", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"},
      {"--knockout", "460801"},
      {"--no-arcade=yes"},
      {"--laps"},
      {"--bogus"},
  };
  for (const auto& args : refused) {
    ServerOptions bad;
    const ServerOptionsResult r = parse(args, &bad);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_FALSE(r.text.empty());
  }
  ServerOptions help;
  const ServerOptionsResult r = parse({"--help"}, &help);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.text.find("--knockout LIST"), std::string::npos);
}

}  // namespace
}  // namespace rv
