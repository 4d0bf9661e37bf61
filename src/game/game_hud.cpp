// The HUD in the game's frame: the facts of the race, the watched rider, the
// settings, the frame rate and the message lines gathered for hud_compute,
// and its model drawn over the view.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "files/files.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "net/client.h"
#include "race/identities.h"
#include "race/race.h"
#include "race/results.h"
#include "race/series.h"
#include "race/telemetry.h"
#include "render/hud.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/terrain_render.h"
#include "render/textures.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace game {
namespace {

constexpr double kRpmPerRadianPerSecond = 60.0 / (2 * M_PI);

HudState g_state;
bool g_render_stats = false;

// The track's map picture, asked for once per track and picture generation:
// a new track, or the same one loaded again, purges the old picture.
struct MapPicture {
  std::string track;
  int generation = -1;
  unsigned texture = 0;
};
MapPicture g_map;

unsigned map_picture() {
  const std::string& key = current_track_key();
  if (key.empty() || !track_loaded()) return 0;
  if (g_map.track != key || g_map.generation != texture_generation()) {
    g_map.track = key;
    g_map.generation = texture_generation();
    // A track without a map has none; asking for it would complain.
    const std::string name = key + "/map.png";
    g_map.texture = index_has(name.c_str()) ? texture_get(("@" + name).c_str()) : 0;
  }
  return g_map.texture;
}

Vec3 column(const dReal* m, int c) {
  return {float(m[c]), float(m[4 + c]), float(m[8 + c])};
}

void gather_riders(HudFacts& f, const RaceFacts& race) {
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    RiderTiming* timing = slot_timing(s);
    if (!r || !timing || !r->bodies[kBodyFrame]) continue;
    HudRider h;
    h.slot = s;
    h.kind = slot_kind(s);
    h.number = slot_number(s);
    // A robot's entry name is the same for all; the viewer sees its identity's own.
    const int identity = slot_identity(s);
    h.name = identity >= 0 ? robot_identity_name(identity) : slot_name(s);
    h.timing = timing;
    h.ghosted = is_ghosted(race, s);
    h.reset_hold_tics = race_reset_hold(s);
    h.reset_count = race_reset_count(s);
    h.position = bike_frame_position(*r);
    h.forward = column(dBodyGetRotation(r->bodies[kBodyFrame]), 2) * -1.0f;
    f.riders.push_back(std::move(h));
  }
}

// The watched rider's instruments, only when the watched slot holds a bike.
void gather_watched(HudFacts& f) {
  const Rider* r = slot_rider(f.watched_slot);
  if (!r || !r->bodies[kBodyFrame]) return;
  HudInstruments& w = f.watched;
  w.rpm = float(r->engine_speed * kRpmPerRadianPerSecond);
  w.gear = r->gear;
  const Vec3 p = bike_frame_position(*r);
  const Terrain& t = terrain();
  if (t.loaded()) {
    // The ground's normal turned into the frame body's coordinates.
    const Vec3 n = terrain_face_normal_at(t, p.x, p.z);
    const dReal* m = dBodyGetRotation(r->bodies[kBodyFrame]);
    w.ground_normal_body = {dot(column(m, 0), n), dot(column(m, 1), n), dot(column(m, 2), n)};
  }
  w.speed = length(bike_frame_velocity(*r));
  w.crashed = r->crash_timer > 0;
  w.sticky_dab_latched = slot_kind(f.watched_slot) == kSlotLocal && sticky_dab_latched();
}

