// Windows, the thread's message queue and the keyboard state, checked on the
// stand-in and on Windows alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32_api.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// One call of the window procedure. lParam is kept as a bare number: for WM_CREATE it points at a
// record that is gone once the call returns, so it must not be followed later.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because the procedure is a plain callback with no way to reach the fixture. It is filled
// in call order and emptied by SetUp just before the window is created.
std::vector<Seen> gSeen;
void* gCreateParam;  // what WM_CREATE carried; its record lives only during the call

// Records first and answers afterwards, so that messages sent from inside DefWindowProcA land
// behind the one that caused them. The default handling is needed: creation goes on only if
// WM_NCCREATE is answered with nonzero, and WM_CLOSE destroys the window there.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back({window, message, wParam, lParam});
  if (message == WM_CREATE)
    gCreateParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
  // DefWindowProcA returns 0 for such a message, so a 42 from DispatchMessageA can only have come
  // from here.
  if (message == WM_USER + 4) return 42;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The messages of interest in the order the procedure saw them.
std::vector<UINT> SeenAmong(std::vector<UINT> wanted) {
  std::vector<UINT> order;
  for (const Seen& s : gSeen) {
    // Windows may send further messages around creation and destruction. Dropping those not asked
    // for lets a test compare the order of a few without listing them all.
    if (std::find(wanted.begin(), wanted.end(), s.message) != wanted.end())
      order.push_back(s.message);
  }
  return order;
}

// Removes without dispatching, so leftovers are not handed to the window procedure. The null
// window takes messages of all the thread's windows and those posted to no window.
void DrainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Gives each test a fresh message-only window and an empty queue. gSeen then holds what creation
// sent, so a test that counts later messages clears it again.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // A static local registers the class once for the whole run. A second try under the same name
    // would return 0 and fail the assertion below in every test but the first.
    static ATOM atom = [] {
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = RecordingProcedure;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "KxPlatformTestWindow";
      return RegisterClassA(&windowClass);
    }();
    ASSERT_NE(atom, 0);
    // Drain and clear come before the creation, since the creation test reads the messages that
    // CreateWindowExA sends.
    DrainQueue();
    gSeen.clear();
    // The class was registered in mixed case and is asked for in lower case: class names are
    // matched without regard to case.
    window = CreateWindowExA(0, "kxplatformtestwindow", "test", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, GetModuleHandleA(nullptr), &createParam);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // A test that has already destroyed the window sets the member to null, so that the dead
    // handle is not destroyed again.
    if (window) DestroyWindow(window);
    DrainQueue();
  }

  // Only its address counts: it travels through CreateWindowExA to WM_CREATE and is compared
  // there.
  int createParam = 0;
  HWND window = nullptr;
};

TEST_F(WindowTest, IsCreatedThroughItsClassProcedure) {
  EXPECT_EQ(SeenAmong({WM_NCCREATE, WM_CREATE}), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(gCreateParam, &createParam);
  // These messages arrived before CreateWindowExA returned, yet they must already carry the handle
  // it returned later.
  for (const Seen& s : gSeen) EXPECT_EQ(s.window, window);
  WNDCLASSA again = {};
  again.lpfnWndProc = RecordingProcedure;
  again.hInstance = GetModuleHandleA(nullptr);
  again.lpszClassName = "KxPlatformTestWindow";
  // The name is taken for this module, so registering it again gives 0 rather than replacing the
  // class.
  EXPECT_EQ(RegisterClassA(&again), 0);
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
      nullptr);
}

TEST_F(WindowTest, QueueGivesMessagesInOrderThroughItsFilters) {
  for (UINT m : {WM_USER + 1, WM_USER + 2, WM_USER + 3}) {
    ASSERT_TRUE(PostMessageA(window, m, m, 0));
  }
  // With a null window the message goes to the thread's own queue, bound to no window.
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 9, 0, 0));
  MSG msg = {};
  struct Step {
    HWND window;
    UINT filterMin, filterMax, flags;
    UINT expected;  // 0: nothing to be had
  };
  // The steps share one queue, so their order matters. It starts as +1, +2, +3 for the window and
  // +9 for the thread. Two looks without removal both give +1; the range +2 to +3 takes +2 past
  // the waiting +1; +5 to +8 finds nothing. Handle -1 sees only thread messages, hence +9, which
  // stays. Null then takes +1 and +3, the window has none left, and null takes +9 and empties the
  // queue.
  const Step steps[] = {
      {window, 0, 0, PM_NOREMOVE, WM_USER + 1},
      {window, 0, 0, PM_NOREMOVE, WM_USER + 1},
      {window, WM_USER + 2, WM_USER + 3, PM_REMOVE, WM_USER + 2},
      {window, WM_USER + 5, WM_USER + 8, PM_REMOVE, 0},
      {reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE, WM_USER + 9},
      {nullptr, 0, 0, PM_REMOVE, WM_USER + 1},
      {nullptr, 0, 0, PM_REMOVE, WM_USER + 3},
      {window, 0, 0, PM_REMOVE, 0},
      {nullptr, 0, 0, PM_REMOVE, WM_USER + 9},
      {nullptr, 0, 0, PM_REMOVE, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step for " << std::hex << step.expected);
    const BOOL got = PeekMessageA(&msg, step.window, step.filterMin, step.filterMax, step.flags);
    // An assertion, because after one wrong step the queue differs and the later steps would mean
    // nothing.
    ASSERT_EQ(got != FALSE, step.expected != 0);
    if (!got) continue;
    EXPECT_EQ(msg.message, step.expected);
    EXPECT_EQ(msg.hwnd, step.expected == WM_USER + 9 ? nullptr : window);
  }
}

