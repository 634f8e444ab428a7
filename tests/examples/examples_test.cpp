// Each example scene played for a few frames through the plug-in file, and
// checked for what it shows: the view scrolled, tiles repainted, the order
// of overlapping sprites, which groups collide and in what order, steering
// by keys, Stop ending Run, the four depths, every sprite drawn.
#include "examples/examples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

using scenes::Scene;

// The view as the window shows it, row by row.
std::vector<uint32_t> Capture(const Scene& scene) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < scene.viewHeight; y++)
    for (int x = 0; x < scene.viewWidth; x++)
      pixels.push_back(host::FramebufferPixel(scene.window, scene.viewLeft + x, scene.viewTop + y));
  return pixels;
}

uint32_t ViewPixel(const Scene& scene, int x, int y) {
  return host::FramebufferPixel(scene.window, scene.viewLeft + x, scene.viewTop + y);
}

int X(const Scene& scene, const char* name) { return host::Get(scene.named.at(name), "X").i; }
int Y(const Scene& scene, const char* name) { return host::Get(scene.named.at(name), "Y").i; }

// One host for the suite: the module keeps its tile picture between scenes.
class ExamplesTest : public testing::Test {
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
    liveBefore = host::LiveObjects();
  }

  void TearDown() override {
    if (scene.window) scenes::EndScene(scene);
    std::vector<std::string> all = host::LedgerErrors();
    EXPECT_THAT(
        std::vector<std::string>(all.begin() + std::min(ledgerBefore, all.size()), all.end()),
        testing::IsEmpty());
    // The module's tile picture may be made (once) by the first scene.
    EXPECT_LE(host::LiveObjects(), liveBefore + 1);
  }

  // Starts a scene for this many frames; unpaced unless told, so that the
  // suite does not wait for the clock under Wine.
  void Start(void (*start)(Scene&), int frames, bool paced = false) {
    scene.frames = frames;
    start(scene);
    if (!paced) host::Set(scene.surface, "FrameSpeed", 0);
  }

  static bool loaded;
  size_t ledgerBefore = 0;
  int liveBefore = 0;
  Scene scene;
};
bool ExamplesTest::loaded = false;

TEST_F(ExamplesTest, ScrollWorldMovesTheWorldUnderTheBalloonByTheScroll) {
  Start(examples::StartScrollWorld, 40);
  std::vector<uint32_t> first;
  int firstScrollX = 0, firstScrollY = 0;
  scene.frameStart = [&](int frame) {
    if (frame != 1) return;
    first = Capture(scene);
    firstScrollX = host::Get(scene.surface, "ScrollX").i;
    firstScrollY = host::Get(scene.surface, "ScrollY").i;
  };
  const int balloonScreenX = host::Get(scene.named["balloon"], "ScreenX").i;
  scenes::Play(scene);
  ASSERT_EQ(scene.frame, 40);

  const int scrollX = host::Get(scene.surface, "ScrollX").i;
  const int scrollY = host::Get(scene.surface, "ScrollY").i;
  EXPECT_EQ(scrollX, 3 * 40);
  EXPECT_EQ(scrollY, 40);
  const int dx = scrollX - firstScrollX, dy = scrollY - firstScrollY;
  ASSERT_GT(dx, 64);  // tile columns were shifted in

  // The balloon and the flag stay on the screen; all else moved by the
  // scroll: what is at view (x, y) now was at (x + dx, y + dy) then.
  EXPECT_EQ(host::Get(scene.named["balloon"], "ScreenX").i, balloonScreenX);
  auto onScreenSprite = [&](int x, int y) {
    const int bx = balloonScreenX, by = host::Get(scene.named["balloon"], "ScreenY").i;
    return (x < 40 && y < 40) || (x >= bx - 8 && x < bx + 40 && y >= by - 8 && y < by + 48);
  };
  int compared = 0;
  for (int y = 0; y + dy < scene.viewHeight; y += 3)
    for (int x = 0; x + dx < scene.viewWidth; x += 3) {
      if (onScreenSprite(x, y) || onScreenSprite(x + dx, y + dy)) continue;
      ASSERT_EQ(ViewPixel(scene, x, y), first[(y + dy) * scene.viewWidth + x + dx])
          << "view (" << x << ", " << y << ")";
      compared++;
    }
  EXPECT_GT(compared, 3000);
  EXPECT_EQ(ViewPixel(scene, 8 + 10, 8 + 6), 0xF0C828u) << "the flag, kept at screen (8, 8)";
}

