#include "files/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
    log("VEXO_LOGFILE=%s", log_path.c_str());
    settings_reset();
  }
  void TearDown() override {
    settings_reset();
    log(nullptr);
    log_reset_for_tests();
  }
  test::TempDir dir;
  std::string log_path = dir.file("lastlog.txt");
};

TEST(SettingsConversion, DecimalTextAsTheFileReadsIt) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"12", true, 12},  {"  -3.5", true, -3.5},  {"+7", true, 7},     {"5abc", true, 5}, {"1e2", true, 100},
      {".5", true, 0.5}, {"0x10", true, 0},       {"abc", false, 0},   {"", false, 0},    {"nan", false, 0},
      {"inf", false, 0}, {"-infinity", false, 0}, {"1e999", false, 0}, {"+-1", false, 0},
  };
  for (const Row& r : rows) {
    double v = -99;
    EXPECT_EQ(parse_double(r.text, &v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
    int i = -99;
    bool int_ok = parse_int(r.text, &i);
    if (r.ok && r.value == std::floor(r.value) && std::strchr(r.text, 'e') == nullptr) {
      EXPECT_TRUE(int_ok) << r.text;
      EXPECT_EQ(i, static_cast<int>(r.value)) << r.text;
    }
  }
  int i = 1;
  EXPECT_FALSE(parse_int("2147483648", &i));
  EXPECT_TRUE(parse_int("-2147483648", &i));
  EXPECT_EQ(i, INT32_MIN);
}

TEST_F(SettingsTest, RecordsClampAndMatchExactly) {
  NumberSetting& fov = settings().fov;
  EXPECT_TRUE(number_set(fov, 500));
  EXPECT_EQ(fov.value, 170);
  EXPECT_FALSE(number_set(fov, NAN));
  EXPECT_EQ(fov.value, 170);
  EXPECT_FALSE(number_set_text(fov, "wide"));
  EXPECT_EQ(fov.value, 170);

  ChoiceSetting& skill = settings().skill;
  EXPECT_FALSE(choice_set_text(skill, "expert"));
  EXPECT_STREQ(choice_text(skill), "Novice");
  EXPECT_TRUE(choice_set_text(skill, "Expert"));
  EXPECT_FALSE(choice_select(skill, 3));
  EXPECT_EQ(skill.selected, 2);
  // New items keep the selected text when it is still there.
  choice_set_items(skill, {"Expert", "Novice"});
  EXPECT_EQ(skill.selected, 0);
  choice_set_items(skill, {"Novice"});
  EXPECT_EQ(skill.selected, 0);
  ChoiceSetting empty;
  EXPECT_STREQ(choice_text(empty), "");

  TextSetting& number = settings().setup.number;
  text_set(number, "12345");
  EXPECT_EQ(number.value, "123");
  text_set(settings().server_name, "host\nfov=1");  // a value never carries a line break
  EXPECT_EQ(settings().server_name.value, "host");
}

TEST_F(SettingsTest, BindingTextForms) {
  struct Row {
    const char* text;
    const char* key;   // null: not a key
    const char* axis;  // null: not an axis
    float lo, hi;
  } rows[] = {
      {"(k)x", "x", nullptr, 0, 1},
      {"x", "x", nullptr, 0, 1},
      {"  \tright ctrl", "right ctrl", nullptr, 0, 1},
      {"(0.062500,0.937500)Joystick1.axis[1]", nullptr, "Joystick1.axis[1]", 0.0625f, 0.9375f},
      {"( 0.9,  0.1 )Pad axis 2", nullptr, "Pad axis 2", 0.9f, 0.1f},
      {"(0.1,0.9", "(0.1,0.9", nullptr, 0, 1},  // no ")": a key name
      {"(abc)x", "(abc)x", nullptr, 0, 1},
      // Ends that agree to six decimals: written with the digits they need,
      // or they would read back equal and be refused at the next start.
      {"(0.0000001,0.0000002)Pad.axis[0]", nullptr, "Pad.axis[0]", 1e-7f, 2e-7f},
      {"(0.5,0.50000006)Pad.axis[0]", nullptr, "Pad.axis[0]", 0.5f, 0.50000006f},
  };
  for (const Row& r : rows) {
    Binding b;
    ASSERT_TRUE(binding_parse(b, r.text)) << r.text;
    if (r.key) {
      ASSERT_NE(b.key_name, nullptr) << r.text;
      EXPECT_STREQ(b.key_name, r.key) << r.text;
      EXPECT_EQ(b.axis_name, nullptr) << r.text;
    } else {
      EXPECT_EQ(b.key_name, nullptr) << r.text;
      ASSERT_NE(b.axis_name, nullptr) << r.text;
      EXPECT_STREQ(b.axis_name, r.axis) << r.text;
    }
    EXPECT_EQ(b.lo, r.lo) << r.text;
    EXPECT_EQ(b.hi, r.hi) << r.text;
    // The written form reads back to the same binding.
    Binding again;
    ASSERT_TRUE(binding_parse(again, binding_text(b).c_str())) << r.text;
    EXPECT_STREQ(again.key_name ? again.key_name : "-", b.key_name ? b.key_name : "-") << r.text;
    EXPECT_STREQ(again.axis_name ? again.axis_name : "-", b.axis_name ? b.axis_name : "-") << r.text;
    EXPECT_EQ(again.lo, b.lo) << r.text;
    EXPECT_EQ(again.hi, b.hi) << r.text;
  }
  EXPECT_EQ(binding_text(Binding{}), "");
  Binding usual;
  ASSERT_TRUE(binding_parse(usual, "(0.0625,0.9375)Joystick1.axis[1]"));
  EXPECT_EQ(binding_text(usual), "(0.062500,0.937500)Joystick1.axis[1]");  // six decimals as a rule
  // Nothing to bind: the record is left empty (and is then not written).
  for (const char* text : {"", "  ", "(k)"}) {
    Binding b;
    ASSERT_TRUE(binding_parse(b, "q"));
    EXPECT_TRUE(binding_parse(b, text));
    EXPECT_EQ(b.key_name, nullptr) << text;
    EXPECT_EQ(b.axis_name, nullptr) << text;
  }
}

TEST_F(SettingsTest, AxisRangesThatWouldDivideByZeroAreRefused) {
  const char* bad[] = {"(0.5,0.5)Pad.axis[0]", "(nan,1)Pad.axis[0]", "(0,inf)Pad.axis[0]",
                       "(1e999,1)Pad.axis[0]", "(0.30000001,0.3)Pad.axis[0]"};  // equal once stored as floats
  for (const char* text : bad) {
    Binding& b = settings().throttle_key;
    EXPECT_FALSE(binding_parse(b, text)) << text;
    EXPECT_STREQ(b.key_name, "x") << text;
    EXPECT_EQ(b.axis_name, nullptr) << text;
  }
  std::string logged = test::TempDir::read(log_path);
  EXPECT_NE(logged.find("Binding '(0.5,0.5)Pad.axis[0]' refused"), std::string::npos);
}

TEST_F(SettingsTest, StabilityInterpolatesThePresets) {
  RiderSetup& s = settings().setup;
  struct Row {
    double level;
    double restricted_lock, roll_damping, roll_limit_angle, land_damping_factor, direct_steering,
        steering_damping;
  } rows[] = {
      {0, 45, 40, 90, 1, 1, 45},
      {50, 7.5, 65, 45, 2, 1, 45},
      {100, 1, 80, 45, 2, 0.125, 60},
      // 37: between presets 1 and 2 at 0.85.
      {37, 10.75, 58.5, 45, 1.925, 1, 45},
      // 90: between presets 4 and 5 at 0.5.
      {90, 1.75, 77.5, 45, 2, 0.5625, 55},
      // Out-of-range levels use the end presets.
      {-20, 45, 40, 90, 1, 1, 45},
      {250, 1, 80, 45, 2, 0.125, 60},
  };
  for (const Row& r : rows) {
    apply_stability(r.level);
    EXPECT_NEAR(s.restricted_lock.value, r.restricted_lock, 1e-5) << r.level;
    EXPECT_NEAR(s.roll_damping.value, r.roll_damping, 1e-5) << r.level;
    EXPECT_NEAR(s.roll_limit_angle.value, r.roll_limit_angle, 1e-5) << r.level;
    EXPECT_NEAR(s.land_damping_factor.value, r.land_damping_factor, 1e-5) << r.level;
    EXPECT_NEAR(s.direct_steering.value, r.direct_steering, 1e-5) << r.level;
    EXPECT_NEAR(s.steering_damping.value, r.steering_damping, 1e-5) << r.level;
    EXPECT_EQ(s.leveling.value, 20) << r.level;
    EXPECT_EQ(s.max_steering_force.value, 400) << r.level;
  }
  // The built-in riding aids are stability 100's.
  settings_reset();
  std::vector<double> before;
  RiderSetup& fresh = settings().setup;
  for (NumberSetting* n : {&fresh.restricted_lock, &fresh.roll_damping, &fresh.roll_limit_factor,
                           &fresh.steering_damping, &fresh.direct_steering, &fresh.land_damping_falloff})
    before.push_back(n->value);
  apply_stability(100);
  std::vector<double> after;
  for (NumberSetting* n : {&fresh.restricted_lock, &fresh.roll_damping, &fresh.roll_limit_factor,
                           &fresh.steering_damping, &fresh.direct_steering, &fresh.land_damping_falloff})
    after.push_back(n->value);
  EXPECT_EQ(before, after);
}

TEST_F(SettingsTest, GraphicsPresetsAndDerivedDetail) {
  Settings& s = settings();
  DetailValues d;
  derive_detail(s, d);  // preset 0
  EXPECT_DOUBLE_EQ(d.terrain_detail_factor, 0.125 / 70);
  EXPECT_EQ(d.ground_texture_skip, 1);
  EXPECT_EQ(d.ground_texture_size, 64);
  EXPECT_DOUBLE_EQ(d.model_lod_scale, 1.0);
  EXPECT_DOUBLE_EQ(d.model_lod_bias, 50 - 50 * 1.0);
  EXPECT_EQ(d.model_texture_skip, 1);
  EXPECT_EQ(d.texture_compression, 0);
  EXPECT_EQ(d.roost_frequency, 1000);
  EXPECT_EQ(d.reflections_on, 1);
  EXPECT_EQ(d.detail_distance, 70);
  EXPECT_EQ(d.fade_distance, 75);

  graphics_preset_apply(1);
  EXPECT_EQ(s.ground_detail.value, 50);
  EXPECT_STREQ(choice_text(s.render_texture), "Hardware/Direct");
  EXPECT_STREQ(choice_text(s.use_shader), "No");
  derive_detail(s, d);
  EXPECT_EQ(d.texture_compression, 1);
  EXPECT_EQ(d.roost_frequency, 0);
  EXPECT_EQ(d.reflections_on, 0);
  EXPECT_DOUBLE_EQ(d.model_lod_scale, 1.5 * 1.5 * 1.5);  // s = 1.5 is cubed
  EXPECT_DOUBLE_EQ(d.model_lod_bias, 50 - 50 * 0.75);
  EXPECT_EQ(d.ground_texture_skip, 3);

  graphics_preset_apply(3);
  derive_detail(s, d);
  EXPECT_EQ(d.ground_texture_size, 256);
  EXPECT_DOUBLE_EQ(d.model_lod_scale, 0.5);
  EXPECT_EQ(d.ground_texture_skip, 0);

  graphics_preset_apply(7);  // ignored
  EXPECT_EQ(s.ground_detail.value, 90);

  number_set(s.ground_detail, 0);  // in range, and the factor stays finite
  number_set(s.roost_density, 555.9);
  derive_detail(s, d);
  EXPECT_TRUE(std::isfinite(d.terrain_detail_factor));
  EXPECT_EQ(d.roost_frequency, 555);
}

TEST_F(SettingsTest, BikeNamesAndDefaults) {
  const char* names[] = {"crf250(2008)", "yz250f(2008)", "yz250f(2017)"};
  settings_set_bike_names(names, 3);
  ChoiceSetting& bike = settings().setup.bike;
  EXPECT_TRUE(choice_set_text(bike, kDefaultBike));
  EXPECT_STREQ(bike_name_upgrade("yz250f"), "yz250f(2008)");
  EXPECT_STREQ(bike_name_upgrade("kx450f"), "kx450f");
  for (const BindingRef& r : kBindingKeys) {
    EXPECT_STREQ((settings().*r.member).key_name, binding_default_key(r.key)) << r.key;
  }
  EXPECT_STREQ(settings().dab_key.key_name, "right ctrl");
  EXPECT_STREQ(settings().dab_key.label, "Sit/Dab");
}

// One input, one control: a binding given another's input swaps with it.
TEST_F(SettingsTest, ANewBindingSwapsWithTheOneThatHadItsInput) {
  Settings& s = settings();
  auto give = [&](Binding& b, const char* text) {
    const Binding before = b;
    EXPECT_TRUE(binding_parse(b, text));
    return binding_swap_duplicate(s, b, before);
  };
  // Reset to track takes "x", the throttle's: the throttle gets "r".
  EXPECT_EQ(give(s.reset_key, "(k)x"), &s.throttle_key);
  EXPECT_STREQ(s.reset_key.key_name, "x");
  EXPECT_STREQ(s.throttle_key.key_name, "r");
  EXPECT_STREQ(s.throttle_key.label, "Throttle");
  // A key nobody has: nothing else changes.
  EXPECT_EQ(give(s.reset_key, "(k)f1"), nullptr);
  EXPECT_STREQ(s.throttle_key.key_name, "r");
  // An axis in one direction is not the same input as in the other.
  ASSERT_TRUE(binding_parse(s.left_key, "(0,-1)Joystick1.axis[0]"));
  ASSERT_TRUE(binding_parse(s.right_key, "(0,1)Joystick1.axis[0]"));
  EXPECT_FALSE(binding_same_input(s.left_key, s.right_key));
  EXPECT_EQ(give(s.clutch_key, "(0,1)Joystick1.axis[0]"), &s.right_key);
  EXPECT_STREQ(s.right_key.key_name, "z");  // the clutch's old key
  EXPECT_EQ(s.right_key.axis_name, nullptr);
  // Unbound controls share nothing: an unbound one that gives its key away
  // leaves the other unbound.
  binding_clear(s.step_key);
  binding_clear(s.skip_key);
  EXPECT_FALSE(binding_same_input(s.step_key, s.skip_key));
  EXPECT_EQ(give(s.step_key, "(k)s"), &s.screenshot_key);
  EXPECT_EQ(s.screenshot_key.key_name, nullptr);
  EXPECT_EQ(s.screenshot_key.axis_name, nullptr);
}

}  // namespace
}  // namespace rv
