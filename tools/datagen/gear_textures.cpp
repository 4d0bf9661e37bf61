#include "gear_textures.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "bike/bike_model.h"
#include "canvas.h"
#include "noise.h"

namespace rv::datagen {
namespace {

struct Scheme {
  Rgba main, dark, accent, frame;
  Rgba plate_bg, plate_fg;
};

// The maker's colours by the set name's letters; the alternative looks swap in
// other colours so robots stand out from the default bikes.
Scheme scheme(const std::string& set, int variant) {
  auto starts = [&](const char* p) { return set.rfind(p, 0) == 0; };
  std::string maker = set;
  if (starts("rs50")) maker = set.substr(4);
  Scheme s;
  if (maker.rfind("cr", 0) == 0)
    s = {rgb8(214, 28, 28), rgb8(150, 16, 16), rgb8(250, 250, 250),
         rgb8(200, 30, 34), rgb8(214, 28, 28), rgb8(255, 255, 255)};
  else if (maker.rfind("kx", 0) == 0)
    s = {rgb8(110, 200, 30), rgb8(60, 130, 20),  rgb8(20, 20, 20),
         rgb8(40, 44, 48),   rgb8(110, 200, 30), rgb8(0, 0, 0)};
  else if (maker.rfind("rm", 0) == 0)
    s = {rgb8(250, 214, 20), rgb8(200, 160, 10), rgb8(30, 60, 170),
         rgb8(70, 74, 82),   rgb8(250, 214, 20), rgb8(0, 0, 0)};
  else if (maker.rfind("yz", 0) == 0)
    s = {rgb8(20, 70, 190), rgb8(10, 40, 120), rgb8(250, 250, 250),
         rgb8(30, 50, 130), rgb8(20, 70, 190), rgb8(255, 255, 255)};
  else if (maker.rfind("fc", 0) == 0)
    s = {rgb8(244, 244, 244), rgb8(190, 192, 196), rgb8(20, 50, 150),
         rgb8(20, 50, 150),   rgb8(255, 255, 255), rgb8(20, 50, 150)};
  else
    s = {rgb8(250, 110, 10), rgb8(190, 70, 0),    rgb8(20, 20, 24),
         rgb8(240, 100, 10), rgb8(255, 255, 255), rgb8(0, 0, 0)};
  if (variant == 1) s.accent = rgb8(20, 20, 24), s.dark = rgb8(240, 240, 240);
  if (variant == 2) s.accent = rgb8(250, 200, 20), s.main = scaled(s.main, 0.8f);
  return s;
}

uint32_t name_seed(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
  return h;
}

Paint metal(Rgba base, float grain, uint32_t seed) {
  return [=](float x, float y) {
    float n = float(fbm(x / 64.0, y / 2.0, 3, seed)) - 0.5f;  // brushed along u
    return scaled(base, 1 + grain * n);
  };
}

Box band(float v0, float v1, float u0 = 0, float u1 = 1, int size = 512) {
  return {u0 * float(size), v0 * float(size), u1 * float(size), v1 * float(size)};
}

void fill_box(Canvas& c, Box b, const Paint& p) {
  fill(c, b, round_box(b, 0), p);
}
void fill_box(Canvas& c, Box b, Rgba colour) {
  fill(c, b, round_box(b, 0), colour);
}

// Flat normal (0, 0, 1), packed.
constexpr Rgba kFlatNormal{0.5f, 0.5f, 1.f, 1.f};

Rgba packed_normal(float nx, float ny) {
  float nz = std::sqrt(std::max(0.f, 1 - nx * nx - ny * ny));
  return {nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, nz * 0.5f + 0.5f, 1};
}

// Specular colour k (grey) and exponent e.
Rgba specular(float k, float exponent) {
  return {k, k, k, clamp01(exponent / 128.f)};
}

}  // namespace

std::vector<std::string> bike_texture_sets() {
  std::vector<std::string> sets;
  std::set<std::string> seen;
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i) {
    std::string name = rows[i].bike_texture;  // "@<set>.png"
    if (name.size() < 6 || name[0] != '@') continue;
    name = name.substr(1, name.size() - 5);
    if (seen.insert(name).second) sets.push_back(name);
  }
  return sets;
}