TEST_F(ExamplesTest, PaintTilesPaintsEveryTileThenEachVisitedTileAgain) {
  Start(examples::StartPaintTiles, 90);
  scenes::Play(scene);
  const std::vector<std::string>& log = scene.log;

  // The build: a rectangle of tiles covering the view, row by row.
  std::vector<std::pair<int, int>> built;
  size_t i = 0;
  for (; i < log.size() && log[i].rfind("PaintTile ", 0) == 0; i++) {
    int c, r;
    ASSERT_EQ(std::sscanf(log[i].c_str(), "PaintTile %d %d", &c, &r), 2);
    built.push_back({r, c});
  }
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(std::is_sorted(built.begin(), built.end())) << "row by row, left to right";
  const int r0 = built.front().first, r1 = built.back().first;
  const int c0 = built.front().second, c1 = built.back().second;
  EXPECT_EQ(built.size(), static_cast<size_t>((r1 - r0 + 1) * (c1 - c0 + 1)));
  EXPECT_TRUE(c0 <= 0 && r0 <= 0 && c1 >= 5 && r1 >= 3) << "the whole view";

  // Afterwards one event for each call of the method, for that tile.
  std::vector<std::string> called;
  for (; i < log.size(); i++) {
    ASSERT_EQ(log[i].rfind("call PaintTile ", 0), 0u) << log[i];
    ASSERT_LT(i + 1, log.size());
    EXPECT_EQ(log[i + 1], log[i].substr(5));
    called.push_back(log[i].substr(15));
    i++;
  }
  EXPECT_GE(called.size(), 7u);  // along the top row and down the right side

  // Visited tiles that the robot has left show the footprint; others not.
  const uint32_t kFootprint = 0xE68C28;
  const int robotColumn = (X(scene, "robot") + 12) / 64, robotRow = (Y(scene, "robot") + 12) / 64;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++) {
      if (c == robotColumn && r == robotRow) continue;
      bool visited = std::count(called.begin(), called.end(),
                                std::to_string(c) + " " + std::to_string(r)) == 1;
      EXPECT_EQ(ViewPixel(scene, 64 * c + 32, 64 * r + 32) == kFootprint, visited)
          << "tile " << c << ", " << r;
    }
}

TEST_F(ExamplesTest, PrioritiesDecideWhichOverlappingSpriteShows) {
  Start(examples::StartPriorities, 60);
  const uint32_t kRed = 0xDC3232, kGreen = 0x32B450, kBlue = 0x3264DC, kToken = 0xF0D228;
  std::vector<uint32_t> beforeRaise, afterRaise;  // token centre, red over green
  scene.frameStart = [&](int frame) {
    const int cx = X(scene, "token") + 12, cy = Y(scene, "token") + 12;
    if (frame == 29) beforeRaise = {ViewPixel(scene, cx, cy), ViewPixel(scene, 95, 75)};
    if (frame == 32) afterRaise = {ViewPixel(scene, cx, cy), ViewPixel(scene, 95, 75)};
  };
  scenes::Play(scene);
  EXPECT_EQ(beforeRaise, (std::vector<uint32_t>{kToken, kGreen}))
      << "token (2) over red (1); green (2) over red";
  EXPECT_EQ(afterRaise, (std::vector<uint32_t>{kRed, kRed})) << "red raised to 10 covers both";
  EXPECT_EQ(scene.log, std::vector<std::string>{"red raised to 10"});
  // At rest half over green only and half over blue.
  ASSERT_EQ(X(scene, "token"), 118);
  EXPECT_EQ(ViewPixel(scene, 124, 102), kToken) << "equal priority, put on later: over green";
  EXPECT_EQ(ViewPixel(scene, 136, 102), kBlue) << "under blue (3)";
  EXPECT_EQ(ViewPixel(scene, 145, 130), kBlue) << "blue over green";
}

