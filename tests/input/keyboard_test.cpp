// Keyboard polling: the host codes each virtual key sets, through the
// thread's keyboard state as SetKeyboardState leaves it.
#include "module/input/keyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/win32_api.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// The host codes each virtual key reports; every other key reports none.
struct KeyRow {
  // Index into the 256-byte keyboard state.
  int virtualKey;
  // More than one entry where a single virtual key stands for several host keys, such as 0x0D with
  // 36 and 76.
  std::set<int> hostCodes;
};
const std::vector<KeyRow> kKeys = {
    {0x1B, {53}},  {0x70, {122}},    {0x71, {120}},     {0x72, {99}},       {0x73, {118}},
    {0x74, {96}},  {0x75, {97}},     {0x76, {98}},      {0x77, {100}},      {0x78, {101}},
    {0x79, {109}}, {0x7A, {103}},    {0x7B, {111}},     {0x7C, {105}},      {0x7D, {107}},
    {0x7E, {113}}, {0x60, {50, 82}}, {0x31, {18}},      {0x32, {19}},       {0x33, {20}},
    {0x34, {21}},  {0x35, {23}},     {0x36, {22}},      {0x37, {26}},       {0x38, {28}},
    {0x39, {25}},  {0x30, {29}},     {0x2D, {27, 114}}, {0x3D, {24}},       {0x20, {49}},
    {0xBD, {27}},  {0xBB, {24}},     {0x08, {51}},      {0x09, {48}},       {0x51, {12}},
    {0x57, {13}},  {0x45, {14}},     {0x52, {15}},      {0x54, {17}},       {0x59, {16}},
    {0x55, {32}},  {0x49, {34}},     {0x4F, {31}},      {0x50, {35}},       {0xDB, {33}},
    {0xDD, {30}},  {0xDC, {42}},     {0x14, {57}},      {0x41, {0}},        {0x53, {1}},
    {0x44, {2}},   {0x46, {3}},      {0x47, {5}},       {0x48, {4}},        {0x4A, {38}},
    {0x4B, {40}},  {0x4C, {37}},     {0xBA, {41}},      {0xDE, {39}},       {0x0D, {36, 76}},
    {0x10, {56}},  {0x5A, {6}},      {0x58, {7}},       {0x43, {8}},        {0x56, {9}},
    {0x42, {11}},  {0x4E, {45}},     {0x4D, {46}},      {0xBC, {43}},       {0xBE, {47}},
    {0xBF, {44}},  {0x11, {59}},     {0x12, {58}},      {0x26, {126}},      {0x28, {125}},
    {0x25, {123}}, {0x27, {124}},    {0x24, {115}},     {0x22, {116, 121}}, {0x2E, {117}},
    {0x23, {119}}, {0x90, {71}},     {0x6F, {75}},      {0x6A, {67}},       {0x67, {89}},
    {0x68, {91}},  {0x69, {92}},     {0x6D, {78}},      {0x64, {86}},       {0x65, {87}},
    {0x66, {88}},  {0x6B, {69}},     {0x61, {83}},      {0x62, {84}},       {0x63, {85}},
    {0x6E, {65}},
};

using Keys = std::vector<std::pair<int, BYTE>>;

// Keys not listed are up, since the whole state is replaced. The byte is stored as given, so tests
// can set toggle bits as well as the held bit. A failed ASSERT leaves only this helper, not the
// calling test.
void SetKeys(const Keys& keys) {
  BYTE state[256] = {};
  for (auto& k : keys) state[k.first] = k.second;
  ASSERT_TRUE(SetKeyboardState(state));
}

std::set<int> Poll() {
  uint8_t set[32];
  // Filled with a nonzero pattern first, so a byte that PollKeyboard fails to write would show up
  // as unexpected codes.
  std::memset(set, 0xA5, sizeof set);
  PollKeyboard(set);
  std::set<int> codes;
  for (int k = 0; k < 256; k++) {
    // Decoded by hand so that Poll does not depend on IsKeySet. Code 53 is byte 53 >> 3 = 6, bit
    // 53 & 7 = 5.
    if (set[k >> 3] & (1 << (k & 7))) codes.insert(k);
  }
  return codes;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    StandInReset();
#endif
  }
  void TearDown() override { SetKeys({}); }
};

