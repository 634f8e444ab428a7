#include "module/gdi/screen_target.h"

#include <algorithm>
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
bool gUseBand = true;
#else
bool gUseBand = false;
#endif

// The rows that a copy through the band takes at a time: a cell's height.
constexpr int32_t kBandRows = 128;

// Cuts [at, at + size) to [0, limit), moving other along with at.
void CutSide(int64_t& at, int64_t& size, int64_t& other, int64_t limit) {
  if (at < 0) {
    other -= at;
    size += at;
    at = 0;
  }
  if (size > limit - at) size = limit - at;
}

}  // namespace

void BitmapFactory::CopyToScreen(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                 ScreenTarget* target, int32_t dx, int32_t dy) {
  if (!source || !source->Pixels || !target || !target->Graphics) return;
  // The host's context: not ours to release.
  HDC gdc = QORAGraphicsDC(target->Graphics);
  if (!gdc) return;
  // On Windows pixels of other depths reach the screen through a band of
  // 32-bit rows converted here: GDI's own conversion on the way (as Wine
  // does it) costs 25 times a copy of 32-bit rows, 1.1 ms for a 640 x 480
  // view. From 32 bits GDI converts to any depth what it would have
  // converted from the source's, as nothing is lost on the way. Without
  // memory for the band the pixels go as they are.
  if (gUseBand && source->Depth != 32 && !source->ScreenBand) {
    DibBitmap* band = new (std::nothrow) DibBitmap(source->Width, kBandRows, 32, false);
    if (band) band->MakePixels();
    if (band && !band->Pixels) {
      delete band;
      band = nullptr;
    }
    source->ScreenBand = band;
  }
  DibBitmap* from = gUseBand && source->ScreenBand ? source->ScreenBand : source;
  HDC s = from->Select();
  if (!s) {
    OutputDebugStringA("srcDC is nil");
    // Nothing is kept that the copy could not use.
    delete source->ScreenBand;
    source->ScreenBand = nullptr;
    return;
  }
  if (from == source) {
    BitBlt(gdc, target->Left + dx, target->Top + dy, w, h, s, sx, sy, SRCCOPY);
  } else {
    // Cut to the source as BitBlt cuts it; GDI cuts to the screen.
    int64_t x = sx, y = sy, cw = w, ch = h, tx = dx, ty = dy;
    CutSide(x, cw, tx, source->Width);
    CutSide(y, ch, ty, source->Height);
    for (int64_t done = 0; cw > 0 && done < ch; done += kBandRows) {
      const int32_t rows = static_cast<int32_t>(std::min<int64_t>(kBandRows, ch - done));
      CopyRowsTo32(source->Rows, static_cast<int32_t>(x), static_cast<int32_t>(y + done),
                   static_cast<int32_t>(cw), rows, from->Rows);
      BitBlt(gdc, static_cast<int32_t>(target->Left + tx),
             static_cast<int32_t>(target->Top + ty + done), static_cast<int32_t>(cw), rows, s, 0, 0,
             SRCCOPY);
      // The band is written again only once GDI has read it.
      GdiFlush();
    }
  }
  from->Deselect();
  // Nor is the source written before GDI has read it.
  GdiFlush();
}

void UseScreenBand(bool use) { gUseBand = use; }