std::string bike_texture_info(const std::string& set, int variant) {
  const Scheme s = scheme(set, variant);
  char buf[160];
  std::snprintf(buf, sizeof buf, "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]",
                s.plate_bg.r, s.plate_bg.g, s.plate_bg.b, s.plate_fg.r, s.plate_fg.g, s.plate_fg.b);
  return buf;
}

Image bike_texture(const std::string& set, int variant, const Font& bold) {
  const Scheme s = scheme(set, variant);
  const uint32_t seed = name_seed(set) + uint32_t(variant) * 7919u;
  Canvas c(512, 512);
  // Plastics: glossy maker colour with a two-tone swoosh and pin stripes; the
  // graphics differ from set to set.
  fill_box(c, band(0, 0.5f), linear_gradient({0, 0}, s.main, {0, 256}, scaled(s.main, 0.86f)));
  const float tilt = float(hash01(int(seed % 997), 1, 3) - 0.5) * 80;
  const float height = 90 + 60 * float(hash01(int(seed % 991), 2, 3));
  for (int half = 0; half < 2; ++half) {
    float x0 = float(half) * 256;
    std::vector<Vec2> swoosh{{x0, height + tilt},
                             {x0 + 256, height - tilt},
                             {x0 + 256, height - tilt + 60},
                             {x0, height + tilt + 30}};
    fill(c, {x0, 0, x0 + 256, 256}, polygon(swoosh), s.dark);
    fill(c, {x0, 0, x0 + 256, 256}, capsule({x0 - 10, height + tilt - 10}, {x0 + 266, height - tilt - 10}, 5),
         s.accent);
  }
  // A badge on the shrouds: the game's name, as the shrouds carry it.
  TextStyle badge{38, s.accent, 3, scaled(s.dark, 0.5f), 1, 0.22f, 1};
  draw_text(c, bold, "RUTVANE", 290, 64, badge);
  // Frame.
  fill_box(c, band(0.5f, 0.625f), [s](float, float y) {
    float t = (y - 256) / 64;
    return scaled(s.frame, 0.75f + 0.5f * std::sin(t * float(M_PI)));  // round tube highlight
  });
  // Seat: grippy cover, coloured top band.
  fill_box(c, band(0.625f, 0.75f), [](float x, float y) {
    float n = float(hash01(int(x) / 2, int(y) / 2, 5)) * 0.06f;
    return Rgba{0.09f + n, 0.09f + n, 0.1f + n, 1};
  });
  fill_box(c, band(0.625f, 0.64f), s.main);
  // Engine castings.
  fill_box(c, band(0.75f, 0.875f, 0, 0.5f), metal(rgb8(178, 180, 186), 0.2f, 7));
  fill_box(c, band(0.75f, 0.875f, 0.5f, 1), [](float, float y) {
    bool fin = int(y) % 8 < 4;
    return fin ? rgb8(70, 72, 78) : rgb8(40, 42, 46);
  });
  // Exhaust, rubber, fork lowers, chain.
  fill_box(c, band(0.875f, 1, 0, 0.25f), metal(rgb8(210, 212, 218), 0.25f, 8));
  fill_box(c, band(0.875f, 1, 0.25f, 0.5f), rgb8(22, 22, 24));
  fill_box(c, band(0.875f, 1, 0.5f, 0.75f), metal(rgb8(214, 168, 56), 0.2f, 9));
  fill_box(c, band(0.875f, 1, 0.75f, 1),
           [](float x, float) { return int(x) % 6 < 3 ? rgb8(90, 90, 96) : rgb8(40, 40, 44); });
  return c.image(3);
}

Image bike_normal_map() {
  Canvas c(512, 512, kFlatNormal);
  // Pin stripe edges and the seat's grip pattern stand out; fins ripple.
  fill_box(c, band(0.625f, 0.75f), [](float x, float y) {
    float a = float(x) * 0.8f, b = float(y) * 0.8f;
    return packed_normal(0.25f * std::sin(a), 0.25f * std::sin(b));
  });
  fill_box(c, band(0.75f, 0.875f, 0.5f, 1),
           [](float, float y) { return packed_normal(0, 0.6f * std::sin(float(y) * float(M_PI) / 4)); });
  fill_box(c, band(0.875f, 1, 0.75f, 1),
           [](float x, float) { return packed_normal(0.5f * std::sin(float(x) * float(M_PI) / 3), 0); });
  return c.image(3);
}

