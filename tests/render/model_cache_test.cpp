// The model cache over real files: level-of-detail chains, case mismatches,
// generations and purging.
#include "render/model/model_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <string>

#include "files/files.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

const char kTriangle[] = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

std::string gzip(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(in.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class ModelCache : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_LOGFILE", logs.file("log.txt").c_str(), 1);
    log_reset_for_tests();
    set_base_folders({home.path(), data.path()});
  }
  void TearDown() override {
    model_cache_take_stale(true, false);
    index_free();
    log(nullptr);
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
  }
  std::string log_text() {
    log(nullptr);
    return test::TempDir::read(logs.file("log.txt"));
  }
  test::TempDir home, data, logs;
};

TEST(ModelLodFiles, NamesOfTheChain) {
  const char* index[] = {"statue.jm",
                         "statue_lod5.jm",
                         "statue_lod6.jm.gz",
                         "statue_lodx.jm",
                         "statue_lod7.png",
                         "statues_lod5.jm",
                         "STATUE_LOD2.JM",
                         "statue_lod5.jm.gz",
                         "other/statue_lod1.jm",
                         "statue_lod-1.jm.scram",
                         nullptr};
  std::vector<LodFile> files = model_lod_files("@statue.jm", index);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "@statue_lod-1.jm");
  EXPECT_EQ(files[0].level, -1);
  EXPECT_EQ(files[1].name, "@STATUE_LOD2.JM");
  EXPECT_EQ(files[2].name, "@statue_lod5.jm");
  EXPECT_EQ(files[3].name, "@statue_lod6.jm");
  EXPECT_EQ(files[3].level, 6);
  // Folders are part of the base; names outside the data home or without an
  // extension have no chain.
  const char* in_folder[] = {"other/statue_lod1.jm", nullptr};
  EXPECT_EQ(model_lod_files("@other/statue.jm", in_folder).size(), 1u);
  EXPECT_TRUE(model_lod_files("statue.jm", index).empty());
  EXPECT_TRUE(model_lod_files("@statue", index).empty());
  EXPECT_TRUE(model_lod_files("@v1.0/statue", index).empty());
}

TEST_F(ModelCache, LevelOfDetailChainAndChoice) {
  data.write("statue.jm", kTriangle);
  data.write("statue_lod5.jm", kTriangle);
  data.write("statue_lod6.jm.gz", gzip(kTriangle));
  file_index();
  Model* m = model_get("@statue.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->lod_next, nullptr);
  const Model* lod5 = m->lod_next.get();
  ASSERT_NE(lod5->lod_next, nullptr);
  const Model* lod6 = lod5->lod_next.get();
  EXPECT_EQ(lod5->name, "@statue_lod5.jm");
  EXPECT_EQ(lod6->name, "@statue_lod6.jm");
  EXPECT_EQ(m->lod_distance, 0);
  EXPECT_EQ(lod5->lod_distance, 32);
  EXPECT_EQ(lod6->lod_distance, 64);
  EXPECT_EQ(lod6->lod_next, nullptr);
  // The chain belongs to its model, not to the cache.
  EXPECT_EQ(model_cache_size(), 1);

  struct Case {
    float distance, scale, bias;
    const Model* drawn;
  } cases[] = {
      {40, 1, 0, lod5}, {10, 1, 0, m},     {64, 1, 0, lod6},  {31.9f, 1, 0, m}, {20, 2, 0, lod5},
      {0, 1, 32, lod5}, {10, 1, 40, lod5}, {30, 1, 40, lod6}, {1e9f, 0, 0, m},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_choose_lod(m, c.distance, c.scale, c.bias), c.drawn)
        << c.distance << " " << c.scale << " " << c.bias;
}

TEST_F(ModelCache, CaseMismatchReturnsTheCachedModel) {
  data.write("bike.jm", kTriangle);
  Model* a = model_get("@bike.jm");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(model_get("@bike.jm"), a);
  EXPECT_EQ(model_get("@Bike.jm"), a);
  const std::string text = log_text();
  const size_t at = text.find("case mismatch");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("case mismatch", at + 1), std::string::npos);  // only the second request
  EXPECT_NE(text.find("Warning: case mismatch on '@Bike.jm'\n"), std::string::npos);
  EXPECT_EQ(model_cache_size(), 1);
}

TEST_F(ModelCache, MissingAndBadFilesGiveNone) {
  data.write("bad.jm", "JM7\n");
  EXPECT_EQ(model_get("@missing.jm"), nullptr);
  EXPECT_EQ(model_get("@bad.jm"), nullptr);
  EXPECT_EQ(model_cache_size(), 0);
}

TEST_F(ModelCache, PurgeKeepsStartUpAndCurrentModels) {
  for (const char* n : {"a.jm", "b.jm", "c.jm"}) data.write(n, kTriangle);
  const int start = model_generation();
  ASSERT_NE(model_get("@a.jm"), nullptr);  // loaded in the current generation
  model_generation_advance();
  ASSERT_NE(model_get("@b.jm"), nullptr);
  ASSERT_NE(model_get("@c.jm"), nullptr);
  model_generation_advance();
  model_get("@c.jm");  // requested again for the new track
  std::vector<std::unique_ptr<Model>> gone = model_cache_take_stale(false, true);
  ASSERT_EQ(gone.size(), start == 0 ? 1u : 2u);
  EXPECT_EQ(gone[0]->name, "@b.jm");
  EXPECT_NE(log_text().find("deleting model @b.jm\n"), std::string::npos);
  EXPECT_EQ(model_cache_take_stale(true, false).size(), start == 0 ? 2u : 1u);
  EXPECT_EQ(model_cache_size(), 0);
}

}  // namespace
}  // namespace rv
