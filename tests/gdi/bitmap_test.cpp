// Offscreen bitmaps: making them, masks, copies, tiling, scrolling and the
// painting of a tile by a script handler, checked through the pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "host/host.h"
#include "module/binding/host_functions.h"
#include "module/gdi/bitmap_factory.h"
#include "tests/gdi/canvas.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

using Bitmap = std::unique_ptr<DibBitmap>;

// The host as the module binds it, with switches that make it give no
// description, picture, graphics object or context of a graphics object,
// and a count of new pictures.
struct HostSwitches {
  // While this is set, the lock shim returns without writing to the description, so the module
  // goes on with whatever it had put there before the call.
  bool noDescription = false;
  bool noPicture = false;
  bool noGraphics = false;
  bool noContext = false;
  // Counted before noPicture is looked at, so a refused request counts too: one refusal followed
  // by one success leaves 2 here, which MissingTilePictureOrGraphicsPaintsNothing relies on.
  int newPictures = 0;
};
// The shims are plain functions whose addresses go to the module, so they cannot capture a test's
// state and read it from this global instead. SetUp assigns a fresh value, which keeps a switch
// set in one test from reaching the next.
HostSwitches gHost;

// Looks the name up in the host itself and not through SwitchedResolve. Going through the switched
// resolver would hand a shim its own address, and it would call itself without end.
template <typename Fn>
Fn HostFunction(const char* name) {
  return reinterpret_cast<Fn>(host::Resolve(name));
}

void SwitchedLockDescription(HostObject picture, PictureDescription* description) {
  if (!gHost.noDescription) {
    HostFunction<lockPictureDescriptionFn>("lockPictureDescription")(picture, description);
  }
}

// Tied to the same switch as the lock, so that a lock that was skipped is not followed by a real
// unlock. A test must therefore not flip noDescription between the two calls.
void SwitchedUnlockDescription(HostObject picture) {
  if (!gHost.noDescription) {
    HostFunction<unlockPictureDescriptionFn>("unlockPictureDescription")(picture);
  }
}

HostObject SwitchedNewPicture(int32_t width, int32_t height, int32_t depth) {
  gHost.newPictures++;
  return gHost.noPicture ? nullptr : HostFunction<newPictureFn>("newPicture")(width, height, depth);
}

HostObject SwitchedPictureGraphics(HostObject picture) {
  return gHost.noGraphics
             ? nullptr
             : HostFunction<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(picture);
}

HDC SwitchedGraphicsDC(HostObject graphics) {
  return gHost.noContext ? nullptr : HostFunction<QORAGraphicsDCFn>("QORAGraphicsDC")(graphics);
}

// Puts the shims in place of five host functions and passes other names straight to the host. The
// addresses travel as void*, so the compiler cannot check them: a shim must keep the exact
// signature of the function type it is fetched as.
void* SwitchedResolve(const char* name) {
  if (!std::strcmp(name, "lockPictureDescription")) {
    return reinterpret_cast<void*>(&SwitchedLockDescription);
  }
  if (!std::strcmp(name, "unlockPictureDescription")) {
    return reinterpret_cast<void*>(&SwitchedUnlockDescription);
  }
  if (!std::strcmp(name, "newPicture")) return reinterpret_cast<void*>(&SwitchedNewPicture);
  if (!std::strcmp(name, "pluginPictureGraphicsGetter")) {
    return reinterpret_cast<void*>(&SwitchedPictureGraphics);
  }
  if (!std::strcmp(name, "QORAGraphicsDC")) return reinterpret_cast<void*>(&SwitchedGraphicsDC);
  return host::Resolve(name);
}

// Script handler of PaintTile: one plain function forwarding to the test's.
std::function<void(HostObject, HostObject, int32_t, int32_t)> gPaint;
// The module needs a plain function address, which a capturing lambda does not have, so the call
// goes through gPaint. SetUp empties gPaint, and calling an empty std::function throws, so a test
// sets it before painting with kHandler. Handlers here capture locals by reference and must not
// run after those locals are gone.
void PaintTrampoline(HostObject control, HostObject graphics, int32_t column, int32_t row) {
  gPaint(control, graphics, column, row);
}
void* const kHandler = reinterpret_cast<void*>(&PaintTrampoline);

// A host picture released at the end of the test.
struct Picture {
  explicit Picture(int w, int h) : object(host::NewPicture(w, h)) {}
  // Gives back the reference that the constructor obtained. Helpers such as WhitePicture take the
  // struct by reference, because a copy would release the same object a second time.
  ~Picture() { host::Unlock(object); }
  HostObject object;
};

// Colours on the levels of the 8-bit cube whose indices survive the AND with
// white's index there, so that they stay exact at every depth.
const COLORREF kRed = RGB(204, 0, 0);
// On the cube, blue is index 3 and red is 36 * 4 = 144, while white is 215, binary 11010111. So 3
// & 215 is still 3 and 144 & 215 is still 144. A new test colour has to pass the same check to
// stay exact at 8 bits.
const COLORREF kBlue = RGB(0, 0, 153);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// What a bitmap of that depth holds for the colour.
COLORREF Quantise(int depth, COLORREF c) {
  // Writes the colour into a one-pixel bitmap and reads it back, so expected values come from the
  // same conversion as the pixels under test and not from a formula kept here. The depth must be
  // one that CreateDib serves: 8, 16, 24 or 32.
  HBITMAP b = CreateDib(1, 1, depth);
  COLORREF q;
  {
    Canvas canvas(b);
    canvas.Set(0, 0, c);
    q = canvas.Get(0, 0);
  }
  // GDI does not delete a bitmap that is still selected into a device context, so the canvas has
  // its own block and is gone before this call.
  DeleteObject(b);
  return q;
}

// A distinct colour for every pixel of bitmaps up to 256 x 256.
COLORREF Pattern(int x, int y) { return RGB(x, y, 0x40); }

// Made at 24 bits because Pattern's colours differ by single steps, which 8 or 16 bits would
// merge. Tests can then compare with Pattern directly as long as the destination also has 24 bits.
Bitmap PatternBitmap(int w, int h) {
  Bitmap b(BitmapFactory::NewBlankBitmap(w, h, 24));
  Canvas canvas(b->Pixels);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) canvas.Set(x, y, Pattern(x, y));
  }
  return b;
}

