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

namespace {

#ifdef _WIN32
bool gUseScreenPixels = true;
#else
bool gUseScreenPixels = false;
#endif

}  // namespace

void BitmapFactory::CopyToScreen(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                 ScreenTarget* target, int32_t dx, int32_t dy) {
  if (!source || !source->Pixels || !target || !target->Graphics) return;
  // The host's context: not ours to release.
  HDC gdc = QORAGraphicsDC(target->Graphics);
  if (!gdc) return;
  // On Windows pixels of other depths reach the screen through a 32-bit
  // copy of the view converted here: GDI's own conversion on the way (as
  // Wine does it) costs 25 times a copy of 32-bit pixels, 1.1 ms for a
  // 640 x 480 view. From 32 bits GDI converts to any depth what it would
  // have converted from the source's, as nothing is lost on the way. The
  // copy has the view's size, so that the screen gets the same BitBlt as
  // from the view itself. Without memory for it the pixels go as they are.
  if (gUseScreenPixels && source->Rows.depth != 32 && !source->ScreenPixels) {
    DibBitmap* pixels = new (std::nothrow) DibBitmap(source->Width, source->Height, 32, false);
    if (pixels) pixels->MakePixels();
    if (pixels && !pixels->Pixels) {
      delete pixels;
      pixels = nullptr;
    }
    source->ScreenPixels = pixels;
  }
  DibBitmap* from = gUseScreenPixels && source->ScreenPixels ? source->ScreenPixels : source;
  HDC s = from->Select();
  if (!s) {
    OutputDebugStringA("srcDC is nil");
    // Nothing is kept that the copy could not use.
    delete source->ScreenPixels;
    source->ScreenPixels = nullptr;
    return;
  }
  if (from != source) CopyRowsTo32(source->Rows, sx, sy, w, h, from->Rows, sx, sy);
  BitBlt(gdc, target->Left + dx, target->Top + dy, w, h, s, sx, sy, SRCCOPY);
  from->Deselect();
  // What GDI reads is written again only once it has read it.
  GdiFlush();
}

void UseScreenPixels(bool use) { gUseScreenPixels = use; }
