// The menu pages driven by keys and the pointer, without a window.
#include "ui/core/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/config.h"
#include "files/settings.h"
#include "ui/core/new_race.h"
#include "ui/core/servers.h"

namespace rv {
namespace {

MenuPress key(MenuPressKind k) {
  return MenuPress{k, 0};
}
MenuPress ch(int c) {
  return MenuPress{MenuPressKind::kChar, c};
}
const MenuPress kUp = key(MenuPressKind::kUp), kDown = key(MenuPressKind::kDown);
const MenuPress kLeft = key(MenuPressKind::kLeft), kRight = key(MenuPressKind::kRight);
const MenuPress kEnter = key(MenuPressKind::kEnter), kClick = key(MenuPressKind::kClick);

// 41 bike names: the picker's three list pages.
std::vector<std::string> g_bike_names;
std::vector<const char*> bike_names() {
  if (g_bike_names.empty())
    for (int i = 0; i < 41; ++i) g_bike_names.push_back("bike" + std::to_string(i));
  std::vector<const char*> out;
  for (const std::string& s : g_bike_names) out.push_back(s.c_str());
  return out;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_reset();
    std::vector<const char*> bikes = bike_names();
    settings_set_bike_names(bikes.data(), int(bikes.size()));
    choice_set_items(settings().track_choice, {"rabbithill", "gully"});
    gear.label = "Riding Gear";
    gear.items = {"default", "red", "blue"};
    helmet.label = "Helmet";
    helmet.items = {"default"};
    graphics.label = "Bike Graphics";
    graphics.items = {"default"};
    wheels.label = "Wheel Graphics";
    wheels.items = {"default"};
    menu_init({&gear, &helmet, &graphics, &wheels});
  }
  void TearDown() override {
    menu_reset();
    settings_reset();
  }
  MenuAction press(const MenuPress& p) { return menu_key(&page, p, facts); }
  void presses(std::initializer_list<MenuPress> keys) {
    for (const MenuPress& p : keys) press(p);
  }
  // Opens page and moves down to item.
  void go_to(int to, int item) {
    menu_sync(-1);
    page = to;
    menu_sync(page);
    menu_state().selected = 0;  // counted from the top, whatever the page opens on
    for (int i = 0; i < item; ++i) press(kDown);
    ASSERT_EQ(menu_state().selected, item);
  }
  int selected() const { return menu_state().selected; }
  MenuItem& item(int i) { return menu_items(page)[size_t(i)]; }

  ChoiceSetting gear, helmet, graphics, wheels;
  MenuFacts facts;
  int page = kPageMain;
};

TEST_F(MenuTest, NavigationStaysOnThePageItems) {
  menu_sync(page);
  press(kUp);
  EXPECT_EQ(selected(), 0);
  for (int i = 0; i < 20; ++i) press(kDown);
  EXPECT_EQ(selected(), 9);  // "Quit", the last
  // Entering a page, however it opened, selects item 0.
  press(kUp);
  page = -1;
  menu_sync(page);
  page = kPageMain;
  press(kDown);
  EXPECT_EQ(selected(), 1);
  press(kEnter);
  EXPECT_EQ(page, kPagePlayback);
  EXPECT_EQ(selected(), 0);
}

TEST_F(MenuTest, PickerPagesPassOverAbsentEntries) {
  go_to(kPageBikeSetup, 3);  // "Bike"
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kNone);
  ASSERT_EQ(page, kPagePicker);
  EXPECT_STREQ(menu_title(page), "Choose Bike");
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(list_page_count(41), 3);
  // Next Page twice: the third list page shows one entry.
  for (int i = 0; i < 22; ++i) press(kDown);
  ASSERT_EQ(selected(), 22);
  presses({kEnter, kEnter, kEnter});  // the last press stays on the last page
  EXPECT_EQ(menu_state().picker.list_page, 2);
  EXPECT_EQ(item(2).entry, "bike40");
  for (int i = 3; i <= 21; ++i) EXPECT_TRUE(item(i).absent) << i;
  // Up from Next Page comes straight back to the one entry, and down goes
  // straight to Next Page.
  press(kUp);
  EXPECT_EQ(selected(), 2);
  press(kDown);
  EXPECT_EQ(selected(), 22);
  press(kUp);
  // Picking it returns to the setup page with item 0 selected.
  MenuAction a = press(kEnter);
  EXPECT_EQ(a.kind, MenuActionKind::kBikeChanged);
  EXPECT_EQ(page, kPageBikeSetup);
  EXPECT_EQ(selected(), 0);
  EXPECT_STREQ(choice_text(settings().setup.bike), "bike40");

