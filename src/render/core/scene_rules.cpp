#include "render/core/scene_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rv {

SceneCamera scene_camera_looking(Vec3 eye, Vec3 forward, float fov) {
  SceneCamera c;
  c.position = eye;
  c.fov = fov;
  Vec3 back = normalized(forward * -1.0f);
  if (length(back) == 0) back = {0, 0, 1};
  Vec3 right = cross(Vec3{0, 1, 0}, back);
  right = length(right) > 1e-6f ? normalized(right) : Vec3{1, 0, 0};
  c.back = back;
  c.right = right;
  c.up = cross(back, right);
  return c;
}

void view_half_extents(int w, int h, double fov, double* half_w, double* half_h) {
  const double a = std::tan(fov * M_PI / 360.0);
  if (h <= 0) h = 1;
  if (w <= 0) w = 1;
  if (double(w) / h > 4.0 / 3.0) {
    *half_h = 0.75 * a;
    *half_w = *half_h * w / h;
  } else {
    *half_w = a;
    *half_h = a * h / w;
  }
}

void scene_view_matrix(const SceneCamera& c, bool translate, float out[16]) {
  const Vec3 &r = c.right, &u = c.up, &b = c.back, &e = c.position;
  const float m[16] = {r.x, u.x, b.x, 0, r.y, u.y, b.y, 0, r.z, u.z, b.z, 0, 0, 0, 0, 1};
  std::copy(m, m + 16, out);
  if (translate) {
    out[12] = -dot(r, e);
    out[13] = -dot(u, e);
    out[14] = -dot(b, e);
  }
}

void scene_env_matrix(const SceneCamera& c, float out[9]) {
  const float m[9] = {c.right.x, c.right.y, c.right.z, c.up.x, c.up.y, c.up.z, c.back.x, c.back.y, c.back.z};
  std::copy(m, m + 9, out);
}

float ghost_alpha(float d, float f) {
  // Without a fade distance the division below has no meaning: only a ghost
  // right on the player vanishes.
  if (!(f > 0)) return d > 0 ? 1.0f : 0.0f;
  return std::clamp((d - f / 2) / (f - f / 2), 0.0f, 1.0f);
}

uint32_t billboard_key(double depth) {
  const double k = std::floor(1024.0 * depth + 16777216.0);
  if (!(k > 0)) return 0;  // NaN too
  if (k >= 4294967295.0) return 0xffffffffu;
  return static_cast<uint32_t>(k);
}

void radix_sort_keys(std::vector<uint32_t>& keys, std::vector<int>& items, std::vector<uint32_t>& key_scratch,
                     std::vector<int>& item_scratch) {
  const size_t n = keys.size();
  key_scratch.resize(n);
  item_scratch.resize(n);
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = pass * 8;
    size_t count[257] = {};
    for (size_t i = 0; i < n; ++i) count[((keys[i] >> shift) & 0xff) + 1]++;
    // Every key has the same byte here: the pass would only copy.
    bool one_bucket = false;
    for (int b = 1; b <= 256; ++b)
      if (count[b] == n) one_bucket = true;
    if (one_bucket) continue;
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (size_t i = 0; i < n; ++i) {
      const size_t at = count[(keys[i] >> shift) & 0xff]++;
      key_scratch[at] = keys[i];
      item_scratch[at] = items[i];
    }
    keys.swap(key_scratch);
    items.swap(item_scratch);
  }
}

void batch_by_texture(std::vector<int>& order, const std::vector<BillboardSpan>& spans, int window) {
  if (window <= 1) return;
  const size_t n = order.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const unsigned tex = spans[size_t(order[i])].texture;
    if (spans[size_t(order[i + 1])].texture == tex) continue;
    const size_t last = std::min(n - 1, i + size_t(window) - 1);
    for (size_t j = i + 2; j <= last; ++j) {
      const BillboardSpan& c = spans[size_t(order[j])];
      if (c.texture != tex) continue;
      bool clear = true;
      for (size_t k = i + 1; k < j && clear; ++k) {
        const BillboardSpan& o = spans[size_t(order[k])];
        clear = c.right <= o.left || o.right <= c.left;
      }
      if (!clear) continue;
      // Up next to the current one; those jumped over keep their order.
      const int moved = order[j];
      for (size_t k = j; k > i + 1; --k) order[k] = order[k - 1];
      order[i + 1] = moved;
      break;
    }
  }
}

void billboard_screen_span(float x, float z, float half_width, float* left, float* right) {
  const float depth = std::max(-z, 1e-3f);
  *left = (x - half_width) / depth;
  *right = (x + half_width) / depth;
}

ViewVolume view_volume(const SceneCamera& c, double tx, double ty, float near_plane, float far_plane) {
  ViewVolume v;
  v.eye = c.position;
  v.right = c.right;
  v.up = c.up;
  v.back = c.back;
  v.tx = float(tx);
  v.ty = float(ty);
  v.near_plane = near_plane;
  v.far_plane = far_plane;
  return v;
}

