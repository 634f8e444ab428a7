// The host's key names: one for every code of the module's key map, each a
// different code, and each set by the key its name (or comment) gives.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/game.h"
#include "host/keys.h"
#include "module/input/keyboard.h"
#include "platform/win32_api.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// Checks that the host's key names fit the module's key map. Each row of kNamed ties a name's code
// to a virtual key, and the tests hold that key down, let the module's PollKeyboard fill its bit
// set, and look for the code in it. Others compare the names with KeyCodeMap and check that
// host::PressKeys has the same effect as the keys themselves. They share the keyboard state, which
// each helper call overwrites, so the order of pressing and reading matters.
struct Named {
  int32_t code;    // the name's value
  int virtualKey;  // a key that sets it
  const char* name;
};

// #name turns the enumerator into the text shown in failure messages, so the two cannot drift
// apart.
#define KEY(name, vk) \
  { static_cast<int32_t>(Key::name), vk, #name }
// Codes must differ from row to row but virtual keys need not: Enter and KeypadEnter are both set
// by 0x0D.
const Named kNamed[] = {
    KEY(A, 0x41),
    KEY(B, 0x42),
    KEY(C, 0x43),
    KEY(D, 0x44),
    KEY(E, 0x45),
    KEY(F, 0x46),
    KEY(G, 0x47),
    KEY(H, 0x48),
    KEY(I, 0x49),
    KEY(J, 0x4A),
    KEY(K, 0x4B),
    KEY(L, 0x4C),
    KEY(M, 0x4D),
    KEY(N, 0x4E),
    KEY(O, 0x4F),
    KEY(P, 0x50),
    KEY(Q, 0x51),
    KEY(R, 0x52),
    KEY(S, 0x53),
    KEY(T, 0x54),
    KEY(U, 0x55),
    KEY(V, 0x56),
    KEY(W, 0x57),
    KEY(X, 0x58),
    KEY(Y, 0x59),
    KEY(Z, 0x5A),
    KEY(Digit0, 0x30),
    KEY(Digit1, 0x31),
    KEY(Digit2, 0x32),
    KEY(Digit3, 0x33),
    KEY(Digit4, 0x34),
    KEY(Digit5, 0x35),
    KEY(Digit6, 0x36),
    KEY(Digit7, 0x37),
    KEY(Digit8, 0x38),
    KEY(Digit9, 0x39),
    KEY(Minus, 0xBD),
    KEY(Equals, 0xBB),
    KEY(LeftBracket, 0xDB),
    KEY(RightBracket, 0xDD),
    KEY(Backslash, 0xDC),
    KEY(Semicolon, 0xBA),
    KEY(Quote, 0xDE),
    KEY(Comma, 0xBC),
    KEY(Period, 0xBE),
    KEY(Slash, 0xBF),
    KEY(Grave, 0x60),
    KEY(Escape, 0x1B),
    KEY(Space, 0x20),
    KEY(Backspace, 0x08),
    KEY(Tab, 0x09),
    KEY(Enter, 0x0D),
    KEY(CapsLock, 0x14),
    KEY(Shift, 0x10),
    KEY(Control, 0x11),
    KEY(Alt, 0x12),
    KEY(Left, 0x25),
    KEY(Right, 0x27),
    KEY(Down, 0x28),
    KEY(Up, 0x26),
    KEY(Insert, 0x2D),
    KEY(Delete, 0x2E),
    KEY(Home, 0x24),
    KEY(End, 0x23),
    KEY(PageUp, 0x22),
    KEY(PageDown, 0x22),
    KEY(F1, 0x70),
    KEY(F2, 0x71),
    KEY(F3, 0x72),
    KEY(F4, 0x73),
    KEY(F5, 0x74),
    KEY(F6, 0x75),
    KEY(F7, 0x76),
    KEY(F8, 0x77),
    KEY(F9, 0x78),
    KEY(F10, 0x79),
    KEY(F11, 0x7A),
    KEY(F12, 0x7B),
    KEY(F13, 0x7C),
    KEY(F14, 0x7D),
    KEY(F15, 0x7E),
    KEY(NumLock, 0x90),
    KEY(Keypad0, 0x60),
    KEY(Keypad1, 0x61),
    KEY(Keypad2, 0x62),
    KEY(Keypad3, 0x63),
    KEY(Keypad4, 0x64),
    KEY(Keypad5, 0x65),
    KEY(Keypad6, 0x66),
    KEY(Keypad7, 0x67),
    KEY(Keypad8, 0x68),
    KEY(Keypad9, 0x69),
    KEY(KeypadDecimal, 0x6E),
    KEY(KeypadPlus, 0x6B),
    KEY(KeypadMinus, 0x6D),
    KEY(KeypadMultiply, 0x6A),
    KEY(KeypadDivide, 0x6F),
    KEY(KeypadEnter, 0x0D),
};
#undef KEY

// Holds one key alone and returns every host code that PollKeyboard then reports. It replaces the
// whole keyboard state and leaves the key down.
std::set<int> CodesSetBy(int virtualKey) {
  BYTE state[256] = {};
  // The high bit of a key's byte marks it as down.
  state[virtualKey] = 0x80;
  EXPECT_TRUE(SetKeyboardState(state));
  // 32 bytes hold 256 bits, one for each host code the loop below tests.
  uint8_t set[32];
  PollKeyboard(set);
  std::set<int> codes;
  for (int k = 0; k < 256; k++) {
    if (IsKeySet(set, k)) codes.insert(k);
  }
  return codes;
}

class KeyNames : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    StandInReset();
#endif
  }
  // Lets go of all keys, since the state would otherwise outlast the test that set it.
  void TearDown() override {
    BYTE none[256] = {};
    SetKeyboardState(none);
  }
};

