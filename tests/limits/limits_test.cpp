// Absurd values from a script cost bounded work: controls at the 16-bit
// edges are built once, pictures past 16 bits are refused before anything
// is allocated, and a scroll by any distance repaints the tile buffer at
// most once. Work is counted in events, rebuilds, bitmap storage and blits,
// never in time.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/gdi/offscreen_bitmap.h"
#include "tests/classes/script.h"

namespace {

struct Tile {
  int c, r;
  bool operator==(const Tile& o) const { return c == o.c && r == o.r; }
};
std::ostream& operator<<(std::ostream& os, const Tile& t) {
  return os << "(" << t.c << "," << t.r << ")";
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

// Whole columns (or rows) from a0 to a1, either way, each from b0 to b1, as
// successive shifts paint them.
std::vector<Tile> LineByLine(bool columns, int a0, int a1, int b0, int b1) {
  std::vector<Tile> tiles;
  const int step = a0 <= a1 ? 1 : -1;
  for (int a = a0; a != a1 + step; a += step) {
    for (int b = b0; b <= b1; b++) tiles.push_back(columns ? Tile{a, b} : Tile{b, a});
  }
  return tiles;
}

std::vector<Tile> ColumnByColumn(int c0, int c1, int r0, int r1) {
  return LineByLine(true, c0, c1, r0, r1);
}

std::vector<Tile> RowByRow(int r0, int r1, int c0, int c1) {
  return LineByLine(false, r0, r1, c0, c1);
}

// Tile indices are 16-bit; world positions wrap at 32 bits.
int TileOf(int64_t world) {
  const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(world));
  const int64_t floor = w >= 0 ? w / 64 : -((63 - int64_t{w}) / 64);
  return static_cast<int16_t>(floor);
}

// Exact at every depth from 16 bits up; never black (new pixels) nor white.
uint32_t TileColour(int c, int r) {
  const uint32_t levels[] = {33, 66, 99, 132, 165, 198, 231};
  auto at = [&](int v) { return levels[((v % 7) + 7) % 7]; };
  return at(c) << 16 | at(r) << 8 | at(c + 2 * r);
}

class LimitsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (HasFatalFailure()) return;
    moduleObjects = 1;  // the tile picture
    Prepare();
  }

  // The surface at 32 bits with a PaintTile handler that fills each tile
  // with its colour, opened.
  void Prepare() {
    host::Set(surface, "Depth", 32);
    host::OnPaintTile(surface, [this](HostObject g, int c, int r) {
      painted.push_back({c, r});
      host::FillOnGraphics(g, 0, 0, 64, 64, TileColour(c, r));
    });
    host::OpenWindow(window);
  }

  // A new 256 x 192 surface in place of the old one, scrolled nowhere.
  void Renew(std::function<void(HostObject, HostObject)> collision = nullptr) {
    host::CloseControl(surface);
    surface = AddSurface(0, 0, 256, 192);
    ASSERT_NE(surface, nullptr) << testing::PrintToString(host::LedgerErrors());
    if (collision) host::OnCollision(surface, collision);
    Prepare();
  }

  // The control's pixels on the framebuffer against the tiles the handler
  // paints and sprites given in view pixels.
  struct Box {
    int x, y, w, h;
    uint32_t rgb;
  };
  void ExpectScreen(const std::vector<Box>& sprites) {
    const SpriteSurfaceData& s = SurfaceOf(surface);
    int wrong = 0;
    std::string first;
    for (int vy = 0; vy < 192; vy++) {
      for (int vx = 0; vx < 256; vx++) {
        uint32_t want =
            TileColour(TileOf(int64_t{vx} + s.ScrollX), TileOf(int64_t{vy} + s.ScrollY));
        for (const Box& b : sprites) {
          if (vx >= b.x && vx < b.x + b.w && vy >= b.y && vy < b.y + b.h) want = b.rgb;
        }
        const uint32_t got = host::FramebufferPixel(window, vx, vy);
        if (got != want && wrong++ == 0) {
          first = "view (" + std::to_string(vx) + "," + std::to_string(vy) + ") got " +
                  std::to_string(got) + " want " + std::to_string(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << first;
  }

  std::vector<uint32_t> Screen() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 192; y++) {
      for (int x = 0; x < 256; x++) pixels.push_back(host::FramebufferPixel(window, x, y));
    }
    return pixels;
  }

  std::vector<Tile> painted;
};

#ifndef _WIN32
long long ModuleBytes(long long before) { return StandInPeakBitmapBytes() - before; }
#endif

// A control whose 16-bit rectangle cannot be built (its tile buffer would
// reach 32768 pixels) gets an empty view once; later frames neither rebuild
// nor repaint it.
TEST_F(LimitsTest, ControlBeyondTheLargestViewIsBuiltOnceEmpty) {
  const struct {
    int left, top, width, height;
    int viewWidth, viewHeight;
  } cases[] = {
      {0, -29958, 256, 32768, 0, 0},  // spans 32768 once wrapped to 16 bits
      {0, 0, 32767, 32767, 0, 0},
      {0, 0, 32577, 10, 0, 0},
      {0, 0, 10, 32577, 0, 0},
      {0, 0, 32576, 1, 32576, 1},
      {0, 0, 1, 32576, 1, 32576},
      {0, 0, 4096, 4096, 4096, 4096},
      {-32768, -32768, 65535, 300, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    host::Set(surface, "Depth", 16);
    host::SetControlBounds(surface, c.left, c.top, c.width, c.height);
#ifndef _WIN32
    const long long before = StandInBitmapBytes();
    StandInReset();
#endif
    painted.clear();
    host::Call(surface, "Update");
    const SpriteSurfaceData& s = SurfaceOf(surface);
    ASSERT_NE(s.ViewBitmap, nullptr);
    EXPECT_EQ(s.ViewBitmap->Width, c.viewWidth);
    EXPECT_EQ(s.ViewBitmap->Height, c.viewHeight);
    const DibBitmap* view = s.ViewBitmap;
    const size_t events = painted.size();
    EXPECT_GT(events, 0u);
    host::Call(surface, "Update");
    host::RedrawControl(surface);
    host::OnNextFrame(surface, [this] { host::Call(surface, "Stop"); });
    host::Call(surface, "Run");
    host::OnNextFrame(surface, nullptr);
    EXPECT_EQ(s.ViewBitmap, view);
    EXPECT_EQ(painted.size(), events);
#ifndef _WIN32
    // A 4096 x 4096 view and its 4224 x 4224 tile buffer at 16 bits.
    EXPECT_LE(ModuleBytes(before), 72 << 20);
    RecordProperty("peak_bytes_" + std::to_string(c.width) + "x" + std::to_string(c.height),
                   std::to_string(ModuleBytes(before)));
    EXPECT_EQ(StandInDebugOutput(), "");
#endif
    host::SetControlBounds(surface, 0, 0, 256, 192);
    host::Call(surface, "Update");
  }
}

// The view's pixel at (x, y), or CLR_INVALID.
COLORREF ViewPixel(const DibBitmap* view, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, view->Pixels);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// Views of any area are built up to the longest side, where memory for them
// can be had: every tile of the buffer is painted, and a sprite at the far
// corner is drawn into the view.
TEST_F(LimitsTest, LargeViewsAreBuiltAtTheirSize) {
  const struct {
    int width, height, depth;
  } cases[] = {
      {4097, 4096, 16}, {6144, 3456, 8}, {7680, 4320, 32}, {32576, 64, 32}, {64, 32576, 8},
  };
  HostObject red = Picture(16, 16, kRed);
  host::OnPaintTile(surface, [this](HostObject g, int c, int r) {
    painted.push_back({c, r});
    host::FillOnGraphics(g, 0, 0, 64, 64, kBlue);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth);
    host::Set(surface, "Depth", c.depth);
    host::SetControlBounds(surface, 0, 0, c.width, c.height);
    HostObject corner = NewSprite(surface, red, c.width - 20, c.height - 20);
    painted.clear();
    host::Call(surface, "Update");
    const SpriteSurfaceData& s = SurfaceOf(surface);
    ASSERT_NE(s.ViewBitmap, nullptr);
    ASSERT_NE(s.ViewBitmap->Pixels, nullptr);
    EXPECT_EQ(s.ViewBitmap->Width, c.width);
    EXPECT_EQ(s.ViewBitmap->Height, c.height);
    // Both ends of the buffer included, as for every fill of tiles.
    const int tiles = ((c.width + 63) / 64 + 3) * ((c.height + 63) / 64 + 3);
    EXPECT_EQ(painted.size(), static_cast<size_t>(tiles));
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    EXPECT_EQ(ViewPixel(s.ViewBitmap, c.width - 12, c.height - 12), red);
    EXPECT_EQ(ViewPixel(s.ViewBitmap, c.width - 1, c.height - 1), blue);
    EXPECT_EQ(ViewPixel(s.ViewBitmap, c.width - 21, c.height - 12), blue);
    EXPECT_EQ(ViewPixel(s.ViewBitmap, 0, c.height - 1), blue);
    EXPECT_EQ(host::FramebufferPixel(window, 5, 5), kBlue);
    host::Call(corner, "Close");
    // Back to a small view before the next, so that two large ones are
    // never held at once.
    host::SetControlBounds(surface, 0, 0, 256, 192);
    host::Call(surface, "Update");
  }
}

// A view whose bitmaps cannot be had is built once, empty at the control's
// size: it holds no pixels, shows nothing, and later frames neither rebuild
// nor repaint it. Neither bitmap is kept without the other.
TEST_F(LimitsTest, ViewWithoutMemoryIsBuiltOnceEmpty) {
  struct Case {
    int width, height;
    int failedSection;  // the bitmap of the rebuild made to fail, or none
  };
  std::vector<Case> cases = {{32576, 32576, 0}};  // 4 GB at 32 bits
#ifndef _WIN32
  cases.push_back({200, 150, 1});  // the view
  cases.push_back({200, 150, 2});  // the tile buffer
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << ", failing bitmap " << c.failedSection);
    Renew();
    ASSERT_FALSE(HasFatalFailure());
    HostObject sprite = NewSprite(surface, Picture(16, 16, kRed), 10, 10);
    host::Call(surface, "Update");
    host::SetControlBounds(surface, 0, 0, c.width, c.height);
    PaintScreen(0, 0, 320, 240, 0x123456);
    painted.clear();
#ifndef _WIN32
    StandInClearDebugOutput();
    StandInFailNth(FaultCreateDIBSection, c.failedSection);
#endif
    host::Call(surface, "Update");
#ifndef _WIN32
    StandInFailNth(FaultCreateDIBSection, 0);
    EXPECT_EQ(StandInDebugOutput(), "");
#endif
    const SpriteSurfaceData& s = SurfaceOf(surface);
    ASSERT_NE(s.ViewBitmap, nullptr);
    ASSERT_NE(s.TileBuffer, nullptr);
    EXPECT_EQ(s.ViewBitmap->Width, c.width);
    EXPECT_EQ(s.ViewBitmap->Height, c.height);
    EXPECT_EQ(s.ViewBitmap->Pixels, nullptr);
    EXPECT_EQ(s.TileBuffer->Pixels, nullptr);
    const DibBitmap* view = s.ViewBitmap;
    host::Call(surface, "Update");
    host::Set(sprite, "X", 30);
    host::RedrawControl(surface);
    host::OnNextFrame(surface, [this] { host::Call(surface, "Stop"); });
    host::Call(surface, "Run");
    host::OnNextFrame(surface, nullptr);
    EXPECT_EQ(s.ViewBitmap, view);
    EXPECT_EQ(painted.size(), 0u);
    EXPECT_EQ(host::FramebufferPixel(window, 15, 15), 0x123456u);
    EXPECT_EQ(host::FramebufferPixel(window, 35, 15), 0x123456u);
    host::Call(sprite, "Close");
  }
}

