// The run loop: pacing, messages, stopping, and closing under a run.
#include <functional>
#include <vector>

#include "host/keys.h"
#include "tests/classes/script.h"

namespace {

class RunLoopTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (HasFatalFailure()) return;
    host::OnCollision(surface, [this](HostObject, HostObject) { hits++; });
    host::Set(surface, "Depth", 32);  // exact colours on screen
    host::OpenWindow(window);
  }

  // Counts frames; after stopAt frames the handler calls Stop.
  void StopAfter(int stopAt) {
    host::OnNextFrame(surface, [this, stopAt] {
      if (++frames == stopAt) host::Call(surface, "Stop");
    });
  }

  int frames = 0;
  int hits = 0;
};

TEST_F(RunLoopTest, EveryPassRunsAFrameAtSpeed0AndDispatchesOneMessage) {
  host::Set(surface, "FrameSpeed", 0);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  host::OnNextFrame(surface, [this] { frames++; });
  std::vector<int> framesAtMessage;
  for (int i = 0; i < 3; i++) {
    host::PostAction(window, [&, i] {
      framesAtMessage.push_back(frames);
      if (i == 2) host::Call(surface, "Stop");
    });
  }
  host::Call(surface, "Run");
  EXPECT_EQ(framesAtMessage, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(SurfaceOf(surface).Running, 0);
}

std::vector<DWORD> FrameTicks(HostObject surface, int32_t frameSpeed, int count) {
  std::vector<DWORD> ticks;
  host::Set(surface, "FrameSpeed", frameSpeed);
  host::OnNextFrame(surface, [&] {
    ticks.push_back(GetTickCount());
    if (static_cast<int>(ticks.size()) == count) host::Call(surface, "Stop");
  });
  host::Call(surface, "Run");
  return ticks;
}

#ifndef _WIN32
TEST_F(RunLoopTest, FramesStartOnePeriodApart) {
  const struct {
    int32_t frameSpeed;
    DWORD period;
  } cases[] = {{1, 16}, {2, 33}, {3, 50}, {6, 100}, {60, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameSpeed);
    StandInSetTickCount(5000);
    StandInSetTickStep(1);
    const std::vector<DWORD> ticks = FrameTicks(surface, c.frameSpeed, 4);
    ASSERT_EQ(ticks.size(), 4u);
    // One tick per reading: the passes between frames reach the deadline
    // exactly, and each handler reads the clock right after its loop did.
    for (size_t i = 1; i < ticks.size(); i++) EXPECT_EQ(ticks[i] - ticks[i - 1], c.period);
  }
}

// Deadlines are compared by signed difference: wherever the 32-bit clock
// stands, a frame comes one period after the last (every pass for a period
// of 0 or less), and the first pass always runs one. A message that posts
// itself again counts the passes and ends a run that waits too long.
TEST_F(RunLoopTest, PacingHoldsAcrossTheClocksWrap) {
  const struct {
    int32_t frameSpeed;
    DWORD start;
    DWORD step;
    int32_t period;  // 0 for a frame on every pass
  } cases[] = {
      {1, 0xFFFFFFFFu - 34, 20, 16},
      {6, 0xFFFFFFFFu - 34, 20, 100},
      {0, 0xFFFFFFFFu - 34, 20, 0},
      {6, 0x80000005u, 20, 100},
      {-6, 10, 20, 0},
      {21475, 10, 20, 0},  // 32-bit product wraps negative
      {21474, 0xFFFFFFFFu - 99999, 1000, 357900},
  };
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameSpeed << " from " << c.start);
    StandInSetTickCount(c.start);
    StandInSetTickStep(c.step);
    int passes = 0;
    bool running = true;
    std::function<void()> count = [&] {
      if (!running) return;
      if (++passes == 20000) host::Call(surface, "Stop");
      host::PostAction(window, count);
    };
    host::PostAction(window, count);
    const std::vector<DWORD> ticks = FrameTicks(surface, c.frameSpeed, 4);
    running = false;
    host::PumpMessages();  // the counter's last message
    EXPECT_EQ(ticks.size(), 4u);
    if (ticks.empty()) continue;
    EXPECT_EQ(ticks[0], c.start + c.step);  // the handler's reading of the first pass
    for (size_t i = 1; i < ticks.size(); i++) {
      const DWORD apart = ticks[i] - ticks[i - 1];
      if (c.period == 0) {
        EXPECT_EQ(apart, 2 * c.step);  // the loop's reading and the handler's
      } else {
        EXPECT_GE(apart, static_cast<DWORD>(c.period));
        EXPECT_LT(apart, c.period + 2 * c.step);
      }
    }
  }
}

