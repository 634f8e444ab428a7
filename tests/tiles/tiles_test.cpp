// The tile buffer, scrolling and frame composition, driven on the module's
// copy inside this binary: the surface record is read and called directly,
// sprites come from the script's NewSprite, pixels are checked on the
// window's framebuffer and, where the screen cannot tell, in the view.
#include "module/engine/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "module/engine/compose.h"
#include "module/engine/records.h"
#include "module/gdi/bitmap_factory.h"
#include "module/plugin/registration.h"
#include "tests/support/bitmap_pixel.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

struct Tile {
  int c, r;
  bool operator==(const Tile& o) const { return c == o.c && r == o.r; }
};
std::ostream& operator<<(std::ostream& os, const Tile& t) {
  return os << "(" << t.c << "," << t.r << ")";
}

// Sprite rectangle and colour in world pixels, for the expected scene.
struct Box {
  int x, y, w, h;
  uint32_t rgb;
};

int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int Mod(int v, int m) { return v - FloorDiv(v, m) * m; }

// Channel levels that every depth from 16 bits up keeps exactly; never black
// (a new bitmap's pixels) nor white (the transparent colour).
const uint32_t kLevels[7] = {33, 66, 99, 132, 165, 198, 231};
const uint32_t kMagenta = 0xE700E7;

uint32_t TileColour(int c, int r, int version) {
  return kLevels[Mod(c, 7)] << 16 | kLevels[Mod(r, 7)] << 8 | kLevels[Mod(c + 2 * r + version, 7)];
}

std::vector<Tile> TileRange(int c0, int c1, int r0, int r1) {
  std::vector<Tile> tiles;
  for (int r = r0; r <= r1; r++) {
    for (int c = c0; c <= c1; c++) tiles.push_back({c, r});
  }
  return tiles;
}

std::vector<Tile> Cat(std::initializer_list<std::vector<Tile>> parts) {
  std::vector<Tile> tiles;
  for (const auto& part : parts) tiles.insert(tiles.end(), part.begin(), part.end());
  return tiles;
}

// Whole columns one after another, as successive shifts paint them.
std::vector<Tile> ColumnByColumn(int c0, int c1, int r0, int r1) {
  std::vector<Tile> tiles;
  for (int c = c0; c <= c1; c++) tiles = Cat({tiles, TileRange(c, c, r0, r1)});
  return tiles;
}

// Every pixel of a module bitmap, as it holds them in memory.
std::vector<uint8_t> Bytes(const DibBitmap* bitmap) {
  const PixelRows& rows = bitmap->Rows;
  const size_t bytes = static_cast<size_t>(rows.width) * (rows.depth / 8);
  std::vector<uint8_t> all;
  for (int y = 0; y < rows.height; y++) {
    const uint8_t* row = rows.top + y * rows.step;
    all.insert(all.end(), row, row + bytes);
  }
  return all;
}

uint32_t Word(const DibBitmap* bitmap, int x, int y) {
  uint32_t word;
  std::memcpy(&word, bitmap->Rows.top + y * bitmap->Rows.step + 4 * x, 4);
  return word;
}

uint32_t RgbAt(DibBitmap* bitmap, int x, int y) {
  COLORREF c = PixelOf(bitmap, x, y);
  return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// Paints into a bitmap behind the engine's back, to see what it copies.
void FillBitmap(DibBitmap* bitmap, int x, int y, int w, int h, uint32_t rgb) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->Pixels);
  HBRUSH brush = CreateSolidBrush(RGB(rgb >> 16, (rgb >> 8) & 255, rgb & 255));
  RECT rect = {x, y, x + w, y + h};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
}

class SurfaceTest : public ::testing::Test {
 public:
  static constexpr int kLeft = 10;
  static constexpr int kTop = 20;

  void SetUp() override { Start(); }
  void TearDown() override { Finish(); }

  // A fresh host with an empty window; table rows each start their own.
  void Start() {
    if (window) Finish();
#ifndef _WIN32
    StandInReset();
#endif
    host::Reset();
    host::StartModule(&RegisterClasses);
    window = host::NewWindow(400, 300);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
  }

  void Finish() {
    host::CloseWindow(window);
    for (HostObject object : held) host::Unlock(object);
    host::Unlock(window);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
    window = control = nullptr;
    S = nullptr;
    held.clear();
    painted.clear();
    versions.clear();
    onPaint = nullptr;
    leaves = nullptr;
  }

  // A surface whose PaintTile handler fills each tile with its colour.
  void Make(int w, int h, int depth = 32) {
    control = host::AddControl(window, "SpriteSurface", kLeft, kTop, w, h);
    host::Set(control, "Depth", depth);
    host::OnPaintTile(control, [this](HostObject g, int c, int r) {
      painted.push_back({c, r});
      if (!leaves || !leaves({c, r})) {
        host::FillOnGraphics(g, 0, 0, 64, 64, TileColour(c, r, versions[{c, r}]));
      }
      if (onPaint) onPaint();
    });
    host::OpenWindow(window);
    S = SurfaceDataOf(control);
  }

  // Buffers built and the first frame on the screen; its events forgotten.
  void Build() {
    RebuildBuffers(*S);
    ComposeFrame(*S);
    painted.clear();
  }

  HostObject Sprite(const Box& b) {
    HostObject picture = Keep(host::NewPicture(b.w, b.h));
    host::FillPicture(picture, 0, 0, b.w, b.h, b.rgb);
    return host::Call(control, "NewSprite", {picture, b.x, b.y}).o;
  }

  HostObject Keep(HostObject object) {
    held.push_back(object);
    return object;
  }

  uint32_t World(int wx, int wy, const std::vector<Box>& sprites) {
    uint32_t rgb = TileColour(FloorDiv(wx, 64), FloorDiv(wy, 64),
                              versions[{FloorDiv(wx, 64), FloorDiv(wy, 64)}]);
    for (const Box& b : sprites) {
      if (wx >= b.x && wx < b.x + b.w && wy >= b.y && wy < b.y + b.h) rgb = b.rgb;
    }
    return rgb;
  }

