// The natives of `rv`.
//
// The engine raises errors by longjmp, which skips C++ destructors. So every
// native has one shape: read its arguments into plain values (numbers, the
// engine's own string pointers), do the work in a function of its own whose
// objects with destructors are gone when it returns, then hand plain results
// back to the engine. Reading an array may run a script getter, which may
// itself call natives, so the work always looks its objects up afresh.
#include "script/script_natives.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/ode_vec.h"
#include "bike/rider.h"
#include "common/tic.h"
#include "files/named_file.h"
#include "race/race.h"
#include "race/results.h"
#include "render/scene.h"
#include "render/textures.h"
#include "script/script_engine.h"
#include "script/script_rules.h"
#include "sound/sound.h"
#include "sys/clock.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// ---- reading and writing script values

double num(duk_context* c, duk_idx_t i) {
  return duk_get_number_default(c, i, 0.0);
}

const char* text(duk_context* c, duk_idx_t i) {
  return duk_get_string_default(c, i, "");
}

int64_t index_arg(duk_context* c, duk_idx_t i) {
  return script_index(num(c, i));
}

// n numbers of the array at argument i; an element that is not a number reads
// as NaN.
void read_numbers(duk_context* c, duk_idx_t i, double* out, int n) {
  for (int k = 0; k < n; ++k) {
    duk_get_prop_index(c, i, duk_uarridx_t(k));
    out[k] = duk_get_number_default(c, -1, NAN);
    duk_pop(c);
  }
}

void write_numbers(duk_context* c, duk_idx_t i, const double* v, int n) {
  for (int k = 0; k < n; ++k) {
    duk_push_number(c, v[k]);
    duk_put_prop_index(c, i, duk_uarridx_t(k));
  }
}

void write_vec(duk_context* c, duk_idx_t i, Vec3 v) {
  const double d[3] = {v.x, v.y, v.z};
  write_numbers(c, i, d, 3);
}

duk_ret_t give(duk_context* c, double v) {
  duk_push_number(c, v);
  return 1;
}

// A string that outlives the call (module storage): nothing to destroy if
// the push fails.
duk_ret_t give_text(duk_context* c, const char* s, size_t n) {
  duk_push_lstring(c, s, n);
  return 1;
}

// ---- what the natives work on

Rider* rider_at(int64_t slot) {
  return script_in(slot, 0, kSlotCount - 1) ? slot_rider(int(slot)) : nullptr;
}

const RiderTiming* timing_at(int64_t slot) {
  return rider_at(slot) ? slot_timing(int(slot)) : nullptr;
}

Statue* own_statue(int64_t index) {
  const int i = script_statue_slot(index, track_first_own_statue(), statue_count());
  return i < 0 ? nullptr : statue_at(i);
}

Billboard* own_billboard(int64_t index) {
  const int i = script_billboard_slot(index, track_first_own_billboard(), billboard_count());
  return i < 0 ? nullptr : billboard_at(i);
}

// A file name from the script resolved inside the game's folders on behalf of
// the script's file; false when refused (said once per script file).
bool resolve_script_name(const char* name, std::string* out) {
  return resolve_named_file(name, script_asker(script_running()), out, NamedFileCheck::kWarnIfMissing);
}

unsigned load_texture(const char* name) {
  std::string file;
  return resolve_script_name(name, &file) ? texture_get(file.c_str()) : 0;
}

int load_sound(const char* name) {
  std::string file;
  return resolve_script_name(name, &file) ? sound_load(file.c_str()) : -1;
}

struct MessageBudget {
  double second = -1;
  int shown = 0, dropped = 0;
};
MessageBudget g_messages;

void show_script_message(const char* s) {
  MessageBudget& b = g_messages;
  const double now = std::floor(clock_seconds());
  if (now != b.second) {
    if (b.dropped) log("javascript: %d message lines dropped\n", b.dropped);
    b = MessageBudget{now, 0, 0};
  }
  if (b.shown >= kScriptMessagesPerSecond) {
    ++b.dropped;
    return;
  }
  ++b.shown;
  show_messagef("%.900s", s);
}

