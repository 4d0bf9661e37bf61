#pragma once
// The title picture: the loading screen's background with its status line, and
// the title view's whole frame. Also holds the interface pictures start-up
// loads for the whole run.
namespace rv {

// The colour start-up clears to, and the loading screen's background while
// the title picture is not there.
constexpr float kStartupClearColour[4] = {0.196078f, 0.6f, 0.8f, 0.0f};

// Loads "!@tach.png", "!@shifter.png", "!@pitboard.png" and "!@title.png" into
// the texture cache (before the first track, so they stay for the run); the
// title picture is remembered for drawing. Pictures that are missing are left
// out: their users fall back.
void interface_pictures_load();
// The textures were deleted (shutdown): the title is not drawn any more.
void interface_pictures_forget();

// Clears the width x height view and draws the title picture whole and
// centred in it (bars above and below, or beside it, where the shapes differ),
// then the status line centred near the bottom (nothing for an empty one).
// Without the renderer's entry points it only clears to the start-up colour.
void title_screen_draw(int width, int height, const char* status);

}  // namespace rv