bool sphere_in_view(const ViewVolume& v, Vec3 centre, float radius) {
  const Vec3 d = centre - v.eye;
  const float x = dot(d, v.right), y = dot(d, v.up), z = -dot(d, v.back);  // z: depth ahead
  if (z + radius < v.near_plane || z - radius > v.far_plane) return false;
  // A side plane through the eye, x = z * tx, has the outward normal
  // (1, 0, -tx) / sqrt(1 + tx^2); likewise the others.
  const float sx = std::sqrt(1 + v.tx * v.tx), sy = std::sqrt(1 + v.ty * v.ty);
  if (std::fabs(x) - z * v.tx > radius * sx) return false;
  if (std::fabs(y) - z * v.ty > radius * sy) return false;
  return true;
}

bool statue_culled(float d, double model_detail) {
  return model_detail <= 10 && d > 20 * model_detail * model_detail;
}

bool statue_turns(float d, float D, float s, float b) {
  const float near = s * d, far = D - b;
  return near * near > far * far;
}

bool statue_far(float radius, float d, float s, int screen_height, double half_tangent_y) {
  if (!(s > 0) || screen_height <= 0 || !(half_tangent_y > 0)) return false;
  // Pixels of the radius: radius * (height / 2) / (half tangent * distance).
  return double(radius) * screen_height * 0.5 < double(kFarStatuePixels) * half_tangent_y * double(s * d);
}

std::array<float, 9> statue_facing_rotation(Vec3 p, Vec3 eye) {
  Vec3 back{eye.x - p.x, 0, eye.z - p.z};
  if (length(back) < 1e-6f) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  back = normalized(back);
  const Vec3 up{0, 1, 0};
  const Vec3 right = cross(up, back);
  return {right.x, up.x, back.x, right.y, up.y, back.y, right.z, up.z, back.z};
}

FlareProjection flare_project(Vec3 v, float tx, float ty) {
  FlareProjection p;
  const float ahead = -v.z;
  if (!(ahead > 0)) return p;
  if (std::fabs(v.x) > ahead * tx || std::fabs(v.y) > ahead * ty) return p;
  p.inside = true;
  p.sx = v.x / ahead;
  p.sy = v.y / ahead;
  return p;
}

bool flare_pixel(float sx, float sy, float tx, float ty, int width, int height, int* px, int* py) {
  const double fx = std::clamp((sx + tx) / (2.0 * tx), 0.0, 1.0);
  const double fy = std::clamp((sy + ty) / (2.0 * ty), 0.0, 1.0);
  *px = static_cast<int>(fx * width);
  *py = static_cast<int>(fy * height);
  return *px >= 0 && *px < width && *py >= 0 && *py < height;
}

double flare_linear_depth(double d, double n, double f) {
  return (n * -f / ((f - n) * d - f) - n) / (f - n);
}

bool flare_unblocked(bool sun, double linear_depth, float z) {
  if (sun) return linear_depth >= 0.4;
  return linear_depth >= std::clamp((-double(z) - 0.25) * 0.00020001, 0.0, 1.0);
}

float flare_strength(float sx, float sy, float tx, float ty) {
  const float L = std::min(tx, ty) / 32;
  auto edge = [L](float s, float t) {
    if (L <= 0) return 0.0f;
    return std::clamp(std::min((s + t) / L, (t - s) / L), 0.0f, 1.0f);
  };
  return std::min(edge(sx, tx), edge(sy, ty));
}

void flare_element_centre(float u, float v, float sx, float sy, float* cx, float* cy) {
  *cx = v * sx + u * sy;
  *cy = v * sy - u * sx;
}

int gate_board_texture(double t, double tg) {
  if (t < kGateBoardTurnSeconds) return 0;
  if (t < 5.4) return 1;
  if (t < 6.0) return 2;
  if (t < 6.0 + tg) return 3;
  return 4;
}

double gate_board_travel(double t, double tg) {
  if (t <= 6.0) return 0;
  if (!(tg > 0)) return 1;
  return std::clamp((t - 6.0) / tg, 0.0, 1.0);
}

int laps_completed(int c, int g1, int g) {
  if (int64_t(c) + 1 < g1) return 0;
  if (g == 0) return 0;
  return int((int64_t(c) - g1 + 1) / g + 1);
}

int lap_board_texture(int a, int L, int board_change_lap) {
  if (a >= L) return 3;
  if (int64_t(L) == int64_t(a) + 1) return 2;
  if (a == board_change_lap) return 1;
  return 0;
}

Vec3 first_person_head_point(Vec3 head0, Vec3 head1, double height) {
  const float h = static_cast<float>(height);
  return head0 + (head1 - head0) * h;
}

SceneCamera first_person_from_body(Vec3 position, const float m[9], Vec3 head, double angle_deg, float fov) {
  const Vec3 right{m[0], m[3], m[6]}, up{m[1], m[4], m[7]}, back{m[2], m[5], m[8]};
  SceneCamera c;
  c.position = position + right * head.x + up * head.y + back * head.z;
  const float a = static_cast<float>(angle_deg * M_PI / 180.0);
  // Pitched down: the view direction (-back) turns towards -up.
  c.right = right;
  c.back = back * std::cos(a) + up * std::sin(a);
  c.up = up * std::cos(a) - back * std::sin(a);
  c.fov = fov;
  return c;
}

std::string orientation_line(double t, const SceneCamera& c) {
  char line[512];
  std::snprintf(line, sizeof line, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", t,
                c.position.x, c.position.y, c.position.z, c.right.x, c.right.y, c.right.z, c.back.x, c.back.y,
                c.back.z);
  return line;
}

}  // namespace rv
