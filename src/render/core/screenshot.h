#pragma once
// Screenshot file names: the numbering continues after the largest
// "screenshot<number>" found among the game files.
#include <string>

namespace rv {

// The number the first screenshot of a run gets: one more than the largest
// number N of the names that start with "screenshot" followed by N (0 when
// none). names is null-terminated.
int screenshot_first_number(const char* const* names);
// "screenshot%03d.png".
std::string screenshot_file_name(int number);

}  // namespace rv
