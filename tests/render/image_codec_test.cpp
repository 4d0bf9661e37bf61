#include "render/core/image_codec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

#include "render/core/anim.h"
#include "render/core/screenshot.h"

namespace rv {
namespace {

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

std::vector<uint8_t> level0(const ImageChain& img) {
  return std::vector<uint8_t>(
      img.pixels.begin(), img.pixels.begin() + std::ptrdiff_t(size_t(img.width) * img.height * img.channels));
}

TEST(JImageTest, RoundTrip) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{64, 33}}) {
    for (int channels : {3, 4}) {
      const std::vector<uint8_t> pixels = noise(size_t(w) * h * channels, uint32_t(w * h + channels));
      const std::string file = j_encode(w, h, channels, pixels.data());
      EXPECT_EQ(image_format_of(file), channels == 4 ? ImageFormat::kJ7 : ImageFormat::kJ6);
      ImageChain img;
      std::string error;
      ASSERT_TRUE(j_decode(file, 0, &img, &error)) << error;
      EXPECT_EQ(img.width, w);
      EXPECT_EQ(img.height, h);
      EXPECT_EQ(img.channels, channels);
      EXPECT_EQ(level0(img), pixels) << w << "x" << h << " " << channels;
      EXPECT_EQ(img.pixels.size(), size_t(chain_byte_size(w, h, channels)));
    }
  }
}

TEST(JImageTest, ChannelConversions) {
  const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  ImageChain img;
  std::string error;
  // An RGB picture read as RGBA is opaque.
  ASSERT_TRUE(j_decode(j_encode(2, 1, 3, rgb.data()), 4, &img, &error));
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(j_decode(j_encode(2, 1, 4, rgba.data()), 3, &img, &error));
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
  // Comments in the header, as in PPM.
  std::string file = j_encode(2, 1, 3, rgb.data());
  file.insert(3, "# hand made\n");
  ASSERT_TRUE(j_decode(file, 0, &img, &error)) << error;
  EXPECT_EQ(level0(img), rgb);
}

TEST(PngCodecTest, RoundTripWithInfoText) {
  const std::vector<uint8_t> rgba = noise(7 * 5 * 4, 3);
  std::string file;
  ASSERT_TRUE(png_encode(rgba.data(), 7, 5, 4, "[mip_max_alpha][compress]", &file));
  EXPECT_EQ(image_format_of(file), ImageFormat::kPng);
  ImageChain img;
  std::string info, error;
  ASSERT_TRUE(png_decode(file, &img, &info, &error)) << error;
  EXPECT_EQ(img.channels, 4);
  EXPECT_EQ(level0(img), rgba);
  EXPECT_EQ(info, "[mip_max_alpha][compress]");
  const PngTags tags = png_info_tags(info);
  EXPECT_TRUE(tags.mip_max_alpha);
  EXPECT_TRUE(tags.compress);
  EXPECT_FALSE(tags.mip_custom);

  // Grey becomes RGB.
  const std::vector<uint8_t> grey = {0, 128, 255};
  ASSERT_TRUE(png_encode(grey.data(), 3, 1, 1, "", &file));
  ASSERT_TRUE(png_decode(file, &img, &info, &error));
  EXPECT_EQ(img.channels, 3);
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
  EXPECT_EQ(info, "");
}

TEST(PnmCodecTest, ScalesAndClampsSamples) {
  ImageChain img;
  std::string error;
  ASSERT_TRUE(ppm_decode("P3\n# comment\n2 1\n# between\n15\n15 0 7  20 15 0\n", &img, &error)) << error;
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{255, 0, 7 * 255 / 15, 255, 255, 0}));
  ASSERT_TRUE(ppm_decode(std::string("P6\n1 1\n255\n\x01\x02\x03", 14), &img, &error)) << error;
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{1, 2, 3}));
  // 16-bit samples, most significant byte first.
  ASSERT_TRUE(ppm_decode(std::string("P6 1 1 65535\n\xff\xff\x80\x00\x00\x00", 19), &img, &error)) << error;
  EXPECT_EQ(level0(img), (std::vector<uint8_t>{255, 127, 0}));
  ASSERT_TRUE(pgm_decode("P2 3 1 255 0 9 300", &img, &error)) << error;
  EXPECT_FALSE(img.full_chain);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 9, 255}));
}

