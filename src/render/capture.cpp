#include "render/capture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/gl.h"
#include "render/core/screenshot.h"
#include "render/textures.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

bool g_pending = false;

}  // namespace

void screenshot_request() {
  g_pending = true;
}

bool screenshot_pending() {
  return g_pending;
}

void screenshot_after_draw(int width, int height, int* counter) {
  if (!g_pending) return;
  g_pending = false;
  if (*counter <= 0) *counter = screenshot_first_number(file_index());
  const std::vector<uint8_t> rgb = gl_read_rgb(width, height);
  const std::string file = screenshot_file_name(*counter);
  if (rgb.empty() || !png_write_rgb(("@" + file).c_str(), rgb.data(), width, height)) {
    show_messagef("Can't save \"%s\"", file.c_str());
    return;
  }
  ++*counter;
  show_messagef("Saved \"%s\"", file.c_str());
}

bool video_frame_write(std::FILE* out, int width, int height) {
  const std::vector<uint8_t> rgb = gl_read_rgb(width, height);
  if (rgb.empty()) return false;
  if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
  if (std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size()) return false;
  return std::fflush(out) == 0;
}

void capture_reset() {
  g_pending = false;
}

}  // namespace rv