TEST_F(ExamplesTest, CollisionGroupsDecideWhichPairsCollideAndInWhatOrder) {
  Start(examples::StartCollisionGroups, 150);
  bool lane1Met = false, lane4Met = false;
  scene.frameStart = [&](int) {
    lane1Met |= std::abs(X(scene, "lane1left") - X(scene, "lane1right")) < 20;
    lane4Met |= std::abs(X(scene, "lane4left") - X(scene, "lane4right")) < 20;
  };
  scenes::Play(scene);
  ASSERT_TRUE(lane1Met && lane4Met) << "the balls of lanes 1 and 4 passed through each other";

  std::set<std::string> pairs(scene.log.begin(), scene.log.end());
  EXPECT_THAT(pairs, testing::Contains("lane2right lane2left")) << "groups 2 and 1";
  EXPECT_THAT(pairs, testing::Contains("lane3right lane3left")) << "groups -1 and -1";
  for (const std::string& pair : pairs) {
    EXPECT_EQ(pair.find("lane1"), std::string::npos) << pair << ": groups 1 and 1";
    EXPECT_EQ(pair.find("lane4left"), std::string::npos) << pair << ": group 0";
  }
  // The pile touches in every frame: the ball that joined last comes
  // first, and s1 is always the later one.
  std::vector<std::string> pile;
  for (const std::string& pair : scene.log)
    if (pair.find("lane") == std::string::npos) pile.push_back(pair);
  ASSERT_EQ(pile.size(), 3u * 150);
  for (size_t k = 0; k < pile.size(); k += 3)
    ASSERT_EQ(std::vector<std::string>(pile.begin() + k, pile.begin() + k + 3),
              (std::vector<std::string>{"c b", "c a", "b a"}))
        << "frame " << k / 3;
}

TEST_F(ExamplesTest, KeyboardSteersTheTankAndSpaceDropsMines) {
  Start(examples::StartKeyboard, 140);
  std::vector<std::pair<int, int>> at;  // the tank at the start of each frame
  scene.frameStart = [&](int) { at.push_back({X(scene, "tank"), Y(scene, "tank")}); };
  scenes::Play(scene);
  ASSERT_EQ(at.size(), 140u);
  // Each leg's keys are held from its first frame on, 3 pixels a frame.
  auto moved = [&](int from, int to) {
    return std::make_pair(at[to].first - at[from].first, at[to].second - at[from].second);
  };
  EXPECT_EQ(moved(0, 5), std::make_pair(0, 0)) << "no key";
  EXPECT_EQ(moved(5, 45), std::make_pair(120, 0)) << "right";
  EXPECT_EQ(moved(45, 75), std::make_pair(0, 90)) << "down";
  EXPECT_EQ(moved(75, 115), std::make_pair(-120, 0)) << "left";
  EXPECT_EQ(moved(115, 139), std::make_pair(0, -72)) << "up";
  // Space held from frame 75 to 114: a mine on every eighth frame.
  ASSERT_EQ(scene.log.size(), 5u);
  EXPECT_EQ(scene.log.front(),
            "mine " + std::to_string(at[81].first + 6) + " " + std::to_string(at[81].second + 6));
  EXPECT_EQ(ViewPixel(scene, X(scene, "tank") + 12, Y(scene, "tank") + 12), 0x82AA5Au);
}

