// The HUD drawn from a model over a plain frame with the default data's fonts
// and pictures: each piece lands in its corner of the view and leaves the
// middle of the view alone. With RV_HUD_SHOT set, the frames are also saved
// there as PNG pictures for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/core/image_codec.h"
#include "render/gl_funcs.h"
#include "render/hud.h"
#include "render/text.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kW = 640, kH = 480;
constexpr double kTx = 1, kTy = 0.75;  // a 90 degree view of 4:3
constexpr int kTps = 128;
const float kClear[3] = {0.2f, 0.6f, 0.8f};

class HudDrawGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    set_base_folders({home_.path(), std::string(RV_BINARY_DIR) + "/bin"});
    file_index();
    textures_reset();
    fonts_reset();
    detail_values().texture_compression = 0;
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(kW, kH);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(fonts_load());
    rgl().Viewport(0, 0, kW, kH);
    gl_clear_colour(kClear[0], kClear[1], kClear[2], 1);

    // Three riders; the first two have finished three laps, the third is a lap down.
    gates_.checkpoints.resize(2);
    gates_.sequence = {0, 1, 0, 1};
    gates_.first_lap_length = 2;
    gates_.normal_lap_length = 2;
    timings_.reserve(3);
    add({1 * kTps, 20 * kTps, 30 * kTps, 40 * kTps, 50 * kTps, 60 * kTps}, "4", "Ann", true);
    add({2 * kTps, 21 * kTps, 31 * kTps, 42 * kTps, 53 * kTps, 63 * kTps}, "17", "Bo", true);
    add({3 * kTps, 22 * kTps, 33 * kTps, 45 * kTps}, "8", "Cy", false);
    f_.tx = kTx;
    f_.ty = kTy;
    f_.gates = &gates_;
    f_.tic = 70 * kTps;
    f_.riding_view = true;
    f_.watched_slot = 1;
    f_.watched.rpm = 8000;
    f_.watched.gear = 2;
    f_.finish_lap = 3;
    f_.draw_fps = true;
    f_.longest_frame_delta = 0.02;
  }
  void TearDown() override {
    fonts_free();
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    log_reset_for_tests();
  }
  void add(std::vector<int> crossings, const char* number, const char* name, bool finished) {
    RiderTiming t;
    t.position = int(crossings.size());
    t.crossings = std::move(crossings);
    t.finished = finished;
    timings_.push_back(t);
    HudRider r;
    r.slot = int(timings_.size()) - 1;
    r.kind = 2;
    r.number = number;
    r.name = name;
    r.timing = &timings_.back();
    f_.riders.push_back(r);
    f_.running_order.push_back({r.slot, t.position, t.crossings.back()});
  }

  // The share of pixels in a box (fractions of the view, from the top left)
  // that differ from the clear colour.
  double changed(const std::vector<uint8_t>& px, double x0, double y0, double x1, double y1) const {
    int n = 0, moved = 0;
    for (int y = int(y0 * kH); y < int(y1 * kH); ++y)
      for (int x = int(x0 * kW); x < int(x1 * kW); ++x) {
        const uint8_t* p = px.data() + (size_t(y) * kW + size_t(x)) * 3;
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && std::abs(int(p[c]) - int(kClear[c] * 255 + 0.5f)) <= 2;
        moved += !same;
        n++;
      }
    return n ? double(moved) / n : 0;
  }
  void save(const std::vector<uint8_t>& px, const char* name) {
    const char* dir = std::getenv("RV_HUD_SHOT");
    if (!dir) return;
    std::string bytes;
    if (png_encode(px.data(), kW, kH, 3, "", &bytes)) {
      FILE* out = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
      if (out) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
      }
    }
  }

  test::TempDir home_;
  Window* window_ = nullptr;
  TimingGates gates_;
  std::vector<RiderTiming> timings_;
  HudFacts f_;
  HudState state_;
};

TEST_F(HudDrawGlTest, RidingInstrumentsAndTheResultsLandInTheirPlaces) {
  const HudModel m = hud_compute(f_, &state_);
  ASSERT_TRUE(m.pitboard.shown);
  ASSERT_TRUE(m.tach.shown);
  ASSERT_TRUE(m.results.shown);
  hud_draw_riding(m, hud_interface_pictures(), kTx, kTy);
  hud_draw_overlay(m);
  const std::vector<uint8_t> px = gl_read_rgb(kW, kH);
  save(px, "hud_riding.png");
  EXPECT_GT(changed(px, 0.02, 0.75, 0.2, 0.95), 0.8);   // the pitboard, bottom left
  EXPECT_GT(changed(px, 0.87, 0.82, 0.97, 0.95), 0.6);  // the dial, bottom right
  EXPECT_GT(changed(px, 0.01, 0.02, 0.35, 0.06), 0.3);  // the results' title band, top left
  EXPECT_EQ(changed(px, 0.4, 0.4, 0.6, 0.6), 0);        // the middle stays clear
}

TEST_F(HudDrawGlTest, TickerStripAlongTheBottomAndTheLapBoxTopRight) {
  f_.app_clock = 1;  // half a cell scrolled
  hud_draw_ticker(hud_ticker(f_));
  const std::vector<uint8_t> px = gl_read_rgb(kW, kH);
  save(px, "hud_ticker.png");
  EXPECT_GT(changed(px, 0, 0.915, 1, 0.94), 0.95);        // the band across the whole width
  EXPECT_GT(changed(px, 0.91, 0.008, 0.98, 0.028), 0.9);  // the chequered lap box
  EXPECT_EQ(changed(px, 0.3, 0.3, 0.7, 0.7), 0);
}

}  // namespace
}  // namespace rv
