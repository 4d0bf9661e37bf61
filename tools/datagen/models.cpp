#include "models.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "bike/bike_model.h"
#include "bike_models.h"
#include "decimate.h"
#include "mesh_build.h"
#include "model_textures.h"
#include "race/identities.h"
#include "rider_models.h"
#include "scenery_models.h"

namespace rv::datagen {
namespace {

// The models of riders drawn from afar (bike_draw.h), welded from the simple
// ones on a grid of this many feet, and their own coarser level of detail
// (from 32 ft: a rider under 90 pixels tall at 1280 x 720) on a wider grid.
constexpr float kFarCell = 0.25f, kFarLodCell = 0.4f;

// gzip with a fixed header (no time stamp), so that the data is the same on
// every build.
std::string gzip(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(in.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string png(const Image& img, const std::string& text = {}) {
  std::string out;
  png_encode(img, &out, text);
  return out;
}

// The far copies of a model: "<base>_far.jm.gz" and "<base>_far_lod5.jm.gz".
void add_far(std::vector<std::pair<std::string, std::string>>* files, const std::string& base,
             const JmModel& simple) {
  files->push_back({base + "_far.jm.gz", gzip(model_text(decimate(simple, kFarCell)))});
  files->push_back({base + "_far_lod5.jm.gz", gzip(model_text(decimate(simple, kFarLodCell)))});
}

std::string link_to(const char* target) {
  return std::string("LINK ") + target + "\n";
}

// The set of a row's model names: "@<set>_frame.jm" -> "<set>".
std::string set_of(const BikeModel& row) {
  std::string s = row.frame_model + 1;
  return s.substr(0, s.size() - std::strlen("_frame.jm"));
}

// The first row whose name starts with a bike name (robot identities name
// bikes without their year).
const BikeModel* row_for(const char* bike) {
  for (int i = 0; i < kBikeModelCount; ++i)
    if (std::strncmp(bike_models()[i].name, bike, std::strlen(bike)) == 0) return &bike_models()[i];
  return nullptr;
}

// Geometry depends only on how a bike looks; sets that look alike share it.
// (file suffix, bytes) of a set's models.
using BikeFiles = std::vector<std::pair<std::string, std::string>>;
BikeFiles bike_files(const BikeModel& row) {
  const BikeParts p = build_bike(row, bike_look(row));
  const std::pair<const char*, const JmModel*> parts[] = {{"_frame", &p.frame},
                                                          {"_frame_lod5", &p.frame_lod},
                                                          {"_fork_upper", &p.fork_upper},
                                                          {"_fork_upper_lod5", &p.fork_upper_lod},
                                                          {"_fork_lower", &p.fork_lower},
                                                          {"_fork_lower_lod5", &p.fork_lower_lod},
                                                          {"_swingarm", &p.swingarm},
                                                          {"_swingarm_lod5", &p.swingarm_lod},
                                                          {"_side_plates", &p.side_plates},
                                                          {"_front_plate", &p.front_plate}};
  BikeFiles out;
  for (const auto& [suffix, model] : parts)
    out.push_back({std::string(suffix) + ".jm.gz", gzip(model_text(*model))});
  const std::pair<const char*, const JmModel*> far[] = {
      {"_frame", &p.frame_lod},       {"_fork_upper", &p.fork_upper_lod}, {"_fork_lower", &p.fork_lower_lod},
      {"_swingarm", &p.swingarm_lod}, {"_side_plates", &p.side_plates},   {"_front_plate", &p.front_plate}};
  for (const auto& [suffix, model] : far) add_far(&out, suffix, *model);
  return out;
}

}  // namespace

std::vector<std::string> bike_model_sets() {
  std::vector<std::string> sets;
  for (int i = 0; i < kBikeModelCount; ++i) {
    const std::string s = set_of(bike_models()[i]);
    if (std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(s);
  }
  return sets;
}

std::vector<std::pair<std::string, std::string>> model_files() {
  std::vector<std::pair<std::string, std::string>> files;
  // Bikes: one geometry per engine class, one livery per set.
  std::map<std::string, BikeFiles> by_class;
  for (const std::string& set : bike_model_sets()) {
    const BikeModel* row = nullptr;
    for (int i = 0; i < kBikeModelCount && !row; ++i)
      if (set_of(bike_models()[i]) == set) row = &bike_models()[i];
    auto it = by_class.find(row->engine_class);
    if (it == by_class.end()) it = by_class.emplace(row->engine_class, bike_files(*row)).first;
    for (const auto& [suffix, bytes] : it->second) files.push_back({set + suffix, bytes});
    const Livery livery = bike_livery(set, row->engine_class, 0);
    files.push_back({set + ".png", png(bike_texture(livery), bike_texture_info(livery))});
    // Every bike texture shares one pair of maps.
    files.push_back({set + "_norm.png", link_to("@bike_norm.png")});
    files.push_back({set + "_spec.png", link_to("@bike_spec.png")});
  }
  files.push_back({"bike_norm.png", png(bike_normal_map())});
  files.push_back({"bike_spec.png", png(bike_specular_map())});

  // The robot riders' kits: their bikes' alternative graphics.
  std::set<std::string> alts;
  for (int i = 0; i < kIdentityCount; ++i) {
    const RobotIdentity& id = robot_identity(i);
    if (id.bike_texture.empty() || !alts.insert(id.bike_texture).second) continue;
    const BikeModel* row = row_for(id.bike);
    if (!row) continue;
    const std::string name = id.bike_texture.substr(1);  // without "@"
    const int variant = name[name.size() - 5] - '0';     // "...-altN.png"
    const Livery livery = bike_livery(id.bike, row->engine_class, variant);
    files.push_back({name, png(bike_texture(livery), bike_texture_info(livery))});
  }

  // Wheels.
  const BikeModel& row = bike_models()[0];
  const WheelParts w = build_wheels(row);
  files.push_back({"front_wheel.jm.gz", gzip(model_text(w.front))});
  files.push_back({"rear_wheel.jm.gz", gzip(model_text(w.rear))});
  files.push_back({"front_wheel_lod5.jm.gz", gzip(model_text(w.front_lod))});
  files.push_back({"rear_wheel_lod5.jm.gz", gzip(model_text(w.rear_lod))});
  add_far(&files, "front_wheel", w.front_lod);
  add_far(&files, "rear_wheel", w.rear_lod);
  files.push_back({"wheels.png", png(wheel_texture(0))});
  files.push_back({"wheels_norm.png", png(wheel_normal_map())});
  files.push_back({"wheels_spec.png", png(wheel_specular_map())});
  for (int v = 1; v <= 3; ++v)
    files.push_back({"wheels-alt" + std::to_string(v) + ".png", png(wheel_texture(v))});

  // The rider.
  const RiderParts r = build_rider(row);
  files.push_back({"rider_body.jm.gz", gzip(model_text(r.body))});
  files.push_back({"rider_body_lod5.jm.gz", gzip(model_text(r.body_lod))});
  files.push_back({"rider_body_fp.jm.gz", gzip(model_text(r.body_fp))});
  files.push_back({"rider_plate.jm.gz", gzip(model_text(r.back_plate))});
  files.push_back({"rider_head.jm.gz", gzip(model_text(r.head))});
  files.push_back({"rider_head_lod5.jm.gz", gzip(model_text(r.head_lod))});
  add_far(&files, "rider_body", r.body_lod);
  add_far(&files, "rider_plate", r.back_plate);
  add_far(&files, "rider_head", r.head_lod);
  files.push_back({"rider_body.png", png(rider_body_texture(0))});
  files.push_back({"rider_head.png", png(rider_head_texture(0))});
  for (int v = 1; v <= 3; ++v) {
    files.push_back({"rider_body-alt" + std::to_string(v) + ".png", png(rider_body_texture(v))});
    files.push_back({"rider_head-alt" + std::to_string(v) + ".png", png(rider_head_texture(v))});
  }

  // The starting gate and the trackside objects.
  files.push_back({"startgate.jm.gz", gzip(model_text(startgate_model()))});
  files.push_back({"haybale.jm.gz", gzip(model_text(haybale_model()))});
  files.push_back({"haybale.png", png(haybale_texture())});
  files.push_back({"tent.jm.gz", gzip(model_text(tent_model()))});
  files.push_back({"tent.png", png(tent_texture())});
  files.push_back({"banner.jm.gz", gzip(model_text(banner_model()))});
  files.push_back({"banner.png", png(banner_texture())});
  files.push_back({"flagger.jm.gz", gzip(model_text(flagger_model()))});
  files.push_back({"flagger.png", png(flagger_texture())});
  files.push_back({"tree.png", png(tree_billboard(true))});
  files.push_back({"tree2.png", png(tree_billboard(false))});
  files.push_back({"spectators.png", png(spectators_billboard())});
  return files;
}

}  // namespace rv::datagen
