// The native screen without an X server: SDL's dummy video driver, and
// SDL events pushed as a desktop would deliver them. Keys must reach the
// stand-in's queue and keyboard state as the virtual keys of the key map
// (and so KeyTest), mouse buttons the asynchronous state, and the close
// button the host window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/keys.h"
#include "host/screen.h"
#include "platform/stand_in.h"

namespace {

const char kTitle[] = "screen_sdl_test";

// Each test starts with a freshly reset host and a 64 by 48 window on the dummy screen, filled by
// one SpriteSurface. Pushed events wait in SDL's queue until Pump makes the screen look at them,
// so a test pushes, pumps, then checks.
class ScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The driver has to be named before ShowOnScreen, which refuses a driver that shows nothing
    // unless this variable names it.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    StandInReset();
    host::Reset();
    ASSERT_TRUE(host::LoadModule(host::ModulePath()));
    window = host::NewWindow(64, 48);
    surface = host::AddControl(window, "SpriteSurface", 0, 0, 64, 48);
    host::OpenWindow(window);
    std::string error;
    ASSERT_TRUE(host::ShowOnScreen(window, kTitle, error)) << error;
  }

  void TearDown() override {
    host::CloseWindow(window);
    host::Unlock(window);
    Pump();  // the freed window leaves the screen
    // The ledger is read last so that errors from closing, unlocking and leaving the screen fail
    // the test too.
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
  }

  // The screen looks at SDL's events at most once a millisecond, from
  // PeekMessageA.
  static void Pump() {
    // Two milliseconds outlast the one-millisecond limit, so the peek below really reaches SDL.
    // PM_NOREMOVE leaves the messages queued for TakeKeyMessages to count.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }

  // SDL copies the event into its own queue, so passing a local is fine. It returns 1 when queued,
  // 0 when a filter drops it and a negative number on failure, hence the exact comparison.
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

  // Only the scancode is filled in. The keycode stays zero, so the expected virtual keys have to
  // come from the key's position, not from a keyboard layout.
  static void Key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    Push(event);
  }

  static void Button(uint8_t button, bool down) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(event);
  }

  // Finds the fixture's window by title, as the host hands out no SDL handle. SDL numbers windows
  // from 1; ids of 64 and above are not searched. Null means no such window is on the screen,
  // which the close test relies on.
  static SDL_Window* ShownWindow() {
    for (uint32_t id = 1; id < 64; id++) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), kTitle) == 0) return w;
    }
    return nullptr;
  }

  // Every key message queued, taken as the run loop would: each moves the
  // keyboard state. Returns how many there were.
  static int TakeKeyMessages(int virtualKey) {
    int taken = 0;
    MSG msg;
    // The filter includes both ends, so key-down and key-up messages are taken and others stay
    // queued. Removing a message is what moves the state KeyTest reads.
    while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
      EXPECT_EQ(msg.wParam, static_cast<WPARAM>(virtualKey));
      taken++;
    }
    return taken;
  }

  // The qualified ::Key is the host's key type; unqualified, the name would find the fixture's
  // event helper.
  bool KeyTest(int hostCode) { return host::KeyTest(surface, ::Key(hostCode)); }

  HostObject window = nullptr;
  HostObject surface = nullptr;
};

