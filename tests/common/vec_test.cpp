#include "common/vec.h"

#include <gtest/gtest.h>

namespace rv {

TEST(Vec3, CrossFollowsRightHandRule) {
  Vec3 z = cross(Vec3{1, 0, 0}, Vec3{0, 1, 0});
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 1);
}

TEST(Vec3, NormalizingZeroGivesZeroNotNaN) {
  Vec3 n = normalized(Vec3{0, 0, 0});
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
}

}  // namespace rv
