#include "render/bike_draw.h"

#include <algorithm>
#include <array>

#include "bike/body_state.h"
#include "bike/rider_feet.h"
#include "files/files.h"
#include "files/settings.h"
#include "race/race.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model/model_cache.h"
#include "render/model_draw.h"
#include "render/rider_pose.h"
#include "render/shaders.h"
#include "render/texture_lists.h"
#include "render/textures.h"
#include "sys/log.h"

namespace rv {
namespace {

// Indices into RiderLooks::models (the order of kBikeModelUse).
enum LookModel {
  kFrameModel,
  kForkUpperModel,
  kForkLowerModel,
  kSwingarmModel,
  kSidePlatesModel,
  kFrontPlateModel,
  kFrontWheelModel,
  kRearWheelModel,
  kHeadModel,
  kRiderBodyModel,
  kRiderBodyFpModel,
  kBackPlateModel,
};

constexpr const char* kEnvironmentPicture = "@sky-env.ppm";
constexpr int kPlateSize = 128;

struct SlotLooks {
  uint64_t serial = 0;  // the rider these looks were gathered for; 0 = none
  RiderLooks looks;
  HeadPose head;  // kept from frame to frame: a degenerate look keeps the last one
};
std::array<SlotLooks, kSlotCount> g_slots;

int group_index(BikeTextureGroup g) {
  return static_cast<int>(g);
}

const std::string& texture_of(const RiderLookNames& n, BikeTextureGroup g) {
  switch (g) {
    case BikeTextureGroup::Bike:
      return n.bike_texture;
    case BikeTextureGroup::Wheel:
      return n.wheel_texture;
    case BikeTextureGroup::Rider:
      return n.rider_texture;
    case BikeTextureGroup::Head:
      return n.head_texture;
  }
  return n.bike_texture;
}

bool try_model(const std::string& name) {
  return model_get(name.c_str()) != nullptr;
}

// The models of a group as drawn with picture T; true when every model the
// group cannot do without loaded.
bool load_group_models(const BikeModel& row, BikeTextureGroup group, const std::string& T, RiderLooks* out) {
  bool complete = true;
  for (int i = 0; i < kBikeModelUses; ++i) {
    const BikeModelUse& use = kBikeModelUse[i];
    if (use.group != group) continue;
    const std::string name = bike_load_custom_model(row.*use.name, T, use.warn, try_model);
    out->models[i] = name.empty() ? nullptr : model_get(name.c_str());
    const std::string far = out->models[i] ? bike_far_model_name(name) : std::string();
    out->far_models[i] = far.empty() || !game_file_exists(far.c_str()) ? nullptr : model_get(far.c_str());
    if (!out->models[i] && use.needs_fallback) complete = false;
  }
  return complete;
}

unsigned first_texture(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (unsigned id = texture_get(n.c_str())) return id;
  return 0;
}

// Units 1 and 2: the group's maps when programs draw, nothing otherwise.
void bind_maps(unsigned normal, unsigned specular) {
  const RenderGl& f = rgl();
  if (!f.ActiveTextureARB) return;
  f.ActiveTextureARB(GL_TEXTURE1_ARB);
  f.BindTexture(GL_TEXTURE_2D, normal);
  f.ActiveTextureARB(GL_TEXTURE2_ARB);
  f.BindTexture(GL_TEXTURE_2D, specular);
  f.ActiveTextureARB(GL_TEXTURE0_ARB);
}

void bind_group(const GroupLook& g, bool far) {
  const RenderGl& f = rgl();
  f.BindTexture(GL_TEXTURE_2D, g.texture);
  if (!gl_switches().shaders_on) return;
  if (far) {
    shader_use(kProgramFixed);
    return;
  }
  bind_maps(g.normal_map, g.specular_map);
  shader_use(g.normal_map && g.specular_map ? kProgramNormSpecLit
             : g.normal_map                 ? kProgramNormLit
                                            : kProgramLit);
}

// A model drawn at a body, in one of the two passes.
void draw_at(Model* m, const BodyState& b, bool chrome, const Bone* bones = nullptr, int count = 0) {
  if (!m) return;
  if (chrome)
    model_draw_chrome(m, b.position, b.rotation, bones, count);
  else
    model_draw(m, b.position, b.rotation, bones, count);
}

// The world bones expressed in a body's frame, so that the skinned model can be
// drawn at the body (its level of detail chosen by the body's distance).
void bones_in_body(const Bone world[kRiderBoneCount], const BodyState& b, Bone out[kRiderBoneCount]) {
  for (int i = 0; i < kRiderBoneCount; ++i) {
    out[i].centre = world[i].centre;
    out[i].translation = b.to_local(world[i].translation - b.position);
    for (int k = 0; k < 3; ++k) out[i].axes[k] = b.to_local(world[i].axes[k]);
  }
}

}  // namespace

void rider_looks_free(RiderLooks* looks) {
  if (looks->plate && render_gl_ready()) rgl().DeleteTextures(1, &looks->plate);
  *looks = RiderLooks();
}

void rider_looks_load(int model, const RiderLookNames& names, RiderLooks* out) {
  rider_looks_free(out);
  const BikeModel* row = bike_model_row(model);
  if (!row) return;
  out->model = model;
  for (BikeTextureGroup group :
       {BikeTextureGroup::Bike, BikeTextureGroup::Wheel, BikeTextureGroup::Rider, BikeTextureGroup::Head}) {
    GroupLook& look = out->groups[group_index(group)];
    const std::string fallback = bike_group_default_texture(*row, group);
    std::string used = texture_of(names, group);
    bool ok = false;
    if (!used.empty()) {
      look.texture = texture_get(used.c_str());
      ok = load_group_models(*row, group, used, out) && look.texture != 0;
    }
    // A picture or a model that cannot be had sends the whole group back to the
    // row's own picture.
    if (!ok) {
      used = fallback;
      look.texture = texture_get(used.c_str());
      load_group_models(*row, group, used, out);
    }
    look.normal_map = first_texture(bike_texture_map_names(used, fallback, "_norm"));
    look.specular_map = first_texture(bike_texture_map_names(used, fallback, "_spec"));
  }
  const char* info = texture_info(out->groups[group_index(BikeTextureGroup::Bike)].texture);
  out->background = bike_plate_colour(info, "[numberbackground:", kPlateBackground);
  out->foreground = bike_plate_colour(info, "[numberforeground:", kPlateForeground);
  out->number = bike_plate_number(names.number.c_str());
  out->plate = texture_from_text(out->number.c_str(), kPlateSize, kPlateSize, out->foreground.rgb,
                                 out->background.rgb);
}

RiderLookNames slot_look_names(int slot) {
  RiderLookNames n;
  n.number = slot_number(slot);
  if (slot_kind(slot) == kSlotRobot || slot_kind(slot) == kSlotOutside) {
    // A robot's identity, or what the server or the demo said of the rider.
    const RiderEntry& e = slot_entry(slot);
    n.bike_texture = e.bike_texture;
    n.wheel_texture = e.wheel_texture;
    n.rider_texture = e.rider_texture;
    n.head_texture = e.head_texture;
  } else if (slot_kind(slot) == kSlotLocal) {
    const TextureLists& lists = texture_lists();
    auto chosen = [](const TextureChoices& c) {
      const int i = c.choice.selected;
      return i >= 0 && size_t(i) < c.paths.size() && c.paths[size_t(i)] ? std::string(c.paths[size_t(i)])
                                                                        : std::string();
    };
    n.bike_texture = chosen(lists.bike);
    n.wheel_texture = chosen(lists.wheels);
    n.rider_texture = chosen(lists.rider);
    n.head_texture = chosen(lists.head);
  }
  return n;
}

const RiderLooks* bike_looks(const Rider& r) {
  if (r.slot < 0 || r.slot >= kSlotCount) return nullptr;
  SlotLooks& s = g_slots[size_t(r.slot)];
  if (s.serial != r.serial || s.looks.model != r.model) {
    rider_looks_load(r.model, slot_look_names(r.slot), &s.looks);
    s.serial = r.serial;
    s.head = HeadPose();
  }
  return &s.looks;
}

void bike_looks_prepare_all() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (const Rider* r = slot_rider(slot)) {
      bike_looks(*r);
    } else if (g_slots[size_t(slot)].serial) {
      rider_looks_free(&g_slots[size_t(slot)].looks);
      g_slots[size_t(slot)] = SlotLooks();
    }
  }
}

