// The menus' part of the game: the pages over the settings and the appearance
// lists, the demo list, the pointer, the keys the loop hands over, what the
// pages' actions do (races, quitting, the video mode, the bike setup, the
// graphics settings that apply at once), capturing bindings, and drawing.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/setup.h"
#include "demo/demo.h"
#include "files/files.h"
#include "files/settings.h"
#include "game/console.h"
#include "game/controls.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "net/client.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "race/race.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "render/texture_lists.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/terrain.h"
#include "track/track.h"
#include "ui/core/menu.h"
#include "ui/core/new_race.h"
#include "ui/menu_draw.h"

namespace rv {
namespace game {
namespace {

AxisHandle* g_cursor_x = nullptr;
AxisHandle* g_cursor_y = nullptr;
std::vector<std::string> g_demos;       // the demo list's names
std::vector<std::string> g_demo_files;  // their game-file names, by the same index
int g_page_drawn = -1;

bool debug_logging() {
  return log_verbosity() > 0;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool less_nocase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Every "demos/*.rvdemo" of the game files and of the home folder's demos
// folder (where the races recorded since the start are, which the file index
// does not hold), shown by its file name without the extension.
void build_demo_list(bool logged) {
  std::vector<std::string> names;
  for (const char* const* it = file_index(); *it; ++it) {
    const std::string name = *it;
    if (name.rfind("demos/", 0) == 0 && name.find('/', 6) == std::string::npos && ends_with(name, ".rvdemo"))
      names.push_back(name.substr(6));
  }
  const std::string folder = home_path("@demos/");
  if (DIR* d = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 7 && ends_with(name, ".rvdemo")) names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end(), less_nocase);
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) {
                            return !less_nocase(a, b) && !less_nocase(b, a);
                          }),
              names.end());
  g_demos.clear();
  g_demo_files.clear();
  for (const std::string& name : names) {
    const std::string shown = name.substr(0, name.size() - std::char_traits<char>::length(".rvdemo"));
    if (logged && debug_logging()) log("demos/%s -> %s\n", name.c_str(), shown.c_str());
    g_demos.push_back(shown);
    g_demo_files.push_back("@demos/" + name);
  }
}

void play_demo(int index) {
  if (index < 0 || size_t(index) >= g_demo_files.size()) return;
  const std::string& file = g_demo_files[size_t(index)];
  bool refused = false;
  const RaceRequest r = playback_request(settings(), file == kDefaultDemo, &refused);
  if (refused) show_message("Can't record and play from same file - recording disabled");
  if (start_demo_race(file, r)) app().menu_page = -1;
}

// The series list and, for the series page's series, its title line and
// standings.
void series_facts(MenuFacts& f) {
  f.series.clear();
  for (const Series& s : series_list()) f.series.push_back(s.name);
  f.series_title.clear();
  f.series_table.clear();
  const StandingsTable t = series_standings(menu_state().series, settings().setup.number.value);
  f.series_title = t.title;
  for (const StandingsBlock& b : t.blocks) {
    std::vector<MenuTableRow> rows;
    for (const StandingsRow& r : b.rows) rows.push_back({r.cells, r.header, r.player, r.band});
    f.series_table.push_back(std::move(rows));
  }
}

// Starts the next event of a series from its page.
void start_series(int series, bool practice) {
  AppState& st = app();
  if (!practice && series_entered() == series && series_entered() >= 0) return;  // under way
  const Series* s = series_at(series);
  if (!s) return;
  if (s->completed >= int(s->events.size())) {
    show_message("The series is over: Reset Points starts it again");
    return;
  }
  st.menu_page = -1;
  leave_server();
  set_restart(nullptr);
  if (!start_series_event(series, practice, settings().record.selected != 0)) {
    show_messagef("Can't load track '%.200s'", s->events[size_t(s->completed)].track_key.c_str());
    return;
  }
  st.watched_slot = watched_slot();
  st.paused = 0;
}

