#pragma once
// The layout of a generated motocross course: a closed centre line with the
// features placed along it, turned into heights, ground tiles, starting gates,
// timing checkpoints and track cameras. Pure geometry: no files, no program state.
#include <cstdint>
#include <string>
#include <vector>

namespace rv::datagen {

// Ground tiles written into the tile map (order matches the generated tileinfo;
// only tracks with sand list the fourth).
enum GroundTile : uint8_t { kTileDirt = 0, kTileHardPack = 1, kTileGrass = 2, kTileSand = 3 };

struct Point2 {
  double x = 0, z = 0;
};

enum class FeatureKind {
  kTabletop,
  kDouble,
  kRhythm,
  kWhoops,
  kBerm,
  kFlatTurn,
  kStartStraight,
  kStepUp,     // a take-off onto a higher landing that runs on as a plateau
  kOffCamber,  // a turn whose surface falls away towards its outside
};

// A feature occupies [s0, s1] of the centre line (feet along the lap).
struct Feature {
  FeatureKind kind;
  double s0, s1;
  double size;  // height of jumps and whoops; bank height of berms (feet)
};

struct StartGate {
  double x, y, z, heading;  // heading: 0 faces -z, as bikes and gates do
};

struct Checkpoint {
  double x, y, z;  // centre
  double dx, dz;   // direction of travel (unit)
  double radius;
};

struct TrackCamera {
  double x, z, height_above_ground;
};

// What the dressing puts round a course besides what its features call for.
struct DressingStyle {
  int trees = 240;             // at most this many trees
  double tree_clearance = 35;  // feet from the track's edge
  double tree_spacing = 18;    // feet between trees
  uint64_t seed = 20240611;    // where the trees stand
};

// Sun and light colours shared by the lighting file and the shading the generator bakes.
struct Light {
  double sun[3];
  double sun_color[3];
  double ambient[3];
};

// A track's light and sky: the lighting file's sun, fog and sky box, and the
// colours the sky pictures are painted in.
struct TrackLook {
  Light light{{0.45, 0.8, 0.4}, {1.0, 0.96, 0.88}, {0.42, 0.45, 0.5}};
  double fog[3] = {0.72, 0.8, 0.9};
  double fog_density = 0.0004;
  // The sky pictures: "sky" names "@sky-n.ppm" and the rest; others are
  // "@sky/<name>-n.ppm".
  std::string sky = "sky";
  double zenith[3] = {0.22, 0.44, 0.80};
  double horizon[3] = {0.74, 0.83, 0.93};
  double clouds = 0;  // added to the cloud field: more cover above 0
  double cloud_tint[3] = {0.97, 0.97, 1.0};
  double far_hills[3] = {0.52, 0.60, 0.68};
  double near_hills[3] = {0.30, 0.40, 0.30};
  double fields[3] = {0.30, 0.40, 0.24};
};

struct Course {
  std::string key;   // the track folder's name
  std::string name;  // the track's long name ("desc")
  // Height field: k, spacing, R = 2^(k+1) + 1 vertices a side, row-major (row = z).
  int size_log2 = 0;
  double spacing = 0;
  int verts = 0;
  std::vector<float> heights;
  std::vector<uint8_t> tiles;  // Q x Q, Q = 2^k
  std::vector<Point2> centre;  // centre line sampled every kCentreStep feet, closed
  std::vector<double> width;   // track width at each centre sample (feet)
  double lap_length = 0;
  std::vector<Feature> features;
  std::vector<StartGate> gates;
  std::vector<Checkpoint> checkpoints;
  std::vector<TrackCamera> cameras;
  DressingStyle dressing;
  TrackLook look;
  int lines_laps = 2;  // laps the scripted riders ride to make the robots' lines
  bool sand = false;   // the tile info lists sand

