// The libFuzzer target of the interpreter: the input is script text, given
// to the loader and played when it loads. Any failure aborts with the text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/script_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::PlayScriptText(text);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "script_text_fuzz: %s\n--- the script:\n%s\n", failure.c_str(),
               text.c_str());
  std::abort();
}
