// Sequences of script operations on surfaces and sprites, run through the
// substitute host against the loaded module, with the host's contract and
// the module's bookkeeping checked after every operation and everything
// released and counted at the end. The seeded driver and the libFuzzer
// target share this interpreter; both read operations from bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// One operation: what it does, where it runs (at the top of the script or
// inside the next event handler that fires), two small operands that pick
// slots or variants, and two 32-bit values.
struct Op {
  uint8_t code;
  bool inHandler;
  uint8_t a;
  uint8_t b;
  int32_t x;
  int32_t y;
};

// Each operation takes kOpBytes bytes: code, flags, a, b, x and y (little
// endian). Flag bit 0 runs it in a handler; bits 1 and 2 take x and y from
// the table of telling values instead of as they are. A short tail is
// ignored.
constexpr size_t kOpBytes = 12;
std::vector<Op> Decode(const uint8_t* bytes, size_t size);
std::vector<uint8_t> Encode(const std::vector<Op>& ops);

// The operation as a line a person can read.
std::string Describe(const Op& op);

// Operations drawn from a seed, repeatably on every platform.
std::vector<Op> Generate(uint64_t seed, size_t count, bool faults);

struct Options {
  // Whether fault operations arm the stand-in's failures (native only).
  bool faults = true;
};

// Runs the operations in a new host session and returns what went wrong,
// or an empty string. The module file must be next to the executable.
std::string Run(const std::vector<Op>& ops, const Options& options);

}  // namespace fuzz
