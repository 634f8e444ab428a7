// The key codes by name, for Key.Name in scripts.
#pragma once

#include <cstdint>
#include <vector>

namespace basic {

struct KeyName {
  const char* name;
  int32_t code;
};
const std::vector<KeyName>& KeyNames();

}  // namespace basic
