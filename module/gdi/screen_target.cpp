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
bool gUseScreenPixels = true;
bool gUseDibCopies = true;
#else
bool gUseScreenPixels = false;
bool gUseDibCopies = false;
#endif

}  // namespace

namespace {

// The part of r inside rows, cut as BitBlt cuts its source; empty when none.
ViewRect CutTo(const PixelRows& rows, const ViewRect& r) {
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.w, rows.width);
  const int64_t y1 = std::min<int64_t>(int64_t{r.y} + r.h, rows.height);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

// The copies of CopyRects from 32-bit pixels: each rectangle's rows go to
// the screen straight from memory with SetDIBitsToDevice, as a DIB of just
// those rows, so that the bitmap is selected into no context. Under Wine a
// call costs well under half a BitBlt's, and the two selections around the
// copies cost about as much as a BitBlt.
void CopyRowsOfMemory(DibBitmap* source, DibBitmap* from, const ViewRect* rects,
                      const ViewRect* shifts, size_t count, ScreenTarget* target, HDC gdc) {
  const PixelRows& rows = from->Rows;
  const intptr_t step = rows.step;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>((step < 0 ? -step : step) / 4);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  for (size_t k = 0; k < count; k++) {
    const ViewRect r = CutTo(rows, rects[k]);
    if (r.w == 0) continue;
    const int32_t dx = r.x + (shifts ? shifts[k].x : 0), dy = r.y + (shifts ? shifts[k].y : 0);
    if (from != source) CopyRowsTo32(source->Rows, r.x, r.y, r.w, r.h, rows, r.x, r.y);
    // The rows stored first: the top one of a top-down bitmap, else the
    // bottom one.
    info.bmiHeader.biHeight = step > 0 ? -r.h : r.h;
    const uint8_t* first = rows.top + (step > 0 ? r.y : r.y + r.h - 1) * step;
    SetDIBitsToDevice(gdc, target->Left + dx, target->Top + dy, r.w, r.h, r.x, 0, 0, r.h, first,
                      &info, DIB_RGB_COLORS);
  }
  // As after BitBlt: the rows are written again only once GDI has read them.
  GdiFlush();
}

// The copies of CopyToScreen and CopyRectsToScreen: rectangle k of the
// source goes to its place plus shift[k] (none without shifts).
void CopyRects(DibBitmap* source, const ViewRect* rects, const ViewRect* shifts, size_t count,
               ScreenTarget* target) {
  if (!source || !source->Pixels || !target || !target->Graphics || count == 0) return;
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
  if (gUseDibCopies && from->Rows.depth == 32) {
    CopyRowsOfMemory(source, from, rects, shifts, count, target, gdc);
    return;
  }
  HDC s = from->Select();
  if (!s) {
    OutputDebugStringA("srcDC is nil");
    // Nothing is kept that the copy could not use.
    delete source->ScreenPixels;
    source->ScreenPixels = nullptr;
    return;
  }
  for (size_t k = 0; k < count; k++) {
    const ViewRect& r = rects[k];
    const int32_t dx = r.x + (shifts ? shifts[k].x : 0), dy = r.y + (shifts ? shifts[k].y : 0);
    if (from != source) CopyRowsTo32(source->Rows, r.x, r.y, r.w, r.h, from->Rows, r.x, r.y);
    BitBlt(gdc, target->Left + dx, target->Top + dy, r.w, r.h, s, r.x, r.y, SRCCOPY);
  }
  from->Deselect();
  // What GDI reads is written again only once it has read it.
  GdiFlush();
}

}  // namespace

void BitmapFactory::CopyToScreen(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                 ScreenTarget* target, int32_t dx, int32_t dy) {
  const ViewRect rect = {sx, sy, w, h}, shift = {dx - sx, dy - sy, 0, 0};
  CopyRects(source, &rect, &shift, 1, target);
}

void BitmapFactory::CopyRectsToScreen(DibBitmap* source, const ViewRect* rects, size_t count,
                                      ScreenTarget* target) {
  CopyRects(source, rects, nullptr, count, target);
}

void UseScreenPixels(bool use) { gUseScreenPixels = use; }

void UseDibCopies(bool use) { gUseDibCopies = use; }
