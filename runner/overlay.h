// The overlay: what the engine copied to the screen in one frame, drawn over
// a copy of the window's framebuffer, for the image files and the window.
#pragma once

#include <cstdint>
#include <vector>

#include "host/watch.h"

struct OverlayFrame {
  int viewX, viewY, viewWidth, viewHeight;  // the surface, in window coordinates
  std::vector<host::ScreenCopy> copies;     // the frame's copies onto the window
  double frameMs;                           // the frame step's wall time
};

// Outlines every copy of the frame and writes the frame time in
// milliseconds at the bottom left of the view, into pixels (0xRRGGBB, rows
// top first, width x height: the window's framebuffer as ReadFramebuffer
// gives it). Everything is cut to the view.
void DrawOverlay(std::vector<uint32_t>& pixels, int width, int height, const OverlayFrame& frame);