// ---- the natives, in the table's order

duk_ret_t n_message(duk_context* c) {
  show_script_message(text(c, 0));
  return 0;
}

duk_ret_t n_read_texture(duk_context* c) {
  return give(c, load_texture(text(c, 0)));
}

unsigned texture_id(int64_t id) {
  return script_in(id, 1, UINT32_MAX) ? unsigned(id) : 0;
}

duk_ret_t n_begin_custom_frame(duk_context* c) {
  const unsigned id = texture_id(index_arg(c, 0));
  return give(c, id ? custom_frame_begin(id) : 0);
}

duk_ret_t n_end_custom_frame(duk_context* c) {
  const unsigned id = texture_id(index_arg(c, 0));
  return give(c, id ? custom_frame_end(id) : 0);
}

duk_ret_t n_paste_custom_frame(duk_context* c) {
  const unsigned id = texture_id(index_arg(c, 0));
  const int64_t frame = index_arg(c, 1);
  if (!id || !script_in(frame, 0, INT32_MAX)) return give(c, 0);
  return give(c, custom_frame_paste(id, int(frame), num(c, 2), num(c, 3), num(c, 4), num(c, 5), num(c, 6),
                                    num(c, 7)));
}

duk_ret_t n_get_max_slots(duk_context* c) {
  return give(c, kSlotCount);
}

duk_ret_t n_get_running_count(duk_context* c) {
  return give(c, double(running_order().size()));
}

// The running order's entry at index, or null (outside 0..159 or the order).
const RunningEntry* running_entry(int64_t index) {
  const auto& order = running_order();
  if (!script_in(index, 0, kSlotCount - 1) || index >= int64_t(order.size())) return nullptr;
  return &order[size_t(index)];
}

duk_ret_t n_get_running_order_slot(duk_context* c) {
  const RunningEntry* e = running_entry(index_arg(c, 0));
  return give(c, e ? e->slot : 0);
}

duk_ret_t n_get_running_order_position(duk_context* c) {
  const RunningEntry* e = running_entry(index_arg(c, 0));
  return give(c, e ? e->position : 0);
}

duk_ret_t n_get_running_order_time(duk_context* c) {
  const RunningEntry* e = running_entry(index_arg(c, 0));
  return give(c, e ? e->tic : 0);
}

duk_ret_t n_get_rider_down(duk_context* c) {
  const int64_t slot = index_arg(c, 0);
  const Rider* r = rider_at(slot);
  const RiderTiming* t = timing_at(slot);
  return give(c, r && r->rider_down && !(t && t->finished) ? 1 : 0);
}

duk_ret_t n_get_seconds_per_tic(duk_context* c) {
  return give(c, kTic);
}

duk_ret_t n_get_first_lap_length(duk_context* c) {
  return give(c, timing_gates().first_lap_length);
}

duk_ret_t n_get_normal_lap_length(duk_context* c) {
  return give(c, timing_gates().normal_lap_length);
}

duk_ret_t n_get_timing_position(duk_context* c) {
  const RiderTiming* t = timing_at(index_arg(c, 0));
  return give(c, t ? t->position : -1);
}

duk_ret_t n_get_timing(duk_context* c) {
  const RiderTiming* t = timing_at(index_arg(c, 0));
  const int64_t p = index_arg(c, 1);
  return give(c, t ? crossing_tic(*t, p) * kTic : -1);
}

duk_ret_t n_get_rider_number(duk_context* c) {
  const int64_t slot = index_arg(c, 0);
  if (!rider_at(slot)) return give_text(c, "", 0);
  const std::string& s = slot_number(int(slot));
  return give_text(c, s.data(), s.size());
}

duk_ret_t n_get_rider_name(duk_context* c) {
  const int64_t slot = index_arg(c, 0);
  if (!script_in(slot, 0, kSlotCount - 1)) return give_text(c, "", 0);
  const std::string& s = slot_name(int(slot));
  return give_text(c, s.data(), s.size());
}

