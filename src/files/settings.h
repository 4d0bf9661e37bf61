#pragma once
// The program's settings: typed records that the menus edit in place and the
// "config" file reads and writes. There is one instance (settings()); every
// other module reads the values from here rather than keeping its own copy.
//
// Every change of a Number goes through number_set, which clamps it to the
// record's range, so a value out of range never reaches the simulation.
#include <cstdint>
#include <string>
#include <vector>

namespace rv {

struct NumberSetting {
  const char* label = "";
  double value = 0;
  double step = 1;  // the menu's increment
  double min = 0, max = 0;
};

struct ChoiceSetting {
  const char* label = "";
  // Item texts; the pointers must outlive the record (literals, shared strings
  // or built-in tables).
  std::vector<const char*> items;
  int selected = 0;
};

struct TextSetting {
  const char* label = "";
  int max_length = 0;  // in bytes
  std::string value;
};

// A key (key_name set) or an axis (axis_name set) or empty. The names are
// shared strings; the code and the open axis belong to the input layer.
struct Binding {
  const char* label = "";
  const char* key_name = nullptr;
  const char* axis_name = nullptr;
  float lo = 0, hi = 1;  // axis range mapped onto 0..1
};

// --------------------------------------------------------------- record access

// Clamps to [min, max]; a NaN is refused (false) and leaves the value alone.
bool number_set(NumberSetting& n, double v);
// Decimal text (leading white space and trailing text allowed, as "%lf" reads
// it). Unreadable or non-finite text leaves the value unchanged (false).
bool number_set_text(NumberSetting& n, const char* text);

int choice_count(const ChoiceSetting& c);
// The selected item's text; "" when the selection is not an item.
const char* choice_text(const ChoiceSetting& c);
// Exact item match; text that matches no item leaves the selection (false).
bool choice_set_text(ChoiceSetting& c, const char* text);
// Out-of-range indexes are refused (false).
bool choice_select(ChoiceSetting& c, int index);
// Replaces the items, keeping the selected text when it is still an item and
// otherwise selecting item 0.
void choice_set_items(ChoiceSetting& c, std::vector<const char*> items);

// Copies at most max_length bytes, stopping at a line break (a value can never
// carry one through the file).
void text_set(TextSetting& t, const char* text);

// Standard decimal conversions of the file: leading white space, optional sign,
// trailing text ignored. Hex, "inf", "nan" and out-of-range values are
// unreadable (false, *out untouched).
bool parse_int(const char* text, int* out);
bool parse_double(const char* text, double* out);

// --------------------------------------------------------------- bindings

// From the file's text forms: "(lo,hi)axis name", "(k)key name" or a bare key
// name (files/binding_text.h reads them). An axis range with lo == hi or a
// non-finite bound would divide by zero when the axis is read: it is refused
// (logged, binding unchanged, false). Empty text leaves the binding empty.
bool binding_parse(Binding& b, const char* text);
// The text form written to the file; "" for an empty binding.
std::string binding_text(const Binding& b);
// Clears the binding. (The controls resolve names to key codes and open axes.)
void binding_clear(Binding& b);
// Whether two bindings take the same input: the same key, or the same axis
// in the same direction (unbound ones share nothing).
bool binding_same_input(const Binding& a, const Binding& b);

// --------------------------------------------------------------- the records

constexpr int kGateCount = 40;
constexpr int kServerHistoryCount = 16;
constexpr int kBindingCount = 21;

// The rider and bike setup block (also read from and written to setup files).
// Menu-scale values; the bike setup converts them into the bike's settings.
struct RiderSetup {
  ChoiceSetting bike;  // items: the bike models table's names, set by start-up
  TextSetting name, number;
  TextSetting rider_texture, head_texture, bike_texture, wheel_texture;

  NumberSetting stability, leveling, roll_damping, roll_limit_angle, roll_limit_factor;
  NumberSetting steering_damping, steering_strength, max_steering_force, direct_steering;
  NumberSetting slow_damping_speed, slow_damping_factor, land_damping_falloff, land_damping_factor;
  NumberSetting full_lock_speed, restricted_lock_speed, restricted_lock;

  ChoiceSetting arcade, front_brake, rear_brake, stop_wheelies, auto_shift, auto_dab, auto_align;
  ChoiceSetting sticky_dab, reverse_steering, lean_indicator;

  NumberSetting auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed;
  NumberSetting front_sprocket_adjustment, rear_sprocket_adjustment;
  NumberSetting fork_compression_adjustment, fork_slow_compression_adjustment;
  NumberSetting fork_rebound_adjustment, fork_slow_rebound_adjustment;
  NumberSetting fork_spring_rate_adjustment, fork_preload_adjustment, fork_oil_level_adjustment;
  NumberSetting shock_compression_adjustment, shock_slow_compression_adjustment;
  NumberSetting shock_rebound_adjustment, shock_slow_rebound_adjustment;
  NumberSetting shock_spring_rate_adjustment, shock_preload_adjustment;
  NumberSetting rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;
  NumberSetting rider_mass_distribution;