  // Prev Page stops at the first list page; Cancel changes nothing.
  go_to(kPageBikeSetup, 3);
  press(kEnter);
  press(kDown);
  presses({kEnter, kEnter});
  EXPECT_EQ(menu_state().picker.list_page, 0);
  EXPECT_EQ(item(2).entry, "bike0");
  press(kUp);
  press(kEnter);
  EXPECT_EQ(page, kPageBikeSetup);
  EXPECT_STREQ(choice_text(settings().setup.bike), "bike40");
}

TEST_F(MenuTest, TypeAheadFollowsItsRule) {
  ChoiceSetting& gate = settings().slot[0];
  go_to(kPageNewRace, 8);  // "Gate 1", at "Empty"
  ASSERT_STREQ(choice_text(gate), "Empty");
  press(ch('r'));
  EXPECT_STREQ(choice_text(gate), "Robot");
  // "ro" still matches "Robot"; no item holds "ro " or "ro(" or "ro4", so the
  // space, "(" and "4" are dropped and the selection stays.
  presses({ch('o'), ch(' '), ch('('), ch('4')});
  EXPECT_STREQ(choice_text(gate), "Robot");
  EXPECT_EQ(menu_state().type_ahead.text, "ro");
  // Tab: the next item holding "ro", wrapping.
  press(ch('\t'));
  EXPECT_STREQ(choice_text(gate), "Robot (2 stroke)");
  press(ch('\t'));
  EXPECT_STREQ(choice_text(gate), "Robot (4 stroke)");
  press(ch('\t'));
  EXPECT_STREQ(choice_text(gate), "Robot");
  // Backspace clears the typed text: Tab then takes the very next item.
  press(ch(8));
  EXPECT_EQ(menu_state().type_ahead.text, "");
  press(ch('\t'));
  EXPECT_STREQ(choice_text(gate), "Robot (2 stroke)");
  // Typed text is case-blind and starts at the selected item: "4" alone finds
  // the four-stroke robot.
  press(ch('4'));
  EXPECT_STREQ(choice_text(gate), "Robot (4 stroke)");
  // A key for another choice starts afresh; Enter/right and left wrap.
  press(kDown);
  press(ch('h'));
  EXPECT_STREQ(choice_text(settings().slot[1]), "Human");
  EXPECT_EQ(menu_state().type_ahead.text, "h");
  press(kLeft);
  EXPECT_STREQ(choice_text(settings().slot[1]), "Empty");
  press(kLeft);
  EXPECT_STREQ(choice_text(settings().slot[1]), "Robot (4 stroke)");
  press(kEnter);
  EXPECT_STREQ(choice_text(settings().slot[1]), "Empty");
}

TEST_F(MenuTest, SliderKeysClicksAndClamps) {
  NumberSetting n{"N", 100, 1, 0, 100};
  const PixelRect widget{0, 0, 400, 20, true};
  const SliderBar bar{100, 300};
  number_key(n, kRight, widget, bar, 0, 0);
  EXPECT_EQ(n.value, 100);
  number_key(n, kClick, widget, bar, 100, 10);
  EXPECT_EQ(n.value, 0);
  number_key(n, kClick, widget, bar, 200, 10);
  EXPECT_EQ(n.value, 50);
  // A drag 14 pixels beside the bar still counts (clamped); 16 does not.
  number_key(n, key(MenuPressKind::kDrag), widget, bar, 86, 10);
  EXPECT_EQ(n.value, 0);
  number_key(n, kRight, widget, bar, 0, 0);
  number_key(n, kClick, widget, bar, 84, 10);
  EXPECT_EQ(n.value, 1);
  number_key(n, kClick, widget, bar, 310, 10);
  EXPECT_EQ(n.value, 100);
  number_key(n, kClick, widget, bar, 200, 25);  // below the widget
  EXPECT_EQ(n.value, 100);
  number_key(n, kLeft, widget, bar, 0, 0);
  EXPECT_EQ(n.value, 99);

  // Steps other than 1 land on whole steps from the minimum.
  NumberSetting q{"Q", 0, 0.25, 1, 10};
  number_key(q, kClick, widget, bar, 100 + 200 * 0.52, 10);
  EXPECT_DOUBLE_EQ(q.value, 5.75);

  // A range, a bar or a step of no width never divides by zero.
  NumberSetting flat{"F", 5, 1, 5, 5};
  EXPECT_EQ(number_fraction(flat), 0);
  number_key(flat, kClick, widget, bar, 150, 10);
  EXPECT_EQ(flat.value, 5);
  NumberSetting m{"M", 3, 1, 0, 10};
  number_key(m, kClick, widget, SliderBar{200, 200}, 200, 10);
  EXPECT_EQ(m.value, 3);
  NumberSetting free_step{"S", 0, 0, 0, 10};
  number_key(free_step, kClick, widget, bar, 150, 10);
  EXPECT_DOUBLE_EQ(free_step.value, 2.5);
  EXPECT_DOUBLE_EQ(number_fraction(free_step), 0.25);
}

