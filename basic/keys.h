// The key codes by name, for Key.Name in scripts.
#pragma once

#include <vector>

#include "host/keys.h"

namespace basic {

struct KeyName {
  const char* name;
  Key code;
};
const std::vector<KeyName>& KeyNames();

}  // namespace basic