Image bike_specular_map() {
  Canvas c(512, 512);
  fill_box(c, band(0, 0.5f), specular(0.55f, 48));       // glossy plastic
  fill_box(c, band(0.5f, 0.625f), specular(0.7f, 64));   // painted frame
  fill_box(c, band(0.625f, 0.75f), specular(0.04f, 6));  // seat
  fill_box(c, band(0.75f, 0.875f), specular(0.45f, 24));
  fill_box(c, band(0.875f, 1, 0, 0.25f), specular(1.0f, 100));
  fill_box(c, band(0.875f, 1, 0.25f, 0.5f), specular(0.05f, 8));
  fill_box(c, band(0.875f, 1, 0.5f, 0.75f), Rgba{0.8f, 0.65f, 0.3f, 60 / 128.f});
  fill_box(c, band(0.875f, 1, 0.75f, 1), specular(0.3f, 16));
  return c.image(4);
}

Image wheels_texture(int variant) {
  const int n = 256;
  Canvas c(n, n);
  // Tread: rows of staggered knobs round the circumference.
  fill_box(c, band(0, 0.375f, 0, 1, n), rgb8(30, 29, 28));
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 16; ++k) {
      float x = (float(k) + (row % 2 ? 0.5f : 0)) * 16, y = 12 + float(row) * 22;
      Box b{x + 2, y, x + 12, y + 14};
      fill(c, {b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2}, round_box(b, 3), rgb8(52, 50, 48));
    }
  // Sidewall with a lettered band.
  fill_box(c, band(0.375f, 0.5f, 0, 1, n), rgb8(36, 35, 34));
  fill_box(c, band(0.43f, 0.445f, 0, 1, n), rgb8(70, 68, 66));
  // Rim, hub, disc.
  const Rgba rim = variant == 1 ? rgb8(212, 168, 40) : variant == 2 ? rgb8(40, 80, 200) : rgb8(28, 28, 30);
  fill_box(c, band(0.5f, 1, 0, 0.5f, n), metal(rim, 0.2f, 11));
  fill_box(c, band(0.5f, 1, 0.5f, 0.75f, n), metal(rgb8(170, 172, 178), 0.2f, 12));
  fill_box(c, band(0.5f, 1, 0.75f, 1, n), [](float x, float y) {
    bool hole = (int(x) % 12 < 4) && (int(y) % 12 < 4);
    return hole ? rgb8(60, 62, 66) : rgb8(196, 198, 204);
  });
  return c.image(3);
}

Image wheels_normal_map() {
  const int n = 256;
  Canvas c(n, n, kFlatNormal);
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 16; ++k) {
      float x = (float(k) + (row % 2 ? 0.5f : 0)) * 16, y = 12 + float(row) * 22;
      Box b{x + 2, y, x + 12, y + 14};
      // Bevelled knob: normals lean outwards at the edges.
      fill(c, {b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2}, round_box(b, 3), [b](float px, float py) {
        float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        float dx = (px - cx) / ((b.x1 - b.x0) / 2), dy = (py - cy) / ((b.y1 - b.y0) / 2);
        return packed_normal(0.5f * std::clamp(dx, -1.f, 1.f), -0.5f * std::clamp(dy, -1.f, 1.f));
      });
    }
  return c.image(3);
}

Image wheels_specular_map() {
  const int n = 256;
  Canvas c(n, n);
  fill_box(c, band(0, 0.5f, 0, 1, n), specular(0.06f, 6));
  fill_box(c, band(0.5f, 1, 0, 0.5f, n), specular(0.8f, 64));
  fill_box(c, band(0.5f, 1, 0.5f, 1, n), specular(0.6f, 40));
  return c.image(4);
}

