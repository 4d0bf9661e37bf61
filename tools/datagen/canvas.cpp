/*
 * Keeps an RGBA float canvas in premultiplied form and draws antialiased shapes onto it. Shapes
 * are signed distance functions, negative inside. `fill` samples each pixel centre in a box and
 * turns the distance into coverage. `over` then composites that coverage source-over. The shape
 * helpers wrap the distance functions as closures and pad their boxes so the soft edge is not
 * clipped. `image` unpremultiplies the pixels and quantises them to bytes.
 */
#include "canvas.h"

#include <cmath>

namespace rv::datagen {

Rgba mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
Rgba scaled(Rgba c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}
Rgba with_alpha(Rgba c, float a) {
  c.a = a;
  return c;
}

// Each pixel is stored as colour times alpha, plus alpha, which lets `over` blend without
// dividing.
Canvas::Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(size_t(w) * size_t(h) * 4) {
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    px_[i * 4 + 0] = fill.r * fill.a;
    px_[i * 4 + 1] = fill.g * fill.a;
    px_[i * 4 + 2] = fill.b * fill.a;
    px_[i * 4 + 3] = fill.a;
  }
}

Rgba Canvas::get(int x, int y) const {
  const float* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
  // Zero alpha has no recoverable colour, so transparent black is returned instead of dividing by
  // zero.
  if (p[3] <= 0) return {0, 0, 0, 0};
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// Unlike `over`, there is no bounds check, so x and y must lie inside the canvas.
void Canvas::set(int x, int y, Rgba c) {
  float* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
  p[0] = c.r * c.a, p[1] = c.g * c.a, p[2] = c.b * c.a, p[3] = c.a;
}

// Premultiplied source-over: with a = 0.5 and red painted onto opaque black, r becomes 0.5 and
// alpha becomes 0.5 + 1 × 0.5 = 1. Pixels outside the canvas and zero coverage are ignored.
void Canvas::over(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  float a = c.a * coverage;
  if (a <= 0) return;
  float* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
  float k = 1 - a;
  p[0] = c.r * a + p[0] * k;
  p[1] = c.g * a + p[1] * k;
  p[2] = c.b * a + p[2] * k;
  p[3] = a + p[3] * k;
}

Image Canvas::image(int channels) const {
  Image img(w_, h_, channels);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Rgba c = get(x, y);
      uint8_t* d = img.at(x, y);
      // Clamps to [0,1] and rounds, so 0.5 becomes lround(127.5) = 128.
      auto byte = [](float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); };
      d[0] = byte(c.r), d[1] = byte(c.g), d[2] = byte(c.b);
      // With any channel count other than 4, only RGB is written.
      if (channels == 4) d[3] = byte(c.a);
    }
  return img;
}

void fill(Canvas& c, Box b, const Sdf& shape, const Paint& paint, float soft) {
  int x0 = std::max(0, int(std::floor(b.x0))), y0 = std::max(0, int(std::floor(b.y0)));
  // The end is exclusive, so one pixel is added after the ceiling to keep the box's far edge. Both
  // ends are clipped to the canvas.
  int x1 = std::min(c.width(), int(std::ceil(b.x1)) + 1), y1 = std::min(c.height(), int(std::ceil(b.y1)) + 1);
  const float width = 1 + soft;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float px = float(x) + 0.5f, py = float(y) + 0.5f;
      float d = shape(px, py);
      // A pixel centre on the edge (d = 0) gets half coverage. With soft = 0, d = -0.5 gives full
      // coverage and d = 0.5 gives none. A larger soft widens the ramp.
      float cov = clamp01(0.5f - d / width);
      if (cov > 0) c.over(x, y, paint(px, py), cov);
    }
}

void fill(Canvas& c, Box b, const Sdf& shape, Rgba colour, float soft) {
  fill(
      c, b, shape, [colour](float, float) { return colour; }, soft);
}

void fill_all(Canvas& c, const Paint& paint) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) c.over(x, y, paint(float(x) + 0.5f, float(y) + 0.5f), 1);
}

float sd_circle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}

