#pragma once
// Ground types: what each byte of the tile map stands for (texture, tire
// friction curve, rolling resistance, roost and erosion values), read from a
// track's "tileinfo" or, for old tracks, "texturelist"; and the tile codes that
// painting tools use to pick transition tiles.
//
// The parsers are pure: they take the file's text and a texture loader and
// return the table plus the warnings; read_tileinfo/read_texturelist show the
// warnings on the console.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

constexpr int kMaxGroundTypes = 256;  // tile map entries are bytes
constexpr int kFrictionPoints = 8;
constexpr int kRollResistPoints = 8;
constexpr int kRoostTypes = 4;
constexpr int kErosionLimits = 8;
constexpr int kErosionValues = 44;
constexpr int kTileNameMax = 47;
constexpr float kNoFrictionPoint = 1048576.0f;  // slip speed that ends the curve
constexpr float kRoostCountMax = 2000.0f;       // never more than the particle pool
constexpr float kErodeRadiusMax = 64.0f;        // erosion footprints loop over radius/spacing

// Indices into GroundType::erosion.
enum ErosionValue : int {
  kErodeDepth = 0,
  kErodeLower,
  kErodeUpper,
  kErodeDisplacement,
  kErodeRadius,
  kErodeInnerDepth,
  kErodeInnerRadius,
  kErodeMinSlope,
  kErodeMaxSlope,
  kErodeOffSpeed,
  kErodeOnSpeed,
  kErodeSlipLower,
  kErodeSlipUpper,
  kErodeSlipBaseScale,
  kErodeSlipScale,
  kErodeDownhillScale,
  kErodeLimitDepths = 16,  // 8 depths
  kErodeLimitFirst = 24,   // 8 first values
  kErodeLimitSecond = 32,  // 8 second values
  kErodeProjectToGround = 40,
  kErodeLateralScale,
  kErodeFrontScale,
  kErodeLimitCount,  // 43: number of limits in use, 1..8
};

enum RoostKind : int { kRoostOff = 0, kRoostSpin = 1, kRoostSplash = 2 };

struct RoostRecord {
  int kind = kRoostOff;
  unsigned texture = 0;  // texture of "@roost.png" unless "texture=" names another
  float count = 10.0f;   // particles per tic and wheel; the fraction is a probability
  float dig = 1.0f;
  float slip_threshold = 4.0f;
  float slow_angle = 1.57079632679f;
  float fast_angle = 0.19634954085f;
  float slow_speed = 0.0f;
  float fast_speed = 64.0f;
  float size = 0.25f;
  float grow = 4.0f;
  float drag = 0.5f;
  float vscale = 1.0f;
  float randomize = 15.0f;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  int8_t fade_r = 0, fade_g = 0, fade_b = 0, fade_a = -2;  // per tic
};

struct FrictionPoint {
  float coefficient;
  float slip_speed;
};

struct RollResistPoint {
  float low;
  float high;
  float speed;
};

struct GroundType {
  GroundType();
  std::string tile_name;          // at most kTileNameMax characters
  std::string tile_texture_path;  // as given in the file; resolved in the game's folders by the loader
  std::string short_name;         // texture file name without folders, for tile codes
  unsigned tile_texture = 0;
  int slip_function = 0;
  FrictionPoint friction_points[kFrictionPoints];
  RollResistPoint roll_resist_points[kRollResistPoints];
  RoostRecord roost_types[kRoostTypes];
  float erosion[kErosionValues];
  int32_t tile_code = 0;
};

// Loads a texture by game-file name and gives its handle (0 for none); the
// program's own loads pass none, and ground types carry only their names.
using TileTextureLoader = unsigned (*)(const char* name);

// Warnings kept from one file; the rest are counted in one last warning.
constexpr int kTileinfoWarningsMax = 100;
// Lines read from one "tileinfo"; the rest is ignored with a warning.
constexpr int kTileinfoLinesMax = 65536;

struct GroundTypeTable {
  std::vector<GroundType> types;      // at most kMaxGroundTypes
  std::vector<std::string> warnings;  // each a complete console line, "\n" included
};

GroundTypeTable parse_tileinfo(std::string_view text, TileTextureLoader loader);
GroundTypeTable parse_texturelist(std::string_view text, TileTextureLoader loader);

// Shells over the parsers with the installed texture loader; every warning goes
// to the console.
std::vector<GroundType> read_tileinfo(std::string_view text);
std::vector<GroundType> read_texturelist(std::string_view text);

// The loaded track's ground types (module state), indexed by tile map bytes.
const std::vector<GroundType>& ground_types();
// Reads "tileinfo" of track_dir ("@tracks/x"), or "texturelist" when there is no
// "tileinfo", into ground_types(). The number of types, or -1 when neither file
// opens ("Can't open '...'" shown). The ground loader calls this.
int load_ground_types(const std::string& track_dir);
// Forgets the table (ground unload, tests).
void ground_types_clear();

// Fills in every type's tile_code from the short names: (base << 16) |
// (other << 8) | corner mask, or -256 when a transition names no known tile.
void compute_tile_codes(std::vector<GroundType>& types);
int32_t tile_code_for(const std::vector<GroundType>& types, int index);

}  // namespace rv