Image rider_body_texture(int variant, const Font& bold) {
  struct Kit {
    Rgba jersey, trim, pants, boots;
  };
  static const Kit kits[] = {
      {rgb8(24, 90, 200), rgb8(250, 250, 250), rgb8(44, 48, 66), rgb8(240, 240, 240)},
      {rgb8(210, 30, 30), rgb8(20, 20, 20), rgb8(24, 24, 26), rgb8(30, 30, 32)},
      {rgb8(40, 170, 60), rgb8(250, 250, 250), rgb8(236, 236, 232), rgb8(240, 240, 240)},
      {rgb8(250, 200, 20), rgb8(20, 20, 20), rgb8(30, 30, 34), rgb8(250, 200, 20)},
  };
  const Kit& k = kits[std::clamp(variant, 0, 3)];
  Canvas c(512, 512);
  auto cloth = [](Rgba base, uint32_t seed) {
    return [=](float x, float y) {
      float weave = ((int(x) + int(y)) % 4 < 2) ? 0.03f : -0.03f;
      return scaled(base, 1 + weave + 0.1f * float(fbm(x / 50.0, y / 50.0, 3, seed) - 0.5));
    };
  };
  fill_box(c, band(0, 0.5f), cloth(k.jersey, 21));
  // Shoulder panels and a chest stripe in the trim colour; the back carries the name.
  fill_box(c, band(0, 0.08f, 0, 0.75f), k.trim);
  fill_box(c, band(0.22f, 0.26f, 0, 0.5f), k.trim);
  fill_box(c, band(0.3f, 0.5f, 0.75f, 1), k.trim);  // cuffs
  TextStyle name{30, k.trim, 2, scaled(k.jersey, 0.5f), 1, 0.15f, 2};
  draw_text(c, bold, "RUTVANE", 272, 90, name);
  fill_box(c, band(0.5f, 0.875f), cloth(k.pants, 22));
  fill_box(c, band(0.5f, 0.875f, 0.75f, 1), rgb8(240, 240, 236));  // knee guards
  fill_box(c, band(0.56f, 0.6f, 0, 0.5f), k.trim);
  fill_box(c, band(0.875f, 1, 0, 0.5f), k.boots);
  fill_box(c, band(0.95f, 0.965f, 0, 0.5f), rgb8(60, 60, 64));  // buckles
  fill_box(c, band(0.875f, 1, 0.5f, 0.75f), scaled(k.jersey, 0.6f));
  fill_box(c, band(0.875f, 1, 0.75f, 1), rgb8(30, 30, 32));
  return c.image(3);
}

Image rider_head_texture(int variant) {
  struct Lid {
    Rgba shell, stripe, peak;
  };
  static const Lid lids[] = {
      {rgb8(248, 248, 248), rgb8(240, 100, 16), rgb8(240, 100, 16)},
      {rgb8(20, 20, 22), rgb8(210, 30, 30), rgb8(210, 30, 30)},
      {rgb8(30, 80, 200), rgb8(250, 250, 250), rgb8(250, 200, 20)},
      {rgb8(250, 200, 20), rgb8(20, 20, 22), rgb8(20, 20, 22)},
  };
  const Lid& l = lids[std::clamp(variant, 0, 3)];
  const int n = 256;
  Canvas c(n, n);
  fill_box(c, band(0, 0.75f, 0, 1, n), linear_gradient({0, 0}, l.shell, {0, 192}, scaled(l.shell, 0.85f)));
  // A centre stripe over the top from front to back and two side flashes.
  fill_box(c, band(0, 0.75f, 0.45f, 0.55f, n), l.stripe);
  for (float u : {0.2f, 0.8f}) fill_circle(c, u * n, 110, 22, l.stripe);
  fill_box(c, band(0.75f, 0.875f, 0, 1, n), l.peak);
  fill_box(c, band(0.875f, 1, 0, 0.5f, n),
           linear_gradient({0, 224}, rgb8(250, 190, 60), {128, 256}, rgb8(200, 60, 120)));
  fill_box(c, band(0.875f, 1, 0.5f, 1, n),
           [l](float x, float) { return int(x) % 16 < 8 ? l.stripe : rgb8(20, 20, 22); });
  return c.image(3);
}

}  // namespace rv::datagen
