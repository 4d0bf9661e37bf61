#pragma once
// RIPEMD-160 digests (nettle underneath): track hashes, height digests, the
// collision-shape check and the client's password word all use this one helper.
#include <nettle/ripemd160.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rv {

using Ripemd160Digest = std::array<uint8_t, 20>;

// Incremental digest for data that arrives in pieces.
class Ripemd160 {
 public:
  Ripemd160() { ripemd160_init(&ctx_); }
  void update(const void* data, size_t size);
  // The digest of everything so far; the hasher starts over afterwards.
  Ripemd160Digest finish();

 private:
  ripemd160_ctx ctx_;
};

Ripemd160Digest ripemd160(const void* data, size_t size);
inline Ripemd160Digest ripemd160(const std::string& bytes) {
  return ripemd160(bytes.data(), bytes.size());
}
// Forty lower-case hex digits.
std::string ripemd160_hex(const Ripemd160Digest& digest);

}  // namespace rv
