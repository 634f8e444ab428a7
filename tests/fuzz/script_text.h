// Fuzzing the interpreter: script text given to the loader, and what loads
// played under a statement budget; random valid scripts for the seeded
// driver and the libFuzzer target's corpus.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

// Loads the text in a new host session and, when it loads, plays it: the
// window, Main_Open and a few frames, then the end. Returns why it failed
// (a load with no message, a reference left behind, and when mustLoad a
// load that failed); empty when it did not.
std::string PlayScriptText(const std::string& text, bool mustLoad = false);

// A random script that loads: a window, module variables, Subs, Functions
// and handlers of every statement form, from the seed.
std::string RandomScript(uint64_t seed);
// The script with some characters removed, repeated or replaced.
std::string Mutate(const std::string& script, uint64_t seed);

}  // namespace fuzz
