#include "game/views.h"

#include <algorithm>
#include <cmath>

#include "common/tic.h"
#include "game/mainloop.h"
#include "track/terrain.h"
#include "track/timing.h"

namespace rv {
namespace {

constexpr float kPi = float(M_PI);
constexpr float kT = float(kTic);

// Moves value towards 0 by step, never past it.
float towards_zero(float value, float step) {
  if (value > 0) return std::max(value - step, 0.0f);
  return std::min(value + step, 0.0f);
}

// Into [-pi, pi] for the orbit angle and the camera yaw.
float wrap_closed(float a) {
  if (!std::isfinite(a)) return 0;
  if (a >= -kPi && a <= kPi) return a;
  return wrap_angle(a);
}

Vec3 level(Vec3 v) {
  return {v.x, 0, v.z};
}

}  // namespace

int view_next_mode(int mode, bool editor) {
  switch (mode) {
    case rider_view:
      return editor ? editor_view : chase_view;
    case editor_view:
      return chase_view;
    case chase_view:
      return track_camera_view;
    case track_camera_view:
      return rider_view;
    default:
      return mode;
  }
}

// ---- Chase and orbit ----

Vec3 chase_direction(const ChaseFacts& f, Vec3* previous) {
  Vec3 d;
  if (!f.riding) {
    d = {std::sin(f.orbit_angle), 0, std::cos(f.orbit_angle)};
  } else {
    const Vec3 nose = level(f.forward_axis);
    if (f.rigid) {
      d = nose;
    } else {
      const Vec3 v = level(f.velocity);
      const float s2 = dot(v, v);
      if (s2 >= 900) {
        d = v;
      } else {
        // Behind the nose when slow, trailing the travel when fast.
        const float k = std::clamp((std::sqrt(s2) - 10.0f) * 0.05f, 0.0f, 1.0f);
        d = nose + (v - nose) * k;
      }
    }
  }
  // Pointing straight up or down at rest gives no direction: keep the last one.
  const float len = length(d);
  if (!(len > 1e-6f) || !std::isfinite(len)) return *previous;
  *previous = d * (1.0f / len);
  return *previous;
}

ViewCamera chase_view_camera(const ChaseFacts& f, const Terrain* t, Vec3* previous) {
  const Vec3 d = chase_direction(f, previous);
  const Vec3 c = f.centre;
  const float distance = f.riding ? f.distance : f.orbit_distance;
  const float height = f.riding ? f.height : f.orbit_height;
  ViewCamera cam;
  cam.fov = f.fov;
  Vec3 p = c - d * distance;
  p.y = c.y + height;
  if (t) p.y = std::max(terrain_average_height(*t, p.x, p.z, 10) + 5, p.y);
  cam.position = p;
  Vec3 b = p - c;
  const float flat = std::hypot(b.x, b.z);
  b = length(b) > 0 ? normalized(b) : Vec3{0, 1, 0};
  // Straight above the centre the offset has no heading: the direction gives it.
  cam.right = flat > 1e-6f ? normalized(Vec3{b.z, 0, -b.x}) : Vec3{-d.z, 0, d.x};
  cam.back = b;
  cam.up = normalized(cross(b, cam.right));
  return cam;
}

void orbit_steer(OrbitState* o, const ControlValues& c) {
  o->angle = wrap_closed(o->angle + c.steer * kPi / 512);
  if (c.throttle > 0.5f) o->distance = std::max(o->distance - 1.0f / 64, 0.25f);
  if (c.front_brake > 0.5f) o->distance += 1.0f / 64;
  o->height += kT * c.shift;
}

// ---- Track cameras ----

float wrap_angle(float a) {
  if (!std::isfinite(a)) return 0;
  a = std::remainder(a, 2 * kPi);  // [-pi, pi]
  return a <= -kPi ? a + 2 * kPi : a;
}

ViewCamera track_camera_view_camera(const TrackCamera& cam) {
  const float sy = std::sin(cam.yaw), cy = std::cos(cam.yaw);
  const float sp = std::sin(cam.pitch), cp = std::cos(cam.pitch);
  ViewCamera v;
  v.position = cam.position;
  v.right = {-cy, 0, sy};
  v.up = {-sp * sy, cp, -sp * cy};
  v.back = {-sy * cp, -sp, -cy * cp};
  v.fov = cam.fov;
  return v;
}

void track_camera_update(TrackCamera* cam, const ControlValues& c, bool follow, Vec3 target,
                         Vec3 target_velocity, bool switched) {
  float want_yaw, want_pitch;
  if (follow) {
    const Vec3 ahead = target + target_velocity * kT;
    const Vec3 at = cam->position;
    auto yaw_to = [&](Vec3 q) { return std::atan2(q.x - at.x, q.z - at.z); };
    auto pitch_to = [&](Vec3 q) { return std::atan2(q.y - at.y, std::hypot(q.x - at.x, q.z - at.z)); };
    const float a = yaw_to(target), a2 = yaw_to(ahead);
    const float w = std::clamp(wrap_angle(a2 - a) / kT, -2 * kPi, 2 * kPi);
    const float e = std::clamp(wrap_angle(a - (switched ? a : cam->yaw)), -kPi / 2, kPi / 2);
    want_yaw = e + (w * e > 0 ? w : 0);
    const float b = pitch_to(target), b2 = pitch_to(ahead);
    const float wp = std::clamp((b2 - b) / kT, -2 * kPi, 2 * kPi);
    const float ep = b - (switched ? b : cam->pitch);
    want_pitch = (wp * ep > 0 ? wp : 0) + ep * kPi / 4;
    if (switched) {
      // A cut faces the target at once.
      cam->yaw = a;
      cam->pitch = b;
      cam->yaw_rate = want_yaw;
      cam->pitch_rate = want_pitch;
    }
    if (cam->autofovsize > 0) {
      const float wanted = std::atan2(cam->autofovsize, length(target - at)) * 114.59155902616465f;
      if (switched) {
        cam->fov = wanted;
      } else {
        const float diff = wanted - cam->fov;
        const float step = kT * (2 * std::fabs(diff) + 1);
        cam->fov += std::clamp(diff, -step, step);
      }
      cam->fov = std::clamp(cam->fov, kCameraFovMin, kCameraFovMax);
    }
  } else {
    want_yaw = c.steer * 3 * kPi / 8;
    want_pitch = c.shift * kPi / 4;
  }
  if (!std::isfinite(want_yaw)) want_yaw = 0;
  if (!std::isfinite(want_pitch)) want_pitch = 0;
  // The turning rates change by at most pi/128 rad/s a tic.
  cam->yaw_rate = want_yaw + towards_zero(cam->yaw_rate - want_yaw, kPi * kT);
  cam->yaw = wrap_closed(cam->yaw + kT * cam->yaw_rate);
  cam->pitch_rate = want_pitch + towards_zero(cam->pitch_rate - want_pitch, kPi * kT);
  cam->pitch = std::clamp(cam->pitch + kT * cam->pitch_rate, -kPi / 2, kPi / 2);
}

int effective_camera(int selected, int camera_count) {
  return selected >= 0 && selected < camera_count ? selected : kManualCamera;
}

int camera_for_digit(int digit, int camera_count) {
  return std::min(std::max(digit, 0), std::max(camera_count, 0)) - 1;
}

int camera_on_entering(int selected, int camera_count, bool riding) {
  if (!riding || camera_count <= 0 || effective_camera(selected, camera_count) != kManualCamera)
    return selected;
  return 0;
}

void track_camera_steer(ViewState* v, std::vector<TrackCamera>* cameras, const ControlValues& c,
                        const TrackSteerFacts& f) {
  if (c.dab > 0.5f && !(v->previous_dab > 0.5f)) v->follow = !v->follow;
  v->previous_dab = c.dab;

  const int count = int(cameras->size());
  int sel = effective_camera(v->selected, count);
  bool switched = v->cut && f.has_target && v->follow;
  v->cut = false;
  const TimingGates* g = f.gates;
  if (v->follow && sel != kManualCamera && f.has_target && g && f.gate_camera && g->normal_lap_length >= 1) {
    const int index = sequence_index(*g, std::max(f.timing_position, 0));
    if (index >= 0 && size_t(index) < g->sequence.size()) {
      const int checkpoint = checkpoint_at(*g, std::max(f.timing_position, 0));
      const int cam =
          checkpoint >= 0 && checkpoint < kGateCameraEntries ? (*f.gate_camera)[size_t(checkpoint)] : -1;
      if (cam >= 0 && cam < count && cam != sel) {
        v->selected = sel = cam;
        switched = true;
      }
    }
  }

  // Without a rider to follow the camera is steered by hand.
  TrackCamera& cam = sel != kManualCamera ? (*cameras)[size_t(sel)] : v->manual;
  const Vec3 target = f.has_target ? f.target : Vec3{};
  const Vec3 velocity = f.has_target ? f.target_velocity : Vec3{};
  track_camera_update(&cam, c, v->follow && f.has_target, target, velocity, switched);

  // The dolly moves the manual camera along its look.
  if (c.throttle > 0.5f) v->dolly_speed = std::min(v->dolly_speed + 80 * kT, 100.0f);
  if (c.front_brake > 0.5f) v->dolly_speed = std::max(v->dolly_speed - 80 * kT, -100.0f);
  v->dolly_speed = towards_zero(v->dolly_speed, 60 * kT);
  TrackCamera& m = v->manual;
  if (std::fabs(v->dolly_speed) > 0.0001f)
    m.position = m.position + track_camera_view_camera(m).forward() * (v->dolly_speed * kT);
  // The manual camera stays above the ground wherever it stands (it starts at
  // the field's corner, where the ground may be higher than the origin):
  // under it the ground would hang in the sky.
  if (f.terrain)
    m.position.y =
        std::max(m.position.y, terrain_average_height(*f.terrain, m.position.x, m.position.z, 10) + 2);
  v->manual.fov = std::clamp(f.fov, kCameraFovMin, kCameraFovMax);
}

// ---- Keyframes ----

Keyframe keyframe_from_camera(const TrackCamera& cam, float fov, int tic) {
  const float sy = std::sin(cam.yaw / 2), cy = std::cos(cam.yaw / 2);
  const float sp = std::sin(cam.pitch / 2), cp = std::cos(cam.pitch / 2);
  Keyframe k;
  k.position = cam.position;
  k.rotation[0] = cy * sp;
  k.rotation[1] = sy * cp;
  k.rotation[2] = -sy * sp;
  k.rotation[3] = cy * cp;
  k.fov = fov;
  k.tic = tic;
  return k;
}

void keyframe_insert(std::vector<Keyframe>* keys, const Keyframe& k) {
  auto at = std::upper_bound(keys->begin(), keys->end(), k.tic,
                             [](int tic, const Keyframe& other) { return tic < other.tic; });
  keys->insert(at, k);
}

namespace {

ViewCamera camera_from(Vec3 position, const float q[4], float fov) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // The rotation matrix's columns, mirrored in x and z into the world's axes.
  const Vec3 c0{float(-(1 - 2 * (y * y + z * z))), float(2 * (x * y + z * w)), float(-(2 * (x * z - y * w)))};
  const Vec3 c1{float(-(2 * (x * y - z * w))), float(1 - 2 * (x * x + z * z)), float(-(2 * (y * z + x * w)))};
  const Vec3 c2{float(-(2 * (x * z + y * w))), float(2 * (y * z - x * w)), float(-(1 - 2 * (x * x + y * y)))};
  ViewCamera v;
  v.position = position;
  v.right = c0;
  v.up = c1;
  v.back = c2;
  v.fov = fov;
  return v;
}

// Hermite from L to M over u, with the neighbours' values Z and Y setting the slopes.
double hermite(double Z, double L, double M, double Y, double t0, double t1, double t2, double t3, double u) {
  const double span = t2 - t1;
  const double m1 = t1 == t0 ? 0 : ((M - L) + (L - Z) * span / (t1 - t0)) / 2;
  const double m2 = t3 == t2 ? 0 : ((M - L) + (Y - M) * span / (t3 - t2)) / 2;
  return L + m1 * u + (3 * (M - L) - 2 * m1 - m2) * u * u + (m1 + m2 + 2 * (L - M)) * u * u * u;
}

}  // namespace

