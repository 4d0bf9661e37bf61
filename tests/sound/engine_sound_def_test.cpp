#include "sound/engine_sound_def.h"

#include <gtest/gtest.h>

#include <map>

namespace rv {
namespace {

const TableLoader kNoTables = [](const std::string&) -> const SoundTable* { return nullptr; };

TEST(EngineSoundDef, BuiltinsByEngineClass) {
  struct Case {
    const char* engine_class;
    float firings_per_rev, high_torque;
    const char* table;
  } cases[] = {
      {"250f", 0.5f, 2.5f, "default_four_stroke"}, {"450f", 0.5f, 2.5f, "default_four_stroke"},
      {"125", 1.0f, 3.5f, "default_two_stroke"},   {"250", 1.0f, 3.5f, "default_two_stroke"},
      {"50", 1.0f, 1.5f, "default_two_stroke"},    {nullptr, 1.0f, 3.5f, "default_two_stroke"},
  };
  for (const Case& c : cases) {
    const EngineSoundDef& d = builtin_for_class(c.engine_class);
    SCOPED_TRACE(c.engine_class ? c.engine_class : "none");
    EXPECT_EQ(d.firings_per_rev, c.firings_per_rev);
    EXPECT_EQ(d.high_torque, c.high_torque);
    ASSERT_NE(d.table, nullptr);
    EXPECT_EQ(d.table->name, c.table);
    EXPECT_EQ(d.table->rows, 1);
    EXPECT_EQ(d.table->cols, 2);
    EXPECT_EQ(d.min_rpm, 1000);
  }
  // Column 0 plays the cycle at a quarter of column 1.
  const SoundTable& t = *builtin_four_stroke().table;
  const SampleData& quiet = *t.cell(0, 0).samples;
  const SampleData& full = *t.cell(0, 1).samples;
  ASSERT_EQ(full.size(), 1024u);
  EXPECT_FLOAT_EQ(quiet[10], full[10] * 0.25f);
  EXPECT_EQ(t.cell(0, 1).col_load, 1.0f);
}

TEST(EngineSoundDef, FilesToTryForABike) {
  using V = std::vector<std::string>;
  EXPECT_EQ(braap_candidates("bikes/yz250f-red.png", "250f"),
            (V{"bikes/yz250f-red.braap", "bikes/yz250f.braap", "@default250f.braap"}));
  EXPECT_EQ(braap_candidates("@cr125.png", "125"), (V{"@cr125.braap", "@default125.braap"}));
  EXPECT_EQ(braap_candidates(nullptr, "450f"), (V{"@default450f.braap"}));
  EXPECT_EQ(braap_candidates("a.b/c-d", "50"), (V{"a.b/c.braap", "@default50.braap"}));  // dots of folders
  EXPECT_EQ(braap_candidates("", "350"), V{});  // a class without a file keeps its built-in
}

TEST(EngineSoundDef, PipeTapsSpreadFromTheLengthDown) {
  std::array<PipeTap, kPipeTaps> taps{};
  pipe_taps(taps, 5.0f, 0.918207f, -0.85f, 0, 15);
  EXPECT_EQ(taps[0].delay, int(5.0 * 2 * 44100 / 1140.63));
  EXPECT_EQ(taps[15].delay, int((5.0 - 0.918207) * 2 * 44100 / 1140.63));
  for (const PipeTap& t : taps) EXPECT_FLOAT_EQ(t.gain, -0.85f / 16);
  for (int i = 1; i < kPipeTaps; ++i) EXPECT_LE(taps[size_t(i)].delay, taps[size_t(i - 1)].delay);

  std::array<PipeTap, kPipeTaps> one{};
  pipe_taps(one, 1.0f, 1.0f, -0.5f, 5, 2);  // last below first: only the first tap
  for (int i = 0; i < kPipeTaps; ++i) EXPECT_EQ(one[size_t(i)].gain, i == 5 ? -0.5f : 0.0f) << i;
  EXPECT_EQ(one[5].delay, int(2 * 44100 / 1140.63));

  pipe_taps(one, -3, 1, 1, 0, 0);  // a pipe shorter than a sample is one sample long
  EXPECT_EQ(one[0].delay, 1);
  pipe_taps(one, 1e6f, 1, 1, 99, 99);  // longer than the history: clamped, tap clamped to 15
  EXPECT_EQ(one[15].delay, kMaxPipeDelay);
}

TEST(EngineSoundDef, DefinitionLines) {
  EngineSoundDef d = builtin_two_stroke();
  EXPECT_TRUE(engine_sound_def_line(d, "minrpm 1500", kNoTables));
  EXPECT_TRUE(engine_sound_def_line(d, "  lowtorque -2 # comment", kNoTables));
  EXPECT_TRUE(engine_sound_def_line(d, "hightorque\t6", kNoTables));
  EXPECT_EQ(d.min_rpm, 1500);
  EXPECT_EQ(d.low_torque, -2);
  EXPECT_EQ(d.high_torque, 6);

  EXPECT_TRUE(engine_sound_def_line(d, "bias -200 0 200", kNoTables));
  EXPECT_EQ(d.bias, (std::vector<float>{-200, 0, 200}));
  EXPECT_TRUE(engine_sound_def_line(d, "scale 1 1.1 x 5", kNoTables));  // stops at the first non-number
  EXPECT_EQ(d.scale, (std::vector<float>{1, 1.1f}));
  EXPECT_TRUE(engine_sound_def_line(d, "bias", kNoTables));
  EXPECT_EQ(d.bias, std::vector<float>{0});
  EXPECT_TRUE(engine_sound_def_line(d, "scale", kNoTables));
  EXPECT_EQ(d.scale, std::vector<float>{1});

  const EngineSoundDef before = d;
  for (const char* ignored : {"# only a comment", "", "minrpm", "minrpm abc", "minrpm nan", "lowtorque inf",
                              "pipes 3", "minrpmx 5", "soundtable   "}) {
    EXPECT_FALSE(engine_sound_def_line(d, ignored, kNoTables)) << ignored;
    EXPECT_EQ(d.min_rpm, before.min_rpm) << ignored;
  }

  // "pipe 3" leaves out spread, gain and taps: the defaults fill in.
  EngineSoundDef p = builtin_two_stroke();
  EXPECT_TRUE(engine_sound_def_line(p, "pipe 3", kNoTables));
  std::array<PipeTap, kPipeTaps> expected{};
  pipe_taps(expected, 3, 0.918207f, -0.85f, 0, 15);
  for (int i = 0; i < kPipeTaps; ++i) {
    EXPECT_EQ(p.taps[size_t(i)].delay, expected[size_t(i)].delay);
    EXPECT_EQ(p.taps[size_t(i)].gain, expected[size_t(i)].gain);
  }
}

TEST(EngineSoundDef, SoundTableLineLoadsOrKeepsTheOldTable) {
  SoundTable other;
  other.name = "other";
  std::vector<std::string> asked;
  const TableLoader loader = [&](const std::string& path) -> const SoundTable* {
    asked.push_back(path);
    return path == "@sounds/other.soundtable" ? &other : nullptr;
  };
  EngineSoundDef d = builtin_two_stroke();
  EXPECT_TRUE(engine_sound_def_line(d, "soundtable  @sounds/other.soundtable  ", loader));
  EXPECT_EQ(d.table, &other);
  EXPECT_TRUE(engine_sound_def_line(d, "soundtable missing", loader));
  EXPECT_EQ(d.table, &other);  // reported, and the table stays
  EXPECT_EQ(asked, (std::vector<std::string>{"@sounds/other.soundtable", "missing"}));
}

TEST(EngineSoundDef, AFileHasNoPipeUnlessItSaysSo) {
  EngineSoundDef d = builtin_four_stroke();
  engine_sound_def_read(d, "minrpm 1200\nhightorque 9\n", kNoTables);
  for (const PipeTap& t : d.taps) EXPECT_EQ(t.gain, 0);
  EXPECT_EQ(d.min_rpm, 1200);
  EXPECT_EQ(d.firings_per_rev, 0.5f);  // the class's built-in underneath

  // Several pipe lines share the sixteen taps.
  engine_sound_def_read(d, "pipe 2 0.5 -0.4 0 7\r\npipe 4 1 -0.4 8 15\n", kNoTables);
  EXPECT_EQ(d.taps[0].delay, int(2.0 * 2 * 44100 / 1140.63));
  EXPECT_EQ(d.taps[8].delay, int(4.0 * 2 * 44100 / 1140.63));
  EXPECT_FLOAT_EQ(d.taps[3].gain, -0.05f);
}

class SoundTableParse : public ::testing::Test {
 protected:
  std::map<std::string, std::shared_ptr<const SampleData>> files = {
      {"a.raw", std::make_shared<const SampleData>(SampleData(400, 0.5f))},
      {"b.raw", std::make_shared<const SampleData>(SampleData(300, -0.25f))},
      {"empty.raw", std::make_shared<const SampleData>()},
  };
  SampleLoader loader = [this](const std::string& p) -> std::shared_ptr<const SampleData> {
    auto it = files.find(p);
    return it == files.end() ? nullptr : it->second;
  };
};

TEST_F(SoundTableParse, ReadsRowsColumnsAndCells) {
  const auto t = sound_table_parse(
      "SOUNDTABLE 2 2\n2000 8000\n0 1\n"
      "-1 4 a.raw\n"
      "3 5 -2 -1 4.9 b.raw\n"  // remap entries reduced modulo the cycle count
      "-1 1 a.raw\n"
      "0 -1 2 b.raw\n",
      "t", loader);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->cols, 2);
  EXPECT_EQ(t->cell(1, 0).row_rpm, 8000);
  EXPECT_EQ(t->cell(1, 1).col_load, 1);
  EXPECT_EQ(t->cell(0, 0).cycles, 4);
  EXPECT_EQ(t->cell(0, 1).cycles, 4);
  EXPECT_EQ(t->cell(0, 1).remap, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(t->cell(0, 1).samples->size(), 300u);
  EXPECT_EQ(t->cell(1, 1).remap, std::vector<int>{0});
}

TEST_F(SoundTableParse, RefusesWhatCannotBePlayed) {
  const char* bad[] = {
      "",
      "SOUNDTABLES 1 1\n0\n0\n-1 1 a.raw\n",
      "SOUNDTABLE 0 1\n\n0\n",  // no rows
      "SOUNDTABLE 1 0\n0\n\n",  // no columns
      "SOUNDTABLE 100000 100000\n",
      "SOUNDTABLE 1 1\nfast\n0\n-1 1 a.raw\n",
      "SOUNDTABLE 1 1\n0\n0\n1 2\n",             // remap list never ended
      "SOUNDTABLE 1 1\n0\n0\n1 x -1 1 a.raw\n",  // a remap entry that is not a number
      "SOUNDTABLE 1 1\n0\n0\n-1 0 a.raw\n",      // no cycles
      "SOUNDTABLE 1 1\n0\n0\n-1 -3 a.raw\n",
      "SOUNDTABLE 1 1\n0\n0\n-1 2 missing.raw\n",
      "SOUNDTABLE 1 1\n0\n0\n-1 2 empty.raw\n",  // no samples
      "SOUNDTABLE 1 1\n0\n0\n-1 2\n",
      "SOUNDTABLE 1 2\n0\n0 1\n-1 2 a.raw\n",  // a cell missing
  };
  for (const char* text : bad) EXPECT_EQ(sound_table_parse(text, "t", loader), nullptr) << text;
}

TEST(EngineSoundDef, RawSamplesAreSixteenBitLittleEndian) {
  const std::string raw("\x00\x40\x00\xC0\xFF\x7F\x01", 7);  // odd trailing byte dropped
  const SampleData s = samples_from_raw16(raw);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], 0.5f);
  EXPECT_EQ(s[1], -0.5f);
  EXPECT_FLOAT_EQ(s[2], 32767.0f / 32768);
}

}  // namespace
}  // namespace rv
