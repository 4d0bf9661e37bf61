#pragma once
// The menu pages without a window: which page holds which items, the selected
// item, the pickers and list pages, and what a key press or the pointer does to
// them. menu_key turns (page, key) into the new page and selection, edits the
// settings records in place and hands back what the program must do beyond
// that (start a race, quit, capture a binding, apply the bike setup...).
//
// The menu page itself is the main loop's: every call takes it, and entering a
// page (however it changed) selects its item 0. Items keep the rectangle they
// were last laid out at, for the pointer.
#include <string>
#include <vector>

#include "files/settings.h"
#include "render/core/glyphs.h"
#include "ui/core/widgets.h"

namespace rv {

enum MenuPage : int {
  kPageMain = 0,
  kPageNewRace = 1,
  kPagePicker = 2,
  kPagePlayback = 3,
  kPageSeriesList = 4,
  kPageSeries = 5,
  kPageTimeTrial = 6,
  kPageBikeSetup = 7,
  kPageSuspension = 8,
  kPageStability = 9,
  kPageControls = 10,
  kPageGraphics = 11,
  kPageAdvancedGraphics = 12,
  kPageMultiplayer = 13,
  kPageHelp = 14,
  kPageConsole = 16,
  kPageExit = 18,
  kPageCount = 19
};

constexpr int kListPageEntries = 20;
constexpr double kItemStep = 1.375;  // between stacked items: 1 + 3 borders
constexpr double kEntryStep = 1.25;  // between list entries: 1 + 2 borders
constexpr double kBorder = 0.125;    // every box's border
constexpr double kMenuLines = 32;    // the lines of a page's frame unless it says otherwise
constexpr double kWideItem = 41.99667;
constexpr double kHalfItem = 20.333334;
constexpr double kReadoutWidth = 9;  // a read-out beside a number's bar

enum class WidgetKind { kButton, kStartButton, kChoice, kNumber, kText, kBinding, kListEntry };

// What activating an item does beyond editing its record.
enum class ItemRole {
  kNone,
  kOpenPage,  // opens `target` (back buttons and the main menu)
  kStartRace,
  kStartTimeTrial,
  kQuit,
  kPreset,  // graphics preset `target`
  kSwitchMode,
  kConnect,
  kRequestRestart,
  kPrevPage,
  kNextPage,
  kPickerCancel,
  kListEntry,
  kSeriesEnter,
  kSeriesPractice,
  kSeriesReset,
  kResume,       // closes the menus over the race
  kRestartRace,  // the race under the menus starts again
};

// What a change of an item's record sets off.
enum ItemRule : int {
  kRuleSetup = 1,      // the bike setup applies to the local player's bike at once
  kRuleInfo = 2,       // the rider's name, number or looks changed
  kRuleGraphics = 4,   // a graphics setting that takes effect at once
  kRuleStability = 8,  // a new whole stability level sets the riding aids
  kRuleBike = 16,      // another bike: its graphics list is rebuilt
  kRuleRobots = 32,    // the Robots choice fills the gates
};

// The choices edited through the picker, by what picking one does besides.
enum class PickKind { kPlain, kBike, kAppearance };

struct MenuItem {
  WidgetKind kind = WidgetKind::kButton;
  const char* label = "";  // a button's text; the other widgets show their record's label
  ItemRole role = ItemRole::kNone;
  int target = -1;  // the page kOpenPage opens, the preset kPreset applies
  int rules = 0;
  ChoiceSetting* choice = nullptr;
  NumberSetting* number = nullptr;
  TextSetting* text = nullptr;
  Binding* binding = nullptr;
  // Choices with long lists open the picker on Enter or a click.
  const char* picker_title = nullptr;
  PickKind pick = PickKind::kPlain;
  TextSetting* saved_name = nullptr;  // an appearance choice's saved name
  // Text fields.
  bool insert = true;
  int cursor = 0;
  bool history = false;  // page up / page down walk the recent servers
  // List entries: the shown text; absent entries are skipped and not drawn.
  std::string entry;
  int list_index = -1;  // its place on the list page, 0..19
  bool absent = false;
  bool skip = false;  // navigation passes over it (absent entries, the series list's ends)
  // Layout: the frame's lines, where the text starts (units from the frame's
  // origin, y up), the width and the label's share of it.
  double lines = kMenuLines, x = 0, y = 0, width = 15, share = 0.5;
  // A number's room at its right end for a read-out beside its bar (units).
  double readout = 0;
  // Where it was last laid out, in window pixels.
  PixelRect rect;
  SliderBar bar;
};

// A table the menus draw as they are given it (the series standings).
struct MenuTableRow {
  std::vector<std::string> cells;
  bool header = false;
  bool player = false;  // the local player's row
  bool band = false;    // lies on a light band
};

// What the program tells the menus.
struct MenuFacts {
  double app_clock = 0;
  bool connected = false;
  bool racing = false;   // connected and placed in the race
  bool race_on = false;  // a race (or a ride) stands under the menus
  const Binding* capturing = nullptr;
  std::vector<std::string> demos;  // the demo list's names
  std::vector<std::string> series;
  // The shown series: "Next Event: ..." or "... Final Standings", and its
  // standings in blocks of rounds.
  std::string series_title;
  std::vector<std::vector<MenuTableRow>> series_table;
  // The Multiplayer page's table while racing: per rider slot, the cells slot,
  // ping (ms), number, bike and name.
  std::vector<MenuTableRow> net_slots;
  // Drawing only.
  bool editor = false;
  bool track_modified = false;
  std::string gl_vendor, gl_renderer, gl_version;
  bool fbo_supported = false;
  bool shaders_supported = false;
  const char* build_label = "";
  bool riding_hud = false;            // the riding HUD (tachometer and all) lies under the page
  std::vector<std::string> messages;  // the visible message lines, oldest first
};

enum class MenuActionKind {
  kNone,
  kStartRace,
  kStartTimeTrial,
  kQuitAsked,  // the exit page opened: the key that chose Quit must not also exit
  kQuit,
  kSwitchVideoMode,
  kConnect,
  kDisconnect,
  kRequestRestart,
  kPlayDemo,  // index: the demo list entry
  kSeriesEnter,
  kSeriesPractice,
  kSeriesReset,
  kCaptureBinding,
  kSetupChanged,
  kBikeChanged,
  kRiderInfoChanged,
  kGraphicsChanged,
  kRestartRace,
};
struct MenuAction {
  MenuActionKind kind = MenuActionKind::kNone;
  int index = -1;
  Binding* binding = nullptr;
};

struct Picker {
  std::string title;
  ChoiceSetting* choice = nullptr;
  PickKind kind = PickKind::kPlain;
  TextSetting* saved_name = nullptr;
  int return_page = 0;
  int list_page = 0;
};

struct MenuState {
  int page_seen = -1;
  int selected = 0;
  TypeAhead type_ahead;
  Picker picker;
  int demo_list_page = 0;
  int series_list_page = 0;
  int series = -1;  // the series page's series
  int server_history = -1;
  double pointer_x = -1, pointer_y = -1;
  std::vector<MenuItem> pages[kPageCount];
  // The New Race page's Robots choice ("0".."39"): it shows the robots at the
  // gates and, changed, fills them.
  ChoiceSetting robots;
  bool main_over_race = false;  // the main page holds Resume and Restart Race
};
MenuState& menu_state();

// The appearance choices live with the texture lists; the menus edit them.
struct MenuLinks {
  ChoiceSetting* riding_gear = nullptr;
  ChoiceSetting* helmet = nullptr;
  ChoiceSetting* bike_graphics = nullptr;
  ChoiceSetting* wheel_graphics = nullptr;
};
// Builds every page over the program's settings. Appearance choices that are
// not linked are left off the bike setup page.
void menu_init(const MenuLinks& links);
// Forgets the pages and the state (tests).
void menu_reset();

bool menu_page_has_items(int page);
std::vector<MenuItem>& menu_items(int page);
// The page's title; "" for the main menu and the pages without one.
const char* menu_title(int page);

// The item a page opens with: Start on New Race and Time Trial, else item 0.
int menu_first_item(int page);
// Entering another page than the one last seen selects its first item.
void menu_sync(int page);
// Where Esc leads from page (-1: the menus are closed). A sub-page goes back
// one page (a picker to the page that opened it); the main menu closes only
// over a race, having nothing under it otherwise; the exit page and the
// console go back to the main menu when there is no race to return to; with
// the menus closed Esc opens the main menu.
int menu_escape_page(int page, bool race_on);
// Brings the page's changing texts up to date (list entries, labels).
void menu_refresh(int page, const MenuFacts& f);

// A key press on the open page.
MenuAction menu_key(int* page, const MenuPress& p, const MenuFacts& f);
// The pointer's position in window pixels.
void menu_pointer(double x, double y);
// The pointer moved with the left button up: the item under it is selected.
void menu_hover(int page);

// Remembers the current page to return to and shows the picker's first list
// page with item 0 selected.
void picker_open(int* page, const char* title, ChoiceSetting* choice, PickKind kind,
                 TextSetting* saved_name = nullptr);
// The number of list pages of count entries (at least 1).
int list_page_count(int count);

// Lays the page's items out for a width x height view (the text font's glyphs
// give the widths of texts): each item's rectangle and a number's bar.
void menu_layout(int page, int width, int height, const GlyphSet& font, const MenuFacts& f);
// An item's boxes, in units of its frame: a button's whole width, the label
// box's width, the value text's box width of a number.
double item_width(const MenuItem& it, const GlyphSet& font);
double number_value_width(const NumberSetting& n, const GlyphSet& font);

// The message lines over an open page stand in a frame of this many lines over
// the whole view (the HUD's own size for them), from the top down.
constexpr double kMenuMessageLines = 50;
// Where they start across, in units of that frame: right of the page's title
// box on a titled page (clear of the panel's text at the top), else at the
// left edge.
double menu_messages_left(int width, int height, bool titled);
// How far the build label's foot stands above the view's foot, in lines of a
// page's frame: over a race's riding HUD clear above the tachometer in the
// bottom-right corner, else in the corner itself.
double build_label_lift(bool riding_hud);

// A binding as the menus show it: the key name, the axis name followed by
// "(Positive)" or "(Negative)", or "None".
std::string binding_name(const Binding& b);

// One row of the Help page: what to do, and the keys that do it as they are
// bound now. A row that starts a group stands a little apart from the one
// above it.
struct HelpLine {
  std::string action;
  std::string keys;
  bool group_start = false;
};
// The riding controls, the camera keys and the game's own keys, read from the
// settings' bindings.
std::vector<HelpLine> help_lines(const Settings& s);

// "Current Settings: Compatibility" ... or "Current Settings: Custom".
std::string graphics_heading();

}  // namespace rv
