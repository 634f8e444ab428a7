/*
 * Pins down how a growable array of untyped pointers allocates, orders, searches and frees. The
 * fixture holds one array that starts zeroed; Fill sets its growth step and appends distinct
 * addresses, and the tests then read the array's fields directly or through Elements. A table of
 * sizes drives the growing and shrinking checks, while the other tests cover removal, searching,
 * explicit capacities and failing allocations.
 */
#include "module/engine/ptr_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int gSlots[400];

// The addresses serve as distinct elements that are compared but not dereferenced; i must stay
// below 400.
void* Item(int i) { return &gSlots[i]; }

struct PtrArrayFixture : ::testing::Test {
  PtrArray array = {};
  void TearDown() override { FreeStorage(array); }

  void Fill(uint32_t increment, int count) {
    array.Increment = increment;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(Append(array, Item(i)));
  }
  std::vector<void*> Elements() const {
    return std::vector<void*>(array.Items, array.Items + array.Count);
  }
};

struct SizeCase {
  uint32_t increment;
  int appended;     // elements appended to an empty array
  int removedDown;  // then the last ones removed until this many are left
  uint32_t capacity;
};

class PtrArraySizes : public PtrArrayFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PtrArraySizes, GrowAndShrinkByTheFixedRules) {
  const SizeCase& c = GetParam();
  Fill(c.increment, c.appended);
  // Going down one element at a time lets the array shrink in stages: with increment 0, 129
  // elements in 256 slots drop to 96 slots at 85 left and to 32 slots at 31 left.
  for (int n = c.appended; n > c.removedDown; --n) RemoveAt(array, array.Count - 1);
  EXPECT_EQ(array.Capacity, c.capacity);
  ASSERT_EQ(array.Count, static_cast<uint32_t>(c.removedDown));
  for (int i = 0; i < c.removedDown; ++i) EXPECT_EQ(array.Items[i], Item(i)) << i;
  EXPECT_EQ(array.Increment, c.increment);
}

// A nonzero increment is the growth step: 65 elements at step 64 need 128 slots. The array shrinks
// once more than two steps are free: 48 slots with 15 used have 33 free, over 32, and become 16,
// while 32 slots stay even when empty. Increment 0 doubles from 16 and shrinks when under a third
// is used, to the next multiple of 16: 86 of 256 stays, 85 gives 96.
INSTANTIATE_TEST_SUITE_P(
    Table, PtrArraySizes,
    ::testing::Values(SizeCase{64, 1, 1, 64}, SizeCase{64, 64, 64, 64}, SizeCase{64, 65, 65, 128},
                      SizeCase{64, 129, 129, 192}, SizeCase{64, 129, 64, 192},
                      SizeCase{64, 129, 63, 64}, SizeCase{64, 129, 0, 64}, SizeCase{16, 1, 1, 16},
                      SizeCase{16, 17, 17, 32}, SizeCase{16, 33, 33, 48}, SizeCase{16, 32, 0, 32},
                      SizeCase{16, 48, 16, 48}, SizeCase{16, 48, 15, 16}, SizeCase{0, 1, 1, 16},
                      SizeCase{0, 16, 16, 16}, SizeCase{0, 17, 17, 32}, SizeCase{0, 33, 33, 64},
                      SizeCase{0, 65, 65, 128}, SizeCase{0, 32, 11, 32}, SizeCase{0, 32, 10, 16},
                      SizeCase{0, 129, 86, 256}, SizeCase{0, 129, 85, 96}, SizeCase{0, 129, 31, 32},
                      SizeCase{0, 129, 0, 16}));

TEST_F(PtrArrayFixture, RemoveAtKeepsTheOrderOfTheRest) {
  Fill(16, 5);
  RemoveAt(array, 4);
  EXPECT_EQ(Elements(), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)}));
  RemoveAt(array, 0);
  EXPECT_EQ(Elements(), (std::vector<void*>{Item(1), Item(2), Item(3)}));
  RemoveAt(array, 1);
  EXPECT_EQ(Elements(), (std::vector<void*>{Item(1), Item(3)}));
}

TEST_F(PtrArrayFixture, IndexOfFindsTheLastEqualElement) {
  EXPECT_EQ(IndexOf(array, Item(7)), -1);
  array.Increment = 16;
  for (int i : {0, 7, 1, 7, 2}) Append(array, Item(i));
  EXPECT_EQ(IndexOf(array, Item(7)), 3);
  EXPECT_EQ(IndexOf(array, Item(0)), 0);
  EXPECT_EQ(IndexOf(array, Item(2)), 4);
  EXPECT_EQ(IndexOf(array, Item(3)), -1);
  // Slots beyond Count are not elements.
  RemoveAt(array, 4);
  EXPECT_EQ(IndexOf(array, Item(2)), -1);
}

TEST_F(PtrArrayFixture, SetCapacityReplacesTheStorage) {
  Fill(16, 10);
  void** before = array.Items;
  EXPECT_TRUE(SetCapacity(array, 16));
  EXPECT_EQ(array.Items, before);  // same capacity: nothing allocated

  EXPECT_TRUE(SetCapacity(array, 40));
  EXPECT_EQ(array.Capacity, 40u);
  EXPECT_EQ(array.Count, 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array.Items[i], Item(i));

  // A capacity below Count cuts elements off the end: of 10, the first 4 remain.
  EXPECT_TRUE(SetCapacity(array, 4));
  EXPECT_EQ(array.Count, 4u);
  EXPECT_EQ(Elements(), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)}));

  EXPECT_TRUE(SetCapacity(array, 0));
  EXPECT_EQ(array.Items, nullptr);
  EXPECT_EQ(array.Count, 0u);
}

TEST_F(PtrArrayFixture, FreeStorageKeepsTheIncrement) {
  Fill(64, 3);
  FreeStorage(array);
  EXPECT_EQ(array.Items, nullptr);
  EXPECT_EQ(array.Count, 0u);
  EXPECT_EQ(array.Capacity, 0u);
  EXPECT_EQ(array.Increment, 64u);
  Append(array, Item(1));
  EXPECT_EQ(array.Capacity, 64u);
}

#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
// Storage of 2^32 - 1 pointers cannot be had on 32 bits, nor under the
// allocation limit set below for the sanitizer build.
TEST_F(PtrArrayFixture, FailedAllocationKeepsTheOldStorage) {
  // All 16 slots are filled so that the Append below has to grow.
  Fill(16, 16);
  void** before = array.Items;
  EXPECT_FALSE(SetCapacity(array, 0xFFFFFFFFu));
  EXPECT_EQ(array.Items, before);
  EXPECT_EQ(array.Capacity, 16u);
  EXPECT_EQ(array.Count, 16u);

  array.Increment = 0x7FFFFFF0u;  // the next growth asks for 2^31 slots
  EXPECT_FALSE(Append(array, Item(99)));
  EXPECT_EQ(array.Items, before);
  EXPECT_EQ(array.Count, 16u);
  EXPECT_EQ(IndexOf(array, Item(99)), -1);
}
#endif

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// Failing allocations come back as null instead of ending the test.
extern "C" const char* __asan_default_options() {
  // The limit also refuses the smaller of the two requests: 2^31 pointers of 8 bytes are 16 GB.
  return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}
#endif