TEST_F(MenuTest, TextFieldEditing) {
  struct Step {
    MenuPress key;
    const char* text;
    int cursor;
  };
  // Insert mode, capacity 5, starting with "abc" and the cursor at 0.
  TextSetting t{"Name", 5, "abc"};
  int cursor = 0;
  const Step insert[] = {
      {ch('x'), "xabc", 1},  {kRight, "xabc", 2},   {ch(127), "xac", 2},
      {ch(8), "xc", 1},      {ch('1'), "x1c", 2},   {ch('2'), "x12c", 3},
      {ch('3'), "x123c", 4}, {ch('4'), "x1234", 5},  // the last character falls off
      {ch('5'), "x1234", 5}, {kRight, "x1234", 5},  {kLeft, "x1234", 4},
      {ch(127), "x123", 4},  {ch(3), "x123", 4},  // not printable
  };
  for (const Step& s : insert) {
    text_field_key(t, &cursor, true, s.key);
    EXPECT_EQ(t.value, s.text);
    EXPECT_EQ(cursor, s.cursor);
  }
  // Overwrite mode (the Number field): three characters.
  TextSetting number{"Number", 3, "999"};
  cursor = 0;
  const Step overwrite[] = {
      {ch('1'), "199", 1}, {ch('2'), "129", 2}, {ch('3'), "123", 3}, {ch('4'), "123", 3}};
  for (const Step& s : overwrite) {
    text_field_key(number, &cursor, false, s.key);
    EXPECT_EQ(number.value, s.text);
    EXPECT_EQ(cursor, s.cursor);
  }
  number.value = "7";
  cursor = 1;
  text_field_key(number, &cursor, false, ch('5'));
  EXPECT_EQ(number.value, "75");

  // On the setup page the Name field tells the rider's info changed.
  go_to(kPageBikeSetup, 4);
  EXPECT_EQ(press(ch('!')).kind, MenuActionKind::kRiderInfoChanged);
  EXPECT_EQ(settings().setup.name.value, "!Joe Motocross");
  EXPECT_EQ(press(kRight).kind, MenuActionKind::kNone);
}

