// The scene frame: everything of the race that stands in the world, drawn from
// one camera. The rules it draws by (keys, sorting, fading, flares, props) are
// render/core/scene_rules.h; this file is their GL shell and the per-frame
// upkeep.
#include "render/scene.h"

#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "common/tic.h"
#include "files/settings.h"
#include "race/race.h"
#include "race/results.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model/model_cache.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/sky_box.h"
#include "render/terrain_render.h"
#include "render/text.h"
#include "render/textures.h"
#include "sound/sound.h"
#include "sys/host.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// The first billboards of the list are the roost's particles (the track load
// makes them before any other): their key takes the quad's height into account.
constexpr int kRoostBillboards = 2000;
constexpr size_t kLabelMax = 1023;
constexpr float kWhite[4] = {1, 1, 1, 1};
// How near a fallen rider must be to a watched course point to set its flagger waving (feet).
constexpr float kFlaggerReach = 40.0f;

struct Label {
  Vec3 position;
  std::string text;
};

// Handles looked up by name, failures included, so that a missing picture or
// model costs one look-up per track rather than one per frame. Emptied when
// the caches start a new generation (their handles may then be purged).
struct HandleCache {
  int texture_generation = -1, model_generation = -1;
  std::unordered_map<std::string, unsigned> textures;
  std::unordered_map<std::string, Model*> models;
};

// A statue's pictures as resolved for the current track.
struct StatueLook {
  Model* model = nullptr;
  unsigned texture = 0, normal_map = 0, specular_map = 0;
  // How far the model reaches from its origin; posed (skinned) models are
  // never left out for lying outside the view.
  float radius = 0;
  bool posed = false;
};

// Statues that stand still, merged per look into world-space models, one per
// square of the ground: a draw per mesh of a square instead of one per statue.
constexpr float kStatueBatchCell = 128;  // feet
struct StatueBatch {
  size_t look = 0;                // the members' look (model and pictures)
  std::vector<int> members;       // statue indices
  std::vector<Placement> placed;  // where each member stood when merged
  std::unique_ptr<Model> model;   // null until merged
  Vec3 centre;
  float radius = 0;
};

struct PropState {
  int gate_texture = -1, lap_texture = -1;
  std::vector<int> flagger_waving;
  int race_serial = -1;
};

struct SceneState {
  RenderCounters counters;
  std::array<float, kSlotCount> alpha{};
  bool hidden[kSlotCount] = {};
  std::vector<float> flare_strength;
  std::vector<Label> labels;
  HandleCache cache;
  std::vector<StatueLook> statue_looks;
  std::vector<StatueBatch> statue_batches;
  std::vector<int> statue_batch;   // per statue: its batch, -1 when drawn alone
  std::vector<char> statue_moved;  // seen moving: drawn alone from then on
  const void* statue_list = nullptr;
  size_t statue_list_size = 0;
  PropState props;
  bool print_orientation = false;
  // Billboard sorting scratch, kept between frames.
  std::vector<uint32_t> keys, key_scratch;
  std::vector<int> items, item_scratch;
  std::vector<BillboardSpan> spans;
  // The last texture bound on unit 0 by this module (binds are counted).
  unsigned bound = 0;
  std::vector<const Rider*> chrome_riders;
  std::vector<std::pair<float, int>> near_first;  // distance, slot
  SceneCamera frame_camera;
};
SceneState g;

void stage_end(const char* name) {
  host_stage_end(name);
}

// Forgets the merged statues (their display lists with them).
void clear_statue_batches() {
  for (StatueBatch& b : g.statue_batches)
    if (b.model) model_free_lists(*b.model);
  g.statue_batches.clear();
  g.statue_batch.clear();
}

void check_generations() {
  HandleCache& c = g.cache;
  if (c.texture_generation != texture_generation()) {
    c.texture_generation = texture_generation();
    c.textures.clear();
    g.statue_looks.clear();
    clear_statue_batches();
    g.statue_list = nullptr;
  }
  if (c.model_generation != model_generation()) {
    c.model_generation = model_generation();
    c.models.clear();
    g.statue_looks.clear();
    clear_statue_batches();
    g.statue_list = nullptr;
  }
}

unsigned texture_named(const std::string& name) {
  if (name.empty()) return 0;
  auto it = g.cache.textures.find(name);
  if (it != g.cache.textures.end()) return it->second;
  const unsigned id = texture_get(name.c_str());
  g.cache.textures.emplace(name, id);
  return id;
}

Model* model_named(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = g.cache.models.find(name);
  if (it != g.cache.models.end()) return it->second;
  Model* m = model_get(name.c_str());
  g.cache.models.emplace(name, m);
  return m;
}

void bind(unsigned id) {
  if (id == g.bound) return;
  rgl().BindTexture(GL_TEXTURE_2D, id);
  g.bound = id;
  g.counters.texture_binds++;
}

double race_seconds() {
  return race_exists() ? race_clock().tic * kSecondsPerTic : 0.0;
}

// ---- animated track props ----

// A prop's billboard shows a picture of its list; a change restarts the
// picture's animation at the current tic.
void show_prop_texture(int billboard, const std::string& name, int64_t tic) {
  Billboard* b = billboard_at(billboard);
  if (!b) return;
  b->texture = name;
  b->texture_id = texture_named(name);
  if (b->texture_id) anim_start(b->texture_id, tic);
}

