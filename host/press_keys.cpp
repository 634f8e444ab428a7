// Keys pressed by a game's autopilot (game.h).
#include <cstdint>
#include <vector>

#include "host/game.h"
#include "host/keys.h"
#include "platform/win32_api.h"

namespace host {
namespace {

// The virtual key that presses each named code: the key of its name, or
// where the module's map reads the code from another key, that key.
const struct {
  // The key code looked up. It appears in one row only, while several rows may share a virtual
  // key: Enter and KeypadEnter both give 0x0D.
  Key key;
  // Index into the 256-byte state array in PressKeys; as a uint8_t it cannot run past the end.
  uint8_t virtualKey;
} kVirtualKeys[] = {
    {Key::A, 0x41},
    {Key::B, 0x42},
    {Key::C, 0x43},
    {Key::D, 0x44},
    {Key::E, 0x45},
    {Key::F, 0x46},
    {Key::G, 0x47},
    {Key::H, 0x48},
    {Key::I, 0x49},
    {Key::J, 0x4A},
    {Key::K, 0x4B},
    {Key::L, 0x4C},
    {Key::M, 0x4D},
    {Key::N, 0x4E},
    {Key::O, 0x4F},
    {Key::P, 0x50},
    {Key::Q, 0x51},
    {Key::R, 0x52},
    {Key::S, 0x53},
    {Key::T, 0x54},
    {Key::U, 0x55},
    {Key::V, 0x56},
    {Key::W, 0x57},
    {Key::X, 0x58},
    {Key::Y, 0x59},
    {Key::Z, 0x5A},
    {Key::Digit0, 0x30},
    {Key::Digit1, 0x31},
    {Key::Digit2, 0x32},
    {Key::Digit3, 0x33},
    {Key::Digit4, 0x34},
    {Key::Digit5, 0x35},
    {Key::Digit6, 0x36},
    {Key::Digit7, 0x37},
    {Key::Digit8, 0x38},
    {Key::Digit9, 0x39},
    {Key::Minus, 0xBD},
    {Key::Equals, 0xBB},
    {Key::LeftBracket, 0xDB},
    {Key::RightBracket, 0xDD},
    {Key::Backslash, 0xDC},
    {Key::Semicolon, 0xBA},
    {Key::Quote, 0xDE},
    {Key::Comma, 0xBC},
    {Key::Period, 0xBE},
    {Key::Slash, 0xBF},
    {Key::Grave, 0x60},  // keypad 0
    {Key::Escape, 0x1B},
    {Key::Space, 0x20},
    {Key::Backspace, 0x08},
    {Key::Tab, 0x09},
    {Key::Enter, 0x0D},
    {Key::CapsLock, 0x14},
    {Key::Shift, 0x10},
    {Key::Control, 0x11},
    {Key::Alt, 0x12},
    {Key::Left, 0x25},
    {Key::Right, 0x27},
    {Key::Down, 0x28},
    {Key::Up, 0x26},
    {Key::Insert, 0x2D},
    {Key::Delete, 0x2E},
    {Key::Home, 0x24},
    {Key::End, 0x23},
    {Key::PageUp, 0x22},  // Page Down
    {Key::PageDown, 0x22},
    {Key::F1, 0x70},
    {Key::F2, 0x71},
    {Key::F3, 0x72},
    {Key::F4, 0x73},
    {Key::F5, 0x74},
    {Key::F6, 0x75},
    {Key::F7, 0x76},
    {Key::F8, 0x77},
    {Key::F9, 0x78},
    {Key::F10, 0x79},
    {Key::F11, 0x7A},
    {Key::F12, 0x7B},
    {Key::F13, 0x7C},
    {Key::F14, 0x7D},
    {Key::F15, 0x7E},
    {Key::NumLock, 0x90},
    {Key::Keypad0, 0x60},
    {Key::Keypad1, 0x61},
    {Key::Keypad2, 0x62},
    {Key::Keypad3, 0x63},
    {Key::Keypad4, 0x64},
    {Key::Keypad5, 0x65},
    {Key::Keypad6, 0x66},
    {Key::Keypad7, 0x67},
    {Key::Keypad8, 0x68},
    {Key::Keypad9, 0x69},
    {Key::KeypadDecimal, 0x6E},
    {Key::KeypadPlus, 0x6B},
    {Key::KeypadMinus, 0x6D},
    {Key::KeypadMultiply, 0x6A},
    {Key::KeypadDivide, 0x6F},
    {Key::KeypadEnter, 0x0D},  // either Enter key
};

}  // namespace

// Makes keys the whole set of held keys, not an addition to it: the state is built from zero each
// time, so a key pressed by the last call and absent now comes up, and an empty vector releases
// everything.
void PressKeys(const std::vector<Key>& keys) {
  // All zero means every key is up and every toggle, such as Caps Lock, is off.
  BYTE state[256] = {};
  // A key without a row is passed over silently, and a repeated key just sets the same byte again.
  // The high bit, 0x80, marks a key as down: Left and Space together set state[0x25] and
  // state[0x20].
  for (Key key : keys)
    for (const auto& row : kVirtualKeys)
      if (row.key == key) state[row.virtualKey] = 0x80;
  // Replaces the calling thread's key table in one go, so this has to run on the thread that reads
  // the keys.
  SetKeyboardState(state);
}

}  // namespace host
