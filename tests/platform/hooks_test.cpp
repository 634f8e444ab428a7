// The stand-in's test hooks: clock, input source, debugger output, live and
// call counts, faults.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/stand_in.h"
#include "tests/platform/test_bitmap.h"

namespace {

class HooksTest : public testing::Test {
 protected:
  void SetUp() override { StandInReset(); }
  void TearDown() override { StandInReset(); }
};

// A read returns the clock and only then adds the step. With step 0 the clock stands at 100; with
// step 16 the reads give 100 and 116 and leave 132, which is both the message's stamp and the next
// read.
TEST_F(HooksTest, ClockStepsAfterEachRead) {
  EXPECT_EQ(GetTickCount(), 0u);
  StandInSetTickCount(100);
  EXPECT_EQ(GetTickCount(), 100u);
  EXPECT_EQ(GetTickCount(), 100u);
  StandInSetTickStep(16);
  EXPECT_EQ(GetTickCount(), 100u);
  EXPECT_EQ(GetTickCount(), 116u);
  // Posting stamps the message with the clock without moving it.
  PostMessageA(nullptr, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.time, 132u);
  EXPECT_EQ(GetTickCount(), 132u);
  // Setting the clock keeps the step of 16, so the read after this one is 0xFFFFFFF8 + 16, which
  // passes 2^32 and leaves 8.
  StandInSetTickCount(0xFFFFFFF8u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF8u);
  EXPECT_EQ(GetTickCount(), 8u);  // wraps like the real counter
}

TEST_F(HooksTest, RealClockFollowsTimeUntilATestSetsIt) {
  StandInUseRealClock();
  // Both differences below are unsigned, so they stay right even if the counter wraps during the
  // sleep.
  const DWORD before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // A lower bound only: the sleep lasts at least as long as asked.
  EXPECT_GE(GetTickCount() - before, 24u);
  PostMessageA(nullptr, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_GE(msg.time - before, 24u);
  // Any setting makes the clock virtual again, standing or stepping.
  StandInSetTickCount(7);
  EXPECT_EQ(GetTickCount(), 7u);
  EXPECT_EQ(GetTickCount(), 7u);
  // Here only the step is set, so the clock's value is not known beforehand and the second read is
  // compared with the first.
  StandInUseRealClock();
  StandInSetTickStep(3);
  const DWORD first = GetTickCount();
  EXPECT_EQ(GetTickCount(), first + 3);
}

// The source is a plain function without arguments, so its count lives outside it and the test
// must zero it before use.
int sSourceCalls = 0;

void CountAndPost() {
  // Only the first call posts. The second peek calls the source again but finds the queue empty.
  if (sSourceCalls++ == 0) PostMessageA(nullptr, WM_USER + 7, 0, 0);
}

TEST_F(HooksTest, InputSourceFeedsTheQueueBeforeEachPeek) {
  sSourceCalls = 0;
  StandInSetInputSource(&CountAndPost);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 7);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(sSourceCalls, 2);
  StandInReset();  // the source outlasts a reset
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(sSourceCalls, 3);
  // The reset in TearDown would leave the source in place, and later tests' peeks would go on
  // calling it.
  StandInSetInputSource(nullptr);
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(sSourceCalls, 3);
}

TEST_F(HooksTest, DebuggerOutputIsCaptured) {
  // Pieces are joined just as they come: no separator is added, null adds nothing and a newline is
  // kept.
  OutputDebugStringA("srcDC is nil");
  OutputDebugStringA(nullptr);
  OutputDebugStringA("g is nil\n");
  EXPECT_EQ(StandInDebugOutput(), "srcDC is nilg is nil\n");
  StandInClearDebugOutput();
  EXPECT_EQ(StandInDebugOutput(), "");
}

TEST_F(HooksTest, CountsLiveContextsAndObjects) {
  // The counts cover the whole process, so they are compared with a baseline instead of zero.
  const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
  {
    // Each TestBitmap brings one context and one bitmap; the brush is the third object.
    TestBitmap dib(4, 4, 24), mono(4, 4, 1);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(StandInLiveDCs(), dcs + 2);
    EXPECT_EQ(StandInLiveGdiObjects(), objects + 3);
    // Stock objects and refused ones are not counted.
    EXPECT_EQ(CreateBitmap(0, 0, 1, 1, nullptr), mono.previous);
    // A width of zero gets no bitmap, yet the constructor still makes its context, so the contexts
    // go up by one and the objects do not.
    TestBitmap empty(0, 4, 32);
    EXPECT_EQ(empty.bitmap, nullptr);
    EXPECT_EQ(StandInLiveDCs(), dcs + 3);
    EXPECT_EQ(StandInLiveGdiObjects(), objects + 3);
    // A bitmap still selected stays alive through DeleteObject.
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    EXPECT_EQ(StandInLiveGdiObjects(), objects + 3);
    EXPECT_TRUE(DeleteObject(brush));
  }
  // The destructors have run by now. Each puts the previous bitmap back before deleting its own,
  // so the bitmap whose deletion was refused above is released here.
  EXPECT_EQ(StandInLiveDCs(), dcs);
  EXPECT_EQ(StandInLiveGdiObjects(), objects);
}

TEST_F(HooksTest, CountsContextsBlitsAndPixelReads) {
  // The totals are read before and after. Calls that achieve nothing count too: the context
  // refused by the fault is the third made, and the read at (9, 9), outside the 4 x 4 bitmap, is
  // one of the three.
  const StandInGdiCalls before = StandInGdiCallCounts();
  TestBitmap a(4, 4, 32), b(4, 4, 1);
  BitBlt(a.dc, 0, 0, 4, 4, b.dc, 0, 0, SRCCOPY);
  BitBlt(a.dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY);  // refused, still a call
  GetPixel(a.dc, 1, 1);
  GetPixel(b.dc, 9, 9);
  GetPixel(b.dc, 0, 0);
  StandInFailNth(FaultCreateCompatibleDC, 1);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  const StandInGdiCalls after = StandInGdiCallCounts();
  EXPECT_EQ(after.contextsMade - before.contextsMade, 3);
  EXPECT_EQ(after.blits - before.blits, 2);
  EXPECT_EQ(after.pixelReads - before.pixelReads, 3);
}

// Copies from memory are counted apart from BitBlt's, and seen by the blit
// watcher as the rectangle asked for.
TEST_F(HooksTest, CountsAndWatchesCopiesFromMemory) {
  // Static, so that the watcher can reach it without a capture; it is cleared because it would
  // keep its contents if the test were repeated in one process.
  static std::vector<int> seen;
  seen.clear();
  StandInWatchBlits([](HDC, int x, int y, int width, int height) {
    seen.insert(seen.end(), {x, y, width, height});
  });
  const StandInGdiCalls before = StandInGdiCallCounts();
  TestBitmap a(4, 4, 32);
  const uint32_t pixels[4] = {};
  BITMAPINFO info = {};
  info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(a.dc, 3, 3, 2, 2, 0, 0, 0, 2, pixels, &info, DIB_RGB_COLORS);  // one pixel
  SetDIBitsToDevice(nullptr, 0, 0, 2, 2, 0, 0, 0, 2, pixels, &info, DIB_RGB_COLORS);
  StandInWatchBlits(nullptr);
  const StandInGdiCalls after = StandInGdiCallCounts();
  EXPECT_EQ(after.dibCopies - before.dibCopies, 2);
  // At (3, 3) only one pixel of the 2 x 2 copy falls inside the 4 x 4 bitmap, and the copy to a
  // null context adds none. The watcher still gets both rectangles unclipped.
  EXPECT_EQ(after.dibPixels - before.dibPixels, 1);
  EXPECT_EQ(after.blits - before.blits, 0);
  EXPECT_EQ(after.blitPixels - before.blitPixels, 0);
  EXPECT_EQ(seen, (std::vector<int>{3, 3, 2, 2, 0, 0, 2, 2}));
}

TEST_F(HooksTest, FailsTheNthCallOfAKind) {
  // Each entry makes exactly one call of its kind, releases what it made and returns whether the
  // call worked. A second call of that kind in an entry would upset the numbering in the loop
  // below.
  const struct {
    StandInFault kind;
    bool (*call)();
  } kinds[] = {
      {FaultCreateCompatibleDC,
       [] {
         HDC dc = CreateCompatibleDC(nullptr);
         return dc && DeleteDC(dc);
       }},
      {FaultCreateDIBSection,
       [] {
         TestBitmap b(2, 2, 32);
         return b.bitmap && b.bits;
       }},
      {FaultCreateBitmap,
       [] {
         HBITMAP b = CreateBitmap(8, 8, 1, 1, nullptr);
         return b && DeleteObject(b);
       }},
      {FaultGetKeyboardState,
       [] {
         BYTE keys[256];
         return GetKeyboardState(keys) != FALSE;
       }},
      {FaultGetDIBits,
       [] {
         TestBitmap b(2, 2, 32);
         SelectObject(b.dc, b.previous);  // GetDIBits wants the bitmap in no context
         BITMAPINFO info = {{40, 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
         uint32_t pixels[4];
         const int lines = GetDIBits(b.dc, b.bitmap, 0, 2, pixels, &info, DIB_RGB_COLORS);
         SelectObject(b.dc, b.bitmap);
         return lines == 2;
       }},
  };
  for (const auto& k : kinds) {
    for (int n : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << ", call " << n);
      const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
      StandInFailNth(k.kind, n);
      // For n = 3, calls 1 and 2 work, 3 fails and 4 works again, so the fault fires once.
      for (int call = 1; call <= n + 1; ++call) EXPECT_EQ(k.call(), call != n) << call;
      // A failed call must leave nothing behind, neither a context nor an object.
      EXPECT_EQ(StandInLiveDCs(), dcs);
      EXPECT_EQ(StandInLiveGdiObjects(), objects);
    }
    // Arming with 0 cancels the failure still pending from the line before.
    StandInFailNth(k.kind, 1);
    StandInFailNth(k.kind, 0);
    EXPECT_TRUE(k.call());
  }
}

TEST_F(HooksTest, FailsEveryCallFromTheNthUntilDisarmed) {
  const int dcs = StandInLiveDCs();
  StandInFailFrom(FaultCreateCompatibleDC, 3);
  std::vector<bool> made;
  for (int call = 1; call <= 6; ++call) {
    HDC dc = CreateCompatibleDC(nullptr);
    made.push_back(dc != nullptr);
    if (dc) DeleteDC(dc);
  }
  EXPECT_EQ(made, (std::vector<bool>{true, true, false, false, false, false}));
  StandInFailFrom(FaultCreateCompatibleDC, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(dc, nullptr);
  DeleteDC(dc);
  // A single failure arms nothing after it.
  StandInFailNth(FaultCreateBitmap, 1);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 1, nullptr), nullptr);
  HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
  EXPECT_NE(b, nullptr);
  DeleteObject(b);
  EXPECT_EQ(StandInLiveDCs(), dcs);
}

TEST_F(HooksTest, CountsCallsOfEachFaultKindSinceReset) {
  const StandInFault kinds[] = {FaultCreateCompatibleDC, FaultCreateDIBSection, FaultCreateBitmap,
                                FaultGetKeyboardState};
  for (StandInFault kind : kinds) EXPECT_EQ(StandInCallCount(kind), 0) << kind;
  {
    TestBitmap dib(4, 4, 24), mono(4, 4, 1);
    BYTE keys[256];
    GetKeyboardState(keys);
    // The fault counts from the moment it is armed, not from the reset: one call has already been
    // made, and the next one is the first.
    StandInFailNth(FaultGetKeyboardState, 1);
    EXPECT_FALSE(GetKeyboardState(keys));  // failed calls count too
  }
  EXPECT_EQ(StandInCallCount(FaultCreateCompatibleDC), 2);
  EXPECT_EQ(StandInCallCount(FaultCreateDIBSection), 1);
  EXPECT_EQ(StandInCallCount(FaultCreateBitmap), 1);
  EXPECT_EQ(StandInCallCount(FaultGetKeyboardState), 2);
  StandInReset();
  for (StandInFault kind : kinds) EXPECT_EQ(StandInCallCount(kind), 0) << kind;
}

TEST_F(HooksTest, MeasuresBitmapStorageAndItsPeak) {
  const long long start = StandInBitmapBytes();
  EXPECT_EQ(StandInPeakBitmapBytes(), start);
  long long held = 0;
  {
    // 1000 x 100 pixels of 4 bytes; the bounds below leave less than 8192 bytes for anything
    // stored besides the rows.
    TestBitmap big(1000, 100, 32);  // 400 000 bytes of rows
    held = StandInBitmapBytes() - start;
    EXPECT_GE(held, 400000);
    EXPECT_LT(held, 400000 + 8192);
    TestBitmap small(10, 10, 8);
  }
  EXPECT_EQ(StandInBitmapBytes(), start);
  // Rows of 10 one-byte pixels pad to 12 bytes, 120 in all, so a rise of 400 needs more than the
  // small bitmap's pixels to be counted.
  EXPECT_GE(StandInPeakBitmapBytes() - start, held + 400);
  StandInReset();
  EXPECT_EQ(StandInPeakBitmapBytes(), start);
}

// Bitmaps hold at most 1 GiB together, as in a 32-bit process: one that
// would pass it is refused before anything is allocated.
TEST_F(HooksTest, RefusesBitmapsPastTheMemoryOfA32BitProcess) {
  const long long start = StandInBitmapBytes();
  // Brings the peak down to present use, so that an unchanged peak at the end shows nothing was
  // allocated.
  StandInReset();
  BITMAPINFO info = {};
  // A row is 16384 x 4 = 65536 bytes, and 16384 rows make exactly 1 GiB; the 16385th passes the
  // limit. The negative height means top-down rows.
  info.bmiHeader = {40, 16384, -16385, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // 1 GiB and a row
  // Starts as a non-null pointer, so the null found afterwards must have been written by the
  // refused call.
  void* bits = &info;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(StandInPeakBitmapBytes(), start);
}

// Every context holds the stock white brush from its creation to its end,
// so its count of holders comes back to where it was, however many
// contexts have come and gone.
TEST_F(HooksTest, StockBrushHoldersBalance) {
  HBRUSH mine = CreateSolidBrush(RGB(1, 2, 3));
  HDC probe = CreateCompatibleDC(nullptr);
  // Selecting a brush hands back the one it replaces, which is how the stock brush is obtained.
  // The probe no longer holds it, so the baseline leaves the probe out until the brush is selected
  // again below.
  HBRUSH stock = static_cast<HBRUSH>(SelectObject(probe, mine));
  ASSERT_NE(stock, nullptr);
  const int holders = StandInBrushHolders(stock);
  EXPECT_GE(holders, 0);
  EXPECT_EQ(StandInBrushHolders(mine), 1);
  std::vector<HDC> contexts;
  for (int i = 0; i < 5; ++i) contexts.push_back(CreateCompatibleDC(nullptr));
  EXPECT_EQ(StandInBrushHolders(stock), holders + 5);
  for (HDC dc : contexts) DeleteDC(dc);
  for (int i = 0; i < 1000; ++i) DeleteDC(CreateCompatibleDC(nullptr));
  EXPECT_EQ(StandInBrushHolders(stock), holders);
  SelectObject(probe, stock);
  EXPECT_EQ(StandInBrushHolders(stock), holders + 1);
  EXPECT_EQ(StandInBrushHolders(mine), 0);
  DeleteDC(probe);
  EXPECT_EQ(StandInBrushHolders(stock), holders);
  EXPECT_TRUE(DeleteObject(mine));
}

TEST_F(HooksTest, ResetRestoresTheStartingState) {
  HDC dc = CreateCompatibleDC(nullptr);
  StandInSetTickCount(500);
  StandInSetTickStep(5);
  StandInSetAsyncKey(VK_LBUTTON, true);
  StandInKeyInput(0x41, true);
  BYTE keys[256] = {};
  keys[0x20] = 0x80;
  SetKeyboardState(keys);
  OutputDebugStringA("x");
  StandInFailNth(FaultGetKeyboardState, 1);
  StandInReset();
  // Two reads, because the first shows the clock is back at 0 and the second that the step is gone
  // too.
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  EXPECT_EQ(GetAsyncKeyState(0x41), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // Success shows the armed fault was dropped. The array still holds 0x80 at 0x20 from above, so
  // the 0 must come from this call.
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[0x20], 0);
  EXPECT_EQ(StandInDebugOutput(), "");
  EXPECT_TRUE(DeleteDC(dc));  // live objects outlast a reset
}

TEST_F(HooksTest, ModuleHandlesNameLoadedLibraries) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
  EXPECT_NE(GetModuleHandleA("libkxplatform.so"), nullptr);
  // The name finds the same module with or without its extension.
  EXPECT_EQ(GetModuleHandleA("libkxplatform"), GetModuleHandleA("libkxplatform.so"));
  EXPECT_EQ(GetModuleHandleA("libnosuchlibrary"), nullptr);
}

}  // namespace
#endif
