#pragma once
// Gzip files made in tests: bytes, optionally followed by many zero bytes (a
// file that inflates to far more than it holds). Programs using it link zlib.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rv::test {

inline std::string gzip(const std::string& bytes, size_t extra_zeros = 0) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<char> buf(1 << 16);
  const std::string zeros(1 << 20, '\0');
  auto feed = [&](const char* p, size_t n, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(buf.data(), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(bytes.data(), bytes.size(), Z_NO_FLUSH);
  for (size_t left = extra_zeros; left > 0;) {
    const size_t n = std::min(left, zeros.size());
    feed(zeros.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace rv::test
