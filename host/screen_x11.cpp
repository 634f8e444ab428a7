// X errors under the SDL screen (screen_x11.h).
#include "host/screen_x11.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace host {
namespace {

void (*sLost)(const std::string& reason) = nullptr;

int TakeError(Display* display, XErrorEvent* error) {
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  if (sLost) sLost(std::string("X error: ") + text);
  return 0;
}

int TakeConnectionLoss(Display*) {
  if (sLost) sLost("the connection to the X server was broken");
  return 0;
}

// Called instead of exit() once the connection is broken.
void GoOn(Display*, void*) {}

}  // namespace

void WatchXErrors(SDL_Window* window, void (*lost)(const std::string& reason)) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  sLost = lost;
  XSetErrorHandler(&TakeError);
  XSetIOErrorHandler(&TakeConnectionLoss);
  XSetIOErrorExitHandler(info.info.x11.display, &GoOn, nullptr);
}

}  // namespace host