// The riders on the server: every slot the network knows a rider of.
void net_slot_rows(MenuFacts& f) {
  f.net_slots.clear();
  if (!f.racing) return;
  for (int s = 0; s < kSlotCount; ++s) {
    if (net_slot_kind(s) == kNetSlotEmpty) continue;
    const RiderInfo& info = net_slot_info(s);
    MenuTableRow row;
    row.cells = {std::to_string(s), std::to_string(int(net_slot_ping_tics(s) * kTic * 1000)), info.number,
                 info.bike, info.name};
    f.net_slots.push_back(std::move(row));
  }
}

MenuFacts& facts() {
  static MenuFacts f;
  const GlCaps& caps = gl_caps();
  f.app_clock = app().app_clock;
  f.connected = net_connected();
  f.racing = f.connected && net_state() == kNetRacing;
  f.race_on = race_exists() && track_loaded();
  net_slot_rows(f);
  f.capturing = controls_capturing();
  f.demos = g_demos;
  f.editor = app().editor;
  f.track_modified = track_loaded() && (terrain().modified & kTerrainModified) != 0;
  f.gl_vendor = caps.vendor;
  f.gl_renderer = caps.renderer;
  f.gl_version = caps.version;
  f.fbo_supported = caps.has_fbo;
  f.shaders_supported = caps.has_vertex_shader && caps.has_fragment_shader && gl_shaders_wanted(caps, true);
  f.build_label = kVersionLabel;
  const AppState& a = app();
  f.riding_hud = f.race_on && !a.hidden_hud && (a.view_mode == rider_view || a.view_mode == chase_view);
  f.messages.clear();
  for (int back = message_visible_count() - 1; back >= 0; --back) f.messages.push_back(message_line(back));
  series_facts(f);
  return f;
}

MenuPress press_of(int32_t code) {
  MenuPress p;
  p.code = code;
  if (code == kMenuDragCode)
    p.kind = MenuPressKind::kDrag;
  else if (is_fixed_key(code, kFixedUp))
    p.kind = MenuPressKind::kUp;
  else if (is_fixed_key(code, kFixedDown))
    p.kind = MenuPressKind::kDown;
  else if (is_fixed_key(code, kFixedLeft))
    p.kind = MenuPressKind::kLeft;
  else if (is_fixed_key(code, kFixedRight))
    p.kind = MenuPressKind::kRight;
  else if (is_fixed_key(code, kFixedEnter) || is_fixed_key(code, kFixedKeypadEnter))
    p.kind = MenuPressKind::kEnter;
  else if (is_fixed_key(code, kFixedCursorLeft))
    p.kind = MenuPressKind::kClick;
  else if (is_fixed_key(code, kFixedPageUp))
    p.kind = MenuPressKind::kPageUp;
  else if (is_fixed_key(code, kFixedPageDown))
    p.kind = MenuPressKind::kPageDown;
  else if (code >= 0 && code < kKeyCharLimit)
    p.kind = MenuPressKind::kChar;
  return p;
}

void apply_setup_to_player() {
  const int slot = app().watched_slot;
  Rider* r = slot_rider(slot);
  if (r && slot_kind(slot) == kSlotLocal) bike_setup_apply(*r);
}

// A new bike has graphics of its own: its list is rebuilt with the first
// picture chosen.
void bike_changed() {
  RiderSetup& setup = settings().setup;
  const BikeModel* row = bike_model_row(bike_model_find_or_fallback(choice_text(setup.bike)));
  texture_lists_rebuild_bike(bike_graphics_prefix(row ? row->bike_texture : nullptr).c_str());
  text_set(setup.bike_texture, choice_text(texture_lists().bike.choice));
  rider_info_changed();
}

// Roost and reflections follow their settings at once; the rest of the
// graphics settings are read at the next start.
void graphics_now() {
  const Settings& s = settings();
  DetailValues& d = detail_values();
  d.roost_frequency = int(s.roost_density.value);
  d.reflections_on = s.reflections.selected;
  race_set_roost_frequency(d.roost_frequency);
}

