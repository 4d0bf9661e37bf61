// The console page in the game: drawn over the frame, its commands wired to
// the renderer, the engine sound and the picture lists, and the tyre labels it
// logs after each race tic.
#include <cmath>
#include <cstdio>
#include <string>

#include "bike/bike.h"
#include "bike/friction.h"
#include "bike/rider.h"
#include "demo/demo.h"
#include "files/settings.h"
#include "game/console.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "net/client.h"
#include "net/file_send.h"
#include "race/race.h"
#include "render/scene.h"
#include "render/text.h"
#include "render/texture_lists.h"
#include "sound/engine_sound.h"
#include "sound/engine_sound_def.h"
#include "sound/sound.h"
#include "sys/messages.h"
#include "track/decals.h"
#include "track/terrain.h"

namespace rv {
namespace game {
namespace {

constexpr double kPaneLines = 53;   // lines in the height of the 4:3 box
constexpr int kPaneShown = 50;      // message lines in the pane
constexpr double kPaneLeft = 0.67;  // units from the left edge
constexpr double kInputWidth = 70.666664;
constexpr const char* kScrolledMark = "^    ^    ^    ^    ^";

bool engine_pipe(int slot, float length, float spread, float gain, int first, int last) {
  EngineSound* e = sound_engine(slot);
  if (!e) return false;
  pipe_taps(e->synth.def.taps, length, spread, gain, first, last);
  engine_synth_set_taps(e->synth);
  return true;
}

// The picture choices follow the names a setup file gave: the bike's list is
// made for the selected bike, then each choice is looked up by name.
void looks_from_setup() {
  const RiderSetup& setup = settings().setup;
  const BikeModel* row = bike_model_row(bike_model_find_or_fallback(choice_text(setup.bike)));
  texture_lists_build(setup, bike_graphics_prefix(row ? row->bike_texture : nullptr).c_str());
}

// The whole ground is composed again (the decals join its composition).
void decals_toggled(bool) {
  Terrain& t = terrain();
  if (t.loaded()) t.decal_stale_areas.push_back({0, 0, t.world_size, t.world_size});
}

}  // namespace

int init_console(StartupContext*) {
  ConsoleHooks h;
  h.render_stats_reset = hud_render_stats_reset;
  h.engine_pipe = engine_pipe;
  h.info_changed = rider_info_changed;
  h.connected = net_connected;
  h.send_chat = net_send_chat;
  h.send_command = net_send_command;
  h.looks_from_setup = looks_from_setup;
  h.labels_clear = labels_clear;
  h.decals_toggled = decals_toggled;
  // "namedemo": the recorder says on a message line what it made of the name.
  h.demo_set_name = [](const char* text) { demo_set_name(text); };
  console_set_hooks(h);
  // The file sendfile opened goes out in pieces from the network poll.
  FileSendSource source;
  source.file = console_transfer_file;
  source.name_message = [] { return console().pending_file.c_str(); };
  source.close = console_transfer_close;
  file_send_set_source(source);
  console_set_views(&views_state());
  return -1;
}

void console_draw(int, int) {
  const float darken[4] = {0, 0, 0, 0.75f};
  const float grey[4] = {0.75f, 0.75f, 0.75f, 1};
  hud_text_box(kPaneLines);
  text_box_fill(darken, 0, 0, text_view_width(), -kPaneLines);
  const ConsoleState& c = console();
  for (int i = 0; i < kPaneShown; ++i) {
    text_box(kPaneLines, kPaneLeft, -(i + 2));
    if (i == kPaneShown - 1 && c.scroll_back > 0) {
      text_draw(grey, kScrolledMark);
      continue;
    }
    const int back = kPaneShown - 1 - i + c.scroll_back;
    if (back < kMessageRingLines) text_draw(grey, message_line(back));
  }
  // The input line with its prompt and cursor.
  const float field[4] = {0.2f, 0.2f, 0.2f, 0.8f};
  const float white[4] = {1, 1, 1, 1};
  const double y = -(kPaneShown + 2) - 0.375;
  text_box(kPaneLines, 0, y);
  text_box_fill(field, 0, 1, kInputWidth, 0);
  text_draw(white, ">");
  const std::string& line = c.history[size_t(c.position)];
  text_box(kPaneLines, kPaneLeft, y);
  text_draw(white, line.c_str());
  // The cursor blinks at its place in the line.
  double whole;
  if (std::modf(app().app_clock * 2, &whole) < 0.5) {
    const std::string before = line.substr(0, size_t(std::max(0, std::min(c.cursor, int(line.size())))));
    const double at = kPaneLeft + text_width(before.c_str());
    text_box(kPaneLines, 0, y);
    text_box_fill(white, at, 1, at + 0.1, 0);
  }
}

void console_after_tic() {
  const ConsoleState& c = console();
  if (!(c.label_flags & kLabelTyres) || !race_exists()) return;
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = slot_rider(s);
    if (!r || !r->bodies[kBodyFrame]) continue;
    const Vec3 at = bike_frame_position(*r);
    Vec3 newest;
    if (label_newest(&newest) && length(at - newest) <= c.label_spacing) continue;
    const ErosionAccumulator& f = r->front_erosion;
    const ErosionAccumulator& b = r->rear_erosion;
    char text[1024];
    tire_debug_text(text, sizeof text, {f.speed, f.slip, f.fx, f.fz, f.pfx, f.pfz},
                    {b.speed, b.slip, b.fx, b.fz, b.pfx, b.pfz});
    label_add(at, text);
  }
}

}  // namespace game
}  // namespace rv