void bike_looks_free_all() {
  for (SlotLooks& s : g_slots) {
    rider_looks_free(&s.looks);
    s = SlotLooks();
  }
}

void bike_draw_reset() {
  g_slots = {};
  bike_set_far_distance(0);
  bike_set_level_distances(0, 0);
}

namespace {

// The pose a rider was drawn with in its solid pass, which its chrome pass
// draws again.
struct DrawnPose {
  RiderBodies bodies;
  RiderPose pose;
  Bone bones[kRiderBoneCount];  // in the drawn rider body's frame
  BodyState head_at;
  int mode = kDrawNormal;
  bool far = false;    // drawn from afar
  bool lower = false;  // one level down: the simple models near, the coarser copies far
};

struct DrawState {
  std::array<DrawnPose, kSlotCount> drawn;
  bool shaders = false;
  float far_distance = 0;
  float mid_distance = 0, coarse_distance = 0;
};
DrawState g_draw;

void draw_far_models(const RiderLooks& looks, const DrawnPose& d);

// A model's next level when the rider is drawn a level down (a level chosen by
// distance may still go lower).
Model* lower_level(Model* m, const DrawnPose& d) {
  return d.lower && m && m->lod_next ? m->lod_next.get() : m;
}

// Both passes walk the models in the same order; the reflective one also
// leaves out the lower fork and the front wheel in first person.
void draw_models(const Rider& r, const RiderLooks& looks, const DrawnPose& d, bool chrome) {
  // Far riders have no chrome pass; with the programs on, their pictures' models
  // go in merged draws.
  if (d.far && !chrome && g_draw.shaders) {
    draw_far_models(looks, d);
    return;
  }
  const int mode = d.mode;
  const bool shaders = g_draw.shaders;
  const RiderBodies& b = d.bodies;
  // Until the first crash the first-person views leave out what the eye
  // cannot see from the saddle.
  const bool first_person =
      (mode == kDrawFirstPersonHidden || mode == kDrawFirstPerson) && r.crash_timer == 0;
  Model* far_or_near[kBikeModelUses];
  for (int i = 0; i < kBikeModelUses; ++i)
    far_or_near[i] = lower_level(d.far && looks.far_models[i] ? looks.far_models[i] : looks.models[i], d);
  Model* const* m = far_or_near;
  Model* body_model =
      mode == kDrawFirstPerson && m[kRiderBodyFpModel] ? m[kRiderBodyFpModel] : m[kRiderBodyModel];
  auto group = [&](const GroupLook& g, bool far) {
    if (!chrome) {
      bind_group(g, far);
    } else if (shaders) {
      bind_maps(g.normal_map, 0);
      shader_use(g.normal_map ? kProgramNormEnv : kProgramEnv);
    }
  };
  auto want = [&](Model* model) { return model && (!chrome || model_needs_chrome_pass(model)); };
  group(looks.groups[group_index(BikeTextureGroup::Bike)], d.far);
  if (want(m[kFrameModel])) draw_at(m[kFrameModel], b.frame(), chrome);
  if (want(m[kForkUpperModel])) draw_at(m[kForkUpperModel], b.fork(), chrome);
  if (want(m[kForkLowerModel]) && !(chrome && first_person))
    draw_at(m[kForkLowerModel], b.body[kBodyForkLower], chrome);
  if (want(m[kSwingarmModel]) && !first_person) draw_at(m[kSwingarmModel], b.body[kBodySwingarm], chrome);
  group(looks.groups[group_index(BikeTextureGroup::Wheel)], d.far);
  if (want(m[kFrontWheelModel]) && !(chrome && first_person))
    draw_at(m[kFrontWheelModel], b.body[kBodyFrontWheel], chrome);
  if (want(m[kRearWheelModel]) && !first_person) draw_at(m[kRearWheelModel], b.body[kBodyRearWheel], chrome);
  if (mode != kDrawFirstPersonHidden) {
    group(looks.groups[group_index(BikeTextureGroup::Rider)], d.far);
    if (want(body_model)) draw_at(body_model, d.pose.body, chrome, d.bones, kRiderBoneCount);
  }
  if (mode == kDrawNormal) {
    group(looks.groups[group_index(BikeTextureGroup::Head)], d.far);
    if (want(m[kHeadModel])) draw_at(m[kHeadModel], d.head_at, chrome);
  }
  // The plates carry the number picture, without maps.
  group(GroupLook{looks.plate, 0, 0}, d.far);
  if (want(m[kFrontPlateModel])) draw_at(m[kFrontPlateModel], b.fork(), chrome);
  if (want(m[kSidePlatesModel])) draw_at(m[kSidePlatesModel], b.frame(), chrome);
  if (mode == kDrawNormal && want(m[kBackPlateModel]))
    draw_at(m[kBackPlateModel], d.pose.body, chrome, d.bones, kRiderBoneCount);
}

// A rider from afar (normal mode, ordinary pass only): the models of each
// picture in one draw, moved and posed on the processor.
void draw_far_models(const RiderLooks& looks, const DrawnPose& d) {
  const RiderBodies& b = d.bodies;
  Model* m[kBikeModelUses];
  for (int i = 0; i < kBikeModelUses; ++i)
    m[i] = lower_level(looks.far_models[i] ? looks.far_models[i] : looks.models[i], d);
  auto part = [](Model* model, const BodyState& at, const Bone* bones = nullptr, int count = 0) {
    ModelPart p;
    p.model = model;
    p.position = at.position;
    p.rotation = at.rotation;
    p.bones = bones;
    p.bone_count = count;
    return p;
  };
  const ModelPart bike[] = {part(m[kFrameModel], b.frame()), part(m[kForkUpperModel], b.fork()),
                            part(m[kForkLowerModel], b.body[kBodyForkLower]),
                            part(m[kSwingarmModel], b.body[kBodySwingarm])};
  bind_group(looks.groups[group_index(BikeTextureGroup::Bike)], true);
  model_draw_merged(bike, 4);
  const ModelPart wheels[] = {part(m[kFrontWheelModel], b.body[kBodyFrontWheel]),
                              part(m[kRearWheelModel], b.body[kBodyRearWheel])};
  bind_group(looks.groups[group_index(BikeTextureGroup::Wheel)], true);
  model_draw_merged(wheels, 2);
  const ModelPart body = part(m[kRiderBodyModel], d.pose.body, d.bones, kRiderBoneCount);
  bind_group(looks.groups[group_index(BikeTextureGroup::Rider)], true);
  model_draw_merged(&body, 1);
  const ModelPart head = part(m[kHeadModel], d.head_at);
  bind_group(looks.groups[group_index(BikeTextureGroup::Head)], true);
  model_draw_merged(&head, 1);
  // The plates lit per vertex too: the whole rider without a program.
  const ModelPart plates[] = {part(m[kFrontPlateModel], b.fork()), part(m[kSidePlatesModel], b.frame()),
                              part(m[kBackPlateModel], d.pose.body, d.bones, kRiderBoneCount)};
  bind_group(GroupLook{looks.plate, 0, 0}, true);
  model_draw_merged(plates, 3);
}

bool drawable(const Rider& r) {
  return bike_model_row(r.model) && r.bodies[kBodyFrame] && r.slot >= 0 && r.slot < kSlotCount &&
         render_gl_ready();
}

}  // namespace