TEST_F(MenuTest, PointerSelectsAndClicks) {
  const GlyphSet font;  // every character the missing-glyph advance
  menu_sync(page);
  menu_layout(page, 1280, 720, font, facts);
  const PixelRect r = item(4).rect;
  ASSERT_TRUE(r.valid);
  menu_pointer((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  menu_hover(page);
  EXPECT_EQ(selected(), 4);
  // Strictly inside: the top edge itself is outside every item.
  menu_pointer(r.left + 5, item(0).rect.top);
  menu_hover(page);
  EXPECT_EQ(selected(), 4);
  // A click activates the item under the pointer only.
  menu_pointer(r.right + 10, (r.top + r.bottom) / 2);
  press(kClick);
  EXPECT_EQ(page, kPageMain);
  menu_pointer((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  press(kClick);
  EXPECT_EQ(page, kPageMultiplayer);

  // On New Race: a click on Laps' bar start gives 0, a drag along it more.
  page = kPageNewRace;
  menu_sync(page);
  menu_layout(page, 1280, 720, font, facts);
  const MenuItem& laps = item(6);
  const double y = (laps.rect.top + laps.rect.bottom) / 2;
  menu_pointer(laps.rect.left + 2, y);
  menu_hover(page);
  ASSERT_EQ(selected(), 6);
  menu_pointer(laps.bar.left, y);
  press(kClick);
  EXPECT_EQ(settings().laps.value, 0);
  menu_pointer(laps.bar.right - 1, y);
  press(key(MenuPressKind::kDrag));
  EXPECT_EQ(settings().laps.value, 50);
  // The gates' second frame lies below the race's items (Robots the last of
  // them), inside the view.
  EXPECT_GT(item(7).rect.top, laps.rect.bottom);
  EXPECT_GT(item(8).rect.top, item(7).rect.bottom);
  EXPECT_LE(item(27).rect.bottom, 720);
  EXPECT_LE(item(47).rect.bottom, 720);
  EXPECT_GT(item(28).rect.left, item(8).rect.right);
}

TEST_F(MenuTest, QuitAsksOnTheExitPage) {
  go_to(kPageMain, 9);
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kQuitAsked);
  EXPECT_EQ(page, kPageExit);
  EXPECT_EQ(press(key(MenuPressKind::kDrag)).kind, MenuActionKind::kNone);
  EXPECT_EQ(press(ch('q')).kind, MenuActionKind::kQuit);
}

TEST_F(MenuTest, BikeSetupRules) {
  RiderSetup& r = settings().setup;
  go_to(kPageBikeSetup, 10);  // "Stability"
  ASSERT_EQ(item(10).number, &r.stability);
  // A new whole stability level sets the riding aids; the bike gets the setup.
  EXPECT_EQ(press(kLeft).kind, MenuActionKind::kSetupChanged);
  EXPECT_EQ(r.stability.value, 99);
  EXPECT_NEAR(r.restricted_lock.value, 2.5 - 1.5 * 0.95, 1e-4);
  // Within the same whole level the player's own aid values stay.
  r.restricted_lock.value = 30;
  r.stability.value = 99.5;
  item(10).rect = PixelRect{0, 0, 100, 10, true};
  item(10).bar = SliderBar{0, 100};
  menu_pointer(99, 5);
  EXPECT_EQ(press(kClick).kind, MenuActionKind::kSetupChanged);
  EXPECT_EQ(r.stability.value, 99);
  EXPECT_EQ(r.restricted_lock.value, 30);
  // "*" opens the stability page.
  press(ch('*'));
  EXPECT_EQ(page, kPageStability);
  EXPECT_EQ(press(kDown).kind, MenuActionKind::kNone);
  EXPECT_EQ(press(kRight).kind, MenuActionKind::kSetupChanged);
  EXPECT_EQ(r.leveling.value, 21);
  // Every choice from Stability on applies the setup too.
  go_to(kPageBikeSetup, 24);
  EXPECT_EQ(item(24).choice, &r.lean_indicator);
  EXPECT_EQ(press(kRight).kind, MenuActionKind::kSetupChanged);
  // Another bike by keys rebuilds its graphics list (the program's part).
  go_to(kPageBikeSetup, 3);
  EXPECT_EQ(press(kRight).kind, MenuActionKind::kBikeChanged);
  // An appearance picked keeps its name for the file.
  go_to(kPageBikeSetup, 6);
  press(kEnter);
  ASSERT_EQ(page, kPagePicker);
  presses({kDown, kDown, kDown, kDown});
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kRiderInfoChanged);
  EXPECT_EQ(r.rider_texture.value, "blue");
}

TEST_F(MenuTest, ControlsRowStartsACapture) {
  go_to(kPageControls, 1);
  MenuAction a = press(kEnter);
  EXPECT_EQ(a.kind, MenuActionKind::kCaptureBinding);
  EXPECT_EQ(a.binding, &settings().throttle_key);
  go_to(kPageControls, 20);
  EXPECT_EQ(press(kEnter).binding, &settings().screenshot_key);
  go_to(kPageControls, 21);
  EXPECT_EQ(press(kEnter).binding, &settings().reset_key);
  EXPECT_EQ(press(ch('x')).kind, MenuActionKind::kNone);
}

TEST_F(MenuTest, PresetsAndTheHeading) {
  const char* names[] = {"Compatibility", "High FPS", "Normal", "High Detail"};
  graphics_preset_apply(0);
  for (int i = 3; i >= 0; --i) {
    go_to(kPageGraphics, 2 + i);
    EXPECT_EQ(press(kEnter).kind, MenuActionKind::kGraphicsChanged);
    EXPECT_EQ(graphics_heading(), std::string("Current Settings: ") + names[i]);
  }
  // One setting off its preset makes the settings custom.
  go_to(kPageAdvancedGraphics, 1);
  press(kLeft);
  EXPECT_EQ(graphics_heading(), "Current Settings: Custom");
  press(kRight);
  EXPECT_EQ(graphics_heading(), "Current Settings: Compatibility");
  // Roost density and reflections take effect at once.
  go_to(kPageAdvancedGraphics, 10);
  EXPECT_EQ(press(kLeft).kind, MenuActionKind::kGraphicsChanged);
  go_to(kPageAdvancedGraphics, 13);
  EXPECT_EQ(press(kLeft).kind, MenuActionKind::kGraphicsChanged);
  go_to(kPageAdvancedGraphics, 12);
  EXPECT_EQ(press(kLeft).kind, MenuActionKind::kNone);
}

TEST_F(MenuTest, RecentServers) {
  Settings& s = settings();
  EXPECT_FALSE(recent_server_push(s, ""));
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(recent_server_push(s, ("host" + std::to_string(i)).c_str()));
  EXPECT_FALSE(recent_server_push(s, "host16"));  // already the newest
  EXPECT_EQ(s.server_name_hist[0].value, "host16");
  EXPECT_EQ(s.server_name_hist[15].value, "host1");  // host0 fell off

  // The walk with page up and page down.
  for (int i = 3; i < kServerHistoryCount; ++i) s.server_name_hist[i].value.clear();
  text_set(s.server_name, "host16");
  int pos = -1, cursor = 99;
  recent_server_step(s, &pos, true, &cursor);  // the field holds the newest: straight to 1
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(s.server_name.value, "host15");
  EXPECT_EQ(cursor, 6);
  recent_server_step(s, &pos, true, &cursor);
  recent_server_step(s, &pos, true, &cursor);  // entry 3 is empty: stays
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(s.server_name.value, "host14");
  recent_server_step(s, &pos, false, &cursor);
  recent_server_step(s, &pos, false, &cursor);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(s.server_name.value, "host16");
  recent_server_step(s, &pos, false, &cursor);  // from 0: none, the field stays
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(s.server_name.value, "host16");
  text_set(s.server_name, "elsewhere");
  recent_server_step(s, &pos, true, &cursor);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(s.server_name.value, "host16");

  // Through the Multiplayer page: Connect keeps the name, page up walks back.
  text_set(s.server_name, std::string(127, 'n').c_str());
  go_to(kPageMultiplayer, 1);
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kConnect);
  press(kDown);
  press(kDown);
  press(key(MenuPressKind::kPageUp));
  EXPECT_EQ(s.server_name.value, "host16");
  facts.connected = true;
  presses({kUp, kUp});
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kDisconnect);
  EXPECT_STREQ(item(1).label, "Disconnect");

  // A name of the full 127 characters survives a save and reload.
  const std::string text = config_format();
  settings_reset();
  config_parse(text);
  EXPECT_EQ(settings().server_name_hist[0].value, std::string(127, 'n'));
  EXPECT_EQ(settings().server_name_hist[1].value, "host16");
}

