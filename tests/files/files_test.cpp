#include "files/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "files/archive.h"
#include "files/scram.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

std::string read_stream(Stream* s) {
  std::string out;
  char buf[777];  // odd size: reads cross the stream's own buffers
  size_t n;
  while ((n = stream_read(s, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

// Raw deflate data of text.
std::string deflate_raw(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = unsigned(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = unsigned(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A gzip file of text with the optional header fields the flags ask for.
std::string gzip(const std::string& text, int flags = 0) {
  std::string g = {31, char(139), 8, char(flags), 1, 2, 3, 4, 0, 3};
  if (flags & 4)
    g += std::string(
        "\x05\x00"
        "extra",
        7);
  if (flags & 8) g += std::string("name.txt", 9);
  if (flags & 16) g += std::string("a comment", 10);
  if (flags & 2) g += "\x12\x34";
  g += deflate_raw(text);
  g += std::string(8, '\0');  // trailer: not checked
  return g;
}

std::string scram(const std::string& text) {
  uint8_t nonce[16];
  EXPECT_TRUE(scram_random_nonce(nonce));
  return scram_encode(text.data(), text.size(), nonce);
}

std::string pseudo_text(size_t n) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245 + 12345;
    s += char('a' + (x >> 16) % 26);
    if ((x >> 8) % 11 == 0) s += '\n';
  }
  return s;
}

// An archive of (name, bytes) members, built by hand so that the test does not
// trust the writer it checks.
std::string archive_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string header, body;
  for (const auto& [name, bytes] : members) {
    header += std::to_string(bytes.size()) + " " + name + "\n";
    body += bytes;
  }
  return header + "-\n" + body;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { set_base_folders({home.path(), prog.path()}); }
  void TearDown() override { index_free(); }

  std::string read_name(const char* name) {
    Stream* s = stream_open(name, "rb");
    if (!s) return "<none>";
    std::string out = read_stream(s);
    stream_close(s);
    return out;
  }

  test::TempDir home, prog;
};

TEST_F(FilesTest, ArchiveExampleOffsetsAndMemberLimits) {
  std::string bytes = "5 a.txt\n12 dir/b.txt\n-\nAAAAABBBBBBBBBBBBtrailing bytes";
  std::string path = prog.write("data.saf", bytes);
  std::vector<ArchiveMember> m;
  ASSERT_TRUE(archive_read(path.c_str(), &m));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "a.txt");
  EXPECT_EQ(m[0].offset, 23);
  EXPECT_EQ(m[0].size, 5);
  EXPECT_EQ(m[1].name, "dir/b.txt");
  EXPECT_EQ(m[1].offset, 28);
  EXPECT_EQ(m[1].size, 12);

  file_index();
  EXPECT_EQ(read_name("@a.txt"), "AAAAA");
  Stream* s = stream_open("@dir/b.txt", "rb");
  ASSERT_NE(s, nullptr);
  char buf[64];
  EXPECT_EQ(stream_read(s, buf, sizeof buf), 12u);  // stops at the member's end
  EXPECT_TRUE(stream_seek(s, 11));
  EXPECT_EQ(stream_getc(s), 'B');
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_FALSE(stream_seek(s, 12));
  EXPECT_FALSE(stream_seek(s, -1));
  stream_close(s);

  char text[20];
  int pos = index_find("dir/b.txt");
  index_describe(pos, text, sizeof text);
  EXPECT_EQ(text, ("dir/b.txt -> " + path).substr(0, sizeof text - 1));  // cut to the buffer
}

TEST_F(FilesTest, ArchiveWriterRoundTrips) {
  std::string path = home.file("w.saf");
  ASSERT_TRUE(
      archive_write(path.c_str(), {{"x.txt", "hello"}, {"d/y.bin", std::string("\0\n1", 3)}, {"e", ""}}));
  EXPECT_EQ(test::TempDir::read(path), "5 x.txt\n3 d/y.bin\n0 e\n-\nhello" + std::string("\0\n1", 3));
  std::string header;
  EXPECT_FALSE(archive_header({{"", 0, 1}}, &header));
  EXPECT_FALSE(archive_header({{"bad\nname", 0, 1}}, &header));
  EXPECT_FALSE(archive_header({{std::string(1021, 'n'), 0, 1}}, &header));
}

TEST_F(FilesTest, MalformedArchivesDropOnlyTheirOwnEntries) {
  std::string long_name(1020, 'n');  // "1 " + name + "\n" = 1023 bytes: the longest line
  struct Case {
    const char* what;
    std::string bytes;
    bool good;
  } cases[] = {
      {"longest line", "1 " + long_name + "\n-\nX", true},
      {"zero with a sign", "-0 z1\n+0 z2\n-\n", true},
      {"runs of slashes", "1 d//e///f\n-\nX", true},
      {"line too long", "1 " + long_name + "n\n-\nX", false},
      {"no final newline", "1 a\n-", false},
      {"ends before the end line", "1 a\n", false},
      {"not a number", "x a\n-\n", false},
      {"negative size", "-5 a\n-\nXXXXX", false},
      {"overflowing size", "99999999999999999999999 a\n-\n", false},
      {"member past the end", "100 a\n-\nXXXXX", false},
      {"second member past the end", "2 a\n4 b\n-\nXXXXX", false},
      {"empty name", "1 \n-\nX", false},
      {"no separator", "1\n-\nX", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = home.write("t.saf", c.bytes);
    std::vector<ArchiveMember> m;
    EXPECT_EQ(archive_read(path.c_str(), &m), c.good);
    if (c.good && !m.empty() && m[0].name[0] == 'd') {
      EXPECT_EQ(m[0].name, "d/e/f");
    }
    if (!c.good) {
      EXPECT_TRUE(m.empty());
    }
  }

  home.write("a_bad.saf", "3 bad.txt\n1 x");  // last line without its newline
  home.write("b_bad.saf", "500 bad2.txt\n-\nabc");
  prog.write("good.saf", archive_bytes({{"good.txt", "fine"}}));
  setenv("VEXO_LOGFILE", prog.file("log.txt").c_str(), 1);
  log_reset_for_tests();
  file_index();
  EXPECT_FALSE(index_has("bad.txt"));
  EXPECT_FALSE(index_has("bad2.txt"));
  EXPECT_TRUE(index_has("a_bad.saf"));  // still a loose file
  EXPECT_EQ(read_name("@good.txt"), "fine");
  // Skipped without a message, but the log says which archive and why: a
  // damaged data archive must be traceable.
  log(nullptr);
  unsetenv("VEXO_LOGFILE");
  log_reset_for_tests();
  const std::string logged = test::TempDir::read(prog.file("log.txt"));
  EXPECT_NE(
      logged.find("Archive " + home.file("a_bad.saf") + " refused: header ends before its \"-\" line\n"),
      std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Archive " + home.file("b_bad.saf") + " refused: member larger than the archive\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("good.saf"), std::string::npos) << logged;
}

TEST_F(FilesTest, PrecedenceOfFoldersArchivesAndVariants) {
  home.write("font.png", "home font");
  prog.write("a.saf", archive_bytes({{"font.png", "a font"},
                                     {"only.png", "a only"},
                                     {"x.png.gz", gzip("x gz")},
                                     {"x.png", "x plain"},
                                     {"y.png", "y from archive"},
                                     {"sub/case.txt", "member"}}));
  prog.write("b.saf", archive_bytes({{"only.png", "b only"}, {"font.png", "b font"}}));
  home.write("y.png.gz", gzip("y gz from home"));
  prog.write("both.txt", "program folder");
  home.write("both.txt", "home folder");
  prog.write("loose.txt", "loose in program folder");
  prog.write("c.saf", archive_bytes({{"loose.txt", "archive"}}));
  file_index();
  EXPECT_EQ(read_name("@font.png"), "home font");
  EXPECT_EQ(read_name("@only.png"), "a only");
  EXPECT_EQ(read_name("@x.png"), "x plain");
  EXPECT_EQ(read_name("@y.png"), "y gz from home");
  EXPECT_EQ(read_name("@both.txt"), "home folder");
  EXPECT_EQ(read_name("@loose.txt"), "loose in program folder");
  EXPECT_EQ(read_name("@SUB/Case.TXT"), "member");
  EXPECT_EQ(read_name("@missing.txt"), "<none>");

  // The file list: sorted case-insensitively, each name once.
  std::vector<std::string> names;
  for (const char* const* n = file_index(); *n; ++n) names.push_back(*n);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(std::count(names.begin(), names.end(), "font.png"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "only.png"), 1);
}

TEST_F(FilesTest, BeforeTheIndexOnlyBaseFoldersAnswer) {
  prog.write("z.saf", archive_bytes({{"member.txt", "m"}}));
  EXPECT_EQ(read_name("@member.txt"), "<none>");
  EXPECT_EQ(index_find("member.txt"), -1);
  file_index();
  EXPECT_EQ(read_name("@member.txt"), "m");
}

TEST_F(FilesTest, GzipHeadersWithEveryFlag) {
  std::string text = pseudo_text(100000);  // several input and output buffers
  for (int flags = 0; flags < 32; ++flags) {
    SCOPED_TRACE(flags);
    std::string g = gzip(text, flags);
    Stream* s = stream_open_memory(g.data(), g.size(), kStreamGzip);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(stream_seek(s, 0));
    EXPECT_EQ(read_stream(s), text);
    stream_close(s);
    // Every cut inside the header fails the open.
    size_t header = g.size() - deflate_raw(text).size() - 8;
    for (size_t cut = 0; cut < header; ++cut) {
      Stream* t = stream_open_memory(g.data(), cut, kStreamGzip);
      EXPECT_EQ(t, nullptr) << cut;
      if (t) stream_close(t);
    }
  }
  std::string bad = gzip("x");
  bad[2] = 7;  // not deflate
  EXPECT_EQ(stream_open_memory(bad.data(), bad.size(), kStreamGzip), nullptr);

  // As a file and as an archive member followed by other bytes.
  home.write("g.txt.gz", gzip(text, 31));
  EXPECT_EQ(read_name("@g.txt"), text);
  prog.write("m.saf", archive_bytes({{"m.txt.gz", gzip("member text", 8)}, {"after", "zzzz"}}));
  file_index();
  EXPECT_EQ(read_name("@m.txt"), "member text");
}

TEST_F(FilesTest, ScramRoundTripAndVariants) {
  std::string text = pseudo_text(5000);
  home.write("s.txt.scram", scram(text));
  Stream* s = stream_open("@s.txt", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(stream_is_scrambled(s));
  EXPECT_FALSE(stream_seek(s, 1));
  EXPECT_EQ(read_stream(s), text);
  stream_close(s);

  prog.write("e.saf", archive_bytes({{"gs.txt.gz.scram", scram(gzip(text, 8))}, {"tail", "xyz"}}));
  home.write("p.png", "plain");
  home.write("p.png.scram", scram("enciphered"));
  file_index();
  EXPECT_EQ(read_name("@gs.txt"), text);
  EXPECT_EQ(read_name("@p.png"), "plain");
  // Asked for by its full name, an enciphered file reads as its stored bytes.
  EXPECT_EQ(read_name("@p.png.scram"), test::TempDir::read(home.file("p.png.scram")));

  // Two encodings of the same text differ (fresh nonce) yet read the same.
  EXPECT_NE(scram(text), scram(text));

  home.write("short.txt.scram", std::string(63, 'x'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_name("@short.txt"), "<none>");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("fread error: "), std::string::npos);
  std::string wrong = scram("abc");
  wrong[0] = 'X';
  home.write("wrong.txt.scram", wrong);
  EXPECT_EQ(read_name("@wrong.txt"), "<none>");
}

TEST_F(FilesTest, FileToStringAtItsLimit) {
  unsetenv("VEXO_LOGFILE");
  log_reset_for_tests();
  std::string log_path = home.file("lastlog.txt");
  log("VEXO_LOGFILE=%s", log_path.c_str());
  home.write("fits.bin", std::string(kFileToStringMax, 'f'));
  home.write("big.bin", std::string(kFileToStringMax + 1, 'b'));
  std::optional<std::string> fits = file_to_string("@fits.bin");
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->size(), kFileToStringMax);
  EXPECT_EQ(fits->c_str()[kFileToStringMax], 0);
  EXPECT_FALSE(file_to_string("@big.bin").has_value());
  EXPECT_FALSE(file_to_string("@none.bin").has_value());
  log(nullptr);
  std::string logged = test::TempDir::read(log_path);
  EXPECT_NE(logged.find("File @big.bin too long for file_to_string\n"), std::string::npos);
  EXPECT_EQ(logged.find("fits.bin"), std::string::npos);
  log_reset_for_tests();
}

TEST_F(FilesTest, WritesCreateFoldersAndReplaceAtomically) {
  Stream* w = stream_open("@a/b/c.txt", "wb");
  ASSERT_NE(w, nullptr);
  stream_printf(w, "%d %s", 7, "seven");
  stream_putc(w, '\n');
  EXPECT_TRUE(stream_close(w));
  EXPECT_EQ(test::TempDir::read(home.file("a/b/c.txt")), "7 seven\n");

  home.write("config", "old");
  Stream* r = stream_open_replace("@config");
  ASSERT_NE(r, nullptr);
  stream_puts(r, "new");
  EXPECT_EQ(test::TempDir::read(home.file("config")), "old");  // untouched until closed
  EXPECT_TRUE(stream_close(r));
  EXPECT_EQ(test::TempDir::read(home.file("config")), "new");
  r = stream_open_replace("@config");
  stream_puts(r, "abandoned");
  stream_abandon(r);
  EXPECT_EQ(test::TempDir::read(home.file("config")), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 2);  // a/ and config

  EXPECT_TRUE(file_rename("@config", "@saved/config.bak"));
  EXPECT_EQ(test::TempDir::read(home.file("saved/config.bak")), "new");
  EXPECT_TRUE(file_remove("@saved/config.bak"));
  EXPECT_FALSE(file_remove("@saved/config.bak"));
}

TEST_F(FilesTest, StaleTemporariesOfKilledWritersAreRemoved) {
  // A writer killed between its write and its rename leaves "<name>.tmp<pid>".
  // The next write of the file removes those of processes that are gone, and
  // leaves a live one's (another instance writing it) and every other file.
  const std::string dead = home.write("config.tmp999999999", "killed");  // above any pid
  const std::string live = home.write("config.tmp" + std::to_string(getppid()), "writing");
  const std::string other = home.write("config.tmpx1", "not ours");
  const std::string other_file = home.write("results.txt.tmp999999999", "another file's");
  Stream* r = stream_open_replace("@config");
  ASSERT_NE(r, nullptr);
  stream_puts(r, "new");
  EXPECT_TRUE(stream_close(r));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(other_file));
  EXPECT_EQ(test::TempDir::read(home.file("config")), "new");
}

TEST_F(FilesTest, OnlyRegularFilesOpenAndLinksDoNotLoop) {
  std::filesystem::create_directories(home.file("tracks/one"));
  home.write("tracks/one/desc", "d");
  EXPECT_EQ(stream_open("@tracks/one", "rb"), nullptr);
  EXPECT_EQ(stream_open(home.file("tracks").c_str(), "rb"), nullptr);
  ASSERT_EQ(mkfifo(home.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(stream_open("@fifo", "rb"), nullptr);  // and did not block
  ASSERT_EQ(symlink(home.path().c_str(), home.file("tracks/loop").c_str()), 0);
  ASSERT_EQ(symlink(home.file("tracks/one/desc").c_str(), home.file("desc-link").c_str()), 0);
  file_index();
  int found = 0;
  for (int i = 0; i < index_entry_count(); ++i)
    found += index_entry(i)->name.find("desc") != std::string::npos;
  EXPECT_EQ(found, 2);  // tracks/one/desc and desc-link, no copies through the loop
  EXPECT_FALSE(index_has("fifo"));
}

TEST_F(FilesTest, TextureChoices) {
  prog.write("gear/rider_body-red.png", "r");
  prog.write("rider_body-blue.png.scram", scram("b"));
  prog.write("rider_body-blue.png", "b");
  prog.write("rider_body-red_norm.png", "n");
  prog.write("rider_body-red_spec.png.scram", "s");
  prog.write("rider_head-red.png", "h");
  prog.write("notes/rider_body-.txt", "t");
  std::vector<const char*> paths, names;
  texture_choices(&paths, &names, "rider_body-");
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], nullptr);
  EXPECT_STREQ(names[0], "default");
  EXPECT_STREQ(paths[1], "@gear/rider_body-red.png");
  EXPECT_STREQ(names[1], "red");
  EXPECT_STREQ(paths[2], "@rider_body-blue.png");
  EXPECT_STREQ(names[2], "blue");
}

TEST_F(FilesTest, GameDataPresentLooksForTheDataArchive) {
  EXPECT_FALSE(game_data_present());
  prog.write("zzzz.saf", "-\n");
  EXPECT_TRUE(game_data_present());
}

TEST(BaseFolders, InstalledDataBesideTheProgramsFolder) {
  const struct {
    const char* program_folder;
    const char* data;
  } cases[] = {
      {"/usr/bin/", "/usr/share/rutvane/"},
      {"/opt/games//bin", "/opt/games/share/rutvane/"},
      {"/home/me/.local/bin/", "/home/me/.local/share/rutvane/"},
      {"/bin/", "/share/rutvane/"},
      {"/work/build/sbin/", ""},  // only a folder named "bin"
      {"/work/rutvane/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(installed_data_folder(c.program_folder), c.data) << c.program_folder;
}

TEST(BaseFolders, FromTheEnvironment) {
  test::TempDir data;
  std::string saved_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  bool had_xdg = getenv("XDG_DATA_HOME") != nullptr;
  setenv("XDG_DATA_HOME", (data.path() + "//share\\").c_str(), 1);
  setenv("RV_HOME", "/opt//rutvane\\data", 1);
  index_free();
  EXPECT_EQ(base_folder_count(), 2);
  EXPECT_EQ(std::string(base_folder(0)), data.path() + "/share/Rutvane/");
  EXPECT_STREQ(base_folder(1), "/opt/rutvane/data/");
  EXPECT_EQ(base_folder(2), nullptr);
  EXPECT_EQ(home_path("@x/y"), data.path() + "/share/Rutvane/x/y");
  EXPECT_EQ(home_path("plain/path"), "plain/path");
  home_ensure();
  struct stat st;
  EXPECT_EQ(stat((data.path() + "/share/Rutvane").c_str(), &st), 0);

  unsetenv("RV_HOME");
  index_free();
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  EXPECT_EQ(std::string(base_folder(1)), std::filesystem::path(exe).parent_path().string() + "/");

  if (had_xdg)
    setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  index_free();
}

}  // namespace
}  // namespace rv
