#include "ui/core/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/core/text_layout.h"
#include "render/hud/hud_model.h"
#include "ui/core/new_race.h"
#include "ui/core/servers.h"

namespace rv {
namespace {

MenuState g;

const char* const kPresetNames[kGraphicsPresetCount] = {"Compatibility", "High FPS", "Normal", "High Detail"};

// ---------------------------------------------------------------- page building

// Stacks items down a frame: each item's text starts at (x, y), the next one
// goes `step` lower.
struct Stack {
  std::vector<MenuItem>* items;
  double lines = kMenuLines;
  double x = 0;
  double y = -1.125 - kItemStep;  // the row below the title

  MenuItem& add(MenuItem it, double step = kItemStep) {
    it.lines = lines;
    it.x = x;
    it.y = y;
    y -= step;
    items->push_back(std::move(it));
    return items->back();
  }
};

MenuItem button(const char* label, ItemRole role = ItemRole::kNone, int target = -1, double width = 15) {
  MenuItem it;
  it.label = label;
  it.role = role;
  it.target = target;
  it.width = width;
  return it;
}
MenuItem back_to(const char* label, int page) {
  return button(label, ItemRole::kOpenPage, page);
}
MenuItem start_button(const char* label, ItemRole role) {
  MenuItem it = button(label, role);
  it.kind = WidgetKind::kStartButton;
  return it;
}
MenuItem choice_item(ChoiceSetting& c, double width, double share, int rules = 0) {
  MenuItem it;
  it.kind = WidgetKind::kChoice;
  it.choice = &c;
  it.width = width;
  it.share = share;
  it.rules = rules;
  return it;
}
MenuItem picker_item(ChoiceSetting& c, const char* title, PickKind kind, double width, double share,
                     TextSetting* saved = nullptr, int rules = 0) {
  MenuItem it = choice_item(c, width, share, rules);
  it.picker_title = title;
  it.pick = kind;
  it.saved_name = saved;
  return it;
}
MenuItem number_item(NumberSetting& n, double width, double share, int rules = 0) {
  MenuItem it;
  it.kind = WidgetKind::kNumber;
  it.number = &n;
  it.width = width;
  it.share = share;
  it.rules = rules;
  return it;
}
MenuItem text_item(TextSetting& t, double width, double share, bool insert, int rules = 0) {
  MenuItem it;
  it.kind = WidgetKind::kText;
  it.text = &t;
  it.width = width;
  it.share = share;
  it.insert = insert;
  it.rules = rules;
  return it;
}
MenuItem binding_item(Binding& b) {
  MenuItem it;
  it.kind = WidgetKind::kBinding;
  it.binding = &b;
  it.width = kWideItem;
  it.share = 0.25;
  return it;
}
// Twenty list entries, 1.25 apart, then room before the next item.
void add_entries(Stack& s) {
  for (int i = 0; i < kListPageEntries; ++i) {
    MenuItem it;
    it.kind = WidgetKind::kListEntry;
    it.role = ItemRole::kListEntry;
    it.width = kWideItem;
    it.list_index = i;
    it.absent = it.skip = true;
    s.add(std::move(it), i + 1 < kListPageEntries ? kEntryStep : kItemStep);
  }
}

// Over a race the main menu starts with Resume and Restart Race, the rest
// moved down by two items.
void build_main(std::vector<MenuItem>& p, bool over_race) {
  p.clear();
  Stack s{&p};
  s.x = (kMenuLines * 4 / 3 - 15) / 2;  // centred across the 4:3 box
  s.y = -13.5;                          // under the title picture's name
  if (over_race) {
    s.y += 2 * kItemStep;
    s.add(button("Resume", ItemRole::kResume));
    s.add(button("Restart Race", ItemRole::kRestartRace));
  }
  s.add(button("New Race", ItemRole::kOpenPage, kPageNewRace));
  s.add(button("Playback Race", ItemRole::kOpenPage, kPagePlayback));
  s.add(button("Points Series", ItemRole::kOpenPage, kPageSeriesList));
  s.add(button("Time Trial", ItemRole::kOpenPage, kPageTimeTrial));
  s.add(button("Multiplayer", ItemRole::kOpenPage, kPageMultiplayer));
  s.add(button("Bike Setup", ItemRole::kOpenPage, kPageBikeSetup));
  s.add(button("Graphics/Sound Setup", ItemRole::kOpenPage, kPageGraphics));
  s.add(button("Customize Controls", ItemRole::kOpenPage, kPageControls));
  s.add(button("Help", ItemRole::kOpenPage, kPageHelp));
  s.add(button("Quit", ItemRole::kQuit));
}

void build_new_race(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(start_button("Start", ItemRole::kStartRace));
  s.add(picker_item(st.track_choice, "Choose Track", PickKind::kPlain, kWideItem, 0.67));
  s.add(choice_item(st.record, kWideItem, 0.5));
  s.add(choice_item(st.skill, kWideItem, 0.5));
  s.add(number_item(st.minutes, kWideItem, 0.5));
  s.add(number_item(st.laps, kWideItem, 0.5));
  // Robots fills the gates in one choice; typing its number picks it.
  MenuItem& robots = s.add(choice_item(g.robots, kWideItem, 0.5, kRuleRobots));
  // The gates in a frame of 46 lines (the Robots row above them leaves 42
  // too few), two columns of 20 as wide on the screen as in 42, starting
  // below Robots.
  constexpr double kGateLines = 46, kWider = kGateLines / 42;
  const double below = (robots.y - kBorder) * kGateLines / kMenuLines;
  for (int column = 0; column < 2; ++column) {
    Stack gs{&p, kGateLines, column * (kHalfItem + 0.625) * kWider, below - 2 * kBorder - 1};
    for (int i = 0; i < kGateCount / 2; ++i)
      gs.add(choice_item(st.slot[column * kGateCount / 2 + i], kHalfItem * kWider, 0.33));
  }
}

const char* const* robot_counts() {
  static const char* const texts[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                      "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                      "20", "21", "22", "23", "24", "25", "26", "27", "28", "29",
                                      "30", "31", "32", "33", "34", "35", "36", "37", "38", "39"};
  static_assert(std::size(texts) == kMaxRobotsChoice + 1);
  return texts;
}

void build_picker(std::vector<MenuItem>& p) {
  Stack s{&p};
  s.add(button("Cancel", ItemRole::kPickerCancel));
  s.add(button("Prev Page", ItemRole::kPrevPage));
  add_entries(s);
  s.add(button("Next Page", ItemRole::kNextPage));
}

void build_playback(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(choice_item(st.playback_mode, kWideItem, 0.5));
  s.add(button("Prev Page", ItemRole::kPrevPage));
  add_entries(s);
  s.add(button("Next Page", ItemRole::kNextPage));
}

void build_series_list(std::vector<MenuItem>& p) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(button("Prev Page", ItemRole::kPrevPage));
  add_entries(s);
  s.add(button("Next Page", ItemRole::kNextPage));
}

void build_series(std::vector<MenuItem>& p) {
  Stack s{&p};
  s.add(back_to("Back to Points Series List", kPageSeriesList));
  s.add(start_button("Enter Next Event", ItemRole::kSeriesEnter));
  s.add(button("Practice Next Event", ItemRole::kSeriesPractice));
  s.add(button("Reset Points", ItemRole::kSeriesReset));
}

void build_time_trial(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(start_button("Start", ItemRole::kStartTimeTrial));
  s.add(picker_item(st.track_choice, "Choose Track", PickKind::kPlain, kWideItem, 0.67));
  s.add(number_item(st.ghost_fade_distance, kWideItem, 0.5));
  s.add(choice_item(st.time_trial_abort, kWideItem, 0.5));
}

void build_bike_setup(std::vector<MenuItem>& p, Settings& st, const MenuLinks& links) {
  RiderSetup& r = st.setup;
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(button("Suspension and Gearing", ItemRole::kOpenPage, kPageSuspension, kHalfItem));
  s.add(button("Advanced Stability Setup", ItemRole::kOpenPage, kPageStability, kHalfItem));
  s.add(picker_item(r.bike, "Choose Bike", PickKind::kBike, kHalfItem, 0.33, nullptr, kRuleBike));
  s.add(text_item(r.name, kHalfItem, 0.33, true, kRuleInfo));
  s.add(text_item(r.number, kHalfItem, 0.33, false, kRuleInfo));
  struct Look {
    ChoiceSetting* choice;
    const char* title;
    TextSetting* saved;
  } looks[] = {{links.riding_gear, "Choose Riding Gear", &r.rider_texture},
               {links.helmet, "Choose Helmet", &r.head_texture},
               {links.bike_graphics, "Choose Bike Graphics", &r.bike_texture},
               {links.wheel_graphics, "Choose Wheel Graphics", &r.wheel_texture}};
  for (const Look& l : looks) {
    if (l.choice)
      s.add(picker_item(*l.choice, l.title, PickKind::kAppearance, kWideItem, 0.33, l.saved, kRuleInfo));
  }
  s.add(number_item(r.stability, kWideItem, 0.5, kRuleSetup | kRuleStability));
  for (NumberSetting* n : {&r.auto_clutch_rpms, &r.brake_torque, &r.rear_brake_torque, &r.max_dab_speed})
    s.add(number_item(*n, kWideItem, 0.5, kRuleSetup));
  ChoiceSetting* aids[] = {&r.arcade,           &r.front_brake,   &r.rear_brake, &r.stop_wheelies,
                           &r.auto_shift,       &r.auto_dab,      &r.sticky_dab, &r.auto_align,
                           &r.reverse_steering, &r.lean_indicator};
  const double top = s.y;
  for (int i = 0; i < 10; ++i) {
    Stack c{&p, kMenuLines, (i / 5) * (kHalfItem + 1.33), top - (i % 5) * kItemStep};
    c.add(choice_item(*aids[i], kHalfItem, 0.67, kRuleSetup));
  }
}

void build_suspension(std::vector<MenuItem>& p, Settings& st) {
  RiderSetup& r = st.setup;
  Stack s{&p, 40};
  s.add(back_to("Back to Bike Setup Menu", kPageBikeSetup));
  NumberSetting* numbers[] = {&r.fork_compression_adjustment,
                              &r.fork_slow_compression_adjustment,
                              &r.fork_rebound_adjustment,
                              &r.fork_slow_rebound_adjustment,
                              &r.fork_spring_rate_adjustment,
                              &r.fork_preload_adjustment,
                              &r.fork_oil_level_adjustment,
                              &r.shock_compression_adjustment,
                              &r.shock_slow_compression_adjustment,
                              &r.shock_rebound_adjustment,
                              &r.shock_slow_rebound_adjustment,
                              &r.shock_spring_rate_adjustment,
                              &r.shock_preload_adjustment,
                              &r.front_sprocket_adjustment,
                              &r.rear_sprocket_adjustment,
                              &r.rider_yspring,
                              &r.rider_ydamping,
                              &r.rider_zspring,
                              &r.rider_zdamping,
                              &r.rider_mass_distribution};
  // Seven of them show their value in real units beside the bar.
  const NumberSetting* with_readout[] = {&r.fork_spring_rate_adjustment, &r.fork_preload_adjustment,
                                         &r.fork_oil_level_adjustment,   &r.shock_spring_rate_adjustment,
                                         &r.shock_preload_adjustment,    &r.front_sprocket_adjustment,
                                         &r.rear_sprocket_adjustment};
  for (NumberSetting* n : numbers) {
    MenuItem& it = s.add(number_item(*n, 52.663334, 0.5, kRuleSetup));
    if (std::find(std::begin(with_readout), std::end(with_readout), n) != std::end(with_readout))
      it.readout = kReadoutWidth;
  }
}

}  // namespace
namespace {

void build_stability(std::vector<MenuItem>& p, Settings& st) {
  RiderSetup& r = st.setup;
  Stack s{&p};
  s.add(back_to("Back to Bike Setup Menu", kPageBikeSetup));
  NumberSetting* numbers[] = {
      &r.leveling,           &r.roll_damping,          &r.roll_limit_angle,     &r.roll_limit_factor,
      &r.steering_damping,   &r.steering_strength,     &r.max_steering_force,   &r.direct_steering,
      &r.slow_damping_speed, &r.slow_damping_factor,   &r.land_damping_falloff, &r.land_damping_factor,
      &r.full_lock_speed,    &r.restricted_lock_speed, &r.restricted_lock};
  for (NumberSetting* n : numbers) s.add(number_item(*n, kWideItem, 0.5, kRuleSetup));
}

void build_controls(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  for (const BindingRef& b : kBindingKeys) s.add(binding_item(st.*b.member));
}

// The Help page's rows are texts drawn under its one item.
void build_help(std::vector<MenuItem>& p) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
}

