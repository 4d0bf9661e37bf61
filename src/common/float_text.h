#pragma once
// Numbers written into text files that the program reads back.
#include <string>

namespace rv {

// v with six decimals ("%f") when that reads back as the same float, otherwise
// with as many more decimals as it takes: a value the files' readers accepted
// must survive their writers.
std::string float_text(float v);

}  // namespace rv
