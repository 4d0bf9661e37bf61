// Whole race frames on Rabbit Hill on Mesa's software renderer, as a player
// meets them: robots racing from the gate drop on, watched from the back of the
// field through the chase camera or the rider's own eyes, with the sky, the
// ground, the riders, the statues, the billboards, the flares and the HUD; and
// beside them the bare ground alone from the same cameras. Each case at
// 640 x 360 and 1280 x 720.
//
// Besides the frame time, every case reports the counts the scene keeps and a
// profile by stage: every fourth frame is drawn once more untimed, finishing
// the driver's work after each stage: ms_sky, ms_ground, ms_riders,
// ms_statues, ms_billboards, ms_flares and ms_hud in wall time, cpu_sky ...
// cpu_hud in processor time of the whole program.
//
// RV_BENCH_FRAMES=DIR writes three frames of every case to DIR as PNG files,
// to compare what the frames show before and after a change.
//
// On a machine shared with other work the times wander; the instructions of
// the timed frames alone repeat exactly, counted by callgrind:
//   LP_NUM_THREADS=0 valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no bench_scene ...
#include <benchmark/benchmark.h>
#include <ode/ode.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "files/files.h"
#include "files/settings.h"
#include "game/views.h"
#include "platform/input.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/hud.h"
#include "render/scene.h"
#include "render/terrain_render.h"
#include "render/text.h"
#include "render/textures.h"
#include "sys/host.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The window is the largest frame; smaller frames are drawn into its corner
// with the scissor test keeping every clear inside them.
constexpr int kWindowWidth = 1280, kWindowHeight = 720;
// Race tics between two frames: 32 frames a second of race time.
constexpr int kTicsPerFrame = 4;
// 150 frames: the seconds 1 to 5.7 of racing after the drop (RV_BENCH_FRAMES_PER_CASE
// asks for fewer, for a quick look).
int frames_per_case() {
  const char* v = getenv("RV_BENCH_FRAMES_PER_CASE");
  const int n = v ? atoi(v) : 0;
  return n > 0 && n < 150 ? n : 150;
}
const int kFrames = frames_per_case();
constexpr int kProfileEvery = 4;

enum View { kChase = 0, kFirstPerson = 1 };

rv::Window* g_window = nullptr;
bool g_race = false;

// The stage profile: when on, every stage end finishes the driver's work and
// books the time since the previous end to its stage.
struct Profile {
  bool on = false;
  Clock::time_point last;
  double last_cpu = 0;
  std::map<std::string, double> seconds;  // by counter name
  int frames = 0;
} g_profile;

// The processor time of the whole program (the driver's threads too): on a
// machine shared with other work it tells the work a stage costs, which the
// wall time mixes with waiting for a processor.
double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const char* stage_counter(const char* stage) {
  static const std::pair<const char*, const char*> kStages[] = {
      {"js", "ms_ground"},           {"rendertex", "ms_ground"},
      {"drawsky", "ms_sky"},         {"drawterrain", "ms_ground"},
      {"drawbikes", "ms_riders"},    {"drawghosts", "ms_riders"},
      {"drawstatues", "ms_statues"}, {"drawbillboards", "ms_billboards"},
      {"drawflares", "ms_flares"},   {"hud", "ms_hud"}};
  for (const auto& s : kStages)
    if (std::strcmp(s.first, stage) == 0) return s.second;
  return "ms_other";
}

void profile_stage(const char* stage) {
  if (!g_profile.on) return;
  rv::rgl().Finish();
  const Clock::time_point now = Clock::now();
  const double cpu = process_seconds();
  const std::string name = stage_counter(stage);
  g_profile.seconds[name] += std::chrono::duration<double>(now - g_profile.last).count();
  g_profile.seconds["cpu" + name.substr(2)] += cpu - g_profile.last_cpu;
  g_profile.last = now;
  g_profile.last_cpu = cpu;
}

void profile_start() {
  g_profile.on = true;
  g_profile.last = Clock::now();
  g_profile.last_cpu = process_seconds();
}

bool open_window() {
  if (g_window) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  g_window = rv::window_open("Rutvane", kWindowWidth, kWindowHeight, 32, 0, 24, 0, 0);
  if (!g_window) return false;
  rv::FrameSize* f = nullptr;
  for (int i = 0; i < 100 && !f; ++i) {
    rv::window_pump_messages();
    f = rv::frame_begin(g_window);
  }
  const rv::Settings& s = rv::settings();
  return f && rv::gl_caps_start(s.use_shader.selected == 1, s.render_texture.selected);
}

