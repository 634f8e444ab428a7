// Every example played by the runner in both forms, the C++ game and its
// script of examples/basic, on both targets (the win32 runner under Wine,
// skipped without a win32 build or Wine): the same statistics, the same
// last frame as a PNG and the same GIF, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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
};

const Target kTargets[] = {
    {"native", KX_RUNNER_NATIVE},
    {"win32", std::string("WINEDEBUG=-all wine ") + KX_RUNNER_WIN32},
};

void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The runner's output as both forms must give it: lines ended by "\n", the
// output folder named OUT, without the game's name and the frame times.
std::string Statistics(const std::string& text, const std::string& out) {
  std::istringstream in(text);
  std::string kept, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("game: ", 0) == 0 || line.rfind("frame time: ", 0) == 0) continue;
    for (size_t at = line.find(out); at != std::string::npos; at = line.find(out, at))
      line.replace(at, out.size(), "OUT");
    kept += line + "\n";
  }
  return kept;
}

// The lines of a text that start with one of the prefixes.
std::string LinesStarting(const std::string& text, const std::vector<std::string>& prefixes) {
  std::istringstream in(text);
  std::string kept, line;
  while (std::getline(in, line))
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) kept += line + "\n";
  return kept;
}

struct Played {
  int status = -1;
  std::string out, err;  // stdout as Statistics gives it, stderr
  std::string png, gif;
};

class ExampleRuns : public testing::TestWithParam<std::tuple<Target, Example>> {
 protected:
  void SetUp() override {
    const Target& target = std::get<0>(GetParam());
    if (std::string(target.name) == "win32") {
      if (!fs::exists(KX_RUNNER_WIN32)) GTEST_SKIP() << "no " << KX_RUNNER_WIN32;
      if (std::system("wine --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Wine";
    }
  }

  // Plays one form: what names the game on the runner's command line, and
  // a tag for its output folder.
  Played Play(const std::string& what, const std::string& tag) const {
    const Target& target = std::get<0>(GetParam());
    const Example& example = std::get<1>(GetParam());
    const std::string out = std::string("runs_") + target.name + "_" + example.name + "_" + tag;
    fs::remove_all(out);
    const std::string line = target.runner + " " + what + " --frames " +
                             std::to_string(example.frames) + " --out " + out + " > " + out +
                             ".out 2> " + out + ".err";
    Played played;
    int status = std::system(line.c_str());
    played.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    played.out = Statistics(ReadFile(out + ".out"), out);
    played.err = ReadFile(out + ".err");
    played.png = ReadFile(out + "/last.png");
    // The win32 runner writes the GIF's frames; kxgif makes the GIF.
    if (fs::exists(out + "/run.frames")) {
      const std::string make =
          std::string(KX_GIF_TOOL) + " " + out + "/run.frames " + out + "/run.gif > /dev/null";
      if (std::system(make.c_str()) != 0) played.status = -1;
    }
    played.gif = ReadFile(out + "/run.gif");
    return played;
  }
};

TEST_P(ExampleRuns, BothFormsShowTheSame) {
  const Target& target = std::get<0>(GetParam());
  const Example& example = std::get<1>(GetParam());
  const std::string script =
      std::string(KX_SOURCE_DIR) + "/examples/basic/" + example.name + ".bas";
  if (!fs::exists(script)) GTEST_SKIP() << "no " << script << " yet";
  // Both at once: under Wine the runs are paced by the real clock.
  std::future<Played> game = std::async(
      std::launch::async, [&] { return Play(std::string("--game ") + example.name, "cpp"); });
  Played bas = Play(script, "bas");
  Played cpp = game.get();

  ASSERT_EQ(cpp.status, 0) << cpp.err;
  ASSERT_EQ(bas.status, 0) << bas.err;
  EXPECT_EQ(bas.err, cpp.err);
  ASSERT_THAT(cpp.out, testing::HasSubstr("frames: ")) << "the statistics";
  if (example.clocked && std::string(target.name) == "win32") {
    const std::vector<std::string> unclocked = {"frames: ", "script errors: "};
    EXPECT_EQ(LinesStarting(bas.out, unclocked), LinesStarting(cpp.out, unclocked));
    return;
  }
  EXPECT_EQ(bas.out, cpp.out);
  ASSERT_FALSE(cpp.png.empty());
  ASSERT_FALSE(cpp.gif.empty());
  EXPECT_TRUE(bas.png == cpp.png) << "the PNGs differ";
  EXPECT_TRUE(bas.gif == cpp.gif) << "the GIFs differ";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRuns,
                         testing::Combine(testing::ValuesIn(kTargets),
                                          testing::ValuesIn(kExamples)),
                         [](const testing::TestParamInfo<ExampleRuns::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Every example of examples/ has its script.
TEST(ExampleScripts, EveryExampleHasOne) {
  for (const fs::directory_entry& entry : fs::directory_iterator(KX_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string name = entry.path().stem().string();
    EXPECT_TRUE(fs::exists(std::string(KX_SOURCE_DIR) + "/examples/basic/" + name + ".bas"))
        << name;
    EXPECT_TRUE(std::any_of(std::begin(kExamples), std::end(kExamples),
                            [&](const Example& e) { return name == e.name; }))
        << name << " is played in both forms";
  }
}

}  // namespace
