#include "track/scenery_text.h"

#include <cmath>

namespace rv {

int scan_text(std::string_view text, const char* format, ...) {
  Stream* s = stream_open_memory(text.data(), text.size());
  if (!s) return -1;
  va_list ap;
  va_start(ap, format);
  int n = stream_vscan(s, format, ap);
  va_end(ap);
  stream_close(s);
  return n;
}

RecordScanner::RecordScanner(std::string_view text) : stream_(stream_open_memory(text.data(), text.size())) {}

RecordScanner::~RecordScanner() {
  if (stream_) stream_close(stream_);
}

int RecordScanner::scan(const char* format, ...) {
  if (!stream_) return -1;
  va_list ap;
  va_start(ap, format);
  int n = stream_vscan(stream_, format, ap);
  va_end(ap);
  return n;
}

void RecordScanner::skip_space() {
  if (stream_) stream_scan(stream_, " ");
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // One read of the line buffer: up to and including a newline, at most 1023 bytes.
    size_t end = pos;
    while (end < text.size() && end - pos < size_t(kSceneryNameMax) && text[end] != '\n') ++end;
    const bool newline = end < text.size() && text[end] == '\n' && end - pos < size_t(kSceneryNameMax);
    std::string_view line = text.substr(pos, end - pos);
    pos = newline ? end + 1 : end;
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

bool all_finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace rv
