// The runner as a user runs it, on both targets: the native programs, and
// the win32 ones under Wine (skipped without a win32 build or Wine). Its
// statistics count what the engine copied, script errors show once when
// they happen, --strict stops at the first, --overlay marks the copies, and
// both targets write the same PNG and, through kxgif, the same GIF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Target {
  const char* name;
  std::string command;  // the probe games' program, ready to run
};

struct Result {
  int status;
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program's output, its lines ended by "\n" on both targets.
std::string ReadText(const std::string& path) {
  std::string text = ReadFile(path), lines;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
  return lines;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// An RGB pixel of a PNG file, 0xRRGGBB; ~0u when it cannot be read.
uint32_t PngPixel(const std::string& path, int x, int y) {
  int w = 0, h = 0, n = 0;
  uint8_t* pixels = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!pixels) return ~0u;
  uint32_t rgb = ~0u;
  if (x >= 0 && y >= 0 && x < w && y < h) {
    const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 3;
    rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  stbi_image_free(pixels);
  return rgb;
}

class RunnerTest : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().name) == "win32") {
      if (!std::filesystem::exists(KX_PROBE_WIN32)) GTEST_SKIP() << "no " << KX_PROBE_WIN32;
      if (std::system("wine --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Wine";
    }
  }

  // The output folder of one run of this target.
  std::string Out(const std::string& tag) const {
    return std::string("runner_") + GetParam().name + "_" + tag;
  }

  Result Play(const std::string& tag, const std::string& arguments) const {
    const std::string out = Out(tag);
    std::filesystem::remove_all(out);
    // A run that never ends fails rather than holding up the suite.
    std::string line = "timeout 300 " + GetParam().command + " --out " + out + " " + arguments +
                       " > " + out + ".out 2> " + out + ".err";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out + ".out"),
            ReadText(out + ".err")};
  }
};