float sd_capsule(float x, float y, Vec2 a, Vec2 b, float r) {
  float px = x - a.x, py = y - a.y, bx = b.x - a.x, by = b.y - a.y;
  float len2 = bx * bx + by * by;
  // Projects the point onto the segment and clamps it. A zero-length segment becomes a circle
  // around a.
  float t = len2 > 0 ? clamp01((px * bx + py * by) / len2) : 0;
  return std::hypot(px - bx * t, py - by * t) - r;
}

float sd_round_box(float x, float y, Box b, float radius) {
  float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  // The half-extents shrink by the radius, and the radius is subtracted back at the end, which
  // rounds the corners.
  float hx = (b.x1 - b.x0) / 2 - radius, hy = (b.y1 - b.y0) / 2 - radius;
  float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

float sd_polygon(float x, float y, const std::vector<Vec2>& v) {
  const size_t n = v.size();
  // With fewer than three vertices the point counts as far outside, so nothing gets filled.
  if (n < 3) return 1e9f;
  float d2 = 1e30f;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
    float wx = x - v[i].x, wy = y - v[i].y;
    float len2 = ex * ex + ey * ey;
    float t = len2 > 0 ? clamp01((wx * ex + wy * ey) / len2) : 0;
    float dx = wx - ex * t, dy = wy - ey * t;
    d2 = std::min(d2, dx * dx + dy * dy);
    // Even-odd ray crossing decides inside, which sets the sign. The distance is to the nearest
    // edge.
    if ((v[i].y > y) != (v[j].y > y) && x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  float d = std::sqrt(d2);
  return inside ? -d : d;
}

Box bounds_of(const std::vector<Vec2>& pts, float margin) {
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const Vec2& p : pts) {
    b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
  }
  return {b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

Sdf circle(float cx, float cy, float r) {
  return [=](float x, float y) { return sd_circle(x, y, cx, cy, r); };
}
Sdf capsule(Vec2 a, Vec2 b, float r) {
  return [=](float x, float y) { return sd_capsule(x, y, a, b, r); };
}
Sdf round_box(Box b, float radius) {
  return [=](float x, float y) { return sd_round_box(x, y, b, radius); };
}
Sdf polygon(std::vector<Vec2> pts) {
  return [pts = std::move(pts)](float x, float y) { return sd_polygon(x, y, pts); };
}
Sdf outline(Sdf shape, float half_width) {
  return
      [shape = std::move(shape), half_width](float x, float y) { return std::abs(shape(x, y)) - half_width; };
}

void fill_circle(Canvas& c, float cx, float cy, float r, Rgba colour, float soft) {
  // The margin covers the radius, the soft ramp and rounding, so the edge band stays inside the
  // sampled box.
  float m = r + 2 + soft;
  fill(c, {cx - m, cy - m, cx + m, cy + m}, circle(cx, cy, r), colour, soft);
}

void fill_capsule(Canvas& c, Vec2 a, Vec2 b, float r, Rgba colour, float soft) {
  fill(c, bounds_of({a, b}, r + 2 + soft), capsule(a, b, r), colour, soft);
}

void fill_polygon(Canvas& c, const std::vector<Vec2>& pts, Rgba colour, float soft) {
  fill(c, bounds_of(pts, 2 + soft), polygon(pts), colour, soft);
}

Paint linear_gradient(Vec2 p, Rgba a, Vec2 q, Rgba b) {
  float dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
  return [=](float x, float y) {
    // t is the fraction of the point's projection along p→q, clamped, so colours hold flat beyond
    // both ends.
    float t = len2 > 0 ? clamp01(((x - p.x) * dx + (y - p.y) * dy) / len2) : 0;
    return mix(a, b, t);
  };
}

// Appends steps points of a quadratic curve from t = 1/steps to t = 1, leaving out p0 so chained
// curves do not repeat their shared endpoint.
void bezier(std::vector<Vec2>* out, Vec2 p0, Vec2 p1, Vec2 p2, int steps) {
  for (int i = 1; i <= steps; ++i) {
    float t = float(i) / float(steps), u = 1 - t;
    out->push_back(
        {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
}

}  // namespace rv::datagen
