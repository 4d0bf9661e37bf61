#pragma once
// The robot riders' racing lines shipped with every generated track ("lines_novice",
// "lines_amateur", "lines_expert"), made by the game itself: scripted riders
// follow lanes of the course at the skill's pace in a headless race, learning
// on, so the game's own recorder and writer make the lines; then robots race
// those lines once, learning still on, so they carry test results.
#include <string>
#include <vector>

#include "course.h"
#include "race/robot_drive.h"

namespace rv::datagen {

struct PaceLevel {
  int skill;    // 0 novice, 1 amateur, 2 expert
  double pace;  // share of the speed the course allows
  double lean;  // radians of lean the speed plan allows in turns
};
const std::vector<PaceLevel>& pace_levels();
double feature_speed(FeatureKind kind);

// A scripted rider's line: from `start` along the course, drifting into the
// lane (feet left of the centre line) over the first 250 ft, `length` feet
// long, with points a quarter of a second apart at the speeds the pace allows
// (turns by their radius, braking and accelerating between them).
std::vector<LinePoint> lane_line(const Course& c, Vec3 start, double lane, const PaceLevel& pace,
                                 double length);

struct LinesRun {
  int skill = 0;
  int lines = 0;             // lines stored
  int scripted_crashes = 0;  // crashes of the scripted riders
  double best_lap = 0;       // the fastest full lap of a scripted rider, seconds
  int robot_finishers = 0;   // robots that completed their test lap
};

// Writes the lines file of a skill (0..2; -1 for all three) into
// out_dir/<key>/, the track folder that `generate` wrote. Returns 0 on
// success; prints what failed.
int generate_robot_lines(const std::string& out_dir, const std::string& key, int skill,
                         std::vector<LinesRun>* runs = nullptr);

}  // namespace rv::datagen
