// The default data set's pictures, read back from the data the build generated
// through the game's own image readers: every name the game asks for is there
// and decodes, the glyph sets segment as the font loader segments them, ground
// textures repeat without a seam, the sky faces meet edge to edge, and the bike
// textures carry readable plate colours.
//
// The glyph sets are segmented by the rule written out below until the game's
// fonts_load exists; glyph_rectangles() is the place to switch over to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bike/bike_model.h"
#include "bike/bike_resources.h"
#include "files/files.h"
#include "image_in.h"
#include "race/identities.h"
#include "render/core/image.h"
#include "render/core/image_codec.h"
#include "render/sky_box.h"
#include "support/requested_pictures.h"
#include "support/temp_dir.h"
#include "textures.h"
#include "track_files.h"

namespace rv {
namespace {

using datagen::DecodedImage;

class GeneratedPictures : public ::testing::Test {
 protected:
  void SetUp() override { set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"}); }
  void TearDown() override { index_free(); }
  test::TempDir home;
};

// Opens a game-file picture with the game's readers, as the texture loader
// does: link files are followed (a link to itself ends at the white picture),
// then PNG or PPM; level 0 is widened to RGBA for the checks.
bool load_picture(const std::string& name, DecodedImage* out, std::string* why, int depth = 0) {
  std::optional<std::string> bytes = file_to_string(name.c_str());
  if (!bytes) {
    *why = "Can't open texture \"" + name + "\"";
    return false;
  }
  ImageChain chain;
  *out = DecodedImage{};
  switch (image_format_of(*bytes)) {
    case ImageFormat::kLink: {
      std::string target;
      if (!link_decode(*bytes, &target)) return *why = "empty link", false;
      if (depth > 8 || target == name) return load_picture("@colors/white.png", out, why, depth + 1);
      return load_picture(target, out, why, depth + 1);
    }
    case ImageFormat::kPpm:
      if (!ppm_decode(*bytes, &chain, why)) return false;
      break;
    case ImageFormat::kPng:
      if (!png_decode(*bytes, &chain, &out->info, why)) return false;
      break;
    default:
      *why = "not a format the default data uses";
      return false;
  }
  out->file_channels = chain.channels;
  out->rgba = datagen::Image(chain.width, chain.height, 4);
  const uint8_t* src = chain.level(0);
  for (size_t i = 0; i < size_t(chain.width) * size_t(chain.height); ++i) {
    for (int k = 0; k < 3; ++k)
      out->rgba.pixels[i * 4 + size_t(k)] = src[i * size_t(chain.channels) + size_t(k)];
    out->rgba.pixels[i * 4 + 3] = chain.channels == 4 ? src[i * 4 + 3] : 255;
  }
  return true;
}

bool power_of_two(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

TEST_F(GeneratedPictures, EveryRequestedPictureIsThereAndDecodes) {
  file_index();
  const std::vector<std::string> names = test::requested_pictures();
  EXPECT_GT(names.size(), 60u);
  for (const std::string& name : names) {
    DecodedImage img;
    std::string why;
    ASSERT_TRUE(load_picture(name, &img, &why)) << name << ": " << why;
    // Textures that are not a power of two are shrunk by the loader: none of ours.
    EXPECT_TRUE(power_of_two(img.rgba.width) && power_of_two(img.rgba.height))
        << name << " is " << img.rgba.width << "x" << img.rgba.height;
    // Nor is one larger than its detail: the loader would drop the levels a
    // smaller one predicts and tell the player so at every start.
    ImageChain chain = chain_alloc(img.rgba.width, img.rgba.height, 4);
    std::copy(img.rgba.pixels.begin(), img.rgba.pixels.end(), chain.level(0));
    chain_build(chain, 0);
    EXPECT_EQ(texture_levels_prepare(chain, 0).reduced, 0) << name << " holds no more than its half";
  }
}

TEST_F(GeneratedPictures, BikeAndWheelTexturesHaveNormalAndSpecularMaps) {
  file_index();
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i)
    for (const char* texture : {rows[i].bike_texture, rows[i].wheel_texture})
      for (const char* kind : {"_norm", "_spec"}) {
        bool found = false;
        for (const std::string& candidate : bike_texture_map_names(texture, texture, kind)) {
          DecodedImage img;
          std::string why;
          if (!load_picture(candidate, &img, &why)) continue;
          found = true;
          // Specular maps carry the exponent in alpha.
          if (std::string(kind) == "_spec") {
            EXPECT_EQ(img.file_channels, 4) << candidate;
          }
          break;
        }
        EXPECT_TRUE(found) << texture << " has no " << kind << " map";
      }
}

// The font loader's segmentation, as the game describes it: the top-left pixel
// is the marker colour; rows of marker pixels separate glyph rows, and within a
// glyph row, columns of marker pixels over the row's height separate glyphs.
struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};
std::vector<Rect> glyph_rectangles(const datagen::Image& img) {
  auto marker = [&](int x, int y) { return std::equal(img.at(x, y), img.at(x, y) + 4, img.at(0, 0)); };
  std::vector<Rect> out;
  int y = 0;
  while (y < img.height) {
    auto row_is_marker = [&](int yy) {
      for (int x = 0; x < img.width; ++x)
        if (!marker(x, yy)) return false;
      return true;
    };
    if (row_is_marker(y)) {
      ++y;
      continue;
    }
    int y1 = y;
    while (y1 < img.height && !row_is_marker(y1)) ++y1;
    int x = 0;
    while (x < img.width) {
      auto column_is_marker = [&](int xx) {
        for (int yy = y; yy < y1; ++yy)
          if (!marker(xx, yy)) return false;
        return true;
      };
      if (column_is_marker(x)) {
        ++x;
        continue;
      }
      int x1 = x;
      while (x1 < img.width && !column_is_marker(x1)) ++x1;
      out.push_back({x, y, x1, y1});
      x = x1;
    }
    y = y1;
  }
  return out;
}

TEST_F(GeneratedPictures, GlyphSetsSegmentIntoTheirCharacters) {
  file_index();
  const struct {
    const char* name;
    size_t glyphs;
  } sets[] = {{"@font.png", 94}, {"@numbers.png", 10}, {"@numbers-condensed.png", 10}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    DecodedImage img;
    std::string why;
    ASSERT_TRUE(load_picture(set.name, &img, &why)) << why;
    EXPECT_EQ(img.file_channels, 4);
    const std::vector<Rect> glyphs = glyph_rectangles(img.rgba);
    ASSERT_EQ(glyphs.size(), set.glyphs);
    const uint8_t* m = img.rgba.at(0, 0);
    for (const Rect& g : glyphs) {
      EXPECT_GT(g.x1 - g.x0, 0);
      // Ragged rows would give glyph cells of different heights.
      EXPECT_EQ(g.y1 - g.y0, glyphs[0].y1 - glyphs[0].y0);
      // The marker colour never occurs inside a glyph: each cell has ink and
      // no pixel of the marker.
      int ink = 0;
      for (int y = g.y0; y < g.y1; ++y)
        for (int x = g.x0; x < g.x1; ++x) {
          const uint8_t* p = img.rgba.at(x, y);
          ASSERT_FALSE(std::equal(p, p + 4, m)) << "marker at " << x << "," << y;
          ink += p[3] > 128;
        }
      EXPECT_GT(ink, 20);
    }
  }
  // Advances follow the letters: "W" is wider than "i" in the text font.
  DecodedImage font;
  std::string why;
  ASSERT_TRUE(load_picture("@font.png", &font, &why));
  const std::vector<Rect> g = glyph_rectangles(font.rgba);
  auto width = [&](char c) { return g[size_t(c - '!')].x1 - g[size_t(c - '!')].x0; };
  EXPECT_GT(width('W'), 2 * width('i'));
}

TEST_F(GeneratedPictures, GroundTexturesRepeatOverThePartATileShows) {
  file_index();
  for (const char* name : {"@textures/dirt.png", "@textures/hardpack.png", "@textures/grass.png"}) {
    SCOPED_TRACE(name);
    DecodedImage img;
    std::string why;
    ASSERT_TRUE(load_picture(name, &img, &why)) << why;
    const datagen::Image& t = img.rgba;
    ASSERT_EQ(t.width, datagen::kGroundSize);
    // A tile shows texture coordinates 1/16..15/16; tiles side by side then meet
    // seamlessly when the picture repeats every 7/8 of its width.
    const int P = datagen::kGroundPeriod;
    int differ = 0;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x + P < t.width; ++x) {
        differ += !std::equal(t.at(x, y), t.at(x, y) + 3, t.at(x + P, y));
        differ += !std::equal(t.at(y, x), t.at(y, x) + 3, t.at(y, x + P));
      }
    EXPECT_EQ(differ, 0);
  }
}

// Texture coordinates of a direction on a face, or false when the face does not
// look that way.
bool face_coordinates(int face, const float d[3], float* s, float* t) {
  const float(&c)[4][3] = kSkyFaceCorners[face];
  float n[3], p[3], dn = 0;
  for (int k = 0; k < 3; ++k) n[k] = (c[0][k] + c[2][k]) / 2, dn += d[k] * n[k];
  if (dn <= 0.1f) return false;
  float a = 0, b = 0;
  for (int k = 0; k < 3; ++k) {
    p[k] = d[k] / dn;  // on the face's plane (|n| = 1)
    a += (p[k] - c[0][k]) * (c[3][k] - c[0][k]) / 4;
    b += (p[k] - c[0][k]) * (c[1][k] - c[0][k]) / 4;
  }
  *s = kSkyTexLo + a * (kSkyTexHi - kSkyTexLo);
  *t = kSkyTexLo + b * (kSkyTexHi - kSkyTexLo);
  return *s >= 0 && *s < 1 && *t >= 0 && *t < 1;
}

TEST_F(GeneratedPictures, SkyFacesMeetAlongTheirEdgesAndShowTheSun) {
  file_index();
  const char* names[kSkyFaceCount] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
  DecodedImage faces[kSkyFaceCount];
  for (int f = 0; f < kSkyFaceCount; ++f) {
    std::string why;
    ASSERT_TRUE(load_picture(names[f], &faces[f], &why)) << why;
  }
  const int n = faces[0].rgba.width;
  auto pixel = [&](int f, float s, float t) {
    int x = std::clamp(int(s * float(n)), 0, n - 1), y = std::clamp(int(t * float(n)), 0, n - 1);
    return faces[f].rgba.at(x, y);
  };
  // Walk each face's drawn edge (texture coordinate lo or hi) and find the same
  // direction on the neighbouring face: the colours agree there.
  int compared = 0;
  for (int f = 0; f < kSkyFaceCount; ++f)
    for (int i = 0; i < 64; ++i) {
      const float along = kSkyTexLo + (kSkyTexHi - kSkyTexLo) * (float(i) + 0.5f) / 64;
      const float edges[4][2] = {
          {kSkyTexLo, along}, {kSkyTexHi, along}, {along, kSkyTexLo}, {along, kSkyTexHi}};
      for (const auto& e : edges) {
        float d[3];
        sky_face_direction(f, e[0], e[1], d);
        for (int g = 0; g < kSkyFaceCount; ++g) {
          float s, t;
          if (g == f || !face_coordinates(g, d, &s, &t)) continue;
          const uint8_t *a = pixel(f, e[0], e[1]), *b = pixel(g, s, t);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 24) << names[f] << " vs " << names[g];
          ++compared;
        }
      }
    }
  EXPECT_GT(compared, 4 * 64 * 3);
  // The sun of the default lighting shows as a white disc where it stands, bright
  // enough for the lens flare's test (every channel at least 224).
  const datagen::Light light = datagen::default_light();
  const double len =
      std::sqrt(light.sun[0] * light.sun[0] + light.sun[1] * light.sun[1] + light.sun[2] * light.sun[2]);
  const float sun[3] = {float(light.sun[0] / len), float(light.sun[1] / len), float(light.sun[2] / len)};
  int shown = 0;
  for (int f = 0; f < kSkyFaceCount; ++f) {
    float s, t;
    if (!face_coordinates(f, sun, &s, &t)) continue;
    const uint8_t* p = pixel(f, s, t);
    EXPECT_GE(std::min({p[0], p[1], p[2]}), 224) << names[f];
    ++shown;
  }
  EXPECT_GE(shown, 1);
}

