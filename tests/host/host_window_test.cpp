// Windows, controls, their graphics and callbacks, script events and posted
// window messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "tests/host/fake_plugin.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Checks how the host runs windows and the controls in them, with a fake module that logs each
// callback as a name and the control it was for. The tests move, redraw, open, hide, close and
// free controls, then compare that log, in order, with lists of this type. Others fetch event
// handlers by token and call them as the module would, or post actions that wait until messages
// are dispatched. Reference counts, the number of live objects and the error ledger show that
// nothing is kept too long or freed too early.
typedef std::vector<std::pair<std::string, HostObject>> Callbacks;

// Starts each test with a 64 by 48 window and one gadget at left 10, top 5, 20 wide and 15 high. A
// HostRect lists top, left, bottom, right, so its bounds read {5, 10, 20, 30}.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = FakeSwitches();
    host::Reset();
    host::StartModule(&FakeMain);
    window = host::NewWindow(64, 48);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    gadget = host::AddControl(window, "Gadget", 10, 5, 20, 15);
    ASSERT_NE(gadget, nullptr);
  }

  // Rows 0, 1 and 2 are PaintTile, NextFrame and Collision; row 3 is an event that scripts have no
  // way to handle here.
  uint32_t Token(int row) { return gGadgetControl.events[row].token; }
  // Asks the host as the module does, for the fixture's gadget; null means that no script handles
  // the event.
  void* Handler(int row) {
    return HostFn<GetEventInstanceFn>("GetEventInstance")(gadget, Token(row));
  }

  HostObject window = nullptr;
  HostObject gadget = nullptr;
};

TEST_F(Windows, NewWindowIsBlackAndControlTakesItsBounds) {
  EXPECT_EQ(host::FramebufferWidth(window), 64);
  EXPECT_EQ(host::FramebufferHeight(window), 48);
  EXPECT_EQ(host::FramebufferPixel(window, 63, 47), 0u);
  EXPECT_EQ(host::RefCount(gadget), 1);  // the window's
  HostRect r;
  HostFn<GetControlBoundsFn>("GetControlBounds")(gadget, &r);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.right, 30);
}

TEST_F(Windows, PositionSetterMovesOrResizes) {
  // which selects left, top, width or height, from 0 to 3. Setting left or top moves the control
  // and keeps its size: left -7 with width 20 gives right 13.
  struct Case {
    int which, value;
    HostRect expected;
  };
  const Case cases[] = {
      {0, -7, {5, -7, 20, 13}},
      {1, 30, {30, 10, 45, 30}},
      {2, 1, {5, 10, 20, 11}},
      {3, 40, {5, 10, 45, 30}},
  };
  auto set = HostFn<ctlPosSetterFn>("ctlPosSetter");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    // Put back before each case, since a setter changes one value and the others would carry over
    // from the case before.
    host::SetControlBounds(gadget, 10, 5, 20, 15);
    set(gadget, c.which, c.value);
    HostRect r = host::ControlBounds(gadget);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(r.right, c.expected.right);
  }
  set(gadget, 4, 1);
  // 4 selects no position, and the host records that as a single error.
  EXPECT_EQ(host::LedgerErrors().size(), 1u);
}

