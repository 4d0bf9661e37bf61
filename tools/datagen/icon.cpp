#include "icon.h"

#include <cmath>
#include <vector>

#include "canvas.h"

namespace rv::datagen {
namespace {

const Rgba kInk = rgb8(22, 18, 16);

}  // namespace

Image icon_picture(int size) {
  Canvas c(size, size);
  // Everything is laid out on a 64-unit square and scaled.
  const float k = float(size) / 64;
  auto at = [k](float x, float y) { return Vec2{x * k, y * k}; };
  const Box all{0, 0, float(size), float(size)};
  const Box square{1 * k, 1 * k, 63 * k, 63 * k};
  const Sdf inside = round_box(square, 12 * k);
  // Sky, then the dirt of the jump rising from the lower left.
  fill(c, all, inside, linear_gradient(at(0, 4), rgb8(52, 112, 200), at(0, 50), rgb8(250, 190, 110)));
  const std::vector<Vec2> ramp = {at(-4, 70), at(-4, 50), at(14, 44), at(30, 52), at(30, 70)};
  fill(
      c, all, [&](float x, float y) { return std::max(inside(x, y), sd_polygon(x, y, ramp)); },
      linear_gradient(at(0, 44), rgb8(150, 96, 54), at(0, 64), rgb8(88, 54, 30)));
  const std::vector<Vec2> land = {at(20, 70), at(44, 58), at(70, 56), at(70, 70)};
  fill(
      c, all, [&](float x, float y) { return std::max(inside(x, y), sd_polygon(x, y, land)); },
      rgb8(70, 128, 52));

  // The bike, nose up: two wheels, the frame and plastics, the rider.
  const float line = std::max(1.0f, 1.2f * k);
  const Vec2 rear = at(21, 37), front = at(45, 29);
  for (Vec2 w : {rear, front}) {
    fill(
        c, all, [=](float x, float y) { return std::abs(sd_circle(x, y, w.x, w.y, 6.2f * k)) - 1.9f * k; },
        kInk);
    fill_circle(c, w.x, w.y, 1.4f * k, rgb8(200, 202, 208));
  }
  fill_capsule(c, rear, at(31, 30), line, rgb8(200, 202, 208));      // swingarm
  fill_capsule(c, front, at(40, 19), 1.4f * k, rgb8(200, 170, 60));  // fork
  fill_polygon(c, {at(24, 27), at(34, 24), at(42, 18), at(45, 21), at(38, 28), at(30, 32)},
               rgb8(226, 40, 32));
  fill_polygon(c, {at(18, 28), at(30, 24), at(31, 27), at(20, 31)}, rgb8(240, 240, 240));  // seat and fender
  fill_capsule(c, at(38, 17), at(43, 15), line, kInk);                                     // handlebar
  // Rider: leg, body, arm and helmet.
  fill_capsule(c, at(31, 25), at(35, 27), 1.8f * k, rgb8(30, 60, 150));
  fill_capsule(c, at(28, 22), at(35, 27), 1.8f * k, rgb8(30, 60, 150));
  fill_capsule(c, at(28, 22), at(32, 11), 2.6f * k, rgb8(240, 240, 240));
  fill_capsule(c, at(32, 13), at(40, 16), 1.4f * k, rgb8(240, 240, 240));
  fill_circle(c, 33.5f * k, 8 * k, 3.6f * k, rgb8(226, 40, 32));
  fill_capsule(c, at(34.5f, 7.5f), at(37.5f, 8.5f), 1.3f * k, kInk);  // goggles
  // A dark rim round the square keeps it apart from any desktop.
  fill(c, all, outline(inside, 0.6f * k), rgb8(30, 24, 20, 0.8f));
  return c.image(4);
}

}  // namespace rv::datagen
