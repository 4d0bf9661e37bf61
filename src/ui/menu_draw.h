#pragma once
// Drawing the open menu page over the frame with the shared text drawing: the
// darkened view and the build label, the title, every item as its widget, and
// the texts some pages add (the graphics heading and driver strings, the
// suspension read-outs, the capability labels, the exit page's lines).
#include "ui/core/menu.h"

namespace rv {

// Draws page over a width x height view, laying it out first so that the
// pointer finds the items where they were drawn. Pages without drawing of
// their own (closed, the console) draw nothing.
void menu_draw(int page, int width, int height, const MenuFacts& f);

// The exit page's lines, title first.
extern const char* const kExitTitleLines[];
extern const int kExitTitleLineCount;

}  // namespace rv
