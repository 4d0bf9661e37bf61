#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ripemd.h"
#include "files/files.h"
#include "files/stream.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/terrain_codec.h"
#include "track/tileinfo.h"

namespace rv {

namespace {

Terrain g_terrain;
TerrainLight g_light = terrain_default_light();
TerrainRenderOptions g_render;
uint64_t g_load_serial = 0;

void show(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  show_message(text);
}

// A loading-screen stage; null ends it.
void stage(const char* name) {
  if (name) loading_status_logged_restart(name);
}

TerrainLight current_light() {
  return g_light;
}

void release(Terrain& t) {
  t = Terrain{};
}

// Grid sizes and the height arrays for a checked header.
void grid_init(Terrain& t, const HfHeader& h) {
  const int q = 1 << h.size_log2;
  t.size_log2 = h.size_log2;
  t.verts = 2 * q + 1;
  t.spacing = h.spacing;
  t.tile_size = 2 * h.spacing;
  t.world_size = h.spacing * static_cast<float>(2 * q);
  t.min_height = h.min_height;
  t.max_height = h.max_height;
  t.heights.assign(static_cast<size_t>(t.vertex_count()), h.min_height);
}

// A ground file read from its start and never further than asked. What a
// loader can use is known from headers and the grid; a file that goes on (a
// ".gz" that inflates to gigabytes, or plain junk) costs no more than that.
class GroundFile {
 public:
  explicit GroundFile(const std::string& name) : s_(stream_open(name.c_str(), "rb")) {}
  ~GroundFile() {
    if (s_) stream_close(s_);
  }
  GroundFile(const GroundFile&) = delete;
  GroundFile& operator=(const GroundFile&) = delete;

