// Names that files give: resolved only inside the game's folders, the file that
// asked named in every refusal, and a flood of bad names kept to one message.
#include "files/named_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "sys/messages.h"

namespace rv {
namespace {

class NamedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({dir.file("home"), dir.file("data")});
    dir.write("data/pics/tree.png", "picture");
    dir.write("data/haybale.jm.gz", "model");
    // What a hostile name would reach: a file beside the game's folders.
    dir.write("secret.shp", "1\n0 1 0 1 0.6 5000 500\n");
    messages_reset();
  }
  void TearDown() override {
    index_free();
    messages_reset();
  }
  test::TempDir dir;
};

TEST_F(NamedFiles, NamesStayInsideTheGameFolders) {
  const char* const kAsker = "@tracks/t/statues";
  struct Case {
    std::string name;
    const char* resolved;  // null: refused
  };
  const Case cases[] = {
      {"@pics/tree.png", "@pics/tree.png"},
      {"pics/tree.png", "@pics/tree.png"},  // a plain name is the game's file
      {"@pics//./tree.png", "@pics/tree.png"},
      {"@pics\\tree.png", "@pics/tree.png"},
      {"!@pics/tree.png", "!@pics/tree.png"},  // the pictures' mark stays in front
      {"!pics/tree.png", "!@pics/tree.png"},
      {"@/pics/tree.png", "@pics/tree.png"},  // after "@" the root is the base folder's
      {"@..a/b..", "@..a/b.."},               // dots inside a name are only dots
      {dir.file("secret.shp"), nullptr},      // absolute
      {"/etc/hostname", nullptr},
      {"\\etc\\hostname", nullptr},
      {"../../../../etc/hostname", nullptr},
      {"@../secret.shp", nullptr},
      {"@pics/../../secret.shp", nullptr},
      {"..\\secret.shp", nullptr},
      {"!@../secret.shp", nullptr},
      {"@pics/..", nullptr},
      {"@", nullptr},
      {"@./", nullptr},
  };
  for (const Case& c : cases) {
    messages_reset();
    file_warnings_reset();
    std::string out = "unchanged";
    EXPECT_EQ(resolve_named_file(c.name, kAsker, &out), c.resolved != nullptr) << c.name;
    if (c.resolved) {
      EXPECT_EQ(out, c.resolved) << c.name;
      EXPECT_TRUE(test::messages_shown().empty()) << c.name;
    } else {
      EXPECT_EQ(out, "unchanged") << c.name;
      EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Refused '" + c.name + "' (named in '" +
                                                                 kAsker + "'): outside the game's folders"})
          << c.name;
    }
  }
  // An empty name names nothing: no file, no message.
  messages_reset();
  std::string out;
  EXPECT_FALSE(resolve_named_file("", kAsker, &out));
  EXPECT_TRUE(test::messages_shown().empty());
}

TEST_F(NamedFiles, MissingFilesAreWarnedAboutButKept) {
  std::string out;
  // Loose, as a ".gz" variant, and as an archive member: all there.
  dir.write("data/pack.saf", "4 member.png\n-\nabcd");
  file_index();
  for (const char* name : {"@pics/tree.png", "haybale.jm", "@member.png", "!@member.png"})
    EXPECT_TRUE(resolve_named_file(name, "@tracks/t/statues", &out, NamedFileCheck::kWarnIfMissing)) << name;
  EXPECT_TRUE(test::messages_shown().empty());
  EXPECT_TRUE(
      resolve_named_file("@pics/bush.png", "@tracks/t/billboards", &out, NamedFileCheck::kWarnIfMissing));
  EXPECT_EQ(out, "@pics/bush.png");
  EXPECT_EQ(test::messages_shown(),
            std::vector<std::string>{"Warning: missing file '@pics/bush.png' (named in "
                                     "'@tracks/t/billboards')"});
}

TEST_F(NamedFiles, OneFileShowsOneWarning) {
  std::string out;
  for (int i = 0; i < 1000; ++i) resolve_named_file("/etc/hostname", "@tracks/t/statues", &out);
  resolve_named_file("/etc/hostname", "@tracks/t/billboards", &out);
  EXPECT_EQ(test::messages_shown().size(), 2u);
  // The track loads again: its files may warn afresh.
  file_warnings_reset();
  resolve_named_file("/etc/hostname", "@tracks/t/statues", &out);
  EXPECT_EQ(test::messages_shown().size(), 3u);
}

TEST_F(NamedFiles, GameFileNamesThatClimbOutAreNeverOpened) {
  // Whoever built the name: the file layer itself refuses to leave its folders.
  dir.write("data/inside.txt", "in");
  Stream* inside = stream_open("@inside.txt", "rb");
  EXPECT_NE(inside, nullptr);
  if (inside) stream_close(inside);
  for (const char* name : {"@../secret.shp", "@a/../../secret.shp", "@..\\secret.shp"}) {
    EXPECT_EQ(stream_open(name, "rb"), nullptr) << name;
    EXPECT_FALSE(game_file_exists(name)) << name;
    EXPECT_EQ(stream_open_replace(name), nullptr) << name;
    EXPECT_EQ(home_path(name), "") << name;
  }
}

}  // namespace
}  // namespace rv
