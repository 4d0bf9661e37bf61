// The ground's drawing on Rabbit Hill: the mesh for a camera at the start
// (split marking and fan emission, no GL), and whole frames of ground alone at
// 1280 x 720 on Mesa's software renderer with the camera riding along the
// course, for each way of composing the ground textures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/core/ground_textures.h"
#include "render/core/terrain_lod.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/terrain_render.h"
#include "render/textures.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

bool load_rabbit_hill() {
  if (rv::track_loaded()) return true;
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::file_index();
  rv::set_current_track("rabbithill");
  return rv::load_track() == 1;
}

// The course as the riders take it: the normal lap's checkpoints in order.
std::vector<rv::Vec3> course() {
  const rv::TimingGates& g = rv::timing_gates();
  std::vector<rv::Vec3> out;
  for (int i = 0; i < g.normal_lap_length; ++i)
    out.push_back(g.checkpoints[static_cast<size_t>(rv::checkpoint_at(g, g.first_lap_length + i))].centre);
  return out;
}

// A camera behind and above a point `along` feet down the course, looking ahead.
rv::TerrainCamera camera_on_course(const std::vector<rv::Vec3>& path, double along) {
  double total = 0;
  for (size_t i = 0; i < path.size(); ++i) total += rv::length(path[(i + 1) % path.size()] - path[i]);
  along = std::fmod(along, total);
  size_t i = 0;
  for (;; i = (i + 1) % path.size()) {
    const double seg = rv::length(path[(i + 1) % path.size()] - path[i]);
    if (along <= seg) break;
    along -= seg;
  }
  const rv::Vec3 a = path[i], b = path[(i + 1) % path.size()];
  rv::Vec3 dir = b - a;
  dir.y = 0;
  dir = rv::normalized(dir);
  const float f = static_cast<float>(along / std::max(1e-3f, rv::length(b - a)));
  rv::Vec3 p = a * (1 - f) + b * f;
  p.y = rv::terrain_height_at(rv::terrain(), p.x, p.z);
  rv::TerrainCamera cam;
  cam.position = p - dir * 16.0f + rv::Vec3{0, 7, 0};
  cam.forward = rv::normalized(p + dir * 12.0f - cam.position);
  return cam;
}

void BM_GroundMesh(benchmark::State& state) {
  if (!load_rabbit_hill()) {
    state.SkipWithError("no Rabbit Hill in the build's data");
    return;
  }
  rv::Terrain& t = rv::terrain();
  rv::LodGrid grid;
  grid.heights = t.heights.data();
  grid.size_log2 = t.size_log2;
  grid.verts = t.verts;
  grid.spacing = t.spacing;
  grid.world_size = t.world_size;
  grid.min_height = t.min_height;
  grid.max_height = t.max_height;
  rv::LodErrors errors;
  rv::lod_errors_init(errors, grid, 0.125 / 70, t.change_counter);  // the default ground detail
  rv::GroundTexState tex;
  rv::ground_tex_init(tex, t.size_log2, 1, false);
  // Behind the first starting gate, looking down the start straight.
  const rv::Vec3 gate = rv::timing_gates().start_gates.at(0).position;
  const float heading = rv::timing_gates().start_gates.at(0).heading;
  const rv::Vec3 ahead{-std::sin(heading), 0, -std::cos(heading)};
  const rv::Vec3 eye = gate - ahead * 16.0f + rv::Vec3{0, 7, 0};
  const rv::Vec3 fwd = rv::normalized(ahead * 28.0f - rv::Vec3{0, 7, 0});
  rv::ground_tex_follow(tex, rv::ground_camera_cell(eye.x, t.spacing),
                        rv::ground_camera_cell(eye.z, t.spacing));
  rv::ground_tex_jobs(tex);
  const rv::LodTexturing view = rv::ground_tex_view(tex);
  rv::LodSplits splits;
  rv::LodMesh mesh;
  for (auto _ : state) {
    rv::lod_mark_splits(splits, errors, grid, view, eye.x, eye.z);
    rv::lod_emit_fans(mesh, splits, grid, view, {eye.x, eye.y, eye.z, fwd.x, fwd.y, fwd.z});
    benchmark::DoNotOptimize(mesh.verts.data());
  }
  state.counters["vertices"] = static_cast<double>(mesh.vertex_count);
  state.counters["fans"] = static_cast<double>(mesh.fans.size());
}
BENCHMARK(BM_GroundMesh)->Unit(benchmark::kMicrosecond);

rv::Window* g_window = nullptr;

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
  return f && rv::gl_caps_detect();
}

// One frame: the update stage's upkeep, the ground composed and drawn, and the
// driver made to finish it. The camera rides the course 2 ft a frame (60 ft/s
// at 30 frames a second).
void BM_GroundFrame(benchmark::State& state) {
  const int item = static_cast<int>(state.range(0));
  if (!load_rabbit_hill() || !open_window()) {
    state.SkipWithError("no Rabbit Hill or no GL window");
    return;
  }
  rv::Terrain& t = rv::terrain();
  t.render_method = rv::terrain_render_choose(item).method;
  rv::TerrainRenderConfig config;  // the default settings: 64 texels, level skip 1, mipmaps
  config.render_texture = item;
  rv::terrain_render_free();
  if (!rv::terrain_render_init(t, config, kWidth, kHeight)) {
    state.SkipWithError("ground set-up failed");
    return;
  }
  const std::vector<rv::Vec3> path = course();
  rv::TerrainProjection p;
  p.width = kWidth;
  p.height = kHeight;
  p.half_w = std::tan(30.0 * M_PI / 180.0) * kWidth / kHeight * 0.75;
  p.half_h = std::tan(30.0 * M_PI / 180.0) * 0.75;
  // Each repetition rides on from where the last one stopped.
  static double along_by_item[8];
  double& along = along_by_item[item & 7];
  auto frame = [&] {
    rv::terrain_frame_update(t, 255);
    rv::terrain_draw_scene(t, camera_on_course(path, along), p);
    rv::rgl().Finish();
    along += 2.0;
  };
  // The first frames after a load compose every block: not what riding costs.
  for (int i = 0; i < 60; ++i) frame();
  int64_t vertices = 0;
  for (auto _ : state) {
    frame();
    vertices += rv::terrain_render_stats().ground_polygons;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
  state.SetLabel(rv::terrain_render_stats().method == rv::kTerrainSoftware ? "Software"
                 : rv::terrain_render_stats().method == rv::kTerrainCopy   ? "Copy"
                                                                           : "Direct");
  rv::terrain_render_free();
}
// 900 frames are 1800 ft of the course; five repetitions ride a lap and a half.
BENCHMARK(BM_GroundFrame)
    ->Arg(rv::kRenderSoftware)
    ->Arg(rv::kRenderHardwareCopy)
    ->Arg(rv::kRenderHardwareDirect)
    ->Iterations(900)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