void bike_bounds(const Rider& r, Vec3* centre, float* radius) {
  const RiderBodies b = rider_bodies(r);
  const Vec3 c = b.frame().position;
  // The parts reach about two feet beyond their bodies' centres (the head
  // above the rider body, the tyres round the wheels); the feet are drawn
  // where they are, with a margin for the boots.
  float reach = 0;
  for (const BodyState& body : b.body) reach = std::max(reach, length(body.position - c) + 2.5f);
  for (const Foot& foot : r.feet) reach = std::max(reach, length(foot.position - c) + 1.0f);
  *centre = c;
  *radius = reach;
}

void bike_set_far_distance(float feet) {
  g_draw.far_distance = feet;
}

void bike_set_level_distances(float mid_feet, float coarse_feet) {
  g_draw.mid_distance = mid_feet;
  g_draw.coarse_distance = coarse_feet;
}

float bike_size_distance(int screen_height, double half_tangent_y, float pixels) {
  if (screen_height <= 0 || !(half_tangent_y > 0) || !(pixels > 0)) return 0;
  return float(kRiderHeight * (screen_height / 2.0) / (pixels * half_tangent_y));
}

float bike_far_distance(int screen_height, double half_tangent_y) {
  if (screen_height <= 0 || !(half_tangent_y > 0)) return kFarRiderNearest;
  const double d = kRiderHeight * (screen_height / 2.0) / (kFarRiderPixels * half_tangent_y);
  return float(std::max(d, double(kFarRiderNearest)));
}