TEST_F(Keyboard, EachVirtualKeySetsItsHostCodes) {
  for (int vk = 0; vk < 256; vk++) {
    // Stays empty for a virtual key without a row, so unmapped keys are checked to report nothing.
    std::set<int> expected;
    for (const KeyRow& row : kKeys) {
      if (row.virtualKey == vk) expected = row.hostCodes;
    }
    SetKeys({{vk, 0x80}});
    EXPECT_EQ(Poll(), expected) << "virtual key " << vk;
  }
}

TEST_F(Keyboard, OnlyTheHeldBitCounts) {
  // The key bytes and the codes they should give together. Two held keys may share a code: 0xBD
  // gives 27 and 0x2D gives 27 and 114, so the union is {27, 114}.
  struct Case {
    Keys keys;
    std::set<int> codes;
  } cases[] = {
      {{}, {}},
      {{{0x41, 0x80}, {0x26, 0x80}}, {0, 126}},
      {{{0x21, 0x80}}, {}},  // Page Up
      {{{0x14, 0x01}}, {}},  // Caps Lock on, not held
      {{{0x14, 0x81}}, {57}},
      {{{0x90, 0x01}, {0x1B, 0x7F}}, {}},
      {{{0x1B, 0xFF}}, {53}},
      {{{0xBD, 0x80}, {0x2D, 0x80}}, {27, 114}},
  };
  for (const Case& c : cases) {
    SetKeys(c.keys);
    EXPECT_EQ(Poll(), c.codes);
  }
  // Every other bit of every key, and then the held bit of one key besides.
  Keys toggled;
  // 0x7F sets all bits but the held one.
  for (int vk = 0; vk < 256; vk++) toggled.push_back({vk, 0x7F});
  SetKeys(toggled);
  EXPECT_THAT(Poll(), ::testing::IsEmpty());
  // The keys were pushed in order from 0, so the index equals the virtual key.
  toggled[0x28].second = 0xFF;  // Down arrow
  SetKeys(toggled);
  EXPECT_EQ(Poll(), std::set<int>{125});
}

TEST_F(Keyboard, PollClearsWhatTheLastOneSet) {
  // One buffer is passed to both polls directly, because Poll would refill it each time and hide
  // bits left over from the first.
  uint8_t set[32];
  SetKeys({{0x1B, 0x80}, {0x22, 0x80}});
  PollKeyboard(set);
  EXPECT_TRUE(IsKeySet(set, 53));
  EXPECT_TRUE(IsKeySet(set, 121));
  SetKeys({});
  PollKeyboard(set);
  for (int b = 0; b < 32; b++) EXPECT_EQ(set[b], 0) << b;
}

#ifndef _WIN32
TEST_F(Keyboard, FailedKeyboardReadLeavesTheSetEmpty) {
  SetKeys({{0x1B, 0x80}});
  // Makes the next keyboard read fail while Escape is held. Poll's buffer starts with bits set, so
  // an empty result means the failure path clears it too.
  StandInFailNth(FaultGetKeyboardState, 1);
  EXPECT_THAT(Poll(), ::testing::IsEmpty());
  // Zero turns the fault off. The key is still held, so its code comes back.
  StandInFailNth(FaultGetKeyboardState, 0);
  EXPECT_EQ(Poll(), std::set<int>{53});
}
#endif

TEST_F(Keyboard, IsKeySetReadsOneBitOfTheRange) {
  // Codes on both sides of byte boundaries, plus the first and last of the range.
  for (int code : {0, 7, 8, 57, 126, 127, 128, 255}) {
    uint8_t set[32] = {};
    set[code / 8] = static_cast<uint8_t>(1 << (code % 8));
    // Runs one past each end, so -1 and 256 must read as not set.
    for (int k = -1; k <= 256; k++) EXPECT_EQ(IsKeySet(set, k), k == code) << code << " " << k;
  }
  uint8_t all[32];
  std::memset(all, 0xFF, sizeof all);
  // With all bits set, false can come only from the range check. The smallest int is written as a
  // subtraction because 2147483648 does not fit in an int.
  for (int k : {-1, 256, -2147483647 - 1, 2147483647}) EXPECT_FALSE(IsKeySet(all, k)) << k;
}

}  // namespace
