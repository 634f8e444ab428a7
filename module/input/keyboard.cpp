/*
 * Takes one snapshot of the keyboard state per poll and turns it into a 256-bit set indexed by
 * host key code, which IsKeySet then reads without asking the system again.
 */
#include "module/input/keyboard.h"

#include <cstring>

#include "platform/win32_api.h"

// Host key code, then the virtual key whose state it reports.
const KeyCodeRow KeyCodeMap[101] = {
    {53, 0x1B},  {122, 0x70}, {120, 0x71}, {99, 0x72},  {118, 0x73}, {96, 0x74},  {97, 0x75},
    {98, 0x76},  {100, 0x77}, {101, 0x78}, {109, 0x79}, {103, 0x7A}, {111, 0x7B}, {105, 0x7C},
    {107, 0x7D}, {113, 0x7E}, {50, 0x60},  {18, 0x31},  {19, 0x32},  {20, 0x33},  {21, 0x34},
    {23, 0x35},  {22, 0x36},  {26, 0x37},  {28, 0x38},  {25, 0x39},  {29, 0x30},  {27, 0x2D},
    {24, 0x3D},  {49, 0x20},  {27, 0xBD},  {24, 0xBB},  {51, 0x08},  {48, 0x09},  {12, 0x51},
    {13, 0x57},  {14, 0x45},  {15, 0x52},  {17, 0x54},  {16, 0x59},  {32, 0x55},  {34, 0x49},
    {31, 0x4F},  {35, 0x50},  {33, 0xDB},  {30, 0xDD},  {42, 0xDC},  {57, 0x14},  {0, 0x41},
    {1, 0x53},   {2, 0x44},   {3, 0x46},   {5, 0x47},   {4, 0x48},   {38, 0x4A},  {40, 0x4B},
    {37, 0x4C},  {41, 0xBA},  {39, 0xDE},  {36, 0x0D},  {56, 0x10},  {6, 0x5A},   {7, 0x58},
    {8, 0x43},   {9, 0x56},   {11, 0x42},  {45, 0x4E},  {46, 0x4D},  {43, 0xBC},  {47, 0xBE},
    {44, 0xBF},  {59, 0x11},  {58, 0x12},  {49, 0x20},  {126, 0x26}, {125, 0x28}, {123, 0x25},
    {124, 0x27}, {114, 0x2D}, {115, 0x24}, {116, 0x22}, {117, 0x2E}, {119, 0x23}, {121, 0x22},
    {71, 0x90},  {75, 0x6F},  {67, 0x6A},  {89, 0x67},  {91, 0x68},  {92, 0x69},  {78, 0x6D},
    {86, 0x64},  {87, 0x65},  {88, 0x66},  {69, 0x6B},  {83, 0x61},  {84, 0x62},  {85, 0x63},
    {76, 0x0D},  {82, 0x60},  {65, 0x6E},
};

void PollKeyboard(uint8_t keyState[32]) {
  // Cleared ahead of both early returns, so no key of an earlier poll lingers. The size is written
  // out because the array parameter is really a pointer.
  std::memset(keyState, 0, 32);
  BYTE keys[256];
  // An unfilled array says nothing: the set stays empty.
  if (!GetKeyboardState(keys)) return;
  // Mostly no key is held: one look over the whole array settles that.
  uint8_t held = 0;
  for (BYTE key : keys) held |= key;
  // Bit 7 means down; a toggle such as Caps Lock left on sets only bit 0 and does not count.
  if (!(held & 0x80)) return;
  for (const KeyCodeRow& row : KeyCodeMap) {
    // ORed because rows share host codes: 27 is set by 0x2D or 0xBD. Code 53 becomes bit 5 of byte
    // 6.
    if (keys[row.virtualKey] & 0x80) keyState[row.hostCode >> 3] |= 1 << (row.hostCode & 7);
  }
}

bool IsKeySet(const uint8_t keyState[32], int32_t keyCode) {
  // Keeps the byte index below within 0-31.
  if (keyCode < 0 || keyCode > 255) return false;
  return (keyState[keyCode >> 3] >> (keyCode & 7)) & 1;
}