bool rider_down_near(Vec3 point) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Rider* r = slot_rider(slot);
    if (!r || !r->bodies[kBodyFrame] || r->crash_timer <= 0) continue;
    const dReal* p = dBodyGetPosition(r->bodies[kBodyFrame]);
    const float dx = float(p[0]) - point.x, dz = float(p[2]) - point.z;
    if (dx * dx + dz * dz <= kFlaggerReach * kFlaggerReach) return true;
  }
  return false;
}

void update_props() {
  if (!race_exists()) return;
  const RaceClock& clock = race_clock();
  const int64_t tic = clock.tic;
  PropState& p = g.props;
  // A new race (the clock went back) shows every prop afresh.
  if (tic < p.race_serial) p = PropState();
  p.race_serial = int(tic);
  const double t = tic * kSecondsPerTic;
  const Terrain& ground = terrain();

  const GateBoard& gate = gate_board();
  if (Billboard* b = billboard_at(gate.billboard)) {
    const double along = gate_board_travel(t, gate.travel_time);
    Vec3 at = gate.start + (gate.end - gate.start) * float(along);
    at.y += ground.loaded() ? terrain_height_at(ground, at.x, at.z) : 0.0f;
    b->position = at;
    const int k = gate_board_texture(t, gate.travel_time);
    if (k != p.gate_texture && !gate.textures[size_t(k)].empty()) {
      show_prop_texture(gate.billboard, gate.textures[size_t(k)], tic);
      p.gate_texture = k;
    }
  }

  const LapBoard& lap = lap_board();
  const TimingGates& gates = timing_gates();
  if (billboard_at(lap.billboard) && gates.timing_on()) {
    const RiderTiming* leader = slot_timing(running_order_leader_slot());
    const int c = leader ? leader->position : 0;
    const int a = laps_completed(c, gates.first_lap_length, gates.normal_lap_length);
    // The race's finish lap already stands at the leader's lap plus the extra
    // laps once a timed moto's time has run out.
    const int k = lap_board_texture(
        a, std::min(clock.laps > 0 ? clock.laps : clock.finish_lap, clock.finish_lap), clock.halfway_lap);
    if (k != p.lap_texture && !lap.textures[size_t(k)].empty()) {
      show_prop_texture(lap.billboard, lap.textures[size_t(k)], tic);
      p.lap_texture = k;
    }
  }

  const std::vector<Flagger>& fl = flaggers();
  p.flagger_waving.resize(fl.size(), -1);
  for (size_t i = 0; i < fl.size(); ++i) {
    bool waving = false;
    for (int cp : fl[i].checkpoints)
      if (cp >= 0 && cp < gates.checkpoint_count() && rider_down_near(gates.checkpoints[size_t(cp)].centre))
        waving = true;
    if (int(waving) == p.flagger_waving[i]) continue;
    p.flagger_waving[i] = waving;
    show_prop_texture(fl[i].billboard, waving ? fl[i].waving_texture : fl[i].idle_texture, tic);
  }
}

// ---- sky ----

// The track's sky pictures; false when it has none (the frame is then cleared
// to the plain clear colour instead).
bool sky_faces(const TrackLighting& light, unsigned faces[kSkyFaces]) {
  bool any = false;
  for (int i = 0; i < kSkyFaces; ++i) {
    faces[i] = texture_named(light.sky[size_t(i)]);
    any = any || faces[i];
  }
  return any;
}

// The sky box around the eye (the view's rotation alone), drawn after the
// solid world at the far end of the depth range, where nothing was drawn: the
// pixels the ground, the riders and the statues cover never shade it.
//
// Its sides stop a little below the horizon (about 3 degrees): from any camera
// over a track the ground, which carries on beyond the field, covers all
// below, and every pixel a face spans costs a depth test even where the world
// hides it (a third of the sky's time was spent on the lower half of the
// frame). Where no ground is, the frame shows the haze there, as it does below
// the box.
constexpr float kSkySidesFloor = -0.05f;
void draw_sky(const unsigned faces[kSkyFaces], const SceneCamera& cam) {
  const RenderGl& f = rgl();
  float view[16];
  scene_view_matrix(cam, false, view);
  f.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT);
  f.LoadMatrixf(view);
  f.Disable(GL_LIGHTING);
  f.Disable(GL_FOG);
  f.Disable(GL_ALPHA_TEST);
  f.Disable(GL_BLEND);
  f.Disable(GL_CULL_FACE);
  f.DepthMask(GL_FALSE);
  f.DepthFunc(GL_LEQUAL);
  f.DepthRange(1, 1);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  const float tc[4][2] = {
      {kSkyTexLo, kSkyTexLo}, {kSkyTexLo, kSkyTexHi}, {kSkyTexHi, kSkyTexHi}, {kSkyTexHi, kSkyTexLo}};
  for (int i = 0; i < kSkyFaces; ++i) {
    if (!faces[i]) continue;
    bind(faces[i]);
    f.Begin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      float y = kSkyFaceCorners[i][k][1], t = tc[k][1];
      if (y < kSkySidesFloor) {
        y = kSkySidesFloor;
        t = kSkyTexLo + (kSkyTexHi - kSkyTexLo) * (1 - kSkySidesFloor) / 2;
      }
      f.TexCoord2f(tc[k][0], t);
      f.Vertex3f(kSkyFaceCorners[i][k][0], y, kSkyFaceCorners[i][k][2]);
    }
    f.End();
  }
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.PopAttrib();
  g.bound = ~0u;
  scene_view_matrix(cam, true, view);
  f.LoadMatrixf(view);
}