// The rows of the Graphics/Sound page's frame of 36 lines: the presets stand
// two by two, the Current Settings heading takes the row above them.
constexpr double kGraphicsLines = 36;
constexpr double kGraphicsWide = 47.33;
constexpr double kPresetWidth = 23.33;

void build_graphics(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p, kGraphicsLines};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(button("Advanced Graphics Setup", ItemRole::kOpenPage, kPageAdvancedGraphics, kPresetWidth));
  s.y -= kItemStep;  // the heading
  const char* presets[] = {"Use Compatibility Settings", "Use High FPS Settings", "Use Normal Settings",
                           "Use High Detail Settings"};
  const double top = s.y;
  for (int i = 0; i < kGraphicsPresetCount; ++i) {
    Stack c{&p, kGraphicsLines, (i % 2) * (kGraphicsWide - kPresetWidth), top - (i / 2) * kItemStep};
    c.add(button(presets[i], ItemRole::kPreset, i, kPresetWidth), 0);
  }
  s.y = top - 2 * kItemStep;
  s.add(choice_item(st.video_mode, kGraphicsWide, 0.5));
  s.add(button("Switch To Selected Mode Now", ItemRole::kSwitchMode, -1, kGraphicsWide));
  s.add(choice_item(st.hide_rider, kGraphicsWide, 0.5));
  s.add(choice_item(st.rigid_camera, kGraphicsWide, 0.5));
  for (NumberSetting* n : {&st.fov, &st.first_person_height, &st.first_person_angle, &st.third_person_height,
                           &st.third_person_distance, &st.volume, &st.comp_volume})
    s.add(number_item(*n, kGraphicsWide, 0.5));
}