TEST_F(MenuTest, NewRaceRequestIsWhatThePageShows) {
  Settings& s = settings();
  go_to(kPageNewRace, 4);
  press(ch('e'));
  press(ch('x'));  // "e" alone is in "Novice" too
  EXPECT_STREQ(choice_text(s.skill), "Expert");
  press(kDown);
  press(kRight);  // 1 minute
  press(kDown);
  presses({kLeft, kLeft, kLeft});  // 2 laps
  go_to(kPageNewRace, 3);
  press(kRight);  // record
  go_to(kPageNewRace, 1);
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kStartRace);

  const RaceRequest r = new_race_request(s);
  EXPECT_FALSE(r.practice);
  EXPECT_TRUE(r.record);
  EXPECT_EQ(r.time_limit, 60 * 128);
  EXPECT_EQ(r.laps, 2);
  EXPECT_EQ(r.skill, 2);
  // The default lineup: robots at gates 18, 19, 21, 22, 23, the player at 20.
  for (int g = 0; g < kSlotCount; ++g) {
    const int want = g == 19 ? 1 : (g == 17 || g == 18 || g == 20 || g == 21 || g == 22) ? 2 : 0;
    EXPECT_EQ(r.codes[size_t(g)], want) << g;
  }
  const RaceRequest t = time_trial_request(s);
  EXPECT_TRUE(t.practice);
  EXPECT_FALSE(t.record);
  EXPECT_EQ(t.time_limit, 0);
  EXPECT_EQ(t.laps, 1000);
  EXPECT_EQ(t.skill, 2);
}