// ---- riders ----

Vec3 frame_position(const Rider& r) {
  const dReal* p = dBodyGetPosition(r.bodies[kBodyFrame]);
  return {float(p[0]), float(p[1]), float(p[2])};
}

void rider_alphas() {
  g.alpha.fill(0);
  if (!race_exists()) return;
  race_hidden_slots(g.hidden);
  // Offline, a ghost or a demo rider beside a rider this machine steers fades
  // out as they come near each other.
  int player = -1;
  bool outside = false;
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    if (!r || !r->bodies[kBodyFrame]) continue;
    if (slot_kind(s) == kSlotLocal && player < 0) player = s;
    if (slot_kind(s) == kSlotOutside) outside = true;
  }
  const bool fading = !race_online() && outside && player >= 0;
  const float fade = float(settings().ghost_fade_distance.value);
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    if (!r || !r->bodies[kBodyFrame]) continue;
    // A ghost whose lap has run out of states is gone, however near.
    if (fading && slot_kind(s) == kSlotOutside)
      g.alpha[size_t(s)] =
          g.hidden[s] ? 0.0f
                      : ghost_alpha(length(frame_position(*r) - frame_position(*slot_rider(player))), fade);
    else
      g.alpha[size_t(s)] = g.hidden[s] ? 0.0f : 1.0f;
  }
}

int draw_mode(int slot, int first_person_slot) {
  if (slot != first_person_slot) return kDrawNormal;
  return settings().hide_rider.selected == 1 ? kDrawFirstPersonHidden : kDrawFirstPerson;
}

bool rider_in_view(const Rider& r, const ViewVolume& volume) {
  Vec3 centre;
  float radius = 0;
  bike_bounds(r, &centre, &radius);
  return sphere_in_view(volume, centre, radius);
}

// The opaque riders the view can hold, nearest first, so that the depth of
// those in front keeps the farther ones from shading the pixels they hide:
// every solid pass with the state set once, then the chrome passes.
void draw_solid_riders(const ViewVolume& volume, int first_person_slot) {
  g.chrome_riders.clear();
  g.near_first.clear();
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    if (!r || g.alpha[size_t(s)] < 1) continue;
    Vec3 centre;
    float radius = 0;
    bike_bounds(*r, &centre, &radius);
    if (sphere_in_view(volume, centre, radius)) g.near_first.push_back({length(centre - volume.eye), s});
  }
  std::sort(g.near_first.begin(), g.near_first.end());
  bike_draws_begin(1);
  // The nearest keeps its full detail: in the chase view the rider followed,
  // whom the player watches all the time.
  for (const auto& [distance, s] : g.near_first) {
    const Rider* r = slot_rider(s);
    g.counters.riders++;
    const bool nearest = s == g.near_first.front().second;
    if (bike_draw_solid(*r, draw_mode(s, first_person_slot), nearest)) g.chrome_riders.push_back(r);
  }
  if (!g.chrome_riders.empty()) {
    bike_draws_chrome_begin();
    for (const Rider* r : g.chrome_riders) bike_draw_chrome(*r);
  }
  bike_draws_end();
}

// ---- statues ----

// A statue that can be merged with others: drawn the same way every frame
// (no bones, no turning to the camera, no coarser levels, no chrome pass).
bool statue_mergeable(const Statue& s, const StatueLook& l) {
  return l.model && !l.posed && s.pose.bone_count() == 0 && !(s.facing_distance > 0) && !l.model->lod_next &&
         !l.model->has_chrome;
}

bool same_look(const StatueLook& a, const StatueLook& b) {
  return a.model == b.model && a.texture == b.texture && a.normal_map == b.normal_map &&
         a.specular_map == b.specular_map;
}

// Gathers the mergeable statues that have not moved into batches by look and
// square; a batch needs two members at least. The models are merged when
// first drawn.
void group_statues() {
  const std::vector<Statue>& list = statues();
  clear_statue_batches();
  g.statue_batch.assign(list.size(), -1);
  g.statue_moved.resize(list.size(), 0);
  std::vector<std::pair<std::array<int64_t, 3>, int>> keyed;  // (first look, cell x, cell z), statue
  std::vector<size_t> looks;                                  // distinct looks, by first statue
  for (size_t i = 0; i < list.size(); ++i) {
    const StatueLook& l = g.statue_looks[i];
    if (g.statue_moved[i] || !statue_mergeable(list[i], l)) continue;
    size_t k = 0;
    while (k < looks.size() && !same_look(g.statue_looks[looks[k]], l)) ++k;
    if (k == looks.size()) looks.push_back(i);
    const Vec3 p = list[i].position;
    keyed.push_back({{int64_t(k), int64_t(std::floor(p.x / kStatueBatchCell)),
                      int64_t(std::floor(p.z / kStatueBatchCell))},
                     int(i)});
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t a = 0; a < keyed.size();) {
    size_t b = a;
    while (b < keyed.size() && keyed[b].first == keyed[a].first) ++b;
    if (b - a >= 2) {
      StatueBatch batch;
      batch.look = size_t(keyed[a].second);
      for (size_t k = a; k < b; ++k) {
        const int i = keyed[k].second;
        batch.members.push_back(i);
        g.statue_batch[size_t(i)] = int(g.statue_batches.size());
      }
      g.statue_batches.push_back(std::move(batch));
    }
    a = b;
  }
}