// Riders at the gate, the ground set up as the game does after a reset, the
// HUD's pictures and fonts loaded as start-up does.
bool start_race(int riders, int width, int height) {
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
  setup.riders = riders;
  if (!rv::race_driver_start(setup, nullptr)) return false;
  rv::TerrainRenderConfig config;
  config.render_texture = s.render_texture.selected;
  const rv::DetailValues& d = rv::detail_values();
  config.texture_size = d.ground_texture_size;
  config.level_skip = d.ground_texture_skip;
  config.detail_factor = d.terrain_detail_factor;
  if (!rv::terrain_render_init(rv::terrain(), config, width, height)) return false;
  // The fonts first: the riders' number plates are drawn with them.
  if (!rv::fonts_ready()) rv::fonts_load();
  rv::bike_looks_prepare_all();
  rv::hud_interface_pictures();
  // From just before the drop: the field leaves the gate during the first
  // frames, after the ground's first textures are composed.
  rv::race_driver_run(rv::race_clock().gate_drop_tic - 64);
  g_race = true;
  return true;
}

rv::Vec3 column(const dReal* m, int c) {
  return {float(m[c]), float(m[4 + c]), float(m[8 + c])};
}

rv::Vec3 frame_position(const rv::Rider& r) {
  const dReal* p = dBodyGetPosition(r.bodies[rv::kBodyFrame]);
  return {float(p[0]), float(p[1]), float(p[2])};
}

// The rider farthest back along the field's heading: the one with the most of
// the field ahead of it.
int last_rider() {
  rv::Vec3 heading;
  for (int slot = 0; slot < rv::kSlotCount; ++slot)
    if (const rv::Rider* r = rv::slot_rider(slot); r && r->bodies[rv::kBodyFrame])
      heading = heading + column(dBodyGetRotation(r->bodies[rv::kBodyFrame]), 2) * -1.0f;
  int last = 0;
  float least = 1e30f;
  for (int slot = 0; slot < rv::kSlotCount; ++slot) {
    const rv::Rider* r = rv::slot_rider(slot);
    if (!r || !r->bodies[rv::kBodyFrame]) continue;
    const float along = rv::dot(frame_position(*r), heading);
    if (along < least) {
      least = along;
      last = slot;
    }
  }
  return last;
}

// The game's chase camera behind the watched rider, or its own eyes.
rv::SceneCamera view_camera(int slot, View view, rv::Vec3* chase_direction) {
  const rv::Rider& r = *rv::slot_rider(slot);
  if (view == kFirstPerson) return rv::first_person_camera(r);
  const rv::Settings& s = rv::settings();
  const dBodyID frame = r.bodies[rv::kBodyFrame];
  rv::ChaseFacts f;
  dVector3 c;
  dBodyGetRelPointPos(frame, 0.0f, 2.52f, 0.52f, c);  // the game's default chase centre
  f.centre = {float(c[0]), float(c[1]), float(c[2])};
  f.forward_axis = column(dBodyGetRotation(frame), 2) * -1.0f;
  const dReal* v = dBodyGetLinearVel(frame);
  f.velocity = {float(v[0]), float(v[1]), float(v[2])};
  f.distance = float(s.third_person_distance.value);
  f.height = float(s.third_person_height.value);
  f.fov = float(s.fov.value);
  const rv::ViewCamera vc = rv::chase_view_camera(f, &rv::terrain(), chase_direction);
  rv::SceneCamera cam;
  cam.position = vc.position;
  cam.right = vc.right;
  cam.up = vc.up;
  cam.back = vc.back;
  cam.fov = vc.fov;
  cam.velocity = f.velocity;
  return cam;
}

// How many riders stand inside the camera's view.
int riders_in_view(const rv::SceneCamera& cam, int width, int height) {
  double tx = 0, ty = 0;
  rv::view_half_extents(width, height, cam.fov, &tx, &ty);
  int n = 0;
  for (int slot = 0; slot < rv::kSlotCount; ++slot) {
    const rv::Rider* r = rv::slot_rider(slot);
    if (!r || !r->bodies[rv::kBodyFrame]) continue;
    const rv::Vec3 v = frame_position(*r) - cam.position;
    const rv::FlareProjection f = rv::flare_project(
        {rv::dot(v, cam.right), rv::dot(v, cam.up), rv::dot(v, cam.back)}, float(tx), float(ty));
    n += f.inside;
  }
  return n;
}