TEST_F(ScreenTest, KeysReachTheKeyboardStateAsTheirVirtualKeys) {
  const struct {
    SDL_Scancode code;
    int virtualKey;
    int hostCode;  // a code of the key map reading that virtual key
  } cases[] = {
      {SDL_SCANCODE_A, 0x41, 0},
      {SDL_SCANCODE_D, 0x44, 2},
      {SDL_SCANCODE_Z, 0x5A, 6},
      {SDL_SCANCODE_1, 0x31, 18},
      {SDL_SCANCODE_9, 0x39, 25},
      {SDL_SCANCODE_0, 0x30, 29},
      {SDL_SCANCODE_F1, 0x70, 122},
      {SDL_SCANCODE_F12, 0x7B, 111},
      {SDL_SCANCODE_F15, 0x7E, 113},
      {SDL_SCANCODE_ESCAPE, 0x1B, 53},
      {SDL_SCANCODE_SPACE, 0x20, 49},
      {SDL_SCANCODE_RETURN, 0x0D, 36},
      {SDL_SCANCODE_KP_ENTER, 0x0D, 76},
      {SDL_SCANCODE_BACKSPACE, 0x08, 51},
      {SDL_SCANCODE_TAB, 0x09, 48},
      {SDL_SCANCODE_CAPSLOCK, 0x14, 57},
      {SDL_SCANCODE_LSHIFT, 0x10, 56},
      {SDL_SCANCODE_RCTRL, 0x11, 59},
      {SDL_SCANCODE_LALT, 0x12, 58},
      {SDL_SCANCODE_LEFT, 0x25, 123},
      {SDL_SCANCODE_RIGHT, 0x27, 124},
      {SDL_SCANCODE_DOWN, 0x28, 125},
      {SDL_SCANCODE_UP, 0x26, 126},
      {SDL_SCANCODE_INSERT, 0x2D, 114},
      {SDL_SCANCODE_HOME, 0x24, 115},
      {SDL_SCANCODE_PAGEDOWN, 0x22, 116},
      {SDL_SCANCODE_DELETE, 0x2E, 117},
      {SDL_SCANCODE_END, 0x23, 119},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 71},
      {SDL_SCANCODE_KP_DIVIDE, 0x6F, 75},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 67},
      {SDL_SCANCODE_KP_MINUS, 0x6D, 78},
      {SDL_SCANCODE_KP_PLUS, 0x6B, 69},
      {SDL_SCANCODE_KP_PERIOD, 0x6E, 65},
      {SDL_SCANCODE_KP_0, 0x60, 82},
      {SDL_SCANCODE_KP_1, 0x61, 83},
      {SDL_SCANCODE_KP_9, 0x69, 92},
      {SDL_SCANCODE_MINUS, 0xBD, 27},
      {SDL_SCANCODE_EQUALS, 0xBB, 24},
      {SDL_SCANCODE_LEFTBRACKET, 0xDB, 33},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 30},
      {SDL_SCANCODE_BACKSLASH, 0xDC, 42},
      {SDL_SCANCODE_SEMICOLON, 0xBA, 41},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, 39},
      {SDL_SCANCODE_COMMA, 0xBC, 43},
      {SDL_SCANCODE_PERIOD, 0xBE, 47},
      {SDL_SCANCODE_SLASH, 0xBF, 44},
  };
  // Each key is released before the next case. Return and keypad Enter share 0x0D, so one left
  // down would swallow the other's key-down message.
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    Key(c.code, true);
    Pump();
    // The high bit means down. GetAsyncKeyState returns a signed short, so the mask turns a
    // negative value into a plain 0x8000. The check after release compares the whole value, so no
    // other bit may remain.
    EXPECT_EQ(GetAsyncKeyState(c.virtualKey) & 0x8000, 0x8000);
    EXPECT_FALSE(KeyTest(c.hostCode));  // not before its message is taken
    EXPECT_EQ(TakeKeyMessages(c.virtualKey), 1);
    EXPECT_TRUE(KeyTest(c.hostCode));
    Key(c.code, false);
    Pump();
    EXPECT_EQ(GetAsyncKeyState(c.virtualKey), 0);
    EXPECT_EQ(TakeKeyMessages(c.virtualKey), 1);
    EXPECT_FALSE(KeyTest(c.hostCode));
  }
}

TEST_F(ScreenTest, AKeyOfTwoIsDownWhileEitherIsAndRepeatsAddNothing) {
  const int shift = 0x10;
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_LSHIFT, true, true);
  Key(SDL_SCANCODE_RSHIFT, true);
  Key(SDL_SCANCODE_LSHIFT, false);
  // All four events are handled in one pump. Left down queues a message; the repeat, right down
  // and left up queue none, because shift is down throughout. That makes one message, and the
  // second comes only with right up.
  Pump();
  EXPECT_EQ(TakeKeyMessages(shift), 1);
  EXPECT_EQ(GetAsyncKeyState(shift) & 0x8000, 0x8000);
  Key(SDL_SCANCODE_RSHIFT, false);
  Pump();
  EXPECT_EQ(TakeKeyMessages(shift), 1);
  EXPECT_EQ(GetAsyncKeyState(shift), 0);
}