// Pictures of 32768 pixels or more in a direction get no bitmap: nothing is
// allocated for them, as sprites they show nothing and never collide, and
// as the backdrop they paint nothing.
TEST_F(LimitsTest, PicturesPastSixteenBitsAreRefusedBeforeAnyAllocation) {
  int hits = 0;
  Renew([&](HostObject, HostObject) { hits++; });
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    int width, height;
  } cases[] = {{1, 40000}, {40000, 1}, {32768, 1}, {1, 32768}, {65537, 1}, {1, 65537}};
  HostObject blue = Picture(16, 16, kBlue);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    HostObject huge = Picture(c.width, c.height, kRed);
    host::Call(surface, "Update");
    const std::vector<uint32_t> before = Screen();
    // Its box meets that of the huge sprite, as the 16-bit test sees it.
    HostObject other = NewSprite(surface, blue, 0, 0);
    host::Set(other, "Group", 2);
#ifndef _WIN32
    const long long bytes = StandInBitmapBytes();
    StandInReset();
#endif
    HostObject sprite = NewSprite(surface, huge, 0, 0);
    host::Set(sprite, "Group", 1);
    host::Set(sprite, "Image", huge);
    host::Set(sprite, "Priority", 100);
    host::Call(surface, "Update");
    EXPECT_EQ(SpriteOf(sprite).Bitmap, nullptr);
