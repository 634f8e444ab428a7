// kxrun plays each example in both forms, the C++ game and the script,
// headless: byte-identical last.png and run.gif and the same statistics
// (all but the wall-clock frame time). The win32 kxrun under Wine plays the
// scripts too, with the same PNG and, through kxgif, the same GIF. A script
// with mistakes does not play, and --strict stops at a run-time error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

const char* const kGames[] = {"first_game",       "scroll_world",  "paint_tiles", "priorities",
                              "collision_groups", "run_loop",      "depths",      "many_sprites",
                              "keyboard",         "picture_files", "demo"};

std::string Script(const std::string& game) {
  return std::string(KX_SOURCE_DIR) + "/examples/basic/" + game + ".bas";
}

class BothForms : public testing::TestWithParam<const char*> {};

TEST_P(BothForms, PlayTheSameFilesAndStatistics) {
  const std::string game = GetParam();
  Played cpp = Play(KX_RUN_NATIVE, "forms_cpp_" + game, "--game " + game);
  Played bas = Play(KX_RUN_NATIVE, "forms_bas_" + game, Script(game));
  ASSERT_EQ(cpp.status, 0) << cpp.err;
  ASSERT_EQ(bas.status, 0) << bas.err;
  EXPECT_EQ(bas.err, "");
  EXPECT_EQ(Statistics(bas.out, "forms_bas_" + game), Statistics(cpp.out, "forms_cpp_" + game));
  EXPECT_THAT(bas.out, testing::HasSubstr("game: " + game + ".bas\n"));
  for (const char* file : {"/last.png", "/run.gif"}) {
    std::string a = Read("forms_cpp_" + game + file), b = Read("forms_bas_" + game + file);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << file << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, BothForms, testing::ValuesIn(kGames));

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