duk_ret_t n_get_bike_model(duk_context* c) {
  const Rider* r = rider_at(index_arg(c, 0));
  const BikeModel* m = r ? bike_model_row(r->model) : nullptr;
  if (!m) return give_text(c, "", 0);
  return give_text(c, m->name, strnlen(m->name, sizeof m->name));
}

duk_ret_t n_get_elevation(duk_context* c) {
  return give(c, terrain_height_at(terrain(), float(num(c, 0)), float(num(c, 1))));
}

duk_ret_t n_get_tile_number(duk_context* c) {
  const Terrain& t = terrain();
  const int q = t.size_log2 > 0 && t.size_log2 < 16 ? 1 << t.size_log2 : 0;
  if (q == 0 || t.tilemap.size() < size_t(q) * size_t(q) || !(t.tile_size > 0)) return give(c, 0);
  const int col = script_tile_coordinate(num(c, 0), t.tile_size, q);
  const int row = script_tile_coordinate(num(c, 1), t.tile_size, q);
  return give(c, t.tilemap[size_t(row) * size_t(q) + size_t(col)]);
}

// The frame body's position or velocity of a slot's rider; false without one.
bool frame_state(int64_t slot, bool velocity, Vec3* out) {
  const Rider* r = rider_at(slot);
  if (!r || !r->bodies[kBodyFrame]) return false;
  *out = velocity ? bike_frame_velocity(*r) : bike_frame_position(*r);
  return true;
}

duk_ret_t frame_native(duk_context* c, bool velocity) {
  Vec3 v;
  const bool ok = frame_state(index_arg(c, 0), velocity, &v);
  write_vec(c, 1, ok ? v : Vec3{});
  return give(c, ok ? 1 : 0);
}

duk_ret_t n_get_position_(duk_context* c) {
  return frame_native(c, false);
}

duk_ret_t n_get_velocity_(duk_context* c) {
  return frame_native(c, true);
}

duk_ret_t n_get_finish_laps(duk_context* c) {
  return give(c, race_clock().laps);
}

duk_ret_t n_get_finish_time(duk_context* c) {
  return give(c, race_clock().time_limit * kTic);
}

duk_ret_t n_get_gate_drop_time(duk_context* c) {
  const RaceClock& k = race_clock();
  return give(c, k.tic >= k.gate_drop_tic ? k.gate_drop_tic * kTic : -1);
}

// A pose of n bones: centres and translations 3 numbers a bone, rotations 9.
struct PoseNumbers {
  double centres[3 * kStatueMaxBones];
  double translations[3 * kStatueMaxBones];
  double rotations[9 * kStatueMaxBones];
};

int pose_statue(int64_t index, int n, const PoseNumbers& p) {
  Statue* s = own_statue(index);
  if (!s || !script_all_finite(p.centres, 3 * n) || !script_all_finite(p.translations, 3 * n) ||
      !script_all_finite(p.rotations, 9 * n))
    return 0;
  // A statue's bone count is fixed by its first pose.
  if (s->pose.bone_count() == 0) statue_set_bone_count(*s, n);
  if (s->pose.bone_count() != n) return 0;
  for (int b = 0; b < n; ++b) {
    s->pose.centres[size_t(b)] = {float(p.centres[3 * b]), float(p.centres[3 * b + 1]),
                                  float(p.centres[3 * b + 2])};
    s->pose.translations[size_t(b)] = {float(p.translations[3 * b]), float(p.translations[3 * b + 1]),
                                       float(p.translations[3 * b + 2])};
    s->pose.rotations[size_t(b)] = script_rotation_matrix(&p.rotations[9 * b]);
  }
  return 1;
}

