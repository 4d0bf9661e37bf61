#include "frills.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "canvas.h"
#include "font.h"
#include "image_out.h"
#include "sounds.h"

namespace rv::datagen {

extern const char* const kRabbitHillScript;

namespace {

constexpr int kScreenSide = 256;  // the screen's frames (a ".seq" frame holds at most 65536 pixels)

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

bool png(const Image& img, std::string* out, std::string* error) {
  if (png_encode(img, out)) return true;
  *error = "PNG encoding failed";
  return false;
}

// ---- the screen's pictures

const Rgba kPanel = rgb8(16, 20, 26), kRim = rgb8(96, 102, 110), kSteel = rgb8(120, 126, 134);
const Rgba kLit = rgb8(255, 176, 24), kUnlit = rgb8(58, 42, 10);
const Rgba kLabel = rgb8(220, 224, 230);

// A seven-segment digit in a 36 x 64 cell at (x, y): segments a-g lit by the
// bits of mask (a = 1, b = 2, ... g = 64), the others faintly there.
void led_digit(Canvas& c, float x, float y, int mask) {
  const float l = x + 7, r = x + 29, t = y + 6, m = y + 32, b = y + 58, w = 3.2f;
  const Vec2 seg[7][2] = {{{l + 3, t}, {r - 3, t}}, {{r, t + 3}, {r, m - 3}}, {{r, m + 3}, {r, b - 3}},
                          {{l + 3, b}, {r - 3, b}}, {{l, m + 3}, {l, b - 3}}, {{l, t + 3}, {l, m - 3}},
                          {{l + 3, m}, {r - 3, m}}};
  fill(c, {x, y, x + 36, y + 64}, round_box({x + 1, y + 1, x + 35, y + 63}, 3), kPanel);
  for (int s = 0; s < 7; ++s) fill_capsule(c, seg[s][0], seg[s][1], w, (mask >> s) & 1 ? kLit : kUnlit, 0.6f);
}

constexpr int kDigitMasks[12] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x40, 0x00};

void centred(Canvas& c, const Font& f, const std::string& text, float x0, float x1, float baseline,
             TextStyle s) {
  draw_text(c, f, text, (x0 + x1 - text_width(f, text, s)) / 2, baseline, s);
}

// Frame 0: the panel on its truss, with its labels and empty cells.
Image screen_face(const Font& bold) {
  Canvas c(kScreenSide, kScreenSide);
  // Two posts and their braces under the panel.
  for (float x : {46.f, 210.f})
    fill(c, {x - 6, 140, x + 6, 256}, round_box({x - 4, 140, x + 4, 256}, 1), kSteel);
  for (float y : {170.f, 212.f}) {
    fill_capsule(c, {46, y}, {210, y + 30}, 2, kSteel, 0.5f);
    fill_capsule(c, {46, y + 30}, {210, y}, 2, kSteel, 0.5f);
  }
  fill(c, {4, 4, 252, 158}, round_box({5, 5, 251, 157}, 6), kRim);
  fill(c, {8, 8, 248, 154}, round_box({9, 9, 247, 153}, 4), kPanel);
  TextStyle label;
  label.px = 15;
  label.fill = kLabel;
  centred(c, bold, "LEADER", 17, 127, 31, label);
  centred(c, bold, "LAPS TO GO", 150, 240, 31, label);
  for (int i = 0; i < 3; ++i) led_digit(c, 17 + 37.f * i, 40, 0);
  for (int i = 0; i < 2; ++i) led_digit(c, 158 + 37.f * i, 40, 0);
  return c.image(4);
}

// A news strip of 232 x 22 at y: text on a colour.
void news_strip(Canvas& c, const Font& bold, float y, const char* text, Rgba back, Rgba ink, bool chequered) {
  fill(c, {0, y, 232, y + 22}, round_box({0.5f, y + 0.5f, 231.5f, y + 21.5f}, 3), back);
  if (chequered)
    for (int k = 0; k < 58; ++k)
      for (int row = 0; row < 2; ++row)
        if ((k + row) % 2)
          fill(c, {4.f * k, y + 11 * row, 4.f * k + 4, y + 11 * row + 11},
               round_box({4.f * k, y + 11 * row, 4.f * k + 4, y + 11 * row + 11}, 0), rgb8(10, 10, 10));
  TextStyle s;
  s.px = 17;
  s.fill = ink;
  s.outline = chequered ? 2.5f : 0;
  s.outline_colour = rgb8(255, 255, 255);
  s.tracking = 2;
  centred(c, bold, text, 0, 232, y + 17.5f, s);
}

// Frame 1: the digits, a dash and a dark cell, then the news strips.
Image screen_glyphs(const Font& bold) {
  Canvas c(kScreenSide, kScreenSide);
  for (int code = 0; code < 12; ++code) led_digit(c, 36.f * (code % 6), 64.f * (code / 6), kDigitMasks[code]);
  news_strip(c, bold, 128, "GO!", rgb8(20, 150, 60), rgb8(255, 255, 255), false);
  news_strip(c, bold, 152, "FINAL LAP", rgb8(200, 30, 30), rgb8(255, 255, 255), false);
  news_strip(c, bold, 176, "FINISH", rgb8(245, 245, 245), rgb8(200, 20, 20), true);
  news_strip(c, bold, 200, "RIDER DOWN", rgb8(250, 210, 20), rgb8(10, 10, 10), false);
  fill(c, {0, 224, 232, 246}, round_box({0, 224, 232, 246}, 0), kPanel);
  return c.image(4);
}

// The marshal's yellow flag held up on its pole (the pole's foot at the
// bottom middle, where the billboard stands).
Image marshal_flag() {
  Canvas c(64, 64);
  fill_capsule(c, {30, 63}, {30, 4}, 1.6f, rgb8(70, 60, 50), 0.5f);
  std::vector<Vec2> cloth;
  for (int i = 0; i <= 12; ++i) {
    const float u = float(i) / 12;
    cloth.push_back({31 + 30 * u, 5 + 3 * std::sin(u * 5.5f)});
  }
  for (int i = 12; i >= 0; --i) {
    const float u = float(i) / 12;
    cloth.push_back({31 + 30 * u, 27 + 2 * u + 3 * std::sin(u * 5.5f + 0.6f)});
  }
  fill_polygon(c, cloth, rgb8(252, 214, 24), 0.5f);
  return c.image(4);
}

// ---- where things stand

// The spectators by the track, gathered into crowds: a billboard within 45 ft
// of one of a crowd's joins it (they stand 28 ft apart along a straight). The
// crowd nearest `first` comes first.
struct Crowd {
  double x = 0, z = 0;
  std::vector<int> members;
};
std::vector<Crowd> crowds(const Dressing& d, Point2 first) {
  std::vector<Crowd> out;
  for (size_t i = 0; i < d.billboards.size(); ++i) {
    const PlacedBillboard& b = d.billboards[i];
    if (b.texture != "@spectators.png") continue;
    auto near = std::find_if(out.begin(), out.end(), [&](const Crowd& c) {
      return std::any_of(c.members.begin(), c.members.end(), [&](int m) {
        const PlacedBillboard& o = d.billboards[size_t(m)];
        return std::hypot(o.x - b.x, o.z - b.z) < 45;
      });
    });
    if (near == out.end()) near = out.insert(out.end(), Crowd());
    near->members.push_back(int(i));
  }
  for (Crowd& c : out) {
    for (int m : c.members) c.x += d.billboards[size_t(m)].x, c.z += d.billboards[size_t(m)].z;
    c.x /= double(c.members.size());
    c.z /= double(c.members.size());
  }
  std::stable_sort(out.begin(), out.end(), [&](const Crowd& a, const Crowd& b) {
    return std::hypot(a.x - first.x, a.z - first.z) < std::hypot(b.x - first.x, b.z - first.z);
  });
  return out;
}

std::string script_places(const std::vector<PlacedBillboard>& flags, int first_flag,
                          const std::vector<Crowd>& crowd_list, const Dressing& d, const double cheer[3],
                          const double horn[3]) {
  std::string t =
      "// Rabbit Hill: the big screen by the start straight, the marshals' yellow flags,\n"
      "// the crowd and the horn at the gate drop. Made by rutvane-data.\n\n";
  t += format("var SOUND_RATE = %d;\n", kEffectRate);
  t += format("var HORN = [%.2f, %.2f, %.2f];\n", horn[0], horn[1], horn[2]);
  t += format("var CHEER = [%.2f, %.2f, %.2f];\n", cheer[0], cheer[1], cheer[2]);
  t += "var FLAGS = [\n";
  for (size_t i = 0; i < flags.size(); ++i)
    t += format("  {b: %d, x: %.2f, z: %.2f, height: %.2f, size: %.2f},\n", first_flag + int(i), flags[i].x,
                flags[i].z, flags[i].height, flags[i].size);
  t += "];\nvar CROWDS = [\n";
  for (const Crowd& c : crowd_list) {
    t += format("  {x: %.2f, z: %.2f, members: [\n", c.x, c.z);
    for (size_t k = 0; k < c.members.size(); ++k) {
      const PlacedBillboard& b = d.billboards[size_t(c.members[k])];
      t += format("    {b: %d, x: %.2f, z: %.2f, height: %.2f, phase: %.2f},\n", c.members[k], b.x, b.z,
                  b.height, 1.7 * double(k));
    }
    t += "  ]},\n";
  }
  t += "];\n";
  return t;
}

}  // namespace