  // The control's area of the framebuffer against the scene rendered from
  // scratch, with an optional override for pixels the test put there.
  void ExpectScreen(const std::vector<Box>& sprites,
                    std::function<bool(int, int, uint32_t*)> special = nullptr) {
    const HostRect bounds = host::ControlBounds(control);
    int wrong = 0;
    std::string first;
    for (int vy = 0; vy < bounds.bottom - bounds.top; vy++) {
      for (int vx = 0; vx < bounds.right - bounds.left; vx++) {
        uint32_t want;
        if (!special || !special(vx, vy, &want)) {
          want = World(vx + S->ScrollX, vy + S->ScrollY, sprites);
        }
        uint32_t got = host::FramebufferPixel(window, bounds.left + vx, bounds.top + vy);
        if (got != want && wrong++ == 0) {
          first = "view (" + std::to_string(vx) + "," + std::to_string(vy) + ") got " +
                  std::to_string(got) + " want " + std::to_string(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << first;
  }

  std::vector<uint32_t> Snapshot() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < host::FramebufferHeight(window); y++) {
      for (int x = 0; x < host::FramebufferWidth(window); x++) {
        pixels.push_back(host::FramebufferPixel(window, x, y));
      }
    }
    return pixels;
  }

  std::vector<uint8_t> Cells() {
    return std::vector<uint8_t>(S->DirtyCells, S->DirtyCells + S->DirtyColumns * S->DirtyRows);
  }

  HostObject window = nullptr;
  HostObject control = nullptr;
  SpriteSurfaceData* S = nullptr;
  std::vector<Tile> painted;
  std::map<std::pair<int, int>, int> versions;
  std::function<void()> onPaint;
  std::function<bool(const Tile&)> leaves;  // tiles the handler leaves as they are
  std::vector<HostObject> held;
  std::vector<uint32_t> before;
};

TEST_F(SurfaceTest, NewSurfacePaintsEveryTileOfItsBufferRowByRow) {
  Make(256, 192);
  RebuildBuffers(*S);
  ASSERT_NE(S->TileBuffer, nullptr);
  EXPECT_EQ(S->TileBuffer->Width, 384);
  EXPECT_EQ(S->TileBuffer->Height, 320);
  EXPECT_EQ(painted, TileRange(-1, 5, -1, 4));
  EXPECT_EQ(Cells(), std::vector<uint8_t>(4, 1));
  ComposeFrame(*S);
  ExpectScreen({});
}

TEST_F(SurfaceTest, BufferOfWholeTilesPlusMargin) {
  const struct {
    int w, h, bufferW, bufferH, columns, rows;
  } cases[] = {
      {256, 192, 384, 320, 2, 2},
      {250, 1, 384, 192, 2, 1},
      {1, 129, 192, 320, 1, 2},
      {300, 200, 448, 384, 3, 2},
  };
  Make(256, 192);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    host::SetControlBounds(control, kLeft, kTop, c.w, c.h);
    RebuildBuffers(*S);
    ASSERT_NE(S->TileBuffer, nullptr);
    EXPECT_EQ(S->TileBuffer->Width, c.bufferW);
    EXPECT_EQ(S->TileBuffer->Height, c.bufferH);
    EXPECT_EQ(S->ViewBitmap->Width, c.w);
    EXPECT_EQ(S->ViewBitmap->Height, c.h);
    EXPECT_EQ(S->DirtyColumns, c.columns);
    EXPECT_EQ(S->DirtyRows, c.rows);
  }
}

TEST_F(SurfaceTest, ScrollShiftsWholeTilesAndPaintsWhatComesIn) {
  const struct {
    int dx, dy;
    std::vector<Tile> events;
    int originX, originY;
  } cases[] = {
      {10, 0, {}, 74, 64},
      {64, 0, {}, 128, 64},  // the origin's bounds are inclusive
      {-64, 0, {}, 0, 64},
      {65, 0, TileRange(5, 5, -1, 4), 65, 64},
      {0, 65, TileRange(-1, 5, 4, 4), 64, 65},
      {70, 0, TileRange(5, 5, -1, 4), 70, 64},
      {-65, 0, TileRange(-2, -2, -1, 4), 63, 64},
      {1000, 0, ColumnByColumn(5, 19, -1, 4), 104, 64},
      {0, 70, TileRange(-1, 5, 4, 4), 64, 70},
      {0, -65, TileRange(-1, 5, -2, -2), 64, 63},
      {70, 70, Cat({TileRange(5, 5, -1, 4), TileRange(0, 6, 4, 4)}), 70, 70},
      {-130, 200, Cat({TileRange(-2, -2, -1, 4), TileRange(-3, -3, -1, 4), TileRange(-3, 3, 4, 6)}),
       62, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    Start();
    Make(256, 192);
    Build();
    ScrollView(*S, c.dx, c.dy);
    EXPECT_EQ(S->ScrollX, c.dx);
    EXPECT_EQ(S->ScrollY, c.dy);
    EXPECT_EQ(S->TileOriginX, c.originX);
    EXPECT_EQ(S->TileOriginY, c.originY);
    EXPECT_EQ(painted, c.events);
    // The buffer's corner stays on a tile boundary of the world.
    EXPECT_EQ(Mod(S->ScrollX - S->TileOriginX, 64), 0);
    EXPECT_EQ(Mod(S->ScrollY - S->TileOriginY, 64), 0);
    ComposeFrame(*S);
    ExpectScreen({});
  }
}

TEST_F(SurfaceTest, FullRepaintStartsAtTheBuffersCornerTile) {
  Make(256, 192);
  Build();
  ScrollView(*S, 70, 0);  // corner now at world x 0
  painted.clear();
  RepaintAllTiles(*S);
  EXPECT_EQ(painted, TileRange(0, 6, -1, 4));
}

TEST_F(SurfaceTest, SmallScrollMovesTheViewInPlaceAndCopiesOnlyTheStrip) {
  const struct { int dx, dy; } cases[] = {{10, 0}, {-10, 0}, {0, 7}, {0, -7}, {5, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    Start();
    Make(256, 192);
    Build();
    // A mark only the view holds: it must move with the view's picture.
    FillBitmap(S->ViewBitmap, 100, 50, 10, 10, kMagenta);
    ScrollView(*S, c.dx, c.dy);
    EXPECT_TRUE(painted.empty());
    ComposeFrame(*S);
    ExpectScreen({}, [&](int vx, int vy, uint32_t* want) {
      if (vx < 100 - c.dx || vx >= 110 - c.dx || vy < 50 - c.dy || vy >= 60 - c.dy) return false;
      *want = kMagenta;
      return true;
    });
  }
}

TEST_F(SurfaceTest, ScrollRedrawsSpritesReachingIntoTheStrips) {
  Make(256, 192);
  const std::vector<Box> boxes = {
      {240, 40, 30, 20, 0x21A5E7},   // half outside the right edge
      {-12, 100, 30, 20, 0xE7A521},  // half outside the left edge
      {100, 180, 20, 30, 0x42E721},  // half outside the bottom edge
  };
  for (const Box& b : boxes) Sprite(b);
  Build();
  const struct { int dx, dy; } steps[] = {{8, 0}, {-20, 0}, {0, 9}, {300, -400}, {-280, 390}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.dx) + "," + std::to_string(s.dy));
    ScrollView(*S, s.dx, s.dy);
    ComposeFrame(*S);
    ExpectScreen(boxes);
  }
}

// A scroll too long to make tile by tile restores the whole view: the frame
// after it has nothing to erase, and the frames after that erase again.
TEST_F(SurfaceTest, SpritesMovingAfterAWholeViewScrollLeaveNoTrail) {
  Make(256, 192);
  std::vector<Box> boxes = {{40, 40, 30, 20, 0x21A5E7}, {100, 60, 20, 30, 0xE7A521}};
  std::vector<HostObject> sprites;
  for (const Box& b : boxes) sprites.push_back(Sprite(b));
  Build();
  ScrollView(*S, 2000, 0);
  for (int step = 0; step < 4; step++) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < boxes.size(); i++) {
      boxes[i].x += step == 0 ? 2000 : 7;
      boxes[i].y += step == 0 ? 0 : 3;
      host::Set(sprites[i], "X", boxes[i].x);
      host::Set(sprites[i], "Y", boxes[i].y);
    }
    ComposeFrame(*S);
    ExpectScreen(boxes);
  }
}