// The riding views' HUD of the watched rider, with the facts the game gathers
// for it (frame rate and race time lines on; the frame rate shows a fixed 30,
// so that frames drawn at different speeds can be compared).
void draw_hud(int watched, int width, int height, rv::HudState* state) {
  rv::HudFacts f;
  rv::view_half_extents(width, height, rv::settings().fov.value, &f.tx, &f.ty);
  f.riding_view = true;
  f.watched_slot = watched;
  const rv::RaceClock& c = rv::race_clock();
  const rv::TimingGates& gates = rv::timing_gates();
  f.gates = gates.timing_on() ? &gates : nullptr;
  f.tic = int(c.tic);
  f.gate_drop_tic = int(c.gate_drop_tic);
  f.time_limit = c.time_limit;
  f.laps = c.laps;
  f.finish_lap = c.finish_lap;
  f.running_order = rv::running_order();
  for (int s = 0; s < rv::kSlotCount; ++s) {
    const rv::Rider* r = rv::slot_rider(s);
    rv::RiderTiming* timing = rv::slot_timing(s);
    if (!r || !timing || !r->bodies[rv::kBodyFrame]) continue;
    rv::HudRider h;
    h.slot = s;
    h.kind = rv::slot_kind(s);
    h.number = rv::slot_number(s);
    h.timing = timing;
    h.position = frame_position(*r);
    h.forward = column(dBodyGetRotation(r->bodies[rv::kBodyFrame]), 2) * -1.0f;
    f.riders.push_back(h);
  }
  const rv::Rider& r = *rv::slot_rider(watched);
  f.watched.rpm = float(r.engine_speed * 60.0 / (2 * M_PI));
  f.watched.gear = r.gear;
  f.watched.ground_normal_body = {0, 1, 0};
  f.track_long_name = rv::current_track_long_name();
  f.world_size = rv::terrain().world_size;
  const rv::Settings& s = rv::settings();
  f.lean_indicator = s.setup.lean_indicator.selected == 1;
  f.map_scale = s.map_scale;
  f.draw_fps = f.draw_time = true;
  f.longest_frame_delta = 1 / 30.0;
  rv::HudPictures pictures = rv::hud_interface_pictures();
  pictures.map = rv::texture_get("@rabbithill/map.png");
  f.has_map = pictures.map != 0;
  const rv::HudModel m = rv::hud_compute(f, state);
  rv::hud_draw_riding(m, pictures, f.tx, f.ty);
  rv::hud_draw_overlay(m);
}

void write_frame(const std::string& name, int width, int height) {
  const char* dir = getenv("RV_BENCH_FRAMES");
  if (!dir || !*dir) return;
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 3), flipped(rows.size());
  rv::rgl().PixelStorei(GL_PACK_ALIGNMENT, 1);
  rv::rgl().ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[size_t(height - 1 - y) * stride], &rows[size_t(y) * stride], stride);
  rv::png_write_rgb((std::string(dir) + "/" + name + ".png").c_str(), flipped.data(), width, height);
}

// One frame: the whole scene with the HUD, or the ground alone.
void draw_frame(bool whole, int watched, const rv::SceneCamera& cam, int first_person, int width, int height,
                rv::HudState* hud) {
  if (whole) {
    rv::scene_draw(cam, width, height, first_person);
    draw_hud(watched, width, height, hud);
    rv::host_stage_end("hud");
  } else {
    rv::TerrainProjection p;
    p.width = width;
    p.height = height;
    rv::view_half_extents(width, height, cam.fov, &p.half_w, &p.half_h);
    rv::terrain_draw_scene(rv::terrain(), rv::TerrainCamera{cam.position, cam.forward()}, p);
    rv::host_stage_end("drawterrain");
  }
}

