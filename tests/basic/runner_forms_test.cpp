// kxrun plays each example in both forms, the C++ game and the script,
// headless, on both targets (the win32 kxrun under Wine): byte-identical
// last.png and run.gif (through kxgif from the win32 runner's frames) and
// the same statistics (all but the wall-clock frame time). The win32 kxrun
// plays the scripts as the native one does. A script with mistakes does not
// play, and --strict stops at a run-time error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Played {
  int status;
  std::string out, err;
};

Played Play(const std::string& command, const std::string& out, const std::string& arguments) {
  std::filesystem::remove_all(out);
  std::string line =
      command + " --out " + out + " " + arguments + " > " + out + ".out 2> " + out + ".err";
  int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out + ".out"), Read(out + ".err")};
}

// The statistics without the game's name, the frame times and the folder
// of the files.
std::string Statistics(const std::string& out, const std::string& folder) {
  std::stringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.rfind("game: ", 0) == 0 || line.rfind("frame time: ", 0) == 0) continue;
    size_t at = line.find(folder + "/");
    if (at != std::string::npos) line.erase(at, folder.size() + 1);
    kept += line + "\n";
  }
  return kept;
}

std::string Script(const std::string& game) {
  return std::string(KX_SOURCE_DIR) + "/examples/basic/" + game + ".bas";
}

struct Example {
  const char* name;
  int frames;
  // What it shows follows the clock, which only the native stand-in makes
  // virtual: under Wine only the frame count and the errors are the same.
  bool clocked = false;
};

const Example kExamples[] = {
    {"first_game", 150},       {"scroll_world", 120},  {"paint_tiles", 200},    {"priorities", 80},
    {"collision_groups", 150}, {"keyboard", 160},      {"run_loop", 100, true}, {"depths", 120},
    {"many_sprites", 60},      {"picture_files", 300}, {"demo", 200},
};

struct Target {
  const char* name;
  std::string runner;  // kxrun, ready to run
  std::string drive;   // before a path of the source tree
};

const Target kTargets[] = {
    {"native", KX_RUN_NATIVE, ""},
    {"win32", std::string("WINEDEBUG=-all wine ") + KX_RUN_WIN32, "Z:"},
};

void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

// The GIF of a run; the win32 runner writes its frames, which kxgif makes
// into the GIF.
std::string Gif(const std::string& out) {
  const std::string frames = out + "/run.frames", gif = out + "/run.gif";
  if (std::filesystem::exists(frames) &&
      std::system((std::string(KX_GIF_TOOL) + " " + frames + " " + gif + " > /dev/null").c_str()))
    return "";
  return Read(gif);
}

// The lines of a text that start with one of the prefixes.
std::string LinesStarting(const std::string& text, const std::vector<std::string>& prefixes) {
  std::stringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) kept += line + "\n";
  return kept;
}