// Merges a batch's members where they stand now, with the sphere that holds them.
void merge_batch(StatueBatch& b) {
  const std::vector<Statue>& list = statues();
  const StatueLook& l = g.statue_looks[b.look];
  b.placed.clear();
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i : b.members) {
    const Statue& s = list[size_t(i)];
    b.placed.push_back({s.position, s.rotation});
    lo = {std::min(lo.x, s.position.x), std::min(lo.y, s.position.y), std::min(lo.z, s.position.z)};
    hi = {std::max(hi.x, s.position.x), std::max(hi.y, s.position.y), std::max(hi.z, s.position.z)};
  }
  b.centre = (lo + hi) * 0.5f;
  b.radius = length(hi - lo) * 0.5f + l.radius;
  if (b.model) model_free_lists(*b.model);
  b.model = std::make_unique<Model>(model_merge_placed(*l.model, b.placed));
}

// A merged statue that has moved since (a script, a tool) leaves its batch for
// good; the batches are then gathered anew.
void check_statues_still() {
  const std::vector<Statue>& list = statues();
  bool moved = false;
  for (const StatueBatch& b : g.statue_batches) {
    if (!b.model) continue;
    for (size_t k = 0; k < b.members.size(); ++k) {
      const Statue& s = list[size_t(b.members[k])];
      const Placement& p = b.placed[k];
      if (s.position.x != p.position.x || s.position.y != p.position.y || s.position.z != p.position.z ||
          s.rotation != p.rotation || s.pose.bone_count() != 0) {
        g.statue_moved[size_t(b.members[k])] = 1;
        moved = true;
      }
    }
  }
  if (moved) group_statues();
}

void resolve_statue_looks() {
  const std::vector<Statue>& list = statues();
  if (g.statue_list == list.data() && g.statue_list_size == list.size() &&
      g.statue_looks.size() == list.size())
    return;
  g.statue_list = list.data();
  g.statue_list_size = list.size();
  g.statue_looks.assign(list.size(), StatueLook());
  const bool shaders = gl_switches().shaders_on;
  for (size_t i = 0; i < list.size(); ++i) {
    const Statue& s = list[i];
    StatueLook& l = g.statue_looks[i];
    l.model = model_named(s.model);
    l.texture = texture_named(s.texture);
    if (l.model) {
      l.radius = model_radius(*l.model);
      l.posed = l.model->bone_count > 0;
    }
    if (!shaders || !l.model) continue;
    for (const std::string& n : statue_map_candidates(s.texture, s.model, "_norm"))
      if ((l.normal_map = texture_named(n))) break;
    for (const std::string& n : statue_map_candidates(s.texture, s.model, "_spec"))
      if ((l.specular_map = texture_named(n))) break;
  }
  group_statues();
}

void bind_maps(unsigned normal, unsigned specular) {
  const RenderGl& f = rgl();
  if (!f.ActiveTextureARB) return;
  f.ActiveTextureARB(GL_TEXTURE1_ARB);
  f.BindTexture(GL_TEXTURE_2D, normal);
  f.ActiveTextureARB(GL_TEXTURE2_ARB);
  f.BindTexture(GL_TEXTURE_2D, specular);
  f.ActiveTextureARB(GL_TEXTURE0_ARB);
}

void statue_bones(const Statue& s, std::vector<Bone>* out) {
  const StatuePose& p = s.pose;
  out->resize(size_t(p.bone_count()));
  for (int i = 0; i < p.bone_count(); ++i) {
    Bone& b = (*out)[size_t(i)];
    b.centre = p.centres[size_t(i)];
    b.translation = p.translations[size_t(i)];
    const std::array<float, 9>& m = p.rotations[size_t(i)];
    for (int k = 0; k < 3; ++k) b.axes[k] = {m[size_t(k)], m[size_t(3 + k)], m[size_t(6 + k)]};
  }
}