void build_advanced_graphics(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Graphics/Sound Menu", kPageGraphics));
  s.add(number_item(st.ground_detail, kWideItem, 0.5));
  s.add(number_item(st.ground_texture_detail, kWideItem, 0.5));
  s.add(choice_item(st.ground_texture_dim, kWideItem, 0.5));
  s.add(choice_item(st.ground_mipmaps, kWideItem, 0.5));
  s.add(choice_item(st.texture_compress, kWideItem, 0.5));
  s.add(choice_item(st.render_texture, kWideItem, 0.5));
  s.add(choice_item(st.use_shader, kWideItem, 0.5));
  s.add(number_item(st.model_detail, kWideItem, 0.5));
  s.add(number_item(st.model_texture_detail, kWideItem, 0.5));
  s.add(number_item(st.roost_density, kWideItem, 0.5, kRuleGraphics));
  s.add(number_item(st.reshade_delay, kWideItem, 0.5));
  s.add(choice_item(st.lens_flare, kWideItem, 0.5));
  s.add(choice_item(st.reflections, kWideItem, 0.5, kRuleGraphics));
}

void build_multiplayer(std::vector<MenuItem>& p, Settings& st) {
  Stack s{&p};
  s.add(back_to("Back to Main Menu", kPageMain));
  s.add(button("Connect", ItemRole::kConnect));
  s.add(button("Request Restart", ItemRole::kRequestRestart));
  MenuItem& server = s.add(text_item(st.server_name, 32, 0.1875, true));
  server.history = true;
}

