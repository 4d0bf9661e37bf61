// Archive headers from untrusted bytes: every member must lie inside the data,
// and reading a member through a stream must stay inside it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/archive.h"
#include "files/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::Stream* s = rv::stream_open_memory(data, size);
  std::vector<rv::ArchiveMember> members;
  bool ok = rv::archive_read_header(s, int64_t(size), &members);
  rv::stream_close(s);
  if (!ok) return 0;
  for (const rv::ArchiveMember& m : members) {
    if (m.offset < 0 || m.size < 0 || m.offset > int64_t(size) || m.size > int64_t(size) - m.offset) abort();
    if (m.name.empty()) abort();
  }
  // Members read as gzip or enciphered data must fail or end cleanly.
  if (!members.empty()) {
    const rv::ArchiveMember& m = members[0];
    for (int flags = 0; flags < 4; ++flags) {
      rv::Stream* ms = rv::stream_open_memory(data + m.offset, size_t(m.size), flags);
      if (!ms) continue;
      char buf[512];
      size_t total = 0, n;
      while ((n = rv::stream_read(ms, buf, sizeof buf)) > 0) total += n;
      if (flags == 0 && total != size_t(m.size)) abort();
      rv::stream_close(ms);
    }
  }
  return 0;
}