void draw_statues(const SceneCamera& cam, const ViewVolume& volume, int height, double ty) {
  const std::vector<Statue>& list = statues();
  if (list.empty()) return;
  resolve_statue_looks();
  const RenderGl& f = rgl();
  const bool shaders = gl_switches().shaders_on;
  const DetailValues& dv = detail_values();
  const double detail = settings().model_detail.value;
  const float scale = float(dv.model_lod_scale), bias = float(dv.model_lod_bias);

  f.PushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  f.Enable(GL_LIGHTING);
  f.Enable(GL_LIGHT0);
  // White material: the pictures carry the colour. The fixed-function path
  // shows statues at full brightness (white emission); the programs light them.
  const float white[4] = {1, 1, 1, 1};
  f.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, white);
  f.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  f.Enable(GL_BLEND);
  f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Statues small on the screen are lit per vertex by the fixed pipeline
  // (their programs' per-pixel work is most of what they cost); without the
  // programs every statue keeps the full brightness of the white emission.
  const float black[4] = {0, 0, 0, 1};
  bool emitting = true;
  auto use_look = [&](const StatueLook& l, Vec3 centre, float radius) {
    bind(l.texture);
    if (!shaders) return;
    const bool far =
        statue_far(radius, std::max(0.0f, length(centre - cam.position) - radius), scale, height, ty);
    if (far != !emitting) {
      f.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, far ? black : white);
      emitting = !far;
    }
    if (far) {
      shader_use(kProgramFixed);
      return;
    }
    bind_maps(l.normal_map, l.specular_map);
    shader_use(l.specular_map ? kProgramNormSpecLit : l.normal_map ? kProgramNormLit : kProgramLit);
  };
  // Distance culling (low detail) goes statue by statue: no batches then.
  const bool batched = !(detail <= 10);
  if (batched) {
    check_statues_still();
    for (StatueBatch& b : g.statue_batches) {
      if (!b.model) merge_batch(b);
      if (!sphere_in_view(volume, b.centre, b.radius)) continue;
      use_look(g.statue_looks[b.look], b.centre, b.radius);
      model_draw(b.model.get(), Vec3{}, kModelIdentity, nullptr, 0);
      g.counters.statues += b.members.size();
    }
  }

  std::vector<Bone> bones;
  std::vector<char> drawn(list.size(), 0);
  bool any_chrome = false;
  for (size_t i = 0; i < list.size(); ++i) {
    Statue* s = statue_at(int(i));
    const StatueLook& l = g.statue_looks[i];
    if (!s || !l.model) continue;
    if (batched && g.statue_batch[i] >= 0) continue;
    const float d = length(s->position - cam.position);
    if (statue_culled(d, detail)) continue;
    if (!l.posed && !sphere_in_view(volume, s->position, l.radius)) continue;
    if (s->facing_distance > 0 && statue_turns(d, s->facing_distance, scale, bias))
      s->rotation = statue_facing_rotation(s->position, cam.position);
    use_look(l, s->position, l.radius);
    statue_bones(*s, &bones);
    model_draw(l.model, s->position, s->rotation.data(), bones.data(), int(bones.size()));
    drawn[i] = 1;
    g.counters.statues++;
    any_chrome = any_chrome || model_needs_chrome_pass(l.model);
  }

  if (any_chrome) {
    // The reflective pass: the environment picture added over the lit surface.
    f.Disable(GL_LIGHTING);
    f.BlendFunc(GL_ONE, GL_ONE);
    bind(texture_named(track_lighting().environment));
    if (!shaders) shader_use(kProgramFixed);
    for (size_t i = 0; i < list.size(); ++i) {
      const StatueLook& l = g.statue_looks[i];
      if (!drawn[i] || !model_needs_chrome_pass(l.model)) continue;
      const Statue& s = list[i];
      if (shaders) {
        bind_maps(l.normal_map, 0);
        shader_use(l.normal_map ? kProgramNormEnv : kProgramEnv);
      }
      statue_bones(s, &bones);
      model_draw_chrome(l.model, s.position, s.rotation.data(), bones.data(), int(bones.size()));
    }
  }
  if (shaders) bind_maps(0, 0);
  shader_use(kProgramFixed);
  const float none[4] = {0, 0, 0, 1};
  f.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
  f.PopAttrib();
  g.bound = ~0u;  // the attribute stack put the binding back
}

// ---- billboards ----

// The horizontal right axis a camera-facing quad spreads along.
Vec3 ground_right(const SceneCamera& cam) {
  Vec3 r{cam.right.x, 0, cam.right.z};
  return length(r) > 1e-6f ? normalized(r) : Vec3{1, 0, 0};
}

unsigned billboard_texture(Billboard& b) {
  if (b.texture_id) return b.texture_id;
  return texture_named(b.texture);
}