// One scroll and the same distance in steps raise the same PaintTile events
// and leave the same buffer and view, before the frame (a repaint of the
// control then shows the view as it is) and after it, also where the
// handler leaves tiles unpainted and no backdrop covers them. Beyond the
// bound of single shifts one scroll raises only the last of those events:
// the shifts whose columns and rows stay in the buffer.
TEST_F(SurfaceTest, OneScrollEqualsTheSameDistanceInSteps) {
  const struct {
    int w, h, dx, dy, steps;
    bool partly;  // the handler leaves every third tile
    int suffix;   // events of the one scroll when only the last ones are kept
  } cases[] = {
      {256, 192, 1152, 0, 2, true, 0},
      {640, 480, 1152, -1152, 2, true, 0},
      {1280, 240, 1152, 0, 2, true, 0},  // shorter than the view: moved in place
      {320, 240, -2500, 1700, 5, true, 0},
      {1280, 960, 0, 1664, 2, false, 0},
      // Past the bound (55 shifts at these sizes) yet within the buffer's 66
      // columns or rows: every event, and the pixels the single shifts give.
      {4096, 1024, -64 * 60, 0, 2, true, 0},
      {1024, 4096, 0, 64 * 60 + 3, 2, true, 0},
      // Past the bound (175 shifts at this size): 22 columns of 18 events;
      // with the rows' shifts too, only 17 rows of 23 events.
      {1280, 960, 64 * 300, 0, 6, false, 22 * 18},
      {1280, 960, -64 * 300 - 5, 100, 6, false, 22 * 18 + 23},
      {1280, 960, 64 * 300, -64 * 300, 6, false, 17 * 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " wide, " + std::to_string(c.dx) + "," +
                 std::to_string(c.dy));
    std::vector<Tile> events[2];
    std::vector<uint8_t> buffers[2], views[2], composed[2];
    for (int steps : {c.steps, 1}) {
      const int run = steps == 1;
      Start();
      Make(c.w, c.h);
      if (c.partly) leaves = [](const Tile& t) { return Mod(t.c + 2 * t.r, 3) == 0; };
      // In view before and after: the moved view keeps showing it.
      Sprite({c.w - 130, 40, 30, 20, 0x21A5E7});
      Sprite({c.dx + 20, c.dy + 60, 30, 20, 0xE7A521});
      Build();
      if (steps == 1) {
        ScrollView(*S, c.dx, c.dy);
      } else {
        // Along one axis and then the other, as one scroll goes.
        for (int i = 0; i < 2 * steps; i++) {
          const int d = i < steps ? c.dx : c.dy;
          const int step = d / steps + (i % steps == 0 ? d % steps : 0);
          if (step) ScrollView(*S, i < steps ? step : 0, i < steps ? 0 : step);
        }
      }
      EXPECT_EQ(S->ScrollX, c.dx);
      EXPECT_EQ(S->ScrollY, c.dy);
      events[run] = painted;
      buffers[run] = Bytes(S->TileBuffer);
      views[run] = Bytes(S->ViewBitmap);
      ComposeFrame(*S);
      composed[run] = Bytes(S->ViewBitmap);
    }
    if (c.suffix) {
      ASSERT_EQ(events[1].size(), static_cast<size_t>(c.suffix));
      ASSERT_GE(events[0].size(), events[1].size());
      events[0].erase(events[0].begin(), events[0].end() - c.suffix);
    }
    EXPECT_EQ(events[1], events[0]);
    EXPECT_TRUE(buffers[1] == buffers[0]);
    EXPECT_TRUE(views[1] == views[0]);
    EXPECT_TRUE(composed[1] == composed[0]);
  }
}

