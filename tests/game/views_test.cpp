#include "game/views.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/tic.h"
#include "game/mainloop.h"
#include "track/terrain.h"
#include "track/timing.h"

namespace rv {
namespace {

constexpr float kPi = float(M_PI);
constexpr float kT = float(kTic);

void expect_vec(Vec3 got, Vec3 want, float eps, const char* what) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

void expect_orthonormal(const ViewCamera& c) {
  EXPECT_NEAR(length(c.right), 1, 1e-4f);
  EXPECT_NEAR(length(c.up), 1, 1e-4f);
  EXPECT_NEAR(length(c.back), 1, 1e-4f);
  // Right-handed: right x up = back.
  expect_vec(cross(c.right, c.up), c.back, 1e-4f, "right x up");
}

TEST(Views, TabOrder) {
  struct Case {
    int from;
    bool editor;
    int to;
  } cases[] = {
      {rider_view, false, chase_view},        {chase_view, false, track_camera_view},
      {track_camera_view, false, rider_view}, {title_view, false, title_view},
      {rider_view, true, editor_view},        {editor_view, true, chase_view},
      {chase_view, true, track_camera_view},
  };
  for (const Case& c : cases) EXPECT_EQ(view_next_mode(c.from, c.editor), c.to) << c.from << " " << c.editor;
}

// The bike points north (-z) and travels east (+x) at a given speed.
ChaseFacts riding_north_going_east(float speed) {
  ChaseFacts f;
  f.centre = {100, 20, 100};
  f.forward_axis = {0, 0, -1};
  f.velocity = {speed, -3, 0};  // falling does not count
  f.distance = 10;
  f.height = 5;
  return f;
}

TEST(Views, ChaseDirectionBlendsNoseAndTravelBySpeed) {
  struct Case {
    float speed;
    bool rigid;
    Vec3 want;  // unit
  } cases[] = {
      {5, false, {0, 0, -1}},                              // below 10: behind the nose
      {20, false, normalized(Vec3{0.5f * 20, 0, -0.5f})},  // k = 0.5: b + (v - b)/2
      {35, false, {1, 0, 0}},                              // above 30: the travel
      {35, true, {0, 0, -1}},                              // rigid: the nose always
  };
  for (const Case& c : cases) {
    ChaseFacts f = riding_north_going_east(c.speed);
    f.rigid = c.rigid;
    Vec3 previous{0, 0, 1};
    expect_vec(chase_direction(f, &previous), c.want, 1e-5f, "direction");
    expect_vec(previous, c.want, 1e-5f, "kept");
  }
}

TEST(Views, ChaseDirectionKeepsThePreviousWhenTheBikeGivesNone) {
  ChaseFacts f = riding_north_going_east(0);
  f.forward_axis = {0, 1, 0};  // nose straight up, at rest
  f.velocity = {0, 0, 0};
  Vec3 previous = normalized(Vec3{1, 0, 1});
  expect_vec(chase_direction(f, &previous), normalized(Vec3{1, 0, 1}), 1e-6f, "kept");
  f.rigid = true;
  expect_vec(chase_direction(f, &previous), normalized(Vec3{1, 0, 1}), 1e-6f, "kept rigid");
  const ViewCamera cam = chase_view_camera(f, nullptr, &previous);
  EXPECT_TRUE(std::isfinite(cam.position.x) && std::isfinite(cam.up.y));
  expect_orthonormal(cam);
}

TEST(Views, ChaseCameraSitsBehindAndAboveLookingAtTheCentre) {
  ChaseFacts f = riding_north_going_east(0);
  Vec3 previous{0, 0, -1};
  const ViewCamera cam = chase_view_camera(f, nullptr, &previous);
  expect_vec(cam.position, {100, 25, 110}, 1e-4f, "position");
  expect_vec(cam.back, normalized(Vec3{0, 5, 10}), 1e-5f, "back");
  expect_vec(cam.right, {1, 0, 0}, 1e-6f, "right");
  expect_orthonormal(cam);
  // Not riding: the orbit's angle, distance and height.
  f.riding = false;
  f.orbit_angle = kPi / 2;
  f.orbit_distance = 4;
  f.orbit_height = 2;
  const ViewCamera orbit = chase_view_camera(f, nullptr, &previous);
  expect_vec(orbit.position, {96, 22, 100}, 1e-4f, "orbit position");
  expect_orthonormal(orbit);
}

TEST(Views, ChaseCameraStaysFiveAboveTheSmoothedGround) {
  terrain_module_reset();
  Terrain t;
  // A steep slope rising 2 ft per ft towards +z, behind a bike facing -z.
  ASSERT_EQ(terrain_create(t, 6, 2.0f, [](float, float z) { return 2 * z; }), 1);
  ChaseFacts f = riding_north_going_east(0);
  f.centre = {100, 2 * 100 + 3, 100};
  Vec3 previous{0, 0, -1};
  const ViewCamera cam = chase_view_camera(f, &t, &previous);
  const float ground = terrain_average_height(t, 100, 110, 10);
  EXPECT_GT(ground + 5, f.centre.y + f.height);  // the ground wins here
  EXPECT_NEAR(cam.position.y, ground + 5, 1e-3f);
  expect_orthonormal(cam);
  terrain_module_reset();
}

TEST(Views, OrbitSteering) {
  OrbitState o;
  o.angle = kPi - 0.001f;
  ControlValues c;
  c.steer = 1;
  c.front_brake = 1;
  c.shift = 1;
  orbit_steer(&o, c);
  EXPECT_NEAR(o.angle, -kPi + kPi / 512 - 0.001f, 1e-5f);  // wrapped
  EXPECT_FLOAT_EQ(o.distance, 10 + 1.0f / 64);
  EXPECT_FLOAT_EQ(o.height, 5 + kT);
  c = ControlValues();
  c.throttle = 1;
  o.distance = 0.26f;
  for (int i = 0; i < 4; ++i) orbit_steer(&o, c);
  EXPECT_FLOAT_EQ(o.distance, 0.25f);
}

TEST(Views, TrackCameraAxesMatchItsLook) {
  for (float yaw : {0.0f, 0.7f, -2.5f, kPi})
    for (float pitch : {0.0f, 0.4f, -1.2f}) {
      TrackCamera tc;
      tc.yaw = yaw;
      tc.pitch = pitch;
      const ViewCamera c = track_camera_view_camera(tc);
      expect_vec(c.forward(),
                 {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, 1e-5f,
                 "look");
      expect_orthonormal(c);
    }
}

TEST(Views, ManualSteeringRampsTheRateAndWrapsTheYaw) {
  TrackCamera cam;
  cam.yaw = kPi - 0.01f;
  ControlValues c;
  c.steer = 1;
  c.shift = -1;
  float last_rate = 0;
  for (int i = 0; i < 200; ++i) {
    track_camera_update(&cam, c, false, {}, {}, false);
    EXPECT_LE(std::fabs(cam.yaw_rate - last_rate), kPi * kT + 1e-5f);
    EXPECT_GE(cam.yaw, -kPi);
    EXPECT_LE(cam.yaw, kPi);
    last_rate = cam.yaw_rate;
  }
  EXPECT_FLOAT_EQ(cam.yaw_rate, 3 * kPi / 8);  // reached after 48 tics
  EXPECT_FLOAT_EQ(cam.pitch_rate, -kPi / 4);
  EXPECT_LT(cam.yaw, 0);  // went past pi and came round
  // Pitch stops at straight down.
  for (int i = 0; i < 2000; ++i) track_camera_update(&cam, c, false, {}, {}, false);
  EXPECT_FLOAT_EQ(cam.pitch, -kPi / 2);
}

TEST(Views, FollowingCameraCatchesATargetCirclingIt) {
  TrackCamera cam;
  cam.position = {0, 0, 0};
  const float omega = 0.5f, radius = 50;  // rad/s around the camera
  auto at = [&](int tic) {
    const float a = 0.3f + omega * kT * float(tic);
    return Vec3{radius * std::sin(a), 10, radius * std::cos(a)};
  };
  auto velocity = [&](int tic) {
    const float a = 0.3f + omega * kT * float(tic);
    return Vec3{radius * omega * std::cos(a), 0, -radius * omega * std::sin(a)};
  };
  track_camera_update(&cam, {}, true, at(0), velocity(0), true);
  EXPECT_NEAR(cam.pitch, std::atan2(10.0f, radius), 0.01f);  // cut: faces the target at once
  float last_rate = cam.yaw_rate;
  for (int tic = 1; tic < 128 * 12; ++tic) {
    track_camera_update(&cam, {}, true, at(tic), velocity(tic), false);
    EXPECT_LE(std::fabs(cam.yaw_rate - last_rate), kPi * kT + 1e-5f) << tic;
    last_rate = cam.yaw_rate;
  }
  EXPECT_NEAR(cam.yaw_rate, omega, 0.02f);
  EXPECT_NEAR(wrap_angle(cam.yaw - (0.3f + omega * kT * (128 * 12 - 1))), 0, 0.05f);
}

TEST(Views, AutoFieldOfViewTakesACutAtOnceAndEasesOtherwise) {
  TrackCamera cam;
  cam.autofovsize = 10;
  cam.fov = 90;
  const Vec3 target{0, 0, 100};
  const float wanted = std::atan2(10.0f, 100.0f) * 114.59155902616465f;
  track_camera_update(&cam, {}, true, target, {}, true);
  EXPECT_FLOAT_EQ(cam.fov, wanted);
  cam.fov = 90;
  track_camera_update(&cam, {}, true, target, {}, false);
  EXPECT_NEAR(cam.fov, 90 - kT * (2 * (90 - wanted) + 1), 1e-4f);
}

TEST(Views, DigitsAndStaleIndicesFallBackToTheManualCamera) {
  struct Case {
    int digit, count, want;
  } cases[] = {{0, 5, -1}, {1, 5, 0}, {5, 5, 4}, {9, 5, 4}, {3, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(camera_for_digit(c.digit, c.count), c.want) << c.digit;
  EXPECT_EQ(effective_camera(4, 3), kManualCamera);
  EXPECT_EQ(effective_camera(-1, 3), kManualCamera);
  EXPECT_EQ(effective_camera(2, 3), 2);
}

// Two checkpoints: 0 shown by camera 1, 1 by camera 0.
struct SteerFixture {
  TimingGates gates;
  std::array<int, kGateCameraEntries> by_gate{};
  std::vector<TrackCamera> cameras{TrackCamera{}, TrackCamera{}};
  ViewState v;
  TrackSteerFacts f;
  SteerFixture() {
    gates.checkpoints.resize(2);
    gates.sequence = {0, 1, kNotLineDivider + 0, 1};
    gates.first_lap_length = 2;
    gates.normal_lap_length = 2;
    by_gate.fill(-1);
    by_gate[0] = 1;
    by_gate[1] = 0;
    cameras[1].position = {50, 0, 0};
    f.has_target = true;
    f.target = {0, 0, 40};
    f.gates = &gates;
    f.gate_camera = &by_gate;
  }
};

TEST(Views, FollowSwitchTogglesOnTheDabEdgeAndCutsBetweenCameras) {
  SteerFixture s;
  EXPECT_TRUE(s.v.follow);  // the cameras follow the watched rider from the start
  s.v.follow = false;
  s.v.selected = 0;
  ControlValues dab;
  dab.dab = 1;
  track_camera_steer(&s.v, &s.cameras, dab, s.f);
  EXPECT_TRUE(s.v.follow);
  EXPECT_EQ(s.v.selected, 1);  // lap position 0 is checkpoint 0: camera 1
  // Held: no second toggle.
  s.f.timing_position = 1;
  track_camera_steer(&s.v, &s.cameras, dab, s.f);
  EXPECT_TRUE(s.v.follow);
  EXPECT_EQ(s.v.selected, 0);
  s.f.timing_position = 2;  // the not-dividing entry names checkpoint 0 as well
  track_camera_steer(&s.v, &s.cameras, {}, s.f);
  EXPECT_EQ(s.v.selected, 1);
  // Faces the rider after the cut.
  const float yaw_to_target = std::atan2(0.0f - 50, 40.0f - 0);
  EXPECT_NEAR(s.cameras[1].yaw, yaw_to_target + kT * s.cameras[1].yaw_rate, 1e-3f);
  // Without a rider in the watched slot nothing is read and nothing cuts.
  s.f.has_target = false;
  s.f.timing_position = 1;
  track_camera_steer(&s.v, &s.cameras, {}, s.f);
  EXPECT_EQ(s.v.selected, 1);
  // A manual selection is never cut away from.
  s.f.has_target = true;
  s.v.selected = kManualCamera;
  track_camera_steer(&s.v, &s.cameras, {}, s.f);
  EXPECT_EQ(s.v.selected, kManualCamera);
  track_camera_steer(&s.v, &s.cameras, dab, s.f);
  EXPECT_FALSE(s.v.follow);
}

TEST(Views, EnteringWhileRidingStartsOnATrackCameraFacingTheRider) {
  // The manual camera gives way to the first track camera only while riding.
  EXPECT_EQ(camera_on_entering(kManualCamera, 3, true), 0);
  EXPECT_EQ(camera_on_entering(7, 3, true), 0);  // a stale index is the manual camera
  EXPECT_EQ(camera_on_entering(2, 3, true), 2);
  EXPECT_EQ(camera_on_entering(kManualCamera, 3, false), kManualCamera);
  EXPECT_EQ(camera_on_entering(kManualCamera, 0, true), kManualCamera);
  // A cut by hand faces the camera at the rider in one step; without it the
  // camera turns at its limited rate.
  for (const bool cut : {false, true}) {
    SteerFixture s;
    s.v.selected = 1;
    s.v.cut = cut;
    s.f.timing_position = 0;  // checkpoint 0: camera 1, no cut by the follow switch
    track_camera_steer(&s.v, &s.cameras, {}, s.f);
    const float yaw_to_target = std::atan2(0.0f - 50, 40.0f - 0);
    if (cut)
      EXPECT_NEAR(s.cameras[1].yaw, yaw_to_target + kT * s.cameras[1].yaw_rate, 1e-3f);
    else
      EXPECT_GT(std::fabs(s.cameras[1].yaw - yaw_to_target), 0.5f);
    EXPECT_FALSE(s.v.cut);
  }
}

TEST(Views, DollyAcceleratesDecaysAndStaysAboveTheGround) {
  terrain_module_reset();
  Terrain t;
  ASSERT_EQ(terrain_create(t, 6, 2.0f, [](float, float) { return 7.0f; }), 1);
  SteerFixture s;
  s.f.terrain = &t;
  s.f.fov = 75;
  s.v.manual.position = {20, 0, 20};
  ControlValues go;
  go.throttle = 1;
  track_camera_steer(&s.v, &s.cameras, go, s.f);
  EXPECT_FLOAT_EQ(s.v.dolly_speed, (80 - 60) * kT);
  EXPECT_FLOAT_EQ(s.v.manual.position.y, 9);  // 2 over the ground
  EXPECT_GT(s.v.manual.position.z, 20);       // along the look (+z at yaw 0)
  EXPECT_FLOAT_EQ(s.v.manual.fov, 75);
  for (int i = 0; i < 2000; ++i) track_camera_steer(&s.v, &s.cameras, go, s.f);
  EXPECT_FLOAT_EQ(s.v.dolly_speed, 100 - 60 * kT);
  // Released, it decays to rest without crossing 0.
  for (int i = 0; i < 2000; ++i) track_camera_steer(&s.v, &s.cameras, {}, s.f);
  EXPECT_EQ(s.v.dolly_speed, 0);
  // At rest and never dollied, a manual camera below the ground (the origin
  // under a raised field) is lifted over it: seen from below, the ground would
  // stand in the sky.
  s.v.manual.position = {0, 0, 0};
  s.v.dolly_speed = 0;
  track_camera_steer(&s.v, &s.cameras, {}, s.f);
  EXPECT_FLOAT_EQ(s.v.manual.position.y, 9);
  EXPECT_FLOAT_EQ(s.v.manual.position.x, 0);
  EXPECT_FLOAT_EQ(s.v.manual.position.z, 0);
  terrain_module_reset();
}

Keyframe key(Vec3 p, float yaw, float pitch, float fov, int tic) {
  TrackCamera c;
  c.position = p;
  c.yaw = yaw;
  c.pitch = pitch;
  return keyframe_from_camera(c, fov, tic);
}

TEST(Views, KeyframeFromACameraGivesBackItsAxes) {
  for (float yaw : {0.0f, 0.9f, -2.2f})
    for (float pitch : {0.0f, 0.5f, -0.8f}) {
      TrackCamera tc;
      tc.yaw = yaw;
      tc.pitch = pitch;
      const ViewCamera want = track_camera_view_camera(tc);
      const ViewCamera got = keyframe_camera({keyframe_from_camera(tc, 60, 0)}, 0);
      expect_vec(got.right, want.right, 1e-5f, "right");
      expect_vec(got.up, want.up, 1e-5f, "up");
      expect_vec(got.back, want.back, 1e-5f, "back");
    }
}

TEST(Views, KeyframesTwoKeysMoveAsACubicWithFlatEnds) {
  const std::vector<Keyframe> keys = {key({0, 0, 0}, 0, 0, 40, 0), key({100, 10, 0}, 1, 0, 80, 128)};
  struct Case {
    double tic;
    float x, fov;
  } cases[] = {
      {-50, 0, 40},  // before the first: the first
      {0, 0, 40},     {32, 100 * (3.0f / 16 - 2.0f / 64), 50}, {64, 50, 60}, {128, 100, 80},
      {500, 100, 80},  // at and after the last: the last
  };
  for (const Case& c : cases) {
    const ViewCamera cam = keyframe_camera(keys, c.tic);
    EXPECT_NEAR(cam.position.x, c.x, 1e-3f) << c.tic;
    EXPECT_NEAR(cam.fov, c.fov, 1e-3f) << c.tic;
    expect_orthonormal(cam);
  }
  // Halfway round: the yaw is halfway too.
  TrackCamera half;
  half.yaw = 0.5f;
  expect_vec(keyframe_camera(keys, 64).back, track_camera_view_camera(half).back, 1e-4f, "half turn");
}

TEST(Views, KeyframesPassThroughEveryKeyAndTakeTheShortWayRound) {
  std::vector<Keyframe> keys;
  keyframe_insert(&keys, key({0, 0, 0}, 0, 0, 60, 0));
  keyframe_insert(&keys, key({30, 0, 30}, 3.0f, 0.2f, 60, 256));
  keyframe_insert(&keys, key({10, 5, 0}, 1.5f, 0, 60, 100));
  keyframe_insert(&keys, key({40, 0, 40}, -3.0f, 0, 60, 300));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1].tic, 100);
  for (const Keyframe& k : keys) {
    const ViewCamera cam = keyframe_camera(keys, k.tic);
    expect_vec(cam.position, k.position, 1e-3f, "through the key");
    expect_vec(cam.back, keyframe_camera({k}, 0).back, 1e-4f, "its rotation");
  }
  // From yaw 3 to -3 is 0.28 rad the short way: the camera never looks away.
  for (int tic = 256; tic <= 300; tic += 4) {
    const Vec3 look = keyframe_camera(keys, tic).forward();
    EXPECT_LT(look.z, -0.95f) << tic;
  }
  // The same rotation stored negated changes nothing.
  std::vector<Keyframe> negated = keys;
  for (float& c : negated[2].rotation) c = -c;
  expect_vec(keyframe_camera(negated, 200).back, keyframe_camera(keys, 200).back, 1e-5f, "negated");
}

}  // namespace
}  // namespace rv