void draw_billboards(const SceneCamera& cam) {
  std::vector<Billboard>& list = const_cast<std::vector<Billboard>&>(billboards());
  if (list.empty()) return;
  const Vec3 back = cam.back;
  const uint32_t camera_key = billboard_key(dot(cam.position, back));
  g.keys.clear();
  g.items.clear();
  g.spans.resize(list.size());
  const Vec3 across = ground_right(cam);
  for (size_t i = 0; i < list.size(); ++i) {
    Billboard& b = list[i];
    if (b.hidden || b.color[3] == 0) continue;
    const unsigned tex = billboard_texture(b);
    if (!tex) continue;
    const double depth =
        dot(b.position, back) + (i < size_t(kRoostBillboards) ? double(b.aspect) * b.size : 0.0);
    const uint32_t key = billboard_key(depth);
    if (key >= camera_key) continue;
    b.depth_key = int(key);
    g.keys.push_back(key);
    g.items.push_back(int(i));
    const Vec3 rel = b.position - cam.position;
    BillboardSpan& sp = g.spans[i];
    sp.texture = tex;
    billboard_screen_span(dot(rel, cam.right), dot(rel, back), b.aspect * b.size / 2, &sp.left, &sp.right);
  }
  if (g.items.empty()) return;
  radix_sort_keys(g.keys, g.items, g.key_scratch, g.item_scratch);
  batch_by_texture(g.items, g.spans, settings().billboard_optimize_lookahead);

  const RenderGl& f = rgl();
  f.PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  f.Disable(GL_ALPHA_TEST);
  f.Disable(GL_CULL_FACE);
  f.Disable(GL_LIGHTING);
  f.Enable(GL_BLEND);
  f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.DepthMask(GL_FALSE);
  unsigned current = 0;
  bool open = false;
  for (int i : g.items) {
    const Billboard& b = list[size_t(i)];
    const unsigned tex = g.spans[size_t(i)].texture;
    if (tex != current || !open) {
      if (open) f.End();
      bind(tex);
      current = tex;
      f.Begin(GL_QUADS);
      open = true;
    }
    const Vec3 half = across * (b.aspect * b.size / 2);
    const Vec3 lo = b.position, hi = b.position + Vec3{0, b.size, 0};
    const Vec3 p[4] = {lo - half, lo + half, hi + half, hi - half};
    const float tc[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    f.Color4ub(b.color[0], b.color[1], b.color[2], b.color[3]);
    for (int k = 0; k < 4; ++k) {
      f.TexCoord2f(tc[k][0], tc[k][1]);
      f.Vertex3f(p[k].x, p[k].y, p[k].z);
    }
  }
  if (open) f.End();
  g.counters.billboards += g.items.size();
  g.counters.vertices += 4 * g.items.size();
  g.counters.triangles += 2 * g.items.size();
  f.PopAttrib();
  g.bound = ~0u;
}

// ---- labels ----

void draw_labels(const SceneCamera& cam, float tx) {
  if (g.labels.empty()) return;
  const uint32_t camera_key = billboard_key(dot(cam.position, cam.back));
  std::vector<uint32_t> keys;
  std::vector<int> items, ks;
  std::vector<uint32_t> kk;
  for (size_t i = 0; i < g.labels.size(); ++i) {
    const uint32_t key = billboard_key(dot(g.labels[i].position, cam.back));
    if (key >= camera_key) continue;
    keys.push_back(key);
    items.push_back(int(i));
  }
  radix_sort_keys(keys, items, kk, ks);
  const RenderGl& f = rgl();
  f.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  f.Disable(GL_LIGHTING);
  f.DepthMask(GL_FALSE);
  for (int i : items) {
    const Label& l = g.labels[size_t(i)];
    // Facing the camera: the text's plane spans the camera's right and up
    // axes; its height grows with the distance so that it stays readable.
    const float dist = std::max(1.0f, length(l.position - cam.position));
    const float size = dist * tx / 24;
    // Text runs down its frame: the frame's y is the camera's down.
    const float m[16] = {cam.right.x * size, cam.right.y * size, cam.right.z * size, 0,
                         -cam.up.x * size,   -cam.up.y * size,   -cam.up.z * size,   0,
                         cam.back.x * size,  cam.back.y * size,  cam.back.z * size,  0,
                         l.position.x,       l.position.y,       l.position.z,       1};
    f.PushMatrix();
    f.MultMatrixf(m);
    text_draw_shadowed(kWhite, l.text.c_str());
    f.PopMatrix();
  }
  f.PopAttrib();
}

// ---- lens flares ----

void draw_flares(const SceneCamera& cam, int width, int height, float tx, float ty, float near_plane,
                 float far_plane) {
  TrackLighting& light = track_lighting_mut();
  g.flare_strength.assign(light.flares.size(), 0.0f);
  if (settings().lens_flare.selected != 1 || light.flares.empty()) return;
  const RenderGl& f = rgl();
  bool any = false;
  for (size_t i = 0; i < light.flares.size(); ++i) {
    FlareLight& fl = light.flares[i];
    fl.strength = 0;
    const bool sun = fl.kind == kFlareDirection;
    const Vec3 w = sun ? fl.anchor : fl.anchor - cam.position;
    const Vec3 v{dot(w, cam.right), dot(w, cam.up), dot(w, cam.back)};
    const FlareProjection p = flare_project(v, tx, ty);
    if (!p.inside) continue;
    int px = 0, py = 0;
    if (!flare_pixel(p.sx, p.sy, tx, ty, width, height, &px, &py)) continue;
    uint8_t rgb[4] = {};
    f.ReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgb);
    if (rgb[0] < 224 || rgb[1] < 224 || rgb[2] < 224) continue;
    float depth = 0;
    f.ReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (!flare_unblocked(sun, flare_linear_depth(depth, near_plane, far_plane), v.z)) continue;
    fl.screen_x = p.sx;
    fl.screen_y = p.sy;
    fl.strength = flare_strength(p.sx, p.sy, tx, ty);
    g.flare_strength[i] = fl.strength;
    any = any || fl.strength > 0;
  }
  if (!any) return;
  f.PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  f.Disable(GL_LIGHTING);
  f.Disable(GL_CULL_FACE);
  f.Disable(GL_FOG);
  f.DepthMask(GL_FALSE);
  f.Enable(GL_BLEND);
  f.BlendFunc(GL_SRC_ALPHA, GL_ONE);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.MatrixMode(GL_MODELVIEW);
  f.LoadIdentity();
  for (const FlareLight& fl : light.flares) {
    if (!(fl.strength > 0)) continue;
    for (const FlareElement& e : fl.elements) {
      const unsigned tex = texture_named(e.texture);
      if (!tex) continue;
      float cx = 0, cy = 0;
      flare_element_centre(e.a, e.b, fl.screen_x, fl.screen_y, &cx, &cy);
      const float h = e.half_size, s = fl.strength;
      bind(tex);
      f.Color4f(s * e.color.x, s * e.color.y, s * e.color.z, 1);
      f.Begin(GL_QUADS);
      f.TexCoord2f(0, 1);
      f.Vertex3f(cx - h, cy + h, -1);
      f.TexCoord2f(0, 0);
      f.Vertex3f(cx - h, cy - h, -1);
      f.TexCoord2f(1, 0);
      f.Vertex3f(cx + h, cy - h, -1);
      f.TexCoord2f(1, 1);
      f.Vertex3f(cx + h, cy + h, -1);
      f.End();
    }
  }
  f.PopAttrib();
  g.bound = ~0u;
}

