#include "preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv::datagen {
namespace {

struct Colour {
  float r = 0, g = 0, b = 0;
};
Colour operator*(Colour a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
Colour operator+(Colour a, Colour b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour mul(Colour a, Colour b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b};
}

Colour sample(const Image* t, UV uv) {
  if (!t || t->width <= 0) return {1, 1, 1};
  const float x = std::clamp(uv.u, 0.0f, 1.0f) * float(t->width) - 0.5f;
  const float y = std::clamp(uv.v, 0.0f, 1.0f) * float(t->height) - 0.5f;
  const int x0 = std::clamp(int(std::floor(x)), 0, t->width - 1),
            y0 = std::clamp(int(std::floor(y)), 0, t->height - 1);
  const int x1 = std::min(x0 + 1, t->width - 1), y1 = std::min(y0 + 1, t->height - 1);
  const float fx = std::clamp(x - float(x0), 0.0f, 1.0f), fy = std::clamp(y - float(y0), 0.0f, 1.0f);
  auto px = [&](int xx, int yy) {
    const uint8_t* p = &t->pixels[(size_t(yy) * size_t(t->width) + size_t(xx)) * size_t(t->channels)];
    if (t->channels < 3) return Colour{p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f};
    return Colour{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  };
  return (px(x0, y0) * (1 - fx) + px(x1, y0) * fx) * (1 - fy) +
         (px(x0, y1) * (1 - fx) + px(x1, y1) * fx) * fy;
}

Colour sky(Vec3 d) {
  if (d.y >= 0) {
    const float t = std::sqrt(d.y);
    return Colour{0.9f, 0.9f, 0.88f} * (1 - t) + Colour{0.35f, 0.55f, 0.9f} * t;
  }
  return Colour{0.45f, 0.36f, 0.26f} * (1 + d.y * 0.5f);
}

struct Vert {
  Vec3 view;  // x right, y up, z forward
  Vec3 normal;
  UV uv;
};

Vert clip_lerp(const Vert& a, const Vert& b, float t) {
  return {lerp(a.view, b.view, t),
          lerp(a.normal, b.normal, t),
          {a.uv.u + (b.uv.u - a.uv.u) * t, a.uv.v + (b.uv.v - a.uv.v) * t}};
}

}  // namespace

Image preview_render(const std::vector<PreviewItem>& items, const PreviewCamera& cam, int out_w, int out_h,
                     bool show_backfaces) {
  const int ss = 2, W = out_w * ss, H = out_h * ss;
  std::vector<Colour> colour(size_t(W) * size_t(H));
  std::vector<float> depth(size_t(W) * size_t(H), std::numeric_limits<float>::infinity());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      colour[size_t(y) * size_t(W) + size_t(x)] =
          Colour{0.78f, 0.82f, 0.86f} * (1.0f - 0.25f * float(y) / float(H));

  const Vec3 f = normalized(cam.target - cam.eye);
  const Vec3 r = normalized(cross(f, Vec3{0, 1, 0}));
  const Vec3 u = cross(r, f);
  const float focal = float(H / 2.0 / std::tan(cam.fov_degrees * kPi / 360));
  const Vec3 sun = normalized(Vec3{0.45f, 0.8f, 0.4f});
  const float near = 0.05f;

  for (int pass = 0; pass < 2; ++pass)
    for (const PreviewItem& item : items) {
      if (!item.model) continue;
      for (const Mesh& mesh : item.model->meshes) {
        if (mesh.chrome() != (pass == 1)) continue;
        for (const std::array<int, 3>& t : mesh.triangles) {
          Vert v[3];
          Vec3 wp[3];
          for (int k = 0; k < 3; ++k) {
            const size_t i = size_t(t[size_t(k)]);
            wp[k] = item.place.point(mesh.positions[i]);
            const Vec3 d = wp[k] - cam.eye;
            v[k] = {
                {dot(d, r), dot(d, u), dot(d, f)}, normalized(item.place.dir(mesh.normals[i])), mesh.uvs[i]};
          }
          const Vec3 face = cross(wp[1] - wp[0], wp[2] - wp[0]);
          const bool back = dot(face, cam.eye - wp[0]) < 0;
          // Clip against the near plane.
          std::vector<Vert> poly;
          for (int k = 0; k < 3; ++k) {
            const Vert& a = v[k];
            const Vert& b = v[(k + 1) % 3];
            const bool ina = a.view.z > near, inb = b.view.z > near;
            if (ina) poly.push_back(a);
            if (ina != inb) poly.push_back(clip_lerp(a, b, (near - a.view.z) / (b.view.z - a.view.z)));
          }
          for (size_t k = 1; k + 1 < poly.size(); ++k) {
            const Vert* tri[3] = {&poly[0], &poly[k], &poly[k + 1]};
            float sx[3], sy[3], iz[3];
            for (int c = 0; c < 3; ++c) {
              iz[c] = 1 / tri[c]->view.z;
              sx[c] = float(W) / 2 + tri[c]->view.x * iz[c] * focal;
              sy[c] = float(H) / 2 - tri[c]->view.y * iz[c] * focal;
            }
            const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            if (std::fabs(area) < 1e-9f) continue;
            const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]})))),
                      x1 = std::min(W - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
            const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]})))),
                      y1 = std::min(H - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
            for (int py = y0; py <= y1; ++py)
              for (int px = x0; px <= x1; ++px) {
                const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
                float l[3];
                l[0] = ((sx[1] - cx) * (sy[2] - cy) - (sx[2] - cx) * (sy[1] - cy)) / area;
                l[1] = ((sx[2] - cx) * (sy[0] - cy) - (sx[0] - cx) * (sy[2] - cy)) / area;
                l[2] = 1 - l[0] - l[1];
                if (l[0] < 0 || l[1] < 0 || l[2] < 0) continue;
                const float wsum = l[0] * iz[0] + l[1] * iz[1] + l[2] * iz[2];
                const float z = 1 / wsum;
                const size_t at = size_t(py) * size_t(W) + size_t(px);
                if (pass == 0 ? z >= depth[at] : z > depth[at] + 0.01f) continue;
                float b[3];
                for (int c = 0; c < 3; ++c) b[c] = l[c] * iz[c] / wsum;
                Vec3 n = normalized(tri[0]->normal * b[0] + tri[1]->normal * b[1] + tri[2]->normal * b[2]);
                const UV uv{tri[0]->uv.u * b[0] + tri[1]->uv.u * b[1] + tri[2]->uv.u * b[2],
                            tri[0]->uv.v * b[0] + tri[1]->uv.v * b[1] + tri[2]->uv.v * b[2]};
                const Vec3 view_dir =
                    normalized(r * (cx - float(W) / 2) + u * (float(H) / 2 - cy) + f * focal);
                if (dot(n, view_dir) > 0) n = n * -1.0f;  // lit from the side we see
                const Colour spec{mesh.specular[0], mesh.specular[1], mesh.specular[2]};
                if (pass == 1) {
                  const Vec3 refl = view_dir - n * (2 * dot(view_dir, n));
                  colour[at] = colour[at] + mul(sky(refl), spec) * mesh.specular[3];
                  continue;
                }
                Colour c;
                if (mesh.flat()) {
                  c = spec;
                } else {
                  const Colour tex = sample(item.texture, uv);
                  const float diffuse = std::max(0.0f, dot(n, sun));
                  const Vec3 h = normalized(sun - view_dir);
                  const float shine = std::pow(std::max(0.0f, dot(n, h)), std::max(mesh.shininess, 0.125f));
                  c = tex * (0.38f + 0.68f * diffuse) + spec * (0.5f * shine);
                }
                if (back && show_backfaces) c = Colour{1, 0, 1} * 0.7f + c * 0.3f;
                colour[at] = c;
                depth[at] = z;
              }
          }
        }
      }
    }

  Image out(out_w, out_h, 3);
  for (int y = 0; y < out_h; ++y)
    for (int x = 0; x < out_w; ++x) {
      Colour sum;
      for (int dy = 0; dy < ss; ++dy)
        for (int dx = 0; dx < ss; ++dx)
          sum = sum + colour[size_t(y * ss + dy) * size_t(W) + size_t(x * ss + dx)];
      sum = sum * (1.0f / float(ss * ss));
      uint8_t* p = out.at(x, y);
      p[0] = uint8_t(std::clamp(sum.r * 255.0f, 0.0f, 255.0f));
      p[1] = uint8_t(std::clamp(sum.g * 255.0f, 0.0f, 255.0f));
      p[2] = uint8_t(std::clamp(sum.b * 255.0f, 0.0f, 255.0f));
    }
  return out;
}

void preview_paste(Image& sheet, const Image& tile, int x0, int y0) {
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) {
      const int sx = x0 + x, sy = y0 + y;
      if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) continue;
      const uint8_t* p = &tile.pixels[(size_t(y) * size_t(tile.width) + size_t(x)) * size_t(tile.channels)];
      uint8_t* q = sheet.at(sx, sy);
      for (int c = 0; c < 3; ++c) q[c] = p[std::min(c, tile.channels - 1)];
    }
}

}  // namespace rv::datagen
