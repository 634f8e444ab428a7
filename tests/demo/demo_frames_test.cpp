// The demo's first frames from the win32 runner under Wine, where the real
// GDI draws, against those of the native runner on the software stand-in:
// at depths 24 and 32 they must be the same pixel for pixel; so must those
// of picture_files, whose pictures come from files and whose text is drawn
// by the host. Exits with 77 (skipped) when there is no win32 runner or no
// Wine.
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
std::vector<char> Dump(const std::string& command, const std::string& game, const std::string& name,
                       int depth) {
  std::string file = name + ".raw";
  std::remove(file.c_str());
  std::string line = command + " --game " + game + " --frames " + std::to_string(kFrames) +
                     " --speed 0 --depth " + std::to_string(depth) + " --out " + name +
                     " --frame-dump " + file + " > " + name + ".log 2>&1";
  int status = std::system(line.c_str());
  EXPECT_EQ(status, 0) << line;
  return ReadFile(file);
}

struct GameRun {
  const char* game;
  int depth;
  int viewWidth, viewHeight;
};

class DemoFramesTest : public testing::TestWithParam<GameRun> {};

TEST_P(DemoFramesTest, Win32FramesEqualNativeFrames) {
  const GameRun& run = GetParam();
  std::string tag = std::string(run.game) + "_frames_" + std::to_string(run.depth);
  std::vector<char> native = Dump(KX_NATIVE_RUNNER, run.game, tag + "_native", run.depth);
  std::vector<char> win32 = Dump(std::string("WINEDEBUG=-all wine ") + KX_WIN32_RUNNER, run.game,
                                 tag + "_win32", run.depth);
  const size_t frameBytes = static_cast<size_t>(run.viewWidth) * run.viewHeight * 3;
  ASSERT_EQ(native.size(), frameBytes * kFrames);
  ASSERT_EQ(win32.size(), native.size());
  for (size_t i = 0; i < native.size(); i++) {
    if (native[i] == win32[i]) continue;
    size_t pixel = i % frameBytes / 3;
    FAIL() << "first difference in frame " << i / frameBytes << " at view ("
           << pixel % run.viewWidth << ", " << pixel / run.viewWidth << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Games, DemoFramesTest,
                         testing::Values(GameRun{"demo", 24, demo::kViewWidth, demo::kViewHeight},
                                         GameRun{"demo", 32, demo::kViewWidth, demo::kViewHeight},
                                         GameRun{"picture_files", 32, 320, 240}));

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