TEST_F(KeyNames, EveryRowOfTheMapHasAName) {
  for (const KeyCodeRow& row : KeyCodeMap) {
    bool named = false;
    // A new row in the map fails here until kNamed gets an entry with its code.
    for (const Named& n : kNamed) named = named || n.code == row.hostCode;
    EXPECT_TRUE(named) << "host code " << int(row.hostCode) << " has no name";
  }
}

TEST_F(KeyNames, EachNameIsADifferentCode) {
  std::set<int32_t> codes;
  // insert gives false in second when the code is already there, so the later of two equal names
  // is the one printed.
  for (const Named& n : kNamed) EXPECT_TRUE(codes.insert(n.code).second) << n.name;
}

TEST_F(KeyNames, EachNameIsSetByItsKey) {
  for (const Named& n : kNamed) {
    // Looks for the code among those set and does not ask for it alone, because 0x0D sets two.
    EXPECT_EQ(CodesSetBy(n.virtualKey).count(n.code), 1u)
        << "Key::" << n.name << " = " << n.code << ", key 0x" << std::hex << n.virtualKey;
  }
}

// An autopilot's keys: each name held through host::PressKeys reads as the
// key that sets it, several at once as each of them, none once let go.
TEST_F(KeyNames, PressKeysHoldsTheKeysNamed) {
  // Reads the keys as they stand, without pressing any, unlike CodesSetBy.
  auto held = [] {
    uint8_t set[32];
    PollKeyboard(set);
    std::set<int> codes;
    for (int k = 0; k < 256; k++)
      if (IsKeySet(set, k)) codes.insert(k);
    return codes;
  };
  for (const Named& n : kNamed) {
    host::PressKeys({Key(n.code)});
    // Must be read before CodesSetBy runs in the next line, which puts its own key state in place
    // of the pressed one.
    const std::set<int> pressed = held();
    EXPECT_EQ(pressed, CodesSetBy(n.virtualKey)) << "Key::" << n.name;
  }
  // The list replaces what was held: the last key of the loop is no longer down, and exactly these
  // three codes are set.
  host::PressKeys({Key::Left, Key::Space, Key::A});
  EXPECT_EQ(held(), std::set<int>({static_cast<int>(Key::Left), static_cast<int>(Key::Space),
                                   static_cast<int>(Key::A)}));
  // An empty list lets go of everything.
  host::PressKeys({});
  EXPECT_EQ(held(), std::set<int>());
}

}  // namespace