TEST(ImageCodecTest, MalformedFilesAreRefused) {
  enum Reader { kPpm, kPgm, kJ, kPng };
  struct Case {
    const char* what;
    Reader reader;
    std::string bytes;
    const char* error;
  };
  const std::string huge_j7 = "J7\n8192 8192\n" + std::string(64, 'x');
  const Case cases[] = {
      {"PPM maximum 0", kPpm, "P3 1 1 0 0 0 0", "Can't parse PPM header"},
      {"PPM maximum above 65535", kPpm, "P3 1 1 65536 0 0 0", "Can't parse PPM header"},
      {"PPM without a maximum", kPpm, "P6 1 1", "Can't parse PPM header"},
      {"PPM wrong magic", kPpm, "P7 1 1 255 abc", "Can't parse PPM header"},
      {"PPM side above 8192", kPpm, "P6 8193 1 255\n", "Can't get PPM dimensions"},
      {"PPM zero height", kPpm, "P6 4 0 255\n", "Can't get PPM dimensions"},
      {"PPM overflowing width", kPpm, "P6 99999999999 1 255\n", "Can't get PPM dimensions"},
      {"PPM short binary data", kPpm, "P6 2 2 255\nabcdefghij", "PPM pixel data too short"},
      {"PPM short 16-bit data", kPpm, "P6 1 1 1000\nabc", "PPM pixel data too short"},
      {"PPM short text data", kPpm, "P3 1 1 255 1 2", "PPM pixel data too short"},
      {"PPM huge, tiny file", kPpm, "P6 8192 8192 255\nxx", "PPM pixel data too short"},
      {"PGM maximum 0", kPgm, "P2 1 1 0 0", "Can't parse PGM header"},
      {"PGM side above 8192", kPgm, "P5 1 8193 255\n", "Can't get PGM dimensions"},
      {"PGM short data", kPgm, "P5 3 3 255\nab", "PGM pixel data too short"},
      {"J7 side above 8192", kJ, "J7 8193 2\n", "Can't get J7 dimensions"},
      {"J6 no dimensions", kJ, "J6\n", "Can't get J6 dimensions"},
      {"J7 short data", kJ, "J7 2 2\n1234567", "J7 pixel data too short"},
      {"J7 huge, tiny file", kJ, huge_j7, "J7 pixel data too short"},
      {"not J6 or J7", kJ, "J8 1 1\nabc", "Can't parse J7 header"},
      {"PNG signature", kPng, "\x89PNX\r\n\x1a\n", "Not a PNG file"},
  };
  for (const Case& c : cases) {
    ImageChain img;
    std::string error, info;
    bool ok = false;
    switch (c.reader) {
      case kPpm:
        ok = ppm_decode(c.bytes, &img, &error);
        break;
      case kPgm:
        ok = pgm_decode(c.bytes, &img, &error);
        break;
      case kJ:
        ok = j_decode(c.bytes, 0, &img, &error);
        break;
      case kPng:
        ok = png_decode(c.bytes, &img, &info, &error);
        break;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// One PNG chunk with its length and CRC.
std::string png_chunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  std::string out;
  for (uint32_t v : {uint32_t(data.size()),
                     uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())))})
    for (int shift : {24, 16, 8, 0}) out.push_back(char((v >> shift) & 0xff));
  return out.substr(0, 4) + body + out.substr(4);
}

// A PNG of the given header whose image data is `idat` (none: no IDAT chunk).
std::string png_claiming(uint32_t w, uint32_t h, int depth, int type, bool interlaced,
                         const std::string& idat) {
  std::string ihdr;
  for (uint32_t v : {w, h})
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(char((v >> shift) & 0xff));
  ihdr += {char(depth), char(type), 0, 0, char(interlaced ? 1 : 0)};
  std::string out = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr);
  if (!idat.empty()) out += png_chunk("IDAT", idat);
  return out + png_chunk("IEND", "");
}