// A PaintTile handler that scrolls from inside the painting of a scroll, of
// a tile or of the whole buffer: the frames after it show the final
// position, as a surface scrolled there directly does.
TEST_F(SurfaceTest, ScrollFromInsideAPaintTileHandlerShowsTheFinalPosition) {
  auto scrollBy = [](int dx, int dy) {
    return [dx, dy](HostObject c) { host::Call(c, "Scroll", {dx, dy}); };
  };
  auto repaintTile = [](HostObject c) { host::Call(c, "PaintTile", {2, 1}); };
  const struct {
    std::string name;
    std::function<void(HostObject)> start;
    int dx, dy, nestings;  // each nested scroll, from the first event of the one before
  } cases[] = {
      {"scroll", scrollBy(100, 0), 100, 0, 1},
      {"chain", scrollBy(100, 0), 100, 0, 3},
      {"left", scrollBy(-100, 0), -100, 0, 1},
      {"down", scrollBy(0, 100), 0, 100, 1},
      {"up", scrollBy(0, -100), 0, -70, 2},
      {"crossed", scrollBy(70, 70), -130, 90, 1},
      // Past the bound of single shifts (1560 at this size).
      {"long", scrollBy(64 * 2000, 0), 100, -80, 2},
      {"long inside", scrollBy(100, 0), 64 * 2000, 0, 1},
      {"long inside long", scrollBy(64 * 3000, 0), 7, 64 * -3000, 1},
      {"tile", repaintTile, 100, 0, 2},
      {"rebuild", [](HostObject c) { host::Set(c, "Depth", 16); }, 70, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(320, 240);
    std::vector<Box> boxes;
    for (int i = 0; i < 6; i++) boxes.push_back({60 * i - 20, 40 * i, 40, 30, TileColour(i, i, 1)});
    for (int i = 0; i < 6; i++) boxes.push_back({64 * 2000 + 60 * i, 30 * i, 40, 30, kMagenta});
    for (const Box& b : boxes) Sprite(b);
    host::Call(control, "Update");
    int nestings = c.nestings;
    onPaint = [&] {
      if (nestings-- > 0) host::Call(control, "Scroll", {c.dx, c.dy});
    };
    c.start(control);
    onPaint = nullptr;

    EXPECT_LT(nestings, 0);
    for (int frame = 0; frame < 2; frame++) {
      host::Call(control, "Update");
      ExpectScreen(boxes);
    }
  }
}

// After a script writes ScrollX or ScrollY, sprites drawn before stay
// partly where no erasure looks: a frame whose erasures cover more than the
// view must still erase each sprite alone, not restore the whole view.
TEST_F(SurfaceTest, WrittenScrollKeepsTheSingleErasures) {
  const struct { int dx, dy; } cases[] = {{5, 0}, {0, -7}, {-3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    Start();
    Make(256, 192);
    std::vector<HostObject> sprites;
    // Rectangles of 64 000 pixels in all, more than the view's 49 152.
    for (int i = 0; i < 5; i++)
      sprites.push_back(Sprite({10 + 20 * i, 10 + 15 * i, 128, 100, TileColour(i, 2 * i, 1)}));
    Build();
    host::Set(control, "ScrollX", c.dx);
    host::Set(control, "ScrollY", c.dy);
    // What erasing and then drawing each sprite gives.
    std::vector<uint32_t> want;
    for (int y = 0; y < 192; y++) {
      for (int x = 0; x < 256; x++) want.push_back(Word(S->ViewBitmap, x, y));
    }
    auto paint = [&](int x0, int y0, int w, int h, std::function<uint32_t(int, int)> pixel) {
      for (int y = std::max(y0, 0); y < std::min(y0 + h, 192); y++) {
        for (int x = std::max(x0, 0); x < std::min(x0 + w, 256); x++)
          want[y * 256 + x] = pixel(x, y);
      }
    };
    for (HostObject sprite : sprites) {
      const SpriteData& d = *SpriteDataOf(sprite);
      paint(d.LastX - c.dx, d.LastY - c.dy, 128, 100, [&](int x, int y) {
        return Word(S->TileBuffer, x + S->TileOriginX, y + S->TileOriginY);
      });
    }
    for (HostObject sprite : sprites) {
      host::Set(sprite, "X", host::Get(sprite, "X").i + 3);
      host::Set(sprite, "Y", host::Get(sprite, "Y").i + 2);
      const SpriteData& d = *SpriteDataOf(sprite);
      const uint32_t colour = Word(d.Bitmap, 0, 0);
      paint(d.X - c.dx, d.Y - c.dy, 128, 100, [&](int, int) { return colour; });
    }
    ComposeFrame(*S);
    int wrong = 0;
    for (int y = 0; y < 192; y++) {
      for (int x = 0; x < 256; x++) wrong += Word(S->ViewBitmap, x, y) != want[y * 256 + x];
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SurfaceTest, PaintTileRepaintsOneTileAndMarksWhatLiesOverIt) {
  const std::vector<Box> boxes = {
      {180, 100, 16, 16, 0x21A5E7},  // P: inside tile (2, 1)
      {192, 64, 16, 16, 0xE7A521},   // Q: only touches its right edge
      {100, 40, 29, 25, 0x42E721},   // R: reaches one pixel into its corner
      {250, 70, 16, 16, 0x8484E7},   // E: visible, over tile (4, 1)
  };
  const struct {
    int column, row;
    std::vector<uint8_t> cells;
    std::vector<uint8_t> marked;
  } cases[] = {
      {2, 1, {0, 1, 0, 0}, {1, 0, 1, 0}},   {4, 1, {0, 0, 0, 0}, {0, 0, 0, 1}},  // outside the view
      {1, 0, {1, 0, 0, 0}, {0, 0, 1, 0}},   {3, 2, {0, 0, 0, 1}, {0, 0, 0, 0}},
      {-1, -1, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    Start();
    Make(256, 192);
    std::vector<SpriteData*> sprites;
    for (const Box& b : boxes) sprites.push_back(SpriteDataOf(Sprite(b)));
    Build();
    versions[{c.column, c.row}] = 1;
    RepaintTile(*S, c.column, c.row);
    EXPECT_EQ(painted, std::vector<Tile>({{c.column, c.row}}));
    EXPECT_EQ(Cells(), c.cells);
    std::vector<uint8_t> marked;
    for (SpriteData* s : sprites) marked.push_back(s->NeedsDraw);
    EXPECT_EQ(marked, c.marked);
    // The new tile is in the view before the frame: buffer (192, 128) went
    // to view (128, 64) for tile (2, 1).
    const int vx = 64 * c.column, vy = 64 * c.row;
    if (vx >= 0 && vx < 256 && vy >= 0 && vy < 192) {
      EXPECT_EQ(RgbAt(S->ViewBitmap, vx, vy), TileColour(c.column, c.row, 1));
      EXPECT_EQ(RgbAt(S->ViewBitmap, vx + 63, vy + 63), TileColour(c.column, c.row, 1));
    }
    ComposeFrame(*S);
    ExpectScreen(boxes);
  }
}

TEST_F(SurfaceTest, PaintTileBeforeTheBuffersExistDoesNothing) {
  Make(256, 192);
  RepaintTile(*S, 1, 1);
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(S->TileBuffer, nullptr);
  EXPECT_EQ(S->ViewBitmap, nullptr);
}

TEST_F(SurfaceTest, FlushCopiesOnlyDirtyCellsClippedToTheControl) {
  const struct {
    int controlW, controlH, cell;
    int x, y, w, h;  // the view rectangle that must reach the screen
  } cases[] = {
      {300, 200, 2 + 1 * 3, 256, 128, 44, 72},
      {300, 200, 0, 0, 0, 128, 128},
      {290, 190, 2 + 1 * 3, 256, 128, 34, 62},  // control shrunk since the build
      {250, 200, 2, 0, 0, 0, 0},                // cell now outside the control
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    Start();
    Make(300, 200);
    Build();
    host::SetControlBounds(control, kLeft, kTop, c.controlW, c.controlH);
    FillBitmap(S->ViewBitmap, 0, 0, 300, 200, kMagenta);
    std::fill(S->DirtyCells, S->DirtyCells + 6, 0);
    S->DirtyCells[c.cell] = 1;
    ComposeFrame(*S);
    EXPECT_EQ(Cells(), std::vector<uint8_t>(6, 0));
    int wrong = 0;
    for (int y = 0; y < 300; y++) {
      for (int x = 0; x < 400; x++) {
        const int vx = x - kLeft, vy = y - kTop;
        uint32_t want = 0;
        if (vx >= c.x && vx < c.x + c.w && vy >= c.y && vy < c.y + c.h) {
          want = kMagenta;
        } else if (vx >= 0 && vx < 300 && vy >= 0 && vy < 200) {
          want = World(vx, vy, {});
        }
        wrong += host::FramebufferPixel(window, x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SurfaceTest, StillSceneCopiesNothing) {
  Make(256, 192);
  const std::vector<Box> boxes = {{20, 20, 40, 30, 0x21A5E7}, {50, 30, 30, 30, 0xE7A521}};
  std::vector<SpriteData*> sprites;
  for (const Box& b : boxes) sprites.push_back(SpriteDataOf(Sprite(b)));
  Build();
  ExpectScreen(boxes);
  FillBitmap(S->ViewBitmap, 0, 0, 256, 192, kMagenta);
  ComposeFrame(*S);
  ExpectScreen(boxes);
  for (SpriteData* s : sprites) {
    EXPECT_EQ(s->Changed + s->NeedsErase + s->NeedsDraw, 0);
    EXPECT_EQ(s->Visible, 1);
  }
  EXPECT_EQ(Cells(), std::vector<uint8_t>(4, 0));
}

// A scene that is still but for one change in its last sprite: the frame
// must be composed in full, also for changes that only the records show.
// A sprite that moved out of view keeps Changed and is still.
TEST_F(SurfaceTest, OneChangeInAStillSceneIsComposed) {
  using Change = std::function<void(HostObject, SpriteData&)>;
  const struct {
    std::string name;
    bool scrolledAway;  // the view has left the sprites, which were drawn
    Change change;
    int changed, wasVisible, visible, drawn;  // after the frame
  } cases[] = {
      {"moved right", false, [](HostObject o, SpriteData&) { host::Set(o, "X", 151); }, 0, 1, 1, 1},
      {"moved down", false, [](HostObject o, SpriteData&) { host::Set(o, "Y", 101); }, 0, 1, 1, 1},
      {"drawn narrower", false, [](HostObject, SpriteData& s) { s.LastWidth--; }, 0, 1, 1, 1},
      {"drawn lower", false, [](HostObject, SpriteData& s) { s.LastHeight--; }, 0, 1, 1, 1},
      {"marked for drawing", false, [](HostObject, SpriteData& s) { s.NeedsDraw = 1; }, 0, 1, 1, 1},
      {"marked for erasing", false, [](HostObject, SpriteData& s) { s.NeedsErase = 1; }, 0, 1, 1,
       1},
      {"changed", false, [](HostObject, SpriteData& s) { s.Changed = 1; }, 0, 1, 1, 1},
      {"came into view", false, [](HostObject, SpriteData& s) { s.WasVisible = 0; }, 0, 1, 1, 0},
      {"left the view", true, [](HostObject, SpriteData& s) { s.WasVisible = 1; }, 0, 0, 0, 0},
      {"moved out of view", true, [](HostObject o, SpriteData&) { host::Set(o, "X", 120); }, 1, 0,
       0, 0},
      {"waits out of view", true,
       [this](HostObject o, SpriteData&) {
         host::Set(o, "X", 120);
         ComposeFrame(*S);
         host::Set(o, "X", 110);
       },
       1, 0, 0, 0},
  };
  const Box box = {150, 100, 30, 20, 0x21E721};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(256, 192);
    std::vector<Box> boxes = {{20, 20, 40, 30, 0x21A5E7}, {50, 30, 30, 30, 0xE7A521}, box};
    HostObject last = nullptr;
    for (const Box& b : boxes) last = Sprite(b);
    SpriteData& s = *SpriteDataOf(last);
    Build();
    if (c.scrolledAway) {
      ScrollView(*S, 200, 0);
      ComposeFrame(*S);
    }
    ComposeFrame(*S);
    ASSERT_EQ(s.Changed, 0);
    ASSERT_EQ(s.WasVisible, !c.scrolledAway);
    c.change(last, s);
    // What is drawn again must come from the sprite, not from the view.
    if (c.drawn) FillBitmap(S->ViewBitmap, s.X, s.Y, box.w, box.h, kMagenta);
    ComposeFrame(*S);
    EXPECT_EQ(s.Changed, c.changed);
    EXPECT_EQ(s.WasVisible, c.wasVisible);
    EXPECT_EQ(s.Visible, c.visible);
    EXPECT_EQ(s.NeedsErase + s.NeedsDraw, 0);
    if (c.drawn) {
      EXPECT_EQ(RgbAt(S->ViewBitmap, s.X, s.Y), box.rgb);
      EXPECT_EQ(s.LastWidth, box.w);
      EXPECT_EQ(s.LastHeight, box.h);
    } else {
      EXPECT_EQ(Cells(), std::vector<uint8_t>(4, 0));
    }
    boxes.back() = {s.X, s.Y, box.w, box.h, box.rgb};
    ExpectScreen(boxes);
  }
}

// A sprite that the view leaves by scrolling is not marked, so the frame
// after the scroll alone finds it out of view; a rectangle whose edge lies
// on the view's edge is still in view.
TEST_F(SurfaceTest, ScrollingToTheEdgeOfASpriteKeepsItInView) {
  const struct {
    Box box;
    int dx, dy, visible;
  } cases[] = {
      {{0, 100, 30, 20, 0x21E721}, 30, 0, 1},    {{0, 100, 30, 20, 0x21E721}, 31, 0, 0},
      {{150, 0, 30, 20, 0x21E721}, 0, 20, 1},    {{150, 0, 30, 20, 0x21E721}, 0, 21, 0},
      {{226, 100, 30, 20, 0x21E721}, -29, 0, 1}, {{226, 100, 30, 20, 0x21E721}, -30, 0, 0},
      {{150, 172, 30, 20, 0x21E721}, 0, -19, 1}, {{150, 172, 30, 20, 0x21E721}, 0, -20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.x << "," << c.box.y << " by " << c.dx << "," << c.dy);
    Start();
    Make(256, 192);
    Sprite({100, 60, 20, 20, 0xE7A521});
    SpriteData& s = *SpriteDataOf(Sprite(c.box));
    Build();
    ComposeFrame(*S);
    ScrollView(*S, c.dx, c.dy);
    ComposeFrame(*S);
    EXPECT_EQ(s.WasVisible, 1);
    EXPECT_EQ(s.Visible, c.visible);
    ComposeFrame(*S);
    EXPECT_EQ(s.WasVisible, c.visible);
    EXPECT_EQ(s.Visible, c.visible);
  }
}

// When every sprite in view moves and their old rectangles cover more than
// the view, the view is restored from the tile buffer in one copy (a pixel
// painted behind the engine's back in a cell that no sprite touches is
// restored too), yet the screen gets the same pixels and only the cells
// that the single erasures and draws mark. One still sprite elsewhere keeps
// the single erasures.
TEST_F(SurfaceTest, ManyMovesRestoreTheViewInOneCopyAndCopyTheSameCells) {
  for (bool oneStill : {false, true}) {
    SCOPED_TRACE(oneStill);
    Start();
    Make(384, 256);
    std::vector<Box> boxes;
    std::vector<HostObject> sprites;
    // Thirty 64 x 64 sprites in cells (0, 0) and (1, 0): their rectangles
    // cover 122880 pixels, more than the view's 98304.
    for (int i = 0; i < 30; i++) {
      boxes.push_back({8 + 6 * i, 8 + i, 64, 64, TileColour(i, 3 * i, 1)});
      sprites.push_back(Sprite(boxes.back()));
    }
    if (oneStill) {
      boxes.push_back({300, 180, 10, 10, kLevels[2] << 16});
      Sprite(boxes.back());
    }
    Build();
    ExpectScreen(boxes);
    for (size_t i = 0; i < sprites.size(); i++) {
      boxes[i].x += 3;
      boxes[i].y += 2;
      host::Set(sprites[i], "X", boxes[i].x);
      host::Set(sprites[i], "Y", boxes[i].y);
    }
    // In cell (2, 1), which nothing touches: magenta in the view, and black
    // on the screen, which must stay.
    FillBitmap(S->ViewBitmap, 260, 130, 20, 20, kMagenta);
    host::FillOnGraphics(S->Target->Graphics, kLeft + 256, kTop + 128, 128, 128, 0);
    ComposeFrame(*S);
    ExpectScreen(boxes, [&](int vx, int vy, uint32_t* want) {
      if (vx < 256 || vy < 128) return false;
      *want = 0;
      return true;
    });
    EXPECT_EQ(RgbAt(S->ViewBitmap, 265, 135), oneStill ? kMagenta : World(265, 135, boxes));
    EXPECT_EQ(Cells(), std::vector<uint8_t>(6, 0));
  }
}

TEST_F(SurfaceTest, PriorityDecidesWhatIsDrawnAgain) {
  const uint32_t red = 0xE72121, blue = 0x2121E7, green = 0x21E721;
  const struct {
    std::string name;
    std::vector<Box> boxes;  // in rising priority
    int mover, toX, toY;
    Box untouched;  // a patch of the view that must not be drawn over again
  } cases[] = {
      {"moves under a higher sprite",
       {{20, 20, 20, 20, red}, {50, 20, 20, 20, blue}},
       0,
       40,
       20,
       {}},
      {"a higher sprite over the old place only",
       {{20, 20, 20, 20, red}, {35, 25, 20, 20, blue}},
       0,
       100,
       20,
       {}},
      {"a lower sprite under the new place only",
       {{100, 20, 20, 20, green}, {20, 20, 20, 20, red}},
       1,
       110,
       20,
       {101, 21, 3, 3, kMagenta}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(256, 192);
    std::vector<HostObject> sprites;
    for (const Box& b : c.boxes) sprites.push_back(Sprite(b));
    Build();
    const Box& p = c.untouched;
    if (p.w) FillBitmap(S->ViewBitmap, p.x, p.y, p.w, p.h, p.rgb);
    host::Set(sprites[c.mover], "X", c.toX);
    host::Set(sprites[c.mover], "Y", c.toY);
    ComposeFrame(*S);
    std::vector<Box> want = c.boxes;
    want[c.mover].x = c.toX;
    want[c.mover].y = c.toY;
    // The patch changed the view without a mark: whether a copy takes it to
    // the screen depends on how far around the changes the copies reach, so
    // it is looked for in the view.
    const HostRect bounds = host::ControlBounds(control);
    ExpectScreen(want, [&](int vx, int vy, uint32_t* rgb) {
      if (vx < p.x || vx >= p.x + p.w || vy < p.y || vy >= p.y + p.h) return false;
      *rgb = host::FramebufferPixel(window, bounds.left + vx, bounds.top + vy);
      return true;
    });
    if (p.w) {
      EXPECT_EQ(RgbAt(S->ViewBitmap, p.x, p.y), p.rgb);
      EXPECT_EQ(RgbAt(S->ViewBitmap, p.x + p.w - 1, p.y + p.h - 1), p.rgb);
    }
  }
}

TEST_F(SurfaceTest, SpriteThatLosesItsPictureIsWipedAndWhatItCoveredRedrawn) {
  Make(256, 192);
  const std::vector<Box> boxes = {{20, 20, 40, 40, 0xE72121}, {50, 30, 30, 30, 0x2121E7}};
  HostObject low = Sprite(boxes[0]);
  Sprite(boxes[1]);
  HostObject top = Sprite({60, 40, 30, 30, 0x21E721});
  Build();
  host::Set(top, "Image", nullptr);
  ComposeFrame(*S);
  ExpectScreen(boxes);
  host::Set(low, "Image", nullptr);
  ComposeFrame(*S);
  ExpectScreen({boxes[1]});
  // One that came into view at the last frame is on the screen all the same.
  HostObject arriving = Sprite({300, 100, 30, 30, 0x21E721});
  ComposeFrame(*S);
  host::Set(arriving, "X", 100);
  ComposeFrame(*S);
  host::Set(arriving, "Image", nullptr);
  ComposeFrame(*S);
  ExpectScreen({boxes[1]});
}

// A sprite that came into the view at the last frame is on the screen even
// though it was not visible before that frame; closing a sprite over it
// must not leave it wiped.
TEST_F(SurfaceTest, ClosingASpriteRedrawsOneThatJustCameIntoView) {
  const struct {
    std::string name;
    int dx;  // the view scrolls by this, or else the sprite moves in
  } cases[] = {{"moved in", 0}, {"scrolled in", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(256, 192);
    // Overlapping where the arriving sprite ends up, x 35 or 265.
    HostObject gone = Sprite({c.dx ? 250 : 20, 20, 30, 30, 0xE72121});
    HostObject arriving = Sprite({c.dx ? 265 : 300, 30, 30, 30, 0x2121E7});
    Build();
    if (c.dx) {
      ScrollView(*S, c.dx, 0);
    } else {
      host::Set(arriving, "X", 35);
    }
    ComposeFrame(*S);
    host::Call(gone, "Close");
    ComposeFrame(*S);
    ExpectScreen({{c.dx ? 265 : 35, 30, 30, 30, 0x2121E7}});
  }
}

TEST_F(SurfaceTest, ResizeSeenByCheckSizeRepaintsEverything) {
  Make(256, 192);
  const std::vector<Box> boxes = {{20, 20, 40, 30, 0x21A5E7}, {280, 150, 16, 16, 0xE7A521}};
  std::vector<SpriteData*> sprites;
  for (const Box& b : boxes) sprites.push_back(SpriteDataOf(Sprite(b)));
  Build();
  const DibBitmap* before = S->TileBuffer;
  CheckSize(*S);
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(S->TileBuffer, before);

  host::SetControlBounds(control, kLeft, kTop, 300, 200);
  CheckSize(*S);
  EXPECT_EQ(painted, TileRange(-1, 6, -1, 5));
  EXPECT_EQ(Cells(), std::vector<uint8_t>(6, 1));
  EXPECT_EQ(sprites[0]->Changed, 1);  // drawn again into the new view
  ComposeFrame(*S);
  ExpectScreen(boxes);
}

TEST_F(SurfaceTest, InsideOutControlGetsEmptyBuffers) {
  const struct {
    int w, h, columns, rows;
  } cases[] = {{-20, 30, 0, 1}, {30, -20, 1, 0}, {-5, -5, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Start();
    Make(c.w, c.h);
    Sprite({0, 0, 16, 16, 0x21A5E7});
    CheckSize(*S);
    ASSERT_NE(S->ViewBitmap, nullptr);
    EXPECT_EQ(S->ViewBitmap->Width, std::max(c.w, 0));
    EXPECT_EQ(S->ViewBitmap->Height, std::max(c.h, 0));
    EXPECT_EQ(S->DirtyColumns, c.columns);
    EXPECT_EQ(S->DirtyRows, c.rows);
    EXPECT_EQ(S->DirtyCells, nullptr);
    const size_t events = painted.size();
    CheckSize(*S);  // not rebuilt at every frame
    EXPECT_EQ(painted.size(), events);
    ScrollView(*S, 70, -70);
    ComposeFrame(*S);
    FullRedraw(*S);
    int lit = 0;
    for (int y = 0; y < 300; y++) {
      for (int x = 0; x < 400; x++) lit += host::FramebufferPixel(window, x, y) != 0;
    }
    EXPECT_EQ(lit, 0);
  }
}

TEST_F(SurfaceTest, MissingObjectsAreToleratedAtEveryStep) {
  const struct {
    std::string name;
    std::function<void(SpriteSurfaceData&)> remove;
    std::function<void(SurfaceTest&)> check;
  } cases[] = {
      {"no target",
       [](SpriteSurfaceData& s) {
         delete s.Target;
         s.Target = nullptr;
       },
       [](SurfaceTest& t) {
         // Nothing reaches the screen, and the cells are still settled.
         EXPECT_EQ(t.Snapshot(), t.before);
         EXPECT_EQ(t.Cells(), std::vector<uint8_t>(4, 0));
       }},
      {"no dirty grid",
       [](SpriteSurfaceData& s) {
         delete[] s.DirtyCells;
         s.DirtyCells = nullptr;
       },
       [](SurfaceTest& t) { t.ExpectScreen({}); }},
      {"no view",
       [](SpriteSurfaceData& s) {
         delete s.ViewBitmap;
         s.ViewBitmap = nullptr;
       },
       [](SurfaceTest& t) {
         FullRedraw(*t.S);  // builds what is missing
         ASSERT_NE(t.S->ViewBitmap, nullptr);
         t.ExpectScreen({});
       }},
      {"no tile buffer",
       [](SpriteSurfaceData& s) {
         delete s.TileBuffer;
         s.TileBuffer = nullptr;
       },
       [](SurfaceTest& t) {
         ASSERT_NE(t.S->TileBuffer, nullptr);  // the scroll built it
         ComposeFrame(*t.S);
         t.ExpectScreen({});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(256, 192);
    RebuildBuffers(*S);
    before = Snapshot();
    c.remove(*S);
    RepaintTile(*S, 1, 1);
    ScrollView(*S, 70, -70);
    ScrollView(*S, -70, 70);
    ComposeFrame(*S);
    c.check(*this);
  }
}

// The surface closed, or its buffers rebuilt, by the script from inside a
// handler that the engine called: the rest of the operation must keep off
// what was released and release all of it.
TEST_F(SurfaceTest, CloseFromInsideAHandlerStopsTheOperation) {
  const struct {
    std::string name;
    bool built;
    bool inNextFrame;
    std::function<void(SpriteSurfaceData&)> run;
    int scrollX;
  } cases[] = {
      {"rebuild", true, false, [](SpriteSurfaceData& s) { RebuildBuffers(s); }, 0},
      {"first build of a redraw", false, false, [](SpriteSurfaceData& s) { FullRedraw(s); }, 0},
      {"scroll shift", true, false, [](SpriteSurfaceData& s) { ScrollView(s, 70, 0); }, 70},
      {"scroll that builds", false, false, [](SpriteSurfaceData& s) { ScrollView(s, 70, 0); }, 0},
      {"tile repaint", true, false, [](SpriteSurfaceData& s) { RepaintTile(s, 1, 1); }, 0},
      {"next frame", true, true, [](SpriteSurfaceData& s) { BeginFrame(s); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GDI objects and device contexts left by a session that closes the
    // surface after the operation, and by one that closes it inside.
    int left[2][2] = {};
    for (int inside = 0; inside < 2; inside++) {
      Start();
#ifndef _WIN32
      const int objects = StandInLiveGdiObjects(), dcs = StandInLiveDCs();
#endif
      Make(256, 192);
      HostObject backdrop = Keep(host::NewPicture(50, 30));
      host::FillPicture(backdrop, 0, 0, 50, 30, 0x84A584);
      host::Set(control, "Backdrop", backdrop);
      Sprite({20, 20, 16, 16, 0x21A5E7});
      if (c.built) Build();
      host::Lock(control);  // as the surface's methods hold it while they run
      int calls = 0;
      std::function<void()> close = [&] {
        if (calls++ == 0 && inside) host::CloseControl(control);
      };
      if (c.inNextFrame) {
        host::OnNextFrame(control, close);
      } else {
        onPaint = close;
      }
      c.run(*S);
      onPaint = nullptr;
      if (inside) {
        EXPECT_EQ(calls, 1);  // nothing more was painted
        EXPECT_EQ(S->ScrollX, c.scrollX);
      } else {
        host::CloseControl(control);
      }
      EXPECT_EQ(S->ViewBitmap, nullptr);
      EXPECT_EQ(S->TileBuffer, nullptr);
      EXPECT_EQ(S->BackdropBitmap, nullptr);
      EXPECT_EQ(S->Target, nullptr);
      EXPECT_EQ(S->DirtyCells, nullptr);
#ifndef _WIN32
      left[inside][0] = StandInLiveGdiObjects() - objects;
      left[inside][1] = StandInLiveDCs() - dcs;
#endif
      host::Unlock(control);
    }
    EXPECT_EQ(left[1][0], left[0][0]);
    EXPECT_EQ(left[1][1], left[0][1]);
  }
}

TEST_F(SurfaceTest, RebuildFromInsideAHandlerPaintsIntoTheNewBuffers) {
  const struct {
    std::string name;
    std::function<void(SpriteSurfaceData&)> run;
  } cases[] = {
      {"rebuild", [](SpriteSurfaceData& s) { RebuildBuffers(s); }},
      {"scroll shift", [](SpriteSurfaceData& s) { ScrollView(s, 70, 0); }},
      {"long scroll", [](SpriteSurfaceData& s) { ScrollView(s, -500, 300); }},
      {"tile repaint", [](SpriteSurfaceData& s) { RepaintTile(s, 1, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Make(256, 192);
    const std::vector<Box> boxes = {{20, 20, 16, 16, 0x21A5E7}};
    Sprite(boxes[0]);
    // Released once first, so that the counts hold only what lives on.
    Build();
    ReleaseBuffers(*S);
#ifndef _WIN32
    const int objects = StandInLiveGdiObjects(), dcs = StandInLiveDCs();
#endif
    Build();
    int rebuilds = 0;
    onPaint = [&] {
      if (rebuilds++ == 0) host::Set(control, "Depth", 16);
    };
    c.run(*S);
    onPaint = nullptr;
    EXPECT_EQ(S->TileBuffer->Depth, 16);
    EXPECT_EQ(S->ViewBitmap->Depth, 16);
    ComposeFrame(*S);
    ExpectScreen(boxes);
    ReleaseBuffers(*S);
#ifndef _WIN32
    EXPECT_EQ(StandInLiveGdiObjects(), objects);
    EXPECT_EQ(StandInLiveDCs(), dcs);
#endif
  }
}

TEST_F(SurfaceTest, NextFrameRunsTheHandlerAfterTheKeyboardPoll) {
  Make(256, 192);
  int frames = 0;
  host::OnNextFrame(control, [&] { frames++; });
  BeginFrame(*S);
  BeginFrame(*S);
  EXPECT_EQ(frames, 2);
}

}  // namespace
