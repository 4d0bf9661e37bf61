#include "files/settings.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/binding_text.h"
#include "sys/log.h"
#include "sys/memory.h"
#include "sys/messages.h"

namespace rv {

// --------------------------------------------------------------- conversions

namespace {

const char* skip_space(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  return p;
}

// from_chars refuses a leading "+", which the C conversions accept; it also
// reads no hex prefix, so "0x10" reads as 0 like a decimal-only scan.
const char* skip_plus(const char* p) {
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  return p;
}

}  // namespace

bool parse_int(const char* text, int* out) {
  const char* p = skip_plus(skip_space(text));
  long long v = 0;
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), v);
  if (ec != std::errc() || end == p) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parse_double(const char* text, double* out) {
  const char* p = skip_plus(skip_space(text));
  double v = 0;
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
  if (ec != std::errc() || end == p || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// --------------------------------------------------------------- records

bool number_set(NumberSetting& n, double v) {
  if (std::isnan(v)) return false;
  if (v < n.min) v = n.min;
  if (v > n.max) v = n.max;
  n.value = v;
  return true;
}

bool number_set_text(NumberSetting& n, const char* text) {
  double v;
  return parse_double(text, &v) && number_set(n, v);
}

int choice_count(const ChoiceSetting& c) {
  return static_cast<int>(c.items.size());
}

const char* choice_text(const ChoiceSetting& c) {
  if (c.selected < 0 || c.selected >= choice_count(c) || !c.items[c.selected]) return "";
  return c.items[c.selected];
}

bool choice_set_text(ChoiceSetting& c, const char* text) {
  for (int i = 0; i < choice_count(c); ++i) {
    if (c.items[i] && std::strcmp(c.items[i], text) == 0) {
      c.selected = i;
      return true;
    }
  }
  return false;
}

bool choice_select(ChoiceSetting& c, int index) {
  if (index < 0 || index >= choice_count(c)) return false;
  c.selected = index;
  return true;
}

void choice_set_items(ChoiceSetting& c, std::vector<const char*> items) {
  std::string old = choice_text(c);
  c.items = std::move(items);
  c.selected = 0;
  choice_set_text(c, old.c_str());
}

void text_set(TextSetting& t, const char* text) {
  size_t n = std::strcspn(text, "\r\n");
  if (t.max_length >= 0 && n > static_cast<size_t>(t.max_length)) n = static_cast<size_t>(t.max_length);
  t.value.assign(text, n);
}

// --------------------------------------------------------------- bindings

void binding_clear(Binding& b) {
  b.key_name = nullptr;
  b.axis_name = nullptr;
  b.lo = 0;
  b.hi = 1;
}

bool binding_same_input(const Binding& a, const Binding& b) {
  if (a.key_name && b.key_name) return strcasecmp(a.key_name, b.key_name) == 0;
  if (a.axis_name && b.axis_name)
    return strcasecmp(a.axis_name, b.axis_name) == 0 && (a.hi < 0) == (b.hi < 0);
  return false;
}

// The text forms are shared with the capture of new bindings; this side keeps
// the parsed result in the record.
bool binding_parse(Binding& b, const char* text) {
  BindingSpec parsed;
  if (!binding_text_parse(text, &parsed)) return false;  // logged there; keep what we had
  binding_clear(b);
  if (parsed.kind == BindingSpec::kKey) {
    b.key_name = shared_string(parsed.name.c_str());
  } else if (parsed.kind == BindingSpec::kAxis) {
    b.axis_name = shared_string(parsed.name.c_str());
    b.lo = parsed.lo;
    b.hi = parsed.hi;
  }
  return true;
}

std::string binding_text(const Binding& b) {
  BindingSpec parsed;
  if (b.key_name) {
    parsed.kind = BindingSpec::kKey;
    parsed.name = b.key_name;
  } else if (b.axis_name) {
    parsed.kind = BindingSpec::kAxis;
    parsed.name = b.axis_name;
    parsed.lo = b.lo;
    parsed.hi = b.hi;
  }
  return binding_text_format(parsed);
}

// --------------------------------------------------------------- defaults

namespace {

NumberSetting num(const char* label, double value, double lo, double hi, double step = 1) {
  return NumberSetting{label, value, step, lo, hi};
}
ChoiceSetting choice(const char* label, std::vector<const char*> items, int selected) {
  return ChoiceSetting{label, std::move(items), selected};
}
ChoiceSetting no_yes(const char* label, int selected) {
  return choice(label, {"No", "Yes"}, selected);
}
TextSetting text(const char* label, int max_length, const char* value) {
  return TextSetting{label, max_length, value};
}

const char* const kSlotItems[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};

}  // namespace

// The controls' labels are the controls menu's; the default names are key names.
const BindingRef kBindingKeys[kBindingCount] = {
    {"throttle_key", &Settings::throttle_key, "Throttle", "x"},
    {"front_brake_key", &Settings::front_brake_key, "Front Brake", "c"},
    {"rear_brake_key", &Settings::rear_brake_key, "Rear Brake", "v"},
    {"left_key", &Settings::left_key, "Left", "left"},
    {"right_key", &Settings::right_key, "Right", "right"},
    {"clutch_key", &Settings::clutch_key, "Clutch", "z"},
    {"upshift_key", &Settings::upshift_key, "Upshift", "up"},
    {"downshift_key", &Settings::downshift_key, "Downshift", "down"},
    {"dab_key", &Settings::dab_key, "Sit/Dab", "right ctrl"},
    {"back_up_key", &Settings::back_up_key, "Back up", "b"},
    {"lean_forward_key", &Settings::lean_forward_key, "Lean Forward", "n"},
    {"lean_backward_key", &Settings::lean_backward_key, "Lean Backward", "m"},
    {"pause_key", &Settings::pause_key, "Pause", "pause"},
    {"step_key", &Settings::step_key, "Step", "."},
    {"rewind_key", &Settings::rewind_key, "Rewind", "\\"},
    {"skip_key", &Settings::skip_key, "Skip", "/"},
    {"prev_key", &Settings::prev_key, "Previous Bike", "["},
    {"next_key", &Settings::next_key, "Next Bike", "]"},
    {"console_key", &Settings::console_key, "Chat", "t"},
    {"screenshot_key", &Settings::screenshot_key, "Screenshot", "s"},
    {"reset_key", &Settings::reset_key, "Reset to track", "r"},
};

Binding* binding_swap_duplicate(Settings& s, Binding& changed, const Binding& before) {
  for (const BindingRef& r : kBindingKeys) {
    Binding& other = s.*r.member;
    if (&other == &changed || !binding_same_input(other, changed)) continue;
    const char* label = other.label;
    other = before;
    other.label = label;
    return &other;
  }
  return nullptr;
}

const char* binding_default_key(const char* key) {
  for (const BindingRef& r : kBindingKeys) {
    if (std::strcmp(r.key, key) == 0) return r.default_name;
  }
  return nullptr;
}

RiderSetup::RiderSetup() {
  bike = choice("Bike", {}, 0);
  name = text("Name", 63, "Joe Motocross");
  number = text("Number", 3, "999");
  rider_texture = text("", 1023, "default");
  head_texture = text("", 1023, "default");
  bike_texture = text("", 1023, "default");
  wheel_texture = text("", 1023, "default");

  // The riding aids hold stability 100's preset values.
  stability = num("Stability", 100, 0, 100);
  leveling = num("Leveling", 20, 0, 100);
  roll_damping = num("Roll Damping", 80, 0, 100);
  roll_limit_angle = num("Roll Limit Angle", 45, 0, 180);
  roll_limit_factor = num("Roll Limit Factor", 32, 0, 64);
  steering_damping = num("Steering Damping", 60, 0, 100);
  steering_strength = num("Steering Strength", 75, 0, 100);
  max_steering_force = num("Max Steering Force", 400, 0, 1000, 5);
  direct_steering = num("Direct Steering", 0.125, 0, 1, 0.125);
  slow_damping_speed = num("Slow Damping Speed", 40, 0, 100);
  slow_damping_factor = num("Slow Damping Factor", 2, 1, 10, 0.25);
  land_damping_falloff = num("Landing Damping Falloff", 0.25, 0, 0.5, 0.0625);
  land_damping_factor = num("Landing Damping Factor", 2, 1, 3, 0.25);
  full_lock_speed = num("Full Lock Speed", 10, 1, 100);
  restricted_lock_speed = num("Restricted Lock Speed", 50, 1, 100);
  restricted_lock = num("Restricted Lock Angle", 1, 0, 45, 0.125);

  arcade = no_yes("Arcade Physics", 1);
  front_brake = choice("Front Brake", {"Normal", "Antilock"}, 1);
  rear_brake = choice("Rear Brake", {"Normal", "Antilock"}, 0);
  stop_wheelies = choice("Stop Wheelies", {"No", "Yes", "Front Only"}, 1);
  auto_shift = no_yes("Automatic Shifting", 1);
  auto_dab = no_yes("Dab When Stopped", 1);
  auto_align = no_yes("Realign After Fall", 1);
  sticky_dab = no_yes("Sticky Sit/Dab", 0);
  reverse_steering = no_yes("Reversed Steering", 1);
  lean_indicator = no_yes("Lean Indicator", 1);

  auto_clutch_rpms = num("Auto Clutch RPMs", 5000, 0, 5000, 100);
  brake_torque = num("Braking Torque (Front)", 500, 0, 500, 10);
  rear_brake_torque = num("Braking Torque (Rear)", 250, 0, 500, 10);
  max_dab_speed = num("Max Dab Speed (MPH)", 60, 5, 60);
  front_sprocket_adjustment = num("Countershaft Sprocket", 0, -2, 2);
  rear_sprocket_adjustment = num("Rear Sprocket", 0, -2, 2);
  fork_compression_adjustment = num("Fork High Speed Compression Damping", 50, 0, 100);
  fork_slow_compression_adjustment = num("Fork Low Speed Compression Damping", 50, 0, 100);
  fork_rebound_adjustment = num("Fork High Speed Rebound Damping", 50, 0, 100);
  fork_slow_rebound_adjustment = num("Fork Low Speed Rebound Damping", 50, 0, 100);
  fork_spring_rate_adjustment = num("Fork Spring Rate", 50, 0, 100);
  fork_preload_adjustment = num("Fork Preload", 50, 0, 100);
  fork_oil_level_adjustment = num("Fork Oil Level", 50, 0, 100);
  shock_compression_adjustment = num("Shock High Speed Compression Damping", 75, 0, 100);
  shock_slow_compression_adjustment = num("Shock Low Speed Compression Damping", 50, 0, 100);
  shock_rebound_adjustment = num("Shock High Speed Rebound Damping", 75, 0, 100);
  shock_slow_rebound_adjustment = num("Shock Low Speed Rebound Damping", 50, 0, 100);
  shock_spring_rate_adjustment = num("Shock Spring Rate", 50, 0, 100);
  shock_preload_adjustment = num("Shock Preload", 50, 0, 100);
  rider_yspring = num("Rider Vertical Spring", 50, 0, 100);
  rider_ydamping = num("Rider Vertical Damping", 50, 0, 100);
  rider_zspring = num("Rider Forward Spring", 50, 0, 100);
  rider_zdamping = num("Rider Forward Damping", 50, 0, 100);
  rider_mass_distribution = num("Rider Mass Distribution", 0.33, 0.33, 0.5, 0.01);
}

Settings::Settings() {
  track = text("", 255, "rabbithill");
  track_choice = choice("Track", {}, 0);
  record = no_yes("Record Demo", 0);
  skill = choice("Robot Skill", {"Novice", "Amateur", "Expert"}, 0);
  minutes = num("Minutes", 0, 0, 60);
  laps = num("Laps", 5, 0, 50);
  static char gate_labels[kGateCount][12];
  for (int i = 0; i < kGateCount; ++i) {
    std::snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
    slot[i] = choice(gate_labels[i], {std::begin(kSlotItems), std::end(kSlotItems)}, 0);
  }
  for (int i : {17, 18, 20, 21, 22}) slot[i].selected = 2;
  slot[19].selected = 1;
  ghost_fade_distance = num("Ghost Fade Distance", 10, 0, 40);
  time_trial_abort = no_yes("Backing Up Aborts Attempt", 1);

  video_mode = choice("Video Mode", {"Default Fullscreen", "Windowed"}, 0);
  server_name = text("Server", 127, "localhost");
  // As long as the Server field, so every name it can hold survives a save.
  for (TextSetting& h : server_name_hist) h = text("", 127, "");

  // Graphics values: preset 0 (Compatibility).
  ground_detail = num("Ground Geometric Detail", 70, 0, 100);
  ground_texture_detail = num("Ground Texture Levels", 9, 0, 10);
  ground_texture_dim = choice("Ground Texture Resolution",
                              {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"}, 1);
  ground_mipmaps = no_yes("Enable Ground Mipmaps", 1);
  texture_compress = choice("Compress Textures", {"No", "Yes", "Always"}, 0);
  render_texture =
      choice("Terrain Rendering Method",
             {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"}, 0);
  use_fbo = no_yes("Use Framebuffer Objects", 1);
  use_shader = no_yes("Use Shader Programs", 1);
  roost_density = num("Roost Density", 1000, 0, 1000, 10);
  reshade_delay = num("Reshade Delay", 8, 0, 20);
  lens_flare = no_yes("Enable Lens Flares", 1);
  reflections = no_yes("Enable Reflections", 1);
  hide_rider = no_yes("Hide 1st Person Rider", 0);
  rigid_camera = no_yes("Rigid 3rd person camera", 0);
  model_detail = num("Model Geometric Detail", 50, 0, 100);
  model_texture_detail = num("Model Texture Detail", 9, 0, 10);
  fov = num("Field Of View", 110, 10, 170);
  first_person_height = num("1st Person Height", 0, 0, 1, 0.03125);
  first_person_angle = num("1st Person Angle", 0, 0, 40);
  third_person_height = num("3rd Person Height", 5, 0, 20);
  third_person_distance = num("3rd Person Distance", 10, 5, 40);
  volume = num("Volume", 10, 0, 10);
  comp_volume = num("Competitor Volume", 8, 0, 10);
  playback_mode = choice("Playback Mode", {"Playback Only", "Race Against"}, 0);

  for (int i = 0; i < kBindingCount; ++i) {
    Binding& b = this->*kBindingKeys[i].member;
    b.label = kBindingKeys[i].label;
    b.key_name = shared_string(kBindingKeys[i].default_name);
  }
}

// --------------------------------------------------------------- module state

namespace {
Settings& instance() {
  static Settings* s = new Settings();  // lives for the run, like the menus that point into it
  return *s;
}
DetailValues g_detail;

const char* const kOldBikeNames[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};
}  // namespace

Settings& settings() {
  return instance();
}

void settings_reset() {
  Settings& s = instance();
  for (const BindingRef& r : kBindingKeys) binding_clear(s.*r.member);
  s = Settings();
  message_lines = 5;
  g_detail = DetailValues();
}

const char* bike_name_upgrade(const char* name) {
  for (const auto& pair : kOldBikeNames) {
    if (std::strcmp(pair[0], name) == 0) return pair[1];
  }
  return name;
}

void settings_set_bike_names(const char* const* names, int count) {
  std::vector<const char*> items;
  for (int i = 0; i < count; ++i) items.push_back(names[i]);
  choice_set_items(instance().setup.bike, std::move(items));
}

void settings_set_video_modes(const std::vector<const char*>& modes) {
  std::vector<const char*> items = {"Default Fullscreen", "Windowed"};
  items.insert(items.end(), modes.begin(), modes.end());
  choice_set_items(instance().video_mode, std::move(items));
}

// --------------------------------------------------------------- stability

namespace {
struct StabilityRow {
  NumberSetting RiderSetup::*member;
  float preset[kStabilityPresetCount];
};
const StabilityRow kStabilityTable[kStabilityParameterCount] = {
    {&RiderSetup::restricted_lock, {45, 15, 10, 5, 2.5f, 1}},
    {&RiderSetup::restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&RiderSetup::full_lock_speed, {10, 10, 10, 10, 10, 10}},
    {&RiderSetup::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&RiderSetup::land_damping_factor, {1, 1.5f, 2, 2, 2, 2}},
    {&RiderSetup::land_damping_falloff, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&RiderSetup::slow_damping_factor, {1, 1, 1.5f, 2, 2, 2}},
    {&RiderSetup::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&RiderSetup::direct_steering, {1, 1, 1, 1, 1, 0.125f}},
    {&RiderSetup::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&RiderSetup::steering_damping, {45, 45, 45, 45, 50, 60}},
    {&RiderSetup::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&RiderSetup::roll_limit_angle, {90, 45, 45, 45, 45, 45}},
    {&RiderSetup::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&RiderSetup::leveling, {20, 20, 20, 20, 20, 20}},
};
}  // namespace

void apply_stability(RiderSetup& setup, double level) {
  float x = static_cast<float>(level) * 0.05f;
  if (!(x >= 0)) x = 0;  // also catches NaN
  if (x > 5) x = 5;
  int i = static_cast<int>(std::floor(x));
  if (i > 4) i = 4;
  float t = x - static_cast<float>(i);
  for (const StabilityRow& row : kStabilityTable) {
    float a = row.preset[i], b = row.preset[i + 1];
    number_set(setup.*row.member, a + (b - a) * t);
  }
}

void apply_stability(double level) {
  apply_stability(instance().setup, level);
}

// --------------------------------------------------------------- graphics

namespace {
struct GraphicsPreset {
  double ground_detail, ground_texture_detail;
  const char *ground_texture_dim, *ground_mipmaps, *texture_compress, *render_texture, *use_shader;
  double roost_density, reshade_delay;
  const char *lens_flare, *reflections;
  double model_detail, model_texture_detail;
};
const GraphicsPreset kGraphicsPresets[kGraphicsPresetCount] = {
    {70, 9, "64x64", "Yes", "No", "Software", "Yes", 1000, 8, "Yes", "Yes", 50, 9},
    {50, 7, "64x64", "Yes", "Yes", "Hardware/Direct", "No", 0, 10, "No", "No", 25, 7},
    {70, 9, "128x128", "Yes", "Yes", "Shaders/Direct", "Yes", 1000, 8, "Yes", "Yes", 50, 9},
    {90, 10, "256x256", "Yes", "No", "Shaders/Direct", "Yes", 1000, 0, "Yes", "Yes", 75, 10},
};
}  // namespace

int graphics_preset_current() {
  const Settings& s = instance();
  for (int i = 0; i < kGraphicsPresetCount; ++i) {
    const GraphicsPreset& p = kGraphicsPresets[i];
    auto same = [](const ChoiceSetting& c, const char* text) {
      return std::strcmp(choice_text(c), text) == 0;
    };
    if (s.ground_detail.value == p.ground_detail &&
        s.ground_texture_detail.value == p.ground_texture_detail &&
        same(s.ground_texture_dim, p.ground_texture_dim) && same(s.ground_mipmaps, p.ground_mipmaps) &&
        same(s.texture_compress, p.texture_compress) && same(s.render_texture, p.render_texture) &&
        same(s.use_shader, p.use_shader) && s.roost_density.value == p.roost_density &&
        s.reshade_delay.value == p.reshade_delay && same(s.lens_flare, p.lens_flare) &&
        same(s.reflections, p.reflections) && s.model_detail.value == p.model_detail &&
        s.model_texture_detail.value == p.model_texture_detail)
      return i;
  }
  return -1;
}

void graphics_preset_apply(int index) {
  if (index < 0 || index >= kGraphicsPresetCount) return;
  const GraphicsPreset& p = kGraphicsPresets[index];
  Settings& s = instance();
  number_set(s.ground_detail, p.ground_detail);
  number_set(s.ground_texture_detail, p.ground_texture_detail);
  choice_set_text(s.ground_texture_dim, p.ground_texture_dim);
  choice_set_text(s.ground_mipmaps, p.ground_mipmaps);
  choice_set_text(s.texture_compress, p.texture_compress);
  choice_set_text(s.render_texture, p.render_texture);
  choice_set_text(s.use_shader, p.use_shader);
  number_set(s.roost_density, p.roost_density);
  number_set(s.reshade_delay, p.reshade_delay);
  choice_set_text(s.lens_flare, p.lens_flare);
  choice_set_text(s.reflections, p.reflections);
  number_set(s.model_detail, p.model_detail);
  number_set(s.model_texture_detail, p.model_texture_detail);
}

// --------------------------------------------------------------- detail

namespace {
double clampd(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

void derive_detail(const Settings& s, DetailValues& out) {
  // Ground detail 0 is in range; keep the factor finite there.
  out.terrain_detail_factor = 0.125 / std::max(s.ground_detail.value, 0.01);
  out.ground_texture_skip = static_cast<int>(clampd(10 - s.ground_texture_detail.value, 0, 10));
  out.ground_texture_size = 32 << std::min(std::max(s.ground_texture_dim.selected, 0), 5);
  double scale = 0.02 * clampd(100 - s.model_detail.value, 0, 100);
  if (scale > 1) scale = scale * scale * scale;
  out.model_lod_scale = scale;
  out.model_lod_bias = 50 - 50 * clampd((s.model_detail.value - 10) * 0.05, 0, 1);
  out.model_texture_skip = static_cast<int>(clampd(10 - s.model_texture_detail.value, 0, 10));
  out.texture_compression = s.texture_compress.selected;
  out.roost_frequency = static_cast<int>(s.roost_density.value);
  out.reflections_on = s.reflections.selected;
}

DetailValues& detail_values() {
  return g_detail;
}

void derive_detail() {
  derive_detail(instance(), g_detail);
}

}  // namespace rv
