// The pictures come out byte for byte the same on every run: the archive the
// build wrote in its own process equals a fresh generation here (which runs its
// jobs on two threads in whatever order they finish).
#include <gtest/gtest.h>

#include <map>

#include "files/archive.h"
#include "files/stream.h"
#include "pictures.h"

namespace rv {
namespace {

TEST(GeneratedPicturesSlow, GenerationIsDeterministic) {
  const std::string archive = std::string(RV_BINARY_DIR) + "/bin/zzzz.saf";
  std::vector<ArchiveMember> members;
  ASSERT_TRUE(archive_read(archive.c_str(), &members));
  std::map<std::string, ArchiveMember> by_name;
  for (const ArchiveMember& m : members) by_name[m.name] = m;

  std::vector<datagen::Picture> pictures;
  std::string error;
  ASSERT_TRUE(datagen::default_pictures(&pictures, &error)) << error;
  for (const datagen::Picture& p : pictures) {
    auto it = by_name.find(p.name);
    ASSERT_NE(it, by_name.end()) << p.name;
    std::string stored(size_t(it->second.size), '\0');
    Stream* s = stream_open_file(archive.c_str(), it->second.offset, it->second.size, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_read(s, stored.data(), stored.size()), stored.size());
    stream_close(s);
    EXPECT_TRUE(stored == p.bytes) << p.name << " differs from the build's copy";
  }
}

}  // namespace
}  // namespace rv