// NewBlankBitmap caps the depth at 24, so asking for 32 gives a 24-bit bitmap. That is why callers
// quantise expected colours with the result's Depth and not with the depth they asked for.
Bitmap FilledBitmap(int w, int h, int depth, COLORREF c) {
  Bitmap b(BitmapFactory::NewBlankBitmap(w, h, depth));
  Canvas(b->Pixels).Fill(0, 0, w, h, c);
  return b;
}

class Bitmaps : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    // Has to come after the host is reset and before a test touches the module, so that the calls
    // made in the test body meet the shims.
    SetHostResolver(&SwitchedResolve);
    gHost = HostSwitches();
    gPaint = nullptr;
    sTilePic = nullptr;
    // No test paints at depth -1, so the first tile painted in a test finds no picture of its
    // depth and asks the host for a new one. The value also lets a test see that nothing was
    // tried.
    TilePicDepth = -1;
#ifndef _WIN32
    StandInReset();
    StandInClearDebugOutput();
#endif
  }
  void TearDown() override {
    // The module keeps one reference to its tile picture between paintings, so the test gives it
    // back before the ledger is checked. Pictures and bitmaps local to the test body have been
    // destroyed by now, which means that whatever the ledger still reports was really left over.
    QORAUnlockObject(sTilePic);
    sTilePic = nullptr;
    EXPECT_THAT(host::LedgerErrors(), ::testing::IsEmpty());
  }
};

TEST_F(Bitmaps, CreateDibServesFourDepthsAndPositiveSizes) {
  struct Case {
    int width, height, depth;
    bool made;
    bool exact;  // keeps RGB(1, 2, 3)
  } cases[] = {
      {4, 3, 8, true, false},    {4, 3, 16, true, false},   {4, 3, 24, true, true},
      {4, 3, 32, true, true},    {4, 3, 0, false, false},   {4, 3, 1, false, false},
      {4, 3, 4, false, false},   {4, 3, 15, false, false},  {4, 3, -8, false, false},
      {4, 3, 64, false, false},  {0, 3, 24, false, false},  {4, 0, 24, false, false},
      {-4, 3, 24, false, false}, {4, -3, 24, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "@" << c.depth);
    HBITMAP b = CreateDib(c.width, c.height, c.depth);
    ASSERT_EQ(b != nullptr, c.made);
    if (!b) continue;
    {
      Canvas canvas(b);
      ASSERT_TRUE(canvas.Ok());
      // The last pixel is written and the pixels just past it to the right and below must read as
      // CLR_INVALID. Together they pin the bitmap's size exactly: one column or row too few fails
      // the first check, one too many fails the others.
      canvas.Set(c.width - 1, c.height - 1, RGB(1, 2, 3));
      // Channel values 1, 2 and 3 fall between the levels that a 16-bit pixel or the 8-bit cube
      // can hold, so just the 24-bit and 32-bit cases give the colour back unchanged.
      EXPECT_EQ(canvas.Get(c.width - 1, c.height - 1) == RGB(1, 2, 3), c.exact);
      EXPECT_EQ(canvas.Get(c.width, c.height - 1), CLR_INVALID);
      EXPECT_EQ(canvas.Get(c.width - 1, c.height), CLR_INVALID);
    }
    DeleteObject(b);
  }
}

// Raster operations work on colour indices at 8 bits: NOT turns index i into
// 255 - i, which reaches the entries 216-255 and tells each entry's place.
TEST_F(Bitmaps, EightBitColourTableIsTheCubeThenBlack) {
  // An index is 36 * red + 6 * green + blue with levels 0 to 5, each level worth 51. Index 43 is
  // 36 + 6 + 1, hence RGB(51, 51, 51), and index 215 has level 5 in all three channels, which is
  // white.
  auto cube = [](int i) { return RGB(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6)); };
  HBITMAP source = CreateDib(216, 1, 8);
  HBITMAP inverted = CreateDib(216, 1, 8);
  {
    Canvas canvas(source);
    for (int i = 0; i < 216; i++) canvas.Set(i, 0, cube(i));
    EXPECT_EQ(canvas.Get(0, 0), kBlack);
    EXPECT_EQ(canvas.Get(43, 0), RGB(51, 51, 51));
    EXPECT_EQ(canvas.Get(215, 0), kWhite);
    for (int i = 0; i < 216; i++) ASSERT_EQ(canvas.Get(i, 0), cube(i)) << i;
  }
  // A bitmap can be selected into just one device context at a time, so the canvas on the source
  // was closed before this copy and the one on the result is opened after it.
  ASSERT_TRUE(BlitBitmaps(source, 0, 0, 216, 1, inverted, 0, 0, NOTSRCCOPY));
  {
    Canvas canvas(inverted);
    for (int i = 0; i < 216; i++) {
      // Pixel 0 lands on entry 255 and pixel 39 on entry 216, so the first 40 pixels must be
      // black. Pixel 40 lands on entry 215, which is white, and pixel 215 on entry 40.
      int entry = 255 - i;
      EXPECT_EQ(canvas.Get(i, 0), entry > 215 ? kBlack : cube(entry)) << "entry " << entry;
    }
  }
  DeleteObject(source);
  DeleteObject(inverted);
}

// Depths above 24 are lowered, so 32 and 40 both give 24. Depths 0 and -1 are kept as given and
// yield an object that has its size but no pixels; having no mask, it still answers that it is
// opaque.
TEST_F(Bitmaps, BlankBitmapsAreAtMost24BitsAndUnmasked) {
  struct Case {
    int16_t depth;
    int32_t expectDepth;
    bool hasPixels;
  } cases[] = {{8, 8, true},   {16, 16, true}, {24, 24, true}, {32, 24, true},
               {40, 24, true}, {0, 0, false},  {-1, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Bitmap b(BitmapFactory::NewBlankBitmap(100, 50, c.depth));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width, 100);
    EXPECT_EQ(b->Height, 50);
    EXPECT_EQ(b->Depth, c.expectDepth);
    EXPECT_EQ(b->Pixels != nullptr, c.hasPixels);
    EXPECT_FALSE(b->HasMask);
    EXPECT_EQ(b->Mask, nullptr);
    EXPECT_TRUE(b->IsOpaqueAt(0, 0));
  }
}