// ---------------------------------------------------------------- lists

int list_count(int page, const MenuFacts& f) {
  if (page == kPagePicker) return g.picker.choice ? choice_count(*g.picker.choice) : 0;
  if (page == kPagePlayback) return int(f.demos.size());
  if (page == kPageSeriesList) return int(f.series.size());
  return 0;
}

int* list_page_of(int page) {
  if (page == kPagePicker) return &g.picker.list_page;
  if (page == kPagePlayback) return &g.demo_list_page;
  if (page == kPageSeriesList) return &g.series_list_page;
  return nullptr;
}

const char* list_text(int page, const MenuFacts& f, int index) {
  if (page == kPagePicker) return g.picker.choice->items[size_t(index)];
  if (page == kPagePlayback) return f.demos[size_t(index)].c_str();
  return f.series[size_t(index)].c_str();
}

void go(int* page, int to) {
  *page = to;
  g.page_seen = to;
  g.selected = menu_first_item(to);
}

// ---------------------------------------------------------------- navigation

void navigate(int page, int direction) {
  std::vector<MenuItem>& items = g.pages[page];
  const int n = int(items.size());
  int i = std::clamp(g.selected, 0, n - 1);
  for (int k = i + direction; k >= 0 && k < n; k += direction) {
    if (!items[size_t(k)].skip) {
      g.selected = k;
      return;
    }
  }
  g.selected = i;
}