#ifndef _WIN32
    EXPECT_EQ(StandInPeakBitmapBytes(), bytes);
#endif
    host::Set(surface, "Backdrop", huge);
    EXPECT_EQ(SurfaceOf(surface).BackdropBitmap, nullptr);
#ifndef _WIN32
    EXPECT_EQ(StandInBitmapBytes(), bytes);  // the same buffers again, and no backdrop
#endif
    host::Call(surface, "Update");
    EXPECT_EQ(hits, 0);
    // Only the blue sprite shows, over what was there before.
    std::vector<uint32_t> after = Screen();
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        EXPECT_EQ(after[y * 256 + x], kBlue);
        after[y * 256 + x] = before[y * 256 + x];
      }
    }
    EXPECT_EQ(after, before);
    host::Call(sprite, "Close");
    host::Call(other, "Close");
    host::Set(surface, "Backdrop", nullptr);
  }
  // One pixel less is a bitmap like any other.
  HostObject widest = Picture(32767, 1, kRed);
  HostObject sprite = NewSprite(surface, widest, -32700, 10);
  host::Call(surface, "Update");
  ASSERT_NE(SpriteOf(sprite).Bitmap, nullptr);
  EXPECT_EQ(host::FramebufferPixel(window, 5, 10), kRed);
}