TEST_F(WindowTest, DispatchCallsTheWindowProcedure) {
  ASSERT_TRUE(PostMessageA(window, WM_USER + 4, 7, 8));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 4, 9, 9));
  MSG msg = {};
  gSeen.clear();
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // TranslateMessage reports zero for anything that is not a key message.
  EXPECT_FALSE(TranslateMessage(&msg));
  EXPECT_EQ(DispatchMessageA(&msg), 42);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].window, window);
  EXPECT_EQ(gSeen[0].message, WM_USER + 4);
  EXPECT_EQ(gSeen[0].wParam, 7u);
  EXPECT_EQ(gSeen[0].lParam, 8);
  // A message for no window reaches no procedure.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // The size of gSeen is still 1 from the first dispatch.
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(gSeen.size(), 1u);
}

TEST_F(WindowTest, TranslateCountsKeyMessagesOnly) {
  // F1 makes no character message, so nothing is left in the queue.
  const MSG key = {window, WM_KEYDOWN, 0x70, 0, 0, {0, 0}};
  const MSG other = {window, WM_USER, 0, 0, 0, {0, 0}};
  // The result is nonzero for a key message whether or not a character came of it.
  EXPECT_NE(TranslateMessage(&key), FALSE);
  EXPECT_EQ(TranslateMessage(&other), FALSE);
}

TEST_F(WindowTest, DestroyingEndsTheWindowAndItsMessages) {
  // Left waiting on purpose: destroying the window must also drop what was posted to it, so the
  // peek below finds nothing.
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(SeenAmong({WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  window = nullptr;
}

TEST_F(WindowTest, DefaultProcedureDestroysOnClose) {
  // Posted rather than sent, so it takes the whole way: queue, dispatch, RecordingProcedure, then
  // DefWindowProcA, which destroys the window.
  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  window = nullptr;
}

TEST(KeyboardState, IsReadBackAsSet) {
  BYTE keys[256] = {};
  // The high bit means down and the low bit toggled, so 0x80 is a key held and 0x81 one held and
  // toggled.
  keys[0x41] = 0x80;
  keys[0x25] = 0x81;
  ASSERT_TRUE(SetKeyboardState(keys));
  BYTE read[256];
  // A filler without the high bit: had the read written nothing, 0x55 & 0x80 would give 0 and the
  // check for 0x41 would fail.
  std::memset(read, 0x55, sizeof read);
  ASSERT_TRUE(GetKeyboardState(read));
  EXPECT_EQ(read[0x41] & 0x80, 0x80);
  EXPECT_EQ(read[0x25] & 0x81, 0x81);
  EXPECT_EQ(read[0x42] & 0x80, 0);
  // Releases the keys again, which also keeps them from showing in later tests on this thread.
  std::memset(keys, 0, sizeof keys);
  SetKeyboardState(keys);
  ASSERT_TRUE(GetKeyboardState(read));
  EXPECT_EQ(read[0x41] & 0x80, 0);
}

#ifndef _WIN32
TEST(StandInKeyboard, AsyncStateFollowsTheHook) {
  StandInReset();
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  StandInSetAsyncKey(VK_LBUTTON, true);
  // The state is a signed short, negative while the key is down; masking it after widening leaves
  // exactly 0x8000.
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0x8000);
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
  StandInSetAsyncKey(VK_LBUTTON, false);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  // 256 lies one past the last virtual key, 255, and must read as up.
  EXPECT_EQ(GetAsyncKeyState(256), 0);
}

// Two states are kept apart: the async one changes with the input itself, the one GetKeyboardState
// reads only when the key's message is removed. A peek with PM_NOREMOVE must therefore leave it
// alone.
TEST(StandInKeyboard, QueueStateMovesWhenTheKeyMessageIsTaken) {
  StandInReset();
  BYTE keys[256];
  StandInKeyInput(0x41, true);
  EXPECT_EQ(GetAsyncKeyState(0x41) & 0x8000, 0x8000);
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[0x41], 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[0x41], 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, 0x41u);
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[0x41], 0x81);  // down, and toggled by the press
  StandInKeyInput(0x41, false);
  EXPECT_EQ(GetAsyncKeyState(0x41), 0);
  ASSERT_TRUE(GetKeyboardState(keys));
  // The release is still in the queue, so the key reads as down here although the async state is
  // already up.
  EXPECT_EQ(keys[0x41], 0x81);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE));
  ASSERT_TRUE(GetKeyboardState(keys));
  // Taking the release clears the down bit and keeps the toggle: 0x81 becomes 0x01.
  EXPECT_EQ(keys[0x41], 0x01);
  // A key message that a script merely posts moves nothing, as on Windows.
  PostMessageA(nullptr, WM_KEYDOWN, 0x42, 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[0x42], 0);
  StandInReset();
}
#endif

}  // namespace
