#include "files/scram.h"

#include <nettle/hkdf.h>
#include <nettle/hmac.h>
#include <sys/random.h>

#include <cstring>

namespace rv {
namespace {

constexpr uint8_t kMagic[8] = {'R', 'V', 'S', 'C', 'R', 'A', 'M', 0};

// The built-in secret behind key identifier 1. It only keeps casual eyes off
// shipped data; anyone with the program can read the files.
constexpr uint8_t kBuiltInSecret[32] = {0x52, 0x75, 0x74, 0x76, 0x61, 0x6e, 0x65, 0x20, 0x64, 0x69, 0x72,
                                        0x74, 0x20, 0x72, 0x75, 0x74, 0x73, 0x9e, 0x37, 0x79, 0xb9, 0x7f,
                                        0x4a, 0x7c, 0x15, 0xf3, 0x9c, 0xc0, 0x60, 0x5c, 0xed, 0xc8};

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void next_block(ScramCipher* c) {
  aes256_encrypt(&c->aes, 16, c->keystream, c->counter);
  for (int i = 15; i >= 0; --i)
    if (++c->counter[i] != 0) break;
  c->used = 0;
}

}  // namespace

bool scram_parse_header(const uint8_t bytes[kScramHeaderSize], ScramHeader* out) {
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  out->version = get_u32(bytes + 8);
  out->key_id = get_u32(bytes + 12);
  out->length = get_u64(bytes + 16);
  std::memcpy(out->nonce, bytes + 24, 16);
  return out->version == kScramVersion && out->key_id == kScramKeyBuiltIn;
}

void scram_write_header(const ScramHeader& h, uint8_t bytes[kScramHeaderSize]) {
  std::memset(bytes, 0, kScramHeaderSize);
  std::memcpy(bytes, kMagic, sizeof kMagic);
  put_u32(bytes + 8, h.version);
  put_u32(bytes + 12, h.key_id);
  put_u64(bytes + 16, h.length);
  std::memcpy(bytes + 24, h.nonce, 16);
}

bool scram_cipher_init(ScramCipher* c, const ScramHeader& h) {
  if (h.key_id != kScramKeyBuiltIn) return false;
  uint8_t prk[SHA256_DIGEST_SIZE];
  uint8_t key[AES256_KEY_SIZE];
  // HKDF info: a 16-byte label, then the key identifier.
  uint8_t info[20];
  std::memcpy(info, "rutvane scram v1", 16);
  put_u32(info + 16, h.key_id);
  hmac_sha256_ctx mac;
  hmac_sha256_set_key(&mac, sizeof h.nonce, h.nonce);
  hkdf_extract(&mac, (nettle_hash_update_func*)hmac_sha256_update,
               (nettle_hash_digest_func*)hmac_sha256_digest, SHA256_DIGEST_SIZE, sizeof kBuiltInSecret,
               kBuiltInSecret, prk);
  hmac_sha256_set_key(&mac, sizeof prk, prk);
  hkdf_expand(&mac, (nettle_hash_update_func*)hmac_sha256_update,
              (nettle_hash_digest_func*)hmac_sha256_digest, SHA256_DIGEST_SIZE, sizeof info, info, sizeof key,
              key);
  aes256_set_encrypt_key(&c->aes, key);
  std::memset(c->counter, 0, sizeof c->counter);
  c->used = 16;
  return true;
}

void scram_cipher_apply(ScramCipher* c, uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (c->used == 16) next_block(c);
    data[i] ^= c->keystream[c->used++];
  }
}

std::string scram_encode(const void* plain, size_t size, const uint8_t nonce[16]) {
  if (size > std::string().max_size() - kScramHeaderSize) return {};
  ScramHeader h;
  h.length = size;
  std::memcpy(h.nonce, nonce, 16);
  std::string out(kScramHeaderSize + size, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  scram_write_header(h, p);
  std::memcpy(p + kScramHeaderSize, plain, size);
  ScramCipher c;
  scram_cipher_init(&c, h);
  scram_cipher_apply(&c, p + kScramHeaderSize, size);
  return out;
}

bool scram_random_nonce(uint8_t nonce[16]) {
  size_t got = 0;
  while (got < 16) {
    ssize_t n = getrandom(nonce + got, 16 - got, 0);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

}  // namespace rv
