// The libFuzzer target: the input's bytes are operations, as the seeded
// driver's --replay reads them. Any failure aborts with the operations that
// led to it; libFuzzer then saves the input.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/script_ops.h"

namespace {

// Longer inputs add little: each sequence starts a new host session.
const size_t kMostOps = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<fuzz::Op> ops =
      fuzz::Decode(data, size < kMostOps * fuzz::kOpBytes ? size : kMostOps * fuzz::kOpBytes);
  const std::string failure = fuzz::Run(ops, fuzz::Options());
  if (failure.empty()) return 0;
  std::fprintf(stderr, "script_fuzz: %s\n", failure.c_str());
  for (const fuzz::Op& op : ops) std::fprintf(stderr, "  %s\n", fuzz::Describe(op).c_str());
  std::abort();
}
