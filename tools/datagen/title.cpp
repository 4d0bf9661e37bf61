#include "title.h"

#include <cmath>
#include <vector>

#include "canvas.h"
#include "noise.h"
#include "sky.h"

namespace rv::datagen {
namespace {

constexpr float W = kTitleWidth, H = kTitleHeight;
constexpr float kHorizon = 300;

const Rgba kInk = rgb8(22, 18, 16);  // outlines of the rider and bike

// A similarity transform from the bike's side view (feet; u forward, v up) to
// picture pixels.
struct Pose {
  float ox, oy, scale, angle;
  Vec2 operator()(float u, float v) const {
    float c = std::cos(angle), s = std::sin(angle);
    return {ox + scale * (u * c - v * s), oy - scale * (u * s + v * c)};
  }
};

// Paints a shape with a dark rim first: the poster look that keeps the bike
// readable against any background.
void part(Canvas& c, Box b, const Sdf& shape, Rgba colour, float rim = 1.6f) {
  Box grown{b.x0 - rim - 2, b.y0 - rim - 2, b.x1 + rim + 2, b.y1 + rim + 2};
  fill(
      c, grown, [&](float x, float y) { return shape(x, y) - rim; }, kInk);
  fill(c, grown, shape, colour);
}
void part(Canvas& c, Box b, const Sdf& shape, const Paint& paint, float rim = 1.6f) {
  Box grown{b.x0 - rim - 2, b.y0 - rim - 2, b.x1 + rim + 2, b.y1 + rim + 2};
  fill(
      c, grown, [&](float x, float y) { return shape(x, y) - rim; }, kInk);
  fill(c, grown, shape, paint);
}

void limb(Canvas& c, const Pose& p, Vec2 a, Vec2 b, float r, Rgba colour) {
  Vec2 A = p(a.x, a.y), B = p(b.x, b.y);
  part(c, bounds_of({A, B}, r * p.scale), capsule(A, B, r * p.scale), colour);
}

void poly(Canvas& c, const Pose& p, std::vector<Vec2> local, Rgba colour, float rim = 1.6f) {
  for (Vec2& v : local) v = p(v.x, v.y);
  part(c, bounds_of(local, 0), polygon(local), colour, rim);
}

void poly(Canvas& c, const Pose& p, std::vector<Vec2> local, const Paint& paint, float rim = 1.6f) {
  for (Vec2& v : local) v = p(v.x, v.y);
  part(c, bounds_of(local, 0), polygon(local), paint, rim);
}

// A smooth closed outline through the given points (corner-cut twice).
std::vector<Vec2> rounded(std::vector<Vec2> pts, int passes = 2) {
  for (int k = 0; k < passes; ++k) {
    std::vector<Vec2> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
      out.push_back({a.x * 0.75f + b.x * 0.25f, a.y * 0.75f + b.y * 0.25f});
      out.push_back({a.x * 0.25f + b.x * 0.75f, a.y * 0.25f + b.y * 0.75f});
    }
    pts = std::move(out);
  }
  return pts;
}

void wheel(Canvas& c, const Pose& p, float u, float v, float outer, bool disc) {
  const Vec2 m = p(u, v);
  const float s = p.scale, ro = outer * s, ri = (outer - 0.34f) * s;
  const Box b{m.x - ro - 6, m.y - ro - 6, m.x + ro + 6, m.y + ro + 6};
  // Knobs round the tyre.
  for (int k = 0; k < 36; ++k) {
    float a = float(k) * float(M_PI) * 2 / 36 + p.angle;
    Vec2 q{m.x + std::cos(a) * (ro + 1.5f), m.y + std::sin(a) * (ro + 1.5f)};
    fill_circle(c, q.x, q.y, 0.07f * s + 1, kInk);
  }
  part(c, b, circle(m.x, m.y, ro), rgb8(34, 32, 30));
  fill(
      c, b, [=](float x, float y) { return std::abs(sd_circle(x, y, m.x, m.y, ro - 0.09f * s)) - 1.2f; },
      Rgba{1, 1, 1, 0.12f});  // sidewall sheen
  // Rim, spokes and hub.
  fill(
      c, b, [=](float x, float y) { return std::abs(sd_circle(x, y, m.x, m.y, ri)) - 0.045f * s; },
      rgb8(190, 192, 198));
  for (int k = 0; k < 18; ++k) {
    float a = float(k) * float(M_PI) * 2 / 18 + 0.1f;
    Vec2 hub{m.x + std::cos(a) * 0.1f * s, m.y + std::sin(a) * 0.1f * s};
    Vec2 rim{m.x + std::cos(a + 0.35f) * (ri - 1), m.y + std::sin(a + 0.35f) * (ri - 1)};
    fill_capsule(c, hub, rim, 0.6f, rgb8(170, 172, 178));
  }
  if (disc) {
    fill_circle(c, m.x, m.y, 0.34f * s, rgb8(120, 122, 128));
    fill_circle(c, m.x, m.y, 0.30f * s, rgb8(200, 202, 208));
    for (int k = 0; k < 8; ++k) {
      float a = float(k) * float(M_PI) / 4;
      fill_circle(c, m.x + std::cos(a) * 0.22f * s, m.y + std::sin(a) * 0.22f * s, 0.025f * s + 0.5f,
                  rgb8(90, 92, 96));
    }
  }
  fill_circle(c, m.x, m.y, 0.14f * s, rgb8(60, 62, 66));
  fill_circle(c, m.x, m.y, 0.08f * s, rgb8(210, 212, 216));
}

void sky_and_land(Canvas& c) {
  // The sky of the sky box, seen looking south-east with the sun high on the
  // right; the hills are painted here so they sit behind the track.
  for (int y = 0; y < int(kHorizon) + 2; ++y)
    for (int x = 0; x < int(W); ++x) {
      double az = (double(x) / W - 0.5) * 1.6 + 2.2;  // compass angle across the picture
      double elev = (kHorizon - y) / H * 1.1;
      double dx = std::sin(az) * std::cos(elev), dz = -std::cos(az) * std::cos(elev), dy = std::sin(elev);
      double rgb[3];
      sky_colour(dx, std::max(dy, 0.002), dz, rgb);
      c.set(x, y, {float(rgb[0]), float(rgb[1]), float(rgb[2]), 1});
    }
  // Far hills in haze, then nearer green ones.
  auto ridge = [](float x, float base, float amp, uint32_t seed, float scale) {
    return base - amp * float(fbm(x / scale, 0.5, 5, seed));
  };
  for (int x = 0; x < int(W); ++x) {
    float fx = float(x) + 0.5f;
    float far = ridge(fx, kHorizon + 20, 90, 91, 260), near = ridge(fx, kHorizon + 50, 70, 92, 180);
    for (int y = int(far) - 1; y < int(H); ++y) {
      float cov = clamp01(float(y) + 0.5f - far);
      float haze = clamp01((float(y) - far) / 60);
      c.over(x, y, mix(rgb8(128, 150, 170), rgb8(104, 128, 128), haze), cov);
    }
    for (int y = int(near) - 1; y < int(H); ++y) {
      float cov = clamp01(float(y) + 0.5f - near);
      float n = float(fbm(fx / 14.0, y / 14.0, 4, 93));  // tree clumps
      Rgba g = mix(rgb8(58, 96, 52), rgb8(86, 124, 62), n);
      c.over(x, y, mix(g, rgb8(70, 110, 58), clamp01((float(y) - near) / 80)), cov);
    }
  }
}

// The ground seen from the side: a tabletop jump across the picture, its
// take-off face lit, the grass in front, a banner fence and hills behind.
constexpr float kGround = 440;  // the track's level
const std::vector<Vec2>& table_outline() {
  static const std::vector<Vec2> pts = {{60, kGround}, {170, 410},  {300, 356},     {360, 344},  {860, 344},
                                        {920, 352},    {1060, 420}, {1060, H + 10}, {60, H + 10}};
  return pts;
}

Paint dirt(float lo, float hi, float layers) {
  return [lo, hi, layers](float x, float y) {
    float n = float(fbm(x / 16.0, y / 5.0, 5, 95));
    float band = layers * (0.5f + 0.5f * std::sin(y / 5.f + float(fbm(x / 80.0, y / 40.0, 3, 96)) * 6.f));
    float k = lo + (hi - lo) * n - 0.06f * band;
    return Rgba{0.58f * k, 0.42f * k, 0.29f * k, 1};
  };
}

void track(Canvas& c) {
  // A banner fence along the far side, behind the jump.
  static const Rgba colours[] = {rgb8(220, 40, 30), rgb8(245, 245, 245), rgb8(30, 80, 200),
                                 rgb8(250, 200, 20)};
  for (int i = 0; i < 40; ++i) {
    float x0 = float(i) * 28 - 6, y0 = 352 + float(i % 2);
    fill(c, {x0, y0, x0 + 26, y0 + 14}, round_box({x0, y0, x0 + 26, y0 + 12}, 1), colours[(i * 7) % 4]);
  }
  for (int i = 0; i < 41; ++i)
    fill_capsule(c, {float(i) * 28 - 7, 348}, {float(i) * 28 - 7, 370}, 1.2f, rgb8(60, 60, 60));
  // The flat track behind and in front of the jump.
  fill(c, {0, kGround - 60, W, H},
       polygon({{-10, kGround - 56}, {W + 10, kGround - 56}, {W + 10, H + 10}, {-10, H + 10}}),
       dirt(0.9f, 1.1f, 0));
  // The jump: its side in layered dirt, the top surface and the faces catching light.
  const std::vector<Vec2>& table = table_outline();
  fill(c, bounds_of(table, 2), polygon(table), dirt(0.62f, 0.86f, 1));
  for (size_t i = 0; i + 1 < 7; ++i) {
    Vec2 a = table[i], b = table[i + 1];
    bool face = a.y > b.y;  // rising: the take-off face, towards the light
    fill_capsule(c, a, b, face ? 3.f : 2.2f, face ? rgb8(206, 160, 116) : rgb8(176, 132, 96));
  }
  // Grass bank in front, then hay bales on it.
  fill(
      c, {0, 470, W, H}, [](float x, float y) { return y - (478 + 6 * std::sin(x / 70.f)); },
      [](float x, float y) {
        float n = float(fbm(x / 10.0, y / 4.0, 5, 94));
        return mix(rgb8(60, 108, 44), rgb8(104, 150, 66), n);
      });
  for (int i = 0; i < 6; ++i) {
    float x0 = 60 + float(i) * 170, y0 = 462 + float(i % 2) * 4;
    Box b{x0, y0, x0 + 84, y0 + 40};
    fill(c, {b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2}, round_box(b, 7), [](float x, float y) {
      float n = float(fbm(x / 3.0, y / 10.0, 3, 97));
      return mix(rgb8(190, 160, 70), rgb8(232, 206, 112), n);
    });
    for (float k : {12.f, 28.f})
      fill(c, {b.x0, b.y0 + k - 2, b.x1, b.y0 + k + 2},
           round_box({b.x0, b.y0 + k - 1, b.x1, b.y0 + k + 1}, 1), rgb8(150, 40, 30));
  }
}

// Dust and clods thrown off the lip behind the bike.
void roost(Canvas& c) {
  for (int i = 0; i < 70; ++i) {
    float t = float(hash01(i, 1, 98));
    float x = 330 + t * 260 + float(hash01(i, 2, 98)) * 40,
          y = 340 - t * 90 + float(hash01(i, 3, 98) - 0.5) * 50;
    float r = 10 + 26 * (1 - t) * float(hash01(i, 4, 98));
    fill_circle(c, x, y, r, rgb8(176, 140, 104, 0.10f + 0.14f * (1 - t)), r * 0.8f);
  }
  for (int i = 0; i < 40; ++i) {
    float t = float(hash01(i, 5, 98));
    float x = 360 + t * 250, y = 330 - t * 100 + float(hash01(i, 6, 98) - 0.5) * 40;
    fill_circle(c, x, y, 1.5f + 2.5f * float(hash01(i, 7, 98)), rgb8(92, 64, 44));
  }
}

void bike_and_rider(Canvas& c, const Font& bold) {
  // In the air, nose a little up, over the tabletop.
  const Pose p{770, 318, 46, 0.14f};
  const Rgba plastic = rgb8(238, 98, 18), plastic_dark = rgb8(190, 64, 10), white = rgb8(244, 244, 240);
  const Rgba jersey = rgb8(24, 90, 200), jersey_dark = rgb8(16, 60, 150), pants = rgb8(44, 48, 66);
  const Rgba metal = rgb8(186, 190, 198), dark = rgb8(46, 46, 50);
  const Vec2 front{2.39f, 1.09f}, rear{-2.5f, 1.04f}, pivot{-0.58f, 1.6f};

  // Far side first: the far leg and arm, darker.
  limb(c, p, {-0.55f, 3.75f}, {0.3f, 2.8f}, 0.21f, scaled(pants, 0.72f));
  limb(c, p, {0.3f, 2.8f}, {-0.45f, 1.6f}, 0.17f, scaled(pants, 0.72f));
  limb(c, p, {0.3f, 4.95f}, {0.95f, 4.55f}, 0.15f, jersey_dark);
  limb(c, p, {0.95f, 4.55f}, {1.15f, 3.62f}, 0.13f, jersey_dark);

  wheel(c, p, rear.x, rear.y, 1.08f, false);
  wheel(c, p, front.x, front.y, 1.16f, true);

  // Swingarm, shock, engine, exhaust, frame.
  poly(c, p,
       {{pivot.x, pivot.y + 0.16f},
        {rear.x + 0.1f, rear.y + 0.12f},
        {rear.x + 0.1f, rear.y - 0.1f},
        {pivot.x, pivot.y - 0.18f}},
       metal);
  limb(c, p, {-0.85f, 2.65f}, {-1.25f, 1.55f}, 0.11f, rgb8(250, 196, 20));
  poly(c, p, rounded({{-0.55f, 2.35f}, {0.85f, 2.5f}, {1.0f, 1.55f}, {0.45f, 1.05f}, {-0.45f, 1.15f}}),
       linear_gradient(p(0, 2.5f), rgb8(150, 154, 160), p(0, 1.1f), rgb8(70, 72, 78)));
  for (int k = 0; k < 4; ++k) {
    float v = 2.3f - 0.13f * float(k);
    limb(c, p, {0.15f, v}, {0.75f, v + 0.04f}, 0.03f, rgb8(40, 40, 44));
  }
  // Exhaust: the header round the front of the engine, the silencer under the seat.
  limb(c, p, {1.05f, 2.3f}, {1.2f, 1.4f}, 0.11f, rgb8(120, 96, 80));
  limb(c, p, {1.2f, 1.4f}, {0.6f, 0.95f}, 0.11f, rgb8(120, 96, 80));
  limb(c, p, {0.6f, 0.95f}, {-0.6f, 1.05f}, 0.11f, rgb8(140, 120, 100));
  limb(c, p, {-0.6f, 1.05f}, {-1.3f, 2.1f}, 0.12f, rgb8(180, 184, 190));
  limb(c, p, {-1.3f, 2.3f}, {-2.95f, 2.75f}, 0.21f, rgb8(206, 210, 216));
  poly(c, p,
       {{1.45f, 3.05f},
        {1.2f, 3.05f},
        {0.55f, 1.4f},
        {-0.55f, 1.2f},
        {-0.7f, 1.75f},
        {-1.7f, 2.95f},
        {-1.45f, 3.05f},
        {-0.6f, 2.3f},
        {0.2f, 2.55f},
        {0.95f, 2.6f}},
       rgb8(200, 30, 30));
  // Plastics: rear fender and side panel with the number plate, shroud and tank, seat.
  poly(c, p, rounded({{-1.0f, 3.05f}, {-3.45f, 3.45f}, {-3.3f, 3.2f}, {-1.9f, 2.75f}, {-0.9f, 2.6f}}, 1),
       white);
  poly(c, p, rounded({{-0.55f, 3.05f}, {-2.05f, 3.05f}, {-1.75f, 2.25f}, {-0.6f, 2.3f}}, 1), white);
  {
    const Vec2 at = p(-1.5f, 2.42f);
    TextStyle num{p.scale * 0.62f, rgb8(20, 20, 20), 0, {}, 1, 0.1f, 0};
    draw_text(c, bold, "7", at.x, at.y, num);
  }
  poly(c, p,
       rounded({{1.5f, 3.15f}, {0.2f, 3.25f}, {-0.2f, 3.1f}, {0.35f, 2.3f}, {1.1f, 2.15f}, {1.45f, 2.6f}}, 1),
       linear_gradient(p(0.6f, 3.2f), plastic, p(0.6f, 2.2f), plastic_dark));
  poly(c, p, rounded({{0.4f, 3.3f}, {-2.15f, 3.12f}, {-2.1f, 2.98f}, {0.3f, 3.1f}}, 1), rgb8(30, 30, 32));
  // Fork: far leg hidden behind the near one; lowers gold, tubes chrome.
  limb(c, p, {front.x, front.y}, {1.95f, 2.1f}, 0.13f, rgb8(214, 170, 60));
  limb(c, p, {1.95f, 2.1f}, {1.42f, 3.15f}, 0.1f, rgb8(222, 226, 232));
  poly(c, p, {{1.28f, 3.2f}, {1.62f, 3.15f}, {1.58f, 2.95f}, {1.3f, 3.0f}}, dark);
  // Front fender and number plate.
  poly(c, p, rounded({{1.7f, 2.42f}, {3.55f, 2.3f}, {3.6f, 2.2f}, {2.3f, 2.2f}, {1.75f, 2.28f}}, 1), plastic);
  poly(c, p, rounded({{1.58f, 3.35f}, {1.95f, 3.0f}, {1.7f, 2.55f}, {1.45f, 2.9f}}, 1), white);
  // Handlebar.
  limb(c, p, {1.4f, 3.25f}, {1.12f, 3.62f}, 0.06f, rgb8(60, 60, 64));

  // Rider in the attack position: legs, body, near arm, helmet.
  limb(c, p, {-0.55f, 3.75f}, {0.3f, 2.75f}, 0.23f, pants);
  limb(c, p, {0.3f, 2.75f}, {-0.5f, 1.6f}, 0.19f, pants);
  limb(c, p, {0.18f, 2.95f}, {0.36f, 2.45f}, 0.1f, white);  // knee guard
  poly(c, p,
       rounded(
           {{-0.1f, 2.05f}, {-0.25f, 1.4f}, {-0.95f, 1.28f}, {-0.95f, 1.5f}, {-0.55f, 1.7f}, {-0.5f, 2.05f}},
           1),
       white);                                                                               // boot
  fill(c, {0, 0, W, H}, capsule(p(-0.2f, 1.62f), p(-0.85f, 1.4f), 1.2f), rgb8(40, 40, 44));  // boot strap
  poly(c, p, rounded({{-0.95f, 3.95f}, {-0.25f, 3.45f}, {0.65f, 4.7f}, {0.45f, 5.3f}, {-0.1f, 5.2f}}, 1),
       linear_gradient(p(0, 5.2f), jersey, p(0, 3.6f), jersey_dark));
  limb(c, p, {-0.55f, 4.4f}, {0.4f, 5.15f}, 0.05f, white);  // jersey stripe
  limb(c, p, {0.3f, 4.95f}, {0.95f, 4.5f}, 0.16f, jersey);
  limb(c, p, {0.95f, 4.5f}, {1.15f, 3.62f}, 0.14f, jersey);
  fill(c, {0, 0, W, H}, circle(p(1.15f, 3.62f).x, p(1.15f, 3.62f).y, 0.13f * p.scale),
       rgb8(30, 30, 32));  // glove
  // Helmet: shell, peak, chin bar, goggles.
  const Vec2 h = p(0.78f, 5.55f);
  part(c, {h.x - 30, h.y - 30, h.x + 30, h.y + 30}, circle(h.x, h.y, 0.46f * p.scale),
       linear_gradient({h.x, h.y - 16}, rgb8(250, 250, 250), {h.x, h.y + 16}, rgb8(200, 200, 204)));
  poly(c, p, {{0.6f, 5.98f}, {1.55f, 5.85f}, {1.45f, 5.7f}, {0.85f, 5.75f}}, plastic);
  poly(c, p, rounded({{1.0f, 5.35f}, {1.42f, 5.2f}, {1.3f, 4.95f}, {0.78f, 5.08f}}, 1), plastic);
  poly(c, p, {{0.92f, 5.62f}, {1.25f, 5.55f}, {1.2f, 5.35f}, {0.9f, 5.4f}}, rgb8(250, 180, 40));
  limb(c, p, {0.92f, 5.5f}, {0.4f, 5.52f}, 0.05f, rgb8(30, 30, 32));
}

void title_text(Canvas& c, const Font& bold) {
  TextStyle shadow{118, rgb8(0, 0, 0, 0.35f), 10, rgb8(0, 0, 0, 0.35f), 1, 0.2f, 2};
  TextStyle name{118, rgb8(255, 255, 255), 7, rgb8(20, 16, 14), 1, 0.2f, 2};
  const std::string text = "RUTVANE";
  const float w = text_width(bold, text, name);
  const float x = 34, y = 128;
  draw_text(c, bold, text, x + 7, y + 7, shadow);
  // Orange fill fading to yellow, painted into the letters' shape: draw white,
  // then tint the white pixels.
  Canvas letters{int(W), int(H)};
  draw_text(letters, bold, text, x, y, name);
  for (int yy = 0; yy < int(H); ++yy)
    for (int xx = 0; xx < int(W); ++xx) {
      Rgba l = letters.get(xx, yy);
      if (l.a <= 0) continue;
      float t = clamp01((float(yy) - (y - 90)) / 100);
      Rgba tint = mix(rgb8(255, 214, 40), rgb8(240, 80, 16), t);
      Rgba out{l.r * tint.r, l.g * tint.g, l.b * tint.b, l.a};
      c.over(xx, yy, out, 1);
    }
  TextStyle sub{30, rgb8(255, 255, 255), 4, rgb8(20, 16, 14), 1, 0.2f, 9};
  const std::string tag = "MOTOCROSS";
  draw_text(c, bold, tag, x + w - text_width(bold, tag, sub) - 8, y + 44, sub);
}

}  // namespace

Image title_picture(const Font& bold) {
  Canvas c(int(W), int(H), rgb8(0, 0, 0));
  sky_and_land(c);
  track(c);
  roost(c);
  bike_and_rider(c, bold);
  title_text(c, bold);
  // Gentle vignette draws the eye to the middle.
  for (int y = 0; y < int(H); ++y)
    for (int x = 0; x < int(W); ++x) {
      float dx = (float(x) / W - 0.5f) * 1.6f, dy = (float(y) / H - 0.5f);
      c.over(x, y, rgb8(0, 0, 0), clamp01((dx * dx + dy * dy - 0.28f) * 0.5f));
    }
  return c.image(3);
}

}  // namespace rv::datagen
