#include "ui/menu_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bike/bike_model.h"
#include "bike/setup.h"
#include "files/settings.h"
#include "render/core/text_layout.h"
#include "render/text.h"

namespace rv {

const char* const kExitTitleLines[] = {
    "Rutvane", "Motocross on ground that ruts", "", "Thanks for riding.", "",
};
const int kExitTitleLineCount = int(std::size(kExitTitleLines));

namespace {

struct Colours {
  float box[4];
  float text[4];
};
const Colours kTitle = {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}};
const Colours kItem = {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const Colours kItemSelected = {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}};
const Colours kStart = {{0, 1, 0, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const Colours kStartSelected = {{0, 1, 0, 0.8f}, {0.9f, 0.9f, 0.9f, 1}};
const Colours kEntryOdd = {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const Colours kEntryEven = {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const Colours kAvailable = {{0, 1, 0, 0.5f}, {0.9f, 0.9f, 0.9f, 1}};
const Colours kNotAvailable = {{1, 0, 0, 0.5f}, {0, 0, 0, 1}};
const float kDarken[4] = {0.2f, 0.2f, 0.2f, 0.5f};
const float kBuildLabel[4] = {0.75f, 0.75f, 0.75f, 1};
// Read-outs stand beside their bars on the page's dark panel: the grey of the
// design would vanish there, so they are drawn light.
const float kReadoutText[4] = {0.8f, 0.8f, 0.8f, 1};
const float kPanel[4] = {0.05f, 0.05f, 0.05f, 0.8f};
const float kWhite[4] = {1, 1, 1, 1};

const char kRedOn[] = "\x1b[31m";
const char kRedOff[] = "\x1b[0m";

// Text boxed to width w (at least the text's width) with its text at (x, y) of
// a frame of `lines`; align 0 left, 0.5 centre, 1 right.
void boxed(double lines, double x, double y, const char* text, double w, double align, const Colours& c) {
  const double tw = text_width(text);
  w = std::max(w, tw);
  text_box(lines, x, y);
  text_box_fill(c.box, -kBorder, 1 + kBorder, w + kBorder, -kBorder);
  if (align != 0) text_box(lines, x + (w - tw) * align, y);
  text_draw(c.text, text);
}

const Colours& item_colours(bool selected) {
  return selected ? kItemSelected : kItem;
}

// The label box of a widget with a label share, and where its value starts.
double draw_label(const MenuItem& it, const char* label) {
  const double w = it.width * it.share - kBorder;
  boxed(it.lines, it.x, it.y, label, w, 0, kTitle);
  return it.x + it.width * it.share + kBorder;
}
double value_width(const MenuItem& it) {
  return it.width * (1 - it.share) - kBorder;
}

// The shown item, with the typed part of it in red while it is being typed.
std::string choice_shown(const ChoiceSetting& c) {
  std::string shown = choice_text(c);
  const TypeAhead& t = menu_state().type_ahead;
  if (t.owner != &c || t.text.empty()) return shown;
  const size_t at = find_case_blind(shown.c_str(), t.text);
  if (at == std::string::npos) return shown;
  return shown.substr(0, at) + kRedOn + t.text + kRedOff + shown.substr(at + t.text.size());
}

std::string binding_shown(const Binding& b, const MenuFacts& f) {
  if (f.capturing == &b) return "<<PRESS A KEY>>";
  return binding_name(b);
}

void draw_number(const MenuItem& it, bool selected) {
  const NumberSetting& n = *it.number;
  const double value_x = draw_label(it, n.label);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", n.value);
  const double vw = number_value_width(n, font_glyphs(kFontText));
  boxed(it.lines, value_x, it.y, text, vw, 1, item_colours(selected));
  // The bar runs from the value's box to the widget's right end.
  const double left = value_x + vw + kBorder, right = it.x + it.width + kBorder - it.readout;
  if (right <= left) return;
  const Colours& c = item_colours(selected);
  text_box(it.lines, 0, it.y);
  text_box_fill(c.box, left, 1 + kBorder, right, -kBorder);
  const double inner = right - left - 2 * kBorder;
  if (inner > 0) text_box_fill(c.text, left + kBorder, 1, left + kBorder + inner * number_fraction(n), 0);
}

void draw_text_field(const MenuItem& it, bool selected) {
  const TextSetting& t = *it.text;
  const double value_x = draw_label(it, t.label);
  boxed(it.lines, value_x, it.y, t.value.c_str(), value_width(it), 0, item_colours(selected));
  if (!selected) return;
  const int cursor = std::clamp(it.cursor, 0, int(t.value.size()));
  const double at = text_width(t.value.substr(0, size_t(cursor)).c_str());
  text_box(it.lines, value_x, it.y);
  // Overwriting shows a block over the character, inserting a bar before it.
  const double mark = it.insert ? 0.1 : 0.5;
  text_box_fill(item_colours(true).text, at, 1, at + mark, 0);
}

void draw_item(const MenuItem& it, bool selected, const MenuFacts& f) {
  switch (it.kind) {
    case WidgetKind::kButton:
      boxed(it.lines, it.x, it.y, it.label, it.width, 0, item_colours(selected));
      break;
    case WidgetKind::kStartButton:
      boxed(it.lines, it.x, it.y, it.label, it.width, 0, selected ? kStartSelected : kStart);
      break;
    case WidgetKind::kListEntry:
      if (it.absent) break;
      boxed(it.lines, it.x, it.y, it.entry.c_str(), it.width, 0,
            selected ? kItemSelected : (it.list_index % 2 == 0 ? kEntryOdd : kEntryEven));
      break;
    case WidgetKind::kChoice: {
      const double value_x = draw_label(it, it.choice->label);
      boxed(it.lines, value_x, it.y, choice_shown(*it.choice).c_str(), value_width(it), 0,
            item_colours(selected));
      break;
    }
    case WidgetKind::kNumber:
      draw_number(it, selected);
      break;
    case WidgetKind::kText:
      draw_text_field(it, selected);
      break;
    case WidgetKind::kBinding: {
      const double value_x = draw_label(it, it.binding->label);
      boxed(it.lines, value_x, it.y, binding_shown(*it.binding, f).c_str(), value_width(it), 0,
            item_colours(selected));
      break;
    }
  }
}

void draw_background() {
  hud_text_box(kMenuLines);
  text_box_fill(kDarken, 0, 0, text_view_width(), -kMenuLines);
}

// Over the page's panel, so that the panel never hides it.
void draw_build_label(const MenuFacts& f) {
  hud_text_box(kMenuLines, 0, -kMenuLines + build_label_lift(f.riding_hud));
  text_draw_right(kBuildLabel, text_view_width() - 0.25, f.build_label);
}

// The message lines over everything of the page (the HUD's copy of them lies
// under the page's darkening and panel), each on a dark band of its own.
void draw_messages(const MenuFacts& f, int width, int height, bool titled) {
  static const float kMessageText[4] = {0.75f, 0.75f, 0.75f, 1};
  const double left = menu_messages_left(width, height, titled);
  for (size_t i = 0; i < f.messages.size(); ++i) {
    const char* text = f.messages[i].c_str();
    hud_text_box(kMenuMessageLines, left, -(0.25 + double(i) + 1));
    text_box_fill(kPanel, -0.25, 1, text_width(text) + 0.25, 0);
    text_draw_shadowed(kMessageText, text);
  }
}

void draw_main_extras(const MenuFacts& f) {
  const float alpha = float(std::clamp(10 - f.app_clock, 0.0, 1.0));
  if (alpha <= 0) return;
  const float colour[4] = {1, 1, 1, alpha};
  const char* lines[] = {"Welcome to Rutvane: up and down choose, Enter picks, Esc goes back.",
                         "Every setting is kept for the next ride."};
  constexpr double kLines = 40;
  for (int i = 0; i < 2; ++i) {
    hud_text_box(kLines, 0, -(37 + i + 1));
    text_draw_centered(colour, 0, text_view_width(), lines[i]);
  }
}

// Every page stands on a dark panel, so that no text sits on the picture under
// it: round the title and the items, down to the foot of the view on the pages
// that write more under their items.
// `more` (when valid) is drawn on the panel too.
void draw_panel(int page, const std::vector<MenuItem>& items, int width, int height, bool titled,
                PixelRect more = {}) {
  double l = width, t = height, r = 0, b = 0;
  std::vector<PixelRect> rects;
  for (const MenuItem& it : items) rects.push_back(it.rect);
  rects.push_back(more);
  for (const PixelRect& rect : rects) {
    if (!rect.valid) continue;
    l = std::min(l, rect.left);
    t = std::min(t, rect.top);
    r = std::max(r, rect.right);
    b = std::max(b, rect.bottom);
  }
  if (r <= l) return;
  const double unit = height / kMenuLines;  // one line of the page's frame
  if (titled) t = 0;                        // the title box starts at the top of the view
  if (page == kPageGraphics || page == kPageSeries || page == kPageMultiplayer) b = height - unit;
  const double m = unit * 0.5;
  hud_text_box(height);  // one unit a pixel, y up from the top
  text_box_fill(kPanel, std::max(l - m, 0.0), -std::max(t - m, 0.0), std::min(r + m, double(width)),
                -std::min(b + m, double(height)));
}

// The seven read-outs of the suspension page, in real units beside their sliders.
void draw_readouts(const std::vector<MenuItem>& items) {
  const RiderSetup& r = settings().setup;
  const int model = bike_model_find(choice_text(r.bike));
  const BikeModel* row = model >= 0 ? bike_model_row(model) : nullptr;
  if (!row) return;
  char text[64];
  for (const MenuItem& it : items) {
    if (it.kind != WidgetKind::kNumber) continue;
    const NumberSetting* n = it.number;
    const double v = n->value;
    if (n == &r.fork_spring_rate_adjustment)
      std::snprintf(text, sizeof text, "%.3f kg/mm", double(fork_spring_readout(*row, v)));
    else if (n == &r.fork_preload_adjustment)
      std::snprintf(text, sizeof text, "%.2f mm", double(fork_preload_readout(*row, v)));
    else if (n == &r.fork_oil_level_adjustment)
      std::snprintf(text, sizeof text, "%.2f mm", double(fork_oil_level_readout(*row, v)));
    else if (n == &r.shock_spring_rate_adjustment)
      std::snprintf(text, sizeof text, "%.2f kg/mm", double(shock_spring_readout(*row, v)));
    else if (n == &r.shock_preload_adjustment)
      std::snprintf(text, sizeof text, "%.2f mm", double(shock_preload_readout(*row, v)));
    else if (n == &r.front_sprocket_adjustment)
      std::snprintf(text, sizeof text, "%.2f teeth", double(front_sprocket_teeth(*row, v)));
    else if (n == &r.rear_sprocket_adjustment)
      std::snprintf(text, sizeof text, "%.2f teeth", double(rear_sprocket_teeth(*row, v)));
    else
      continue;
    // Beside the bar, in the room the item keeps for it.
    const double right = it.x + it.width + kBorder;
    text_box(it.lines, 0, it.y);
    text_draw_centered(kReadoutText, right - it.readout + kBorder, right, text);
  }
}

void draw_graphics_texts(const std::vector<MenuItem>& items, const MenuFacts& f) {
  const MenuItem& advanced = items[1];
  const double lines = advanced.lines;
  boxed(lines, 0, advanced.y - kItemStep, graphics_heading().c_str(), 15, 0, kTitle);
  double y = items.back().y - kItemStep;
  text_box(lines, 0, y);
  std::string notice =
      std::string(kRedOn) + "Some settings will not take effect until next restart" + kRedOff;
  text_draw_shadowed(kTitle.text, notice.c_str());
  for (const std::string& line : {std::string("Driver info:"), f.gl_vendor, f.gl_renderer, f.gl_version}) {
    y -= 1;
    text_box(lines, 0, y);
    text_draw_shadowed(kTitle.text, line.c_str());
  }
}

// Inside the right end of the choice's value box.
void draw_capability(const MenuItem& it, bool available) {
  const char* text = available ? "Available" : "Not Available";
  const double right = it.x + it.width;
  boxed(it.lines, right - text_width(text) - kBorder, it.y, text, 0, 0,
        available ? kAvailable : kNotAvailable);
}

void draw_capabilities(const std::vector<MenuItem>& items, const MenuFacts& f) {
  const Settings& s = settings();
  for (const MenuItem& it : items) {
    if (it.choice == &s.render_texture) {
      const int m = s.render_texture.selected;
      bool ok = true;
      // The direct methods draw into framebuffer objects; the shader methods
      // need the programs.
      if (m == 2 || m == 4) ok = ok && f.fbo_supported;
      if (m == 3 || m == 4) ok = ok && f.shaders_supported;
      draw_capability(it, ok);
    } else if (it.choice == &s.use_shader) {
      draw_capability(it, f.shaders_supported);
    }
  }
}

void draw_series_texts(const std::vector<MenuItem>& items, const MenuFacts& f) {
  double y = items.back().y - kItemStep;
  text_box(kMenuLines, 0, y);
  text_draw_shadowed(kTitle.text, f.series_title.c_str());
  // The standings in a finer frame so that eight rounds fit across: the
  // number, the total, then one column per round.
  constexpr double kLines = 44, kScale = kLines / kMenuLines;
  constexpr double kNumber = 0.5, kTotal = 4, kRounds = 8, kRoundWidth = 6.25;
  static const float kPlayer[4] = {0.75f, 0.75f, 1, 1};
  static const float kWhite[4] = {1, 1, 1, 1};
  static const float kBand[4] = {1, 1, 1, 0.25f};
  y = (y - 1.5) * kScale;
  for (const std::vector<MenuTableRow>& block : f.series_table) {
    for (const MenuTableRow& row : block) {
      const double right = kRounds + kRoundWidth * double(std::max<size_t>(row.cells.size(), 2) - 2);
      text_box(kLines, 0, y);
      if (row.band) text_box_fill(kBand, 0, 1, right, 0);
      const float* colour = row.header ? kTitle.text : row.player ? kPlayer : kWhite;
      for (size_t c = 0; c < row.cells.size(); ++c) {
        const double left = c == 0 ? kNumber : c == 1 ? kTotal : kRounds + kRoundWidth * double(c - 2);
        const double width = c == 0 ? kTotal - kNumber : c == 1 ? kRounds - kTotal : kRoundWidth;
        text_draw_centered(colour, left, left + width, row.cells[c].c_str());
      }
      y -= 1;
    }
    y -= 0.5;  // the next block half a row lower
  }
}

// Who rides on the server, under the page's items.
void draw_net_slots(const std::vector<MenuItem>& items, const MenuFacts& f) {
  if (!f.racing) return;
  constexpr double kLines = 30, kScale = kLines / kMenuLines;
  static const double kLeft[5] = {0.5, 4, 8, 12, 20};
  static const double kRight[5] = {4, 8, 12, 20, 39.5};
  static const char* const kHeadings[5] = {"Slot", "Ping", "No.", "Bike", "Name"};
  static const float kWhite[4] = {1, 1, 1, 1};
  static const float kBand[4] = {1, 1, 1, 0.25f};
  double y = (items.back().y - kItemStep - 0.5) * kScale;
  text_box(kLines, 0, y);
  for (int c = 0; c < 5; ++c) text_draw_centered(kTitle.text, kLeft[c], kRight[c], kHeadings[c]);
  for (size_t i = 0; i < f.net_slots.size(); ++i) {
    const MenuTableRow& row = f.net_slots[i];
    y -= 1;
    text_box(kLines, 0, y);
    if (i % 2 == 1) text_box_fill(kBand, 0, 1, kRight[4], 0);
    for (size_t c = 0; c < 4 && c < row.cells.size(); ++c)
      text_draw_centered(kWhite, kLeft[c], kRight[c], row.cells[c].c_str());
    if (row.cells.size() > 4) {
      text_box(kLines, kLeft[4], y);
      text_draw_shadowed(kWhite, row.cells[4].c_str());
    }
  }
}

// The Help page's rows under its back button: the action boxed in the title
// colours, the keys beside it in the item colours, a group half a row apart.
constexpr double kHelpActionWidth = 17, kHelpKeysX = kHelpActionWidth + 2 * kBorder + 0.25,
                 kHelpRight = kWideItem;

std::vector<double> help_rows_y(const std::vector<MenuItem>& items, const std::vector<HelpLine>& lines) {
  std::vector<double> ys;
  double y = items[0].y - kItemStep;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y -= kEntryStep + (lines[i].group_start ? 0.5 : 0);
    ys.push_back(y);
  }
  return ys;
}

// The rows' extent in window pixels, for the panel.
PixelRect help_extent(const std::vector<MenuItem>& items, int width, int height) {
  const std::vector<double> ys = help_rows_y(items, help_lines(settings()));
  if (ys.empty()) return {};
  const TextFrame frame = text_box_frame(width, height, kMenuLines, 0, 0);
  PixelRect r;
  frame_to_pixels(frame, -kBorder, ys.front() + 1 + kBorder, &r.left, &r.top);
  frame_to_pixels(frame, kHelpRight + kBorder, ys.back() - kBorder, &r.right, &r.bottom);
  r.valid = true;
  return r;
}

void draw_help(const std::vector<MenuItem>& items) {
  const std::vector<HelpLine> lines = help_lines(settings());
  const std::vector<double> ys = help_rows_y(items, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    boxed(kMenuLines, 0, ys[i], lines[i].action.c_str(), kHelpActionWidth, 0, kTitle);
    boxed(kMenuLines, kHelpKeysX, ys[i], lines[i].keys.c_str(), kHelpRight - kHelpKeysX, 0, kItem);
  }
}

void draw_exit(const MenuFacts& f) {
  constexpr double kLines = 25;
  const double width = kLines * 4 / 3;  // across the 4:3 box
  double y = -(kLines / 2 - 3);
  auto line = [&](const char* text) {
    text_box(kLines, 0, y);
    text_draw_centered(kWhite, 0, width, text);
    y -= 1;
  };
  for (int i = 0; i < kExitTitleLineCount; ++i) line(kExitTitleLines[i]);
  line("Press any key to exit or ESC to keep playing");
  if (f.editor && f.track_modified) {
    // Blinks: shown while the fraction of twice the clock is past a half.
    double whole;
    if (std::modf(f.app_clock * 2, &whole) > 0.5)
      line("Track has been modified since last save!  Think about it!!!");
  }
}

}  // namespace

void menu_draw(int page, int width, int height, const MenuFacts& f) {
  if (page < 0 || page == kPageConsole) return;
  if (page != kPageExit && !menu_page_has_items(page)) return;
  menu_sync(page);
  draw_background();
  if (page == kPageExit) {
    draw_build_label(f);
    draw_exit(f);
    draw_messages(f, width, height, false);
    return;
  }
  menu_layout(page, width, height, font_glyphs(kFontText), f);
  std::vector<MenuItem>& items = menu_items(page);
  const char* title =
      page == kPageSeries && menu_state().series >= 0 && menu_state().series < int(f.series.size())
          ? f.series[size_t(menu_state().series)].c_str()
          : menu_title(page);
  draw_panel(page, items, width, height, *title != 0,
             page == kPageHelp ? help_extent(items, width, height) : PixelRect{});
  draw_build_label(f);
  if (*title) boxed(items[0].lines, 0, -1.125, title, 15, 0, kTitle);
  const int selected = menu_state().selected;
  for (size_t i = 0; i < items.size(); ++i) draw_item(items[i], int(i) == selected, f);
  switch (page) {
    case kPageMain:
      draw_main_extras(f);
      break;
    case kPageSuspension:
      draw_readouts(items);
      break;
    case kPageGraphics:
      draw_graphics_texts(items, f);
      break;
    case kPageAdvancedGraphics:
      draw_capabilities(items, f);
      break;
    case kPageSeries:
      draw_series_texts(items, f);
      break;
    case kPageMultiplayer:
      draw_net_slots(items, f);
      break;
    case kPageHelp:
      draw_help(items);
      break;
    default:
      break;
  }
  draw_messages(f, width, height, *title != 0);
}

}  // namespace rv