bool activated(const MenuItem& it, const MenuPress& p) {
  return p.kind == MenuPressKind::kEnter || (p.kind == MenuPressKind::kChar && p.code == ' ') ||
         (p.kind == MenuPressKind::kClick && rect_contains(it.rect, g.pointer_x, g.pointer_y));
}

MenuAction action(MenuActionKind kind, int index = -1) {
  MenuAction a;
  a.kind = kind;
  a.index = index;
  return a;
}

// What a change of the item's record sets off.
MenuAction after_change(const MenuItem& it) {
  if (it.saved_name && it.choice) text_set(*it.saved_name, choice_text(*it.choice));
  if (it.rules & kRuleBike) return action(MenuActionKind::kBikeChanged);
  if (it.rules & kRuleSetup) return action(MenuActionKind::kSetupChanged);
  if (it.rules & kRuleInfo) return action(MenuActionKind::kRiderInfoChanged);
  if (it.rules & kRuleGraphics) return action(MenuActionKind::kGraphicsChanged);
  if (it.rules & kRuleRobots) gates_fill_robots(settings(), it.choice->selected);
  return {};
}

MenuAction pick(int* page, int index) {
  Picker& pk = g.picker;
  go(page, pk.return_page);
  if (!pk.choice) return {};
  const int old = pk.choice->selected;
  choice_select(*pk.choice, index);
  if (pk.saved_name) text_set(*pk.saved_name, choice_text(*pk.choice));
  if (pk.choice->selected == old) return {};
  if (pk.kind == PickKind::kBike) return action(MenuActionKind::kBikeChanged);
  if (pk.kind == PickKind::kAppearance) return action(MenuActionKind::kRiderInfoChanged);
  return {};
}

MenuAction activate(int* page, MenuItem& it, const MenuFacts& f) {
  switch (it.role) {
    case ItemRole::kOpenPage:
      go(page, it.target);
      return {};
    case ItemRole::kStartRace:
      return action(MenuActionKind::kStartRace);
    case ItemRole::kStartTimeTrial:
      return action(MenuActionKind::kStartTimeTrial);
    case ItemRole::kQuit:
      go(page, kPageExit);
      return action(MenuActionKind::kQuitAsked);
    case ItemRole::kPreset:
      graphics_preset_apply(it.target);
      return action(MenuActionKind::kGraphicsChanged);
    case ItemRole::kSwitchMode:
      return action(MenuActionKind::kSwitchVideoMode);
    case ItemRole::kConnect: {
      if (f.connected) return action(MenuActionKind::kDisconnect);
      Settings& s = settings();
      if (recent_server_push(s, s.server_name.value.c_str())) g.server_history = -1;
      return action(MenuActionKind::kConnect);
    }
    case ItemRole::kRequestRestart:
      return action(MenuActionKind::kRequestRestart);
    case ItemRole::kPrevPage:
    case ItemRole::kNextPage: {
      int* lp = list_page_of(*page);
      if (!lp) return {};
      const int last = list_page_count(list_count(*page, f)) - 1;
      *lp = std::clamp(*lp + (it.role == ItemRole::kNextPage ? 1 : -1), 0, last);
      menu_refresh(*page, f);
      return {};
    }
    case ItemRole::kPickerCancel:
      go(page, g.picker.return_page);
      return {};
    case ItemRole::kListEntry: {
      if (it.absent) return {};
      const int index = *list_page_of(*page) * kListPageEntries + it.list_index;
      if (*page == kPagePicker) return pick(page, index);
      if (*page == kPagePlayback) return action(MenuActionKind::kPlayDemo, index);
      g.series = index;
      go(page, kPageSeries);
      return {};
    }
    case ItemRole::kSeriesEnter:
      return action(MenuActionKind::kSeriesEnter, g.series);
    case ItemRole::kSeriesPractice:
      return action(MenuActionKind::kSeriesPractice, g.series);
    case ItemRole::kSeriesReset:
      return action(MenuActionKind::kSeriesReset, g.series);
    case ItemRole::kResume:
      go(page, -1);
      return {};
    case ItemRole::kRestartRace:
      return action(MenuActionKind::kRestartRace);
    case ItemRole::kNone:
      break;
  }
  return {};
}

}  // namespace

