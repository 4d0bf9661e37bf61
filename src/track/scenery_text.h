#pragma once
// Reading helpers shared by the scenery files: formatted scanning over a piece
// of text or along a whole file, and the file's lines as a line reader with a
// 1024-byte buffer sees them.
#include <cstdarg>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "files/stream.h"

namespace rv {

// Longest name field of the scenery files ("%1023s").
constexpr int kSceneryNameMax = 1023;

// stream_scan over text: the values assigned, or -1 when text ended first.
int scan_text(std::string_view text, const char* format, ...);

// Formatted scanning that carries on from where the last record ended.
class RecordScanner {
 public:
  explicit RecordScanner(std::string_view text);
  ~RecordScanner();
  RecordScanner(const RecordScanner&) = delete;
  RecordScanner& operator=(const RecordScanner&) = delete;
  int scan(const char* format, ...);
  // Skips white space (before a first record that starts a format with a
  // literal character).
  void skip_space();

 private:
  Stream* stream_;
};

// The lines of text, each at most 1023 bytes: a longer line goes on as the next
// one, as it would through a 1024-byte line buffer. Line ends, carriage returns
// and anything after a NUL byte are not part of a line.
std::vector<std::string_view> text_lines(std::string_view text);

// Every value is a finite number.
bool all_finite(std::initializer_list<float> values);

}  // namespace rv
