#pragma once
// A headless race for tests, benchmarks and the data generator: a race on a
// track of the game data with N riders whose controls come from a script, one
// call per tic and slot.
//
// The riders are robots as far as the race is concerned (slot kind 2): the
// script is their controller, and scripted riders feed the robots' line
// recorder like players. Without a script the robots ride on the auto pilot.
#include <functional>
#include <string>

#include "bike/rider_model.h"

namespace rv {

struct Rider;

// Decides one rider's controls for this tic (tic = the race clock's tic).
using ScriptedControls = std::function<RiderControls(int tic, int slot, const Rider& r)>;

// Riders under way for benchmarks: held at the gate, then 0.8 throttle in a
// gentle weave, each slot in its own phase.
RiderControls ride_from_gate(int tic, int slot, const Rider& r);

struct RaceDriverSetup {
  std::string track = "rabbithill";
  int riders = 1;      // 1..160, slots 0..riders-1
  int time_limit = 0;  // tics
  int laps = 1000;
  bool player = false;       // slot 0 is the local player instead of a robot
  int robot_skill = 2;       // the lines the robots ride (0 novice, 1 amateur, 2 expert)
  bool record_demo = false;  // the reset starts a demo recording (through the race's hooks)
};

// Scans the tracks (once the file index exists), creates the physics world if
// needed and resets a race as set up; controls may be empty (the auto pilot
// drives). 1 on success; 0 when the track cannot be loaded.
int race_driver_start(const RaceDriverSetup& setup, ScriptedControls controls);
// Runs n race tics.
void race_driver_run(int tics);
// Writes the robots' lines back when learning, frees the riders, the lines and
// the track (the physics world stays).
void race_driver_stop();

}  // namespace rv