MenuState& menu_state() {
  return g;
}

void menu_init(const MenuLinks& links) {
  g = MenuState();
  Settings& st = settings();
  g.robots.label = "Robots";
  g.robots.items.assign(robot_counts(), robot_counts() + kMaxRobotsChoice + 1);
  g.robots.selected = std::min(gates_robot_count(st), kMaxRobotsChoice);
  build_main(g.pages[kPageMain], false);
  build_new_race(g.pages[kPageNewRace], st);
  build_picker(g.pages[kPagePicker]);
  build_playback(g.pages[kPagePlayback], st);
  build_series_list(g.pages[kPageSeriesList]);
  build_series(g.pages[kPageSeries]);
  build_time_trial(g.pages[kPageTimeTrial], st);
  build_bike_setup(g.pages[kPageBikeSetup], st, links);
  build_suspension(g.pages[kPageSuspension], st);
  build_stability(g.pages[kPageStability], st);
  build_controls(g.pages[kPageControls], st);
  build_graphics(g.pages[kPageGraphics], st);
  build_advanced_graphics(g.pages[kPageAdvancedGraphics], st);
  build_multiplayer(g.pages[kPageMultiplayer], st);
  build_help(g.pages[kPageHelp]);
}

void menu_reset() {
  g = MenuState();
}

bool menu_page_has_items(int page) {
  return page >= 0 && page < kPageCount && !g.pages[page].empty();
}

std::vector<MenuItem>& menu_items(int page) {
  static std::vector<MenuItem> none;
  if (page < 0 || page >= kPageCount) {
    none.clear();
    return none;
  }
  return g.pages[page];
}

const char* menu_title(int page) {
  switch (page) {
    case kPageNewRace:
      return "New Race";
    case kPagePicker:
      return g.picker.title.c_str();
    case kPagePlayback:
      return "Playback Race";
    case kPageSeriesList:
      return "Points Series";
    case kPageTimeTrial:
      return "Time Trial";
    case kPageBikeSetup:
      return "Bike Setup";
    case kPageSuspension:
      return "Suspension and Gearing";
    case kPageStability:
      return "Advanced Stability Setup";
    case kPageControls:
      return "Customize Controls";
    case kPageGraphics:
      return "Graphics/Sound Setup";
    case kPageAdvancedGraphics:
      return "Advanced Graphics Setup";
    case kPageMultiplayer:
      return "Multiplayer";
    case kPageHelp:
      return "Help";
    default:
      return "";
  }
}

int menu_first_item(int page) {
  return page == kPageNewRace || page == kPageTimeTrial ? 1 : 0;
}

void menu_sync(int page) {
  if (page == g.page_seen) return;
  g.page_seen = page;
  g.selected = menu_first_item(page);
}

int menu_escape_page(int page, bool race_on) {
  switch (page) {
    case kPageMain:
      return race_on ? -1 : kPageMain;
    case kPageExit:
      return kPageMain;
    case kPageConsole:
      return race_on ? -1 : kPageMain;
    case kPagePicker:
      return g.picker.return_page;
    case kPageSeries:
      return kPageSeriesList;
    case kPageSuspension:
    case kPageStability:
      return kPageBikeSetup;
    case kPageAdvancedGraphics:
      return kPageGraphics;
    default:
      return kPageMain;
  }
}

int list_page_count(int count) {
  return count <= 0 ? 1 : (count + kListPageEntries - 1) / kListPageEntries;
}

