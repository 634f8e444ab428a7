// The screen target: the control's place in its graphics object, copies that
// land there in the window's framebuffer, and the graphics reference.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/host.h"
#include "module/engine/records.h"
#include "module/gdi/bitmap_factory.h"
#include "module/plugin/registration.h"
#include "tests/gdi/canvas.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

COLORREF Pattern(int x, int y) { return RGB(x, y, 0x40); }

// The pattern as a view of that depth holds it: at 16 bits each channel
// keeps its top five bits, repeated below as the screen takes them.
COLORREF PatternAt(int depth, int x, int y) {
  const COLORREF c = Pattern(x, y);
  if (depth != 16) return c;
  auto five = [](int v) { return (v & 0xF8) | (v >> 5); };
  return RGB(five(GetRValue(c)), five(GetGValue(c)), five(GetBValue(c)));
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    host::StartModule(&RegisterClasses);
    window = host::NewWindow(320, 240);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    control = host::AddControl(window, "SpriteSurface", 10, 20, 256, 192);
    ASSERT_NE(control, nullptr);
    MakeView(24);
  }

  // A 256 x 192 view of the pattern. Only views of 8 and 16 bits go to the
  // screen through a 32-bit copy of their pixels; 24-bit colours are kept
  // in 32-bit words already.
  void MakeView(int depth) {
    view.reset(BitmapFactory::NewBlankBitmap(256, 192, static_cast<int16_t>(depth)));
    viewDepth = depth;
    Canvas canvas(view->Pixels);
    for (int y = 0; y < 192; y++) {
      for (int x = 0; x < 256; x++) canvas.Set(x, y, Pattern(x, y));
    }
  }
  void TearDown() override {
    view.reset();
    host::CloseWindow(window);
    EXPECT_THAT(host::LedgerErrors(), ::testing::IsEmpty());
  }

  // The framebuffer holds the view's (sx, sy) w x h rectangle at (left, top)
  // and black in the frame of 8 pixels around it.
  void ExpectCopyAt(int left, int top, int sx, int sy, int w, int h) {
    for (int y = top - 8; y < top + h + 8; y++) {
      for (int x = left - 8; x < left + w + 8; x++) {
        bool inside = x >= left && x < left + w && y >= top && y < top + h;
        uint32_t expected = inside ? HostRgb(PatternAt(viewDepth, sx + x - left, sy + y - top)) : 0;
        ASSERT_EQ(host::FramebufferPixel(window, x, y), expected) << x << "," << y;
      }
    }
  }

  HostObject window = nullptr;
  HostObject control = nullptr;
  std::unique_ptr<DibBitmap> view;
  int viewDepth = 24;
};

TEST_F(Screen, TargetTakesTheControlsBoundsAndOneGraphicsReference) {
  HostRect bounds = host::ControlBounds(control);
  ASSERT_EQ(bounds.top, 20);
  ASSERT_EQ(bounds.left, 10);
  ASSERT_EQ(bounds.bottom, 212);
  ASSERT_EQ(bounds.right, 266);
  ScreenTarget* target = BitmapFactory::NewScreenTarget(control);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Left, 10);
  EXPECT_EQ(target->Top, 20);
  EXPECT_EQ(target->Width, 256);
  EXPECT_EQ(target->Height, 192);
  ASSERT_NE(target->Graphics, nullptr);
  HostObject graphics = target->Graphics;
  host::Lock(graphics);  // keeps it countable after the target's drop
  const int held = host::RefCount(graphics);
  delete target;
  EXPECT_EQ(host::RefCount(graphics), held - 1);
  host::Unlock(graphics);
}

TEST_F(Screen, CopyLandsAtTheControlsPlace) {
  struct Case {
    int sx, sy, w, h, dx, dy;
  } cases[] = {{0, 0, 128, 128, 128, 0}, {128, 64, 128, 128, 0, 64}, {0, 0, 256, 192, 0, 0}};
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    host::FillOnGraphics(target->Graphics, 0, 0, 320, 240, 0);
    BitmapFactory::CopyToScreen(view.get(), c.sx, c.sy, c.w, c.h, target.get(), c.dx, c.dy);
    ExpectCopyAt(10 + c.dx, 20 + c.dy, c.sx, c.sy, c.w, c.h);
  }
}

TEST_F(Screen, MovedControlKeepsTheOldPlaceUntilANewTarget) {
  std::unique_ptr<ScreenTarget> old(BitmapFactory::NewScreenTarget(control));
  host::SetControlBounds(control, 40, 30, 200, 150);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, old.get(), 0, 0);
  ExpectCopyAt(10, 20, 0, 0, 64, 64);
  std::unique_ptr<ScreenTarget> moved(BitmapFactory::NewScreenTarget(control));
  EXPECT_EQ(moved->Left, 40);
  EXPECT_EQ(moved->Top, 30);
  EXPECT_EQ(moved->Width, 200);
  EXPECT_EQ(moved->Height, 150);
  host::FillOnGraphics(moved->Graphics, 0, 0, 320, 240, 0);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, moved.get(), 0, 0);
  ExpectCopyAt(40, 30, 0, 0, 64, 64);
}

TEST_F(Screen, CopyWithoutTargetOrPixelsDoesNothing) {
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  std::unique_ptr<DibBitmap> empty(BitmapFactory::NewBlankBitmap(64, 64, 0));
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, nullptr, 0, 0);
  BitmapFactory::CopyToScreen(empty.get(), 0, 0, 64, 64, target.get(), 0, 0);
  BitmapFactory::CopyToScreen(nullptr, 0, 0, 64, 64, target.get(), 0, 0);
  ScreenTarget graphicsless(10, 20, 256, 192, nullptr);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, &graphicsless, 0, 0);
  ExpectCopyAt(10, 20, 0, 0, 0, 0);
}

