#include "module/gdi/screen_target.h"

#include <new>

#include "module/binding/host_functions.h"
#include "module/gdi/bitmap_factory.h"

ScreenTarget::~ScreenTarget() { QORAUnlockObject(Graphics); }

ScreenTarget* BitmapFactory::NewScreenTarget(HostObject control) {
  HostRect bounds = {};
  GetControlBounds(control, &bounds);
  HostObject graphics = QORAGetControlGraphics(control);
  const int32_t left = bounds.left, top = bounds.top;
  ScreenTarget* target = new (std::nothrow)
      ScreenTarget(left, top, bounds.right - left, bounds.bottom - top, graphics);
  if (!target) QORAUnlockObject(graphics);
  return target;
}

void BitmapFactory::CopyToScreen(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                 ScreenTarget* target, int32_t dx, int32_t dy) {
  if (!source || !source->Pixels || !target || !target->Graphics) return;
  // The host's context: not ours to release.
  HDC gdc = QORAGraphicsDC(target->Graphics);
  if (!gdc) return;
  HDC s = source->Select();
  if (!s) {
    OutputDebugStringA("srcDC is nil");
    return;
  }
  BitBlt(gdc, target->Left + dx, target->Top + dy, w, h, s, sx, sy, SRCCOPY);
  source->Deselect();
}
