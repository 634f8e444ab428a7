// Every example that exists as a script plays the same as its C++ form:
// the same framebuffer at every frame, the same copies to the window and
// the same summary, headless, on both targets.
#include <cstdint>

#include "host/watch.h"
#include "tests/basic/harness.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace basic_test {

namespace {

// What a run shows: a checksum of the window at each frame's start and at
// the end, every copy to the window, and the summary.
struct Record {
  std::vector<uint32_t> frames;
  std::vector<std::string> copies;
  std::vector<std::string> summary;
};

uint32_t Checksum(const std::vector<uint32_t>& pixels) {
  uint32_t h = 2166136261u;
  for (uint32_t p : pixels) h = (h ^ p) * 16777619u;
  return h;
}

void Play(host::Game& game, int frames, Record& record) {
  host::Set(game.surface, "FrameSpeed", 0);
  int begun = 0;
  host::Watchers watchers;
  watchers.frameBegins = [&](HostObject control) {
    if (control != game.surface) return;
    record.frames.push_back(Checksum(host::ReadFramebuffer(game.window)));
    if (++begun == frames) host::Call(game.surface, "Stop");
  };
  watchers.screenCopy = [&](const host::ScreenCopy& c) {
    if (c.window != game.window) return;
    record.copies.push_back(std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                            std::to_string(c.width) + "x" + std::to_string(c.height));
  };
  host::Watch(watchers);
  host::Call(game.surface, "Run");
  host::Watch(host::Watchers());
  record.frames.push_back(Checksum(host::ReadFramebuffer(game.window)));
  if (game.summary) record.summary = game.summary();
}

struct Pair {
  const char* game;
  const char* script;
  int frames;
  bool timed = false;  // what it shows depends on the clock, which only the stand-in makes virtual
};

const Pair kPairs[] = {
    {"first_game", "examples/basic/first_game.bas", 300},
    {"scroll_world", "examples/basic/scroll_world.bas", 120},
    {"paint_tiles", "examples/basic/paint_tiles.bas", 200},
    {"priorities", "examples/basic/priorities.bas", 80},
    {"collision_groups", "examples/basic/collision_groups.bas", 150},
    {"run_loop", "examples/basic/run_loop.bas", 100, true},
    {"depths", "examples/basic/depths.bas", 120},
    {"many_sprites", "examples/basic/many_sprites.bas", 60},
    {"keyboard", "examples/basic/keyboard.bas", 160},
    {"picture_files", "examples/basic/picture_files.bas", 300},
    {"demo", "examples/basic/demo.bas", 300},
};

class ExamplePairs : public ScriptTest, public testing::WithParamInterface<Pair> {};

TEST_P(ExamplePairs, PlayTheSameInBothForms) {
  const Pair& pair = GetParam();
#ifndef _WIN32
  StandInSetTickStep(1);  // a virtual clock, as the runner's headless one
#endif
  Record cpp, bas;
  host::GameSetUp setUp = host::FindGame(pair.game);
  ASSERT_NE(setUp, nullptr);
  host::Game cppGame;
  cppGame.options.frames = pair.frames;
  setUp(cppGame);
  Play(cppGame, pair.frames, cpp);
  if (cppGame.end) {
    cppGame.end();
  } else {
    host::CloseWindow(cppGame.window);
    host::Unlock(cppGame.window);
  }

  script = Load(ReadSource(pair.script), pair.script, "examples/basic");
  ASSERT_TRUE(script) << errors;
  game.options.frames = pair.frames;
  ASSERT_TRUE(script->Start(game));
  Play(game, pair.frames, bas);
  End();
#ifndef _WIN32
  StandInSetTickStep(0);
#endif

  EXPECT_THAT(runErrors, testing::IsEmpty());
  EXPECT_FALSE(cpp.summary.empty());
#ifdef _WIN32
  if (pair.timed) {
    // Only what does not depend on the real clock.
    for (Record* r : {&cpp, &bas}) r->summary.erase(r->summary.begin() + 1);
    EXPECT_EQ(bas.summary, cpp.summary);
    return;
  }
#endif
  ASSERT_EQ(bas.frames.size(), cpp.frames.size());
  for (size_t k = 0; k < cpp.frames.size(); k++)
    ASSERT_EQ(bas.frames[k], cpp.frames[k]) << "frame " << k;
  EXPECT_EQ(bas.copies, cpp.copies);
  EXPECT_EQ(bas.summary, cpp.summary);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePairs, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return std::string(info.param.game);
                         });

// The README shows the first game's script whole, and the gallery links
// every script beside its C++ form.
TEST_F(ScriptTest, TheReadmeAndTheGalleryShowTheScripts) {
  const std::string firstGame = ReadSource("examples/basic/first_game.bas");
  ASSERT_FALSE(firstGame.empty());
  const std::string readme = ReadSource("README.md");
  size_t script = readme.find("```basic\n" + firstGame + "```\n");
  EXPECT_NE(script, std::string::npos) << "README.md shows examples/basic/first_game.bas as it is";
  EXPECT_LT(script, readme.find("```cpp\n")) << "the script comes before the C++ form";
  const std::string gallery = ReadSource("docs/examples.md");
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.game);
    std::string file = std::string(pair.script).substr(std::string("examples/basic/").size());
    EXPECT_NE(gallery.find("[`" + file + "`](../" + pair.script + ")"), std::string::npos);
  }
}

}  // namespace

}  // namespace basic_test
