#include "bike/bike_resources.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sys/log.h"

namespace rv {

const BikeModelUse kBikeModelUse[kBikeModelUses] = {
    {&BikeModel::frame_model, BikeTextureGroup::Bike, true, true},
    {&BikeModel::fork_upper_model, BikeTextureGroup::Bike, true, false},
    {&BikeModel::fork_lower_model, BikeTextureGroup::Bike, true, false},
    {&BikeModel::swingarm_model, BikeTextureGroup::Bike, true, false},
    {&BikeModel::side_plates_model, BikeTextureGroup::Bike, true, false},
    {&BikeModel::front_plate_model, BikeTextureGroup::Bike, true, false},
    {&BikeModel::front_wheel_model, BikeTextureGroup::Wheel, true, true},
    {&BikeModel::rear_wheel_model, BikeTextureGroup::Wheel, true, true},
    {&BikeModel::head_model, BikeTextureGroup::Head, true, true},
    {&BikeModel::rider_body_model, BikeTextureGroup::Rider, true, true},
    {&BikeModel::rider_body_fp_model, BikeTextureGroup::Rider, false, false},
    {&BikeModel::back_plate_model, BikeTextureGroup::Rider, false, false},
};

const char* bike_group_default_texture(const BikeModel& row, BikeTextureGroup group) {
  switch (group) {
    case BikeTextureGroup::Bike:
      return row.bike_texture;
    case BikeTextureGroup::Wheel:
      return row.wheel_texture;
    case BikeTextureGroup::Rider:
      return row.rider_texture;
    case BikeTextureGroup::Head:
      return row.head_texture;
  }
  return "";
}

namespace {

size_t file_start(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// name with its extension (the last "." of the file part) replaced by suffix.
std::string replace_extension(const std::string& name, const std::string& suffix) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < file_start(name)) return name + suffix;
  return name.substr(0, dot) + suffix;
}

}  // namespace

int bike_custom_model_name(const std::string& model, const std::string& texture, std::string* out,
                           const char* ext) {
  size_t cut = model.find('-', file_start(model));
  if (cut == std::string::npos) {
    cut = model.rfind('.');
    // A "." that belongs to a folder name is no extension.
    if (cut == std::string::npos || model.find('/', cut) != std::string::npos) return 0;
  }
  size_t first = texture.find('-', file_start(texture));
  if (first == std::string::npos) return 0;
  size_t second = texture.find('-', first + 1);
  if (second == std::string::npos) return 0;
  *out = model.substr(0, cut) + texture.substr(first, second - first) + ext;
  return 1;
}

std::string bike_custom_model_alternative(const std::string& derived, const std::string& texture) {
  size_t slash = texture.rfind('/');
  if (slash == std::string::npos) return "";
  std::string file = derived.substr(file_start(derived));
  if (file_start(derived) == 0 && !file.empty() && file[0] == '@') file.erase(0, 1);
  return texture.substr(0, slash + 1) + file;
}

std::string bike_load_custom_model(const std::string& model, const std::string& texture, bool warn,
                                   const BikeTryLoad& try_load) {
  std::string derived;
  if (!bike_custom_model_name(model, texture, &derived)) {
    if (try_load(model)) return model;
    if (warn) log("Warning: Can't load %.900s\n", model.c_str());
    return "";
  }
  if (try_load(derived)) return derived;
  std::string alternative = bike_custom_model_alternative(derived, texture);
  if (alternative.empty()) {
    if (warn) log("Warning: Can't load %.900s\n", derived.c_str());
    return "";
  }
  if (try_load(alternative)) return alternative;
  if (warn) log("Warning: Can't load %.450s or %.450s\n", derived.c_str(), alternative.c_str());
  return "";
}

std::vector<std::string> bike_texture_map_names(const std::string& texture,
                                                const std::string& default_texture, const char* kind) {
  static const char* const kExtensions[] = {".seq", ".png", ".ppm"};
  std::vector<std::string> bases{texture};
  std::string derived;
  if (bike_custom_model_name(texture, texture, &derived, ".foo")) bases.push_back(derived);
  if (bike_custom_model_name(default_texture, texture, &derived, ".foo")) bases.push_back(derived);
  std::vector<std::string> names;
  for (const std::string& base : bases)
    for (const char* ext : kExtensions) names.push_back(replace_extension(base, std::string(kind) + ext));
  return names;
}

PlateColour bike_plate_colour(const char* info, const char* key, PlateColour def) {
  if (!info || !key) return def;
  const char* at = std::strstr(info, key);
  if (!at) return def;
  float v[3];
  if (std::sscanf(at + std::strlen(key), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3) return def;
  PlateColour c;
  for (int i = 0; i < 3; ++i) {
    // NaN reads as 0 rather than reaching the byte conversion.
    float x = v[i] > 0 ? (v[i] < 1 ? v[i] : 1) : 0;
    c.rgb[i] = uint8_t(x * 255);
  }
  return c;
}

std::string bike_plate_number(const char* number) {
  if (!number) return "";
  return std::string(number, strnlen(number, kPlateNumberLength));
}

}  // namespace rv
