// Each example game played for a few frames through the plug-in file, and
// checked for what it shows: the view scrolled, tiles painted again, the
// order of overlapping sprites, which groups collide and in what order,
// steering by keys, Stop ending Run, the four depths, every sprite drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/game.h"
#include "host/host.h"
#include "host/watch.h"
#include "module/engine/records.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// One host for the suite: the module keeps its tile picture between games.
class ExamplesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::Reset();
    loaded = host::LoadModule(host::ModulePath());
#ifndef _WIN32
    StandInSetTickStep(1);  // a virtual clock, as the runner's headless one
#endif
  }

  void SetUp() override {
    ASSERT_TRUE(loaded);
    ledgerBefore = host::LedgerErrors().size();
    liveBefore = host::LiveObjects();
  }

  void TearDown() override {
    EndGame();
    std::vector<std::string> all = host::LedgerErrors();
    all.erase(all.begin(), all.begin() + std::min(ledgerBefore, all.size()));
    EXPECT_THAT(all, testing::IsEmpty());
    // The module's tile picture may be made by the first game that paints.
    EXPECT_LE(host::LiveObjects(), liveBefore + 1);
  }

  // Sets the game up and runs its surface for this many frames (fewer if it
  // stops itself), unpaced unless asked, as the runner would. atFrame(k)
  // runs as frame k begins, with frame k - 1 on the screen.
  void Play(const char* name, int frames, bool paced = false,
            std::function<void(int frame)> atFrame = nullptr) {
    EndGame();
    host::GameSetUp setUp = host::FindGame(name);
    ASSERT_NE(setUp, nullptr) << name;
    game = host::Game();
    game.options.frames = frames;
    setUp(game);
    ASSERT_TRUE(host::IsAlive(game.window) && host::IsAlive(game.surface));
    if (!paced) host::Set(game.surface, "FrameSpeed", 0);
    framesBegun = 0;
    host::Watchers watchers;
    watchers.frameBegins = [this, frames, atFrame](HostObject control) {
      if (control != game.surface) return;
      if (atFrame) atFrame(framesBegun);
      if (++framesBegun == frames) host::Call(game.surface, "Stop");
    };
    host::Watch(watchers);
    host::Call(game.surface, "Run");
    host::Watch(host::Watchers());
    summary = game.summary ? game.summary() : std::vector<std::string>();
  }

  void EndGame() {
    if (!game.window) return;
    if (game.end) {
      game.end();
    } else {
      host::CloseWindow(game.window);
      host::Unlock(game.window);
    }
    game = host::Game();
  }

  // The summary line that starts so, without its start; fails without one.
  std::string Line(const std::string& start) {
    for (const std::string& line : summary)
      if (line.rfind(start, 0) == 0) return line.substr(start.size());
    ADD_FAILURE() << "no summary line \"" << start << "...\" in "
                  << testing::PrintToString(summary);
    return "";
  }

  // What the window shows at a point of the surface's view.
  uint32_t Shown(int x, int y) {
    HostRect view = host::ControlBounds(game.surface);
    return host::FramebufferPixel(game.window, view.left + x, view.top + y);
  }
  std::vector<uint32_t> View() {
    HostRect view = host::ControlBounds(game.surface);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < view.bottom - view.top; y++)
      for (int x = 0; x < view.right - view.left; x++) pixels.push_back(Shown(x, y));
    return pixels;
  }

  // The sprites on the game's surface, from its instance data.
  std::vector<const SpriteData*> Sprites() {
    const auto& surface = *static_cast<const SpriteSurfaceData*>(host::InstanceData(game.surface));
    std::vector<const SpriteData*> sprites;
    for (uint32_t i = 0; i < surface.Sprites.Count; i++)
      sprites.push_back(static_cast<const SpriteData*>(surface.Sprites.Items[i]));
    return sprites;
  }

  static bool loaded;
  size_t ledgerBefore = 0;
  int liveBefore = 0;
  host::Game game;
  int framesBegun = 0;
  std::vector<std::string> summary;
};
bool ExamplesTest::loaded = false;

