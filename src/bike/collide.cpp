/*
 * Decides sphere and rider touches without touching the physics world. sphere_sphere turns two
 * centres and radii into an overlap flag and, unless the centres nearly coincide, a contact:
 * point, unit normal from a to b, depth, and the weaker surface of the two. The other functions
 * turn speeds, tics and part masks into a push force, a contact mode, a report-only choice, bump
 * timers and a presence value.
 */
#include "bike/collide.h"

#include <algorithm>
#include <cmath>

namespace rv {

SpherePair sphere_sphere(Vec3d pa, double ra, const SphereSurface& sa, Vec3d pb, double rb,
                         const SphereSurface& sb) {
  SpherePair out;
  Vec3d d = pb - pa;
  // Most pairs are far apart.
  if (clearly_beyond(d, ra + rb)) return out;
  double dist = std::sqrt(dot(d, d));
  if (!(dist < ra + rb)) return out;  // also refuses NaN
  out.touch = true;
  // Centres on top of each other give no usable normal. Besides the near
  // coincidence rule, any distance this small counts, so a zero-radius sphere
  // at the other's centre never divides by zero.
  double rmin = std::min(ra, rb);
  // Example: radii 1 and 2 with dist 0.05 gives 0.05 < 1/16 and 0.05 < 1/16, so the spheres touch
  // with no contact.
  if ((dist < 1.0 / 16 && dist < rmin / 16) || dist < 1e-9) return out;
  out.has_contact = true;
  out.depth = ra + rb - dist;
  out.normal = d * (1.0 / dist);
  // Midway through the overlap: pa at 0, ra 1, pb at 1.5, rb 1 gives depth 0.5 and pos 0.75.
  out.pos = pa + d * ((ra - out.depth / 2) / dist);
  out.surface.mu = std::min(sa.mu, sb.mu);
  out.surface.kd = std::min(sa.kd, sb.kd);
  // Deeper overlaps get a softer spring: depth 0.5 caps kp at 5000.
  out.surface.kp = std::min(std::min(sa.kp, sb.kp), 2500 / out.depth);
  return out;
}

double sphere_push_force(double va_n, double vb_n, double depth, double kp, double kd) {
  double f = (va_n - vb_n) * kd + depth * kp;
  if (!std::isfinite(f)) return 0;
  return std::clamp(f, 0.0, 1000.0);
}

ContactMode rider_collision_mode(int last_a, int last_b, int tic) {
  return (last_a == tic || last_b == tic) ? kContactForce : kContactJoint;
}

bool rider_pair_report_only(int part_a, int part_b, bool report_flag) {
  if (!report_flag) return false;
  constexpr unsigned a_parts =
      part_bit(kPartRearWheel) | part_bit(kPartFrame) | part_bit(kPartSwingarm) | part_bit(kPartRider);
  constexpr unsigned b_parts =
      part_bit(kPartForkUpper) | part_bit(kPartForkLower) | part_bit(kPartSwingarm) | part_bit(kPartRider);
  return (a_parts & part_bit(part_a)) && (b_parts & part_bit(part_b));
}

void rider_bump_timers(unsigned touched_a, unsigned touched_b, BumpRider* a, BumpRider* b) {
  if (!touched_a && !touched_b) return;
  bool a_front = touched_a & kFrontEndParts;
  bool b_front = touched_b & kFrontEndParts;
  if (a_front && b_front) {
    // std::max keeps a longer timer already running.
    if (a->speed >= 10) a->bump_timer = std::max(a->bump_timer, 64.0f);
    if (b->speed >= 10) b->bump_timer = std::max(b->bump_timer, 64.0f);
    return;
  }
  // Only a front end that hits a moving, uncrashed rider while going at least 10 ft/s starts the
  // longer timer.
  if (a_front && !b->crashed && b->speed >= 5 && a->speed >= 10)
    a->bump_timer = std::max(a->bump_timer, 128.0f);
  if (b_front && !a->crashed && a->speed >= 5 && b->speed >= 10)
    b->bump_timer = std::max(b->bump_timer, 128.0f);
}

float presence_after_touch(float presence) {
  // 0 becomes 1, (0, 0.25) rises to 0.25, and anything else is returned unchanged.
  if (presence == 0) return 1;
  if (presence > 0 && presence < 0.25f) return 0.25f;
  return presence;
}

}  // namespace rv