// Esc leads back one page at a time and never to a bare title.
TEST_F(MenuTest, EscGoesBackOnePage) {
  struct Case {
    int page;
    bool race;
    int to;
  } cases[] = {
      {-1, false, kPageMain},
      {-1, true, kPageMain},
      {kPageMain, false, kPageMain},  // nothing under it
      {kPageMain, true, -1},
      {kPageExit, false, kPageMain},
      {kPageExit, true, kPageMain},
      {kPageConsole, false, kPageMain},
      {kPageConsole, true, -1},
      {kPageNewRace, true, kPageMain},
      {kPageControls, false, kPageMain},
      {kPageSuspension, false, kPageBikeSetup},
      {kPageStability, true, kPageBikeSetup},
      {kPageAdvancedGraphics, false, kPageGraphics},
      {kPageSeries, false, kPageSeriesList},
      {kPageSeriesList, false, kPageMain},
      {kPageHelp, false, kPageMain},
      {kPageHelp, true, kPageMain},
  };
  for (const Case& c : cases) EXPECT_EQ(menu_escape_page(c.page, c.race), c.to) << c.page << " " << c.race;
  // A picker goes back to the page that opened it.
  go_to(kPageBikeSetup, 3);
  press(kEnter);
  ASSERT_EQ(page, kPagePicker);
  EXPECT_EQ(menu_escape_page(page, false), kPageBikeSetup);
}

TEST_F(MenuTest, StartPagesOpenOnStart) {
  for (int to : {kPageNewRace, kPageTimeTrial}) {
    page = kPageMain;
    menu_sync(page);
    menu_state().selected = to == kPageNewRace ? 0 : 3;
    press(kEnter);
    ASSERT_EQ(page, to);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(item(selected()).kind, WidgetKind::kStartButton);
    // Entered some other way (Esc back from a picker), the same.
    menu_sync(kPageMain);
    menu_sync(to);
    EXPECT_EQ(selected(), 1);
  }
  menu_sync(kPageMain);
  menu_sync(kPageControls);
  EXPECT_EQ(selected(), 0);
}

TEST_F(MenuTest, OverARaceTheMainMenuResumesAndRestarts) {
  menu_sync(page);
  EXPECT_STREQ(item(0).label, "New Race");
  facts.race_on = true;
  press(kDown);  // the page is brought up to date before the key
  ASSERT_EQ(menu_items(page).size(), 12u);
  EXPECT_STREQ(item(0).label, "Resume");
  EXPECT_STREQ(item(1).label, "Restart Race");
  EXPECT_STREQ(item(2).label, "New Race");
  EXPECT_STREQ(item(11).label, "Quit");
  menu_state().selected = 1;
  EXPECT_EQ(press(kEnter).kind, MenuActionKind::kRestartRace);
  EXPECT_EQ(page, kPageMain);
  menu_state().selected = 0;
  press(kEnter);
  EXPECT_EQ(page, -1);  // resumed
  // The race over, the two go again.
  page = kPageMain;
  facts.race_on = false;
  press(kUp);
  EXPECT_EQ(menu_items(page).size(), 10u);
  EXPECT_STREQ(item(0).label, "New Race");
}

TEST_F(MenuTest, HelpOpensFromTheMainMenuAndLeadsBack) {
  go_to(kPageMain, 8);
  ASSERT_STREQ(item(8).label, "Help");
  press(kEnter);
  ASSERT_EQ(page, kPageHelp);
  EXPECT_STREQ(menu_title(page), "Help");
  ASSERT_EQ(menu_items(page).size(), 1u);
  EXPECT_STREQ(item(0).label, "Back to Main Menu");
  press(kEnter);
  EXPECT_EQ(page, kPageMain);
}

