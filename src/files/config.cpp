#include "files/config.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "files/setup_file.h"
#include "files/stream.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {

namespace config_detail {
// Cuts piece at its first "=" and trailing line ends; key is null when there is
// no "=".
void split_pair(std::string& piece, const char** key, const char** value) {
  size_t eq = piece.find('=');
  if (eq == std::string::npos) {
    *key = *value = nullptr;
    return;
  }
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
  piece[eq] = '\0';
  *key = piece.c_str();
  *value = piece.c_str() + eq + 1;
}
}  // namespace config_detail

namespace {

struct IntKey {
  int* value;
  int lo = INT_MIN, hi = INT_MAX;
};
struct FloatKey {
  float* value;
  float lo, hi;
};
struct TextKey {
  TextSetting* text;
  bool refuse_long = false;  // a longer value is ignored rather than cut
};
struct TrackKey {};    // the start track: read as text, written from the Track choice
struct SetupBlock {};  // setup_format's lines go here
struct UseFboKey {};   // old files: also picks the terrain rendering method
struct IgnoredKey {};  // accepted from old files, never written

using Ref = std::variant<IntKey, FloatKey, NumberSetting*, ChoiceSetting*, TextKey, Binding*, TrackKey,
                         SetupBlock, UseFboKey, IgnoredKey>;
struct Entry {
  std::string key;
  Ref ref;
};

// Every general key, in the file's order.
std::vector<Entry> entries() {
  Settings& s = settings();
  std::vector<Entry> e;
  char key[32];
  auto add = [&](const char* k, Ref r) { e.push_back(Entry{k, r}); };
  add("xres", IntKey{&s.xres});
  add("yres", IntKey{&s.yres});
  add("draw_fps", IntKey{&s.draw_fps});
  add("draw_time", IntKey{&s.draw_time});
  add("draw_ping", IntKey{&s.draw_ping});
  add("draw_speed", IntKey{&s.draw_speed});
  add("spy", IntKey{&s.spy});
  add("track", TrackKey{});
  add("record", &s.record);
  add("skill", &s.skill);
  add("minutes", &s.minutes);
  add("laps", &s.laps);
  for (int i = 0; i < kGateCount; ++i) {
    std::snprintf(key, sizeof key, "slot%02d", i);
    add(key, &s.slot[i]);
  }
  add("ghost_fade_distance", &s.ghost_fade_distance);
  add("time_trial_abort", &s.time_trial_abort);
  add("", SetupBlock{});
  add("video_mode", &s.video_mode);
  add("server_name", TextKey{&s.server_name});
  for (int i = 0; i < kServerHistoryCount; ++i) {
    std::snprintf(key, sizeof key, "server_name_hist%02d", i);
    add(key, TextKey{&s.server_name_hist[i], true});
  }
  add("ground_detail", &s.ground_detail);
  add("ground_texture_detail", &s.ground_texture_detail);
  add("ground_texture_dim", &s.ground_texture_dim);
  add("ground_mipmaps", &s.ground_mipmaps);
  add("texture_compress", &s.texture_compress);
  add("render_texture", &s.render_texture);
  add("use_fbo", UseFboKey{});
  add("ground_texture_distance", IgnoredKey{});
  add("use_shader", &s.use_shader);
  add("roost_density", &s.roost_density);
  add("reshade_delay", &s.reshade_delay);
  add("lens_flare", &s.lens_flare);
  add("reflections", &s.reflections);
  add("hide_rider", &s.hide_rider);
  add("rigid_camera", &s.rigid_camera);
  add("model_detail", &s.model_detail);
  add("model_texture_detail", &s.model_texture_detail);
  add("fov", &s.fov);
  add("first_person_height", &s.first_person_height);
  add("first_person_angle", &s.first_person_angle);
  add("third_person_height", &s.third_person_height);
  add("third_person_distance", &s.third_person_distance);
  add("volume", &s.volume);
  add("comp_volume", &s.comp_volume);
  add("playback_mode", &s.playback_mode);
  add("billboard_optimize_lookahead", IntKey{&s.billboard_optimize_lookahead});
  // More lines than the ring holds could never be shown.
  add("message_lines", IntKey{&message_lines, 0, kMessageRingLines});
  add("demo_backups", IntKey{&s.demo_backups});
  add("map_scale", FloatKey{&s.map_scale, 0.125f, 8.0f});
  for (const BindingRef& b : kBindingKeys) add(b.key, &(s.*b.member));
  return e;
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void apply(Ref& ref, const char* value) {
  Settings& s = settings();
  std::visit(Overloaded{
                 [&](IntKey& k) {
                   int v;
                   if (parse_int(value, &v)) *k.value = v < k.lo ? k.lo : (v > k.hi ? k.hi : v);
                 },
                 [&](FloatKey& k) {
                   double v;
                   if (!parse_double(value, &v)) return;
                   float f = static_cast<float>(v);
                   *k.value = f < k.lo ? k.lo : (f > k.hi ? k.hi : f);
                 },
                 [&](NumberSetting* n) { number_set_text(*n, value); },
                 [&](ChoiceSetting* c) { choice_set_text(*c, value); },
                 [&](TextKey& k) {
                   if (k.refuse_long && std::strlen(value) > static_cast<size_t>(k.text->max_length)) return;
                   text_set(*k.text, value);
                 },
                 [&](Binding* b) { binding_parse(*b, value); },
                 [&](TrackKey&) { text_set(s.track, value); },
                 [&](UseFboKey&) {
                   if (choice_set_text(s.use_fbo, value))
                     choice_select(s.render_texture, s.use_fbo.selected ? 2 : 1);
                 },
                 [&](SetupBlock&) {},
                 [&](IgnoredKey&) {},
             },
             ref);
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  va_list ap, ap2;
  va_start(ap, format);
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n > 0) {
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, ap2);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(ap2);
}

void format(const Entry& e, std::string& out) {
  const Settings& s = settings();
  const char* key = e.key.c_str();
  std::visit(Overloaded{
                 [&](const IntKey& k) { appendf(out, "%s=%d\n", key, *k.value); },
                 [&](const FloatKey& k) { appendf(out, "%s=%f\n", key, static_cast<double>(*k.value)); },
                 [&](NumberSetting* n) { appendf(out, "%s=%f\n", key, n->value); },
                 [&](ChoiceSetting* c) { appendf(out, "%s=%s\n", key, choice_text(*c)); },
                 [&](const TextKey& k) { appendf(out, "%s=%s\n", key, k.text->value.c_str()); },
                 [&](Binding* b) {
                   std::string text = binding_text(*b);
                   if (!text.empty()) appendf(out, "%s=%s\n", key, text.c_str());
                 },
                 [&](const TrackKey&) {
                   // Once the track list is known the menu's choice is the truth.
                   const char* track =
                       choice_count(s.track_choice) > 0 ? choice_text(s.track_choice) : s.track.value.c_str();
                   appendf(out, "track=%s\n", track);
                 },
                 [&](const SetupBlock&) { setup_format(s.setup, out); },
                 [&](const UseFboKey&) {},
                 [&](const IgnoredKey&) {},
             },
             e.ref);
}

}  // namespace

