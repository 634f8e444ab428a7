// kxrun and scripts: a script with mistakes does not play, and --strict
// stops at a script's run-time error. (tests/runner/example_runs_test.cpp
// plays every example script against its C++ form.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file.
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

// Runs the command through the shell and waits for it. The arguments go in unquoted, so paths must
// hold no spaces. The output folder is removed first, so no file of an earlier run remains in it;
// status is -1 if the shell did not exit normally.
Played Play(const std::string& command, const std::string& out, const std::string& arguments) {
  std::filesystem::remove_all(out);
  std::string line =
      command + " --out " + out + " " + arguments + " > " + out + ".out 2> " + out + ".err";
  int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out + ".out"), Read(out + ".err")};
}

TEST(ScriptRunner, AScriptWithMistakesDoesNotPlay) {
  const std::string path = "forms_mistake.bas";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // kxrun opens it.
  std::ofstream(path)
      << "Window Main 64, 64\n  Control S As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
         "Sub Main_Open()\n  S.FrameSped = 1\nEnd Sub\n";
  Played r = Play(KX_RUN_NATIVE, "forms_mistake", path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // 5:5 is the F of FrameSped: fifth line, after two spaces, S and the dot.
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
