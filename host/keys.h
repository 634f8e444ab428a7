// The host's key codes by name, for KeyTest: Key::Left, Key::Space, Key::A,
// Key::F1, Key::Keypad0. They are the host's codes, not Windows virtual keys,
// the same on every target, and there is one for every code the module's
// key map reads. Where the map reads a code from another key than its name
// says, the comment gives the key that sets it.
//
// A Key is a type of its own, so that a number (a Windows virtual-key code
// such as 0x25, which is the host's L) does not compile where a Key is
// meant; a host code in a number is spelled out as Key(code). A Key passed
// as a script value (host::Call(surface, "KeyTest", {Key::Left})) is an
// Integer.
#pragma once

#include <cstdint>

#include "host/host.h"

enum class Key : int32_t {
  // Letters.
  A = 0,
  B = 11,
  C = 8,
  D = 2,
  E = 14,
  F = 3,
  G = 5,
  H = 4,
  I = 34,
  J = 38,
  K = 40,
  L = 37,
  M = 46,
  N = 45,
  O = 31,
  P = 35,
  Q = 12,
  R = 15,
  S = 1,
  T = 17,
  U = 32,
  V = 9,
  W = 13,
  X = 7,
  Y = 16,
  Z = 6,

  // The digits of the main block.
  Digit0 = 29,
  Digit1 = 18,
  Digit2 = 19,
  Digit3 = 20,
  Digit4 = 21,
  Digit5 = 23,
  Digit6 = 22,
  Digit7 = 26,
  Digit8 = 28,
  Digit9 = 25,

  // Punctuation, by the key of the US layout.
  Minus = 27,  // also set by Insert
  Equals = 24,
  LeftBracket = 33,
  RightBracket = 30,
  Backslash = 42,
  Semicolon = 41,
  Quote = 39,
  Comma = 43,
  Period = 47,
  Slash = 44,
  Grave = 50,  // set by keypad 0: the map reads no grave-accent key

  // Editing, modifiers and the rest of the main block. Shift, Control and
  // Alt stand for either key of the pair; Enter is set by either Enter key.
  Escape = 53,
  Space = 49,
  Backspace = 51,
  Tab = 48,
  Enter = 36,
  CapsLock = 57,  // while held, not while the lock is on
  Shift = 56,
  Control = 59,
  Alt = 58,

  // Arrows and the block above them.
  Left = 123,
  Right = 124,
  Down = 125,
  Up = 126,
  Insert = 114,
  Delete = 117,
  Home = 115,
  End = 119,
  PageUp = 116,  // set by Page Down: the map reads no Page Up key
  PageDown = 121,

  // Function keys.
  F1 = 122,
  F2 = 120,
  F3 = 99,
  F4 = 118,
  F5 = 96,
  F6 = 97,
  F7 = 98,
  F8 = 100,
  F9 = 101,
  F10 = 109,
  F11 = 103,
  F12 = 111,
  F13 = 105,
  F14 = 107,
  F15 = 113,

  // The keypad.
  NumLock = 71,  // while held
  Keypad0 = 82,
  Keypad1 = 83,
  Keypad2 = 84,
  Keypad3 = 85,
  Keypad4 = 86,
  Keypad5 = 87,
  Keypad6 = 88,
  Keypad7 = 89,
  Keypad8 = 91,
  Keypad9 = 92,
  KeypadDecimal = 65,
  KeypadPlus = 69,
  KeypadMinus = 78,
  KeypadMultiply = 67,
  KeypadDivide = 75,
  KeypadEnter = 76,  // set by either Enter key
};

namespace host {

// Whether the key is held, as the surface's KeyTest answers.
bool KeyTest(HostObject surface, Key key, const char* file = __builtin_FILE(),
             int line = __builtin_LINE());

}  // namespace host