TEST_F(GeneratedPictures, EnvironmentPictureIsAnAngularMapOfTheSky) {
  file_index();
  DecodedImage env;
  std::string why;
  ASSERT_TRUE(load_picture("@sky-env.ppm", &env, &why)) << why;
  const datagen::Image& e = env.rgba;
  // Chrome looks the picture up at 0.5 + r (x, z) / |xz| with r = acos(y) / 2 pi.
  auto at = [&](double x, double y, double z) {
    double r = std::acos(std::clamp(y, -1.0, 1.0)) / (2 * M_PI), h = std::hypot(x, z);
    double u = 0.5 + (h > 0 ? r * x / h : 0), v = 0.5 + (h > 0 ? r * z / h : 0);
    return e.at(std::clamp(int(u * e.width), 0, e.width - 1), std::clamp(int(v * e.height), 0, e.height - 1));
  };
  const uint8_t* up = at(0, 1, 0);
  EXPECT_GT(up[2], up[0] + 40);  // blue overhead
  for (double az = 0; az < 2 * M_PI; az += 0.5) {
    const uint8_t* down = at(std::cos(az) * 0.3, -0.95, std::sin(az) * 0.3);
    EXPECT_LT(down[2], up[2] - 60);  // land below, darker than the sky
  }
  const datagen::Light light = datagen::default_light();
  int brightest = 0;
  for (double dx = -0.02; dx <= 0.02; dx += 0.01)
    for (double dz = -0.02; dz <= 0.02; dz += 0.01) {
      const uint8_t* p = at(light.sun[0] + dx, light.sun[1], light.sun[2] + dz);
      brightest = std::max(brightest, int(std::min({p[0], p[1], p[2]})));
    }
  EXPECT_GE(brightest, 224);  // the sun, where the track's light comes from
}