std::string help_keys(const std::vector<HelpLine>& lines, const std::string& action) {
  for (const HelpLine& l : lines)
    if (l.action == action) return l.keys;
  return "(no row \"" + action + "\")";
}

// The Help page shows the keys as they are bound now, not as they were by
// default.
TEST_F(MenuTest, HelpRowsFollowTheBindings) {
  Settings& s = settings();
  std::vector<HelpLine> lines = help_lines(s);
  EXPECT_EQ(help_keys(lines, "Throttle"), "x");
  EXPECT_EQ(help_keys(lines, "Steer Left / Right"), "left / right");
  EXPECT_EQ(help_keys(lines, "Reset to track"), "r");
  EXPECT_EQ(help_keys(lines, "Console (and Chat Online)"), "t");
  EXPECT_EQ(help_keys(lines, "Next View"), "Tab");
  EXPECT_EQ(help_keys(lines, "Track Cameras"), "1 .. 9");
  EXPECT_EQ(help_keys(lines, "Menus, Back One Page"), "Esc");
  // Every binding a rider or watcher uses is on the page.
  for (const BindingRef& b : kBindingKeys) {
    if (std::string(b.key) == "step_key" || std::string(b.key) == "rewind_key" ||
        std::string(b.key) == "skip_key")
      continue;  // stepping a paused race and the demo keys are left off
    bool shown = false;
    for (const HelpLine& l : lines) shown |= l.keys.find(b.default_name) != std::string::npos;
    EXPECT_TRUE(shown) << b.key;
  }

  // Rebound, unbound and bound to an axis.
  s.throttle_key.key_name = "q";
  s.right_key.key_name = nullptr;
  s.reset_key.key_name = "home";
  s.console_key.key_name = "`";
  s.lean_backward_key.key_name = nullptr;
  s.lean_backward_key.axis_name = "joystick 0 axis 1";
  s.lean_backward_key.hi = -1;
  lines = help_lines(s);
  EXPECT_EQ(help_keys(lines, "Throttle"), "q");
  EXPECT_EQ(help_keys(lines, "Steer Left / Right"), "left / None");
  EXPECT_EQ(help_keys(lines, "Reset to track"), "home");
  EXPECT_EQ(help_keys(lines, "Console (and Chat Online)"), "`");
  EXPECT_EQ(help_keys(lines, "Lean Forward / Backward"), "n / joystick 0 axis 1 (Negative)");
  // Three groups: riding, watching, the game.
  int groups = 0;
  for (const HelpLine& l : lines) groups += l.group_start;
  EXPECT_EQ(groups, 3);
  EXPECT_TRUE(lines.front().group_start);
}

TEST_F(MenuTest, RobotsFillTheGatesInTwoKeys) {
  Settings& s = settings();
  go_to(kPageNewRace, 7);
  ASSERT_EQ(item(7).choice, &menu_state().robots);
  EXPECT_STREQ(choice_text(menu_state().robots), "5");  // the default lineup's robots
  press(ch('3'));
  press(ch('9'));
  EXPECT_STREQ(choice_text(menu_state().robots), "39");
  EXPECT_EQ(gates_robot_count(s), 39);
  int humans = 0;
  for (const ChoiceSetting& g : s.slot) humans += g.selected == 1;
  EXPECT_EQ(humans, 1);
  EXPECT_EQ(s.slot[19].selected, 1);  // the player keeps the gate
  // Left from 0 wraps to 39; editing a gate by hand shows in the count.
  press(ch(kCharBackspace));
  for (int i = 0; i < 39; ++i) press(kLeft);
  EXPECT_EQ(gates_robot_count(s), 0);
  go_to(kPageNewRace, 8);
  press(kRight);
  press(kRight);  // Empty -> Human -> Robot
  press(kUp);
  EXPECT_STREQ(choice_text(menu_state().robots), "1");
}