bool rabbithill_frills(const Course& c, const Dressing& d, TrackFrills* out, std::string* error) {
  *out = TrackFrills();
  Font bold;
  const std::string font = dejavu_font_path("DejaVuSans-Bold.ttf");
  if (font.empty() || !bold.open(font, error)) {
    if (error->empty()) *error = "DejaVuSans-Bold.ttf not found";
    return false;
  }
  const StartGate& g0 = c.gates.front();
  const StartGate& g1 = c.gates.back();
  const Point2 mid{(g0.x + g1.x) / 2, (g0.z + g1.z) / 2};
  const double s_gate = lap_distance_near(c, mid.x, mid.z);
  const int first = int(d.billboards.size());

  // The screen across the straight from the crowd, far enough back to clear
  // the banners, seen by the riders from the gate.
  Point2 p;
  if (beside(c, s_gate + 95, 1, 24, &p))
    out->billboards.push_back({p.x, 0, p.z, 20, 1, "@rabbithill/screen.seq"});
  // A yellow flag in the other hand of every marshal (the marshals' statues
  // stand in the dressing in the flaggers' order).
  std::vector<PlacedBillboard> flags;
  size_t k = 0;
  for (const PlacedStatue& s : d.statues) {
    if (s.model != "@flagger.jm" || k >= d.flaggers.size()) continue;
    const PlacedBillboard& held = d.flaggers[k++].flag;
    flags.push_back({2 * s.x - held.x, 2.6, 2 * s.z - held.z, 5, 1, "@rabbithill/marshal_flag.png"});
  }
  const int first_flag = first + int(out->billboards.size());
  out->billboards.insert(out->billboards.end(), flags.begin(), flags.end());

  const std::vector<Crowd> crowd_list = crowds(d, mid);
  double cheer[3] = {mid.x, g0.y + 6, mid.z};
  if (!crowd_list.empty()) cheer[0] = crowd_list[0].x, cheer[2] = crowd_list[0].z;
  const double horn[3] = {mid.x, g0.y + 8, mid.z};

  std::string face, glyphs, flag;
  if (!png(screen_face(bold), &face, error) || !png(screen_glyphs(bold), &glyphs, error) ||
      !png(marshal_flag(), &flag, error))
    return false;
  out->files.push_back({"screen_face.png", face});
  out->files.push_back({"screen_glyphs.png", glyphs});
  out->files.push_back({"screen.seq",
                        "ANIM1 1 2 1000 1\n0\nPNG @rabbithill/screen_face.png\n"
                        "PNG @rabbithill/screen_glyphs.png\n"});
  out->files.push_back({"marshal_flag.png", flag});
  out->files.push_back(
      {"frills.js", script_places(flags, first_flag, crowd_list, d, cheer, horn) + kRabbitHillScript});
  return true;
}

bool dress_track(const Course& c, Dressing* d, TrackFrills* frills, std::string* error) {
  *d = dress_course(c);
  *frills = TrackFrills();
  if (c.key != "rabbithill") return true;
  if (!rabbithill_frills(c, *d, frills, error)) return false;
  d->billboards.insert(d->billboards.end(), frills->billboards.begin(), frills->billboards.end());
  return true;
}

}  // namespace rv::datagen
