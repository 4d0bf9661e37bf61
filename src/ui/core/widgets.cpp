#include "ui/core/widgets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace rv {

bool menu_printable(const MenuPress& p) {
  return p.kind == MenuPressKind::kChar && p.code >= 32 && p.code <= 126;
}

bool rect_contains(const PixelRect& r, double x, double y) {
  return r.valid && x > r.left && x < r.right && y > r.top && y < r.bottom;
}

// ---------------------------------------------------------------- choice

size_t find_case_blind(const char* hay, const std::string& needle) {
  if (!hay) return std::string::npos;
  const size_t n = std::strlen(hay), m = needle.size();
  if (m > n) return std::string::npos;
  for (size_t i = 0; i + m <= n; ++i) {
    size_t k = 0;
    while (k < m && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                        std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == m) return i;
  }
  return std::string::npos;
}

namespace {

bool holds(const ChoiceSetting& c, int i, const std::string& text) {
  return find_case_blind(c.items[size_t(i)], text) != std::string::npos;
}

// The first item from `from` on, wrapping, that holds the text; -1 when none.
int find_from(const ChoiceSetting& c, int from, const std::string& text) {
  const int n = choice_count(c);
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    if (holds(c, i, text)) return i;
  }
  return -1;
}

bool select(ChoiceSetting& c, int i) {
  if (i == c.selected) return false;
  return choice_select(c, i);
}

}  // namespace

bool choice_key(ChoiceSetting& c, TypeAhead& t, const MenuPress& p, bool click_inside) {
  if (t.owner != &c) {
    t.text.clear();
    t.owner = &c;
  }
  const int n = choice_count(c);
  if (n == 0) return false;
  const int cur = c.selected >= 0 && c.selected < n ? c.selected : 0;
  if (p.kind == MenuPressKind::kChar && p.code == kCharBackspace) {
    t.text.clear();
    return false;
  }
  if (p.kind == MenuPressKind::kChar && p.code == kCharTab) {
    int i = find_from(c, (cur + 1) % n, t.text);
    return i >= 0 && select(c, i);
  }
  if (menu_printable(p)) {
    if (t.text.size() >= kTypeAheadMax) return false;
    std::string typed = t.text + char(p.code);
    int i = find_from(c, cur, typed);
    if (i < 0) return false;  // nothing holds it: the character is dropped
    t.text = std::move(typed);
    return select(c, i);
  }
  if (p.kind == MenuPressKind::kEnter || p.kind == MenuPressKind::kRight ||
      (p.kind == MenuPressKind::kClick && click_inside)) {
    t.text.clear();
    return select(c, (cur + 1) % n);
  }
  if (p.kind == MenuPressKind::kLeft) {
    t.text.clear();
    return select(c, (cur + n - 1) % n);
  }
  return false;
}

// ---------------------------------------------------------------- number

double number_fraction(const NumberSetting& n) {
  const double span = n.max - n.min;
  if (!(span > 0)) return 0;
  return std::clamp((n.value - n.min) / span, 0.0, 1.0);
}

double number_value_at(const NumberSetting& n, const SliderBar& bar, double x) {
  const double width = bar.right - bar.left;
  if (!(width > 0)) return n.value;
  const double span = n.max - n.min;
  if (!(span > 0)) return n.min;
  const double share = (x - bar.left) / width;
  double v;
  if (n.step > 0)
    v = n.min + n.step * std::round(share * span / n.step);
  else
    v = n.min + share * span;
  return std::clamp(v, n.min, n.max);
}

bool number_key(NumberSetting& n, const MenuPress& p, const PixelRect& widget, const SliderBar& bar,
                double px, double py) {
  const double old = n.value;
  switch (p.kind) {
    case MenuPressKind::kLeft:
      number_set(n, n.value - n.step);
      break;
    case MenuPressKind::kRight:
      number_set(n, n.value + n.step);
      break;
    case MenuPressKind::kClick:
    case MenuPressKind::kDrag:
      if (rect_contains(widget, px, py) && px >= bar.left - 15 && px <= bar.right + 15)
        number_set(n, number_value_at(n, bar, px));
      break;
    default:
      break;
  }
  return n.value != old;
}

// ---------------------------------------------------------------- text field

bool text_field_key(TextSetting& t, int* cursor, bool insert, const MenuPress& p) {
  std::string& s = t.value;
  const int len = int(s.size());
  const int capacity = std::max(t.max_length, 0);
  int c = std::clamp(*cursor, 0, len);
  bool changed = false;
  if (p.kind == MenuPressKind::kLeft) {
    if (c > 0) --c;
  } else if (p.kind == MenuPressKind::kRight) {
    if (c < len) ++c;
  } else if (p.kind == MenuPressKind::kChar && p.code == kCharBackspace) {
    if (c > 0) {
      s.erase(size_t(c - 1), 1);
      --c;
      changed = true;
    }
  } else if (p.kind == MenuPressKind::kChar && p.code == kCharDelete) {
    if (c < len) {
      s.erase(size_t(c), 1);
      changed = true;
    }
  } else if (menu_printable(p) && c < capacity) {
    if (insert || c == len) {
      s.insert(size_t(c), 1, char(p.code));
      if (int(s.size()) > capacity) s.resize(size_t(capacity));
    } else {
      s[size_t(c)] = char(p.code);
    }
    ++c;
    changed = true;
  }
  *cursor = c;
  return changed;
}

}  // namespace rv