TEST_F(ScreenTest, KeysHeldWhenTheWindowLosesTheKeyboardComeUp) {
  Key(SDL_SCANCODE_LEFT, true);
  Button(SDL_BUTTON_LEFT, true);
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  event.window.windowID = SDL_GetWindowID(ShownWindow());
  Push(event);
  Pump();
  // One message is the pushed key-down, the other the key-up made by the focus loss. The mouse
  // button comes up as well but adds no key message.
  EXPECT_EQ(TakeKeyMessages(0x25), 2);
  EXPECT_EQ(GetAsyncKeyState(0x25), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(ScreenTest, MouseButtonsSetTheAsynchronousState) {
  const struct {
    uint8_t button;
    int virtualKey;
  } cases[] = {
      {SDL_BUTTON_LEFT, VK_LBUTTON}, {SDL_BUTTON_RIGHT, VK_RBUTTON}, {SDL_BUTTON_MIDDLE, 0x04}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    Button(c.button, true);
    // Pumping between press and release lets the down state be seen; both events in one pump would
    // leave only the final state.
    Pump();
    EXPECT_EQ(GetAsyncKeyState(c.virtualKey) & 0x8000, 0x8000);
    Button(c.button, false);
    Pump();
    EXPECT_EQ(GetAsyncKeyState(c.virtualKey), 0);
  }
}

TEST_F(ScreenTest, TheCloseButtonClosesTheWindowsControlsThroughItsQueue) {
  int x = -1, y = -1;
  EXPECT_TRUE(host::ScreenPosition(window, x, y));
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = SDL_GetWindowID(ShownWindow());
  Push(event);
  Pump();
  EXPECT_EQ(ShownWindow(), nullptr);  // off the screen at once
  EXPECT_FALSE(host::ScreenPosition(window, x, y));
  EXPECT_TRUE(host::IsAlive(surface));  // closed when the message is dispatched
  // Dispatching the queued close message is what closes the control; Pump only peeks and never
  // dispatches.
  host::PumpMessages();
  EXPECT_FALSE(host::IsAlive(surface));
  EXPECT_TRUE(host::IsAlive(window));  // the window stays for its script
}

// SDL's drivers that show nothing, which it falls back to without a
// display, are taken only when SDL_VIDEODRIVER names them.
TEST_F(ScreenTest, ADriverThatShowsNothingIsRefusedUnlessNamed) {
  HostObject other = host::NewWindow(32, 32);
  std::string error;
  unsetenv("SDL_VIDEODRIVER");
  // The fixture's window is already up on the dummy driver, so the refusal depends on the variable
  // at the time of this call. The same window can still be shown once the variable is back.
  EXPECT_FALSE(host::ShowOnScreen(other, "unnamed", error));
  EXPECT_EQ(error, "no display: set DISPLAY or run under xvfb-run");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_TRUE(host::ShowOnScreen(other, "named", error)) << error;
  host::Unlock(other);
}

TEST_F(ScreenTest, TheWindowShowsTheFramebuffer) {
  HostObject backdrop = host::NewPicture(64, 64);
  host::FillPicture(backdrop, 0, 0, 64, 64, 0x123456);
  // Covers x 5 to 7 and y 7 to 8, so the pixel (6, 8) checked below lies inside it.
  host::FillPicture(backdrop, 5, 7, 3, 2, 0xABCDEF);
  host::Set(surface, "Depth", 32);
  host::Set(surface, "Backdrop", backdrop);
  host::Call(surface, "Update");
  // Proves the drawing reached the framebuffer first; otherwise two blank images would compare
  // equal.
  ASSERT_EQ(host::FramebufferPixel(window, 6, 8), 0xABCDEFu);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the drawing period
  Pump();
  SDL_Surface* shown = SDL_GetWindowSurface(ShownWindow());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->w, 64);
  ASSERT_EQ(shown->h, 48);
  int differing = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      uint32_t pixel;
      // Rows are pitch bytes apart, which may exceed width times 4. With a pitch of 256, pixel (6,
      // 8) starts at byte 8 * 256 + 6 * 4 = 2072.
      std::memcpy(&pixel, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + x * 4, 4);
      uint8_t r, g, b;
      // Unpacking through the surface's own format makes the comparison independent of its channel
      // order.
      SDL_GetRGB(pixel, shown->format, &r, &g, &b);
      differing +=
          (static_cast<uint32_t>(r) << 16 | g << 8 | b) != host::FramebufferPixel(window, x, y);
    }
  // Counting mismatches gives one failure with a total instead of up to 3072 separate ones.
  EXPECT_EQ(differing, 0);
  host::Unlock(backdrop);
}

TEST_F(ScreenTest, AnOverlayDrawsOnTheScreensCopyOnly) {
  // Waits for a fresh drawing, then reads one pixel of the window as 0xRRGGBB, the form
  // FramebufferPixel uses.
  auto shownPixel = [this](int x, int y) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the drawing period
    Pump();
    SDL_Surface* shown = SDL_GetWindowSurface(ShownWindow());
    uint32_t pixel;
    std::memcpy(&pixel, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + x * 4, 4);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, shown->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | g << 8 | b;
  };
  int calls = 0;
  host::DrawOnScreen(window, [&](std::vector<uint32_t>& pixels, int width, int height) {
    calls++;
    // A failed assertion returns from this callback only, which skips the write below and keeps
    // its index within the expected size.
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    // Pixels run row by row, so (5, 3) is index 3 * 64 + 5 = 197.
    pixels[3 * width + 5] = 0xFF00FF;
  });
  EXPECT_EQ(shownPixel(5, 3), 0xFF00FFu);
  EXPECT_EQ(shownPixel(6, 3), host::FramebufferPixel(window, 6, 3));
  EXPECT_NE(host::FramebufferPixel(window, 5, 3), 0xFF00FFu) << "the framebuffer is left alone";
  EXPECT_GT(calls, 0);
  // The callback holds a reference to the local calls, so it must be removed before the test
  // returns: TearDown pumps the screen again. Nothing redraws the framebuffer here, so removal
  // alone has to restore the pixel.
  host::DrawOnScreen(window, nullptr);
  EXPECT_EQ(shownPixel(5, 3), host::FramebufferPixel(window, 5, 3));
}

}  // namespace
