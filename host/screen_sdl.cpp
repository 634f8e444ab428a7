// Host windows on the screen through SDL2, for the native target: each
// shown window has an SDL window that presents its framebuffer, and SDL's
// events become the stand-in's input. The stand-in calls Pump from every
// PeekMessageA, as a desktop would fill the thread's queue.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/internal.h"
#include "host/screen.h"
#include "host/screen_x11.h"
#include "platform/stand_in.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The run loop peeks on every pass: look at SDL's events a thousand times a
// second and draw sixty times, which costs the loop next to nothing.
constexpr auto kPumpPeriod = std::chrono::milliseconds(1);
constexpr auto kPresentPeriod = std::chrono::milliseconds(15);

constexpr int kMiddleButton = 0x04;

struct Screen {
  HostObject window;
  SDL_Window* sdl;
  ScreenOverlay overlay;
};

std::vector<Screen> sScreens;
Clock::time_point sLastPump, sLastPresent;
// What took the screen away (an X error, the X connection broken); empty
// while it is there. Once lost, SDL is left alone.
std::string sLost;
bool sScancodeDown[SDL_NUM_SCANCODES];
int sHeldScancodes[256];  // per virtual key: how many of its keys are down

// Virtual keys by physical key, as Windows assigns them on a US layout.
// Keys of both sides (Shift, Ctrl, Alt) and both Enter keys share one code.
int VirtualKeyOf(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 0x41 + (code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return 0x31 + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 0x70 + (code - SDL_SCANCODE_F1);
  if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24) return 0x7C + (code - SDL_SCANCODE_F13);
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return 0x61 + (code - SDL_SCANCODE_KP_1);
  static const struct {
    SDL_Scancode code;
    int virtualKey;
  } kKeys[] = {
      {SDL_SCANCODE_0, 0x30},
      {SDL_SCANCODE_KP_0, 0x60},
      {SDL_SCANCODE_ESCAPE, 0x1B},
      {SDL_SCANCODE_BACKSPACE, 0x08},
      {SDL_SCANCODE_TAB, 0x09},
      {SDL_SCANCODE_RETURN, 0x0D},
      {SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDL_SCANCODE_LSHIFT, 0x10},
      {SDL_SCANCODE_RSHIFT, 0x10},
      {SDL_SCANCODE_LCTRL, 0x11},
      {SDL_SCANCODE_RCTRL, 0x11},
      {SDL_SCANCODE_LALT, 0x12},
      {SDL_SCANCODE_RALT, 0x12},
      {SDL_SCANCODE_PAUSE, 0x13},
      {SDL_SCANCODE_CAPSLOCK, 0x14},
      {SDL_SCANCODE_SPACE, 0x20},
      {SDL_SCANCODE_PAGEUP, 0x21},
      {SDL_SCANCODE_PAGEDOWN, 0x22},
      {SDL_SCANCODE_END, 0x23},
      {SDL_SCANCODE_HOME, 0x24},
      {SDL_SCANCODE_LEFT, 0x25},
      {SDL_SCANCODE_UP, 0x26},
      {SDL_SCANCODE_RIGHT, 0x27},
      {SDL_SCANCODE_DOWN, 0x28},
      {SDL_SCANCODE_PRINTSCREEN, 0x2C},
      {SDL_SCANCODE_INSERT, 0x2D},
      {SDL_SCANCODE_DELETE, 0x2E},
      {SDL_SCANCODE_LGUI, 0x5B},
      {SDL_SCANCODE_RGUI, 0x5C},
      {SDL_SCANCODE_APPLICATION, 0x5D},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {SDL_SCANCODE_KP_PLUS, 0x6B},
      {SDL_SCANCODE_KP_MINUS, 0x6D},
      {SDL_SCANCODE_KP_PERIOD, 0x6E},
      {SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {SDL_SCANCODE_SCROLLLOCK, 0x91},
      {SDL_SCANCODE_SEMICOLON, 0xBA},
      {SDL_SCANCODE_EQUALS, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC},
      {SDL_SCANCODE_MINUS, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE},
      {SDL_SCANCODE_SLASH, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0},
      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE},
  };
  for (const auto& key : kKeys)
    if (key.code == code) return key.virtualKey;
  return 0;
}

// A virtual key goes down with the first of its keys and up with the last.
void TakeKey(SDL_Scancode code, bool down) {
  int virtualKey = VirtualKeyOf(code);
  if (!virtualKey || sScancodeDown[code] == down) return;
  sScancodeDown[code] = down;
  int& held = sHeldScancodes[virtualKey];
  held += down ? 1 : -1;
  if (held == (down ? 1 : 0)) StandInKeyInput(virtualKey, down);
}

// Keys held when the window loses the keyboard would never come up.
void ReleaseEverything() {
  for (int code = 0; code < SDL_NUM_SCANCODES; code++)
    if (sScancodeDown[code]) TakeKey(static_cast<SDL_Scancode>(code), false);
  for (int button : {VK_LBUTTON, VK_RBUTTON, kMiddleButton}) StandInSetAsyncKey(button, false);
}

int ButtonKey(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
      return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
      return kMiddleButton;
    default:
      return 0;
  }
}

// The host window behind a screen, null once the script has freed it.
Object* WindowOf(const Screen& screen) {
  if (RefCount(screen.window) == 0) return nullptr;
  return FindKind(screen.window, KindWindow, "screen");
}

