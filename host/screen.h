// Host windows on a real screen. Natively an SDL2 window shows the host
// window's framebuffer, and its keys, mouse buttons and close button reach
// the stand-in as a desktop's input would: keys through the thread's message
// queue, so that GetKeyboardState advances as messages are taken. On Windows
// the host window itself becomes a visible top-level window that paints its
// framebuffer and takes the system's own keyboard and mouse.
//
// Either way the screen is kept drawn and fed by the messages the script
// pumps (the run loop takes one per pass), as a window on Windows is; closing
// it on the screen closes the window's controls, as the host's close does.
// Headless is the default: nothing is shown unless ShowOnScreen is called.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/binding/abi.h"

namespace host {

// Shows window, titled title, with a client area of its framebuffer's size.
// False, with the reason in error, when there is no screen to show it on:
// natively also when SDL would take a video driver that shows nothing
// (offscreen, dummy) unless SDL_VIDEODRIVER names it.
bool ShowOnScreen(HostObject window, const std::string& title, std::string& error);

// True once the screen has gone from under the windows shown on it (an X
// error, such as a window destroyed by another program, or the connection to
// the X server broken; on Windows a shown window destroyed by anything but
// its host window), with what happened in reason. The windows that were
// shown were asked to close, as by their close buttons, so that a run in
// them ends.
bool ScreenLost(std::string& reason);

// Where the framebuffer's top-left pixel is on the screen; false when the
// window is not shown.
bool ScreenPosition(HostObject window, int& x, int& y);

// Draws over what the screen shows of a window: each time it is drawn, the
// screen takes a copy of the framebuffer (0xRRGGBB words, rows top first,
// width x height), hands it to overlay and shows the copy; the framebuffer
// is left alone. An empty function shows the framebuffer as it is.
typedef std::function<void(std::vector<uint32_t>& pixels, int width, int height)> ScreenOverlay;
void DrawOnScreen(HostObject window, ScreenOverlay overlay);

}  // namespace host