// The bone count is checked before a single element is read: a count of a
// billion would otherwise read arrays for minutes.
duk_ret_t n_pose_statue(duk_context* c) {
  const int64_t index = index_arg(c, 0);
  const int64_t n = index_arg(c, 1);
  if (!script_in(n, 1, kStatueMaxBones) || !own_statue(index)) return give(c, 0);
  PoseNumbers p;
  read_numbers(c, 2, p.centres, int(3 * n));
  read_numbers(c, 3, p.translations, int(3 * n));
  read_numbers(c, 4, p.rotations, int(9 * n));
  return give(c, pose_statue(index, int(n), p));
}

// A statue the script may move: the track's, without a collision shape (the
// scenery grid that finds solid statues is built once at the load).
Statue* movable_statue(int64_t index) {
  Statue* s = own_statue(index);
  return s && !s->shape ? s : nullptr;
}

duk_ret_t n_move_statue(duk_context* c) {
  const double v[4] = {num(c, 1), num(c, 2), num(c, 3), num(c, 4)};
  Statue* s = movable_statue(index_arg(c, 0));
  if (!s || !script_all_finite(v, 4)) return give(c, 0);
  s->position.x = float(v[0]);
  s->height = float(v[1]);
  s->position.z = float(v[2]);
  s->heading = float(v[3]);
  s->facing_distance = statue_facing_distance(s->heading);
  place_statue(*s);
  terrain().modified = kTerrainModifiedAll;
  return give(c, 1);
}

duk_ret_t n_move_statue_absolute(duk_context* c) {
  const int64_t index = index_arg(c, 0);
  if (!movable_statue(index)) return give(c, 0);
  double v[12] = {num(c, 1), num(c, 2), num(c, 3)};
  read_numbers(c, 4, v + 3, 9);
  Statue* s = movable_statue(index);
  if (!s || !script_all_finite(v, 12)) return give(c, 0);
  s->position = {float(v[0]), float(v[1]), float(v[2])};
  s->rotation = script_rotation_matrix(v + 3);
  terrain().modified = kTerrainModifiedAll;
  return give(c, 1);
}

duk_ret_t n_move_billboard(duk_context* c) {
  const double v[3] = {num(c, 1), num(c, 2), num(c, 3)};
  Billboard* b = own_billboard(index_arg(c, 0));
  if (!b || !script_all_finite(v, 3)) return give(c, 0);
  b->height = float(v[1]);
  b->position = {float(v[0]), terrain_height_at(terrain(), float(v[0]), float(v[2])) + float(v[1]),
                 float(v[2])};
  return give(c, 1);
}

duk_ret_t n_move_billboard_absolute(duk_context* c) {
  const double v[3] = {num(c, 1), num(c, 2), num(c, 3)};
  Billboard* b = own_billboard(index_arg(c, 0));
  if (!b || !script_all_finite(v, 3)) return give(c, 0);
  b->position = {float(v[0]), float(v[1]), float(v[2])};
  return give(c, 1);
}

duk_ret_t n_size_billboard(duk_context* c) {
  const double size = num(c, 1);
  Billboard* b = own_billboard(index_arg(c, 0));
  if (!b || !std::isfinite(size)) return give(c, 0);
  b->size = float(size);
  return give(c, 1);
}

duk_ret_t n_color_billboard(duk_context* c) {
  Billboard* b = own_billboard(index_arg(c, 0));
  if (!b) return give(c, 0);
  for (int k = 0; k < 4; ++k) b->color[size_t(k)] = script_color_byte(num(c, 1 + k));
  return give(c, 1);
}

duk_ret_t n_add_sound(duk_context* c) {
  return give(c, load_sound(text(c, 0)));
}

// An effect index; -1 (no effect) for anything outside int.
int sound_index(duk_context* c, duk_idx_t i) {
  const int64_t v = index_arg(c, i);
  return script_in(v, 0, INT32_MAX) ? int(v) : -1;
}

Vec3 vec_args(duk_context* c, duk_idx_t i) {
  return {float(num(c, i)), float(num(c, i + 1)), float(num(c, i + 2))};
}

duk_ret_t n_start_sound(duk_context* c) {
  return give(c, sound_play(sound_index(c, 0)));
}