ViewCamera keyframe_camera(const std::vector<Keyframe>& keys, double tic) {
  if (keys.empty()) return ViewCamera{};
  if (tic < keys.front().tic)
    return camera_from(keys.front().position, keys.front().rotation, keys.front().fov);
  if (tic >= keys.back().tic) return camera_from(keys.back().position, keys.back().rotation, keys.back().fov);
  // k1: the last key at or before the tic; k2 follows it with a later tic.
  size_t i = size_t(std::upper_bound(keys.begin(), keys.end(), tic,
                                     [](double t, const Keyframe& k) { return t < k.tic; }) -
                    keys.begin()) -
             1;
  const Keyframe& k1 = keys[i];
  const Keyframe& k2 = keys[i + 1];
  const Keyframe& k0 = i > 0 ? keys[i - 1] : k1;
  const Keyframe& k3 = i + 2 < keys.size() ? keys[i + 2] : k2;
  const double t0 = k0.tic, t1 = k1.tic, t2 = k2.tic, t3 = k3.tic;
  const double u = std::clamp((tic - t1) / (t2 - t1), 0.0, 1.0);

  auto h = [&](float Z, float L, float M, float Y) { return hermite(Z, L, M, Y, t0, t1, t2, t3, u); };
  Vec3 p;
  p.x = float(h(k0.position.x, k1.position.x, k2.position.x, k3.position.x));
  p.y = float(h(k0.position.y, k1.position.y, k2.position.y, k3.position.y));
  p.z = float(h(k0.position.z, k1.position.z, k2.position.z, k3.position.z));

  // The shorter way round: the neighbours on k2's side of the sphere.
  float q[4][4];
  const Keyframe* ks[4] = {&k0, &k1, &k2, &k3};
  for (int n = 0; n < 4; ++n) std::copy(ks[n]->rotation, ks[n]->rotation + 4, q[n]);
  for (int n : {0, 1, 3}) {
    const float d = q[n][0] * q[2][0] + q[n][1] * q[2][1] + q[n][2] * q[2][2] + q[n][3] * q[2][3];
    if (d < 0)
      for (float& c : q[n]) c = -c;
  }
  float r[4];
  double norm = 0;
  for (int c = 0; c < 4; ++c) {
    r[c] = float(h(q[0][c], q[1][c], q[2][c], q[3][c]));
    norm += double(r[c]) * r[c];
  }
  if (norm > 0) {
    for (float& c : r) c = float(c / std::sqrt(norm));
  } else {
    std::copy(q[1], q[1] + 4, r);
  }
  const float fov = float(k1.fov + (k2.fov - k1.fov) * u);
  return camera_from(p, r, fov);
}

}  // namespace rv
