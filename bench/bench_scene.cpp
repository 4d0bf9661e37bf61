// Whole race frames on Rabbit Hill at 1280 x 720 on Mesa's software renderer:
// twenty robots racing from the gate drop on, seen from behind the pack, with
// the sky, the ground, the riders, the statues, the billboards and the flares;
// beside it the same frames with the ground alone from the same camera.
#include <benchmark/benchmark.h>
#include <ode/ode.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bike/rider.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/input.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/scene.h"
#include "render/terrain_render.h"
#include "track/terrain.h"
#include "track/track.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kRiders = 20;
// Race tics between two frames: 30 frames a second of race time.
constexpr int kTicsPerFrame = 4;

rv::Window* g_window = nullptr;
bool g_race = false;

bool open_window() {
  if (g_window) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  g_window = rv::window_open("Rutvane", kWidth, kHeight, 32, 0, 24, 0, 0);
  if (!g_window) return false;
  rv::FrameSize* f = nullptr;
  for (int i = 0; i < 100 && !f; ++i) {
    rv::window_pump_messages();
    f = rv::frame_begin(g_window);
  }
  const rv::Settings& s = rv::settings();
  return f && rv::gl_caps_start(s.use_shader.selected == 1, s.render_texture.selected);
}

// Twenty robots at the gate, the ground set up as the game does after a reset.
bool start_race() {
  if (g_race) {
    rv::race_driver_stop();
    rv::terrain_render_free();
  }
  rv::settings_reset();
  rv::derive_detail();
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::file_index();
  const rv::Settings& s = rv::settings();
  rv::terrain_set_render_options(rv::terrain_render_choose(s.render_texture.selected));
  rv::RaceDriverSetup setup;
  setup.riders = kRiders;
  if (!rv::race_driver_start(setup, nullptr)) return false;
  rv::TerrainRenderConfig config;
  config.render_texture = s.render_texture.selected;
  const rv::DetailValues& d = rv::detail_values();
  config.texture_size = d.ground_texture_size;
  config.level_skip = d.ground_texture_skip;
  config.detail_factor = d.terrain_detail_factor;
  if (!rv::terrain_render_init(rv::terrain(), config, kWidth, kHeight)) return false;
  rv::bike_looks_prepare_all();
  // From just before the drop: the pack leaves the gate during the first frames,
  // after the ground's first textures are composed.
  rv::race_driver_run(rv::race_clock().gate_drop_tic - 64);
  g_race = true;
  return true;
}

// Behind and above the pack's middle, looking along the way it rides, far
// enough back that the riders fill the view.
rv::SceneCamera pack_camera() {
  rv::Vec3 sum, heading;
  int n = 0;
  for (int slot = 0; slot < rv::kSlotCount; ++slot) {
    const rv::Rider* r = rv::slot_rider(slot);
    if (!r || !r->bodies[rv::kBodyFrame]) continue;
    const dReal* p = dBodyGetPosition(r->bodies[rv::kBodyFrame]);
    const dReal* m = dBodyGetRotation(r->bodies[rv::kBodyFrame]);
    sum = sum + rv::Vec3{float(p[0]), float(p[1]), float(p[2])};
    heading = heading + rv::Vec3{-float(m[2]), 0, -float(m[10])};
    ++n;
  }
  const rv::Vec3 centre = sum * (1.0f / float(std::max(n, 1)));
  const rv::Vec3 ahead = rv::length(heading) > 0 ? rv::normalized(heading) : rv::Vec3{0, 0, -1};
  rv::Vec3 eye = centre - ahead * 60.0f + rv::Vec3{0, 18, 0};
  const rv::Terrain& t = rv::terrain();
  eye.y = std::max(eye.y, rv::terrain_height_at(t, eye.x, eye.z) + 2);
  return rv::scene_camera_looking(eye, rv::normalized(centre - eye), float(rv::settings().fov.value));
}

// How many riders stand inside the camera's view.
int riders_in_view(const rv::SceneCamera& cam) {
  double tx = 0, ty = 0;
  rv::view_half_extents(kWidth, kHeight, cam.fov, &tx, &ty);
  int n = 0;
  for (int slot = 0; slot < rv::kSlotCount; ++slot) {
    const rv::Rider* r = rv::slot_rider(slot);
    if (!r || !r->bodies[rv::kBodyFrame]) continue;
    const dReal* p = dBodyGetPosition(r->bodies[rv::kBodyFrame]);
    const rv::Vec3 v = rv::Vec3{float(p[0]), float(p[1]), float(p[2])} - cam.position;
    const rv::FlareProjection f = rv::flare_project(
        {rv::dot(v, cam.right), rv::dot(v, cam.up), rv::dot(v, cam.back)}, float(tx), float(ty));
    n += f.inside;
  }
  return n;
}

// whole: the scene frame; else the ground alone from the same camera.
void race_frames(benchmark::State& state, bool whole) {
  if (!open_window() || !start_race()) {
    state.SkipWithError("no GL window or no race on Rabbit Hill");
    return;
  }
  rv::Terrain& t = rv::terrain();
  // The first frames after a load compose every ground block: not what racing costs.
  for (int i = 0; i < 30; ++i) {
    rv::terrain_frame_update(t, 255);
    rv::scene_draw(pack_camera(), kWidth, kHeight, -1);
  }
  rv::rgl().Finish();
  int64_t in_view = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rv::race_driver_run(kTicsPerFrame);
    rv::terrain_frame_update(t, 255);
    const rv::SceneCamera cam = pack_camera();
    in_view += riders_in_view(cam);
    state.ResumeTiming();
    if (whole) {
      rv::scene_draw(cam, kWidth, kHeight, -1);
    } else {
      rv::TerrainProjection p;
      p.width = kWidth;
      p.height = kHeight;
      rv::view_half_extents(kWidth, kHeight, cam.fov, &p.half_w, &p.half_h);
      rv::terrain_draw_scene(t, rv::TerrainCamera{cam.position, cam.forward()}, p);
    }
    rv::rgl().Finish();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["riders_in_view"] = double(in_view) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_RaceFrame(benchmark::State& state) {
  race_frames(state, true);
}
void BM_GroundOnlyFrame(benchmark::State& state) {
  race_frames(state, false);
}
// 300 frames are ten seconds of racing from the drop; every repetition of
// either benchmark starts the same race over, so both see the same frames.
BENCHMARK(BM_RaceFrame)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundOnlyFrame)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