  double world_size() const { return spacing * (verts - 1); }
  float height(int col, int row) const { return heights[size_t(row) * size_t(verts) + size_t(col)]; }
  // Bilinear height between vertices (for placing things; the game uses its own triangulation).
  double height_at(double x, double z) const;
};

constexpr double kCentreStep = 1.0;

// A place on the plan's lap: a fraction of the way from a waypoint to the next.
struct PlanPoint {
  int waypoint = 0;
  double t = 0;
};

// A feature of a plan: from `from` to `to`, or `length` feet from `from` when
// length is above 0.
struct PlannedFeature {
  FeatureKind kind;
  PlanPoint from;
  PlanPoint to;
  double length = 0;
  double size = 0;
};

// Everything that makes one course differ from another; make_course turns it
// into heights, tiles, gates, checkpoints and cameras the same way for all.
struct CoursePlan {
  std::string key, name;
  int size_log2 = 9;
  double spacing = 1.5;
  // The lie of the land before the track is cut into it (feet).
  double (*ground)(double x, double z) = nullptr;
  // Waypoints of the lap (feet, x across, z down the field), starting on the
  // start straight; the lap is a closed curve through them.
  std::vector<Point2> waypoints;
  PlanPoint start_straight_end;  // where the funnel from the gate closes
  std::vector<PlannedFeature> features;
  double width = 26, start_width = 92;
  // How far along the lap the track's profile is smoothed (half a window,
  // feet, three passes): wider irons out more of the land.
  long smoothing = 60;
  uint8_t track_tile = kTileDirt;
  uint8_t start_tile = kTileHardPack;
  uint8_t field_tile = kTileGrass;
  // Open ground lower than this is sand rather than the field's own tile.
  double sand_below = -1e9;
  int gates = 24;
  double checkpoint_spacing = 220;
  // How far along the lap a checkpoint may move (feet) to stand where the
  // track runs straight and on the ground: the robots' lines join at the
  // checkpoints, and a join in a fast turn or over a jump seldom holds.
  double checkpoint_shift = 0;
  // Laps the scripted riders ride for the robots' lines: more laps, more lines
  // to join up round a lap.
  int lines_laps = 2;
  DressingStyle dressing;
  TrackLook look;
};

CoursePlan rabbithill_plan();
// A sand track in a valley: deep ruts, long whoops, sand berms, a big step-up.
CoursePlan dunehollow_plan();
// A hard-pack hillside: big climbs and drops, an off-camber, a downhill
// double, a long uphill straight, trees close to the track.
CoursePlan ridgeback_plan();
// Every generated track's plan, the default track first.
std::vector<CoursePlan> course_plans();

// Deterministic: the same plan gives the same bytes every run.
Course make_course(const CoursePlan& plan);
// The default track, "Rabbit Hill".
Course make_rabbithill();
// The course of a generated track by its key; false when there is none.
bool make_course_by_key(const std::string& key, Course* out);

// A feature's kind as the summary names it ("tabletop", "rhythm section", ...).
const char* feature_name(FeatureKind k);

// Human-readable summary: size, lap length, gate and checkpoint counts, features.
std::string describe(const Course& c);

// Ground the course plan does not account for: a wall steeper, or a pit whose
// floor bends up more sharply, than anything the plan builds there.
struct GroundFault {
  enum Kind { kWall, kPit } kind = kWall;
  double x = 0, z = 0;  // where, feet
  double lap_s = -1;    // nearest point of the centre line, feet along the lap (-1: away from the course)
  double value = 0;     // a wall's slope (rise over run) or a pit's bend (1/ft)
  double limit = 0;     // what the plan allows there
};
// The track (with a berm's lip and a little room beside it) may rise at most
// this steeply (about 37 degrees) and bend up at most this sharply between
// neighbouring vertices; only a jump's faces and the foot of its take-off go
// further, as far as the jump's own profile does. Off the track the banks
// where it is cut into the land or built up on it may rise up to 45 degrees.
constexpr double kMaxGroundSlope = 0.75;
constexpr double kMaxOpenGroundSlope = 1.0;
constexpr double kMaxGroundBend = 0.35;
// Every fault of the ground, the worst first; faults within 12 ft of a worse
// one of their kind are left out. Empty when the ground is as the plan builds it.
std::vector<GroundFault> ground_faults(const Course& c);
// One line: what, how steep or sharp, where.
std::string describe(const GroundFault& f);

}  // namespace rv::datagen