// 24-bit colours live in 32-bit words whose unused top byte the module keeps
// clear; clearing it touches nothing else and stops at the bitmap's edges.
TEST_F(Bitmaps, TwentyFourBitColoursSitInWordsWithTheTopByteClearable) {
  Bitmap b(BitmapFactory::NewBlankBitmap(7, 5, 24));
  ASSERT_TRUE(b && b->Pixels);
  ASSERT_EQ(b->Rows.depth, 32);
  // Reads a whole pixel word with memcpy, which is valid for an address of any alignment.
  // Rows.step is counted in bytes, so a row's start is found before adding four bytes for each
  // pixel.
  const auto word = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, b->Rows.top + y * b->Rows.step + 4 * x, 4);
    return v;
  };
  // Seven pixels of four bytes make 28 bytes a row. The marker fills the unused byte as well, so
  // the check can tell a cleared byte from one that was zero to begin with.
  for (int y = 0; y < 5; y++) std::memset(b->Rows.top + y * b->Rows.step, 0xA5, 28);
  // The rectangle covers x from 4 to 13 and y from -2 to 2, reaching past the bitmap at the top
  // and on the right. Clipped to 7 x 5 it leaves x from 4 to 6 and y from 0 to 2.
  ClearUnusedBytes(b->Rows, 4, -2, 10, 5);  // the corner x >= 4, y < 3
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 7; x++) {
      EXPECT_EQ(word(x, y), x >= 4 && y < 3 ? 0x00A5A5A5u : 0xA5A5A5A5u) << x << "," << y;
    }
  }
}

// Runs the mask tests once for each depth listed in the instantiation below. A bitmap made from a
// picture keeps depth 32, while FilledBitmap caps it at 24, so the run at 32 also covers copying
// between those two depths.
class Masks : public Bitmaps, public ::testing::WithParamInterface<int> {};

// A white 8 x 6 picture, red at (3, 4) when asked for.
HostObject WhitePicture(Picture& p, bool withRed) {
  // A new host picture starts out white, which the case without red relies on: nothing is painted
  // there at all.
  if (withRed) host::SetPicturePixel(p.object, 3, 4, HostRgb(kRed));
  return p.object;
}

TEST_P(Masks, AllWhitePictureIsTransparentEverywhere) {
  const int depth = GetParam();
  Picture p(8, 6);
  Bitmap b(BitmapFactory::NewBitmapFromPicture(WhitePicture(p, false), depth, true));
  ASSERT_TRUE(b && b->Pixels && b->Mask);
  EXPECT_EQ(b->Depth, depth);
  EXPECT_TRUE(b->HasMask);
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < 8; x++) EXPECT_FALSE(b->IsOpaqueAt(x, y)) << x << "," << y;
  }
  {
    Canvas pixels(b->Pixels), mask(b->Mask);
    for (int y = 0; y < 6; y++) {
      for (int x = 0; x < 8; x++) {
        // Transparent places are black in the pixels and white in the mask. ANDing a destination
        // with white and then ORing black into it leaves it as it was, so both halves must hold
        // for the copy below to keep the blue.
        EXPECT_EQ(pixels.Get(x, y), kBlack);
        EXPECT_EQ(mask.Get(x, y), kWhite);
      }
    }
  }
  Bitmap dest = FilledBitmap(8, 6, depth, kBlue);
  BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  Canvas d(dest->Pixels);
  const COLORREF blue = Quantise(dest->Depth, kBlue);
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < 8; x++) EXPECT_EQ(d.Get(x, y), blue) << x << "," << y;
  }
}

TEST_P(Masks, OneRedPixelIsTheOnlyOpaqueOne) {
  const int depth = GetParam();
  Picture p(8, 6);
  Bitmap b(BitmapFactory::NewBitmapFromPicture(WhitePicture(p, true), depth, true));
  ASSERT_TRUE(b && b->Pixels && b->Mask);
  const COLORREF red = Quantise(depth, kRed);
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < 8; x++) {
      EXPECT_EQ(b->IsOpaqueAt(x, y), x == 3 && y == 4) << x << "," << y;
    }
  }
  {
    Canvas pixels(b->Pixels);
    for (int y = 0; y < 6; y++) {
      for (int x = 0; x < 8; x++) {
        EXPECT_EQ(pixels.Get(x, y), x == 3 && y == 4 ? red : kBlack) << x << "," << y;
      }
    }
  }
  // Into a larger destination at an offset: exactly one pixel changes.
  Bitmap dest = FilledBitmap(12, 10, depth, kBlue);
  // The red pixel at (3, 4) in the source moves by the offset (2, 3) and must arrive at (5, 7).
  // Its expected colour is quantised at the destination's depth, which differs from the source's
  // in the run at 32.
  BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 2, 3);
  Canvas d(dest->Pixels);
  const COLORREF blue = Quantise(dest->Depth, kBlue);
  const COLORREF destRed = Quantise(dest->Depth, kRed);
  for (int y = 0; y < 10; y++) {
    for (int x = 0; x < 12; x++) {
      EXPECT_EQ(d.Get(x, y), x == 5 && y == 7 ? destRed : blue) << x << "," << y;
    }
  }
}

TEST_P(Masks, PictureWithoutMaskKeepsItsWhiteAndCopiesPlainly) {
  const int depth = GetParam();
  Picture p(8, 6);
  Bitmap b(BitmapFactory::NewBitmapFromPicture(WhitePicture(p, true), depth, false));
  ASSERT_TRUE(b && b->Pixels);
  EXPECT_FALSE(b->HasMask);
  EXPECT_EQ(b->Mask, nullptr);
  const COLORREF red = Quantise(depth, kRed);
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < 8; x++) EXPECT_TRUE(b->IsOpaqueAt(x, y));
  }
  {
    Canvas pixels(b->Pixels);
    for (int y = 0; y < 6; y++) {
      for (int x = 0; x < 8; x++) EXPECT_EQ(pixels.Get(x, y), x == 3 && y == 4 ? red : kWhite);
    }
  }
  Bitmap dest = FilledBitmap(8, 6, depth, kBlue);
  BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  Canvas d(dest->Pixels);
  const COLORREF destRed = Quantise(dest->Depth, kRed);
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < 8; x++) EXPECT_EQ(d.Get(x, y), x == 3 && y == 4 ? destRed : kWhite);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, Masks, ::testing::Values(8, 16, 24, 32));

COLORREF CubeColour(int entry) {
  return RGB(51 * (entry / 36), 51 * (entry / 6 % 6), 51 * (entry % 6));
}