// An Adam7-interlaced RGB picture written by the library itself.
std::string interlaced_png(int w, int h, const std::vector<uint8_t>& rgb) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = const_cast<png_bytep>(rgb.data() + size_t(y) * w * 3);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(ImageCodecTest, PngHeadersThatTheirDataCannotFillAreRefused) {
  // 8 MiB of zero rows deflate to about 8 KiB: a few hundred rows of the
  // 8192 x 8192 RGBA picture claimed, nowhere near all of it.
  std::string zeros;
  {
    std::string raw(size_t(8) << 20, '\0');
    uLongf n = compressBound(uLong(raw.size()));
    zeros.resize(n);
    compress(reinterpret_cast<Bytef*>(zeros.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    zeros.resize(n);
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"16384 x 16384 in 69 bytes", png_claiming(16384, 16384, 8, 6, false, "")},
      {"side above the limit", png_claiming(8193, 1, 8, 2, false, std::string(64, '\0'))},
      {"8192 x 8192 without image data", png_claiming(8192, 8192, 8, 6, false, "")},
      {"8192 x 8192 interlaced without image data", png_claiming(8192, 8192, 8, 6, true, "")},
      {"interlaced, far less data than deflate needs", png_claiming(8192, 8192, 8, 6, true, zeros)},
      {"rows that end early", png_claiming(8192, 8192, 8, 6, false, zeros)},
  };
  for (const Case& c : cases) {
    ImageChain img;
    std::string info, error;
    EXPECT_FALSE(png_decode(c.bytes, &img, &info, &error)) << c.what;
    EXPECT_NE(error.find("PNG error"), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ImageCodecTest, InterlacedAndRowByRowPicturesDecodeAlike) {
  const int w = 37, h = 23;
  const std::vector<uint8_t> rgb = noise(size_t(w) * h * 3, 7);
  std::string plain;
  ASSERT_TRUE(png_encode(rgb.data(), w, h, 3, "", &plain));
  for (const std::string& file : {plain, interlaced_png(w, h, rgb)}) {
    ImageChain img;
    std::string info, error;
    ASSERT_TRUE(png_decode(file, &img, &info, &error)) << error;
    EXPECT_EQ(level0(img), rgb);
    EXPECT_EQ(int64_t(img.pixels.size()), chain_byte_size(w, h, 3));
  }
}

// A ".seq" file of J7 frames, each w x h of one colour.
std::string seq_file(const char* head, const std::vector<uint8_t>& colours, int w = 2, int h = 2) {
  std::string out = std::string("ANIM1\n") + head + "\n";
  for (uint8_t c : colours) {
    std::vector<uint8_t> px(size_t(w) * h * 4, c);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    out += j_encode(w, h, 4, px.data());
    out += "\n";
  }
  return out;
}

TEST(AnimDecodeTest, ReadsStepsAndFrames) {
  std::map<std::string, std::string> files;
  const uint8_t rgb[2 * 2 * 3] = {};
  ASSERT_TRUE(png_encode(rgb, 2, 2, 3, "", &files["frame.png"]));
  std::string rgba_png;
  const uint8_t rgba[2 * 2 * 4] = {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255};
  ASSERT_TRUE(png_encode(rgba, 2, 2, 4, "", &files["frame4.png"]));
  auto reader = [&](const std::string& name) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };

  AnimFile anim;
  std::string error;
  std::string file = seq_file("3 2 4 0\n1 0 1", {10, 20});
  ASSERT_TRUE(anim_decode(file, reader, &anim, &error)) << error;
  EXPECT_EQ(anim.sequence, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(anim.tics_per_step, 4);
  ASSERT_EQ(anim.frames.size(), 2u);
  EXPECT_EQ(anim.frames[1].pixels[0], 20);

  // A PNG frame by name, white space around it.
  file = seq_file("1 2 1 1\n0", {10}) + "PNG   frame4.png  \n";
  ASSERT_TRUE(anim_decode(file, reader, &anim, &error)) << error;
  EXPECT_EQ(anim.frames[1].pixels[0], 9);

  // Large frames are cut down to 65536 pixels.
  file = seq_file("1 1 1 1\n0", {5}, 512, 512);
  ASSERT_TRUE(anim_decode(file, reader, &anim, &error)) << error;
  EXPECT_EQ(anim.frames[0].width, 256);

  struct Bad {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const Bad bad[] = {
      {"step past the frames", seq_file("2 2 4 0\n0 2", {1, 2}), "Error reading .seq frame 1"},
      {"negative step", seq_file("2 2 4 0\n-1 0", {1, 2}), "Error reading .seq frame 0"},
      {"no tics per step", seq_file("1 1 0 0\n0", {1}), "Error reading .seq frame 0"},
      {"negative tics per step", seq_file("1 1 -3 0\n0", {1}), "Error reading .seq frame 0"},
      {"no steps", seq_file("0 1 1 0\n", {1}), "Error reading .seq frame 0"},
      {"no frames", "ANIM1 1 0 1 0 0", "Error reading .seq frame 0"},
      {"too many frames", "ANIM1 1 5000 1 0 0", "Error reading .seq frame 0"},
      {"unknown frame token", seq_file("1 2 1 0\n0", {1}) + "GIF x\n", "Error reading .seq frame 1"},
      {"frames missing", seq_file("1 3 1 0\n0", {1, 2}), "EOF while reading .seq"},
      {"steps missing", "ANIM1 4 1 1 0 0 0", "EOF while reading .seq"},
      {"header cut", "ANIM1 4 1", "EOF while reading .seq"},
      {"frame data cut", seq_file("1 1 1 0\n0", {1}).substr(0, 30), "EOF while reading .seq"},
      {"missing PNG", seq_file("1 1 1 0\n0", {}) + "PNG nothing.png\n", "Can't read nothing.png"},
      {"size mismatch", seq_file("1 2 1 0\n0", {1}) + seq_file("", {2}, 4, 4).substr(7),
       "Width/height mismatch reading .seq"},
      {"depth mismatch", seq_file("1 2 1 0\n0", {1}) + "PNG frame.png\n", "Depth mismatch reading .seq"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(anim_decode(b.bytes, reader, &anim, &error)) << b.what;
    EXPECT_EQ(error, b.error) << b.what;
  }
}

TEST(AnimStepTest, HoldsOrLoops) {
  struct Case {
    int64_t tic, start;
    bool loop;
    int step;
  };
  // Three steps of 4 tics.
  const Case cases[] = {
      {0, 0, false, 0},  {3, 0, false, 0},  {4, 0, false, 1},
      {11, 0, false, 2}, {12, 0, false, 2}, {500, 0, false, 2},
      {12, 0, true, 0},  {13, 0, true, 0},  {21, 0, true, 2},
      {5, 10, false, 0}, {14, 10, true, 1}, {int64_t(1) << 40, 0, true, int((int64_t(1) << 38) % 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(anim_step_at(c.tic, c.start, 4, 3, c.loop), c.step) << c.tic << " " << c.start << " " << c.loop;
}

TEST(FramePasteTest, CutsAndShiftsTheRectangle) {
  // 8 x 4 frames: the source has its column number in red, the target is clear.
  ImageChain src = chain_alloc(8, 4, 4), dst = chain_alloc(8, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &src.pixels[size_t(y * 8 + x) * 4];
      p[0] = uint8_t(x + 1);
      p[3] = 255;
    }
  // Half the frame wide, placed at x = -0.25 of the width: only its right half
  // lands, at the left edge.
  ASSERT_TRUE(frame_paste(dst, src, 0.0, 0.0, -0.25, 0.0, 0.5, 1.0));
  std::vector<int> row;
  for (int x = 0; x < 8; ++x) row.push_back(dst.pixels[size_t(x) * 4]);
  EXPECT_EQ(row, (std::vector<int>{3, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dst.pixels[size_t(3 * 8 + 1) * 4], 4);  // every row

  // Cut at the right edge from the larger of the two positions.
  ImageChain dst2 = chain_alloc(8, 4, 4);
  ASSERT_TRUE(frame_paste(dst2, src, 0.0, 0.0, 0.75, 0.0, 1.0, 1.0));
  EXPECT_EQ(dst2.pixels[size_t(6) * 4], 1);
  EXPECT_EQ(dst2.pixels[size_t(7) * 4], 2);
  EXPECT_EQ(dst2.pixels[size_t(5) * 4], 0);

  ImageChain untouched = chain_alloc(8, 4, 4);
  EXPECT_FALSE(frame_paste(untouched, src, 0.0, 0.0, 1.0, 0.0, 0.5, 0.5));   // at the edge
  EXPECT_FALSE(frame_paste(untouched, src, 0.0, 0.0, 0.0, 0.0, 0.05, 0.5));  // nothing to copy
  EXPECT_FALSE(frame_paste(untouched, src, -2.0, 0.0, 0.0, 0.0, 1.0, 1.0));  // shifted out
  EXPECT_FALSE(frame_paste(untouched, src, std::nan(""), 0.0, 0.0, 0.0, 1.0, 1.0));
  for (uint8_t b : untouched.pixels) ASSERT_EQ(b, 0);
  // Sizes far beyond the frame are cut to it.
  ImageChain whole = chain_alloc(8, 4, 4);
  EXPECT_TRUE(frame_paste(whole, src, 0.0, 0.0, 0.0, 0.0, 1e300, 1e300));
  EXPECT_EQ(whole.pixels[size_t(3 * 8 + 7) * 4], 8);
}

TEST(FramePasteTest, CompositesOver) {
  struct Case {
    uint8_t d[4], s[4], out[4];
  };
  const Case cases[] = {
      {{10, 20, 30, 200}, {99, 99, 99, 0}, {10, 20, 30, 200}},   // clear source keeps the target
      {{10, 20, 30, 0}, {99, 98, 97, 0}, {99, 98, 97, 0}},       // unless the target is clear too
      {{10, 20, 30, 40}, {1, 2, 3, 255}, {1, 2, 3, 255}},        // opaque source copies
      {{0, 0, 0, 255}, {255, 255, 255, 51}, {51, 51, 51, 255}},  // over an opaque target
      // (0 * 128 * 128 + 255 * 127 * 255) / (127 * 255 + 128 * 128) = 169; 127 + 128 * 128 / 255 = 191
      {{0, 0, 0, 128}, {255, 255, 255, 127}, {169, 169, 169, 191}},
  };
  for (const Case& c : cases) {
    uint8_t d[4] = {c.d[0], c.d[1], c.d[2], c.d[3]};
    composite_over(d, c.s);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d[k], c.out[k]) << int(c.s[3]) << " over " << int(c.d[3]);
  }
}

TEST(LinkDecodeTest, NamesTheTarget) {
  std::string target;
  ASSERT_TRUE(link_decode("LINK   @colors/red.png \n\n", &target));
  EXPECT_EQ(target, "@colors/red.png");
  EXPECT_FALSE(link_decode("LINK   \n", &target));
  ASSERT_TRUE(link_decode("LINK " + std::string(2000, 'a'), &target));
  // At most 1023 characters follow the keyword, the separator included.
  EXPECT_EQ(target.size(), 1022u);
  EXPECT_EQ(image_format_of(" \nLINK x"), ImageFormat::kLink);
  EXPECT_EQ(image_format_of("ANIM1 1"), ImageFormat::kAnim);
  EXPECT_EQ(image_format_of("J7abc"), ImageFormat::kPng);
}

TEST(ScreenshotNameTest, NumbersFollowTheLargestFound) {
  const char* none[] = {"config", "screenshots/readme.txt", nullptr};
  EXPECT_EQ(screenshot_first_number(none), 1);
  const char* some[] = {"screenshot007.png", "screenshot012.ppm", "screenshotx.png",
                        "tracks/screenshot99.png", nullptr};
  EXPECT_EQ(screenshot_first_number(some), 13);
  EXPECT_EQ(screenshot_file_name(13), "screenshot013.png");
  EXPECT_EQ(screenshot_file_name(1234), "screenshot1234.png");
}

}  // namespace
}  // namespace rv