TEST_F(GeneratedPictures, BikeTexturesCarryReadablePlateColours) {
  file_index();
  std::set<std::string> textures;
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i) textures.insert(rows[i].bike_texture);
  for (int i = 0; i < kIdentityCount; ++i)
    if (!robot_identity(i).bike_texture.empty()) textures.insert(robot_identity(i).bike_texture);
  for (const std::string& name : textures) {
    SCOPED_TRACE(name);
    DecodedImage img;
    std::string why;
    ASSERT_TRUE(load_picture(name, &img, &why)) << why;
    ASSERT_NE(img.info.find("[numberbackground:"), std::string::npos);
    const PlateColour none{{1, 2, 3}};
    const PlateColour bg = bike_plate_colour(img.info.c_str(), "[numberbackground:", none);
    const PlateColour fg = bike_plate_colour(img.info.c_str(), "[numberforeground:", none);
    ASSERT_FALSE(std::equal(bg.rgb, bg.rgb + 3, none.rgb));
    ASSERT_FALSE(std::equal(fg.rgb, fg.rgb + 3, none.rgb));
    auto luma = [](const PlateColour& c) { return 0.3 * c.rgb[0] + 0.59 * c.rgb[1] + 0.11 * c.rgb[2]; };
    EXPECT_GT(std::abs(luma(bg) - luma(fg)), 90) << "numbers must stand out from the plate";
  }
}

}  // namespace
}  // namespace rv
