// The demo's first frames from the win32 runner under Wine, where the real
// GDI draws, against those of the native runner on the software stand-in:
// at depths 24 and 32 they must be the same pixel for pixel. Exits with 77
// (skipped) when there is no win32 runner or no Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/demo/demo.h"

namespace {

constexpr int kFrames = 24;

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs one runner and gives the frames it dumped.
std::vector<char> Dump(const std::string& command, const std::string& name, int depth) {
  std::string file = name + ".raw";
  std::remove(file.c_str());
  std::string line = command + " --game demo --frames " + std::to_string(kFrames) +
                     " --speed 0 --depth " + std::to_string(depth) + " --out " + name +
                     " --frame-dump " + file + " > " + name + ".log 2>&1";
  int status = std::system(line.c_str());
  EXPECT_EQ(status, 0) << line;
  return ReadFile(file);
}

class DemoFramesTest : public testing::TestWithParam<int> {};

TEST_P(DemoFramesTest, Win32FramesEqualNativeFrames) {
  int depth = GetParam();
  std::string tag = "demo_frames_" + std::to_string(depth);
  std::vector<char> native = Dump(KX_NATIVE_RUNNER, tag + "_native", depth);
  std::vector<char> win32 =
      Dump(std::string("WINEDEBUG=-all wine ") + KX_WIN32_RUNNER, tag + "_win32", depth);
  const size_t frameBytes = static_cast<size_t>(demo::kViewWidth) * demo::kViewHeight * 3;
  ASSERT_EQ(native.size(), frameBytes * kFrames);
  ASSERT_EQ(win32.size(), native.size());
  for (size_t i = 0; i < native.size(); i++) {
    if (native[i] == win32[i]) continue;
    size_t pixel = i % frameBytes / 3;
    FAIL() << "first difference in frame " << i / frameBytes << " at view ("
           << pixel % demo::kViewWidth << ", " << pixel / demo::kViewWidth << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, DemoFramesTest, testing::Values(24, 32));

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::filesystem::exists(KX_WIN32_RUNNER)) {
    std::printf("skipped: no win32 runner at %s (build the win32 preset first)\n", KX_WIN32_RUNNER);
    return 77;
  }
  if (std::system("wine --version > /dev/null 2>&1") != 0) {
    std::printf("skipped: wine is not installed\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
