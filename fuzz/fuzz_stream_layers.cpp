// The gzip and ".scram" layers of the stream over untrusted bytes: every open
// fails or reads cleanly, deciphered content never outgrows its container, and
// a reader that stops where it wants to pays for no more than it read.
#include <cstdint>
#include <cstdlib>

#include "files/scram.h"
#include "files/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int flags : {int(rv::kStreamGzip), int(rv::kStreamScram), rv::kStreamGzip | rv::kStreamScram}) {
    rv::Stream* s = rv::stream_open_memory(data, size, flags);
    if (!s) continue;
    if (rv::stream_seek(s, 0)) abort();  // neither layer can seek
    char line[64], buf[4096];
    rv::stream_gets(s, line, sizeof line);  // the line may hold NUL bytes: counted by the stream
    size_t total = size_t(rv::stream_tell(s));
    if (total > sizeof line - 1) abort();
    if (rv::stream_peek(s) >= 0 && rv::stream_getc(s) >= 0) ++total;
    // Stop where a bounded reader would: inflation must not run on past it.
    for (size_t n; total < (size_t{1} << 20) && (n = rv::stream_read(s, buf, sizeof buf)) > 0;) total += n;
    if (rv::stream_tell(s) != int64_t(total)) abort();
    if (flags == rv::kStreamScram && total > size - rv::kScramHeaderSize) abort();
    rv::stream_close(s);
  }
  return 0;
}
