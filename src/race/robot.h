#pragma once
// Robot riders ("auto pilot"): the personalities, the racing lines of the
// loaded track and robot skill, recording lines from riders, and driving a
// robot along them.
//
// The race calls in at fixed places: set_personality when it creates a robot,
// save_lines and load_lines (with prune_lines and compute_plans) at the reset,
// robot_markers_reset once the riders stand at the gate, drive_robot for every
// robot (or its two halves) and record_lines for every rider that feeds the
// recorder in each tic.
//
// One store of lines exists: the loaded track's, for one skill. Each slot has
// its robot state (the private copy of the line it drives, its progress,
// recovery and start) and its recording buffers.
#include <string>

#include "race/robot_drive.h"
#include "race/robot_lines.h"

namespace rv {

struct Rider;

// ---- options ----------------------------------------------------------------

struct RobotOptions {
  bool learn = false;     // --learn: write the lines back at the next reset and at exit
  bool practice = false;  // --practice: every robot explores ("tester")
};
void robots_set_options(const RobotOptions& options);
const RobotOptions& robots_options();

// ---- personalities ----------------------------------------------------------

struct Personality {
  const char* name = "empty";
  int plan = 0;                        // the plan type normally
  int plan_leading = 0;                // while leading by more than lead_threshold
  float lead_threshold = 0;            // seconds
  float delay_min = 0, delay_max = 0;  // launch after the gate drop, seconds
};
// By name; null when unknown.
const Personality* find_personality(const char* name);
// Gives the robot of r's slot its personality (an unknown name is logged and
// means kesto) and starts its robot state: no line, a launch delay drawn from
// the race's generator.
void set_personality(Rider& r, const char* name);
// The personality of a slot's robot (null when none was set).
const Personality* slot_personality(int slot);

// ---- lines ------------------------------------------------------------------

// "lines_novice", "lines_amateur", "lines_expert" for skill 0, 1, 2.
const char* lines_file_name(int skill);
// Reads the loaded track's lines of a skill into the store, sized for its
// timing gates. A missing or mismatched file leaves the store empty. Returns
// the number of lines read.
int load_lines(int skill);
// Writes the store to the track it was loaded for, when learning is on and a
// store is loaded. Lines that robots were driving count a failure first.
// Returns 1 when written.
int save_lines();
// Pruning and plans of the loaded store ("Analyzing lines"); logs the plans'
// lap times at verbosity 1.
void prune_lines();
void compute_plans();
// The store of the loaded track (empty segments when none is loaded).
LineStore& robot_line_store();
// The skill loaded, -1 for none.
int robot_lines_skill();
// Saves (when learning) and forgets the store: shutdown.
void robot_lines_shutdown();

// ---- the race's calls -------------------------------------------------------

// The riders stand at the gate: every line is rested, every recording starts
// over.
void robot_markers_reset();
// Once per tic after the rider's timing advanced; crossed = the lap position it
// crossed this tic, or -1.
void record_lines(Rider& r, int crossed);
// Once per tic for every robot without a controller, before its bike step:
// robot_plan then robot_drive. A robot's plan touches what robots share (the
// store's lines, the picture of the riders taken at the first plan of a tic),
// so plans run one after another in slot order; its drive writes only its own
// rider and state, so drives may run side by side once every plan of the tic
// is made. Bike steps never move a rider's frame, so the picture is the same
// whichever bike steps came before.
void robot_plan(Rider& r);
void robot_drive(Rider& r);
void drive_robot(Rider& r);
// In place of plan and drive while the race holds the rider where it stands
// (the wait after a reset to the track): the robot takes its hands off, and
// the wait counts neither as being stuck nor as a climb or a push under way.
void robot_wait(Rider& r);
// The rider of a slot leaves the race (freed, restart): the line it drove was
// interrupted.
void robot_rider_removed(int slot);

// ---- following a line -------------------------------------------------------

// A rider following a fixed line with the robots' driving law (scripted riders
// of the data generator and tests): no line choice, no recovery.
struct LineFollower {
  std::vector<LinePoint> line;
  float progress = 0;
  DriveMemory memory;
  StickyDab sticky;
};
// The controls of one tic for r.
RiderControls follow_line(const Rider& r, LineFollower& f, int tic);
// What the law reads from a bike.
DriveSense sense_rider(const Rider& r);
// The robots' heading angle of a bike (a bike turned by it faces (-sin, -cos)).
float rider_heading(const Rider& r);

// The realign aid's target for a rider picking its bike up (the race's timing
// and lines decide it): four points on from the point of its racing line
// nearest to the frame, the robot's own line or, for anyone else, the line the
// fast plan names for the segment it is in. False without timing, before the
// first checkpoint, once its race is over or without a line.
bool robot_realign_target(const Rider& r, Vec3* target);

// One line about a slot's robot for the log and the console: its line, progress
// and recovery.
std::string robot_describe(int slot);

// Start-up, tests: no store, no states, default options.
void robot_module_reset();

}  // namespace rv
