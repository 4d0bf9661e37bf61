#pragma once
// A small painter for the generated pictures: a floating-point RGBA canvas,
// shapes given by signed distance (so every edge is anti-aliased), gradients,
// and "over" compositing. Pixel centres lie at (x + 0.5, y + 0.5); y grows down.
#include <algorithm>
#include <functional>
#include <vector>

#include "image_out.h"

namespace rv::datagen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};
// From 0..255 bytes.
constexpr Rgba rgb8(int r, int g, int b, float a = 1) {
  return {float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, a};
}
Rgba mix(Rgba x, Rgba y, float t);
Rgba scaled(Rgba c, float k);  // colour times k, alpha kept
Rgba with_alpha(Rgba c, float a);

struct Vec2 {
  float x = 0, y = 0;
};
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Canvas {
 public:
  Canvas(int w, int h, Rgba fill = {0, 0, 0, 0});
  int width() const { return w_; }
  int height() const { return h_; }
  // Straight (not premultiplied) colour of a pixel.
  Rgba get(int x, int y) const;
  void set(int x, int y, Rgba c);
  // Composites c with the given coverage (0..1) over the pixel.
  void over(int x, int y, Rgba c, float coverage);
  // 3 channels (alpha dropped) or 4, rounded to bytes.
  Image image(int channels) const;

 private:
  int w_, h_;
  std::vector<float> px_;  // premultiplied RGBA
};

// Signed distance in pixels at a point: negative inside the shape.
using Sdf = std::function<float(float x, float y)>;
// Colour at a point.
using Paint = std::function<Rgba(float x, float y)>;

// Fills the shape within bounds (clipped to the canvas); coverage follows the
// distance across one pixel, softened by `soft` extra pixels.
void fill(Canvas& c, Box bounds, const Sdf& shape, const Paint& paint, float soft = 0);
void fill(Canvas& c, Box bounds, const Sdf& shape, Rgba colour, float soft = 0);
// Every pixel of the canvas.
void fill_all(Canvas& c, const Paint& paint);

float sd_circle(float x, float y, float cx, float cy, float r);
// A thick segment with round ends.
float sd_capsule(float x, float y, Vec2 a, Vec2 b, float r);
// Axis-aligned box with rounded corners (radius 0 for sharp ones).
float sd_round_box(float x, float y, Box b, float radius);
// A simple polygon (even-odd inside test).
float sd_polygon(float x, float y, const std::vector<Vec2>& pts);
Box bounds_of(const std::vector<Vec2>& pts, float margin);

Sdf circle(float cx, float cy, float r);
Sdf capsule(Vec2 a, Vec2 b, float r);
Sdf round_box(Box b, float radius);
Sdf polygon(std::vector<Vec2> pts);
// Shell of a shape: |d| - half width.
Sdf outline(Sdf shape, float half_width);

// Convenience: the shapes filled with one colour.
void fill_circle(Canvas& c, float cx, float cy, float r, Rgba colour, float soft = 0);
void fill_capsule(Canvas& c, Vec2 a, Vec2 b, float r, Rgba colour, float soft = 0);
void fill_polygon(Canvas& c, const std::vector<Vec2>& pts, Rgba colour, float soft = 0);

// Linear gradient from colour a at point p to colour b at point q.
Paint linear_gradient(Vec2 p, Rgba a, Vec2 q, Rgba b);

// Points on a quadratic Bézier curve (for smooth outlines of painted shapes).
void bezier(std::vector<Vec2>* out, Vec2 p0, Vec2 p1, Vec2 p2, int steps);

inline float clamp01(float v) {
  return std::clamp(v, 0.f, 1.f);
}
inline float smoothstep(float e0, float e1, float v) {
  float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

}  // namespace rv::datagen
