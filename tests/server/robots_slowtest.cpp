// The server's robots on the generated track: they race a lap with a player,
// reach the player as riders (their bike infos, states, crossings and ruts),
// and the results the server writes hold them.
#include <gtest/gtest.h>

#include <set>

#include "bike/physics.h"
#include "files/files.h"
#include "race/race.h"
#include "server/robots.h"
#include "support/harness.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv::test {
namespace {

TEST(ServerRobots, RaceALapWithAPlayerAndAreInTheResults) {
  TempDir home;
  set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
  ASSERT_TRUE(scan_tracks());
  set_current_track("rabbithill");
  ASSERT_TRUE(load_track());
  ServerTrack track;
  track.key = "rabbithill";
  track.hash = track_hash();
  track.world_size = terrain().world_size;
  ServerSettings s;
  s.robots = 2;
  s.laps = 1;
  s.robot_skill = 2;
  s.seed = 7;
  {
    Harness h(s, server_robots(), &track);
    TestClient& p = h.add_client();
    h.run(5);
    ASSERT_EQ(p.phase, ClientPhase::kRacing);
    // The robots took the slots after the player's and were announced.
    EXPECT_EQ(p.slot, 0u);
    EXPECT_EQ(p.bike_slots, (std::vector<uint32_t>{1, 2}));
    // A lap of Rabbit Hill takes the expert robots about two minutes; each
    // crossing up to the finish line reaches the player.
    const int crossings = int(finish_line(timing_gates(), 1)) + 1;
    for (int i = 0; i < 240 && crossings_heard(p, 1) + crossings_heard(p, 2) < 2 * crossings; ++i) h.run(1);
    EXPECT_EQ(crossings_heard(p, 1), crossings);
    EXPECT_EQ(crossings_heard(p, 2), crossings);
    std::set<uint32_t> riders;
    for (const StateEntry& e : p.states) riders.insert(e.slot);
    EXPECT_EQ(riders, (std::set<uint32_t>{1, 2}));
    int ruts = 0;
    for (const Delivered& d : p.delivered) ruts += d.inner == kInnerErosion;
    EXPECT_GT(ruts, 10);
    // The player gives up: the results are final with the two robots in, and
    // the server waits for players.
    p.phase = ClientPhase::kDisconnecting;
    h.run(3);
    EXPECT_EQ(server_phase(), RacePhase::kIdle);
    const std::string results = TempDir::read(home.file("results.txt"));
    EXPECT_NE(results.find("Laps=1|Track=rabbithill"), std::string::npos) << results;
    int finishers = 0;
    for (size_t at = 0; (at = results.find("|    1 |", at)) != std::string::npos; ++at) ++finishers;
    EXPECT_EQ(finishers, 2) << results;
  }
  race_module_reset();
  unload_track();
}

}  // namespace
}  // namespace rv::test