  bool is_open() const { return s_ != nullptr; }
  // The first n bytes, or the whole file when it is shorter. Memory follows
  // the bytes that really arrive.
  const std::string& read_to(int64_t n) {
    char chunk[65536];
    while (s_ && !ended_ && static_cast<int64_t>(bytes_.size()) < n) {
      const int64_t want = std::min<int64_t>(static_cast<int64_t>(sizeof chunk), n - bytes_.size());
      const size_t got = stream_read(s_, chunk, static_cast<size_t>(want));
      if (got == 0) ended_ = true;
      bytes_.append(chunk, got);
    }
    return bytes_;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  Stream* s_;
  std::string bytes_;
  bool ended_ = false;
};

// Room for the "terrain.hf" header and the white space after it.
constexpr int64_t kHfHeaderWindow = 65536;
// Where a save puts the new heights picture until the header naming it is in
// place (see terrain_save).
constexpr const char* kWaitingPicture = "/terrain.png.new";
// A height picture holds at most 8 bytes a sample (16-bit grey and alpha, or
// colour) before compression; anything longer is not a picture of this field.
int64_t picture_cap(int64_t samples) {
  return 8 * samples + (int64_t{1} << 20);
}

// Heights are final: keep the reference copy.
void heights_ready(Terrain& t, const TerrainRenderOptions& render) {
  t.loaded_heights = t.heights;
  t.loaded_min_height = t.min_height;
  t.load_serial = ++g_load_serial;
  t.render_method = render.method;
  t.shader_terrain = render.shader_terrain;
}

uint8_t normal_byte(float v) {
  float s = std::trunc(v * 127.0f);
  if (!(s >= -127.0f)) s = -127.0f;
  if (s > 127.0f) s = 127.0f;
  return static_cast<uint8_t>(static_cast<int>(s) + 128);
}

void normal_map_vertex(Terrain& t, int col, int row) {
  Vec3 n = terrain_vertex_normal(t, col, row);
  size_t i = static_cast<size_t>(row) * t.verts + col;
  t.normal_map[3 * i] = normal_byte(n.x);
  t.normal_map[3 * i + 1] = t.sunlight[i];
  t.normal_map[3 * i + 2] = normal_byte(n.z);
}

// Normal caches and, with shader terrain, the normal map.
void caches_init(Terrain& t) {
  t.shade_dirty.assign(t.vertex_count(), false);
  t.triangle_normal_dirty.assign(t.triangle_count(), true);
  t.triangle_normals.assign(static_cast<size_t>(t.triangle_count()), Vec3{0, 1, 0});
  if (t.shader_terrain) {
    t.normal_map.assign(static_cast<size_t>(t.vertex_count()) * 3, 0);
    t.normal_map_dirty.assign(t.vertex_count(), false);
    stage("Creating terrain normals");
    for (int row = 0; row < t.verts; ++row)
      for (int col = 0; col < t.verts; ++col) normal_map_vertex(t, col, row);
    stage(nullptr);
  }
}

void log_digest(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> le(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    le[2 * i] = static_cast<uint8_t>(samples[i] & 0xff);
    le[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
  }
  log("%s\n", ripemd160_hex(ripemd160(le.data(), le.size())).c_str());
}

bool picture_matches(const std::string& png, const HfPictureRecord& record) {
  const HfPictureRecord found = hf_picture_record_of(png);
  return found.size == record.size && found.digest == record.digest;
}

// The heights' samples: raw after ':' in "terrain.hf", else the picture
// "terrain.png" fitted to the grid (flat at min when it cannot be read).
// False when the load fails (message shown).
bool load_samples(const std::string& dir, GroundFile& hf, size_t pos, int verts,
                  std::vector<uint16_t>* samples) {
  const int64_t n = int64_t{verts} * verts;
  const std::string& head = hf.bytes();
  if (pos < head.size() && head[pos] == ':') {
    const std::string& bytes = hf.read_to(static_cast<int64_t>(pos) + 1 + 2 * n);
    if (!hf_raw_samples(bytes, pos + 1, n, samples)) {
      show("Error reading heights");
      return false;
    }
    return true;
  }
  const std::string png_path = dir + "/terrain.png";
  HfPictureRecord record;
  const bool recorded = hf_picture_record_parse(head, pos, &record);
  const int64_t cap = picture_cap(n);
  const int64_t want = (recorded ? std::min(record.size, cap) : cap) + 1;
  GroundFile picture(png_path), waiting(dir + kWaitingPicture);
  const std::string* png = picture.is_open() ? &picture.read_to(want) : nullptr;
  if (recorded && !(png && picture_matches(*png, record))) {
    // A save cut off before its picture could be put in place: the header
    // names the picture still waiting beside the old one.
    if (waiting.is_open() && picture_matches(waiting.read_to(want), record)) {
      png = &waiting.bytes();
    } else if (png) {
      show("'%.900s' does not match its height field header", png_path.c_str());
      return false;
    }
  }
  if (!png) {
    log("No '%.950s': flat ground\n", png_path.c_str());
    samples->assign(static_cast<size_t>(n), 0);
    return true;
  }
  std::string error;
  if (static_cast<int64_t>(png->size()) > cap) {
    log("%.900s: too large for a %dx%d field: flat ground\n", png_path.c_str(), verts, verts);
    samples->assign(static_cast<size_t>(n), 0);
  } else if (!png_gray16_decode_fit(*png, verts, verts, samples, &error)) {
    log("%.900s: %.100s: flat ground\n", png_path.c_str(), error.c_str());
    samples->assign(static_cast<size_t>(n), 0);
  }
  return true;
}

bool load_heights(Terrain& t, const std::string& dir, GroundFile& hf, size_t pos, const HfHeader& h) {
  stage("Loading heights");
  const int verts = 2 * (1 << h.size_log2) + 1;
  std::vector<uint16_t> samples;
  if (!load_samples(dir, hf, pos, verts, &samples)) return false;
  grid_init(t, h);
  // In double, so that a wide finite range cannot overflow; clamped, since the
  // rounding of a very wide range could still step past either end.
  const double lo = t.min_height, hi = t.max_height, range = hi - lo;
  const int64_t n = t.vertex_count();
  for (int64_t i = 0; i < n; ++i)
    t.heights[i] = static_cast<float>(std::clamp(lo + samples[i] * range / 65535.0, lo, hi));
  if (log_verbosity() >= 2) log_digest(samples);
  return true;
}

// The shading picture: "shadingx2.ppm", else "shading.ppm" at double
// brightness (*doubled false). Shows "Can't open" when neither is there.
std::unique_ptr<GroundFile> open_shading(const std::string& dir, bool* doubled) {
  auto f = std::make_unique<GroundFile>(dir + "/shadingx2.ppm");
  *doubled = f->is_open();
  if (!*doubled) {
    const std::string path = dir + "/shading.ppm";
    f = std::make_unique<GroundFile>(path);
    if (!f->is_open()) {
      show("Can't open '%.950s'", path.c_str());
      return nullptr;
    }
  }
  return f;
}

// Header and size of the shading picture (which every field has) and of the
// shadows, with their loading messages: the grid is allocated only for files
// that can fill it.
bool pictures_fit(const std::string& dir, int verts) {
  bool doubled;
  std::unique_ptr<GroundFile> shading = open_shading(dir, &doubled);
  if (!shading) return false;
  PnmHeader hd;
  std::string error;
  if (!pnm_header_parse(shading->read_to(kPnmHeaderWindow), 3, &hd, &error)) {
    log("%.200s\n", error.c_str());
    show("Error reading shading");
    return false;
  }
  if (hd.width != verts || hd.height != verts) {
    show("Bad shading dimensions (%dx%d)", hd.width, hd.height);
    return false;
  }
  GroundFile shadows(dir + "/shadows.pgm");
  if (!shadows.is_open()) return true;
  if (!pnm_header_parse(shadows.read_to(kPnmHeaderWindow), 1, &hd, &error)) {
    log("%.200s\n", error.c_str());
    show("Error reading shadows");
    return false;
  }
  if (hd.width != verts || hd.height != verts) {
    log("Bad shadow dimensions (%dx%d)\n", hd.width, hd.height);
    return false;
  }
  return true;
}

// A whole PPM or PGM of the grid's size, read no further than its header says.
bool read_picture(GroundFile& f, int channels, int verts, PnmImage* img, std::string* error) {
  PnmHeader hd;
  if (!pnm_header_parse(f.read_to(kPnmHeaderWindow), channels, &hd, error)) return false;
  if (hd.width != verts || hd.height != verts) {
    img->width = hd.width;
    img->height = hd.height;
    return true;  // the caller reports the dimensions
  }
  return pnm_decode(f.read_to(hd.file_bytes), channels, img, error);
}

bool load_shading(Terrain& t, const std::string& dir) {
  stage("Loading shading");
  bool doubled;
  std::unique_ptr<GroundFile> f = open_shading(dir, &doubled);
  if (!f) return false;
  PnmImage img;
  std::string error;
  if (!read_picture(*f, 3, t.verts, &img, &error)) {
    log("%.200s\n", error.c_str());
    show("Error reading shading");
    return false;
  }
  if (img.width != t.verts || img.height != t.verts) {
    show("Bad shading dimensions (%dx%d)", img.width, img.height);
    return false;
  }
  t.shading = std::move(img.pixels);
  if (!doubled)
    for (uint8_t& b : t.shading) b = static_cast<uint8_t>(b >> 1);
  return true;
}

bool load_shadows(Terrain& t, const std::string& dir) {
  stage("Loading shadows");
  GroundFile f(dir + "/shadows.pgm");
  if (!f.is_open()) {
    t.sunlight.assign(static_cast<size_t>(t.vertex_count()), 255);
    return true;
  }
  PnmImage img;
  std::string error;
  if (!read_picture(f, 1, t.verts, &img, &error)) {
    log("%.200s\n", error.c_str());
    show("Error reading shadows");
    return false;
  }
  if (img.width != t.verts || img.height != t.verts) {
    log("Bad shadow dimensions (%dx%d)\n", img.width, img.height);
    return false;
  }
  t.sunlight = std::move(img.pixels);
  return true;
}

// The track's optional "decals", painted over the ground it was made for.
void load_decals(Terrain& t, const std::string& dir) {
  // The most decals a track holds, at a generous line length each.
  constexpr int64_t kMaxDecalsBytes = int64_t(kMaxDecals) * 256;
  std::string bytes;
  const std::string file = dir + "/decals";
  if (!terrain_file_read(file, &bytes, kMaxDecalsBytes)) {
    read_decals(t, nullptr, file);
    return;
  }
  stage("Loading decals");
  read_decals(t, &bytes, file);
  stage(nullptr);
}

bool load_tiles(Terrain& t, const std::string& dir) {
  stage("Loading tileinfo");
  int count = load_ground_types(dir);
  stage(nullptr);
  if (count < 0) return false;
  // Every tile must name a ground type; with none, clamping would give tile -1.
  if (count == 0) {
    show("No ground types in '%.900s'", dir.c_str());
    return false;
  }
  t.ground_type_count = count;
  stage("Loading tilemap");
  const std::string path = dir + "/tilemap";
  GroundFile f(path);
  if (!f.is_open()) {
    show("Can't open '%.950s'", path.c_str());
    return false;
  }
  const int64_t q = t.tiles_per_side();
  t.tilemap = tilemap_decode(f.read_to(q * q), t.tiles_per_side(), count);
  return true;
}

bool load_steps(Terrain& t, const std::string& dir, const TerrainRenderOptions& render) {
  stage("Loading terrain");
  const std::string hf_path = dir + "/terrain.hf";
  GroundFile hf(hf_path);
  if (!hf.is_open()) {
    show("Can't open '%.950s'", hf_path.c_str());
    return false;
  }
  HfHeader h;
  size_t pos = 0;
  if (!hf_header_parse(hf.read_to(kHfHeaderWindow), &h, &pos) || !hf_header_valid(h)) {
    show("Bad height field parameters");
    show("Error reading heights");
    return false;
  }
  const std::string unraceable = hf_header_unraceable(h);
  if (!unraceable.empty()) {
    show("'%.400s' can't be raced on: %s", hf_path.c_str(), unraceable.c_str());
    return false;
  }
  if (!pictures_fit(dir, 2 * (1 << h.size_log2) + 1) || !load_heights(t, dir, hf, pos, h)) return false;
  heights_ready(t, render);
  stage(nullptr);
  if (!load_shading(t, dir) || !load_shadows(t, dir) || !load_tiles(t, dir)) return false;
  caches_init(t);
  load_decals(t, dir);
  return true;
}

}  // namespace

TerrainLight terrain_default_light() {
  return {normalized(Vec3{1, 1, 1}), Vec3{1, 1, 1}, Vec3{0.5f, 0.5f, 0.5f}};
}

void terrain_set_light(const TerrainLight& light) {
  g_light = light;
}
Terrain& terrain() {
  return g_terrain;
}

void terrain_set_render_options(const TerrainRenderOptions& render) {
  g_render = render;
}

const TerrainRenderOptions& terrain_render_options() {
  return g_render;
}

void terrain_module_reset() {
  g_terrain = Terrain{};
  g_light = terrain_default_light();
  g_render = TerrainRenderOptions{};
}

void terrain_settle_save(const std::string& track_dir) {
  const std::string waiting_path = track_dir + kWaitingPicture, png_path = track_dir + "/terrain.png";
  bool waiting_named = false, current_named = false;
  {
    GroundFile waiting(waiting_path);
    if (!waiting.is_open()) return;
    GroundFile hf(track_dir + "/terrain.hf");
    HfHeader h;
    size_t pos = 0;
    HfPictureRecord record;
    const std::string& head = hf.read_to(kHfHeaderWindow);
    if (!hf_header_parse(head, &h, &pos) || !hf_picture_record_parse(head, pos, &record)) return;
    waiting_named = picture_matches(waiting.read_to(record.size + 1), record);
    GroundFile current(png_path);
    current_named =
        !waiting_named && current.is_open() && picture_matches(current.read_to(record.size + 1), record);
  }
  if (waiting_named) {
    if (file_rename(waiting_path.c_str(), png_path.c_str()))
      log("Finished the interrupted save of '%.900s'\n", png_path.c_str());
  } else if (current_named) {
    file_remove(waiting_path.c_str());
  }
}

int terrain_load(Terrain& t, const std::string& track_dir, const TerrainRenderOptions& render) {
  release(t);
  terrain_settle_save(track_dir);
  bool ok = load_steps(t, track_dir, render);
  stage(nullptr);
  if (!ok) {
    release(t);
    return 0;
  }
  return 1;
}

void terrain_unload(Terrain& t) {
  release(t);
}

int terrain_create(Terrain& t, int size_log2, float spacing,
                   const std::function<float(float x, float z)>& height, const TerrainRenderOptions& render) {
  release(t);
  HfHeader h{size_log2, spacing, 0, 0};
  if (!hf_header_valid(h)) return 0;
  grid_init(t, h);
  float lo = INFINITY, hi = -INFINITY;
  for (int row = 0; row < t.verts; ++row) {
    for (int col = 0; col < t.verts; ++col) {
      float y = height(static_cast<float>(col) * spacing, static_cast<float>(row) * spacing);
      if (!std::isfinite(y)) {
        release(t);
        return 0;
      }
      t.heights[static_cast<size_t>(row) * t.verts + col] = y;
      lo = std::fmin(lo, y);
      hi = std::fmax(hi, y);
    }
  }
  t.min_height = lo;
  t.max_height = hi;
  heights_ready(t, render);
  t.sunlight.assign(static_cast<size_t>(t.vertex_count()), 255);
  t.shading.assign(static_cast<size_t>(t.vertex_count()) * 3, 0);
  t.tilemap.assign(static_cast<size_t>(t.tiles_per_side()) * t.tiles_per_side(), 0);
  caches_init(t);
  t.shade_dirty.assign(t.vertex_count(), true);
  terrain_reshade_dirty(t);
  return 1;
}

// ---- queries ----

float terrain_height_at(const Terrain& t, float x, float z) {
  const int r = t.verts;
  if (r <= 0) return 0;
  const GridTriangle g = grid_locate(x, z, t.spacing, r);
  const float* hv = t.heights.data();
  auto at = [hv, r](int c, int w) {
    return hv[static_cast<size_t>(grid_clamp(w, 0, r - 1)) * r + grid_clamp(c, 0, r - 1)];
  };
  const float ha = at(g.a_col, g.a_row), hb = at(g.b_col, g.b_row), hc = at(g.c_col, g.c_row);
  return ha + g.a * (hb - ha) + g.b * (hc - ha);
}

float terrain_average_height(const Terrain& t, float x, float z, float r) {
  const int verts = t.verts;
  const double s = t.spacing;
  if (verts <= 0 || !(s > 0) || t.heights.size() < size_t(verts) * size_t(verts)) return 0;
  if (!std::isfinite(x) || !std::isfinite(z)) return 0;
  // A radius beyond the whole field weighs every vertex alike, and a point
  // millions of feet away sees only clamped edge vertices: capping both keeps
  // the walk short and its double counter exact.
  const double rr = std::isfinite(r) ? std::clamp(double(r), 0.0, double(t.world_size) + s) : 0.0;
  constexpr double kFar = 1e7;
  x = float(std::clamp(double(x), -kFar, kFar));
  z = float(std::clamp(double(z), -kFar, kFar));
  auto first = [&](double v) { return std::floor((v - rr) / s); };
  auto last = [&](double v) { return std::ceil((v + rr) / s); };
  const double j0 = first(x), j1 = last(x), i0 = first(z), i1 = last(z);
  auto height = [&](double col, double row) {
    const int c = int(std::clamp(col, 0.0, double(verts - 1)));
    const int w = int(std::clamp(row, 0.0, double(verts - 1)));
    return double(t.heights[size_t(w) * size_t(verts) + size_t(c)]);
  };
  double sum = 0, weights = 0;
  for (double i = i0; i <= i1; i += 1) {
    for (double j = j0; j <= j1; j += 1) {
      const double dx = s * j - x, dz = s * i - z;
      const double d2 = dx * dx + dz * dz;
      double w = 0;
      if (d2 < rr * rr)
        w = 1;
      else if (d2 < (s + rr) * (s + rr))
        w = (s + rr - std::sqrt(d2)) / s;
      if (w <= 0) continue;
      sum += w * height(j, i);
      weights += w;
    }
  }
  if (weights <= 0) return float(height(j0, i0));
  return float(sum / weights);
}

Vec3 terrain_face_normal_at(const Terrain& t, float x, float z) {
  const int r = t.verts;
  if (r <= 0) return {0, 1, 0};
  const GridTriangle g = grid_locate(x, z, t.spacing, r);
  const float* hv = t.heights.data();
  auto at = [hv, r](int c, int w) {
    return hv[static_cast<size_t>(grid_clamp(w, 0, r - 1)) * r + grid_clamp(c, 0, r - 1)];
  };
  const float ha = at(g.a_col, g.a_row), hb = at(g.b_col, g.b_row), hc = at(g.c_col, g.c_row);
  // Horizontal offsets from the unclamped cell: outside the field this is the
  // normal of the edge-continued surface the height query gives, not a
  // degenerate triangle of coinciding vertices.
  const float s = t.spacing;
  Vec3 e1{static_cast<float>(g.b_col - g.a_col) * s, hb - ha, static_cast<float>(g.b_row - g.a_row) * s};
  Vec3 e2{static_cast<float>(g.c_col - g.a_col) * s, hc - ha, static_cast<float>(g.c_row - g.a_row) * s};
  Vec3 n = cross(e1, e2);
  return n.y < 0 ? n * -1.0f : n;
}

Vec3 terrain_triangle_normal(Terrain& t, int64_t index) {
  if (index < 0 || index >= t.triangle_count()) return {0, 1, 0};
  if (!t.triangle_normal_dirty.test(index)) return t.triangle_normals[static_cast<size_t>(index)];
  const GridTriangleVerts v = grid_triangle_verts(static_cast<int>(index), t.verts);
  const float s = t.spacing;
  const float h0 = t.height(v.c0, v.r0);
  Vec3 e1{static_cast<float>(v.c1 - v.c0) * s, t.height(v.c1, v.r1) - h0,
          static_cast<float>(v.r1 - v.r0) * s};
  Vec3 e2{static_cast<float>(v.c2 - v.c0) * s, t.height(v.c2, v.r2) - h0,
          static_cast<float>(v.r2 - v.r0) * s};
  Vec3 n = normalized(cross(e1, e2));
  t.triangle_normals[static_cast<size_t>(index)] = n;
  t.triangle_normal_dirty.clear(index);
  return n;
}

Vec3 terrain_vertex_normal(Terrain& t, int col, int row) {
  const int r = t.verts;
  if (r <= 1) return {0, 1, 0};
  col = grid_clamp(col, 0, r - 1);
  row = grid_clamp(row, 0, r - 1);
  static const int kEven[8][2] = {{-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}};
  static const int kOdd[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
  const bool even = ((col + row) & 1) == 0;
  const int(*offs)[2] = even ? kEven : kOdd;
  const int n = even ? 8 : 4;
  const int stride = 2 * r - 2;
  Vec3 sum{};
  for (int i = 0; i < n; ++i) {
    int tc = grid_clamp(2 * col + offs[i][0], 0, 2 * r - 3);
    int tr = grid_clamp(row + offs[i][1], 0, r - 2);
    sum = sum + terrain_triangle_normal(t, int64_t{tr} * stride + tc);
  }
  return normalized(sum);
}

int terrain_tile_at(const Terrain& t, float x, float z) {
  const int q = t.tiles_per_side();
  if (q <= 0 || t.tilemap.empty()) return 0;
  const float ts = 2 * t.spacing;
  float u = std::floor(x / ts), v = std::floor(z / ts);
  // Compare before converting so that far or NaN coordinates cannot overflow.
  int c = u >= static_cast<float>(q - 1) ? q - 1 : (u >= 0 ? static_cast<int>(u) : 0);
  int w = v >= static_cast<float>(q - 1) ? q - 1 : (v >= 0 ? static_cast<int>(v) : 0);
  return t.tilemap[static_cast<size_t>(w) * q + c];
}

VertexShade terrain_vertex_shade(Terrain& t, int col, int row) {
  if (!t.loaded()) return {{0, 0, 0}};
  const TerrainLight light = current_light();
  const Vec3 n = terrain_vertex_normal(t, col, row);
  float lit = dot(light.sun_vector, n);
  lit = lit < 0 ? 0 : (lit > 1 ? 1 : lit);
  const size_t i =
      static_cast<size_t>(grid_clamp(row, 0, t.verts - 1)) * t.verts + grid_clamp(col, 0, t.verts - 1);
  const float tl = lit * (static_cast<float>(t.sunlight[i]) / 255.0f);
  const float d[3] = {light.sun_color.x, light.sun_color.y, light.sun_color.z};
  const float a[3] = {light.ambient.x, light.ambient.y, light.ambient.z};
  VertexShade out;
  for (int k = 0; k < 3; ++k) {
    float v = std::trunc((d[k] * tl + a[k]) * 0.5f * 255.0f);
    out.rgb[k] = static_cast<uint8_t>(!(v >= 0) ? 0 : (v > 255 ? 255 : v));
  }
  return out;
}

// ---- changes ----

void terrain_set_height(Terrain& t, int col, int row, float h) {
  const int r = t.verts;
  if (col < 0 || row < 0 || col >= r || row >= r || t.edit_locked) return;
  // A NaN or infinite height would poison every query and the physics.
  if (!std::isfinite(h)) return;
  t.modified = kTerrainModifiedAll;
  if (h > t.max_height) t.max_height = h;
  if (h < t.min_height) t.min_height = h;
  t.heights[static_cast<size_t>(row) * r + col] = h;
  ++t.change_counter;

  const bool nmap = !t.normal_map_dirty.empty();
  for (int y = row - 1; y <= row + 1; ++y) {
    if (y < 0 || y >= r) continue;
    for (int x = col - 1; x <= col + 1; ++x) {
      if (x < 0 || x >= r) continue;
      const int64_t i = int64_t{y} * r + x;
      t.shade_dirty.set(i);
      if (nmap) t.normal_map_dirty.set(i);
    }
  }
  const int stride = 2 * r - 2;
  const int y0 = row - 1 > 0 ? row - 1 : 0, y1 = row < r - 2 ? row : r - 2;
  const int x0 = 2 * col - 2 > 0 ? 2 * col - 2 : 0, x1 = 2 * col + 1 < 2 * r - 3 ? 2 * col + 1 : 2 * r - 3;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) t.triangle_normal_dirty.set(int64_t{y} * stride + x);
}

namespace {

int64_t rect_area(const TerrainRect& r) {
  return int64_t{r.col1 - r.col0 + 1} * (r.row1 - r.row0 + 1);
}
TerrainRect rect_union(const TerrainRect& a, const TerrainRect& b) {
  return {std::min(a.col0, b.col0), std::min(a.row0, b.row0), std::max(a.col1, b.col1),
          std::max(a.row1, b.row1)};
}
// Overlapping or edge to edge.
bool rects_meet(const TerrainRect& a, const TerrainRect& b) {
  return a.col0 <= b.col1 + 1 && b.col0 <= a.col1 + 1 && a.row0 <= b.row1 + 1 && b.row0 <= a.row1 + 1;
}

}  // namespace

void terrain_mark_changed(Terrain& t, int col0, int row0, int col1, int row1) {
  const int r = t.verts;
  if (r <= 0) return;
  if (col0 > col1) std::swap(col0, col1);
  if (row0 > row1) std::swap(row0, row1);
  if (col1 < 0 || row1 < 0 || col0 >= r || row0 >= r) return;
  TerrainRect add{std::max(col0, 0), std::max(row0, 0), std::min(col1, r - 1), std::min(row1, r - 1)};
  std::vector<TerrainRect>& list = t.changed_rects;
  // A wheel's digs follow each other closely: most marks join the area before.
  for (size_t i = list.size(); i-- > 0;) {
    if (rects_meet(list[i], add)) {
      add = rect_union(list[i], add);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (list.size() < kTerrainChangedRectsMax) {
    list.push_back(add);
    return;
  }
  // Full: grow the area that grows least, so no change is ever lost.
  size_t best = 0;
  int64_t best_growth = INT64_MAX;
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t growth = rect_area(rect_union(list[i], add)) - rect_area(list[i]);
    if (growth < best_growth) best_growth = growth, best = i;
  }
  list[best] = rect_union(list[best], add);
}

std::vector<TerrainRect> terrain_take_changed(Terrain& t) {
  std::vector<TerrainRect> out;
  out.swap(t.changed_rects);
  return out;
}

void terrain_reshade_dirty(Terrain& t) {
  if (!t.loaded()) return;
  const bool nmap = !t.normal_map_dirty.empty();
  const size_t words = t.shade_dirty.words.size();
  for (size_t w = 0; w < words; ++w) {
    // Whole clean words are skipped: after erosion only a few vertices are dirty.
    if (!t.shade_dirty.words[w] && !(nmap && t.normal_map_dirty.words[w])) continue;
    for (int b = 0; b < 64; ++b) {
      const int64_t i = static_cast<int64_t>(w) * 64 + b;
      if (i >= t.vertex_count()) break;
      const int col = static_cast<int>(i % t.verts), row = static_cast<int>(i / t.verts);
      if (t.shade_dirty.test(i)) {
        VertexShade s = terrain_vertex_shade(t, col, row);
        std::memcpy(&t.shading[static_cast<size_t>(i) * 3], s.rgb, 3);
        t.shade_dirty.clear(i);
      }
      if (nmap && t.normal_map_dirty.test(i)) {
        normal_map_vertex(t, col, row);
        t.normal_map_dirty.clear(i);
      }
    }
  }
}

// ---- saving ----

int terrain_save(Terrain& t, const std::string& track_dir) {
  if (!t.loaded()) return 0;
  const int64_t n = t.vertex_count();
  float lo = t.heights[0], hi = t.heights[0];
  for (int64_t i = 1; i < n; ++i) {
    lo = std::fmin(lo, t.heights[i]);
    hi = std::fmax(hi, t.heights[i]);
  }
  t.min_height = lo;
  t.max_height = hi;
  const HfHeader h{t.size_log2, t.spacing, lo, hi};
  const std::string header = hf_header_format(h);
  // Quantise against the range as the header will read back (six decimals), so
  // that the rounding of the text cannot shift the saved heights.
  HfHeader back;
  size_t end = 0;
  if (!hf_header_parse(header, &back, &end) || !hf_header_valid(back)) {
    show("Can't open 'terrain.hf'");
    return 0;
  }
  const double qlo = back.min_height, qrange = double{back.max_height} - qlo;
  std::vector<uint16_t> samples(static_cast<size_t>(n), 0);
  if (qrange > 0) {
    for (int64_t i = 0; i < n; ++i) {
      double v = std::trunc((t.heights[i] - qlo) / qrange * 65535.0 + 0.5);
      samples[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
  }

  // The heights picture waits beside the old one, read back and compared,
  // until the header that names it is in place: up to then the old pair
  // loads, from then on the new one (see terrain_settle_save).
  const std::string png_path = track_dir + "/terrain.png", waiting_path = track_dir + kWaitingPicture;
  std::string png, check;
  Gray16Image img;
  std::string error;
  if (!png_gray16_encode(t.verts, t.verts, samples.data(), &png) || !terrain_file_write(waiting_path, png) ||
      !terrain_file_read(waiting_path, &check, static_cast<int64_t>(png.size())) ||
      !png_gray16_decode(check, &img, &error) || img.width != t.verts || img.height != t.verts ||
      img.samples != samples) {
    file_remove(waiting_path.c_str());
    show("Can't open 'terrain.png'");
    return 0;
  }
  if (!terrain_file_write(track_dir + "/terrain.hf",
                          header + hf_picture_record_format(hf_picture_record_of(png)))) {
    file_remove(waiting_path.c_str());
    show("Can't open 'terrain.hf'");
    return 0;
  }
  if (!file_rename(waiting_path.c_str(), png_path.c_str())) {
    // Saved all the same: the header names the waiting picture, which loads.
    log("Can't rename '%.900s' into place\n", waiting_path.c_str());
  }

  terrain_reshade_dirty(t);
  std::vector<uint8_t> doubled(t.shading.size());
  for (size_t i = 0; i < doubled.size(); ++i)
    doubled[i] = static_cast<uint8_t>(t.shading[i] >= 128 ? 255 : 2 * t.shading[i]);
  if (!terrain_file_write(track_dir + "/shading.ppm", ppm_encode(t.verts, t.verts, doubled.data()))) {
    show("Can't open 'shading.ppm'");
    return 0;
  }
  if (!terrain_file_write(track_dir + "/shadingx2.ppm", ppm_encode(t.verts, t.verts, t.shading.data()))) {
    show("Can't open 'shadingx2.ppm'");
    return 0;
  }
  if (!terrain_file_write(track_dir + "/tilemap", std::string(t.tilemap.begin(), t.tilemap.end()))) {
    show("Can't open 'tilemap'");
    return 0;
  }
  if (!write_decals(t, track_dir)) return 0;
  return 1;
}

// ---- files ----

bool terrain_file_read(const std::string& name, std::string* out, int64_t max_bytes) {
  GroundFile f(name);
  if (!f.is_open()) return false;
  if (static_cast<int64_t>(f.read_to(max_bytes + 1).size()) > max_bytes) return false;
  *out = f.bytes();
  return true;
}

bool terrain_file_write(const std::string& name, const std::string& bytes) {
  Stream* f = stream_open_replace(name.c_str());
  if (!f) return false;
  if (stream_write(f, bytes.data(), bytes.size()) != bytes.size()) {
    stream_abandon(f);
    return false;
  }
  return stream_close(f);
}

}  // namespace rv