duk_ret_t n_stop_sound(duk_context* c) {
  return give(c, sound_stop(sound_index(c, 0)));
}

duk_ret_t n_set_sound_loop(duk_context* c) {
  const double flag = num(c, 1);
  return give(c, sound_set_loop(sound_index(c, 0), flag != 0 && !std::isnan(flag)));
}

duk_ret_t n_set_sound_freq(duk_context* c) {
  return give(c, sound_set_frequency(sound_index(c, 0), float(num(c, 1))));
}

duk_ret_t n_set_sound_vol(duk_context* c) {
  return give(c, sound_set_volume(sound_index(c, 0), float(num(c, 1))));
}

duk_ret_t n_set_sound_pos(duk_context* c) {
  return give(c, sound_set_position(sound_index(c, 0), vec_args(c, 1)));
}

duk_ret_t n_set_sound_vel(duk_context* c) {
  return give(c, sound_set_velocity(sound_index(c, 0), vec_args(c, 1)));
}

duk_ret_t n_get_camera_location(duk_context* c) {
  const SceneCamera& cam = scene_frame_camera();
  const double rotation[9] = {cam.right.x, cam.right.y, cam.right.z, cam.up.x,  cam.up.y,
                              cam.up.z,    cam.back.x,  cam.back.y,  cam.back.z};
  write_vec(c, 0, cam.position);
  write_numbers(c, 1, rotation, 9);
  return give(c, 1);
}

// ---- wheel contacts

const WheelContact* contact_of(int64_t slot, bool front) {
  const Rider* r = rider_at(slot);
  if (!r) return nullptr;
  return front ? &r->front_contact : &r->rear_contact;
}

// The ground speed of the contact point: the wheel body's velocity there with
// the spin about its own axle left out.
Vec3 contact_ground_velocity(const WheelContact& w) {
  if (!w.body) return {};
  const Vec3d lin = to_d(dBodyGetLinearVel(w.body));
  const Vec3d ang = to_d(dBodyGetAngularVel(w.body));
  const Vec3d centre = to_d(dBodyGetPosition(w.body));
  dVector3 axle_world;
  dBodyVectorToWorld(w.body, w.axle.x, w.axle.y, w.axle.z, axle_world);
  Vec3d axle = to_d(axle_world);
  const double len = std::sqrt(dot(axle, axle));
  if (len > 0) axle = axle * (1.0 / len);
  const Vec3d perp = ang - axle * dot(ang, axle);
  const Vec3d arm = Vec3d{w.contact_pos.x, w.contact_pos.y, w.contact_pos.z} - centre;
  const Vec3d v = lin + cross(perp, arm);
  return {float(v.x), float(v.y), float(v.z)};
}

enum ContactRead { kContactPosition, kContactSlip, kContactVelocity };

duk_ret_t contact_depth(duk_context* c, bool front) {
  const WheelContact* w = contact_of(index_arg(c, 0), front);
  return give(c, w ? w->depth : 0);
}

duk_ret_t contact_vector(duk_context* c, bool front, ContactRead what) {
  const WheelContact* w = contact_of(index_arg(c, 0), front);
  Vec3 v;
  const bool touching = w && w->depth > 0;
  if (touching) {
    v = what == kContactPosition ? w->contact_pos
        : what == kContactSlip   ? w->slip_velocity
                                 : contact_ground_velocity(*w);
  }
  write_vec(c, 1, v);
  return give(c, touching ? 1 : 0);
}