void set_lighting(const TrackLighting& light) {
  const RenderGl& f = rgl();
  const float one = 1;
  f.LightModelfv(GL_LIGHT_MODEL_LOCAL_VIEWER, &one);
  const float global[4] = {light.global_ambient.x, light.global_ambient.y, light.global_ambient.z, 1};
  f.LightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  const float sun[4] = {light.sun_vector.x, light.sun_vector.y, light.sun_vector.z, 0};
  const float ambient[4] = {light.ambient.x, light.ambient.y, light.ambient.z, 1};
  const float colour[4] = {light.sun_color.x, light.sun_color.y, light.sun_color.z, 1};
  f.Lightfv(GL_LIGHT0, GL_POSITION, sun);
  f.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  f.Lightfv(GL_LIGHT0, GL_DIFFUSE, colour);
  f.Lightfv(GL_LIGHT0, GL_SPECULAR, colour);
}

}  // namespace

void scene_frame_begin(const SceneCamera& camera) {
  g.frame_camera = camera;
}

const SceneCamera& scene_frame_camera() {
  return g.frame_camera;
}

void scene_draw(const SceneCamera& cam, int width, int height, int first_person_slot) {
  g.frame_camera = cam;
  if (width <= 0 || height <= 0 || !render_gl_ready()) return;
  const RenderGl& f = rgl();
  check_generations();
  g.bound = ~0u;

  // 1. Counters, props, animations, the listener, the ground's camera.
  g.counters = RenderCounters();
  model_counters_reset();
  const uint64_t switches = shader_switches();
  update_props();
  texture_animate(race_exists() ? race_clock().tic : 0);
  Listener listener;
  listener.position = cam.position;
  listener.velocity = cam.velocity;
  listener.right = cam.right;
  sound_set_listener(listener);
  Terrain& ground = terrain();
  const bool has_ground = terrain_render_ready(ground);
  if (has_ground) terrain_set_camera(TerrainCamera{cam.position, cam.forward()});

  // 2. The track script's frame handler has run before the drawing (the
  // frame's owner calls it after scene_frame_begin; stage "js").

  // 3. Ground textures due this frame (the copying method draws into the frame).
  if (has_ground) terrain_render_textures(ground, width, height);
  stage_end("rendertex");

  // 4. Projection and the camera's rotation.
  const TrackLighting& light = track_lighting();
  const float near_plane = cam.near_plane > 0 ? cam.near_plane : light.near_plane;
  const float far_plane = cam.far_plane > near_plane ? cam.far_plane : std::max(light.far_plane, near_plane);
  double tx = 0.577, ty = 0.433;
  view_half_extents(width, height, cam.fov, &tx, &ty);
  f.Viewport(0, 0, width, height);
  f.MatrixMode(GL_PROJECTION);
  f.LoadIdentity();
  f.Frustum(-tx * near_plane, tx * near_plane, -ty * near_plane, ty * near_plane, near_plane, far_plane);
  f.MatrixMode(GL_MODELVIEW);
  float view[16];
  scene_view_matrix(cam, false, view);
  f.LoadMatrixf(view);
  if (gl_switches().shaders_on) {
    float env[9];
    scene_env_matrix(cam, env);
    shader_set_envmat(env);
  }
  model_set_eye(cam.position);
  f.Enable(GL_DEPTH_TEST);
  f.DepthFunc(GL_LESS);

  // 5. Without a sky the plain clear colour; with one, the sky fills what the
  // solid world leaves open once it is drawn (after the statues). The sky box
  // has no floor: below its sides (looking steeply down where no ground is,
  // from under the ground) the frame shows the haze, never the last frame's
  // or the ground composition's pixels.
  unsigned sky[kSkyFaces];
  const bool has_sky = sky_faces(light, sky);
  if (has_sky) {
    f.PushAttrib(GL_COLOR_BUFFER_BIT);
    f.ClearColor(light.fog_color[0], light.fog_color[1], light.fog_color[2], 1);
  }
  f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (has_sky) f.PopAttrib();

  // 6. Fog.
  const bool fog = light.fog_density > 0;
  if (fog) {
    f.Fogi(GL_FOG_MODE, GL_EXP);
    f.Fogf(GL_FOG_DENSITY, light.fog_density);
    f.Fogfv(GL_FOG_COLOR, light.fog_color.data());
    f.Enable(GL_FOG);
  } else {
    f.Fogf(GL_FOG_DENSITY, 0.0f);
  }

  // 7. The world from the eye, lit by the track's sun.
  scene_view_matrix(cam, true, view);
  f.LoadMatrixf(view);
  set_lighting(light);

  // 8. The ground.
  f.Enable(GL_CULL_FACE);
  f.CullFace(GL_BACK);
  if (has_ground) terrain_draw(ground);
  g.bound = ~0u;
  stage_end("drawterrain");

  // 9. Solid riders.
  f.DepthFunc(GL_LEQUAL);
  f.Enable(GL_ALPHA_TEST);
  f.AlphaFunc(GL_GEQUAL, 0.75f);
  rider_alphas();
  const ViewVolume volume = view_volume(cam, tx, ty, near_plane, far_plane);
  bike_set_far_distance(bike_far_distance(height, ty));
  bike_set_level_distances(bike_size_distance(height, ty, kMidRiderPixels),
                           bike_size_distance(height, ty, kFarCoarsePixels));
  draw_solid_riders(volume, first_person_slot);
  g.bound = ~0u;
  stage_end("drawbikes");

  // 10. Statues.
  draw_statues(cam, volume, height, ty);
  stage_end("drawstatues");

  // The sky behind all of it.
  if (has_sky) draw_sky(sky, cam);
  stage_end("drawsky");

  // 11. Billboards.
  f.Disable(GL_ALPHA_TEST);
  draw_billboards(cam);
  stage_end("drawbillboards");

  // 12. Ghosts.
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    const float a = g.alpha[size_t(s)];
    if (r && a > 0 && a < 1 && rider_in_view(*r, volume)) bike_draw(*r, draw_mode(s, first_person_slot), a);
  }
  g.bound = ~0u;
  stage_end("drawghosts");

  // 13. Overlays: the robots' remembered lines (verbose level 2) are drawn
  // here once the robots keep them where the picture can read them.
  shader_use(kProgramFixed);
  f.Disable(GL_FOG);

  // 14. World labels.
  draw_labels(cam, float(tx));

  // 15. Lens flares over everything.
  f.LoadIdentity();
  f.DepthFunc(GL_ALWAYS);
  draw_flares(cam, width, height, float(tx), float(ty), near_plane, far_plane);
  stage_end("drawflares");

  f.DepthFunc(GL_LESS);
  f.Disable(GL_DEPTH_TEST);
  f.Disable(GL_CULL_FACE);
  const ModelCounters mc = model_counters();
  g.counters.vertices += mc.vertices;
  g.counters.triangles += mc.triangles;
  g.counters.model_draws = mc.draws;
  const TerrainRenderStats ts = terrain_render_stats();
  g.counters.vertices += uint64_t(ts.ground_polygons);
  g.counters.program_changes = shader_switches() - switches;
}

