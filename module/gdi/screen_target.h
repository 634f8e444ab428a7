// Where finished pixels leave the module: the control's graphics object and
// the control's place in it, fixed when the target is made.
#pragma once

#include <cstdint>

#include "module/binding/abi.h"

// A rectangle of a view, in its pixels.
struct ViewRect {
  int32_t x, y, w, h;
};

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
};

class ScreenTarget : public DrawTarget {
 public:
  ScreenTarget(int32_t left, int32_t top, int32_t width, int32_t height, HostObject graphics)
      : Left(left), Top(top), Width(width), Height(height), Graphics(graphics) {}
  ~ScreenTarget() override;

  const int32_t Left;
  const int32_t Top;
  const int32_t Width;
  const int32_t Height;
  const HostObject Graphics;  // one reference held
};

// Whether copies to the screen from bitmaps of other depths than 32 bits go
// through a 32-bit copy of their pixels converted in the module's memory:
// on Windows, whose GDI converts slowly on the way; not in the stand-in,
// which converts as fast. Tests try both.
void UseScreenPixels(bool use);

// Whether 32-bit pixels reach the screen with SetDIBitsToDevice straight
// from their memory instead of BitBlt from the bitmap selected into its
// context: on Windows, where each GDI call costs far more than its pixels;
// not in the stand-in, whose BitBlt is as fast. Tests try both.
void UseDibCopies(bool use);