// Scrolls of up to 2184 whole-tile shifts on each axis at this size (the
// shifts that move 2^28 buffer pixels) shift the buffer one tile at a time
// and repaint each column or row shifted in; a longer scroll makes only the
// last shifts, whose columns and rows stay in the buffer, with their events
// in the order the single shifts raise them.
TEST_F(LimitsTest, LongScrollPaintsOnlyWhatStaysInTheBuffer) {
  const struct {
    int32_t dx, dy;
    std::vector<Tile> events;  // from a new 256 x 192 surface, origin (64, 64)
  } cases[] = {
      {1088, 0, ColumnByColumn(5, 20, -1, 4)},  // 16 shifts, one at a time
      {-1088, 0, ColumnByColumn(-2, -17, -1, 4)},
      {0, 1088, TileRange(-1, 5, 4, 19)},
      {1089, 0, ColumnByColumn(5, 21, -1, 4)},
      {-1089, 0, ColumnByColumn(-2, -18, -1, 4)},
      {0, -1089, RowByRow(-2, -18, -1, 5)},
      {1000, -1089, Cat({ColumnByColumn(5, 19, -1, 4), RowByRow(-2, -18, 14, 20)})},
      {100000, 0, ColumnByColumn(5, 1566, -1, 4)},  // 1562 shifts
      {-100000, 0, ColumnByColumn(-2, -1563, -1, 4)},
      // Past the bound: the last six columns or five rows.
      {100000000, 0, ColumnByColumn(-10366, -10361, -1, 4)},
      {0, 100000000, RowByRow(-10366, -10362, -1, 5)},
      {INT_MIN, 0, ColumnByColumn(5, 0, -1, 4)},
      // The rows replace the whole buffer: no column is painted.
      {INT_MAX, INT_MIN, RowByRow(4, 0, -1, 5)},
      {-INT_MAX, INT_MAX, RowByRow(3, -1, 0, 6)},
  };
  HostObject red = Picture(20, 20, kRed);
  HostObject blue = Picture(20, 20, kBlue);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Renew();
    ASSERT_FALSE(HasFatalFailure());
    // One sprite scrolled out of view, and one into the same place of it.
    HostObject left = NewSprite(surface, blue, 40, 30);
    HostObject arriving =
        NewSprite(surface, red, static_cast<int32_t>(c.dx + 40u), static_cast<int32_t>(c.dy + 30u));
    host::Call(surface, "Update");
    painted.clear();
    host::Call(surface, "Scroll", {c.dx, c.dy});
    EXPECT_EQ(painted, c.events);
    const SpriteSurfaceData& s = SurfaceOf(surface);
    EXPECT_EQ(s.ScrollX, c.dx);
    EXPECT_EQ(s.ScrollY, c.dy);
    EXPECT_GE(s.TileOriginX, 0);
    EXPECT_LE(s.TileOriginX, 128);
    EXPECT_GE(s.TileOriginY, 0);
    EXPECT_LE(s.TileOriginY, 128);
    // The buffer's corner stays on a tile boundary of the world.
    EXPECT_EQ((static_cast<uint32_t>(s.ScrollX) - static_cast<uint32_t>(s.TileOriginX)) % 64, 0u);
    EXPECT_EQ((static_cast<uint32_t>(s.ScrollY) - static_cast<uint32_t>(s.TileOriginY)) % 64, 0u);
    ExpectScreen({{40, 30, 20, 20, kRed}});
    host::Call(left, "Close");
    host::Call(arriving, "Close");
  }
}