TEST(Lineup, FillingTheGatesWithRobots) {
  settings_reset();
  Settings& s = settings();
  for (ChoiceSetting& g : s.slot) g.selected = 0;
  s.slot[1].selected = 4;  // a 4 stroke keeps its kind
  s.slot[5].selected = 1;
  s.slot[6].selected = 3;  // past the third robot: emptied
  gates_fill_robots(s, 3);
  const int want[8] = {2, 4, 2, 0, 0, 1, 0, 0};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(s.slot[g].selected, want[g]) << g;
  // No human at all: gate 1 becomes the player's; more than 39 is 39.
  for (ChoiceSetting& g : s.slot) g.selected = 2;
  gates_fill_robots(s, 60);
  EXPECT_EQ(s.slot[0].selected, 1);
  EXPECT_EQ(gates_robot_count(s), 39);
  gates_fill_robots(s, 0);
  EXPECT_EQ(gates_robot_count(s), 0);
  EXPECT_EQ(s.slot[0].selected, 1);
  settings_reset();
}

// The suspension read-outs stand beside their bars: the bar the pointer uses
// ends before the read-out's room.
TEST_F(MenuTest, ReadoutsStandBesideTheirBars) {
  const GlyphSet font;
  page = kPageSuspension;
  menu_sync(page);
  menu_layout(page, 1280, 720, font, facts);
  int with = 0;
  for (const MenuItem& it : menu_items(page)) {
    if (it.kind != WidgetKind::kNumber) continue;
    if (it.readout > 0) {
      ++with;
      EXPECT_LT(it.bar.right, it.rect.right - 100) << it.number->label;
    } else {
      EXPECT_NEAR(it.bar.right, it.rect.right, 1) << it.number->label;
    }
  }
  EXPECT_EQ(with, 7);
}

TEST(Lineup, GatesTurnWithANonNegativeModulo) {
  struct Case {
    long long count;
    int from, to;
  } cases[] = {{1, 0, 1},  {1, 39, 0},  {-1, 0, 39}, {-1, 20, 19},
               {41, 5, 6}, {-41, 5, 4}, {-80, 7, 7}, {0, 3, 3}};
  for (const Case& c : cases) {
    settings_reset();
    Settings& s = settings();
    for (ChoiceSetting& gate : s.slot) gate.selected = 0;
    s.slot[c.from].selected = 4;
    gates_rotate(s, c.count);
    for (int g = 0; g < kGateCount; ++g)
      EXPECT_EQ(s.slot[g].selected, g == c.to ? 4 : 0) << c.count << " " << g;
  }
  settings_reset();
}

// Over an open page the message lines start right of the title box (its
// right edge, border included, worked out here from the 4:3 box the pages
// stand in) and never far beyond it; without a title at the left edge.
TEST(MenuLayout, MessagesStartRightOfThePageTitle) {
  struct Case {
    int width, height;
    bool titled;
    double title_right_px;  // -1: untitled
    double page_line;       // one line of the page's frame, pixels
  } cases[] = {
      {1280, 720, true, 160 + 15.125 * 22.5, 22.5},  // wider than 4:3: the box is centred across
      {640, 480, true, 15.125 * 15, 15},             // 4:3
      {800, 1280, true, 15.125 * 18.75, 18.75},      // taller: the box is full width, 600 high
      {1280, 720, false, -1, 22.5},
  };
  for (const Case& c : cases) {
    const double unit = c.height / kMenuMessageLines;
    const double left_px = menu_messages_left(c.width, c.height, c.titled) * unit;
    if (c.title_right_px < 0) {
      EXPECT_LT(left_px, unit) << c.width << "x" << c.height;
      continue;
    }
    EXPECT_GT(left_px, c.title_right_px) << c.width << "x" << c.height;
    EXPECT_LT(left_px, c.title_right_px + c.page_line) << c.width << "x" << c.height;
  }
}

// Over the riding HUD the build label's foot stands above the tachometer's dial
// (a square of 0.2334 of the view's height in the bottom-right corner) and its
// top below the middle of the view; elsewhere it sits in the corner.
TEST(MenuLayout, BuildLabelClearsTheTachometer) {
  for (int height : {480, 720, 768, 1280}) {
    const double line = height / 32.0;
    const double foot = build_label_lift(true) * line, top = foot + line;
    EXPECT_GT(foot, 0.2334 * height) << height;
    EXPECT_LT(foot, 0.2334 * height + line) << height;
    EXPECT_LT(top, 0.5 * height) << height;
  }
  EXPECT_EQ(build_label_lift(false), 0);
}

}  // namespace
}  // namespace rv