TEST_P(RunnerTest, StatisticsCountTheCopiesTheEngineMade) {
  Result r = Play("mover", "--game mover --frames 10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("game: mover\n"));
  EXPECT_THAT(r.out, HasSubstr("frames: 10, view 256x128 at depth 32, FrameSpeed 0\n"));
  // The first frame copies the whole view at once; each later one the
  // single cell the square glides through.
  EXPECT_THAT(r.out, HasSubstr("copied to the window per frame: mean 1.10 cells of 2, worst 2; "
                               "mean 1.00 rectangles, worst 1\n"));
  EXPECT_THAT(r.out, HasSubstr("script errors: none\n"));
  EXPECT_EQ(r.err, "");
}

TEST_P(RunnerTest, ScriptErrorsShowOnceWhenTheyHappen) {
  Result r = Play("misspelt", "--game misspelt --frames 10");
  EXPECT_EQ(r.status, 1) << "the ledger has breaches";
  EXPECT_EQ(Count(r.err, "kxrun: script error"), 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("kxrun: script error in frame 3, Sprite.Xpos: Set: Sprite has no "
                               "property Xpos\n"));
  EXPECT_THAT(r.err, HasSubstr("kxrun: script error in frame 5, Sprite.Clsoe: Call: Sprite has no "
                               "method Clsoe\n"));
  // Another freed sprite each frame is still the same error.
  EXPECT_THAT(r.err, HasSubstr("kxrun: script error in frame 7, Sprite.X: Set: #"));
  EXPECT_THAT(r.err, HasSubstr(" Sprite instance used after it was freed\n"));
  EXPECT_LT(r.err.find("frame 3"), r.err.find("frame 5")) << "in the order they happened";
  EXPECT_THAT(r.out, HasSubstr("frames: 10,"));
  EXPECT_THAT(r.out, HasSubstr("script errors: 13 (3 distinct)\n"));
  EXPECT_THAT(r.err, HasSubstr("host ledger: Set: Sprite has no property Xpos (8 times)\n"));
}

TEST_P(RunnerTest, ScriptErrorsGiveThePlaceAndANearName) {
  Result r = Play("placed", "--game misspelt --frames 6");
  EXPECT_THAT(r.err, HasSubstr("Call: Sprite has no method Clsoe\nkxrun:   at "));
  EXPECT_THAT(r.err, HasSubstr("probe_games.cpp:"));
  EXPECT_THAT(r.err, HasSubstr("; did you mean `Close`?\n"));
  // The glider keeps its picture and sprite to the end of the process.
  EXPECT_THAT(r.out, HasSubstr("never released by the game: #"));
}

// A host error that a script's call causes is placed at the script's line,
// not in the interpreter's source; the script's own run-time errors name
// their place once.
TEST_P(RunnerTest, ScriptErrorsOfAScriptGiveItsLine) {
  const std::string file = Out("script") + ".bas";
  std::ofstream(file) << "Window Main 64, 64\n"
                         "  Control Surface1 As SpriteSurface 0, 0, 64, 64\n"
                         "End Window\n"
                         "Sub Main_Open()\n"
                         "  Dim g As Graphics = New Picture(4, 4).Graphics\n"
                         "  g.TextSize = 1000\n"
                         "  Dim a(2) As Integer\n"
                         "  a(3) = 1\n"
                         "End Sub\n";
  Result r = Play("script", file + " --frames 2");
  EXPECT_THAT(r.err, HasSubstr("Graphics.TextSize: text size 1000 is not from 4 to 256\nkxrun:   "
                               "at " +
                               file + ":6 (in Main_Open)\n"));
  EXPECT_THAT(r.err, HasSubstr("run-time error: index 3 is out of range 0 to 2 (in Main_Open)\n"
                               "kxrun: host ledger"));
}

TEST_P(RunnerTest, WarningsShowWhenTheyHappen) {
  Result r = Play("late", "--game late --frames 2");
  EXPECT_EQ(r.status, 0) << "a warning is no breach";
  EXPECT_THAT(r.err, HasSubstr("kxrun: warning: "));
  EXPECT_THAT(r.err, HasSubstr("probe_games.cpp:"));
  EXPECT_THAT(r.err, HasSubstr(": OnCollision: #"));
  EXPECT_THAT(r.err, HasSubstr("(set it before OpenWindow)\n"));
}

TEST_P(RunnerTest, StrictStopsAtTheFirstScriptError) {
  Result r = Play("strict", "--game misspelt --frames 10 --strict");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(Count(r.err, "kxrun: script error"), 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("in frame 3, Sprite.Xpos"));
  EXPECT_THAT(r.err, HasSubstr("stopped at the first script error (--strict)"));
  EXPECT_THAT(r.out, Not(HasSubstr("frames:")));
}

TEST_P(RunnerTest, OverlayOutlinesTheCopiedRectangle) {
  Result plain = Play("plain", "--game mover --frames 10");
  Result marked = Play("overlay", "--game mover --frames 10 --overlay");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(marked.status, 0) << marked.err;
  const std::string without = Out("plain") + "/last.png", with = Out("overlay") + "/last.png";
  // The last frame copied what the square left and covered, view x 28 ...
  // 46 and y 10 ... 26: that rectangle is outlined, the rest of its cell and
  // the other cell are not; the frame time sits on a black box at the
  // bottom left.
  EXPECT_EQ(PngPixel(with, 46, 18), 0xFFE000u);
  EXPECT_EQ(PngPixel(with, 28, 18), 0xFFE000u);
  EXPECT_EQ(PngPixel(with, 40, 26), 0xFFE000u);
  EXPECT_NE(PngPixel(without, 46, 18), 0xFFE000u);
  EXPECT_EQ(PngPixel(with, 127, 64), 0x406080u);
  EXPECT_EQ(PngPixel(with, 200, 64), 0x406080u);
  EXPECT_EQ(PngPixel(with, 128, 64), 0x406080u);
  EXPECT_EQ(PngPixel(without, 6, 108), 0x406080u);
  EXPECT_EQ(PngPixel(with, 6, 108), 0x000000u);
}

TEST_P(RunnerTest, GifFramesAreChosenAndBounded) {
  Result none = Play("nogif", "--game mover --frames 10 --no-gif");
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(std::filesystem::exists(Out("nogif") + "/last.png"));
  EXPECT_FALSE(std::filesystem::exists(Out("nogif") + "/run.gif"));
  EXPECT_FALSE(std::filesystem::exists(Out("nogif") + "/run.frames"));

  Result sampled = Play("sampled", "--game mover --frames 10 --gif-frames 4");
  ASSERT_EQ(sampled.status, 0) << sampled.err;
  EXPECT_THAT(sampled.out, HasSubstr("(4 of 10 frames"));
}

TEST_P(RunnerTest, UnknownGameListsTheGames) {
  Result r = Play("unknown", "--game racer");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("no game named \"racer\"; the games here: mover misspelt"));
}

