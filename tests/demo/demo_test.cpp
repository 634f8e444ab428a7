// The demo game played in-process through the plug-in file: its frames, its
// steering by keys, its collisions and its clean end.
#include "examples/demo/demo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// FNV-1a over the view's pixels as the window shows them.
uint64_t ViewHash(HostObject window) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < demo::kViewHeight; y++)
    for (int x = 0; x < demo::kViewWidth; x++) {
      h ^= host::FramebufferPixel(window, demo::kViewLeft + x, demo::kViewTop + y);
      h *= 1099511628211ull;
    }
  return h;
}

// One host for the whole suite: the module keeps its tile picture between
// surfaces, and a Reset would leave it holding an object of the old host.
class DemoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::Reset();
    loaded = host::LoadModule(host::ModulePath());
#ifndef _WIN32
    StandInSetTickStep(1);  // the stand-in's clock moves only when told
#endif
  }

  void SetUp() override {
    ASSERT_TRUE(loaded);
    ledgerBefore = host::LedgerErrors().size();
  }

  // Contract breaches the host saw during this test.
  std::vector<std::string> NewLedgerErrors() const {
    std::vector<std::string> all = host::LedgerErrors();
    return std::vector<std::string>(all.begin() + std::min(ledgerBefore, all.size()), all.end());
  }

  // Plays the game; the hash of every frame, in order.
  std::vector<uint64_t> Play(const demo::Options& options) {
    std::vector<uint64_t> frames;
    game.frameStart = [&](int frame) {
      if (frame > 0) frames.push_back(ViewHash(game.window));
    };
    demo::StartGame(game, options);
    EXPECT_TRUE(host::IsAlive(game.window) && host::IsAlive(game.surface))
        << testing::PrintToString(host::LedgerErrors());
    demo::RunGame(game);
    frames.push_back(ViewHash(game.window));
    return frames;
  }

  static bool loaded;
  size_t ledgerBefore = 0;
  demo::Game game;
};

bool DemoTest::loaded = false;

TEST_F(DemoTest, FramesAreTheSameAtDepth24And32AndAtAnyPace) {
  demo::Options reference;
  reference.frames = 40;
  reference.frameSpeed = 0;
  reference.depth = 32;
  std::vector<uint64_t> expected = Play(reference);
  demo::EndGame(game);
  ASSERT_EQ(expected.size(), 40u);
  for (size_t k = 1; k < expected.size(); k++)
    EXPECT_NE(expected[k], expected[k - 1]) << "frame " << k << " shows nothing new";

  struct Case {
    int depth, frameSpeed;
  } cases[] = {{24, 0}, {32, 0}, {24, 1}, {32, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", FrameSpeed " << c.frameSpeed);
    demo::Options options = reference;
    options.depth = c.depth;
    options.frameSpeed = c.frameSpeed;
    game = demo::Game();
    std::vector<uint64_t> frames = Play(options);
    demo::EndGame(game);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t k = 0; k < frames.size(); k++) ASSERT_EQ(frames[k], expected[k]) << "frame " << k;
  }
  EXPECT_THAT(NewLedgerErrors(), testing::IsEmpty());
}

TEST_F(DemoTest, KeysSteerTheShipAndTheViewFollowsIt) {
  demo::Options options;
  options.frames = 100;  // right from frame 15, right and down from frame 70
  options.frameSpeed = 0;
  demo::StartGame(game, options);
  HostObject surface = game.surface;
  int startX = game.actors[game.player].x, startY = game.actors[game.player].y;
  int startScrollX = host::Get(surface, "ScrollX").i;
  demo::RunGame(game);

  const demo::Actor& ship = game.actors[game.player];
  EXPECT_GT(ship.x, startX);
  EXPECT_GT(ship.y, startY);
  EXPECT_EQ(host::Get(ship.sprite, "X").i, ship.x);
  EXPECT_EQ(host::Get(ship.sprite, "Y").i, ship.y);
  int scrollX = host::Get(surface, "ScrollX").i, scrollY = host::Get(surface, "ScrollY").i;
  EXPECT_EQ(scrollX, game.scrollX);
  EXPECT_EQ(scrollY, game.scrollY);
  EXPECT_GT(scrollX, startScrollX);
  // The ship's red cockpit is drawn where the scrolled view puts the ship.
  int vx = ship.x - scrollX + 11, vy = ship.y - scrollY + 13;
  ASSERT_TRUE(vx >= 0 && vy >= 0 && vx < demo::kViewWidth && vy < demo::kViewHeight);
  EXPECT_EQ(host::FramebufferPixel(game.window, demo::kViewLeft + vx, demo::kViewTop + vy),
            0xFA3C3Cu);
  demo::EndGame(game);
  EXPECT_THAT(NewLedgerErrors(), testing::IsEmpty());
}

TEST_F(DemoTest, CollisionsSwapTheImagesOfTheBallsHit) {
  demo::Options options;
  options.frames = 120;
  options.frameSpeed = 0;
  int framesWithHits = 0;
  bool imagesMatch = true;
  game.frameStart = [&](int) {
    bool anyHit = false;
    for (const demo::Actor& a : game.actors) {
      if (a.kind != demo::Drifter) continue;
      HostObject image = host::Get(a.sprite, "Image").o;
      HostObject expected =
          a.hitTimer > 0 ? game.pictures.at(demo::HitPicture) : game.pictures.at(a.picture);
      imagesMatch = imagesMatch && image == expected;
      anyHit = anyHit || a.hitTimer > 0;
    }
    framesWithHits += anyHit;
  };
  demo::StartGame(game, options);
  demo::RunGame(game);
  EXPECT_GT(game.collisions, 0);
  EXPECT_GT(framesWithHits, 0);
  EXPECT_TRUE(imagesMatch);
  demo::EndGame(game);
  EXPECT_THAT(NewLedgerErrors(), testing::IsEmpty());
}

TEST_F(DemoTest, EndingTheGameReleasesEverything) {
  int before = host::LiveObjects();
  demo::Options options;
  options.frames = 60;
  options.frameSpeed = 0;
  demo::StartGame(game, options);
  demo::RunGame(game);
  demo::EndGame(game);
  int afterFirst = host::LiveObjects();
  // Only the module's own tile picture may outlive a surface.
  EXPECT_LE(afterFirst - before, 1) << testing::PrintToString(host::LiveObjectReport());

  game = demo::Game();
  demo::StartGame(game, options);
  demo::RunGame(game);
  demo::EndGame(game);
  EXPECT_EQ(host::LiveObjects(), afterFirst) << testing::PrintToString(host::LiveObjectReport());
  EXPECT_THAT(NewLedgerErrors(), testing::IsEmpty());
}

}  // namespace
