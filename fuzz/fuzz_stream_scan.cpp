// stream_scan over untrusted text with the formats our parsers use.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::Stream* s = rv::stream_open_memory(data, size);
  int guard = 0;
  for (;;) {
    int i[4] = {};
    long long ll = 0;
    short h = 0;
    float f = 0;
    double d = 0;
    char word[65], set[65], chars[9];
    int n = 0;
    rv::stream_skip_comments(s);
    int rc = rv::stream_scan(s, " %d %i %x %o", &i[0], &i[1], &i[2], &i[3]);
    rc += rv::stream_scan(s, "%lld %hd %f %lf%n", &ll, &h, &f, &d, &n);
    rc += rv::stream_scan(s, " %64s %64[^\n,] %8c", word, set, chars);
    rc += rv::stream_scan(s, "%*[ \t]%% %*d %64[a-z0-9_-]", set);
    (void)rv::stream_read_int(s);
    if (rv::stream_getc(s) < 0 || ++guard > 100000) break;
    (void)rc;
  }
  rv::stream_close(s);
  return 0;
}