void menu_refresh(int page, const MenuFacts& f) {
  if (page == kPageMain && f.race_on != g.main_over_race && !g.pages[page].empty()) {
    g.main_over_race = f.race_on;
    build_main(g.pages[page], f.race_on);
    g.selected = 0;
  }
  // The Robots choice follows the gates as they are edited one by one.
  if (page == kPageNewRace) g.robots.selected = std::min(gates_robot_count(settings()), kMaxRobotsChoice);
  if (page == kPageMultiplayer && !g.pages[page].empty())
    g.pages[page][1].label = f.connected ? "Disconnect" : "Connect";
  int* lp = list_page_of(page);
  if (!lp || g.pages[page].empty()) return;
  const int count = list_count(page, f);
  const int last = list_page_count(count) - 1;
  *lp = std::clamp(*lp, 0, last);
  for (MenuItem& it : g.pages[page]) {
    if (it.role == ItemRole::kListEntry) {
      const int index = *lp * kListPageEntries + it.list_index;
      it.absent = it.skip = index >= count;
      it.entry = it.absent ? std::string() : std::string(list_text(page, f, index));
      if (it.absent) it.rect.valid = false;
    } else if (page == kPageSeriesList && it.role == ItemRole::kPrevPage) {
      it.skip = *lp == 0;
    } else if (page == kPageSeriesList && it.role == ItemRole::kNextPage) {
      it.skip = *lp == last;
    }
  }
}

void picker_open(int* page, const char* title, ChoiceSetting* choice, PickKind kind,
                 TextSetting* saved_name) {
  Picker& pk = g.picker;
  pk.title = title ? title : "";
  pk.choice = choice;
  pk.kind = kind;
  pk.saved_name = saved_name;
  pk.return_page = *page;
  pk.list_page = 0;
  go(page, kPagePicker);
}

MenuAction menu_key(int* page, const MenuPress& p, const MenuFacts& f) {
  menu_sync(*page);
  if (*page == kPageExit)
    return p.kind == MenuPressKind::kDrag ? MenuAction() : action(MenuActionKind::kQuit);
  if (!menu_page_has_items(*page)) return {};
  menu_refresh(*page, f);
  std::vector<MenuItem>& items = g.pages[*page];
  if (p.kind == MenuPressKind::kUp || p.kind == MenuPressKind::kDown) {
    navigate(*page, p.kind == MenuPressKind::kDown ? 1 : -1);
    return {};
  }
  g.selected = std::clamp(g.selected, 0, int(items.size()) - 1);
  MenuItem& it = items[size_t(g.selected)];
  if (it.absent) return {};
  const bool click_inside =
      p.kind == MenuPressKind::kClick && rect_contains(it.rect, g.pointer_x, g.pointer_y);

  switch (it.kind) {
    case WidgetKind::kButton:
    case WidgetKind::kStartButton:
    case WidgetKind::kListEntry:
      return activated(it, p) ? activate(page, it, f) : MenuAction();
    case WidgetKind::kChoice: {
      if (it.picker_title && (p.kind == MenuPressKind::kEnter || click_inside)) {
        g.type_ahead = TypeAhead();
        picker_open(page, it.picker_title, it.choice, it.pick, it.saved_name);
        return {};
      }
      return choice_key(*it.choice, g.type_ahead, p, click_inside) ? after_change(it) : MenuAction();
    }
    case WidgetKind::kNumber: {
      NumberSetting& n = *it.number;
      if ((it.rules & kRuleStability) && p.kind == MenuPressKind::kChar && p.code == '*') {
        go(page, kPageStability);
        return {};
      }
      const double old = n.value;
      if (!number_key(n, p, it.rect, it.bar, g.pointer_x, g.pointer_y)) return {};
      if ((it.rules & kRuleStability) && std::floor(old) != std::floor(n.value)) apply_stability(n.value);
      return after_change(it);
    }
    case WidgetKind::kText: {
      if (it.history && (p.kind == MenuPressKind::kPageUp || p.kind == MenuPressKind::kPageDown)) {
        recent_server_step(settings(), &g.server_history, p.kind == MenuPressKind::kPageUp, &it.cursor);
        return {};
      }
      return text_field_key(*it.text, &it.cursor, it.insert, p) ? after_change(it) : MenuAction();
    }
    case WidgetKind::kBinding:
      if (p.kind == MenuPressKind::kEnter || click_inside) {
        MenuAction a = action(MenuActionKind::kCaptureBinding);
        a.binding = it.binding;
        return a;
      }
      return {};
  }
  return {};
}

void menu_pointer(double x, double y) {
  g.pointer_x = x;
  g.pointer_y = y;
}

void menu_hover(int page) {
  menu_sync(page);
  if (!(page >= 0 && page <= kPageHelp) && page != kPageConsole) return;
  const std::vector<MenuItem>& items = menu_items(page);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].absent && rect_contains(items[i].rect, g.pointer_x, g.pointer_y)) {
      g.selected = int(i);
      return;
    }
  }
}

