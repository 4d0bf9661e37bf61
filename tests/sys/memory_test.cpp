/*
 * Tests the allocation tracker that RV_CHECK_ALLOC switches on, the shared string table,
 * working-set sizing and the out-of-memory exit. check() sets or clears the variable and then
 * calls memory_reset_for_tests so the tracker reads it again. TearDown clears it once more.
 */
#include "sys/memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rv {
namespace {

// Builds one line in the form print_allocations is expected to write: the pointer, a colon, then
// the allocation's sequence number.
std::string line(const void* p, int sequence) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p:%d\n", p, sequence);
  return buf;
}

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("RV_CHECK_ALLOC");
    memory_reset_for_tests();
  }
  void check(const char* value) {
    if (value)
      setenv("RV_CHECK_ALLOC", value, 1);
    else
      unsetenv("RV_CHECK_ALLOC");
    memory_reset_for_tests();
  }
};

TEST_F(MemoryTest, TrackerReportsLeaksAndUnknownBlocks) {
  check("1");
  void* a = tracked_alloc(8);
  void* b = tracked_calloc(2, 4);
  void* c = tracked_realloc(nullptr, 16);  // an allocation like any other
  c = tracked_realloc(c, 4000);
  tracked_free(b);
  tracked_free(nullptr);
  EXPECT_EQ(tracked_count(), 2u);

  void* foreign = std::malloc(4);
  testing::internal::CaptureStderr();
  tracked_free(foreign);
  print_allocations();
  std::string err = testing::internal::GetCapturedStderr();
  char missing[64];
  std::snprintf(missing, sizeof missing, "Allocation not found for %p!\n", foreign);
  // Sequence numbers count every allocation: a is 0, b is 1, the realloc from null is 2 and its
  // growth is 3. The blocks still live therefore print as a:0 and then c:3.
  EXPECT_EQ(err, missing + line(a, 0) + line(c, 3));

  EXPECT_EQ(tracked_realloc(c, 0), nullptr);  // frees and forgets the block
  tracked_free(a);
  testing::internal::CaptureStderr();
  print_allocations();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(tracked_count(), 0u);
}

TEST_F(MemoryTest, TrackerOffUnlessPositive) {
  // Unset, zero, negative and non-numeric values all leave the tracker off: nothing is counted and
  // an unknown block goes unreported.
  for (const char* value : {(const char*)nullptr, "0", "-1", "no"}) {
    check(value);
    void* p = tracked_alloc(10);
    p = tracked_realloc(p, 20);
    EXPECT_EQ(tracked_count(), 0u);
    void* foreign = std::malloc(4);
    testing::internal::CaptureStderr();
    tracked_free(foreign);
    print_allocations();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    tracked_free(p);
  }
}

TEST_F(MemoryTest, SharedStringsAreStoredOnce) {
  char text[] = "rider_body";
  const char* a = shared_string(text);
  text[0] = 'R';
  const char* b = shared_string("rider_body");
  EXPECT_EQ(a, b);
  // The table keeps its own copy, so changing text afterwards neither alters the stored string nor
  // matches it.
  EXPECT_NE(a, static_cast<const char*>(text));
  EXPECT_STREQ(shared_string(text), "Rider_body");
  EXPECT_NE(shared_string(text), a);
}

TEST(WorkingSet, RangeFollowsPhysicalMemory) {
  constexpr uint64_t MiB = 1024 * 1024;
  struct Case {
    uint64_t physical;
    bool adjust;
    uint64_t min, max;
  } cases[] = {
      {0, false, 0, 0},
      {64 * MiB - 1, false, 0, 0},
      {64 * MiB, true, 32 * MiB, 32 * MiB},
      {1024 * MiB, true, 992 * MiB, 992 * MiB},
      {1536 * MiB, true, 1024 * MiB, 1504 * MiB},
      {64 * 1024 * MiB, true, 1024 * MiB, 2016 * MiB},
  };
  // The cases fit max = min(physical, 2048 MiB) − 32 MiB and min = min(max, 1024 MiB); below 64
  // MiB nothing is adjusted.
  for (const Case& c : cases) {
    WorkingSetRange r = working_set_range(c.physical);
    EXPECT_EQ(r.adjust, c.adjust) << c.physical;
    EXPECT_EQ(r.min, c.min) << c.physical;
    EXPECT_EQ(r.max, c.max) << c.physical;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(MemoryDeathTest, OutOfMemoryTearsDownAndExits) {
  // The volatile keeps the size from being known at compile time. The test is left out under
  // AddressSanitizer, which deals with so huge a request itself.
  EXPECT_EXIT(
      {
        volatile size_t huge = SIZE_MAX / 2;
        xalloc(huge);
      },
      testing::ExitedWithCode(1), "Error: Out of virtual memory");
}
#endif

}  // namespace
}  // namespace rv
