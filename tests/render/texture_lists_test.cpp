#include "render/texture_lists.h"

#include <gtest/gtest.h>

#include "files/files.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

TEST(TextureListsTest, ChoicesFromTheGameFilesAndTheSetup) {
  test::TempDir data;
  for (const char* name :
       {"gear/rider_body-red.png", "rider_body-blue.png", "rider_body-blue_norm.png", "rider_head-gold.png",
        "bikes/yz250fv2017-green.png", "kx125-alt1.png", "wheels-black.png"})
    data.write(name, "x");
  set_base_folders({data.path()});
  settings_reset();
  RiderSetup& setup = settings().setup;
  text_set(setup.rider_texture, "red");
  text_set(setup.head_texture, "no such helmet");
  text_set(setup.bike_texture, "green");

  EXPECT_EQ(bike_graphics_prefix("@yz250fv2017.png"), "yz250fv2017-");
  EXPECT_EQ(bike_graphics_prefix("@bikes/cr125.png"), "cr125-");
  EXPECT_EQ(bike_graphics_prefix(""), "");

  texture_lists_build(setup, "yz250fv2017-");
  const TextureLists& l = texture_lists();
  ASSERT_EQ(l.rider.names.size(), 3u);  // default, blue, red (normal maps left out)
  EXPECT_STREQ(choice_text(l.rider.choice), "red");
  EXPECT_STREQ(l.rider.paths[size_t(l.rider.choice.selected)], "@gear/rider_body-red.png");
  EXPECT_STREQ(choice_text(l.head.choice), "default");  // a saved name not in the list
  ASSERT_EQ(l.bike.names.size(), 2u);
  EXPECT_STREQ(choice_text(l.bike.choice), "green");
  EXPECT_STREQ(l.wheels.names[1], "black");

  texture_lists_rebuild_bike("kx125-");
  EXPECT_STREQ(l.bike.names[1], "alt1");
  EXPECT_EQ(l.bike.choice.selected, 0);
  texture_lists_free();
  index_free();
  settings_reset();
}

}  // namespace
}  // namespace rv
