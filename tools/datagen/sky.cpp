#include "sky.h"

#include <algorithm>
#include <cmath>

#include "noise.h"
#include "render/sky_box.h"
#include "track_files.h"

namespace rv::datagen {
namespace {

struct Sun {
  double x, y, z;
};
Sun sun_direction(const TrackLook& look) {
  const Light& l = look.light;
  double n = std::sqrt(l.sun[0] * l.sun[0] + l.sun[1] * l.sun[1] + l.sun[2] * l.sun[2]);
  return {l.sun[0] / n, l.sun[1] / n, l.sun[2] / n};
}

double mixd(double a, double b, double t) {
  return a + (b - a) * t;
}
double sstep(double e0, double e1, double v) {
  double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Height of a range of hills above the horizon (radians of elevation) by compass
// angle; periodic round the horizon.
double hills(double azimuth, double height, uint32_t seed) {
  const double turns = azimuth / (2 * M_PI) + 0.5;  // 0..1 round the horizon
  double h = 0.6 * tile_noise(turns * 9, 0.5, 9, seed) + 0.28 * tile_noise(turns * 27, 0.5, 27, seed + 1) +
             0.12 * tile_noise(turns * 90, 0.5, 90, seed + 2);
  return height * (0.2 + h);
}

}  // namespace

void sky_colour(double x, double y, double z, double rgb[3]) {
  static const TrackLook look;
  sky_colour(look, x, y, z, rgb);
}

void sky_colour(const TrackLook& look, double x, double y, double z, double rgb[3]) {
  const Sun sun = sun_direction(look);
  const double elev = std::asin(std::clamp(y, -1.0, 1.0));
  const double cos_sun = x * sun.x + y * sun.y + z * sun.z;

  // Sky gradient: deep blue overhead to pale haze at the horizon.
  const double up = std::clamp(y, 0.0, 1.0);
  const double t = std::pow(up, 0.45);
  const double *hz = look.horizon, *zn = look.zenith;
  double r = mixd(hz[0], zn[0], t), g = mixd(hz[1], zn[1], t), b = mixd(hz[2], zn[2], t);
  // Brighter, warmer sky round the sun.
  const double glow =
      std::pow(std::max(0.0, cos_sun), 8) * 0.35 + std::pow(std::max(0.0, cos_sun), 400) * 0.8;
  r += glow * 1.0, g += glow * 0.95, b += glow * 0.8;

  // Fair-weather clouds on a dome above: thicker towards the horizon by
  // perspective, fading into the haze.
  if (y > 0.0) {
    const double k = 1.0 / (y + 0.12);
    const double px = x * k * 0.9, pz = z * k * 0.9;
    const double wx = 0.35 * fbm(px * 0.7, pz * 0.7, 3, 74), wz = 0.35 * fbm(px * 0.7 + 5, pz * 0.7, 3, 75);
    const double cx = px + wx + 11.3, cz = pz + wz - 4.7;
    double n = fbm(cx, cz, 5, 71);
    double cover = sstep(0.5, 0.7, n + look.clouds + 0.06 * fbm(px * 4, pz * 4, 3, 72));
    // Shade: thicker cloud between this point and the sun is darker underneath.
    double toward = fbm(cx + sun.x * 0.1, cz + sun.z * 0.1, 5, 71);
    double lit = std::clamp(0.92 + (n - toward) * 4, 0.68, 1.1);
    cover *= sstep(0.0, 0.2, y);
    cover *= sstep(0.9990, 0.9960, cos_sun);  // a clear patch round the sun: it stays visible
    double cr = look.cloud_tint[0] * lit, cg = look.cloud_tint[1] * lit, cb = look.cloud_tint[2] * lit;
    cr = mixd(cr, 1.0, glow * 0.5), cg = mixd(cg, 0.98, glow * 0.5);
    r = mixd(r, cr, cover), g = mixd(g, cg, cover), b = mixd(b, cb, cover);
  }

  // The sun's disc: white enough for the lens flare's brightness test.
  const double disc = sstep(std::cos(0.024), std::cos(0.018), cos_sun);
  r = mixd(r, 1.0, disc), g = mixd(g, 0.99, disc), b = mixd(b, 0.95, disc);

  // Two ranges of hills, the far one bluer with haze, and fields below the
  // horizon, seen in perspective and fading into the haze.
  const double az = std::atan2(x, -z);
  const double far_ridge = hills(az, 0.16, 61) - 0.02, near_ridge = hills(az, 0.1, 64) - 0.025;
  auto paint = [&](double ridge, double cr, double cg, double cb) {
    double edge = std::clamp((ridge - elev) / 0.0025, 0.0, 1.0);  // anti-aliased ridge line
    r = mixd(r, cr, edge), g = mixd(g, cg, edge), b = mixd(b, cb, edge);
  };
  if (elev < far_ridge) paint(far_ridge, look.far_hills[0], look.far_hills[1], look.far_hills[2]);
  if (elev < near_ridge) {
    double shade = 0.85 + 0.3 * fbm(az * 40, elev * 80, 4, 76);
    double haze = sstep(0.0, 0.06, elev);
    const double* nh = look.near_hills;
    paint(near_ridge, mixd(nh[0], 0.46, haze) * shade, mixd(nh[1], 0.54, haze) * shade,
          mixd(nh[2], 0.56, haze) * shade);
  }
  if (elev < 0) {
    const double k = 1.0 / std::max(-y, 1e-4);
    const double gx = x * k * 4, gz = z * k * 4;  // ground coordinates under a high eye
    double patch = fbm(gx, gz, 4, 77);
    const double* fl = look.fields;
    double fr = mixd(fl[0], fl[0] + 0.14, patch), fg = mixd(fl[1], fl[1] + 0.08, patch),
           fb = mixd(fl[2], fl[2] + 0.03, patch);
    double haze = 0.35 + 0.65 * sstep(-0.3, 0.0, elev);
    paint(0.0, mixd(fr, 0.50, haze), mixd(fg, 0.58, haze), mixd(fb, 0.62, haze));
  }
  rgb[0] = std::clamp(r, 0.0, 1.0), rgb[1] = std::clamp(g, 0.0, 1.0), rgb[2] = std::clamp(b, 0.0, 1.0);
}

Image sky_face(int face) {
  return sky_face(TrackLook(), face);
}

Image sky_face(const TrackLook& look, int face) {
  const int n = kSkyFaceSize;
  Image img(n, n, 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // One sample per pixel: the sun's rim and the ridge lines are already
      // about a pixel wide in sky_colour.
      float d[3];
      sky_face_direction(face, (float(x) + 0.5f) / float(n), (float(y) + 0.5f) / float(n), d);
      double acc[3];
      sky_colour(look, d[0], d[1], d[2], acc);
      uint8_t* p = img.at(x, y);
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(acc[k] * 255));
    }
  return img;
}

Image sky_environment() {
  return sky_environment(TrackLook());
}

Image sky_environment(const TrackLook& look) {
  const int n = kSkyEnvSize;
  Image img(n, n, 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double du = (x + 0.5) / n - 0.5, dv = (y + 0.5) / n - 0.5;
      double r = std::min(std::hypot(du, dv), 0.5);
      double polar = r * 2 * M_PI;  // angle from straight up
      double h = std::sin(polar), len = std::hypot(du, dv);
      double dx = len > 0 ? du / len * h : 0, dz = len > 0 ? dv / len * h : 0;
      double c[3];
      sky_colour(look, dx, std::cos(polar), dz, c);
      uint8_t* p = img.at(x, y);
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(c[k] * 255));
    }
  return img;
}

}  // namespace rv::datagen
