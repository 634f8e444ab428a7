// The seeded driver of the interpreter: random valid scripts from seeds 1,
// 2, 3, ..., each played as it is and as a few mutations, until a budget of
// scripts is spent; and the example scripts, whole and mutated. A failing
// script is printed with its seed.
//
//   script_text_fuzz [--scripts N] [--seed S] [--corpus DIR COUNT] [FILE...]
//
// FILE... plays those files (the examples, or a saved libFuzzer input);
// --corpus writes COUNT random scripts to DIR for the libFuzzer target.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/script_text.h"

namespace {

constexpr int kMutations = 3;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Check(const std::string& text, const std::string& what, bool mustLoad = false) {
  const std::string failure = fuzz::PlayScriptText(text, mustLoad);
  if (failure.empty()) return true;
  std::fprintf(stderr, "script_text_fuzz: %s: %s\n--- the script:\n%s\n", what.c_str(),
               failure.c_str(), text.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  long scripts = 200;
  uint64_t seed = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--scripts" && i + 1 < argc) {
      scripts = std::atol(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--corpus" && i + 2 < argc) {
      std::string dir = argv[++i];
      long count = std::atol(argv[++i]);
      for (long k = 0; k < count; k++) {
        std::ofstream out(dir + "/random-" + std::to_string(k + 1) + ".bas", std::ios::binary);
        out << fuzz::RandomScript(static_cast<uint64_t>(k + 1));
      }
      return 0;
    } else {
      files.push_back(a);
    }
  }
  int failures = 0;
  for (const std::string& file : files) {
    const std::string text = Read(file);
    if (text.empty()) {
      std::fprintf(stderr, "script_text_fuzz: cannot read %s\n", file.c_str());
      return 2;
    }
    failures += !Check(text, file, true);
    for (int m = 0; m < kMutations; m++)
      failures += !Check(fuzz::Mutate(text, seed + m),
                         file + " mutated by seed " + std::to_string(seed + m));
  }
  for (long k = 0; k < scripts; k++, seed++) {
    const std::string text = fuzz::RandomScript(seed);
    failures += !Check(text, "seed " + std::to_string(seed), true);
    for (int m = 0; m < kMutations; m++)
      failures += !Check(fuzz::Mutate(text, seed * 31 + m),
                         "seed " + std::to_string(seed) + " mutated by " + std::to_string(m));
  }
  std::printf(
      "script_text_fuzz: %ld random scripts and %zu files, each with %d mutations: %d failed\n",
      scripts, files.size(), kMutations, failures);
  return failures ? 1 : 0;
}