void Present(const Screen& screen) {
  if (!sLost.empty()) return;
  Object* w = WindowOf(screen);
  SDL_Surface* surface = SDL_GetWindowSurface(screen.sdl);
  if (!w || !surface) return;
  int width = std::min(w->pixels.width, surface->w);
  int height = std::min(w->pixels.height, surface->h);
  const uint32_t* pixels = w->pixels.bits;
  std::vector<uint32_t> copy;
  if (screen.overlay) {
    copy.assign(pixels, pixels + static_cast<size_t>(w->pixels.width) * w->pixels.height);
    screen.overlay(copy, w->pixels.width, w->pixels.height);
    pixels = copy.data();
  }
  if (SDL_LockSurface(surface) != 0) return;
  // DIB pixels are 0x00RRGGBB words, SDL's XRGB8888.
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_XRGB8888, pixels, w->pixels.width * 4,
                    surface->format->format, surface->pixels, surface->pitch);
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(screen.sdl);
}

Screen* ScreenOfEvent(uint32_t windowId) {
  for (Screen& screen : sScreens)
    if (SDL_GetWindowID(screen.sdl) == windowId) return &screen;
  return nullptr;
}

// Closing on the screen asks the host window to close, through its queue,
// and takes the SDL window away at once.
void CloseScreen(Screen* screen) {
  if (Object* w = WindowOf(*screen)) PostMessageA(w->hwnd, WM_CLOSE, 0, 0);
  SDL_DestroyWindow(screen->sdl);
  sScreens.erase(sScreens.begin() + (screen - sScreens.data()));
}

void TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!event.key.repeat) TakeKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (int key = ButtonKey(event.button.button))
        StandInSetAsyncKey(key, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT: {
      Screen* screen = ScreenOfEvent(event.window.windowID);
      if (!screen) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        CloseScreen(screen);
      else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
        Present(*screen);
      else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        ReleaseEverything();
      break;
    }
    default:
      break;
  }
}

// Every shown window is asked to close, as by its close button, and leaves
// a screen that is no longer there.
void LoseScreen() {
  for (const Screen& screen : sScreens)
    if (Object* w = WindowOf(screen)) PostMessageA(w->hwnd, WM_CLOSE, 0, 0);
  sScreens.clear();
  ReleaseEverything();
}

void Pump() {
  // The loss may have come in any call to SDL since the last pump.
  if (!sLost.empty()) {
    if (!sScreens.empty()) LoseScreen();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (now - sLastPump < kPumpPeriod) return;
  sLastPump = now;
  SDL_Event event;
  while (sLost.empty() && SDL_PollEvent(&event)) TakeEvent(event);
  if (!sLost.empty()) {
    LoseScreen();
    return;
  }
  // Windows the script has freed leave the screen.
  for (size_t i = sScreens.size(); i-- > 0;) {
    if (WindowOf(sScreens[i])) continue;
    SDL_DestroyWindow(sScreens[i].sdl);
    sScreens.erase(sScreens.begin() + i);
  }
  if (now - sLastPresent < kPresentPeriod) return;
  sLastPresent = now;
  for (const Screen& screen : sScreens) Present(screen);
}

void TakeLoss(const std::string& reason) {
  if (sLost.empty()) sLost = reason;
}

// SDL falls back to drivers that show nothing when there is no display;
// those serve only when SDL_VIDEODRIVER asks for them by name.
bool ShowsNothing(const char* driver) {
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
    return false;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return !asked || std::strcmp(asked, driver) != 0;
}

constexpr char kNoDisplay[] = "no display: set DISPLAY or run under xvfb-run";

Screen* Shown(HostObject window) {
  for (Screen& screen : sScreens)
    if (screen.window == window) return &screen;
  return nullptr;
}

}  // namespace

bool ShowOnScreen(HostObject window, const std::string& title, std::string& error) {
  Object* w = FindKind(window, KindWindow, "ShowOnScreen");
  if (!w) {
    error = "not a window";
    return false;
  }
  if (Shown(window)) return true;
  if (!sLost.empty()) {
    error = "the screen was lost: " + sLost;
    return false;
  }
  // Signals end the process as they do headless.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    return false;
  }
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = kNoDisplay;
    return false;
  }
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     w->pixels.width, w->pixels.height, SDL_WINDOW_SHOWN);
  if (!sdl) {
    error = SDL_GetError();
    return false;
  }
  WatchXErrors(sdl, &TakeLoss);
  sScreens.push_back({window, sdl, nullptr});
  StandInSetInputSource(&Pump);
  Present(sScreens.back());
  return true;
}

bool ScreenLost(std::string& reason) {
  reason = sLost;
  return !sLost.empty();
}

bool ScreenPosition(HostObject window, int& x, int& y) {
  const Screen* screen = Shown(window);
  if (!screen) return false;
  SDL_GetWindowPosition(screen->sdl, &x, &y);
  return true;
}

void DrawOnScreen(HostObject window, ScreenOverlay overlay) {
  if (Screen* screen = Shown(window)) {
    screen->overlay = std::move(overlay);
    Present(*screen);
  }
}

}  // namespace host

#ifdef __SANITIZE_ADDRESS__
// SDL's desktop session bus keeps a buffer until the process ends, which
// LeakSanitizer would report as ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
