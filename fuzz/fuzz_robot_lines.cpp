// Robot lines files from untrusted bytes: whatever the file holds, the lines
// it leaves are ones the writer writes and the reader keeps again, and
// planning and pruning over them stay inside their segments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "race/robot_lines.h"
#include "sys/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The store is sized by the track: take the count the header claims when it
  // is one a track could have, so that the lines get read.
  int segments = 27;
  if (std::sscanf(text.c_str(), "ct03 %d", &segments) != 1 || segments < 1 || segments > 512) segments = 27;
  rv::LineStore store = rv::make_line_store(segments, segments / 2);
  const rv::LinesFileReport report = rv::parse_lines(text, store);
  if (report.lines_read != store.total_lines()) abort();

  // Every line the writer writes, the reader keeps.
  rv::LineStore again = rv::make_line_store(segments, segments / 2);
  rv::parse_lines(rv::format_lines(store), again);
  for (int s = 0; s < store.segment_count(); ++s)
    if (again.line_count(s) != store.line_count(s)) abort();

  rv::update_links(store);
  rv::compute_plans(store);
  for (const std::vector<int>& plan : store.plans)
    for (int slot : plan)
      if (slot < -1 || slot >= rv::kLineSlots) abort();
  rv::prune_lines(store);
  return 0;
}