// riders: how many race; whole: the scene, else the ground alone from the
// same camera.
void race_frames(benchmark::State& state, bool whole) {
  const int riders = int(state.range(0));
  const View view = View(state.range(1));
  const int width = int(state.range(2)), height = width * 9 / 16;
  if (!open_window() || !start_race(riders, width, height)) {
    state.SkipWithError("no GL window or no race on Rabbit Hill");
    return;
  }
  const rv::RenderGl& gl = rv::rgl();
  gl.Scissor(0, 0, width, height);
  gl.Enable(GL_SCISSOR_TEST);
  rv::Terrain& t = rv::terrain();
  rv::HudState hud;
  rv::Vec3 chase_direction{0, 0, -1};
  int watched = 0;
  // The first frames after a load compose every ground block: not what racing
  // costs. The field leaves the gate meanwhile and is a second under way when
  // the timing starts.
  for (int i = 0; i < 30; ++i) {
    rv::race_driver_run(6);
    rv::terrain_frame_update(t, 255);
    watched = last_rider();
    const rv::SceneCamera cam = view_camera(watched, view, &chase_direction);
    draw_frame(whole, watched, cam, view == kFirstPerson ? watched : -1, width, height, &hud);
  }
  gl.Finish();
  g_profile = Profile();
  int64_t in_view = 0, frame = 0;
  rv::RenderCounters sum;
  int64_t ground_polygons = 0;
  const std::string name = std::string(whole ? "race" : "ground") + "_" + std::to_string(riders) + "_" +
                           (view == kChase ? "chase" : "fp") + "_" + std::to_string(width);
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    state.PauseTiming();
    rv::race_driver_run(kTicsPerFrame);
    rv::terrain_frame_update(t, 255);
    const rv::SceneCamera cam = view_camera(watched, view, &chase_direction);
    const int first_person = view == kFirstPerson ? watched : -1;
    in_view += riders_in_view(cam, width, height);
    state.ResumeTiming();
    CALLGRIND_TOGGLE_COLLECT;
    draw_frame(whole, watched, cam, first_person, width, height, &hud);
    gl.Finish();
    CALLGRIND_TOGGLE_COLLECT;
    state.PauseTiming();
    const rv::RenderCounters& c = rv::render_counters();
    sum.vertices += c.vertices;
    sum.triangles += c.triangles;
    sum.texture_binds += c.texture_binds;
    sum.program_changes += c.program_changes;
    sum.billboards += c.billboards;
    sum.riders += c.riders;
    sum.statues += c.statues;
    sum.model_draws += c.model_draws;
    ground_polygons += rv::terrain_render_stats().ground_polygons;
    if (frame == 10 || frame == 80 || frame == kFrames - 1)
      write_frame(name + "_" + std::to_string(frame), width, height);
    if (frame % kProfileEvery == 0) {
      profile_start();
      draw_frame(whole, watched, cam, first_person, width, height, &hud);
      g_profile.on = false;
      g_profile.frames++;
    }
    ++frame;
    state.ResumeTiming();
  }
  gl.Disable(GL_SCISSOR_TEST);
  const double n = double(std::max<int64_t>(frame, 1));
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["riders_in_view"] = double(in_view) / n;
  state.counters["ground_polygons"] = double(ground_polygons) / n;
  if (whole) {
    state.counters["vertices"] = double(sum.vertices) / n;
    state.counters["triangles"] = double(sum.triangles) / n;
    state.counters["texture_binds"] = double(sum.texture_binds) / n;
    state.counters["program_changes"] = double(sum.program_changes) / n;
    state.counters["billboards"] = double(sum.billboards) / n;
    state.counters["riders_drawn"] = double(sum.riders) / n;
    state.counters["statues_drawn"] = double(sum.statues) / n;
    state.counters["model_draws"] = double(sum.model_draws) / n;
  }
  for (const auto& [counter, seconds] : g_profile.seconds)
    state.counters[counter] = 1000 * seconds / std::max(g_profile.frames, 1);
}

void BM_RaceFrame(benchmark::State& state) {
  race_frames(state, true);
}
void BM_GroundFrame(benchmark::State& state) {
  race_frames(state, false);
}

// Every repetition of a case starts the same race over, so the scene and the
// bare ground from the same camera see the same frames.
void frame_args(benchmark::internal::Benchmark* b, bool whole) {
  b->ArgNames({"riders", "view", "width"});
  for (int width : {640, 1280})
    for (int view : {kChase, kFirstPerson}) {
      if (whole) b->Args({1, view, width});
      b->Args({40, view, width});
    }
  b->Iterations(kFrames)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RaceFrame)->Apply([](benchmark::internal::Benchmark* b) { frame_args(b, true); });
BENCHMARK(BM_GroundFrame)->Apply([](benchmark::internal::Benchmark* b) { frame_args(b, false); });

}  // namespace

// The host of this program: stage ends feed the profile.
namespace rv {
void host_pump_events() {}
void host_draw_loading_status(const char*) {}
void host_draw_loading_wheel(uint32_t, float) {}
void host_fatal_teardown() {}
void host_stage_end(const char* name) {
  profile_stage(name);
}
}  // namespace rv