std::string bike_far_model_name(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(0, dot) + "_far" + name.substr(dot);
}

void bike_draws_begin(float alpha) {
  if (!render_gl_ready()) return;
  const RenderGl& f = rgl();
  g_draw.shaders = gl_switches().shaders_on;
  f.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
               GL_CURRENT_BIT);
  f.Enable(GL_LIGHTING);
  f.Enable(GL_LIGHT0);
  const float material[4] = {1, 1, 1, alpha};
  f.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
  f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
  f.Enable(GL_BLEND);
  f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

bool bike_draw_solid(const Rider& r, int mode, bool nearest) {
  if (!drawable(r)) return false;
  const BikeModel* row = bike_model_row(r.model);
  const RiderLooks* looks = bike_looks(r);
  if (!looks) return false;
  SlotLooks& slot = g_slots[size_t(r.slot)];
  DrawnPose& d = g_draw.drawn[size_t(r.slot)];
  d.mode = mode;
  d.bodies = rider_bodies(r);
  d.pose = RiderPose();
  d.pose.head = slot.head;
  rider_pose(*row, d.bodies, r.throttle, rider_feet_pose(r), &d.pose);
  slot.head = d.pose.head;
  bones_in_body(d.pose.bones, d.pose.body, d.bones);
  d.head_at = BodyState();
  d.head_at.position = d.pose.head.position;
  for (int i = 0; i < 9; ++i) d.head_at.rotation[i] = d.pose.head.rotation[i];
  const float scale = float(detail_values().model_lod_scale);
  const float distance = scale * length(d.bodies.frame().position - model_eye());
  d.far = mode == kDrawNormal && g_draw.far_distance > 0 && distance >= g_draw.far_distance;
  const float lower_from = d.far ? g_draw.coarse_distance : g_draw.mid_distance;
  d.lower = mode == kDrawNormal && !nearest && lower_from > 0 && distance >= lower_from;
  draw_models(r, *looks, d, false);
  if (d.far) return false;
  for (Model* model : looks->models)
    if (model_needs_chrome_pass(model)) return true;
  return false;
}