class BothForms : public testing::TestWithParam<std::tuple<Target, Example>> {
 protected:
  void SetUp() override {
    if (std::string(std::get<0>(GetParam()).name) != "win32") return;
    if (!std::filesystem::exists(KX_RUN_WIN32)) GTEST_SKIP() << "no " << KX_RUN_WIN32;
    if (std::system("wine --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Wine";
  }
};

TEST_P(BothForms, PlayTheSameFilesAndStatistics) {
  const Target& target = std::get<0>(GetParam());
  const std::string game = std::get<1>(GetParam()).name;
  const Example& example = std::get<1>(GetParam());
  const std::string tag = std::string(target.name) + "_" + game;
  const std::string frames = " --frames " + std::to_string(example.frames);
  // Both at once: under Wine the runs are paced by the real clock.
  std::future<Played> played = std::async(std::launch::async, [&] {
    return Play(target.runner, "forms_cpp_" + tag, "--game " + game + frames);
  });
  Played bas = Play(target.runner, "forms_bas_" + tag, target.drive + Script(game) + frames);
  Played cpp = played.get();
  ASSERT_EQ(cpp.status, 0) << cpp.err;
  ASSERT_EQ(bas.status, 0) << bas.err;
  EXPECT_EQ(bas.err, "");
  EXPECT_EQ(cpp.err, "");
  EXPECT_THAT(bas.out, testing::HasSubstr("game: " + game + ".bas"));
  const std::string cppStatistics = Statistics(cpp.out, "forms_cpp_" + tag),
                    basStatistics = Statistics(bas.out, "forms_bas_" + tag);
  ASSERT_THAT(cppStatistics, testing::HasSubstr("frames: "));
  if (example.clocked && std::string(target.name) == "win32") {
    const std::vector<std::string> unclocked = {"frames: ", "script errors: "};
    EXPECT_EQ(LinesStarting(basStatistics, unclocked), LinesStarting(cppStatistics, unclocked));
    return;
  }
  EXPECT_EQ(basStatistics, cppStatistics);
  const std::string png = Read("forms_cpp_" + tag + "/last.png"), gif = Gif("forms_cpp_" + tag);
  EXPECT_FALSE(png.empty());
  EXPECT_FALSE(gif.empty());
  EXPECT_TRUE(Read("forms_bas_" + tag + "/last.png") == png) << "the PNGs differ";
  EXPECT_TRUE(Gif("forms_bas_" + tag) == gif) << "the GIFs differ";
}

INSTANTIATE_TEST_SUITE_P(Examples, BothForms,
                         testing::Combine(testing::ValuesIn(kTargets),
                                          testing::ValuesIn(kExamples)),
                         [](const testing::TestParamInfo<BothForms::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Every example of examples/ has its script, played in both forms above.
TEST(BothForms, CoverEveryExample) {
  for (const auto& entry : std::filesystem::directory_iterator(KX_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string name = entry.path().stem().string();
    EXPECT_TRUE(std::filesystem::exists(Script(name))) << name;
    EXPECT_TRUE(std::any_of(std::begin(kExamples), std::end(kExamples), [&](const Example& e) {
      return name == e.name;
    })) << name;
  }
}

TEST(Win32Runner, PlaysTheScriptsAsTheNativeOneDoes) {
  if (!std::filesystem::exists(KX_RUN_WIN32)) GTEST_SKIP() << "no " << KX_RUN_WIN32;
  if (std::system("wine --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Wine";
  for (const char* game : {"first_game", "demo"}) {
    SCOPED_TRACE(game);
    Played native = Play(KX_RUN_NATIVE, std::string("win32_native_") + game, Script(game));
    Played win32 = Play(std::string("WINEDEBUG=-all wine ") + KX_RUN_WIN32,
                        std::string("win32_wine_") + game, "Z:" + Script(game));
    ASSERT_EQ(native.status, 0) << native.err;
    ASSERT_EQ(win32.status, 0) << win32.err;
    std::string wineOut = win32.out;
    wineOut.erase(std::remove(wineOut.begin(), wineOut.end(), '\r'), wineOut.end());
    // The frames and copies are the same; the win32 runner names its frames file.
    std::string expected = Statistics(native.out, std::string("win32_native_") + game),
                got = Statistics(wineOut, std::string("win32_wine_") + game);
    expected = expected.substr(0, expected.find("last frame: "));
    got = got.substr(0, got.find("last frame: "));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(Read(std::string("win32_native_") + game + "/last.png") ==
                Read(std::string("win32_wine_") + game + "/last.png"));
    const std::string wine = std::string("win32_wine_") + game;
    ASSERT_EQ(
        std::system(
            (std::string(KX_GIF_TOOL) + " " + wine + "/run.frames " + wine + "/run.gif").c_str()),
        0);
    EXPECT_TRUE(Read(std::string("win32_native_") + game + "/run.gif") == Read(wine + "/run.gif"));
  }
}

TEST(ScriptRunner, AScriptWithMistakesDoesNotPlay) {
  const std::string path = "forms_mistake.bas";
  std::ofstream(path)
      << "Window Main 64, 64\n  Control S As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
         "Sub Main_Open()\n  S.FrameSped = 1\nEnd Sub\n";
  Played r = Play(KX_RUN_NATIVE, "forms_mistake", path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "forms_mistake.bas:5:5: SpriteSurface has no member FrameSped; did you mean FrameSpeed?\n"
      "      S.FrameSped = 1\n"
      "        ^\n");
}

TEST(ScriptRunner, StrictStopsAtTheFirstRunTimeError) {
  const std::string path = "forms_fault.bas";
  std::ofstream(path)
      << "Window Main 64, 64\n  Control S As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
         "Dim n As Integer\nSub S_NextFrame()\n  n = n + 1\n  If n = 3 Then n = n \\ 0\nEnd Sub\n";
  Played lenient = Play(KX_RUN_NATIVE, "forms_fault", path + " --frames 5");
  EXPECT_EQ(lenient.status, 0);
  EXPECT_THAT(lenient.err,
              testing::HasSubstr("kxrun: script error in frame 3, script: forms_fault.bas:7: "
                                 "run-time error: division by zero (in S_NextFrame)\n"));
  EXPECT_THAT(lenient.out, testing::HasSubstr("frames: 5,"));
  EXPECT_THAT(lenient.out, testing::HasSubstr("script errors: 1 (1 distinct)\n"));
  Played strict = Play(KX_RUN_NATIVE, "forms_fault", path + " --frames 5 --strict");
  EXPECT_EQ(strict.status, 3);
  EXPECT_THAT(strict.err, testing::HasSubstr("stopped at the first script error (--strict)"));
}

}  // namespace