// ---------------------------------------------------------------- layout

double number_value_width(const NumberSetting& n, const GlyphSet& font) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::max(n.max, 1000.0));
  return text_width(font, text);
}

double menu_messages_left(int width, int height, bool titled) {
  constexpr double kLeft = 0.25;
  if (!titled || width <= 0 || height <= 0) return kLeft;
  // The title box is 15 wide from the page frame's left edge, its border
  // outside that; half a line more keeps the message bands off it.
  constexpr double kTitleRight = 15 + kBorder + 0.5;
  const TextFrame page = text_box_frame(width, height, kMenuLines, 0, 0);
  double px, py;
  frame_to_pixels(page, kTitleRight, 0, &px, &py);
  return std::max(kLeft, px / (double(height) / kMenuMessageLines));
}

double build_label_lift(bool riding_hud) {
  // A quarter line between the dial's top and the label.
  return riding_hud ? kTachometerShare * kMenuLines + 0.25 : 0;
}

double item_width(const MenuItem& it, const GlyphSet& font) {
  if (it.kind == WidgetKind::kButton || it.kind == WidgetKind::kStartButton)
    return std::max(it.width, double(text_width(font, it.label)));
  return it.width;
}

void menu_layout(int page, int width, int height, const GlyphSet& font, const MenuFacts& f) {
  if (!menu_page_has_items(page)) return;
  menu_refresh(page, f);
  for (MenuItem& it : g.pages[page]) {
    if (it.absent) {
      it.rect.valid = false;
      continue;
    }
    const TextFrame frame = text_box_frame(width, height, it.lines, 0, 0);
    const double w = item_width(it, font);
    double l, t, r, b;
    frame_to_pixels(frame, it.x - kBorder, it.y + 1 + kBorder, &l, &t);
    frame_to_pixels(frame, it.x + w + kBorder, it.y - kBorder, &r, &b);
    it.rect = PixelRect{l, t, r, b, true};
    if (it.kind == WidgetKind::kNumber) {
      const double bar_left = it.x + w * it.share + number_value_width(*it.number, font) + 2 * kBorder;
      double y;
      frame_to_pixels(frame, bar_left, it.y, &it.bar.left, &y);
      frame_to_pixels(frame, it.x + w + kBorder - it.readout, it.y, &it.bar.right, &y);
    }
  }
}

std::string binding_name(const Binding& b) {
  if (b.key_name) return b.key_name;
  if (b.axis_name) return std::string(b.axis_name) + (b.hi < 0 ? " (Negative)" : " (Positive)");
  return "None";
}

std::vector<HelpLine> help_lines(const Settings& s) {
  std::vector<HelpLine> lines;
  auto row = [&](std::string action, std::string keys, bool first = false) {
    lines.push_back({std::move(action), std::move(keys), first});
  };
  // A binding's own label, so the rows read as Customize Controls does.
  auto bound = [&](const Binding& b, bool first = false) { row(b.label, binding_name(b), first); };
  auto pair = [&](const char* action, const Binding& a, const Binding& b, bool first = false) {
    row(action, binding_name(a) + " / " + binding_name(b), first);
  };
  // Riding.
  bound(s.throttle_key, true);
  bound(s.front_brake_key);
  bound(s.rear_brake_key);
  pair("Steer Left / Right", s.left_key, s.right_key);
  pair("Lean Forward / Backward", s.lean_forward_key, s.lean_backward_key);
  bound(s.clutch_key);
  pair("Shift Up / Down", s.upshift_key, s.downshift_key);
  bound(s.dab_key);
  bound(s.back_up_key);
  bound(s.reset_key);
  // Watching: the views and the cameras by the track.
  row("Next View", "Tab", true);
  row("Track Cameras", "1 .. 9");
  row("Manual Camera", "0");
  pair("Watch Previous / Next Bike", s.prev_key, s.next_key);
  // The game.
  bound(s.pause_key, true);
  row("Console (and Chat Online)", binding_name(s.console_key));
  bound(s.screenshot_key);
  row("Menus, Back One Page", "Esc");
  return lines;
}

std::string graphics_heading() {
  const int preset = graphics_preset_current();
  return std::string("Current Settings: ") + (preset >= 0 ? kPresetNames[preset] : "Custom");
}

}  // namespace rv