// Positions are kept in 32 bits and handed out in the 16-bit words of a
// HostRect: every edge wraps as those words do, also when a position plus a
// size passes the 32-bit limit.
TEST_F(Windows, BoundsWrapToSixteenBitsAtEveryEdge) {
  struct Case {
    int left, top, width, height;
    HostRect expected;
  };
  // In the second case left is 2147483647, whose low word is -1. Adding the width 2147483647 gives
  // 4294967294, whose low word is -2, the right edge. In the fifth, 32767 + 1 wraps to -32768.
  const Case cases[] = {
      {0, 2147483647, 20, 192, {-1, 0, 191, 20}},
      {2147483647, 0, 2147483647, 1, {0, -1, 1, -2}},
      {-2147483647 - 1, -2147483647 - 1, -1, -1, {0, 0, -1, -1}},
      {-29958, -29958, 32768, 32768, {-29958, -29958, 2810, 2810}},
      {32767, 32767, 1, 1, {32767, 32767, -32768, -32768}},
      {65536 + 5, -65536 - 5, 10, 10, {-5, 5, 5, 15}},
  };
  auto set = HostFn<ctlPosSetterFn>("ctlPosSetter");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    set(gadget, 0, c.left);
    set(gadget, 1, c.top);
    set(gadget, 2, c.width);
    set(gadget, 3, c.height);
    HostRect r;
    HostFn<GetControlBoundsFn>("GetControlBounds")(gadget, &r);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(r.right, c.expected.right);
  }
  // Wrapping is ordinary behaviour, not an error to record.
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, RedrawFillsInWindowCoordinates) {
  host::Set(gadget, "Colour", 0x00FF00);
  host::RedrawControl(gadget);
  for (int y = 0; y < 48; y++) {
    for (int x = 0; x < 64; x++) {
      // Right and bottom are exclusive: 10 + 20 = 30 and 5 + 15 = 20 lie just outside.
      bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
      // ASSERT stops at the first wrong pixel instead of reporting up to 3072 of them.
      ASSERT_EQ(host::FramebufferPixel(window, x, y), inside ? 0x00FF00u : 0u) << x << "," << y;
    }
  }
  ASSERT_EQ(host::FillLog().size(), 1u);
  const host::FillCall& fill = host::FillLog()[0];
  EXPECT_EQ(fill.x, 10);
  EXPECT_EQ(fill.y, 5);
  EXPECT_EQ(fill.width, 20);
  EXPECT_EQ(fill.height, 15);
  EXPECT_EQ(fill.colour, 0x00FF00u);
  EXPECT_FALSE(host::IsAlive(fill.graphics));  // dropped after the callback
  // The window and the gadget; the graphics object made for the redraw is gone.
  EXPECT_EQ(host::LiveObjects(), 2);
  EXPECT_EQ(gFakeLog.callbacks, (Callbacks{{"redraw", gadget}}));
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, ControlGraphicsDrawIntoTheFramebuffer) {
  HostObject picture = host::NewPicture(2, 2);
  host::FillPicture(picture, 0, 0, 2, 2, 0x0000FF);
  HostObject g = HostFn<QORAGetControlGraphicsFn>("QORAGetControlGraphics")(gadget);
  ASSERT_NE(g, nullptr);
  // The one reference belongs to the caller, who must unlock it, as done below.
  EXPECT_EQ(host::RefCount(g), 1);
  // The gadget's graphics draw in window coordinates, so its bounds serve as the target without
  // any shift.
  HostRect r = host::ControlBounds(gadget);
  HostFn<drawPicturePrimitiveFn>("drawPicturePrimitive")(
      HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(g), picture, &r, 0);
  EXPECT_EQ(host::FramebufferPixel(window, 10, 5), 0x0000FFu);
  EXPECT_EQ(host::FramebufferPixel(window, 11, 6), 0x0000FFu);
  // The 2 by 2 picture is not stretched to the 20 by 15 rectangle: it covers columns 10 and 11,
  // and column 12 stays black.
  EXPECT_EQ(host::FramebufferPixel(window, 12, 5), 0u);
  EXPECT_EQ(host::FramebufferPixel(window, 9, 5), 0u);
  host::Unlock(g);
  host::Unlock(picture);
  host::CloseControl(gadget);
  // Only the window is left after the graphics, the picture and the gadget have been given up.
  EXPECT_EQ(host::LiveObjects(), 1);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, OpenAndCloseReachEveryControlInOrder) {
  HostObject second = host::AddControl(window, "Gadget", 0, 0, 4, 4);
  host::Lock(second);  // the script keeps it past the close
  host::OpenWindow(window);
  host::CloseWindow(window);
  EXPECT_EQ(gFakeLog.callbacks,
            (Callbacks{{"open", gadget}, {"open", second}, {"close", gadget}, {"close", second}}));
  // Closing drops the window's reference to each control. The gadget had no other and is freed;
  // second keeps the script's.
  EXPECT_FALSE(host::IsAlive(gadget));
  EXPECT_EQ(host::RefCount(second), 1);
  EXPECT_TRUE(host::IsAlive(window));
  // A closed control has no graphics to give, even while a script keeps it alive.
  EXPECT_EQ(HostFn<QORAGetControlGraphicsFn>("QORAGetControlGraphics")(second), nullptr);
  host::Unlock(second);
  host::Unlock(window);
  EXPECT_EQ(host::LiveObjects(), 0);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, HiddenWindowKeepsItsControlsForTheNextOpen) {
  HostObject second = host::AddControl(window, "Gadget", 0, 0, 4, 4);
  host::OpenWindow(window);
  // Hiding sends the close callbacks, as CloseWindow does, but the window keeps its references, so
  // the same controls can be opened again.
  host::HideWindow(window);
  EXPECT_TRUE(host::IsAlive(gadget));
  EXPECT_EQ(host::RefCount(second), 1);
  host::OpenWindow(window);
  EXPECT_EQ(gFakeLog.callbacks, (Callbacks{{"open", gadget},
                                           {"open", second},
                                           {"close", gadget},
                                           {"close", second},
                                           {"open", gadget},
                                           {"open", second}}));
  // Once reopened, a control gives out graphics again.
  HostObject g = HostFn<QORAGetControlGraphicsFn>("QORAGetControlGraphics")(second);
  EXPECT_NE(g, nullptr);
  host::Unlock(g);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, CloseControlClosesOnlyThatOne) {
  HostObject second = host::AddControl(window, "Gadget", 0, 0, 4, 4);
  host::CloseControl(gadget);
  EXPECT_EQ(gFakeLog.callbacks, (Callbacks{{"close", gadget}}));
  EXPECT_FALSE(host::IsAlive(gadget));
  EXPECT_TRUE(host::IsAlive(second));
  // The window's reference was the last, so this second close meets a freed object and must be
  // recorded as one error.
  host::CloseControl(gadget);
  ASSERT_EQ(host::LedgerErrors().size(), 1u);
  EXPECT_THAT(host::LedgerErrors()[0], HasSubstr("freed"));
  host::OpenWindow(window);
  EXPECT_EQ(gFakeLog.callbacks.back(), std::make_pair(std::string("open"), second));
}

