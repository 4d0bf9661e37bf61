#include "track_files.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace rv::datagen {
namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

}  // namespace

HeightSamples quantise_heights(const Course& c) {
  HeightSamples q;
  float lo = *std::min_element(c.heights.begin(), c.heights.end());
  float hi = *std::max_element(c.heights.begin(), c.heights.end());
  // Whole feet with a little headroom: the header's text then holds the range exactly.
  q.min = std::floor(lo) - 1.0;
  q.max = std::ceil(hi) + 1.0;
  q.samples.resize(c.heights.size());
  for (size_t i = 0; i < c.heights.size(); ++i) {
    long v = std::lround((double(c.heights[i]) - q.min) / (q.max - q.min) * 65535.0);
    q.samples[i] = uint16_t(std::clamp(v, 0L, 65535L));
  }
  return q;
}

std::string terrain_hf_bytes(const Course& c, const HeightSamples& q) {
  std::string out = format("%d %f %f %f\n:", c.size_log2, c.spacing, q.min, q.max);
  out.reserve(out.size() + q.samples.size() * 2);
  for (uint16_t v : q.samples) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
  }
  return out;
}

std::string tilemap_bytes(const Course& c) {
  return std::string(c.tiles.begin(), c.tiles.end());
}

std::string tileinfo_text(const std::string& texture_dir, bool sand) {
  // Loose dirt grips less when sliding and digs deep ruts; hard-pack grips well
  // and barely wears; grass is slippery and hardly marks.
  //
  // Erosion at the default strength (--erode 10): 40 riders over three laps
  // leave ruts of 2 to 3 inches in the berms and 3 to 5 on the take-offs (nine
  // in ten of the track's vertices there are dug less), 5 to 10 inches at their
  // deepest, and about a foot where the lines meet before the finish. Digging
  // eases off with depth and stops a foot down in dirt (a few inches in
  // hard-pack and grass), so ruts never become trenches; dirt may be thrown
  // down a take-off's face (min slope -0.8).
  std::string t;
  t += "name dirt\n";
  t += "texture " + texture_dir + "dirt.png\n";
  t += "slip_function 0\n";
  t += "friction 1.15 2\nfriction 1.0 8\nfriction 0.85 20\n";
  t += "roll_resist 6 18 1\n";
  t += "roost count=8 slip_threshold=4 size=0.3 grow=3 drag=0.6 vscale=0.9 randomize=12 "
       "r=120 g=92 b=64 a=255 fade_a=-160\n";
  t += "roost splash=1 count=2 slip_threshold=0 size=0.25 grow=2 drag=1 vscale=0.5 randomize=4 "
       "r=130 g=100 b=70 a=200 fade_a=-200\n";
  t += "erode_depth 1.5\nerode_inner_depth 1.0\nerode_radius 4.0\nerode_min_slope -0.8\n";
  t += "erode_limit 0 1.0 1.0\nerode_limit 0.5 0.6 0.6\nerode_limit 1.0 0 0\n";
  t += "addtile\n";
  t += "name hardpack\n";
  t += "texture " + texture_dir + "hardpack.png\n";
  t += "slip_function 0\n";
  t += "friction 1.2 2\nfriction 1.05 10\nfriction 0.9 24\n";
  t += "roll_resist 5 15 1\n";
  t += "roost count=3 slip_threshold=6 size=0.2 grow=4 drag=0.8 vscale=0.7 randomize=10 "
       "r=150 g=128 b=100 a=200 fade_a=-220\n";
  t += "erode_depth 0.25\nerode_radius 3.0\nerode_limit 0 1.0 1.0\nerode_limit 0.3 0 0\n";
  t += "addtile\n";
  t += "name grass\n";
  t += "texture " + texture_dir + "grass.png\n";
  t += "slip_function 1\n";
  t += "friction 0.8 2\nfriction 0.65 12\n";
  t += "roll_resist 8 22 1\n";
  t += "roost count=2 slip_threshold=5 size=0.3 grow=2 drag=1.2 vscale=0.6 randomize=8 "
       "r=70 g=110 b=50 a=220 fade_a=-200\n";
  t += "erode_depth 0.5\nerode_radius 3.0\nerode_limit 0 1.0 1.0\nerode_limit 0.4 0 0\n";
  t += "addtile\n";
  if (!sand) return t;
  // Sand gives way: less grip when the tyre slides, more drag rolling, a
  // spray of roost and ruts twice as deep as dirt's that only stop a foot and
  // a half down; it slides off steep faces (min slope -0.6).
  t += "name sand\n";
  t += "texture " + texture_dir + "sand.png\n";
  t += "slip_function 0\n";
  t += "friction 1.05 2\nfriction 0.9 8\nfriction 0.75 20\n";
  t += "roll_resist 9 24 1\n";
  t += "roost count=10 slip_threshold=3 size=0.3 grow=3 drag=0.5 vscale=1.0 randomize=14 "
       "r=196 g=170 b=120 a=255 fade_a=-150\n";
  t += "roost splash=1 count=3 slip_threshold=0 size=0.25 grow=2 drag=0.9 vscale=0.6 randomize=5 "
       "r=204 g=178 b=128 a=200 fade_a=-190\n";
  t += "erode_depth 3.0\nerode_inner_depth 2.0\nerode_radius 4.5\nerode_min_slope -0.6\n";
  t += "erode_limit 0 1.0 1.0\nerode_limit 0.75 0.6 0.6\nerode_limit 1.5 0 0\n";
  t += "addtile\n";
  return t;
}

