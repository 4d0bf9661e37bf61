#include "bike/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bike/bike_model.h"
#include "files/settings.h"
#include "sys/clock.h"
#include "sys/messages.h"

namespace rv {
namespace {

BikeSettings settings_of(const char* model) {
  BikeSettings s;
  s.model = bike_model_find(model);
  return s;
}

const BikeModel& row_of(const char* model) {
  return *bike_model_row(bike_model_find(model));
}

// Every number of the setup block at 50 (choices as given), on the yz250f(2017).
BikeSetupValues all_fifty() {
  BikeSetupValues v;
  for (int i = 0; i < kSetupChangeCount; ++i) setup_change_field(v, i) = 50;
  return v;
}

TEST(Setup, AllFiftyOnYz250fConvertsAndReadsOutAsOneTable) {
  const BikeModel& row = row_of("yz250f(2017)");
  BikeSettings s = settings_of("yz250f(2017)");
  setup_defaults(s);
  setup_apply_values(s, all_fifty(), false);

  const double pi = 3.14159265358979;
  struct Case {
    const char* name;
    double got, want;
  } cases[] = {
      {"leveling", s.leveling, 50},
      {"roll_damping", s.roll_damping, 50},
      {"roll_limit_angle", s.roll_limit_angle, 50 * pi / 180},
      {"roll_limit_factor", s.roll_limit_factor, 50},
      {"steering_damping", s.steering_damping, 50},
      {"steering_strength", s.steering_strength, 50},
      {"max_steering_force", s.max_steering_force, 50},
      {"direct_steering", s.direct_steering, 1},  // clamped
      {"slow_damping_speed", s.slow_damping_speed, 50},
      {"slow_damping_factor", s.slow_damping_factor, 10},
      {"land_damping_falloff", s.land_damping_falloff, 0.5},
      {"land_damping_factor", s.land_damping_factor, 3},
      {"full_lock_speed", s.full_lock_speed, 50},
      {"restricted_lock_speed", s.restricted_lock_speed, 50},
      {"restricted_lock", s.restricted_lock, pi / 4},  // 50 degrees clamps to 45
      {"auto_clutch_rpms", s.auto_clutch_rpms, 50},
      {"front_brake_torque", s.front_brake_torque, 50},
      {"rear_brake_torque", s.rear_brake_torque, 50},
      {"max_dab_speed", s.max_dab_speed, 50 * 1.4666666666666666},
      {"final_ratio", s.final_ratio, 52.0 / 15.0},  // adjustments clamp to +2
      {"fork_hs_comp", s.fork_hs_comp, row.fork_hs_compression},
      {"fork_ls_comp", s.fork_ls_comp, 0},
      {"fork_hs_reb", s.fork_hs_reb, row.fork_hs_rebound},
      {"fork_ls_reb", s.fork_ls_reb, 0},
      {"fork_spring", s.fork_spring, (row.fork_spring_min + row.fork_spring_max) / 2},
      {"fork_preload", s.fork_preload, (row.fork_preload_min + row.fork_preload_max) / 2},
      {"fork_air_gap", s.fork_air_gap, (row.fork_air_gap_min + row.fork_air_gap_max) / 2},
      {"shock_hs_comp", s.shock_hs_comp, row.shock_hs_compression},
      {"shock_ls_comp", s.shock_ls_comp, 0},
      {"shock_hs_reb", s.shock_hs_reb, row.shock_hs_rebound},
      {"shock_ls_reb", s.shock_ls_reb, 0},
      {"shock_spring", s.shock_spring, (row.shock_spring_min + row.shock_spring_max) / 2},
      {"shock_preload", s.shock_preload, (row.shock_preload_min + row.shock_preload_max) / 2},
      {"rider_yspring", s.rider_yspring, 0.5},
      {"rider_zspring", s.rider_zspring, 0.5},
      {"rider_ydamping", s.rider_ydamping, 0.5},
      {"rider_zdamping", s.rider_zdamping, 0.5},
      {"rider_mass_share", s.rider_mass_share, 0.5},  // clamped
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4 * (1 + std::fabs(c.want))) << c.name;

  // The page's read-outs with every slider at 50 and no sprocket adjustment.
  char text[7][32];
  std::snprintf(text[0], 32, "%.3f kg/mm", fork_spring_readout(row, 50));
  std::snprintf(text[1], 32, "%.2f mm", fork_preload_readout(row, 50));
  std::snprintf(text[2], 32, "%.2f mm", fork_oil_level_readout(row, 50));
  std::snprintf(text[3], 32, "%.2f kg/mm", shock_spring_readout(row, 50));
  std::snprintf(text[4], 32, "%.2f mm", shock_preload_readout(row, 50));
  std::snprintf(text[5], 32, "%.2f teeth", front_sprocket_teeth(row, 0));
  std::snprintf(text[6], 32, "%.2f teeth", rear_sprocket_teeth(row, 0));
  // The table keeps the shock preload range as 0.3333 ft, not 1/3 ft, so half of
  // it reads 50.79 mm where a full third of a foot would read 50.80 mm.
  const char* shock_preload = row.shock_preload_max == 0.3333f ? "50.79 mm" : "50.80 mm";
  const char* want[7] = {"0.450 kg/mm", "12.70 mm",    "101.60 mm",  "5.30 kg/mm",
                         shock_preload, "13.00 teeth", "50.00 teeth"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(text[i], want[i]);
}

TEST(Setup, SliderEndsAndRangeEdges) {
  const BikeModel& row = row_of("yz250f(2017)");
  BikeSettings s = settings_of("yz250f(2017)");
  BikeSetupValues v;
  v.fork_compression_adjustment = 0;
  v.fork_rebound_adjustment = 100;
  v.fork_slow_compression_adjustment = 0;
  v.fork_slow_rebound_adjustment = 100;
  v.fork_oil_level_adjustment = 100;
  v.max_dab_speed = 5;
  v.roll_limit_angle = 180;
  v.restricted_lock = 45;
  setup_apply_values(s, v, false);
  EXPECT_FLOAT_EQ(s.fork_hs_comp, 0.25f * row.fork_hs_compression);
  EXPECT_FLOAT_EQ(s.fork_hs_reb, 4 * row.fork_hs_rebound);
  EXPECT_FLOAT_EQ(s.fork_ls_comp, -row.fork_ls_compression);
  EXPECT_FLOAT_EQ(s.fork_ls_reb, row.fork_ls_rebound);
  EXPECT_FLOAT_EQ(s.fork_air_gap, row.fork_air_gap_max);
  EXPECT_LT(row.fork_air_gap_max, row.fork_air_gap_min);  // more oil, shorter air column
  EXPECT_NEAR(s.max_dab_speed, 7.3333f, 1e-4);
  EXPECT_FLOAT_EQ(s.roll_limit_angle, kPiF);
  EXPECT_FLOAT_EQ(s.restricted_lock, kQuarterPi);

  v.max_dab_speed = 60;
  setup_apply_values(s, v, false);
  EXPECT_FLOAT_EQ(s.max_dab_speed, 88);
  set_max_dab_speed(s, 6);
  EXPECT_FLOAT_EQ(s.max_dab_speed, 7);
  set_restricted_lock(s, 0.9f);
  EXPECT_FLOAT_EQ(s.restricted_lock, kQuarterPi);
  set_mass_distribution(s, 0.2f);
  EXPECT_FLOAT_EQ(s.rider_mass_share, 0.33f);
  // A NaN never gets through a setter.
  set_leveling(s, NAN);
  EXPECT_EQ(s.leveling, 0);
  set_fork(s, NAN, NAN, NAN, NAN, NAN, NAN, NAN);
  EXPECT_TRUE(std::isfinite(s.fork_hs_comp) && std::isfinite(s.fork_spring) && std::isfinite(s.fork_ls_reb));
}

TEST(Setup, SprocketsFloorAndKeepThreeTeeth) {
  const BikeModel& row = row_of("yz250f(2017)");  // 13 / 50
  EXPECT_FLOAT_EQ(sprocket_ratio(row, 0.5f, 0), 50.0f / 13);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f teeth", front_sprocket_teeth(row, 0.5));
  EXPECT_STREQ(text, "13.50 teeth");
  EXPECT_FLOAT_EQ(sprocket_ratio(row, -9, -2), 48.0f / 11);
  BikeModel tiny = row;
  tiny.front_sprocket = 4;
  tiny.rear_sprocket = 2;
  EXPECT_FLOAT_EQ(sprocket_ratio(tiny, -2, -2), 1.0f);  // both kept at 3
}

TEST(Setup, DefaultsRemoteChoicesAndFlags) {
  BikeSettings s = settings_of("yz250f(2017)");
  const BikeModel& row = row_of("yz250f(2017)");
  setup_defaults(s);
  EXPECT_EQ(s.flags, setup_flag::kCreated | (2 << 1) | setup_flag::kFrontAntilock | setup_flag::kRealign);
  EXPECT_EQ(s.arcade, 0);
  EXPECT_FLOAT_EQ(s.final_ratio, 50.0f / 13);
  EXPECT_FLOAT_EQ(s.shock_hs_comp, 2 * row.shock_hs_compression);
  EXPECT_FLOAT_EQ(s.shock_ls_reb, row.shock_ls_rebound);
  EXPECT_FLOAT_EQ(s.fork_air_gap, row.fork_air_gap_min);
  EXPECT_FLOAT_EQ(s.rider_ydamping, 0.75f);
  EXPECT_FLOAT_EQ(s.roll_damping, 60);
  EXPECT_FLOAT_EQ(s.max_dab_speed, 30);

  BikeSettings r = settings_of("yz250f(2017)");
  setup_remote(r);
  EXPECT_FLOAT_EQ(r.roll_damping, 100);
  EXPECT_FLOAT_EQ(r.full_lock_speed, 5);
  EXPECT_FLOAT_EQ(r.restricted_lock, 0.04363323f);
  EXPECT_FLOAT_EQ(r.leveling, 20);

  // The choices: stop wheelies No/Yes/Front Only -> 0/3/2; no-arcade wins over "Yes".
  BikeSetupValues v;
  v.arcade = 1;
  v.auto_shift = 1;
  v.auto_dab = 1;
  v.rear_brake = 1;
  const int mode[3] = {0, 3, 2};
  for (int choice : {0, 1, 2}) {
    v.stop_wheelies = choice;
    setup_apply_values(s, v, true);
    EXPECT_EQ((s.flags >> 1) & 3, mode[choice]);
  }
  EXPECT_EQ(s.arcade, 0);
  EXPECT_TRUE(s.flags & setup_flag::kCreated);
  EXPECT_TRUE(s.flags & setup_flag::kRearAntilock);
  EXPECT_TRUE(s.flags & setup_flag::kAutoShift);
  EXPECT_TRUE(s.flags & setup_flag::kDabWhenStopped);
  setup_apply_values(s, v, false);
  EXPECT_EQ(s.arcade, 1);
  set_auto_dab(s, 2);  // bit 0 of the argument
  EXPECT_FALSE(s.flags & setup_flag::kDabWhenStopped);
  set_stop_wheelies(s, 9);
  EXPECT_EQ((s.flags >> 1) & 3, 3);
}

TEST(Setup, ValuesFromTheLiveSetupBlock) {
  settings_reset();
  RiderSetup& setup = settings().setup;
  setup.stop_wheelies.selected = 2;
  setup.fork_preload_adjustment.value = 12;
  setup.rider_mass_distribution.value = 0.4;
  BikeSetupValues v;
  setup_values_from(setup, v);
  EXPECT_EQ(v.stop_wheelies, 2);
  EXPECT_EQ(v.fork_preload_adjustment, 12);
  EXPECT_EQ(v.rider_mass_distribution, 0.4);
  EXPECT_EQ(v.max_dab_speed, setup.max_dab_speed.value);
  // The change table watches the live block by default.
  setup_module_reset();
  char out[kSetupChangeCount + 1];
  setup.brake_torque.value = 10;
  setup_changes_mark();
  setup_changes_letters(out);
  EXPECT_STREQ(out, "f");
  settings_reset();
  setup_module_reset();
}

TEST(Setup, RefusalMessageOnlyForARepeatWithinTenSeconds) {
  SetupRefusal r;
  EXPECT_FALSE(setup_refusal_due(r, 0.0));  // start-up: the last refusal is at -20 s
  EXPECT_FALSE(setup_refusal_due(r, 100.0));
  EXPECT_TRUE(setup_refusal_due(r, 103.0));
  EXPECT_FALSE(setup_refusal_due(r, 115.0));
  EXPECT_TRUE(setup_refusal_due(r, 124.999));
  EXPECT_FALSE(setup_refusal_due(r, 134.999));  // exactly 10 s later: quiet again
}

double g_fake_now = 0;

TEST(Setup, RefusedAttemptsShowTheMessageOnRepeat) {
  setup_module_reset();
  messages_reset();
  const ClockHooks old = clock_set_hooks({[] { return int64_t(g_fake_now * 1000); }, nullptr});
  auto newest = [] { return std::string(message_line(0)); };
  g_fake_now = 50;
  setup_refused();
  EXPECT_EQ(newest(), "");
  g_fake_now = 53;
  setup_refused();
  EXPECT_EQ(newest(), kSetupRefusedMessage);
  messages_clear();
  g_fake_now = 65;
  setup_refused();
  EXPECT_EQ(message_visible_count(), 0);
  clock_set_hooks(old);
  setup_module_reset();
  messages_reset();
}

TEST(Setup, ChangeLettersFollowTheLiveValues) {
  BikeSetupValues live;
  setup_changes_bind(live);
  std::string letters;
  for (int i = 0; i < kSetupChangeCount; ++i) letters += setup_change_letter(i);
  EXPECT_EQ(letters, "ldaxdsmdsxlxlsacfrdggCcRrsplCcRrspyzYZm");
  EXPECT_STREQ(setup_change_key(38), "rider_mass_distribution");

  char out[kSetupChangeCount + 1];
  setup_changes_mark();
  setup_changes_letters(out);
  EXPECT_STREQ(out, "");  // nothing changed since the snapshot

  live.leveling = 21;
  live.rider_zdamping = 10;
  live.shock_compression_adjustment = 3;
  setup_changes_mark();
  setup_changes_letters(out);
  EXPECT_STREQ(out, "lCZ");
  live.leveling = 20;  // back to the snapshot: the mark stays until renewed
  setup_changes_mark();
  setup_changes_letters(out);
  EXPECT_STREQ(out, "lCZ");
  setup_changes_renew();
  setup_changes_letters(out);
  EXPECT_STREQ(out, "");
  setup_module_reset();
}

}  // namespace
}  // namespace rv
