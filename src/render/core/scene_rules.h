#pragma once
// What a frame of the race decides without GL: the camera and its matrices,
// ghost fading, the billboards' depth keys, their radix sort and the
// texture-batching look-ahead, statue culling and turning, the lens flares'
// projection and strength, the animated track props (gate board, lap board)
// and the first-person eye. render/scene.cpp draws by these.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vec.h"

namespace rv {

// Where a frame is seen from: the eye, its right, up and backward axes in the
// world (the columns of its rotation; it looks along -back), the field of view
// in degrees, the clip distances (0: the track's) and how fast the eye moves
// (the sound listener's Doppler).
struct SceneCamera {
  Vec3 position;
  Vec3 right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1};
  float fov = 90;
  float near_plane = 0, far_plane = 0;
  Vec3 velocity;
  Vec3 forward() const { return back * -1.0f; }
};

// A camera at eye looking along forward with the world's up as near as it can
// be (straight up or down: the right axis is +x).
SceneCamera scene_camera_looking(Vec3 eye, Vec3 forward, float fov);

// Half-width and half-height of the view at distance 1 for a w x h frame and
// fov degrees: fov spans the width up to 4:3, wider frames keep the 4:3 height.
void view_half_extents(int w, int h, double fov, double* half_w, double* half_h);

// The view matrix (column-major, as glLoadMatrixf takes it): the transpose of
// the camera's rotation, then the negated eye when translate is set.
void scene_view_matrix(const SceneCamera& c, bool translate, float out[16]);
// The environment matrix of the chrome programs: the camera's axes, column by column.
void scene_env_matrix(const SceneCamera& c, float out[9]);

// ---- what the view can hold

// The view pyramid of a camera between its clip distances, tx and ty its half
// extents at distance 1.
struct ViewVolume {
  Vec3 eye, right, up, back;
  float tx = 1, ty = 1, near_plane = 0, far_plane = 0;
};
ViewVolume view_volume(const SceneCamera& c, double tx, double ty, float near_plane, float far_plane);
// Whether a sphere can show in the view: false only when it lies wholly on the
// far side of one of the pyramid's six planes.
bool sphere_in_view(const ViewVolume& v, Vec3 centre, float radius);

// ---- riders

// A ghost's alpha at distance d from the player for fade distance f: 0 up to
// f/2, rising to 1 at f. With f at or below 0 the ghost is opaque unless it
// stands exactly where the player is.
float ghost_alpha(float d, float f);

// ---- billboards

// floor(1024 * depth + 2^24) held in 32 bits: depths beyond the key range are
// clamped, so a billboard far behind the camera never wraps round into view.
uint32_t billboard_key(double depth);

// Sorts items by key ascending with a four-pass byte radix sort (least
// significant byte first); equal keys keep their order. keys and items have
// the same length; the scratch vectors are reused between calls.
void radix_sort_keys(std::vector<uint32_t>& keys, std::vector<int>& items, std::vector<uint32_t>& key_scratch,
                     std::vector<int>& item_scratch);

// What the look-ahead knows of a billboard: its texture and its quad's
// horizontal extent on the screen.
struct BillboardSpan {
  unsigned texture = 0;
  float left = 0, right = 0;
};
// Walking order, a later billboard within the next window - 1 with the current
// one's texture moves up next to it when its span overlaps none of those it
// jumps over, so that fewer texture changes are needed. window <= 1: no change.
void batch_by_texture(std::vector<int>& order, const std::vector<BillboardSpan>& spans, int window);

// A quad's horizontal extent on the view plane at distance 1, for its centre
// in camera coordinates (x across, z backward) and its half width.
void billboard_screen_span(float x, float z, float half_width, float* left, float* right);

// ---- statues

// Whether model_detail hides a statue at distance d: only at detail 10 or
// below, beyond 20 x detail^2 feet.
bool statue_culled(float d, double model_detail);
// Whether a statue with facing distance D turns to the camera at distance d,
// with the models' level-of-detail scale s and bias b.
bool statue_turns(float d, float D, float s, float b);
// Whether a statue (or a batch of them) of the given radius, whose nearest
// point is d feet away, is drawn from afar: lit per vertex by the fixed
// pipeline, its radius under kFarStatuePixels on a screen of the given height
// and vertical half field of view tangent (scaled by the models' level-of-detail
// scale s; never with s 0).
constexpr float kFarStatuePixels = 24;
bool statue_far(float radius, float d, float s, int screen_height, double half_tangent_y);
// The rotation (row-major; columns right, up, backward) of a statue at p
// turned about the vertical towards eye; the identity when eye is straight above.
std::array<float, 9> statue_facing_rotation(Vec3 p, Vec3 eye);

// ---- lens flares

struct FlareProjection {
  bool inside = false;   // within the frustum
  float sx = 0, sy = 0;  // on the view plane at distance 1
};
// A light's vector in camera coordinates (x right, y up, z backward) against
// the half extents tx, ty.
FlareProjection flare_project(Vec3 v, float tx, float ty);
// The pixel under a view-plane point; false when it falls outside the viewport.
bool flare_pixel(float sx, float sy, float tx, float ty, int width, int height, int* px, int* py);
// A depth-buffer value made linear between the clip distances: 0 at near, 1 at far.
double flare_linear_depth(double d, double n, double f);
// Whether nothing nearer than the light covers it: the sun needs open sky
// (0.4 of the way out or beyond), a point light the depth its distance gives.
bool flare_unblocked(bool sun, double linear_depth, float z);
// 1 inside the margin min(tx, ty)/32 from the frustum's edges, falling to 0 at them.
float flare_strength(float sx, float sy, float tx, float ty);
// Where an element of offset (u, v) sits for a light at (sx, sy).
void flare_element_centre(float u, float v, float sx, float sy, float* cx, float* cy);

// ---- animated track props

// The race time at which the starter turns the gate board's 30 side away.
constexpr double kGateBoardTurnSeconds = 5.1;
// The gate board's texture (0..4) at race time t seconds, travel time tg.
int gate_board_texture(double t, double tg);
// How far along its travel the gate board is at race time t: 0 before 6 s, 1 from 6 s + tg.
double gate_board_travel(double t, double tg);
// Laps the leader has completed after c gate crossings: g1 gates on the first
// lap, g on the others.
int laps_completed(int c, int g1, int g);
// The lap board's texture (0..3) with a laps done of limit L.
int lap_board_texture(int a, int L, int board_change_lap);

// ---- first person

// The eye between the two head points (rider-body coordinates) at height
// 0 (the first) .. 1 (the second).
Vec3 first_person_head_point(Vec3 head0, Vec3 head1, double height);
// The camera of a rider body at position with rotation (row-major; columns its
// axes) with the eye at the head point, pitched down by angle degrees.
SceneCamera first_person_from_body(Vec3 position, const float rotation[9], Vec3 head_point, double angle_deg,
                                   float fov);
// The --print-orientation line: race time, eye, right axis, backward axis.
std::string orientation_line(double t, const SceneCamera& c);

}  // namespace rv