TEST_P(RunnerTest, NumbersOnTheCommandLineAreWholeAndInRange) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--frames 1e3", "--frames \"1e3\": not a whole number"},
      {"--frames 5x", "--frames \"5x\": not a whole number"},
      {"--frames ''", "--frames \"\": not a whole number"},
      {"--frames 99999999999", "--frames 99999999999: out of range, 0 to 2147483647"},
      {"--frames -1", "--frames -1: out of range, 0 to 2147483647"},
      {"--speed x", "--speed \"x\": not a whole number"},
      {"--speed -1", "--speed -1: out of range, 0 to 600"},
      {"--speed 2147483647", "--speed 2147483647: out of range, 0 to 600"},
      {"--depth 0", "--depth 0: out of range, 1 to 32"},
      {"--gif-frames 0", "--gif-frames 0: out of range, 1 to 2147483647"},
      {"--frames", "--frames needs a value"},
      {"--fast", "unknown option --fast"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result r = Play("flags", std::string("--game mover ") + c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::string("kxrun: ") + c.message + "\nusage: "));
    EXPECT_THAT(r.out, Not(HasSubstr("frames:")));
  }
}

// --frames 0 never stops the surface: the game stops itself. Its FrameSpeed
// wraps the run loop's period, and on the virtual clock, on both targets,
// every pass of the loop is a frame, two reads of the clock apart.
TEST_P(RunnerTest, FramesZeroPlaysUntilTheGameStops) {
  Result r = Play("stopper", "--game stopper --frames 0");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("frames: 6, view 256x128 at depth 32, FrameSpeed -1\n"));
  EXPECT_THAT(r.out, HasSubstr("ticks between frames: 2 2 2 2 2\n"));
}

TEST_P(RunnerTest, TheLargestCountsOfFramesAreTakenWhole) {
  Result r = Play("largest", "--game stopper --frames 2147483647 --gif-frames 2147483647");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("(6 of 6 frames"));
}

// What cannot be written is named with the reason, and never reported as
// written.
TEST_P(RunnerTest, UnwritableOutputsAreNamedWithTheReason) {
  const std::string file = Out("file"), folder = file + "/out";
  std::filesystem::remove_all(file);
  std::ofstream(file) << "a file, not a folder";
  Result r = Play("blocked", "--game mover --frames 3 --out " + folder);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("kxrun: cannot make the folder " + folder + ": "));
  EXPECT_THAT(r.out, Not(HasSubstr("frames:")));

  const std::string taken = Out("taken_folder");
  std::filesystem::remove_all(taken);
  std::filesystem::create_directories(taken + "/last.png");
  r = Play("taken", "--game mover --frames 3 --no-gif --out " + taken);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("kxrun: cannot write " + taken + "/last.png: "));
  EXPECT_THAT(r.out, HasSubstr("frames: 3,"));
  EXPECT_THAT(r.out, Not(HasSubstr("last frame:")));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RunnerTest,
    testing::Values(Target{"native", KX_PROBE_NATIVE},
                    Target{"win32", std::string("env WINEDEBUG=-all wine ") + KX_PROBE_WIN32}),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// Both targets write the same last frame, and the GIF that kxgif makes of
// the win32 runner's frames file is the native runner's GIF, byte for byte.
TEST(RunnerImages, BothTargetsWriteTheSameImages) {
  if (!std::filesystem::exists(KX_PROBE_WIN32)) GTEST_SKIP() << "no " << KX_PROBE_WIN32;
  if (std::system("wine --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Wine";
  const std::string arguments = " --game mover --frames 12 > /dev/null 2>&1";
  std::filesystem::remove_all("images_native");
  std::filesystem::remove_all("images_win32");
  ASSERT_EQ(
      std::system((std::string(KX_PROBE_NATIVE) + " --out images_native" + arguments).c_str()), 0);
  ASSERT_EQ(std::system((std::string("WINEDEBUG=-all wine ") + KX_PROBE_WIN32 +
                         " --out images_win32" + arguments)
                            .c_str()),
            0);
  ASSERT_EQ(std::system((std::string(KX_GIF_TOOL) +
                         " images_win32/run.frames images_win32/run.gif > /dev/null")
                            .c_str()),
            0);
  const std::string nativePng = ReadFile("images_native/last.png");
  ASSERT_FALSE(nativePng.empty());
  EXPECT_TRUE(ReadFile("images_win32/last.png") == nativePng) << "the PNGs differ";
  const std::string nativeGif = ReadFile("images_native/run.gif");
  ASSERT_FALSE(nativeGif.empty());
  EXPECT_TRUE(ReadFile("images_win32/run.gif") == nativeGif) << "the GIFs differ";
}

}  // namespace