void bike_draws_chrome_begin() {
  if (!render_gl_ready()) return;
  const RenderGl& f = rgl();
  f.Disable(GL_LIGHTING);
  f.BlendFunc(GL_ONE, GL_ONE);
  if (f.ActiveTextureARB) {
    f.ActiveTextureARB(GL_TEXTURE2_ARB);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  f.BindTexture(GL_TEXTURE_2D, texture_get(kEnvironmentPicture));
  if (!g_draw.shaders) shader_use(kProgramFixed);
}

void bike_draw_chrome(const Rider& r) {
  if (!drawable(r)) return;
  const RiderLooks* looks = bike_looks(r);
  if (looks) draw_models(r, *looks, g_draw.drawn[size_t(r.slot)], true);
}

void bike_draws_end() {
  if (!render_gl_ready()) return;
  const RenderGl& f = rgl();
  // The robots' line markers of verbose level 2 are drawn here once the
  // robots can say which line a slot is driving.
  if (f.ActiveTextureARB) bind_maps(0, 0);
  shader_use(kProgramFixed);
  f.BindTexture(GL_TEXTURE_2D, 0);
  f.PopAttrib();
}

void bike_draw(const Rider& r, int mode, float alpha) {
  if (!drawable(r)) return;
  // A faded rider is drawn as a near one: the coarse copies' welded surfaces
  // overlap here and there, which its second, blended pass would show.
  const float far = g_draw.far_distance, mid = g_draw.mid_distance, coarse = g_draw.coarse_distance;
  if (alpha < 1) g_draw.far_distance = g_draw.mid_distance = g_draw.coarse_distance = 0;
  bike_draws_begin(alpha);
  bool chrome = false;
  const RiderLooks* looks = bike_looks(r);
  if (alpha < 1 && looks) {
    // A faded rider lets the scene behind it show through, not its own far
    // side: its nearest surfaces go into the depth buffer first (cut out as
    // the solid riders are), then only they are blended.
    const RenderGl& f = rgl();
    f.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    f.Enable(GL_ALPHA_TEST);
    f.AlphaFunc(GL_GEQUAL, 0.75f * alpha);
    chrome = bike_draw_solid(r, mode);
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.Disable(GL_ALPHA_TEST);
    f.DepthFunc(GL_LEQUAL);
    draw_models(r, *looks, g_draw.drawn[size_t(r.slot)], false);
  } else {
    chrome = bike_draw_solid(r, mode);
  }
  if (chrome) {
    bike_draws_chrome_begin();
    bike_draw_chrome(r);
  }
  bike_draws_end();
  g_draw.far_distance = far;
  bike_set_level_distances(mid, coarse);
}

}  // namespace rv