// Every colour of the 8-bit cube through a masked copy, between every pair
// of depths (in the bitmaps' memory where the depths match, through GDI
// where they differ): the sprite's row 0 holds each colour, white last, and
// row 1 is white. An opaque pixel shows its colour as a bitmap of its
// sprite's depth holds it, and every destination pixel under a transparent
// one keeps its colour.
TEST_F(Bitmaps, MaskedCopiesKeepEveryColourAtEveryPairOfDepths) {
  Picture p(216, 2);
  for (int x = 0; x < 216; x++) {
    host::SetPicturePixel(p.object, x, 0, HostRgb(CubeColour(x)));
    host::SetPicturePixel(p.object, x, 1, HostRgb(kWhite));
  }
  auto under = [](int x, int y) { return CubeColour(y == 0 ? (x * 7 + 3) % 216 : x); };
  for (int from : {8, 16, 24, 32}) {
    Bitmap sprite(BitmapFactory::NewBitmapFromPicture(p.object, static_cast<int16_t>(from), true));
    ASSERT_TRUE(sprite && sprite->Pixels && sprite->Mask);
    {
      Canvas pixels(sprite->Pixels);
      for (int x = 0; x < 216; x++) {
        ASSERT_EQ(pixels.Get(x, 0), x == 215 ? kBlack : Quantise(from, CubeColour(x)))
            << "depth " << from << ", entry " << x;
      }
    }
    for (int to : {8, 16, 24, 32}) {
      SCOPED_TRACE(testing::Message() << from << " to " << to << " bits");
      Bitmap dest(BitmapFactory::NewBlankBitmap(216, 2, static_cast<int16_t>(to)));
      {
        Canvas canvas(dest->Pixels);
        for (int y = 0; y < 2; y++) {
          for (int x = 0; x < 216; x++) canvas.Set(x, y, under(x, y));
        }
      }
      BitmapFactory::CopyMasked(sprite.get(), 0, 0, 216, 2, dest.get(), 0, 0);
      Canvas canvas(dest->Pixels);
      for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 216; x++) {
          const bool opaque = y == 0 && x != 215;
          const COLORREF expected =
              opaque ? Quantise(to, Quantise(from, CubeColour(x))) : Quantise(to, under(x, y));
          ASSERT_EQ(canvas.Get(x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

// The packed opacity holds, bit for bit, what the mask shows through GDI, and
// IsOpaqueAt answers from it as it did from the mask. Near-white colours and
// white itself are scattered over pictures of widths around the word size.
TEST_F(Bitmaps, PackedOpacityIsTheMaskBitForBit) {
  // White stands twice among the seven so that transparent pixels turn up often enough. A
  // near-white colour may become plain white at a low depth, so the expected opacity is read from
  // the finished mask and not worked out from the picture.
  const uint32_t colours[] = {0xFFFFFF, 0xFFFFFF, 0xFEFFFF, 0xFFFFF8, 0xF8F8F8, 0x000000, 0xCC0000};
  for (int depth : {8, 16, 24, 32}) {
    for (int width : {1, 31, 32, 33, 70}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << ", width " << width);
      const int height = 5;
      Picture p(width, height);
      // The seed depends on depth and width alone, so a failing combination gives the same picture
      // again. The colour is taken from bits 16 and up because the low bits of such a generator
      // repeat after a short period.
      uint32_t seed = static_cast<uint32_t>(depth * 100 + width);
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          seed = seed * 1103515245u + 12345u;
          host::SetPicturePixel(p.object, x, y, colours[(seed >> 16) % 7]);
        }
      }
      Bitmap b(BitmapFactory::NewBitmapFromPicture(p.object, static_cast<int16_t>(depth), true));
      ASSERT_NE(b->OpaqueBits, nullptr);
      // The stride counts 32-bit words, rounded up: widths 1, 31 and 32 need one word, 33 needs
      // two and 70 needs three.
      ASSERT_EQ(b->OpaqueStride, (width + 31) / 32);
      std::vector<bool> maskBlack;
      {
        Canvas mask(b->Mask);
        for (int y = 0; y < height; y++) {
          for (int x = 0; x < width; x++) maskBlack.push_back(mask.Get(x, y) != kWhite);
        }
      }
      for (int y = 0; y < height; y++) {
        const uint32_t* row = b->OpaqueBits + y * b->OpaqueStride;
        // Runs to the end of the last word and not just to the width, so that the padding is
        // checked too. At width 33 a row has 64 bits, and bits 33 to 63 must be clear.
        for (int x = 0; x < b->OpaqueStride * 32; x++) {
          // Pixels fill a word from its lowest bit, so pixel 33 is bit 1 of word 1. The shift
          // binds tighter than the AND, which makes this the shifted word masked with 1.
          const bool bit = row[x >> 5] >> (x & 31) & 1;
          if (x >= width) {
            ASSERT_FALSE(bit) << "padding " << x << "," << y;
            continue;
          }
          ASSERT_EQ(bit, maskBlack[y * width + x]) << x << "," << y;
          ASSERT_EQ(b->IsOpaqueAt(static_cast<int16_t>(x), static_cast<int16_t>(y)), bit);
        }
      }
      // Outside the bitmap the mask reads as CLR_INVALID, which is not white.
      EXPECT_TRUE(b->IsOpaqueAt(-1, 0));
      EXPECT_TRUE(b->IsOpaqueAt(static_cast<int16_t>(width), 0));
      EXPECT_TRUE(b->IsOpaqueAt(0, height));
    }
  }
}

TEST_F(Bitmaps, OnlyMaskedBitmapsHavePackedOpacity) {
  Picture p(8, 6);
  Bitmap plain(BitmapFactory::NewBitmapFromPicture(p.object, 24, false));
  Bitmap blank(BitmapFactory::NewBlankBitmap(8, 6, 24));
  for (DibBitmap* b : {plain.get(), blank.get()}) {
    EXPECT_EQ(b->OpaqueBits, nullptr);
    EXPECT_EQ(b->OpaqueStride, 0);
    EXPECT_TRUE(b->IsOpaqueAt(2, 2));
  }
}

TEST_F(Bitmaps, PictureLandsWholeAtItsSize) {
  Picture p(5, 3);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 5; x++) host::SetPicturePixel(p.object, x, y, HostRgb(Pattern(x, y)));
  }
  Bitmap b(BitmapFactory::NewBitmapFromPicture(p.object, 24, false));
  ASSERT_TRUE(b && b->Pixels);
  EXPECT_EQ(b->Width, 5);
  EXPECT_EQ(b->Height, 3);
  Canvas canvas(b->Pixels);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 5; x++) EXPECT_EQ(canvas.Get(x, y), Pattern(x, y));
  }
  // The bitmap took the pixels and kept no reference, so the count is back at the test's own one
  // while the bitmap is still alive.
  EXPECT_EQ(host::RefCount(p.object), 1);
}

