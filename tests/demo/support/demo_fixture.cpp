#include "demo/support/demo_fixture.h"

#include "bike/rider.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race_driver.h"
#include "sys/messages.h"

namespace rv::test {

DemoBytes::DemoBytes(const DemoHeader& h) : bytes(format_demo_header(h)) {}

void DemoBytes::record(int type, uint32_t tic, const std::string& payload) {
  uint8_t head[kDemoRecordHeadSize];
  demo_record_head(head, uint32_t(payload.size()), previous, tic, uint8_t(type));
  bytes.append(reinterpret_cast<const char*>(head), sizeof head);
  bytes += payload;
  previous = uint32_t(payload.size());
}

std::string state_entry(int ordinal, uint32_t tic, const PackedState& state) {
  uint8_t e[kDemoStateEntrySize];
  e[0] = uint8_t(ordinal);
  demo_put_u32(e + 1, tic);
  std::copy(state.begin(), state.end(), e + 5);
  return std::string(reinterpret_cast<const char*>(e), sizeof e);
}

DemoHeader one_rider_header() {
  DemoHeader h;
  h.track = "rabbithill";
  h.laps = 3;
  h.gate_drop_tic = 1800;
  DemoRider r;
  r.bike = "cr125";
  r.number = "7";
  r.name = "Seven";
  h.riders = {r};
  return h;
}

void DemoTest::SetUp() {
  GeneratedTrackTest::SetUp();
  messages_reset();
  demo_module_reset();
  history_clear();
  RaceHooks hooks;
  hooks.drive_outside = history_drive_remote_riders;
  hooks.reset_done = history_clear;
  demo_race_hooks(&hooks);
  race_set_hooks(hooks);
  RaceDriverSetup setup;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  gate_state = pack_rider_state(*slot_rider(0));
}

void DemoTest::TearDown() {
  demo_module_reset();
  history_clear();
  GeneratedTrackTest::TearDown();
}

bool DemoTest::play(const std::string& bytes, std::vector<int> codes, bool record, const std::string& name) {
  home.write("demos/" + name, bytes);
  if (codes.empty()) codes.assign(kSlotCount, kCodeDemoRider);
  DemoRace race;
  if (!demo_prepare_race(("@demos/" + name).c_str(), codes.data(), &race)) return false;
  return reset_race(&race.lineup, true, record, race.time_limit, race.laps, 2) == 1;
}

}  // namespace rv::test
