#include "common/ripemd.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(Ripemd160, PublishedVectors) {
  struct Case {
    std::string in, hex;
  } cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const Case& c : cases) EXPECT_EQ(ripemd160_hex(ripemd160(c.in)), c.hex) << c.in.size();
}

TEST(Ripemd160, PiecesGiveTheSameDigestAndFinishRestarts) {
  std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Ripemd160 h;
  for (char c : text) h.update(&c, 1);
  EXPECT_EQ(ripemd160_hex(h.finish()), "12a053384a9c0c88e405a06c27dcf49ada62eb2b");
  EXPECT_EQ(ripemd160_hex(h.finish()), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
}

}  // namespace
}  // namespace rv