TEST_F(Bitmaps, PictureWithoutDescriptionGivesEmptyBitmap) {
  gHost.noDescription = true;
  Picture p(8, 6);
  Bitmap b(BitmapFactory::NewBitmapFromPicture(p.object, 24, true));
  // A missing description does not make the call return null: callers get an object of size 0 x 0
  // without pixels, and the copy and the fill below must pass over it and leave the destination
  // blue.
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 0);
  EXPECT_EQ(b->Height, 0);
  EXPECT_EQ(b->Pixels, nullptr);
  EXPECT_EQ(b->Mask, nullptr);
  Bitmap dest = FilledBitmap(8, 6, 24, kBlue);
  BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  BitmapFactory::FillTiled(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  EXPECT_EQ(Canvas(dest->Pixels).Get(0, 0), kBlue);
}

// Depth 0 is the surface's "no engine" depth: bitmaps without pixels that
// every operation passes over.
TEST_F(Bitmaps, DepthZeroHasNoPixelsAndPaintsNoTile) {
  Picture p(8, 6);
  Bitmap b(BitmapFactory::NewBitmapFromPicture(p.object, 0, true));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Pixels, nullptr);
  EXPECT_EQ(b->Mask, nullptr);
  bool called = false;
  gPaint = [&](HostObject, HostObject, int32_t, int32_t) { called = true; };
  // The module has to give up before it asks for a tile picture. The checks after this call would
  // show a handler call, a request to the host or a changed TilePicDepth.
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_FALSE(called);
  EXPECT_EQ(gHost.newPictures, 0);
  EXPECT_EQ(sTilePic, nullptr);
  EXPECT_EQ(TilePicDepth, -1);
  b->ScrollContents(4, 4);
  Bitmap dest = FilledBitmap(8, 6, 24, kBlue);
  BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  // The bitmap without pixels is tried as source and as destination, and a null source follows,
  // since the copy has to pass over all three.
  BitmapFactory::CopyMasked(dest.get(), 0, 0, 8, 6, b.get(), 0, 0);
  BitmapFactory::CopyMasked(nullptr, 0, 0, 8, 6, dest.get(), 0, 0);
  EXPECT_EQ(Canvas(dest->Pixels).Get(7, 5), kBlue);
}

TEST_F(Bitmaps, ScrollMovesWhatStaysInsideAndKeepsTheStrip) {
  struct Case {
    int16_t dx, dy;
  } cases[] = {{64, 0}, {-64, 0}, {0, 64}, {0, -64}, {30, -20}, {-7, 9}, {256, 0}, {0, -200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    Bitmap b = PatternBitmap(256, 128);
    b->ScrollContents(c.dx, c.dy);
    Canvas canvas(b->Pixels);
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 256; x++) {
        // Works backwards from a pixel to the place it came from. With dx = 64, column 100 comes
        // from column 36, while column 10 would come from -54 and so keeps its old colour. Moves
        // of 256 across or 200 up leave no pixel with a source inside, so nothing changes.
        int fx = x - c.dx, fy = y - c.dy;
        bool moved = fx >= 0 && fx < 256 && fy >= 0 && fy < 128;
        ASSERT_EQ(canvas.Get(x, y), moved ? Pattern(fx, fy) : Pattern(x, y)) << x << "," << y;
      }
    }
  }
}

// A piece of a FillTiled: source rectangle and destination corner.
struct Piece {
  int sx, sy, w, h, dx, dy;
};
// The corner (-30, 120) wraps to (70, 20) in the 100 x 50 source. The widths are then 30 up to the
// source's edge, 100 for a whole repeat and 40 to reach 170; the heights are 30 and 30. The
// entries stand in copying order, top band first, because the fault test below uses their index.
const Piece kSixPieces[] = {
    {70, 20, 30, 30, 0, 0}, {0, 20, 100, 30, 30, 0}, {0, 20, 40, 30, 130, 0},
    {70, 0, 30, 30, 0, 30}, {0, 0, 100, 30, 30, 30}, {0, 0, 40, 30, 130, 30},
};