duk_ret_t n_get_front_contact_depth(duk_context* c) {
  return contact_depth(c, true);
}
duk_ret_t n_get_front_contact_position(duk_context* c) {
  return contact_vector(c, true, kContactPosition);
}
duk_ret_t n_get_front_contact_slip(duk_context* c) {
  return contact_vector(c, true, kContactSlip);
}
duk_ret_t n_get_front_contact_velocity(duk_context* c) {
  return contact_vector(c, true, kContactVelocity);
}
duk_ret_t n_get_rear_contact_depth(duk_context* c) {
  return contact_depth(c, false);
}
duk_ret_t n_get_rear_contact_position(duk_context* c) {
  return contact_vector(c, false, kContactPosition);
}
duk_ret_t n_get_rear_contact_slip(duk_context* c) {
  return contact_vector(c, false, kContactSlip);
}
duk_ret_t n_get_rear_contact_velocity(duk_context* c) {
  return contact_vector(c, false, kContactVelocity);
}

const ScriptNative kNatives[] = {
    {"message", n_message, 1},
    {"read_texture", n_read_texture, 1},
    {"begin_custom_frame", n_begin_custom_frame, 1},
    {"end_custom_frame", n_end_custom_frame, 1},
    {"paste_custom_frame", n_paste_custom_frame, 8},
    {"get_max_slots", n_get_max_slots, 0},
    {"get_running_count", n_get_running_count, 0},
    {"get_running_order_slot", n_get_running_order_slot, 1},
    {"get_running_order_position", n_get_running_order_position, 1},
    {"get_running_order_time", n_get_running_order_time, 1},
    {"get_rider_down", n_get_rider_down, 1},
    {"get_seconds_per_tic", n_get_seconds_per_tic, 0},
    {"get_first_lap_length", n_get_first_lap_length, 0},
    {"get_normal_lap_length", n_get_normal_lap_length, 0},
    {"get_timing_position", n_get_timing_position, 1},
    {"get_timing", n_get_timing, 2},
    {"get_rider_number", n_get_rider_number, 1},
    {"get_rider_name", n_get_rider_name, 1},
    {"get_bike_model", n_get_bike_model, 1},
    {"get_elevation", n_get_elevation, 2},
    {"get_tile_number", n_get_tile_number, 2},
    {"get_position_", n_get_position_, 2},
    {"get_velocity_", n_get_velocity_, 2},
    {"get_finish_laps", n_get_finish_laps, 0},
    {"get_finish_time", n_get_finish_time, 0},
    {"get_gate_drop_time", n_get_gate_drop_time, 0},
    {"pose_statue", n_pose_statue, 5},
    {"move_statue", n_move_statue, 5},
    {"move_statue_absolute", n_move_statue_absolute, 5},
    {"move_billboard", n_move_billboard, 4},
    {"move_billboard_absolute", n_move_billboard_absolute, 4},
    {"size_billboard", n_size_billboard, 2},
    {"color_billboard", n_color_billboard, 5},
    {"add_sound", n_add_sound, 1},
    {"start_sound", n_start_sound, 1},
    {"stop_sound", n_stop_sound, 1},
    {"set_sound_loop", n_set_sound_loop, 2},
    {"set_sound_freq", n_set_sound_freq, 2},
    {"set_sound_vol", n_set_sound_vol, 2},
    {"set_sound_pos", n_set_sound_pos, 4},
    {"set_sound_vel", n_set_sound_vel, 4},
    {"get_camera_location", n_get_camera_location, 2},
    {"get_front_contact_depth", n_get_front_contact_depth, 1},
    {"get_front_contact_position", n_get_front_contact_position, 2},
    {"get_front_contact_slip", n_get_front_contact_slip, 2},
    {"get_front_contact_velocity", n_get_front_contact_velocity, 2},
    {"get_rear_contact_depth", n_get_rear_contact_depth, 1},
    {"get_rear_contact_position", n_get_rear_contact_position, 2},
    {"get_rear_contact_slip", n_get_rear_contact_slip, 2},
    {"get_rear_contact_velocity", n_get_rear_contact_velocity, 2},
};
static_assert(sizeof kNatives / sizeof kNatives[0] == kScriptNativeCount);

}  // namespace

const ScriptNative* script_rv_natives(int* count) {
  *count = kScriptNativeCount;
  return kNatives;
}

void script_natives_reset() {
  g_messages = MessageBudget{};
}

}  // namespace rv