void perform(const MenuAction& a) {
  AppState& st = app();
  switch (a.kind) {
    case MenuActionKind::kNone:
      break;
    case MenuActionKind::kStartRace:
      if (start_menu_race(new_race_request(settings()))) st.menu_page = -1;
      break;
    case MenuActionKind::kStartTimeTrial:
      if (start_menu_race(time_trial_request(settings()))) st.menu_page = -1;
      break;
    case MenuActionKind::kQuitAsked:
      st.menu_changed = true;
      break;
    case MenuActionKind::kQuit:
      st.quit = 1;
      break;
    case MenuActionKind::kSwitchVideoMode:
      switch_video_mode();
      break;
    case MenuActionKind::kConnect:
      menu_connect();
      break;
    case MenuActionKind::kDisconnect:
      net_disconnect();  // the menus stay open
      break;
    case MenuActionKind::kRequestRestart:
      net_request_restart();
      st.menu_page = -1;
      break;
    case MenuActionKind::kPlayDemo:
      play_demo(a.index);
      break;
    case MenuActionKind::kSeriesEnter:
      start_series(a.index, false);
      break;
    case MenuActionKind::kSeriesPractice:
      start_series(a.index, true);
      break;
    case MenuActionKind::kSeriesReset:
      reset_series_points(a.index);
      break;
    case MenuActionKind::kCaptureBinding:
      controls_capture_start(a.binding, st.app_clock, debug_logging());
      break;
    case MenuActionKind::kSetupChanged:
      apply_setup_to_player();
      break;
    case MenuActionKind::kBikeChanged:
      bike_changed();
      break;
    case MenuActionKind::kRiderInfoChanged:
      rider_info_changed();
      break;
    case MenuActionKind::kGraphicsChanged:
      graphics_now();
      break;
    case MenuActionKind::kRestartRace:
      if (restart_race_again()) st.menu_page = -1;
      break;
  }
}

}  // namespace

// Connected, the server learns the rider's new name, number and looks once
// the player has left the appearance pages.
void rider_info_changed() {
  net_info_changed();
}

int init_menus(StartupContext*) {
  TextureLists& l = texture_lists();
  menu_init({&l.rider.choice, &l.head.choice, &l.bike.choice, &l.wheels.choice});
  build_demo_list(true);
  g_cursor_x = axis_open("cursor-x");
  g_cursor_y = axis_open("cursor-y");
  return -1;
}

void close_menus() {
  controls_capture_cancel(false);
  if (g_cursor_x) axis_close(g_cursor_x);
  if (g_cursor_y) axis_close(g_cursor_y);
  g_cursor_x = g_cursor_y = nullptr;
}

void draw_menus(int width, int height) {
  const int page = app().menu_page;
  // The races recorded meanwhile join the list each time it opens.
  if (page == kPagePlayback && g_page_drawn != kPagePlayback) build_demo_list(false);
  g_page_drawn = page;
  if (page == kPageConsole) {
    console_draw(width, height);
    return;
  }
  menu_sync(page);
  menu_draw(page, width, height, facts());
}

}  // namespace game

// ---- the loop's stages ----

void game_menu_key(int32_t code) {
  AppState& st = app();
  if (st.menu_page < 0) return;
  if (st.menu_page == kPageConsole) {
    console_handle_key(code);
    return;
  }
  menu_pointer(st.pointer_x, st.pointer_y);
  game::perform(menu_key(&st.menu_page, game::press_of(code), game::facts()));
}

bool game_pointer(int* x, int* y) {
  if (!game::g_cursor_x || !game::g_cursor_y) return false;
  *x = axis_read(game::g_cursor_x);
  *y = axis_read(game::g_cursor_y);
  return true;
}

void game_menu_hover() {
  AppState& st = app();
  menu_pointer(st.pointer_x, st.pointer_y);
  menu_hover(st.menu_page);
}

bool game_capture_active() {
  return controls_capturing() != nullptr;
}

void game_capture_key(int32_t code) {
  controls_capture_key(code, app().app_clock);
}

void game_capture_cancel() {
  controls_capture_cancel(game::debug_logging());
}

void game_capture_update() {
  controls_capture_update(settings(), app().app_clock, game::debug_logging());
}

}  // namespace rv