TEST_F(RunLoopTest, WithTheRealClockARunLastsItsPeriods) {
  StandInUseRealClock();
  const DWORD before = GetTickCount();
  const std::vector<DWORD> ticks = FrameTicks(surface, 6, 4);
  const DWORD after = GetTickCount();
  ASSERT_EQ(ticks.size(), 4u);
  // A lower bound only: the loop read the clock at least three periods of
  // 100 ms apart between its first frame and its last.
  EXPECT_GE(after - before, 300u);
}
#else
TEST_F(RunLoopTest, FramesStartOnePeriodApart) {
  const std::vector<DWORD> ticks = FrameTicks(surface, 6, 4);
  ASSERT_EQ(ticks.size(), 4u);
  // The handler reads the real clock some moment after the loop did, and a
  // busy machine may make that moment long. Frame i starts a period after
  // the loop's reading of frame i - 1, which came after the handler of frame
  // i - 2 had returned: that bound holds however the process is scheduled.
  for (size_t i = 2; i < ticks.size(); i++) EXPECT_GE(ticks[i] - ticks[i - 2], 100u);
}
#endif

TEST_F(RunLoopTest, StopInNextFrameFinishesThatFrame) {
  HostObject red = Picture(8, 8, kRed);
  HostObject blue = Picture(8, 8, kBlue);
  HostObject still = NewSprite(surface, red, 0, 0);
  HostObject moving = NewSprite(surface, blue, 100, 100);
  host::Set(still, "Group", 1);
  host::Set(moving, "Group", 2);
  host::OnNextFrame(surface, [&] {
    frames++;
    host::Set(moving, "X", 4);
    host::Set(moving, "Y", 4);
    host::Call(surface, "Stop");
  });
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(host::FramebufferPixel(window, 2, 2), kRed);
  EXPECT_EQ(host::FramebufferPixel(window, 10, 10), kBlue);
}

#ifndef _WIN32
TEST_F(RunLoopTest, LeftButtonEndsTheRunOnlyWithClickToStop) {
  for (bool clickToStop : {true, false}) {
    SCOPED_TRACE(clickToStop);
    frames = 0;
    StopAfter(3);
    host::Set(surface, "ClickToStop", host::Value::Bool(clickToStop));
    StandInSetAsyncKey(VK_LBUTTON, true);
    host::Call(surface, "Run");
    StandInSetAsyncKey(VK_LBUTTON, false);
    EXPECT_EQ(frames, clickToStop ? 1 : 3);
  }
}

TEST_F(RunLoopTest, KeyTestDuringARunAnswersTheFramesPoll) {
  std::vector<bool> seen;
  StandInKeyInput('A', true);
  host::OnNextFrame(surface, [&] {
    frames++;
    if (frames == 1) return;  // the key's message has not been taken yet
    StandInKeyInput('A', false);
    host::PumpMessages();
    seen.push_back(host::KeyTest(surface, Key::A));
    host::Call(surface, "Stop");
  });
  host::Call(surface, "Run");
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(host::KeyTest(surface, Key::A));
}

// With no run going, a frame of Update reads the keyboard at its start and
// KeyTest reads it again at each call.
TEST_F(RunLoopTest, KeyTestInAFrameOfUpdateReadsTheKeyboardAtTheCall) {
  const int32_t hostCodeOfA = 0;
  std::vector<bool> seen;
  StandInKeyInput('A', true);
  host::PumpMessages();
  host::OnNextFrame(surface, [&] {
    seen.push_back(host::Call(surface, "KeyTest", {hostCodeOfA}).b());
    StandInKeyInput('A', false);
    host::PumpMessages();
    seen.push_back(host::Call(surface, "KeyTest", {hostCodeOfA}).b());
  });
  host::Call(surface, "Update");
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}
#endif

TEST_F(RunLoopTest, RunInsideAHandlerReturnsAtOnce) {
  int nestedReturns = 0;
  host::OnNextFrame(surface, [&] {
    frames++;
    host::Call(surface, "Run");
    nestedReturns++;
    if (frames == 2) host::Call(surface, "Stop");
  });
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(nestedReturns, 2);
}