std::string timing_gates_text(const Course& c) {
  std::string t = "startinggate:\n";
  // A gate's y is the height of its statue above the ground: the gates stand on it.
  for (const StartGate& g : c.gates) t += format("[%f %f %f] %f\n", g.x, 0.0, g.z, g.heading);
  t += "checkpoints:\n";
  for (const Checkpoint& p : c.checkpoints)
    t += format("%f [%f %f %f] [%f %f %f]\n", p.radius, p.x, p.y, p.z, p.dx, 0.0, p.dz);
  // The first lap runs from the gate through every checkpoint; later laps the same.
  std::string lap;
  for (size_t i = 0; i < c.checkpoints.size(); ++i) lap += format("%zu ", i);
  t += "firstlap:\n" + lap + "\n";
  t += "normallap:\n" + lap + "\n";
  return t;
}

Light default_light() {
  // Late-morning sun from the south-east, warm; sky fill slightly blue.
  return TrackLook().light;
}

std::string sky_picture_name(const TrackLook& look, const char* face) {
  if (look.sky == "sky") return std::string("@sky-") + face + ".ppm";
  return "@sky/" + look.sky + "-" + face + ".ppm";
}

std::string lighting_text(const TrackLook& look) {
  const Light& l = look.light;
  std::string t;
  t += format("sun_vector [ %f %f %f ]\n", l.sun[0], l.sun[1], l.sun[2]);
  t += format("sun_color [ %f %f %f ]\n", l.sun_color[0], l.sun_color[1], l.sun_color[2]);
  t += format("ambient [ %f %f %f ]\n", l.ambient[0], l.ambient[1], l.ambient[2]);
  t += "global_ambient [ 0.2 0.2 0.22 ]\n";
  t += format("fog [ %g %g %g ] %g\n", look.fog[0], look.fog[1], look.fog[2], look.fog_density);
  for (const char* face : {"n", "e", "s", "w", "u", "env"})
    t += std::string("sky_") + face + " " + sky_picture_name(look, face) + "\n";
  // The sun's lens flare: a glow on the sun, then rings and spots along the
  // line through the middle of the view.
  t += "flare_element [ 0 1 ] [ 1 0.95 0.8 ] 0.3 @flare/glow.png\n";
  t += "flare_element [ 0 0.6 ] [ 0.35 0.45 0.6 ] 0.05 @flare/spot.png\n";
  t += "flare_element [ 0 0.25 ] [ 0.3 0.55 0.35 ] 0.03 @flare/spot.png\n";
  t += "flare_element [ 0 -0.2 ] [ 0.5 0.35 0.2 ] 0.07 @flare/ring.png\n";
  t += "flare_element [ 0 -0.5 ] [ 0.3 0.35 0.65 ] 0.04 @flare/spot.png\n";
  t += "flare_element [ 0 -0.9 ] [ 0.45 0.3 0.5 ] 0.11 @flare/ring.png\n";
  t += format("flare_vector [ %f %f %f ]\n", l.sun[0], l.sun[1], l.sun[2]);
  t += "near_plane 0.25\n";
  t += "far_plane 5000\n";
  return t;
}

std::string cameras_text(const Course& c) {
  // Each checkpoint is watched by its nearest camera.
  std::vector<std::vector<size_t>> watched(c.cameras.size());
  for (size_t i = 0; i < c.checkpoints.size() && !c.cameras.empty(); ++i) {
    size_t best = 0;
    for (size_t j = 1; j < c.cameras.size(); ++j) {
      auto d = [&](size_t k) {
        return std::hypot(c.cameras[k].x - c.checkpoints[i].x, c.cameras[k].z - c.checkpoints[i].z);
      };
      if (d(j) < d(best)) best = j;
    }
    watched[best].push_back(i);
  }
  std::string t;
  for (size_t j = 0; j < c.cameras.size(); ++j) {
    const TrackCamera& cam = c.cameras[j];
    if (!watched[j].empty()) {
      t += "gate";
      for (size_t i : watched[j]) t += format(" %zu", i);
      t += "\n";
    }
    t += "fov 50\n";
    t += format("addcamera %f %f %f\n", cam.x, cam.height_above_ground, cam.z);
  }
  return t;
}

}  // namespace rv::datagen
