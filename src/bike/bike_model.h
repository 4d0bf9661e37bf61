#pragma once
// The built-in bike models table: one BikeModel row per bike the program can
// ride, compiled into the program. Only the models, shapes and textures a row
// names come from the data home.
//
// Units: feet, slugs, seconds, pounds-force, lbf·ft, radians; rpm where a field
// says so. Positions are absolute coordinates of the build pose (bike upright on
// y = 0 near the origin, facing -z, x across it).
#include <type_traits>

#include "common/vec.h"

namespace rv {

constexpr int kBikeModelCount = 80;
// Torque curves hold one value per 500 rpm from 0 rpm.
constexpr int kTorquePoints = 50;
constexpr float kTorqueRpmStep = 500.0f;
constexpr int kBikeResourceNameSize = 64;

struct BikeModel {
  char name[16];          // selection key, NUL-padded
  char engine_class[20];  // "50", "125", "250", "250f" or "450f"

  Vec3 front_wheel_pos;
  float front_ring_radius;  // axle to the centre of the tire tube
  float front_tube_radius;  // radius of the tire's cross-section
  float front_tire_mass;
  float front_hub_radius;
  float front_hub_mass;
  Vec3 rear_wheel_pos;
  float rear_ring_radius;
  float rear_tube_radius;
  float rear_tire_mass;
  float rear_hub_radius;
  float rear_hub_mass;

  Vec3 frame_pos;
  float frame_mass;  // without the rider's share
  Vec3 frame_box;    // x is also the frame width
  Vec3 fork_upper_pos;
  Vec3 swingarm_pos;
  Vec3 swingarm_pivot;
  Vec3 fork_lower_pos;

  float fork_spacing;  // tube radius is an eighth of it
  float fork_tube_span;
  float fork_mass;
  float fork_spring_min;  // lbf/ft, both legs, at setting 0
  float fork_spring_max;
  float fork_preload_min;
  float fork_preload_max;
  float fork_air_gap_min;
  float fork_air_gap_max;
  float fork_hs_compression;
  float fork_ls_compression;
  float fork_hs_rebound;
  float fork_ls_rebound;
  float fork_travel;

  float swingarm_mass;
  float shock_spring_min;
  float shock_spring_max;
  float shock_preload_min;
  float shock_preload_max;
  float shock_hs_compression;
  float shock_ls_compression;
  float shock_hs_rebound;
  float shock_ls_rebound;

  float linkage_knot_value;  // shock stroke at the knot
  float linkage_end_value;   // shock stroke at full swingarm travel
  float swingarm_travel;     // rad
  float linkage_knot;        // fraction of swingarm_travel
  float linkage_slope_start;
  float linkage_slope_knot;
  float linkage_slope_end;

  float primary_ratio;
  float front_sprocket;
  float rear_sprocket;
  float gear_ratios[6];  // <= 0: the bike has no such gear
  float engine_inertia;
  float driveline_stiffness;  // referred to the rear wheel, lbf·ft/rad
  float driveline_damping;
  float closed_throttle_torque[kTorquePoints];
  float open_throttle_torque[kTorquePoints];
  float downshift_rpm;
  float upshift_rpm;
  float redline_rpm;  // kept for reference; the simulation does not read it

  Vec3 rider_slide_dir;  // normalised before use
  Vec3 rider_pos;
  float rider_slide_min;
  float rider_slide_max;
  float rider_mass;

  // Resource names, "@" for the data home. Each model is drawn with the texture
  // of its group: bike (frame, forks, swingarm, plates), wheel, head, rider.
  char frame_model[kBikeResourceNameSize];
  char frame_shape[kBikeResourceNameSize];
  char bike_texture[kBikeResourceNameSize];
  char fork_upper_model[kBikeResourceNameSize];
  char fork_upper_shape[kBikeResourceNameSize];
  char fork_lower_model[kBikeResourceNameSize];
  char fork_lower_shape[kBikeResourceNameSize];
  char swingarm_model[kBikeResourceNameSize];
  char swingarm_shape[kBikeResourceNameSize];
  char front_wheel_model[kBikeResourceNameSize];
  char front_wheel_shape[kBikeResourceNameSize];
  char rear_wheel_model[kBikeResourceNameSize];
  char rear_wheel_shape[kBikeResourceNameSize];
  char wheel_texture[kBikeResourceNameSize];
  char head_model[kBikeResourceNameSize];
  char head_texture[kBikeResourceNameSize];
  char rider_body_model[kBikeResourceNameSize];
  char rider_body_fp_model[kBikeResourceNameSize];
  char rider_shape[kBikeResourceNameSize];
  char rider_texture[kBikeResourceNameSize];
  char side_plates_model[kBikeResourceNameSize];
  char front_plate_model[kBikeResourceNameSize];
  char back_plate_model[kBikeResourceNameSize];

  Vec3 eye_point;           // rider-body coordinates
  Vec3 shoulder_points[2];  // rider-body coordinates
  Vec3 hip_points[2];       // rider-body coordinates
  Vec3 grip_points[2];      // upper-fork coordinates
  Vec3 peg_points[2];       // frame coordinates
  float limb_lengths[4];    // upper arm, forearm, thigh, shin
  // Rider model joints for skinning: elbows, shoulders, knees, hips (left then
  // right each), pelvis.
  Vec3 skeleton_points[9];
};

static_assert(std::is_trivially_copyable_v<BikeModel>, "rows are plain data");

// The whole table, kBikeModelCount rows in selection order.
const BikeModel* bike_models();

// Row index of the exact name, or -1.
int bike_model_find(const char* name);
// Row index for a name, falling back (with a log line) to the first "125" row
// when the name holds "125" and to the first "250f" row otherwise.
int bike_model_find_or_fallback(const char* name);

// The row of a bike model index (a Rider keeps its index); null when out of
// range. The Rider record holds the index, so callers pass rider.bike_model.
const BikeModel* bike_model_row(int model_index);
// "50", "125", "250", "250f" or "450f"; "" when the index is out of range.
const char* bike_model_engine_class(int model_index);

// Engine families that shape the open-throttle curves.
enum class EngineKind { TwoStroke125, FourStroke250, TwoStroke250, FourStroke350, FourStroke450, Mini50 };

// The open-throttle curve of an engine: flat at the idle value up to 2000 rpm,
// one rise to the peak, a fall through 0 at zero_rpm (a grid point), then a
// straight engine-brake tail. Used for every row without a measured curve.
void bike_open_torque_curve(EngineKind kind, float peak_torque, float peak_rpm, float zero_rpm,
                            float out[kTorquePoints]);

}  // namespace rv