TEST_F(RunLoopTest, CloseMethodStopsLikeStop) {
  host::OnNextFrame(surface, [&] {
    if (++frames == 2) host::Call(surface, "Close");
  });
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 2);
  EXPECT_NE(SurfaceOf(surface).Factory, nullptr);  // releases nothing
}

TEST_F(RunLoopTest, UpdateRunsOneFrameWithoutARun) {
  HostObject red = Picture(8, 8, kRed);
  HostObject sprite = NewSprite(surface, red, 30, 40);
  host::OnNextFrame(surface, [&] {
    frames++;
    EXPECT_EQ(SurfaceOf(surface).Running, 0);
  });
  host::Call(surface, "Update");
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(SpriteOf(sprite).LastX, 30);
  EXPECT_EQ(SpriteOf(sprite).Changed, 0);
  EXPECT_EQ(host::FramebufferPixel(window, 33, 43), kRed);
}

TEST_F(RunLoopTest, CloseFromNextFrameEndsTheRun) {
  HostObject red = Picture(8, 8, kRed);
  NewSprite(surface, red, 30, 40);
  host::OnNextFrame(surface, [&] {
    frames++;
    host::CloseControl(surface);
  });
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 1);
}

TEST_F(RunLoopTest, ClosedBeforeItsFirstFrameTheRunNeverStarts) {
  host::Lock(surface);  // the script keeps its variable
  Keep(surface);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  moduleObjects = 1;
  host::OnPaintTile(surface, [&](HostObject, int, int) { host::CloseControl(surface); });
  host::OnNextFrame(surface, [this] {  // ends a run that should not have begun
    if (++frames >= 3) host::Call(surface, "Stop");
  });
  for (int call = 0; call < 2; call++) {
    SCOPED_TRACE(call);
    host::Call(surface, "Run");
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(SurfaceOf(surface).ViewBitmap, nullptr);
  }
}

TEST_F(RunLoopTest, CloseFromADispatchedMessageEndsTheRun) {
  HostObject red = Picture(8, 8, kRed);
  NewSprite(surface, red, 30, 40);
  host::OnNextFrame(surface, [&] { frames++; });
  host::PostClose(window);
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 1);
}

// A sprite marked for drawing between frames (by a tile repaint, or by a
// scroll during a run) and then moved under a still sprite of higher
// priority must still be drawn below it.
TEST_F(RunLoopTest, SpriteMarkedByATileRepaintAndMovedStaysBelow) {
  HostObject red = Picture(20, 20, kRed);
  HostObject blue = Picture(20, 20, kBlue);
  HostObject low = NewSprite(surface, red, 10, 10);
  HostObject high = NewSprite(surface, blue, 100, 100);
  ASSERT_LT(GetInt(low, "Priority"), GetInt(high, "Priority"));
  host::Call(surface, "Update");
  host::Call(surface, "PaintTile", {0, 0});
  host::Set(low, "X", 95);
  host::Set(low, "Y", 95);
  host::Call(surface, "Update");
  EXPECT_EQ(host::FramebufferPixel(window, 105, 105), kBlue);
  EXPECT_EQ(host::FramebufferPixel(window, 97, 97), kRed);
}

TEST_F(RunLoopTest, SpriteMarkedByAScrollInARunAndMovedStaysBelow) {
  host::Set(surface, "FrameSpeed", 0);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject red = Picture(20, 20, kRed);
  HostObject blue = Picture(20, 20, kBlue);
  // At the right edge, so that the scroll's uncovered strip reaches it.
  HostObject low = NewSprite(surface, red, 240, 10);
  HostObject high = NewSprite(surface, blue, 100, 100);
  ASSERT_LT(GetInt(low, "Priority"), GetInt(high, "Priority"));
  host::Call(surface, "Update");
  host::OnNextFrame(surface, [&] {
    if (++frames == 1) {
      host::Call(surface, "Scroll", {4, 0});
      host::Set(low, "X", 95);
      host::Set(low, "Y", 95);
    } else if (frames == 2) {
      // The frame composed after the scroll must have drawn blue on top.
      EXPECT_EQ(host::FramebufferPixel(window, 101, 105), kBlue);
    } else {
      host::Call(surface, "Stop");
    }
  });
  host::Call(surface, "Run");
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(host::FramebufferPixel(window, 101, 105), kBlue);
  EXPECT_EQ(host::FramebufferPixel(window, 93, 97), kRed);
}

}  // namespace