// Through a 32-bit copy of the view's pixels (Windows' way) and straight
// (the stand-in's), copies land the same: whole views, cells, and
// rectangles cut at the view's edges.
TEST_F(Screen, CopiesThroughThirtyTwoBitsLandAsStraightOnes) {
  struct Case {
    int sx, sy, w, h, dx, dy;  // the copy
    int cx, cy, cw, ch;  // what lands of it, at (10 + dx, 20 + dy) moved by (cx - sx, cy - sy)
  } cases[] = {
      {0, 0, 256, 192, 0, 0, 0, 0, 256, 192},
      {128, 64, 128, 128, 128, 64, 128, 64, 128, 128},
      {200, 100, 128, 128, 200, 100, 200, 100, 56, 92},
      {-5, -3, 20, 10, 0, 0, 0, 0, 15, 7},
      {0, 190, 64, 64, 0, 190, 0, 190, 64, 2},
  };
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  for (int depth : {24, 16}) {
    MakeView(depth);
    for (bool through : {true, false}) {
      UseScreenPixels(through);
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << depth << " " << through << " " << c.sx << "," << c.sy);
        host::FillOnGraphics(target->Graphics, 0, 0, 320, 240, 0);
        BitmapFactory::CopyToScreen(view.get(), c.sx, c.sy, c.w, c.h, target.get(), c.dx, c.dy);
        ExpectCopyAt(10 + c.dx + (c.cx - c.sx), 20 + c.dy + (c.cy - c.sy), c.cx, c.cy, c.cw, c.ch);
      }
      // The 32-bit copy is made for the 16-bit view alone.
      if (through) {
        EXPECT_EQ(view->ScreenPixels != nullptr, depth == 16);
      }
    }
  }
#ifdef _WIN32
  UseScreenPixels(true);
#endif
}

// From the pixels' memory with SetDIBitsToDevice (Windows' way) and with
// BitBlt from the view's context (the stand-in's), copies land the same:
// many rectangles in one present, inside the view and cut at its edges, and
// a copy moved partly past the window.
TEST_F(Screen, CopiesFromMemoryLandAsFromTheContext) {
  const ViewRect rects[] = {{3, 5, 35, 35},   {250, 180, 20, 20}, {-7, 100, 30, 9},
                            {120, -4, 9, 30}, {0, 0, 0, 5},       {60, 150, 128, 42}};
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  for (int depth : {24, 16}) {
    MakeView(depth);
    UseScreenPixels(true);
    std::vector<uint32_t> landed[2];
    for (bool dib : {false, true}) {
      SCOPED_TRACE(::testing::Message() << depth << " " << dib);
      UseDibCopies(dib);
      host::FillOnGraphics(target->Graphics, 0, 0, 320, 240, 0x123456);
      BitmapFactory::CopyRectsToScreen(view.get(), rects, sizeof rects / sizeof *rects,
                                       target.get());
      BitmapFactory::CopyToScreen(view.get(), 10, 10, 40, 30, target.get(), 280, 200);
      EXPECT_EQ(host::FramebufferPixel(window, 10 + 3, 20 + 5), HostRgb(PatternAt(depth, 3, 5)));
      EXPECT_EQ(host::FramebufferPixel(window, 319, 239), HostRgb(PatternAt(depth, 39, 29)));
      for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) landed[dib].push_back(host::FramebufferPixel(window, x, y));
      }
    }
    EXPECT_EQ(landed[0], landed[1]);
  }
#ifdef _WIN32
  UseDibCopies(true);
#else
  UseScreenPixels(false);
  UseDibCopies(false);
#endif
}

#ifndef _WIN32
// The 32-bit copy's context is the copy's source context: without it
// nothing is copied and nothing is kept. Without memory for the 32-bit
// pixels the copy goes straight.
TEST_F(Screen, ThirtyTwoBitsWithoutContextOrMemory) {
  MakeView(16);
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  UseScreenPixels(true);
  const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
  StandInClearDebugOutput();
  StandInFailNth(FaultCreateCompatibleDC, 1);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, target.get(), 0, 0);
  StandInFailNth(FaultCreateCompatibleDC, 0);
  EXPECT_EQ(StandInDebugOutput(), "srcDC is nil");
  EXPECT_EQ(StandInLiveDCs(), dcs);
  EXPECT_EQ(StandInLiveGdiObjects(), objects);
  ExpectCopyAt(10, 20, 0, 0, 0, 0);
  StandInFailNth(FaultCreateDIBSection, 1);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, target.get(), 0, 0);
  StandInFailNth(FaultCreateDIBSection, 0);
  EXPECT_EQ(StandInDebugOutput(), "srcDC is nil");
  EXPECT_EQ(view->ScreenPixels, nullptr);
  ExpectCopyAt(10, 20, 0, 0, 64, 64);
  UseScreenPixels(false);
}

TEST_F(Screen, FailedContextIsReportedAndCopiesNothing) {
  std::unique_ptr<ScreenTarget> target(BitmapFactory::NewScreenTarget(control));
  const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
  StandInClearDebugOutput();
  StandInFailNth(FaultCreateCompatibleDC, 1);
  BitmapFactory::CopyToScreen(view.get(), 0, 0, 64, 64, target.get(), 0, 0);
  StandInFailNth(FaultCreateCompatibleDC, 0);
  EXPECT_EQ(StandInDebugOutput(), "srcDC is nil");
  EXPECT_EQ(StandInLiveDCs(), dcs);
  EXPECT_EQ(StandInLiveGdiObjects(), objects);
  ExpectCopyAt(10, 20, 0, 0, 0, 0);
}
#endif

}  // namespace
