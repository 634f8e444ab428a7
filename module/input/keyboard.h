// Keyboard polling into a set of the host's key codes.
#pragma once

#include <cstdint>

struct KeyCodeRow {
  uint8_t hostCode;
  uint8_t virtualKey;
};

extern const KeyCodeRow KeyCodeMap[101];

// Clears the 32-byte set, then sets the bit of every host code whose
// virtual key is down. A failed keyboard read leaves the set empty.
void PollKeyboard(uint8_t keyState[32]);

// Bit keyCode of the set; false for codes outside 0-255.
bool IsKeySet(const uint8_t keyState[32], int32_t keyCode);