TEST_F(ExamplesTest, EveryExampleIsAGame) {
  std::vector<std::string> names = host::GameNames();
  EXPECT_THAT(names, testing::IsSupersetOf({"scroll_world", "paint_tiles", "priorities",
                                            "collision_groups", "keyboard", "run_loop", "depths",
                                            "many_sprites", "picture_files"}));
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// docs/examples.md shows every example: its command and its picture, which
// scripts/gallery.sh makes.
TEST_F(ExamplesTest, TheGalleryShowsEveryExample) {
  const std::string source = KX_SOURCE_DIR;
  const std::string gallery = ReadFile(source + "/docs/examples.md");
  const std::string script = ReadFile(source + "/scripts/gallery.sh");
  ASSERT_FALSE(gallery.empty());
  for (const std::string& name : host::GameNames()) {
    SCOPED_TRACE(name);
    EXPECT_NE(gallery.find("`./scripts/demo.sh --game " + name), std::string::npos);
    EXPECT_NE(gallery.find("](images/" + name + ".png)"), std::string::npos);
    EXPECT_NE(script.find("\n" + name + " "), std::string::npos) << "scripts/gallery.sh";
    EXPECT_EQ(ReadFile(source + "/docs/images/" + name + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

// The blocks of code after "### NAME" in code of its kind.
std::map<std::string, std::string> Blocks(const std::string& section, const std::string& kind) {
  std::map<std::string, std::string> blocks;
  const std::string heading = "\n### ", open = "```" + kind + "\n", close = "```\n";
  for (size_t at = section.find(heading); at != std::string::npos;) {
    size_t nameEnd = section.find('\n', at + heading.size());
    const std::string name = section.substr(at + heading.size(), nameEnd - at - heading.size());
    size_t next = section.find(heading, nameEnd);
    blocks[name];
    for (size_t b = section.find(open, nameEnd); b < next; b = section.find(open, b)) {
      b += open.size();
      size_t end = section.find(close, b);
      blocks[name] += section.substr(b, end - b) + '\0';
      b = end;
    }
    at = next;
  }
  return blocks;
}

// docs/examples.md shows the heart of each example that has a script in
// both forms, word for word as their files hold it.
TEST_F(ExamplesTest, TheGalleryShowsBothFormsOfEachExample) {
  const std::string source = KX_SOURCE_DIR;
  const std::string page = ReadFile(source + "/docs/examples.md");
  size_t from = page.find("\n## Both forms side by side\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\n## ", from + 1) - from);
  std::map<std::string, std::string> scripts = Blocks(section, "basic"),
                                     games = Blocks(section, "cpp");
  std::vector<std::string> names = host::GameNames();
  names.push_back("demo");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string script = ReadFile(source + "/examples/basic/" + name + ".bas");
    if (script.empty()) continue;
    std::string game = ReadFile(source + "/examples/" + name + ".cpp");
    if (game.empty()) game = ReadFile(source + "/examples/" + name + "/" + name + ".cpp");
    ASSERT_TRUE(scripts.count(name)) << "no ### " << name;
    for (auto [blocks, file] : {std::pair(scripts[name], script), std::pair(games[name], game)}) {
      EXPECT_FALSE(blocks.empty());
      for (size_t at = 0, end; (end = blocks.find('\0', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(file.find(blocks.substr(at, end - at)), std::string::npos)
            << "not in its file:\n"
            << blocks.substr(at, end - at);
    }
  }
}

// The README shows the first game whole, as its file holds it; headless the
// basket stands still and catches the stars that fall on it.
TEST_F(ExamplesTest, TheFirstGameIsTheReadmesAndCatchesStars) {
  const std::string source = KX_SOURCE_DIR;
  const std::string file = ReadFile(source + "/examples/first_game.cpp");
  ASSERT_FALSE(file.empty());
  EXPECT_NE(ReadFile(source + "/README.md").find("```cpp\n" + file + "```\n"), std::string::npos)
      << "README.md shows examples/first_game.cpp as it is";
  Play("first_game", 300);
  int caught = 0;
  ASSERT_EQ(std::sscanf(Line("stars caught: ").c_str(), "%d", &caught), 1);
  EXPECT_GT(caught, 0);
}

TEST_F(ExamplesTest, ScrollWorldMovesTheWorldUnderTheBalloonByTheScroll) {
  std::vector<uint32_t> first;
  int firstX = 0, firstY = 0;
  Play("scroll_world", 40, false, [&](int frame) {
    if (frame != 1) return;
    first = View();
    firstX = host::Get(game.surface, "ScrollX").i, firstY = host::Get(game.surface, "ScrollY").i;
  });
  ASSERT_EQ(framesBegun, 40);
  EXPECT_EQ(Line("view scrolled to "), "(120, 40)");
  int bx, by, fx, fy;
  ASSERT_EQ(std::sscanf(Line("balloon on the screen at ").c_str(), "(%d, %d), flag at (%d, %d)",
                        &bx, &by, &fx, &fy),
            4);
  EXPECT_EQ(std::make_pair(fx, fy), std::make_pair(8, 8));

  // The balloon and the flag stay on the screen; all else moved with the
  // scroll: what view (x, y) shows now, (x + dx, y + dy) showed then.
  const int dx = host::Get(game.surface, "ScrollX").i - firstX;
  const int dy = host::Get(game.surface, "ScrollY").i - firstY;
  ASSERT_GT(dx, 64);  // tile columns came in
  HostRect view = host::ControlBounds(game.surface);
  const int width = view.right - view.left, height = view.bottom - view.top;
  auto stays = [&](int x, int y) {
    return (x >= fx && x < fx + 24 && y >= fy && y < fy + 32) ||
           (x >= bx - 4 && x < bx + 36 && y >= by - 4 && y < by + 44);
  };
  int compared = 0;
  for (int y = 0; y + dy < height; y += 3)
    for (int x = 0; x + dx < width; x += 3) {
      if (stays(x, y) || stays(x + dx, y + dy)) continue;
      ASSERT_EQ(Shown(x, y), first[(y + dy) * width + x + dx]) << "view (" << x << ", " << y << ")";
      compared++;
    }
  EXPECT_GT(compared, 3000);
  EXPECT_EQ(Shown(fx + 10, fy + 6), 0xF0C828u) << "the flag";
  EXPECT_EQ(Shown(bx + 16, by + 12), 0xDC3C3Cu) << "the balloon";
}

TEST_F(ExamplesTest, PaintTilesPaintsEveryTileThenEachVisitedTileAgain) {
  Play("paint_tiles", 90);
  // A 384 x 256 view has a buffer of 8 x 6 tiles; the events reach one
  // column and one row beyond it.
  EXPECT_EQ(Line("PaintTile events: "),
            "63 building the buffers, then 7 for 7 calls of the "
            "PaintTile method");
  EXPECT_EQ(Line("tiles visited:"), " (0, 0) (1, 0) (2, 0) (3, 0) (4, 0) (5, 0) (5, 1)");
  int rx, ry;
  ASSERT_EQ(std::sscanf(Line("robot at ").c_str(), "(%d, %d)", &rx, &ry), 2);
  // The visited tiles the robot has left show the footprint, no other does.
  const uint32_t kFootprint = 0xE68C28;
  const std::set<std::pair<int, int>> visited = {{0, 0}, {1, 0}, {2, 0}, {3, 0},
                                                 {4, 0}, {5, 0}, {5, 1}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++) {
      if (c == (rx + 12) / 64 && r == (ry + 12) / 64) continue;
      EXPECT_EQ(Shown(64 * c + 32, 64 * r + 32) == kFootprint, visited.count({c, r}) == 1)
          << "tile " << c << ", " << r;
    }
}

TEST_F(ExamplesTest, PrioritiesDecideWhichOverlappingSpriteShows) {
  const uint32_t kRed = 0xDC3232, kGreen = 0x32B450, kBlue = 0x3264DC, kToken = 0xF0D228;
  auto tokenAt = [this] {
    int x, y, priority;
    EXPECT_EQ(std::sscanf(Line("token at ").c_str(), "(%d, %d), priority %d", &x, &y, &priority),
              3);
    EXPECT_EQ(priority, 2);
    return std::make_pair(x + 12, y + 12);  // its centre
  };
  // Frames 0 to 29: the token (2) slides over red (1), under which green
  // (2) lies too.
  Play("priorities", 30);
  EXPECT_EQ(Line("red at priority "), "1");
  auto [cx, cy] = tokenAt();
  EXPECT_EQ(Shown(cx, cy), kToken) << "the token over red";
  EXPECT_EQ(Shown(95, 75), kGreen) << "green over red";
  // Frame 30 raises red to 10, over both.
  Play("priorities", 31);
  EXPECT_EQ(Line("red at priority "), "10");
  std::tie(cx, cy) = tokenAt();
  EXPECT_EQ(Shown(cx, cy), kRed) << "red over the token";
  EXPECT_EQ(Shown(95, 75), kRed) << "red over green";
  // At rest, half over green and half under blue.
  Play("priorities", 80);
  std::tie(cx, cy) = tokenAt();
  EXPECT_EQ(Shown(cx - 6, cy), kToken) << "over green: the same priority, put on later";
  EXPECT_EQ(Shown(cx + 6, cy), kBlue) << "under blue (3)";
  EXPECT_EQ(Shown(145, 130), kBlue) << "blue over green";
}

TEST_F(ExamplesTest, CollisionGroupsDecideWhichPairsCollideAndInWhatOrder) {
  Play("collision_groups", 150);
  int lane1, closest1, lane2, lane3, lane4, closest4, total;
  ASSERT_EQ(
      std::sscanf(Line("lane 1, groups 1 and 1: ").c_str(), "%d (closest %d", &lane1, &closest1),
      2);
  ASSERT_EQ(std::sscanf(Line("lane 2, groups 1 and 2: ").c_str(), "%d", &lane2), 1);
  ASSERT_EQ(std::sscanf(Line("lane 3, groups -1 and -1: ").c_str(), "%d", &lane3), 1);
  ASSERT_EQ(
      std::sscanf(Line("lane 4, groups 0 and 2: ").c_str(), "%d (closest %d", &lane4, &closest4),
      2);
  ASSERT_EQ(std::sscanf(Line("Collision events: ").c_str(), "%d", &total), 1);
  EXPECT_LT(closest1, 10) << "the balls of lane 1 met";
  EXPECT_LT(closest4, 10) << "the balls of lane 4 met";
  EXPECT_EQ(lane1, 0) << "one positive group";
  EXPECT_EQ(lane4, 0) << "group 0";
  EXPECT_GT(lane2, 0) << "groups 1 and 2";
  EXPECT_GT(lane3, 0) << "one negative group";
  // The pile touches in every frame, the ball that joined last first; and
  // no pair but these, each with the later ball as s1.
  EXPECT_EQ(Line("pile: "), "(c b) 150, (c a) 150, (b a) 150; the first frame: (c b) (c a) (b a)");
  EXPECT_EQ(total, lane2 + lane3 + 3 * 150);
}

TEST_F(ExamplesTest, KeyboardSteersTheTankAndSpaceDropsMines) {
  // The drive holds right from frame 5, down from 45, left and Space from
  // 75, up from 115, 3 pixels a frame, and each key is seen by KeyTest in
  // the frame it is held from.
  struct Leg {
    int frames, x, y, mines;
  };
  const Leg legs[] = {{5, 40, 40, 0},
                      {45, 40 + 120, 40, 0},
                      {75, 160, 40 + 90, 0},
                      {115, 160 - 120, 130, 5},
                      {140, 40, 130 - 75, 5}};
  for (const Leg& leg : legs) {
    SCOPED_TRACE(testing::Message() << leg.frames << " frames");
    Play("keyboard", leg.frames);
    EXPECT_EQ(Line("tank at "), "(" + std::to_string(leg.x) + ", " + std::to_string(leg.y) + ")");
    EXPECT_EQ(Line("mines dropped: "), std::to_string(leg.mines));
    EXPECT_EQ(Shown(leg.x + 12, leg.y + 12), 0x82AA5Au) << "the tank, where it is";
  }
  // The mines lie where the tank passed while Space was held, under it.
  int mines = 0;
  for (const SpriteData* s : Sprites()) {
    if (s->Priority != 1) continue;
    mines++;
    EXPECT_EQ(s->Y, 130 + 6);
    EXPECT_EQ(Shown(s->X + 6, s->Y + 1), 0xC83C28u) << "a mine at x " << s->X;
  }
  EXPECT_EQ(mines, 5);
}

TEST_F(ExamplesTest, RunLoopEndsByStopAfterFinishingThatFrame) {
  Play("run_loop", 500, true);
  EXPECT_EQ(Line("FrameSpeed "), "3: a frame every 50 ms");
  // The ball reached the wall in frame 69, which called Stop, and Run
  // returned after that frame.
  EXPECT_EQ(Line("Stop in frame "), "69, ball at x 280");
  EXPECT_EQ(framesBegun, 70);
  // That frame was still drawn: the ball at the wall, and one bar for each
  // frame after the first.
  EXPECT_EQ(Shown(280 + 12, 72 + 12), 0xE6462Du);
  for (int frame = 1; frame < 70; frame++)
    EXPECT_EQ(Shown(4 * frame + 1, 159), 0xF0C832u) << "the bar of frame " << frame;
}

TEST_F(ExamplesTest, DepthsRoundUpAndDrawWhatEachDepthCan) {
  Play("depths", 10);
  std::map<int, int> leftOf;  // the panel of each depth
  for (const std::string& line : summary) {
    int set, reads, left;
    ASSERT_EQ(std::sscanf(line.c_str(), "Depth %d reads %d at x %d", &set, &reads, &left), 3);
    const int rounded = set <= 0 ? 0 : set <= 8 ? 8 : set <= 16 ? 16 : 32;
    EXPECT_EQ(reads, rounded) << line;
    leftOf[reads] = left;
  }
  ASSERT_EQ(leftOf.size(), 4u);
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
    return s == 0;  // nothing drawn
  };
  // The gradient: red across, green down, blue falling across (as the
  // example makes it). The top 40 rows of a panel hold only the backdrop.
  for (const auto& [depth, left] : leftOf) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    std::set<int> reds;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 144; x++) {
        const uint32_t shown = Shown(left + x, 8 + y);
        const int r = x * 255 / 143, g = y * 255 / 143, b = 255 - r / 2;
        ASSERT_TRUE(fits(depth, shown >> 16 & 255, r) && fits(depth, shown >> 8 & 255, g) &&
                    fits(depth, shown & 255, b))
            << "(" << x << ", " << y << ") shows " << std::hex << shown;
        reds.insert(shown >> 16);
      }
    // Levels of red along the 144 columns: at most 1, 6, 32; all at 32 bits.
    const std::map<int, size_t> most = {{0, 1}, {8, 6}, {16, 32}, {32, 144}};
    EXPECT_LE(reds.size(), most.at(depth));
    EXPECT_EQ(reds.size() == 144, depth == 32);
  }
}

TEST_F(ExamplesTest, ManySpritesAreAllDrawn) {
  Play("many_sprites", 20);
  EXPECT_EQ(Line("sprites: "), "600");
  const std::set<uint32_t> ballColours = {0xDC3232, 0x8C1414, 0x325AE6, 0x14288C,
                                          0xF0BE28, 0xA06E00, 0xAA46C8, 0x5A1E78,
                                          0x32C878, 0x147846, 0xF0F0F0, 0x969696};
  std::vector<const SpriteData*> sprites = Sprites();
  ASSERT_EQ(sprites.size(), 600u);
  // Whatever ball lies on top there, each ball's centre shows a ball.
  for (const SpriteData* s : sprites) {
    const uint32_t centre = Shown(s->X + 8, s->Y + 8);
    EXPECT_TRUE(ballColours.count(centre))
        << "(" << s->X << ", " << s->Y << ") shows " << std::hex << centre;
  }
}

// The sprites are the files' pictures, drawn as they are; each tile is the
// ground picture with its column and row written on it, and the counter is
// text on a panel.
TEST_F(ExamplesTest, PictureFilesShowsTheFilesPicturesAndText) {
  Play("picture_files", 300);
  int coins = 0;
  ASSERT_EQ(std::sscanf(Line("coins collected: ").c_str(), "%d", &coins), 1);
  EXPECT_GT(coins, 0);

  const std::vector<const SpriteData*> sprites = Sprites();
  ASSERT_EQ(sprites.size(), 7u);  // the rover, the coin, four rocks, the counter
  auto covered = [&](const SpriteData* by, int x, int y) {
    return x >= by->X && y >= by->Y && x < by->X + host::PictureWidth(by->Image) &&
           y < by->Y + host::PictureHeight(by->Image);
  };
  int compared = 0;
  for (const SpriteData* s : sprites) {
    for (int y = 0; y < host::PictureHeight(s->Image); y++)
      for (int x = 0; x < host::PictureWidth(s->Image); x++) {
        const uint32_t p = host::PicturePixel(s->Image, x, y);
        if (p == 0xFFFFFF) continue;  // transparent
        const bool overlapped = std::any_of(
            sprites.begin(), sprites.end(),
            [&](const SpriteData* o) { return o != s && covered(o, s->X + x, s->Y + y); });
        if (overlapped) continue;
        ASSERT_EQ(Shown(s->X + x, s->Y + y), p) << "sprite at (" << s->X << ", " << s->Y << ")";
        compared++;
      }
  }
  EXPECT_GT(compared, 500);
  // The counter's text: yellow, and its quarter shades, on the panel.
  const SpriteData* counter = sprites.back();
  std::set<uint32_t> shades;
  for (int y = 0; y < host::PictureHeight(counter->Image); y++)
    for (int x = 0; x < host::PictureWidth(counter->Image); x++)
      shades.insert(host::PicturePixel(counter->Image, x, y));
  EXPECT_EQ(shades.size(), 5u) << "panel, text and three mixes";
  EXPECT_TRUE(shades.count(0xF0BE28) && shades.count(0x283040));

  // Tile (1, 2): the ground, but where its label is written.
  HostObject ground = host::LoadPicture("picture_files/ground.png");
  int label = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint32_t shown = Shown(64 + x, 128 + y), tile = host::PicturePixel(ground, x, y);
      if (shown == tile) continue;
      ASSERT_TRUE(x < 20 && y >= 52) << "tile (1, 2) at (" << x << ", " << y << ")";
      label++;
    }
  EXPECT_GT(label, 15);
  host::Unlock(ground);
}

}  // namespace
