#pragma once
// Enciphered game files (".scram"): a 64-byte header, then the content under
// AES-256 in counter mode. The key comes from a built-in secret and the file's
// random nonce through HKDF-SHA256, so every file has its own key.
//
// Header (integers little-endian):
//   0  magic "RVSCRAM" and a 0 byte
//   8  u32 version (1)
//  12  u32 key identifier (1: the built-in secret)
//  16  u64 content length in bytes
//  24  16-byte nonce (HKDF salt)
//  40  24 reserved bytes, written as zero
// The counter block starts at zero for every file.
#include <nettle/aes.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace rv {

constexpr size_t kScramHeaderSize = 64;
constexpr uint32_t kScramVersion = 1;
constexpr uint32_t kScramKeyBuiltIn = 1;

struct ScramHeader {
  uint32_t version = kScramVersion;
  uint32_t key_id = kScramKeyBuiltIn;
  uint64_t length = 0;
  uint8_t nonce[16] = {};
};

// False unless the magic, version and key identifier are ones we know.
bool scram_parse_header(const uint8_t bytes[kScramHeaderSize], ScramHeader* out);
void scram_write_header(const ScramHeader& header, uint8_t bytes[kScramHeaderSize]);

// Counter-mode keystream; apply() enciphers and deciphers alike.
struct ScramCipher {
  aes256_ctx aes;
  uint8_t counter[16];
  uint8_t keystream[16];
  unsigned used = 16;  // bytes of keystream already spent
};
bool scram_cipher_init(ScramCipher* cipher, const ScramHeader& header);
void scram_cipher_apply(ScramCipher* cipher, uint8_t* data, size_t size);

// A whole ".scram" file for plain bytes with the given nonce.
std::string scram_encode(const void* plain, size_t size, const uint8_t nonce[16]);
// Sixteen bytes from the system's random source; false when it fails.
bool scram_random_nonce(uint8_t nonce[16]);

}  // namespace rv