SceneCamera first_person_camera(const Rider& r) {
  const dBodyID body = r.bodies[kBodyRider] ? r.bodies[kBodyRider] : r.bodies[kBodyFrame];
  SceneCamera cam;
  if (!body) return cam;
  const BikeModel* row = bike_model_row(r.model);
  const Vec3 eye0 = row ? row->eye_point : Vec3{0, 0.808383f, -0.943369f};
  const Vec3 eye1 = eye0 + Vec3{0, kFirstPersonRaise, 0};
  const Settings& s = settings();
  const dReal* p = dBodyGetPosition(body);
  const dReal* m = dBodyGetRotation(body);
  const float rot[9] = {float(m[0]), float(m[1]), float(m[2]), float(m[4]), float(m[5]),
                        float(m[6]), float(m[8]), float(m[9]), float(m[10])};
  cam = first_person_from_body({float(p[0]), float(p[1]), float(p[2])}, rot,
                               first_person_head_point(eye0, eye1, s.first_person_height.value),
                               s.first_person_angle.value, float(s.fov.value));
  const dReal* v = dBodyGetLinearVel(body);
  cam.velocity = {float(v[0]), float(v[1]), float(v[2])};
  if (g.print_orientation) std::fputs(orientation_line(race_seconds(), cam).c_str(), stdout);
  return cam;
}

void scene_print_orientation(bool on) {
  g.print_orientation = on;
}

void label_add(Vec3 position, const char* text) {
  std::string t = text ? text : "";
  if (t.size() > kLabelMax) t.resize(kLabelMax);
  g.labels.push_back(Label{position, std::move(t)});
}

void labels_clear() {
  g.labels.clear();
}

bool label_newest(Vec3* position) {
  if (g.labels.empty()) return false;
  *position = g.labels.back().position;
  return true;
}

const RenderCounters& render_counters() {
  return g.counters;
}

float scene_rider_alpha(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.alpha[size_t(slot)] : 1.0f;
}

float scene_flare_strength(int light) {
  return light >= 0 && size_t(light) < g.flare_strength.size() ? g.flare_strength[size_t(light)] : 0.0f;
}

void scene_reset() {
  // The context is gone with the merged statues' display lists.
  for (StatueBatch& b : g.statue_batches)
    if (b.model) model_forget_lists(*b.model);
  g = SceneState();
}

}  // namespace rv
