#pragma once
// Demos on the generated Rabbit Hill: the race's hooks as the game installs
// them, a robot's packed state to fill demos with, and demos written record
// by record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bike/packed_layout.h"
#include "demo/demo.h"
#include "demo/demo_format.h"
#include "race/race.h"
#include "race/support/generated_track_test.h"

namespace rv::test {

// A demo's bytes: the header, then records chained by their length keys.
struct DemoBytes {
  std::string bytes;
  uint32_t previous = 0;

  explicit DemoBytes(const DemoHeader& h);
  // A record of type written at tic.
  void record(int type, uint32_t tic, const std::string& payload);
  // Where the next record starts.
  size_t end() const { return bytes.size(); }
};

// One rider-states entry.
std::string state_entry(int ordinal, uint32_t tic, const PackedState& state);
// A one-rider Rabbit Hill header ("cr125", number 7).
DemoHeader one_rider_header();

class DemoTest : public GeneratedTrackTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes as the home folder's "demos/<name>" and plays it as the
  // Playback Race page does: codes (160; empty: every slot the demo's).
  bool play(const std::string& bytes, std::vector<int> codes = {}, bool record = false,
            const std::string& name = "test.rvdemo");

  PackedState gate_state{};  // a robot standing at the gate
};

}  // namespace rv::test
