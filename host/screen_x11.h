// X errors under the SDL screen. Xlib's own handlers end the process at the
// first error, with no word to the program; an X error here means a window
// gone from under it (destroyed by another client) or a server in trouble,
// and a broken connection a server gone or the program's client killed
// (xkill). Apart from SDL's headers, since Xlib's macros clash with the
// host's names.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace host {

// From now on an X error or a broken connection on the display of window,
// when it is an X11 window, is handed to lost with what happened, and the
// process goes on; after a broken connection the display answers nothing
// more.
void WatchXErrors(SDL_Window* window, void (*lost)(const std::string& reason));

}  // namespace host
