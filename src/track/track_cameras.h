#pragma once
// Track-side cameras from the track's "cameras" file, and which camera shows a
// rider at each checkpoint.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"

namespace rv {

constexpr int kGateCameraEntries = 256;  // one per checkpoint index
constexpr float kCameraFovMin = 1.0f;    // degrees: a narrower view has no projection
constexpr float kCameraFovMax = 179.0f;

struct TrackCamera {
  Vec3 position;  // y = ground height + the file's height
  float yaw = 0, pitch = 0;
  float yaw_rate = 0, pitch_rate = 0;
  float fov = 90;         // degrees
  float autofovsize = 0;  // 0: fixed field of view; else the size (feet) kept framed
  float height = 0;       // above the ground, as the file gives it
};

struct TrackCameras {
  std::vector<TrackCamera> cameras;                 // position.y still 0: the reader adds the ground
  std::array<int, kGateCameraEntries> gate_camera;  // camera index per checkpoint, -1 = none
  TrackCameras() { gate_camera.fill(-1); }
};

// Pure: the cameras of a file's text. A "gate" line names the camera that the
// next "addcamera" line makes; entries left naming a camera that never came are
// -1. A number that is not finite ends the reading.
TrackCameras parse_cameras(std::string_view text);

// The track load's reader: replaces the cameras (none when text is null),
// standing each on the loaded ground. Returns the number of cameras.
int read_cameras(const std::string* text);

const std::vector<TrackCamera>& track_cameras();
// The view modes steer the cameras.
std::vector<TrackCamera>& track_cameras_mut();
// The camera for a rider at checkpoint index i, -1 for none (or i out of range).
int gate_camera(int checkpoint);
void track_cameras_reset();

}  // namespace rv
