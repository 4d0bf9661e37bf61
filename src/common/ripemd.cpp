#include "common/ripemd.h"

namespace rv {

void Ripemd160::update(const void* data, size_t size) {
  // nettle takes size_t lengths; feed in bounded pieces anyway so that no
  // platform's length type can truncate a huge buffer.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    size_t n = size > (size_t(1) << 30) ? (size_t(1) << 30) : size;
    ripemd160_update(&ctx_, n, p);
    p += n;
    size -= n;
  }
}

Ripemd160Digest Ripemd160::finish() {
  Ripemd160Digest out;
  ripemd160_digest(&ctx_, out.size(), out.data());
  return out;
}

Ripemd160Digest ripemd160(const void* data, size_t size) {
  Ripemd160 h;
  h.update(data, size);
  return h.finish();
}

std::string ripemd160_hex(const Ripemd160Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(40);
  for (uint8_t b : digest) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

}  // namespace rv
