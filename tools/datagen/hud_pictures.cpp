#include "hud_pictures.h"

#include <cmath>
#include <string>

#include "canvas.h"
#include "noise.h"

namespace rv::datagen {
namespace {

constexpr int kSize = 256;

// A point at radius r (in dial units) and angle a (radians clockwise from up).
Vec2 polar(float r, float a) {
  const float c = kSize / 2.f, R = kSize / 2.f - 2;
  return {c + r * R * std::sin(a), c - r * R * std::cos(a)};
}

float rpm_angle(float rpm) {
  return (rpm * 0.000046875f - 0.375f) * 2 * float(M_PI);
}

// An annular sector from angle a0 to a1 between radii r0 and r1 (dial units).
std::vector<Vec2> sector(float r0, float r1, float a0, float a1) {
  std::vector<Vec2> pts;
  const int steps = std::max(2, int(std::abs(a1 - a0) * 40));
  for (int i = 0; i <= steps; ++i) pts.push_back(polar(r1, a0 + (a1 - a0) * float(i) / float(steps)));
  for (int i = steps; i >= 0; --i) pts.push_back(polar(r0, a0 + (a1 - a0) * float(i) / float(steps)));
  return pts;
}

void centred_text(Canvas& c, const Font& f, const std::string& text, float cx, float cy, const TextStyle& s) {
  float w = text_width(f, text, s);
  // Cap height of the bold face is about 0.73 em: centre on it.
  draw_text(c, f, text, cx - w / 2, cy + s.px * 0.365f, s);
}

}  // namespace

Image hud_tachometer(const Font& bold) {
  Canvas c(kSize, kSize);
  const float mid = kSize / 2.f, R = kSize / 2.f - 2;
  // Bezel: brushed metal, lit from above.
  fill(c, {0, 0, float(kSize), float(kSize)}, circle(mid, mid, R),
       linear_gradient({mid, mid - R}, rgb8(228, 230, 234), {mid, mid + R}, rgb8(70, 72, 78)));
  fill(c, {0, 0, float(kSize), float(kSize)}, circle(mid, mid, R * 0.93f),
       linear_gradient({mid, mid - R}, rgb8(40, 42, 46), {mid, mid + R}, rgb8(150, 152, 158)));
  // Face: near black, a touch lighter in the middle.
  fill(c, {0, 0, float(kSize), float(kSize)}, circle(mid, mid, R * 0.9f), [mid, R](float x, float y) {
    float d = std::hypot(x - mid, y - mid) / R;
    return mix(rgb8(34, 36, 40), rgb8(10, 10, 12), clamp01(d / 0.9f));
  });
  // Red zone from 13000 rpm.
  fill_polygon(c, sector(0.74f, 0.86f, rpm_angle(13000), rpm_angle(16000)), rgb8(210, 30, 24));
  // Ticks: long every 1000 rpm, short every 500.
  for (int rpm = 0; rpm <= 16000; rpm += 500) {
    const bool major = rpm % 1000 == 0;
    const float a = rpm_angle(float(rpm));
    const Rgba col = rpm >= 13000 ? rgb8(255, 236, 230) : rgb8(240, 240, 240);
    fill_capsule(c, polar(major ? 0.70f : 0.78f, a), polar(0.86f, a), major ? 2.6f : 1.4f, col);
  }
  // Numerals every 2000 rpm, inside the ticks.
  TextStyle num{22, rgb8(245, 245, 245), 0, {}, 1, 0, 0};
  for (int k = 0; k <= 16; k += 2) {
    Vec2 p = polar(0.56f, rpm_angle(float(k) * 1000));
    if (k >= 14) num.fill = rgb8(255, 90, 70);
    centred_text(c, bold, std::to_string(k), p.x, p.y, num);
  }
  // Gear window: a plain disc the HUD writes the gear into.
  fill_circle(c, mid, mid, R * 0.31f, rgb8(70, 72, 78));
  fill_circle(c, mid, mid, R * 0.29f, rgb8(18, 18, 20));
  TextStyle label{10, rgb8(170, 170, 170), 0, {}, 1, 0, 0};
  centred_text(c, bold, "RPM x1000", mid, mid + R * 0.66f, label);
  // Glass: a soft highlight across the upper half.
  fill(c, {0, 0, float(kSize), mid}, circle(mid, mid - R * 0.35f, R * 0.62f), Rgba{1, 1, 1, 0.06f}, 8);
  return c.image(4);
}

Image hud_shifter(const Font& bold) {
  Canvas c(kSize, kSize);
  const float cell = kSize / 3.f;
  TextStyle digit{64, rgb8(255, 255, 255), 4, rgb8(8, 8, 8), 1, 0, 0};
  for (int g = 0; g < 9; ++g) {
    float cx = (float(g % 3) + 0.5f) * cell, cy = (float(g / 3) + 0.5f) * cell;
    centred_text(c, bold, std::to_string(g + 1), cx, cy, digit);
  }
  return c.image(4);
}

Image hud_pitboard(const Font& bold) {
  Canvas c(kSize, kSize);
  const float top = kSize * 3 / 16.f, bottom = kSize * 7 / 8.f;
  const Box board{1, top + 1, float(kSize) - 1, bottom - 1};
  // Rim, then the white writing surface, slightly worn.
  fill(c, {0, top, float(kSize), bottom}, round_box(board, 14), rgb8(24, 24, 26));
  const Box face{board.x0 + 7, board.y0 + 7, board.x1 - 7, board.y1 - 7};
  fill(c, face, round_box(face, 8), [](float x, float y) {
    double n = fbm(x / 40.0, y / 40.0, 4, 81);
    double speck = hash01(int(x), int(y), 82) < 0.01 ? 0.85 : 1.0;
    float v = float((0.93 + 0.06 * n) * speck);
    return Rgba{v, v, v * 0.98f, 1};
  });
  // Emblem clear of the text: a chequered flag on a short pole.
  const float fx = 20, fy = top + 14, cell = 8;
  fill_capsule(c, {fx - 3, fy}, {fx - 3, fy + 62}, 2, rgb8(60, 60, 64));
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 7; ++col) {
      Box sq{fx + float(col) * cell, fy + float(row) * cell, fx + float(col + 1) * cell,
             fy + float(row + 1) * cell};
      fill(c, {sq.x0 - 1, sq.y0 - 1, sq.x1 + 1, sq.y1 + 1}, round_box(sq, 0),
           (row + col) % 2 ? rgb8(240, 240, 240) : rgb8(16, 16, 16));
    }
  TextStyle name{11, rgb8(200, 40, 30), 0, {}, 1, 0.2f, 0.5f};
  draw_text(c, bold, "RUTVANE", fx + 2, fy + 60, name);
  return c.image(4);
}

}  // namespace rv::datagen
