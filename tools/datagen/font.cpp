#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#ifndef RV_DEJAVU_DIR
#define RV_DEJAVU_DIR ""
#endif

namespace rv::datagen {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string dejavu_font_path(const char* file) {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("RV_FONT_DIR"); env && *env) dirs.push_back(env);
  dirs.push_back(RV_DEJAVU_DIR);
  for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
                        "/usr/local/share/fonts"})
    dirs.push_back(d);
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    std::string path = d + (d.back() == '/' ? "" : "/") + file;
    if (exists(path)) return path;
  }
  return {};
}

struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Font::Font() : impl_(std::make_unique<Impl>()) {}

Font::~Font() {
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
}

bool Font::open(const std::string& path, std::string* error) {
  if (!impl_->lib && FT_Init_FreeType(&impl_->lib) != 0) {
    *error = "FreeType does not start";
    return false;
  }
  if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face) != 0) {
    *error = "cannot read the font " + path;
    impl_->face = nullptr;
    return false;
  }
  return true;
}

GlyphMask Font::glyph(uint32_t ch, float px, float hscale, float shear) const {
  GlyphMask g;
  FT_Face face = impl_->face;
  if (!face) return g;
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(px * 64)), 72, 72);
  FT_Matrix m{FT_Fixed(std::lround(hscale * 65536)), FT_Fixed(std::lround(shear * 65536)), 0, 0x10000};
  FT_Set_Transform(face, &m, nullptr);
  if (FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = int(bm.width);
  g.height = int(bm.rows);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.advance = float(slot->advance.x) / 64.f;
  g.coverage.resize(size_t(g.width) * size_t(g.height));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = bm.buffer[y * bm.pitch + x];
  return g;
}

float Font::ascender(float px) const {
  FT_Face f = impl_->face;
  return f ? float(f->ascender) * px / float(f->units_per_EM) : 0;
}
float Font::descender(float px) const {
  FT_Face f = impl_->face;
  return f ? -float(f->descender) * px / float(f->units_per_EM) : 0;
}

std::vector<uint8_t> dilate(const std::vector<uint8_t>& cov, int w, int h, int r) {
  const int W = w + 2 * r, H = h + 2 * r;
  std::vector<uint8_t> out(size_t(W) * size_t(H), 0);
  struct Tap {
    int dx, dy;
    float weight;
  };
  std::vector<Tap> taps;
  for (int dy = -r - 1; dy <= r + 1; ++dy)
    for (int dx = -r - 1; dx <= r + 1; ++dx) {
      float wgt = clamp01(float(r) + 0.5f - std::hypot(float(dx), float(dy)));
      if (wgt > 0) taps.push_back({dx, dy, wgt});
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = cov[size_t(y) * size_t(w) + size_t(x)];
      if (!v) continue;
      for (const Tap& t : taps) {
        int X = x + r + t.dx, Y = y + r + t.dy;
        if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
        uint8_t& o = out[size_t(Y) * size_t(W) + size_t(X)];
        o = std::max<uint8_t>(o, uint8_t(std::lround(float(v) * t.weight)));
      }
    }
  return out;
}

float text_width(const Font& f, const std::string& text, const TextStyle& s) {
  float w = 0;
  for (unsigned char ch : text) w += f.glyph(ch, s.px, s.hscale, s.shear).advance + s.tracking;
  return text.empty() ? 0 : w - s.tracking;
}

float draw_text(Canvas& c, const Font& f, const std::string& text, float x, float baseline,
                const TextStyle& s) {
  std::vector<std::pair<float, GlyphMask>> glyphs;
  float pen = x;
  for (unsigned char ch : text) {
    GlyphMask g = f.glyph(ch, s.px, s.hscale, s.shear);
    float adv = g.advance;
    glyphs.push_back({pen, std::move(g)});
    pen += adv + s.tracking;
  }
  auto stamp = [&](const std::vector<uint8_t>& cov, int w, int h, int ox, int oy, Rgba colour) {
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) {
        uint8_t v = cov[size_t(y) * size_t(w) + size_t(xx)];
        if (v) c.over(ox + xx, oy + y, colour, float(v) / 255.f);
      }
  };
  const int r = int(std::lround(s.outline));
  if (r > 0)
    for (const auto& [px, g] : glyphs) {
      if (g.coverage.empty()) continue;
      std::vector<uint8_t> o = dilate(g.coverage, g.width, g.height, r);
      stamp(o, g.width + 2 * r, g.height + 2 * r, int(std::lround(px)) + g.left - r,
            int(std::lround(baseline)) - g.top - r, s.outline_colour);
    }
  for (const auto& [px, g] : glyphs)
    stamp(g.coverage, g.width, g.height, int(std::lround(px)) + g.left, int(std::lround(baseline)) - g.top,
          s.fill);
  return glyphs.empty() ? 0 : pen - s.tracking - x;
}

}  // namespace rv::datagen