TEST_F(Windows, WindowFreedWithOpenControlsClosesThem) {
  // This drops the last reference to the window, which must close its controls before they are
  // freed with it.
  host::Unlock(window);
  EXPECT_EQ(gFakeLog.callbacks, (Callbacks{{"close", gadget}}));
  EXPECT_EQ(host::LiveObjects(), 0);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, EventHandlersAreFoundByTokenAndCalledWithTheirArguments) {
  for (int row = 0; row < 4; row++) EXPECT_EQ(Handler(row), nullptr);
  std::vector<std::string> seen;
  // These serve as the two colliding objects; the handlers check that the same pointers arrive, in
  // the same order.
  HostObject s1 = host::NewInstance("Probe"), s2 = host::NewInstance("Probe");
  HostObject tile = host::NewPicture(4, 4);
  HostObject graphics = HostFn<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(tile);
  host::OnPaintTile(gadget, [&](HostObject g, int column, int row) {
    seen.push_back("tile " + std::to_string(column) + " " + std::to_string(row));
    EXPECT_EQ(g, graphics);
  });
  host::OnNextFrame(gadget, [&] { seen.push_back("frame"); });
  host::OnCollision(gadget, [&](HostObject a, HostObject b) {
    seen.push_back("collision");
    EXPECT_EQ(a, s1);
    EXPECT_EQ(b, s2);
  });
  ASSERT_NE(Handler(0), nullptr);
  ASSERT_NE(Handler(1), nullptr);
  ASSERT_NE(Handler(2), nullptr);
  EXPECT_EQ(Handler(3), nullptr);  // an event scripts cannot handle here
  // A negative column and a row above 65535 show that both numbers pass through signed and uncut
  // to 16 bits.
  reinterpret_cast<PaintTileHandler>(Handler(0))(gadget, graphics, -3, 70000);
  reinterpret_cast<NextFrameHandler>(Handler(1))(gadget);
  reinterpret_cast<CollisionHandler>(Handler(2))(gadget, s1, s2);
  EXPECT_EQ(seen, (std::vector<std::string>{"tile -3 70000", "frame", "collision"}));

  // A null function takes the handler away, and the Collision handler stays in place.
  host::OnNextFrame(gadget, nullptr);
  EXPECT_EQ(Handler(1), nullptr);
  EXPECT_NE(Handler(2), nullptr);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
  // No event of the gadget has this token, so the lookup is recorded as an error. The check for an
  // empty ledger has to come before it.
  HostFn<GetEventInstanceFn>("GetEventInstance")(gadget, Token(3) + 1000);
  ASSERT_EQ(host::LedgerErrors().size(), 1u);
  EXPECT_THAT(host::LedgerErrors()[0], HasSubstr("no event token of Gadget"));
}

TEST_F(Windows, HandlersOfOneControlAreNotAnothers) {
  HostObject other = host::AddControl(window, "Gadget", 0, 0, 4, 4);
  int frames = 0;
  host::OnNextFrame(other, [&] { frames++; });
  EXPECT_EQ(Handler(1), nullptr);
  // The handler looks up the script by the control passed in the call, not by the one it was
  // fetched for, as the two calls below show.
  void* handler = HostFn<GetEventInstanceFn>("GetEventInstance")(other, Token(1));
  ASSERT_NE(handler, nullptr);
  reinterpret_cast<NextFrameHandler>(handler)(gadget);  // no handler on gadget: nothing runs
  reinterpret_cast<NextFrameHandler>(handler)(other);
  EXPECT_EQ(frames, 1);
}

TEST_F(Windows, PostedActionsRunWhenMessagesAreDispatched) {
  std::vector<int> order;
  host::PostAction(window, [&] { order.push_back(1); });
  host::PostAction(window, [&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  host::PumpMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // A second round finds nothing left, so each action runs once.
  host::PumpMessages();
  EXPECT_EQ(order.size(), 2u);

  // A message the module's own loop takes off the queue runs the same way.
  host::PostAction(window, [&] { order.push_back(3); });
  MSG msg;
  // PM_REMOVE takes the message off the queue, and the action runs in DispatchMessageA, not here.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_EQ(order.back(), 3);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, PostCloseClosesTheControlsWhenDispatched) {
  // This only queues the close, so the gadget is still alive until the messages are pumped.
  host::PostClose(window);
  EXPECT_TRUE(host::IsAlive(gadget));
  host::PumpMessages();
  EXPECT_EQ(gFakeLog.callbacks, (Callbacks{{"close", gadget}}));
  EXPECT_FALSE(host::IsAlive(gadget));
  // Closing frees the gadget but not the window, which the script still holds.
  EXPECT_TRUE(host::IsAlive(window));
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Windows, ActionOfAFreedWindowNeverRuns) {
  bool ran = false;
  host::PostAction(window, [&] { ran = true; });
  // The window goes while its action is still queued; pumping afterwards must neither run the
  // action nor record an error.
  host::Unlock(window);
  host::PumpMessages();
  EXPECT_FALSE(ran);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

}  // namespace
