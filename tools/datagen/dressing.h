#pragma once
// Dressing a generated course as a motocross venue: hay bales on the outside
// of the turns, banners and spectators along the straights and jumps, flaggers
// at the start and the big jumps, the starter's gate board and the lap board,
// tents in the pits, trees over the fields, painted start markings and tyre
// marks on the ground. Pure placement: everything stands beside the track,
// never on it (track_clearance), and the same course gives the same bytes.
#include <array>
#include <string>
#include <vector>

#include "course.h"

namespace rv::datagen {

struct PlacedBillboard {
  double x = 0, height = 0, z = 0, size = 0, aspect = 0;
  std::string texture;
};
struct PlacedStatue {
  double x = 0, height = 0, z = 0, heading = 0;
  std::string model, texture, shape;  // "null" for none
  double radius = 0;                  // how far it reaches from its position (feet)
};
struct PlacedDecal {
  double x = 0, z = 0, angle = 0, size = 0, aspect = 0;
  std::string texture;
};
struct PlacedFlagger {
  PlacedBillboard flag;  // the flag the flagger holds: idle and waving pictures
  std::string waving;
  std::array<int, 4> checkpoints{-1, -1, -1, -1};
};
struct Board {
  double x = 0, z = 0, height = 0, size = 0, aspect = 0;
};

struct Dressing {
  Board gate_board;
  double gate_board_end_height = 0, gate_board_travel = 1;
  std::array<std::string, 5> gate_board_textures;
  Board lap_board;
  std::array<std::string, 4> lap_board_textures;
  std::vector<PlacedFlagger> flaggers;
  std::vector<PlacedBillboard> billboards;
  std::vector<PlacedStatue> statues;
  std::vector<PlacedDecal> decals;
};

// How far (x, z) lies outside the track surface: the distance to the nearest
// centre-line sample less that sample's half width (negative on the track).
double track_clearance(const Course& c, double x, double z);
// The lap distance of the centre sample nearest (x, z).
double lap_distance_near(const Course& c, double x, double z);
// The first point beside the track at lap distance s, on side +1 (left) or -1
// (right), that is at least `need` outside every part of the track; false when
// none lies within 60 ft inside the field.
bool beside(const Course& c, double s, int side, double need, Point2* out);

Dressing dress_course(const Course& c);

// The track files of a dressing, as the game reads them.
std::string flaggers_text(const Dressing& d);
std::string billboards_text(const Dressing& d);
std::string statues_text(const Dressing& d);
std::string decals_text(const Dressing& d);

}  // namespace rv::datagen
