#pragma once
// What dresses a track: billboards (camera-facing pictures), statues (placed
// models, solid when they have a collision shape), the animated props of the
// "flaggers" file (gate board, lap board, flaggers), the 8 x 8 scenery grid
// that finds the solid statues near a rider, and the track editor's writers.
//
// One set of lists exists, for the loaded track. Models and pictures are kept
// by game-file name: the scene frame resolves them through its caches (a
// billboard's texture_id is its slot for the handle). Collision shapes are
// loaded here, because the race collides riders with them.
//
// The parsers are pure (text in, records out); the readers place the records
// on the loaded ground.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"
#include "track/collision_shape.h"

namespace rv {

struct Terrain;

// Limits that no track comes near; a file asking for more gets no more.
constexpr int kMaxBillboards = 65536;
constexpr int kMaxStatues = 65536;
constexpr int kStatueMaxBones = 32;  // the most bones a model has
// A statue whose heading is at least this stands unturned and faces the camera.
constexpr float kStatueFacingHeading = 3.25f;
constexpr int kSceneryGridSide = 8;
// How far from a rider's frame the collision step looks for statues (feet).
constexpr float kSceneryNearReach = 6.0f;

struct Billboard {
  Vec3 position;        // y = ground height at (x, z) + height
  float size = 1;       // height of the quad (feet)
  float height = 0;     // above the ground, as read
  float aspect = 1;     // width / height
  int depth_key = 0;    // the scene frame's sort scratch
  std::string texture;  // game-file name; empty: none, not drawn
  // The texture cache's handle for texture (0 until the scene resolves it; the
  // roost puts its particle texture here directly).
  unsigned texture_id = 0;
  std::array<uint8_t, 4> color{255, 255, 255, 255};
  bool hidden = false;  // a roost particle not in flight
};

// A pose set by track scripts: per bone a centre, a translation and a
// rotation (row-major 3 x 3).
struct StatuePose {
  std::vector<Vec3> centres;
  std::vector<Vec3> translations;
  std::vector<std::array<float, 9>> rotations;
  int bone_count() const { return int(centres.size()); }
};

struct Statue {
  // Game-file names as the file gave them; empty = none ("null").
  std::string model, texture, shape_name;
  std::unique_ptr<Shape> shape;  // loaded from shape_name; null: not solid
  Vec3 position;                 // y = ground height at (x, z) + height
  float height = 0;
  float heading = 0;  // as read; see statue_rotation
  // Row-major; its columns are the statue's right, up and backward axes in
  // world coordinates (world = rotation * local).
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // 0: the rotation is fixed; else the scene turns the statue about the
  // vertical towards a camera farther away than this.
  float facing_distance = 0;
  int last_hit_tic = 0;  // race tic of the latest contact with a rider
  StatuePose pose;       // none at creation
};

// Board textures and positions: positions are (x, height above ground, z).
struct GateBoard {
  int billboard = -1;
  Vec3 start, end;
  float travel_time = 1;  // seconds
  std::array<std::string, 5> textures;
};
struct LapBoard {
  int billboard = -1;
  std::array<std::string, 4> textures;
};
struct Flagger {
  int billboard = -1;
  std::string idle_texture, waving_texture;
  std::array<int, 4> checkpoints{-1, -1, -1, -1};  // watched checkpoint indices, -1 = none
};

// ---- Pure parts -------------------------------------------------------------

// A billboard texture field: "#rrggbb#name" tints the picture name; anything
// else is the whole name, untinted (white).
struct TintedName {
  std::string name;
  std::array<uint8_t, 4> color{255, 255, 255, 255};
};
TintedName parse_tinted_name(std::string_view field);
// The field that reads back as name with color (the tint prefix whenever the
// colour is not white, or whenever the name alone would read as a tint).
std::string format_tinted_name(const std::string& name, const std::array<uint8_t, 4>& color);

struct BillboardLine {
  float x = 0, height = 0, z = 0, size = 0, aspect = 0;
  std::string texture;  // the field as written (tint included)
};
struct StatueLine {
  float x = 0, height = 0, z = 0, heading = 0;
  std::string model, texture, shape;  // "null" already made empty
};
// Records of "[ x height z ] size aspect texture" (billboards) and
// "[ x height z ] heading model texture shape" (statues), until one does not
// match whole or holds a number that is not finite.
std::vector<BillboardLine> parse_billboards(std::string_view text);
std::vector<StatueLine> parse_statues(std::string_view text);

// The "flaggers" file as a stream of tokens: the gate board, the lap board,
// then flaggers, until a token does not match. Each prop's billboard comes
// with its first texture, so a prop keeps only the textures that were read.
struct BoardProp {
  float x = 0, height = 0, z = 0, size = 0, aspect = 0;
  std::vector<std::string> textures;  // as read, the first one tinted like a billboard's
};
struct GateBoardLine {
  BoardProp board;  // at the start position
  Vec3 end;         // x, height above ground, z
  float travel_time = 1;
};
struct FlaggerLine {
  BoardProp prop;  // textures: idle, waving
  std::array<int, 4> checkpoints{-1, -1, -1, -1};
};
struct FlaggersFile {
  bool has_gate = false, has_lap = false;
  GateBoardLine gate;
  BoardProp lap;
  std::vector<FlaggerLine> flaggers;
};
// checkpoint_count clamps the watched checkpoints into -1..count-1.
FlaggersFile parse_flaggers(std::string_view text, int checkpoint_count);

// The rotation of a statue at (x, z) with the given heading on the ground t:
// the identity from kStatueFacingHeading on; else turned by -heading about the
// vertical and tilted to the slope (upright at or below -2*pi).
std::array<float, 9> statue_rotation(const Terrain& t, float x, float z, float heading);
// The facing distance a heading gives: 2^heading from kStatueFacingHeading on, else 0.
float statue_facing_distance(float heading);
// Rotation a, then turned by angle about its own right axis so that its
// backward side rises: the swing that stands a starting gate up from lying
// flat towards the riders.
std::array<float, 9> swung_about_right(const std::array<float, 9>& a, float angle);

// Pictures tried for a statue's normal or specular map (suffix "_norm" or
// "_spec"), first that loads wins: from the texture name, then the model name.
std::vector<std::string> statue_map_candidates(const std::string& texture, const std::string& model,
                                               const char* suffix);

// The grid cell of coordinate c: the middle three quarters of the world are
// split eight ways, the rest falls into the border cells.
int scenery_grid_cell(float c, float world_size);

// The bytes the editor saves: entries from `first` on; billboards without a
// texture are left out.
std::string format_billboards(const std::vector<Billboard>& list, int first);
std::string format_statues(const std::vector<Statue>& list, int first);

// ---- The loaded track's lists ----------------------------------------------

// Empties the billboards, statues, flaggers and the grid (track load and unload).
void scenery_clear();

// Appends a billboard standing on the loaded ground: the index, or -1 when it
// cannot be added (the list is full or out of memory, or a number is not finite).
int add_billboard(float x, float height, float z, float size, float aspect, const char* texture);
// Appends a statue (names null or empty for none; names a file gave must have
// come through resolve_named_file): loads its shape and places it. The index,
// or -1 as for billboards, and -1 where statue_room_at says no (track/crowd.h).
int add_statue(float x, float height, float z, float heading, const char* model, const char* texture,
               const char* shape);
// Recomputes the statue's y and rotation from its x, z, height and heading.
void place_statue(Statue& s);
// The gate statues' swing: the placement, then swung_about_right by angle.
void turn_statue(int index, float angle);
// Gives the statue a pose of n bones (all at rest); false, and no pose, when
// n is outside 0..kStatueMaxBones.
bool statue_set_bone_count(Statue& s, int n);

// The track load's readers (text null: the track has no such file). file is
// the game-file name the text came from: every name in it is resolved inside
// the game's folders on its behalf (files/named_file.h), refused or missing
// ones warned about naming it.
void read_flaggers(const std::string* text, int checkpoint_count, std::string_view file);
void read_billboards(const std::string* text, std::string_view file);
void read_statues(const std::string* text, std::string_view file);
// Whether a statue may stand at (x, z) under the crowd limit (track/crowd.h).
// The billboards the files make keep a crowd limit of their own.
bool statue_room_at(float x, float z);

// Sorts the solid statues into the grid (the track load, after the statues).
void scenery_grid_build();
void scenery_grid_add(int statue);
// The solid statues whose cells lie within kSceneryNearReach of (x, z), in
// ascending order without duplicates. Valid until the thread's next call.
const std::vector<int>& scenery_near(float x, float z);

// The editor's save: "billboards" / "statues" of the current track, in the home
// folder. 1, or 0 with "Can't open ..." shown.
int write_billboards();
int write_statues();

const std::vector<Billboard>& billboards();
const std::vector<Statue>& statues();
Billboard* billboard_at(int index);  // null when out of range
Statue* statue_at(int index);
int billboard_count();
int statue_count();
const GateBoard& gate_board();
const LapBoard& lap_board();
const std::vector<Flagger>& flaggers();
// The collision-shape file of every statue in order (empty for none): the
// track hash covers them.
std::vector<std::string> statue_shape_files();

}  // namespace rv