TEST_F(ExamplesTest, RunLoopEndsByStopAfterFinishingThatFrame) {
  Start(examples::StartRunLoop, 500, true);
  EXPECT_EQ(host::Get(scene.surface, "FrameSpeed").i, 3);
  scenes::Play(scene);
  // Run returned: the ball reached the wall at x 280 in frame 69.
  EXPECT_EQ(scene.log, std::vector<std::string>{"Stop at frame 69"});
  EXPECT_EQ(scene.frame, 70);
  ASSERT_EQ(X(scene, "ball"), 280);
  // That last frame was still drawn and shown: the ball at the wall, and
  // one bar for every frame after the first.
  EXPECT_EQ(ViewPixel(scene, 280 + 12, Y(scene, "ball") + 12), 0xE6462Du);
  for (int frame = 1; frame < 70; frame++)
    EXPECT_EQ(ViewPixel(scene, 4 * frame + 1, scene.viewHeight - 1), 0xF0C832u) << frame;
}

TEST_F(ExamplesTest, DepthsRoundUpAndDrawWhatEachDepthCan) {
  Start(examples::StartDepths, 10);
  scenes::Play(scene);
  EXPECT_THAT(scene.log, testing::UnorderedElementsAre("Depth 24 reads 32", "Depth 0 reads 0",
                                                       "Depth 7 reads 8", "Depth 12 reads 16"));
  HostObject gradient = scene.named["gradient"];
  // Whether a channel's shown value s can stand for the picture's p.
  auto fits = [](int depth, int s, int p) {
    switch (depth) {
      case 8:
        return s % 51 == 0;  // one of 0, 51, ... 255
      case 16:
        return std::abs(s - p) <= 8;
      case 32:
        return s == p;
    }
    return s == 0;  // depth 0 draws nothing
  };
  // The top 40 rows of each panel hold only the backdrop.
  for (int depth : {0, 8, 16, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    HostRect place = host::ControlBounds(scene.named["surface" + std::to_string(depth)]);
    std::set<int> reds;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 144; x++) {
        const uint32_t shown = host::FramebufferPixel(scene.window, place.left + x, place.top + y);
        const uint32_t picture = host::PicturePixel(gradient, x, y);
        for (int shift : {16, 8, 0})
          ASSERT_TRUE(fits(depth, shown >> shift & 255, picture >> shift & 255))
              << "(" << x << ", " << y << ") shows " << std::hex << shown << " for " << picture;
        reds.insert(shown >> 16);
      }
    // Levels of red along the 144 columns: at most 1, 6, 32; all at 32 bits.
    const std::map<int, size_t> most = {{0, 1}, {8, 6}, {16, 32}, {32, 144}};
    EXPECT_LE(reds.size(), most.at(depth));
    EXPECT_EQ(reds.size() == 144, depth == 32);
  }
  HostObject ball = scene.named["ball32"];
  HostRect place32 = host::ControlBounds(scene.named["surface32"]);
  EXPECT_EQ(host::FramebufferPixel(scene.window, place32.left + host::Get(ball, "X").i + 30,
                                   place32.top + host::Get(ball, "Y").i + 20),
            0xC8643Cu);
}

TEST_F(ExamplesTest, ManySpritesAreAllDrawn) {
  Start(examples::StartManySprites, 20);
  scenes::Play(scene);
  ASSERT_EQ(scene.log, std::vector<std::string>{"sprites 600"});
  const std::set<uint32_t> ballColours = {0xDC3232, 0x8C1414, 0x325AE6, 0x14288C,
                                          0xF0BE28, 0xA06E00, 0xAA46C8, 0x5A1E78,
                                          0x32C878, 0x147846, 0xF0F0F0, 0x969696};
  int balls = 0;
  for (const auto& [name, sprite] : scene.named) {
    if (name.rfind("ball", 0) != 0) continue;
    balls++;
    const uint32_t centre =
        ViewPixel(scene, host::Get(sprite, "X").i + 8, host::Get(sprite, "Y").i + 8);
    EXPECT_TRUE(ballColours.count(centre)) << name << " shows " << std::hex << centre;
  }
  EXPECT_EQ(balls, 600);
}

}  // namespace
