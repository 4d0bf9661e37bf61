#pragma once
// The frame as a picture: screenshots (the screenshot key) and video frames
// (--record-video), both read back from the frame being drawn.
#include <cstdio>

namespace rv {

// The screenshot key: the next drawn frame is saved once drawing ends.
void screenshot_request();
bool screenshot_pending();
// At the end of drawing a frame, before it is presented: saves a requested
// screenshot as the next "screenshot%03d.png" in the home folder and shows
// "Saved \"screenshot%03d.png\"". *counter is the run's screenshot number (0:
// the file index is scanned for the first one).
void screenshot_after_draw(int width, int height, int* counter);

// Writes the frame as a binary PPM ("P6\n%d %d\n255\n" and the rows top to
// bottom); false when the frame cannot be read or the stream fails.
bool video_frame_write(std::FILE* out, int width, int height);

// Forgets a pending request (tests).
void capture_reset();

}  // namespace rv
