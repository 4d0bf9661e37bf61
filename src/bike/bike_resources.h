#pragma once
// The resource side of putting a bike on a Rider, as plain functions: which
// models belong to which texture group, the model and map names derived from a
// custom texture, and the number plate. The loaders themselves (textures,
// models) are passed in, so this runs without GL.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bike/bike_model.h"

namespace rv {

enum class BikeTextureGroup { Bike, Wheel, Rider, Head };

// One of the twelve models a Rider draws.
struct BikeModelUse {
  char (BikeModel::*name)[kBikeResourceNameSize];
  BikeTextureGroup group;
  bool warn;            // log when it cannot be loaded
  bool needs_fallback;  // missing: the whole group goes back to its default texture
};
constexpr int kBikeModelUses = 12;
extern const BikeModelUse kBikeModelUse[kBikeModelUses];

// The row's default texture of a group.
const char* bike_group_default_texture(const BikeModel& row, BikeTextureGroup group);

// The model name for model drawn with a custom texture: the model's name up to
// the first "-" of its file part (else its extension), then the texture's text
// from the first "-" of its file part up to the next "-", then ext.
// "@cr125_frame.jm" + "cr125-blue-stripes.png" -> "@cr125_frame-blue.jm".
// Returns 0 when the names allow no such derivation.
int bike_custom_model_name(const std::string& model, const std::string& texture, std::string* out,
                           const char* ext = ".jm");

// The second place to look for a derived name: the texture's folder with the
// derived file name. "" when the texture name has no folder.
std::string bike_custom_model_alternative(const std::string& derived, const std::string& texture);

// Tries to load a name; true when it loaded.
using BikeTryLoad = std::function<bool(const std::string& name)>;

// Loads the model of a group drawn with a custom texture: the derived name, then
// its alternative in the texture's folder, or the model itself when no name can
// be derived. Returns the name that loaded, "" when none did (then logged when
// warn is set).
std::string bike_load_custom_model(const std::string& model, const std::string& texture, bool warn,
                                   const BikeTryLoad& try_load);

// Names to try, in order, for the normal map (kind "_norm") or the specular map
// ("_spec") of a texture: the texture's own name, then the name derived from the
// texture and itself, then the one derived from the group's default and the texture.
std::vector<std::string> bike_texture_map_names(const std::string& texture,
                                                const std::string& default_texture, const char* kind);

struct PlateColour {
  uint8_t rgb[3];
};
// The colour after key (e.g. "[numberbackground:") in a texture's info text as
// three numbers 0..1, or def when absent or incomplete.
PlateColour bike_plate_colour(const char* info, const char* key, PlateColour def);
constexpr PlateColour kPlateBackground{{255, 255, 255}};
constexpr PlateColour kPlateForeground{{0, 0, 0}};

// The characters a number plate shows: the first 7.
constexpr int kPlateNumberLength = 7;
std::string bike_plate_number(const char* number);

}  // namespace rv