HudFacts gather(double tx, double ty, bool riding_view) {
  const Settings& s = settings();
  const AppState& a = app();
  HudFacts f;
  f.tx = tx;
  f.ty = ty;
  f.riding_view = riding_view;
  f.watched_slot = a.watched_slot;
  if (race_exists() && track_loaded()) {
    const RaceFacts race = race_facts();
    const RaceClock& c = race_clock();
    const TimingGates& gates = timing_gates();
    f.gates = gates.timing_on() ? &gates : nullptr;
    f.tic = c.tic;
    f.gate_drop_tic = c.gate_drop_tic;
    f.time_limit = c.time_limit;
    f.laps = c.laps;
    f.practice = race_practice();
    int last = 0, best = 0;
    race_practice_laps(&last, &best);
    f.practice_last_lap = last * kTic;
    f.practice_best_lap = best * kTic;
    f.series_event_name.clear();
    if (const Series* s = series_at(series_entered());
        s && series_entered_event() >= 0 && series_entered_event() < int(s->events.size()))
      f.series_event_name = s->events[size_t(series_entered_event())].name;
    f.running_order = running_order();
    f.final_order = final_order();
    f.results_final = results_final();
    gather_riders(f, race);
    gather_watched(f);
    f.finish_lap = c.finish_lap;
    f.track_long_name = current_track_long_name();
    f.world_size = terrain().world_size;
  }
  f.lean_indicator = s.setup.lean_indicator.selected == 1;
  f.map_scale = s.map_scale;
  f.draw_fps = s.draw_fps != 0;
  f.draw_time = s.draw_time != 0;
  f.draw_ping = s.draw_ping != 0;
  f.draw_speed = s.draw_speed != 0;
  f.draw_render_stats = g_render_stats;
  f.sticky_dab = s.setup.sticky_dab.selected == 1;
  f.suspension_graph = suspension_telemetry();
  f.suspension = &suspension_history();
  f.longest_frame_delta = a.longest_frame_delta;
  f.app_clock = a.app_clock;
  const LoopFacts loop = game_loop_facts();
  f.connected = loop.connected;
  f.player_unplaced = loop.connected && loop.player_race_slot == kNoSlot;
  f.has_client_slot = net_client_slot() != kNetNoSlot;
  f.ping_tics = net_slot_ping_tics(net_client_slot());
  f.tic_target = net_tic_target();
  // The counters of the frame just drawn: the ground's, the models' and the
  // scene's own.
  const TerrainRenderStats ground = terrain_render_stats();
  const RenderCounters& scene = render_counters();
  auto clamp_int = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, INT32_MAX)); };
  f.render_stats[kStatGroundPolygons] = clamp_int(ground.ground_polygons);
  f.render_stats[kStatModelPolygons] =
      clamp_int(int64_t(std::min<uint64_t>(model_counters().triangles, INT32_MAX)));
  f.render_stats[kStatBillboards] = clamp_int(int64_t(std::min<uint64_t>(scene.billboards, INT32_MAX)));
  f.render_stats[kStatDecals] = clamp_int(ground.decals);
  f.render_stats[kStatTextureChanges] =
      clamp_int(int64_t(std::min<uint64_t>(scene.texture_binds, INT32_MAX)));
  f.render_stats[kStatShaderChanges] =
      clamp_int(int64_t(std::min<uint64_t>(scene.program_changes, INT32_MAX)));
  f.render_stats[kStatTextureAge] = clamp_int(ground.texture_age);
  f.render_stats[kStatReshadesPending] = ground.pending_shading;
  f.render_stats[kStatErodeBuffered] = erosion_queue_count();
  // An open page draws the message lines over itself; the console lists them.
  if (app().menu_page < 0) {
    const int lines = message_visible_count();
    for (int back = lines - 1; back >= 0; --back) f.messages.push_back(message_line(back));
  }
  return f;
}

}  // namespace

void hud_set_render_stats(bool on) {
  g_render_stats = on;
}

void hud_render_stats_reset() {
  g_render_stats = true;
  g_state.stat_max.fill(0);
}

void draw_hud(int width, int height) {
  AppState& a = app();
  if (a.hidden_hud || width <= 0 || height <= 0) return;
  double tx = 1, ty = 0.75;
  projection_half_extents(width, height, settings().fov.value, &tx, &ty);
  const bool riding_view = a.view_mode == rider_view || a.view_mode == chase_view;
  HudFacts facts = gather(tx, ty, riding_view);
  HudPictures pictures = hud_interface_pictures();
  pictures.map = map_picture();
  facts.has_map = pictures.map != 0;
  const HudModel m = hud_compute(facts, &g_state);
  // The frame rate is measured anew from here.
  if (facts.draw_fps) {
    a.longest_frame_delta = 0;
    a.shortest_frame_delta = 1;
  }
  if (riding_view) hud_draw_riding(m, pictures, tx, ty);
  hud_draw_overlay(m);
}

void draw_track_camera_texts(int width, int height, bool ticker, bool follow) {
  if (width <= 0 || height <= 0 || !(ticker || follow)) return;
  double tx = 1, ty = 0.75;
  projection_half_extents(width, height, settings().fov.value, &tx, &ty);
  const HudFacts facts = gather(tx, ty, false);
  if (ticker) hud_draw_ticker(hud_ticker(facts));
  // A recorded or remote rider's name while the cameras follow it.
  if (!follow) return;
  for (const HudRider& r : facts.riders)
    if (r.slot == facts.watched_slot && r.kind == kSlotOutside) hud_draw_followed_name(r.name);
}

}  // namespace game
}  // namespace rv