  RiderSetup();
};

struct Settings {
  int xres = 640, yres = 480;
  int draw_fps = 0, draw_time = 0, draw_ping = 1, draw_speed = 0;
  int spy = 0;
  int billboard_optimize_lookahead = 8;
  int demo_backups = 0;
  // message_lines lives with the message lines (app/messages.h); the file binds it.
  float map_scale = 1.0f;  // 0.125..8

  TextSetting track;           // the configured start track name
  ChoiceSetting track_choice;  // [Track]: items from the track scan; written as "track"
  ChoiceSetting record, skill;
  NumberSetting minutes, laps;
  ChoiceSetting slot[kGateCount];
  NumberSetting ghost_fade_distance;
  ChoiceSetting time_trial_abort;

  RiderSetup setup;

  ChoiceSetting video_mode;  // items: "Default Fullscreen", "Windowed", then modes
  TextSetting server_name;
  TextSetting server_name_hist[kServerHistoryCount];

  NumberSetting ground_detail, ground_texture_detail;
  ChoiceSetting ground_texture_dim, ground_mipmaps, texture_compress, render_texture;
  ChoiceSetting use_fbo;  // read from old files only, never written
  ChoiceSetting use_shader;
  NumberSetting roost_density, reshade_delay;
  ChoiceSetting lens_flare, reflections, hide_rider, rigid_camera;
  NumberSetting model_detail, model_texture_detail;
  NumberSetting fov, first_person_height, first_person_angle;
  NumberSetting third_person_height, third_person_distance;
  NumberSetting volume, comp_volume;
  ChoiceSetting playback_mode;

  // In the file's order: the twelve rider controls, then the nine menu keys.
  Binding throttle_key, front_brake_key, rear_brake_key, left_key, right_key, clutch_key;
  Binding upshift_key, downshift_key, dab_key, back_up_key, lean_forward_key, lean_backward_key;
  Binding pause_key, step_key, rewind_key, skip_key, prev_key, next_key, console_key, screenshot_key;
  Binding reset_key;  // puts the player back on the course

  Settings();
};

// The program's settings.
Settings& settings();
// Built-in defaults (graphics preset 0 included), bindings with their default
// keys (any open axes are closed first), message_lines 5. Used by start-up and
// tests.
void settings_reset();

// The bike choice's items, from the bike models table (start-up, before the file
// is read; the pointers must live for the run). Keeps the selected name if it is
// still listed. The old short names "crf250", "kx250f", "rmz250", "yz250f" read
// as their "(2008)" models.
void settings_set_bike_names(const char* const* names, int count);
constexpr const char* kDefaultBike = "yz250f(2017)";
// The name an old bike name stands for, or the name itself.
const char* bike_name_upgrade(const char* name);

// The video mode choice's items beyond "Default Fullscreen" and "Windowed"
// ("%dx%d" texts from the display mode list, start-up).
void settings_set_video_modes(const std::vector<const char*>& modes);

// The default binding of every binding record, by the record's key.
const char* binding_default_key(const char* key);
// The twenty-one binding records with their file keys, menu labels and default
// key names, in the file's order.
struct BindingRef {
  const char* key;
  Binding Settings::*member;
  const char* label;
  const char* default_name;
};
extern const BindingRef kBindingKeys[kBindingCount];
// No two of the bindings take one input: changed (one of s's records) has
// just been given a new input in place of `before`. Another record that took
// that input gets `before` in exchange (unbound when changed was), and is
// returned; null when none did.
Binding* binding_swap_duplicate(Settings& s, Binding& changed, const Binding& before);

// --------------------------------------------------------------- stability

constexpr int kStabilityParameterCount = 15;
constexpr int kStabilityPresetCount = 6;

// Sets the fifteen riding-aid values of the setup from the stability level
// (0..100): linear between the six presets, one every 20 levels.
void apply_stability(RiderSetup& setup, double level);
// On the program's setup, from its stability value.
void apply_stability(double level);

// --------------------------------------------------------------- graphics

constexpr int kGraphicsPresetCount = 4;
// Copies graphics preset index (0 Compatibility, 1 High FPS, 2 Normal, 3 High
// Detail) into the thirteen graphics settings. Out-of-range indexes do nothing.
void graphics_preset_apply(int index);
// The first preset whose thirteen settings all equal the current ones, or -1
// (custom settings).
int graphics_preset_current();

// Rendering values computed from the graphics settings after the file is read;
// command-line options may override them afterwards.
struct DetailValues {
  double terrain_detail_factor = 0;
  int ground_texture_skip = 0;
  int ground_texture_size = 64;
  double model_lod_scale = 0;
  double model_lod_bias = 0;
  int model_texture_skip = 0;
  int texture_compression = 0;  // 0 No, 1 Yes, 2 Always
  int roost_frequency = 0;
  int reflections_on = 0;
  double detail_distance = 70;  // only --max-detail-distance changes these two
  double fade_distance = 75;
};
DetailValues& detail_values();
// Computes the derived values from s (the distances are left alone).
void derive_detail(const Settings& s, DetailValues& out);
// On the program's settings and detail values.
void derive_detail();

}  // namespace rv