// The six-piece example: 100 x 50 source from (-30, 120), 170 x 60 at (0, 0)
// of a larger destination. `skipped` is a piece expected not to arrive.
void ExpectSixPieces(DibBitmap* dest, int skipped) {
  Canvas canvas(dest->Pixels);
  const COLORREF blue = Quantise(dest->Depth, kBlue);
  for (int y = 0; y < 70; y++) {
    for (int x = 0; x < 180; x++) {
      COLORREF expected = blue;
      for (int i = 0; i < 6; i++) {
        const Piece& p = kSixPieces[i];
        // The pieces do not overlap, so at most one matches a pixel. A skipped index of -1 matches
        // none and expects all six. The destination is 10 larger each way than the filled area, so
        // writing past the right or bottom edge shows as lost blue.
        if (i != skipped && x >= p.dx && x < p.dx + p.w && y >= p.dy && y < p.dy + p.h) {
          expected = Quantise(dest->Depth, Pattern(p.sx + x - p.dx, p.sy + y - p.dy));
        }
      }
      ASSERT_EQ(canvas.Get(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(Bitmaps, FillTiledRepeatsTheSourceFromItsWrappedCorner) {
  Bitmap source = PatternBitmap(100, 50);
  Bitmap dest = FilledBitmap(180, 70, 24, kBlue);
  BitmapFactory::FillTiled(source.get(), -30, 120, 170, 60, dest.get(), 0, 0);
  ExpectSixPieces(dest.get(), -1);
  // Whole multiples of the source size change nothing.
  Bitmap again = FilledBitmap(180, 70, 24, kBlue);
  // -230 wraps to 70 and 520 wraps to 20, the same corner as before, so the same six pieces are
  // expected.
  BitmapFactory::FillTiled(source.get(), 70 - 300, 20 + 500, 170, 60, again.get(), 0, 0);
  ExpectSixPieces(again.get(), -1);
}

TEST_F(Bitmaps, FillTiledCopiesNothingForEmptySizes) {
  struct Case {
    int16_t w, h;
  } cases[] = {{0, 60}, {170, 0}, {-5, 60}, {170, -5}, {0, 0}};
  Bitmap source = PatternBitmap(100, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Bitmap dest = FilledBitmap(40, 40, 24, kBlue);
    BitmapFactory::FillTiled(source.get(), 3, 3, c.w, c.h, dest.get(), 5, 5);
    Canvas canvas(dest->Pixels);
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 40; x++) ASSERT_EQ(canvas.Get(x, y), Quantise(24, kBlue));
    }
  }
}

// A backdrop of one pixel fills a whole tile buffer of a 640 x 480 surface
// in the bitmaps' memory: every pixel arrives, and no device context is
// made for the 491520 copies of the source.
TEST_F(Bitmaps, OnePixelSourceFillsEveryPixelWithoutAContext) {
  Picture p(1, 1);
  host::SetPicturePixel(p.object, 0, 0, HostRgb(kRed));
  Bitmap source(BitmapFactory::NewBitmapFromPicture(p.object, 24, false));
  Bitmap dest = FilledBitmap(768, 640, 24, kBlue);
#ifndef _WIN32
  StandInClearDebugOutput();
  // Arms the first request for a context to fail. A fill that asked for one would leave a message,
  // so the empty output afterwards is the proof that none was wanted.
  StandInFailNth(FaultCreateCompatibleDC, 1);
#endif
  BitmapFactory::FillTiled(source.get(), 0, 0, 768, 640, dest.get(), 0, 0);
#ifndef _WIN32
  // The failure was not used up, so it has to be disarmed here or a later request for a context
  // would run into it.
  StandInFailNth(FaultCreateCompatibleDC, 0);
  EXPECT_EQ(StandInDebugOutput(), "");
#endif
  Canvas canvas(dest->Pixels);
  for (int i = 0; i < 4000; i++) {
    // Both multipliers are primes that divide neither size, so the first 768 samples touch each
    // column and the first 640 each row. The largest product, 3999 * 104729, is about 419 million
    // and fits an int.
    const int x = i * 7919 % 768, y = i * 104729 % 640;
    ASSERT_EQ(canvas.Get(x, y), kRed) << x << "," << y;
  }
  EXPECT_EQ(canvas.Get(767, 639), kRed);
}

TEST_F(Bitmaps, FillTiledWithMaskedSourceIsTransparent) {
  Picture p(8, 6);
  host::SetPicturePixel(p.object, 3, 4, HostRgb(kRed));
  Bitmap source(BitmapFactory::NewBitmapFromPicture(p.object, 24, true));
  Bitmap dest = FilledBitmap(20, 15, 24, kBlue);
  BitmapFactory::FillTiled(source.get(), 0, 0, 20, 15, dest.get(), 0, 0);
  Canvas canvas(dest->Pixels);
  for (int y = 0; y < 15; y++) {
    for (int x = 0; x < 20; x++) {
      // The 8 x 6 source repeats from (0, 0), so red is expected at columns 3, 11 and 19 and rows
      // 4 and 10. Column 19 lies in the last repeat, which is cut off after four columns.
      EXPECT_EQ(canvas.Get(x, y), x % 8 == 3 && y % 6 == 4 ? kRed : kBlue) << x << "," << y;
    }
  }
}

TEST_F(Bitmaps, TilePictureIsMadeOncePerDepth) {
  gPaint = [](HostObject, HostObject, int32_t, int32_t) {};
  Bitmap a16 = FilledBitmap(128, 64, 16, kBlue);
  Bitmap b16 = FilledBitmap(64, 64, 16, kBlue);
  Bitmap c24 = FilledBitmap(64, 64, 24, kBlue);

  // Without a handler nothing is painted, and the module must notice that before it makes a
  // picture.
  a16->PaintTileByScript(nullptr, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(gHost.newPictures, 0);
  EXPECT_EQ(sTilePic, nullptr);

  a16->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  HostObject first = sTilePic;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TilePicDepth, 16);
  // A different bitmap of the same depth must share the picture, since it belongs to the module
  // and not to the bitmap it was first made for.
  b16->PaintTileByScript(kHandler, nullptr, 1, 0, 0, 0);
  a16->PaintTileByScript(kHandler, nullptr, 1, 0, 64, 0);
  EXPECT_EQ(sTilePic, first);
  EXPECT_EQ(gHost.newPictures, 1);
  EXPECT_EQ(host::RefCount(first), 1);

  // Another depth replaces the picture. The old one had the module's reference as its last, so it
  // must be gone, and the new one again has exactly one reference.
  c24->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(gHost.newPictures, 2);
  EXPECT_EQ(TilePicDepth, 24);
  EXPECT_NE(sTilePic, nullptr);
  EXPECT_FALSE(host::IsAlive(first));
  EXPECT_EQ(host::RefCount(sTilePic), 1);
}

class TilePainting : public Bitmaps, public ::testing::WithParamInterface<int> {};

// The handler sees the tile's present pixels, paints part of it, and the
// whole tile comes back: painted part, kept part, neighbours untouched.
TEST_P(TilePainting, HandlerPaintsOverThePresentTile) {
  const int depth = GetParam();
  Bitmap b = FilledBitmap(192, 128, depth, kBlue);
  Canvas(b->Pixels).Fill(64, 64, 64, 64, kWhite);
  Canvas(b->Pixels).Fill(70, 70, 10, 10, kBlack);
  // Points at no host object. It must come back to the handler unchanged, so the module may pass
  // it on but not look inside it.
  HostObject context = reinterpret_cast<HostObject>(0x1234);
  int calls = 0;
  gPaint = [&](HostObject c, HostObject g, int32_t column, int32_t row) {
    calls++;
    EXPECT_EQ(c, context);
    EXPECT_EQ(column, -7);
    EXPECT_EQ(row, 100000);
    // The handler draws in the tile's own coordinates: row 32 here is row 96 of the bitmap,
    // because the tile starts at (64, 64). The column and row it is given are separate from that
    // position and arrive just as they were passed.
    host::FillOnGraphics(g, 0, 32, 64, 32, HostRgb(kRed));
  };
  b->PaintTileByScript(kHandler, context, -7, 100000, 64, 64);
  EXPECT_EQ(calls, 1);
  Canvas canvas(b->Pixels);
  const COLORREF red = Quantise(depth, kRed), blue = Quantise(depth, kBlue);
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 192; x++) {
      COLORREF expected = blue;
      if (x >= 64 && x < 128 && y >= 64) {
        expected = y >= 96 ? red : (x >= 70 && x < 80 && y >= 70 && y < 80) ? kBlack : kWhite;
      }
      ASSERT_EQ(canvas.Get(x, y), expected) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, TilePainting, ::testing::Values(8, 16, 24, 32));

// A handler that paints another tile of the same bitmap while it runs: both
// tiles get their own handler's paint over their own present pixels, and
// sTilePic stays the one picture with the module's one reference.
TEST_F(Bitmaps, NestedTilePaintingKeepsBothTilesAndThePicture) {
  Bitmap b = FilledBitmap(128, 64, 24, kBlue);
  Canvas(b->Pixels).Fill(64, 0, 64, 64, kWhite);
  gPaint = [](HostObject, HostObject, int32_t, int32_t) {};
  b->PaintTileByScript(kHandler, nullptr, 9, 9, 0, 0);  // sTilePic made beforehand
  HostObject picture = sTilePic;
  // Counted once the tile picture exists, so any difference after the nested painting is an object
  // that it left behind.
  const int objects = host::LiveObjects();
  std::vector<int> order;
  gPaint = [&](HostObject, HostObject g, int32_t column, int32_t) {
    order.push_back(column);
    if (column == 0) {
      // The inner painting runs before the outer handler has drawn anything. When it returns, the
      // outer graphics object must still lead to the outer tile, or the red below would end up in
      // the wrong place or be lost.
      b->PaintTileByScript(kHandler, nullptr, 1, 0, 64, 0);
      EXPECT_EQ(sTilePic, picture);
      host::FillOnGraphics(g, 0, 0, 32, 64, HostRgb(kRed));
    } else {
      host::FillOnGraphics(g, 0, 0, 32, 64, HostRgb(kBlack));
    }
  };
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(sTilePic, picture);
  EXPECT_EQ(host::RefCount(picture), 1);
  EXPECT_EQ(host::LiveObjects(), objects);
  Canvas canvas(b->Pixels);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 128; x++) {
      COLORREF expected = x < 32 ? kRed : x < 64 ? kBlue : x < 96 ? kBlack : kWhite;
      ASSERT_EQ(canvas.Get(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(Bitmaps, MissingTilePictureOrGraphicsPaintsNothing) {
  Bitmap b = FilledBitmap(64, 64, 24, kBlue);
  int calls = 0;
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    calls++;
    host::FillOnGraphics(g, 0, 0, 64, 64, HostRgb(kRed));
  };
  gHost.noPicture = true;
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sTilePic, nullptr);
  // The depth is recorded even though no picture came. The next painting asks again all the same,
  // as the count of 2 below shows, so the module has to look at the missing picture and not at the
  // depth alone.
  EXPECT_EQ(TilePicDepth, 24);
#ifndef _WIN32
  EXPECT_EQ(StandInDebugOutput(), "new sTilePic is nil\n");
  StandInClearDebugOutput();
#endif
  gHost.noPicture = false;
  gHost.noGraphics = true;
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(sTilePic, nullptr);
  EXPECT_EQ(gHost.newPictures, 2);
#ifndef _WIN32
  EXPECT_EQ(StandInDebugOutput(), "g is nil\n");
#endif
  EXPECT_EQ(Canvas(b->Pixels).Get(10, 10), kBlue);
  gHost.noGraphics = false;
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(calls, 1);
  // The picture made while the graphics object was missing is kept and used now, so the count
  // stays at 2.
  EXPECT_EQ(gHost.newPictures, 2);
  EXPECT_EQ(Canvas(b->Pixels).Get(10, 10), kRed);
}

// Without the host's context of the picture the tile's present pixels do
// not reach the picture; the handler's painting still reaches the tile.
TEST_F(Bitmaps, NoContextOfThePictureStillPaintsTheTile) {
  Bitmap b = FilledBitmap(128, 64, 24, kBlue);
  gHost.noContext = true;
  int calls = 0;
  gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
    calls++;
    host::FillOnGraphics(g, 0, 0, 32, 64, HostRgb(kRed));
  };
  // The white right half of the tile shows that the copy back into the bitmap ran without the
  // host's context. Just the copy of the present pixels into the picture depends on it.
  b->PaintTileByScript(kHandler, nullptr, 0, 0, 64, 0);
  EXPECT_EQ(calls, 1);
  Canvas canvas(b->Pixels);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 128; x++) {
      // The rest of the new picture is white: nothing was copied into it.
      COLORREF expected = x < 64 ? kBlue : x < 96 ? kRed : kWhite;
      ASSERT_EQ(canvas.Get(x, y), expected) << x << "," << y;
    }
  }
}

#ifndef _WIN32

// The order of FillTiled's pieces where GDI copies them (between depths
// that it converts, here 24 to 16 bits): failing the n-th piece's source
// context leaves exactly that piece's destination untouched.
TEST_F(Bitmaps, FillTiledCopiesBandsTopDownAndPiecesLeftToRight) {
  Bitmap source = PatternBitmap(100, 50);
  Picture blue(180, 70);
  host::FillPicture(blue.object, 0, 0, 180, 70, HostRgb(kBlue));
  for (int piece = 0; piece < 6; piece++) {
    SCOPED_TRACE(piece);
    Bitmap dest(BitmapFactory::NewBitmapFromPicture(blue.object, 16, false));
    StandInClearDebugOutput();
    // A piece takes two contexts, source and then destination, so the source of piece 0 is request
    // 1 and that of piece 2 is request 5. Arming comes after the destination is made, which keeps
    // its own requests out of the count.
    StandInFailNth(FaultCreateCompatibleDC, 2 * piece + 1);
    BitmapFactory::FillTiled(source.get(), -30, 120, 170, 60, dest.get(), 0, 0);
    StandInFailNth(FaultCreateCompatibleDC, 0);
    EXPECT_EQ(StandInDebugOutput(), "srcDC is nil");
    ExpectSixPieces(dest.get(), piece);
  }
}

struct FaultCase {
  const char* name;
  StandInFault kind;
  int n;  // counted from the call of arm()
  const char* message;
  // Receives arm as a callback so that a case can make its bitmaps first and start counting right
  // before the call it is about.
  std::function<void(HostObject picture, const std::function<void()>& arm)> run;
};

// Every context, bitmap and section that can fail, one at a time: the
// message, no crash, and nothing left behind; and the work that needs no
// context.
TEST_F(Bitmaps, EachFailureIsReportedAndLeavesNothingBehind) {
  auto unmasked = [](HostObject picture, const std::function<void()>& arm) {
    arm();
    Bitmap b(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Mask, nullptr);
    EXPECT_TRUE(b->IsOpaqueAt(0, 0));
  };
  // The packed bits are not made; the mask still answers, through GDI.
  auto unpacked = [](HostObject picture, const std::function<void()>& arm) {
    arm();
    Bitmap b(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
    ASSERT_TRUE(b);
    EXPECT_NE(b->Mask, nullptr);
    EXPECT_EQ(b->OpaqueBits, nullptr);
    EXPECT_FALSE(b->IsOpaqueAt(0, 0));
    EXPECT_TRUE(b->IsOpaqueAt(3, 4));
  };
  // Between depths that GDI converts, 24 to 16 bits.
  auto copy = [](HostObject picture, const std::function<void()>& arm) {
    Bitmap b(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
    Bitmap dest = FilledBitmap(8, 6, 16, kBlue);
    arm();
    BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
  };
  const FaultCase cases[] = {
      {"draw context", FaultCreateCompatibleDC, 1, "destDC is nil", unmasked},
      {"mask: invert source", FaultCreateCompatibleDC, 2, "srcDC is nil", unmasked},
      {"mask: invert destination", FaultCreateCompatibleDC, 3, "destDC is nil", unmasked},
      {"mask: copy source", FaultCreateCompatibleDC, 4, "srcDC is nil", unmasked},
      {"mask: copy destination", FaultCreateCompatibleDC, 5, "destDC is nil", unmasked},
      {"mask: blacken source", FaultCreateCompatibleDC, 6, "srcDC is nil", unmasked},
      {"mask: blacken destination", FaultCreateCompatibleDC, 7, "destDC is nil", unmasked},
      {"inverse bitmap", FaultCreateBitmap, 1, "", unmasked},
      {"mask bitmap", FaultCreateBitmap, 2, "", unmasked},
      // No bitmap at all, as for a picture past the size limit.
      {"picture pixels", FaultCreateDIBSection, 1, "",
       [](HostObject picture, const std::function<void()>& arm) {
         arm();
         EXPECT_EQ(BitmapFactory::NewBitmapFromPicture(picture, 24, true), nullptr);
       }},
      {"blank pixels", FaultCreateDIBSection, 1, "",
       [](HostObject, const std::function<void()>& arm) {
         arm();
         Bitmap b(BitmapFactory::NewBlankBitmap(8, 6, 24));
         EXPECT_EQ(b->Pixels, nullptr);
       }},
      {"copy: mask source", FaultCreateCompatibleDC, 1, "srcDC is nil", copy},
      {"copy: mask destination", FaultCreateCompatibleDC, 2, "destDC is nil", copy},
      {"copy: pixels source", FaultCreateCompatibleDC, 3, "srcDC is nil", copy},
      {"copy: pixels destination", FaultCreateCompatibleDC, 4, "destDC is nil", copy},
      // Without its packed bits a mask is read through a context per pixel.
      {"opacity", FaultCreateCompatibleDC, 1, "srcDC is nil",
       [](HostObject picture, const std::function<void()>& arm) {
         StandInFailNth(FaultGetDIBits, 1);
         Bitmap b(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
         ASSERT_EQ(b->OpaqueBits, nullptr);
         arm();
         EXPECT_TRUE(b->IsOpaqueAt(0, 0));
       }},
      {"opacity bits: context", FaultCreateCompatibleDC, 8, "", unpacked},
      {"opacity bits: read", FaultGetDIBits, 1, "", unpacked},
      // Copies, fills and scrolls in the bitmaps' memory make no context:
      // the armed failure is left unused and the pixels arrive.
      {"copy in memory", FaultCreateCompatibleDC, 1, "",
       [](HostObject picture, const std::function<void()>& arm) {
         Bitmap b(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
         Bitmap dest = FilledBitmap(8, 6, 24, kBlue);
         arm();
         BitmapFactory::CopyMasked(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
         BitmapFactory::FillTiled(b.get(), 0, 0, 8, 6, dest.get(), 0, 0);
         StandInFailNth(FaultCreateCompatibleDC, 0);
         Canvas canvas(dest->Pixels);
         EXPECT_EQ(canvas.Get(3, 4), kRed);
         EXPECT_EQ(canvas.Get(4, 4), kBlue);
       }},
      {"scroll", FaultCreateCompatibleDC, 1, "",
       [](HostObject, const std::function<void()>& arm) {
         Bitmap b = PatternBitmap(16, 16);
         arm();
         b->ScrollContents(1, 1);
         StandInFailNth(FaultCreateCompatibleDC, 0);
         EXPECT_EQ(Canvas(b->Pixels).Get(1, 1), Pattern(0, 0));
       }},
      // The handler still paints the picture; only the copies to and from
      // the tile, which need the context, do nothing.
      {"tile", FaultCreateCompatibleDC, 1, "selfDC is nil\n",
       [](HostObject, const std::function<void()>& arm) {
         Bitmap b = FilledBitmap(64, 64, 24, kBlue);
         int calls = 0;
         gPaint = [&](HostObject, HostObject g, int32_t, int32_t) {
           calls++;
           host::FillOnGraphics(g, 0, 0, 64, 64, HostRgb(kRed));
         };
         arm();
         b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
         EXPECT_EQ(calls, 1);
         EXPECT_EQ(Canvas(b->Pixels).Get(0, 0), kBlue);
       }},
  };
  Picture p(8, 6);
  host::SetPicturePixel(p.object, 3, 4, HostRgb(kRed));
  // The tile picture and whatever the host keeps for it exist beforehand.
  {
    Bitmap b = FilledBitmap(64, 64, 24, kBlue);
    gPaint = [](HostObject, HostObject, int32_t, int32_t) {};
    b->PaintTileByScript(kHandler, nullptr, 0, 0, 0, 0);
  }
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
    StandInClearDebugOutput();
    c.run(p.object, [&] { StandInFailNth(c.kind, c.n); });
    StandInFailNth(c.kind, 0);
    EXPECT_EQ(StandInDebugOutput(), c.message);
    EXPECT_EQ(StandInLiveDCs(), dcs);
    EXPECT_EQ(StandInLiveGdiObjects(), objects);
  }
}

#endif

}  // namespace