#ifndef _WIN32
// A picture whose pixels the platform cannot make (no memory for its DIB
// section) gets no bitmap, as one past the size limit: it shows nothing and
// never collides, though its box lies over another grouped sprite.
TEST_F(LimitsTest, PictureWithoutMemoryForItsPixelsNeverCollides) {
  int hits = 0;
  Renew([&](HostObject, HostObject) { hits++; });
  ASSERT_FALSE(HasFatalFailure());
  HostObject other = NewSprite(surface, Picture(16, 16, kBlue), 0, 0);
  host::Set(other, "Group", 2);
  host::Call(surface, "Update");
  HostObject red = Picture(16, 16, kRed);
  StandInFailNth(FaultCreateDIBSection, 1);
  HostObject sprite = NewSprite(surface, red, 4, 4);
  StandInFailNth(FaultCreateDIBSection, 0);
  host::Set(sprite, "Group", 1);
  host::Call(surface, "Update");
  EXPECT_EQ(SpriteOf(sprite).Bitmap, nullptr);
  EXPECT_EQ(hits, 0);
  ExpectScreen({{0, 0, 16, 16, kBlue}});
}

// A 1 x 1 backdrop is filled in as few copies as any other: the fill of a
// 640 x 480 surface's buffer must not copy pixel by pixel.
TEST_F(LimitsTest, OnePixelBackdropFillsInFewCopies) {
  host::SetControlBounds(surface, 0, 0, 640, 480);
  host::OnPaintTile(surface, nullptr);
  moduleObjects = 0;  // no tile is painted by script
  host::Call(surface, "Update");
  long long blits[2];
  for (int round = 0; round < 2; round++) {
    HostObject backdrop = Picture(round ? 1 : 64, round ? 1 : 64, kBlue);
    const long long before = StandInGdiCallCounts().blits;
    host::Set(surface, "Backdrop", backdrop);  // a rebuild
    blits[round] = StandInGdiCallCounts().blits - before;
    host::Call(surface, "Update");
    EXPECT_EQ(host::FramebufferPixel(window, 300, 200), kBlue);
  }
  EXPECT_LE(blits[1], 2 * blits[0]);
  RecordProperty("blits_64x64", std::to_string(blits[0]));
  RecordProperty("blits_1x1", std::to_string(blits[1]));
}
#endif

}  // namespace