namespace {
bool apply_pair(std::vector<Entry>& table, const char* key, const char* value) {
  if (setup_apply(key, value)) return true;
  for (Entry& e : table) {
    if (!e.key.empty() && e.key == key) {
      apply(e.ref, value);
      return true;
    }
  }
  return false;
}
}  // namespace

bool config_apply(const char* key, const char* value) {
  std::vector<Entry> table = entries();
  return apply_pair(table, key, value);
}

void config_parse(std::string_view text) {
  std::vector<Entry> table = entries();
  config_for_each_pair(text, [&](const char* key, const char* value) { apply_pair(table, key, value); });
}

std::string config_format() {
  std::string out;
  for (const Entry& e : entries()) format(e, out);
  return out;
}

// These go through the files layer: "@config" resolves to the home folder, and
// the replacing stream renames its temporary file into place only when every
// write succeeded.
std::optional<std::string> config_file_load(const char* name) {
  return file_to_string(name);
}

bool config_file_store(const char* name, const std::string& text) {
  Stream* s = stream_open_replace(name);
  if (!s) return false;
  if (stream_write(s, text.data(), text.size()) != text.size()) {
    stream_abandon(s);
    return false;
  }
  return stream_close(s);
}

void config_read() {
  std::optional<std::string> text = config_file_load(kConfigFile);
  if (text) config_parse(*text);
}

bool config_write() {
  if (config_file_store(kConfigFile, config_format())) return true;
  log("Can't write %s\n", kConfigFile);
  return false;
}

}  // namespace rv
