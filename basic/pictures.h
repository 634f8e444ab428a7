// The host's own classes as scripts use them: Picture and Graphics.
#pragma once

#include <string>

#include "basic/machine.h"

namespace basic {

// Runs the member on the operands at the top of the stack (the object
// first) and leaves its result there; sp moves past what it used and made.
// False with the reason when it cannot be done.
bool RunHostMember(HostMember member, Slot*& sp, std::string& error);
// A picture of that size; null with the reason when there is none.
HostObject MakePicture(int32_t width, int32_t height, std::string& error);
// A picture file, found from the script's folder; null (Nothing) after the
// host's script error when the file cannot be used.
HostObject ReadPicture(const std::string& folder, const std::string& file);

}  // namespace basic
