#include "module/gdi/bitmap_factory.h"

#include <new>

#include "module/binding/host_functions.h"
#include "module/gdi/opacity.h"

namespace {

// Entries of the 8-bit colour cube. Raster operations work on entries at
// 8 bits, and a monochrome bitmap arrives there as white's entry and
// black's, so an AND with it would clear bits 3 and 5 of other entries.
constexpr uint8_t kWhiteEntry = 215;
constexpr uint8_t kBlackEntry = 0;
constexpr uint8_t kAllBits = 255;

// Builds the white-keyed mask: Mask white where Pixels is white, and those
// pixels turned black so that they add nothing when ORed in. Any failure
// leaves no mask, so the bitmap is copied plainly with its white kept.
void MakeMask(DibBitmap& bitmap) {
  const int32_t w = bitmap.Width, h = bitmap.Height;
  if (bitmap.Depth == 8) {
    // White is one entry there: it becomes black's, and every other entry
    // stays as the picture was drawn.
    bitmap.Mask = CreateBitmap(w, h, 1, 1, nullptr);
    if (bitmap.Mask && !BlitBitmaps(bitmap.Pixels, 0, 0, w, h, bitmap.Mask, 0, 0, SRCCOPY)) {
      DeleteObject(bitmap.Mask);
      bitmap.Mask = nullptr;
    }
    GdiFlush();
    if (bitmap.Mask) ReplaceEntry(bitmap.Rows, kWhiteEntry, kBlackEntry);
    return;
  }
  HBITMAP t = CreateBitmap(w, h, 1, 1, nullptr);
  bool made = t && BlitBitmaps(bitmap.Pixels, 0, 0, w, h, t, 0, 0, NOTSRCCOPY);
  bitmap.Mask = made ? CreateBitmap(w, h, 1, 1, nullptr) : nullptr;
  made = bitmap.Mask && BlitBitmaps(bitmap.Pixels, 0, 0, w, h, bitmap.Mask, 0, 0, SRCCOPY) &&
         BlitBitmaps(t, 0, 0, w, h, bitmap.Pixels, 0, 0, SRCAND);
  if (!made && bitmap.Mask) {
    DeleteObject(bitmap.Mask);
    bitmap.Mask = nullptr;
  }
  if (t) DeleteObject(t);
  GdiFlush();
}

// The mask of a bitmap as 8-bit entries of the cube's table, 255 where
// transparent and 0 where opaque: ANDed onto an 8-bit destination it keeps
// the entries under transparent pixels whole. Null when it cannot be made.
HBITMAP MaskEntries(const DibBitmap& source) {
  void* bits = nullptr;
  HBITMAP entries = CreateDib(source.Width, source.Height, 8, &bits);
  if (!entries) return nullptr;
  // GDI gives the mask's white as white's entry and its black as black's.
  if (!bits ||
      !BlitBitmaps(source.Mask, 0, 0, source.Width, source.Height, entries, 0, 0, SRCCOPY)) {
    DeleteObject(entries);
    return nullptr;
  }
  GdiFlush();
  const intptr_t stride = (static_cast<intptr_t>(source.Width) + 3) / 4 * 4;
  ReplaceEntry({static_cast<uint8_t*>(bits), stride, source.Width, source.Height, 8}, kWhiteEntry,
               kAllBits);
  return entries;
}

// Remainder of truncating division, moved into 0 ... divisor - 1.
int16_t Wrap(int16_t value, int16_t divisor) {
  int16_t r = static_cast<int16_t>(value % divisor);
  return r < 0 ? static_cast<int16_t>(r + divisor) : r;
}

}  // namespace

DibBitmap* BitmapFactory::NewBitmapFromPicture(HostObject picture, int16_t depth, bool withMask) {
  // A host without descriptions leaves these zeros: a 0 x 0 bitmap.
  PictureDescription description = {};
  lockPictureDescription(picture, &description);
  // The 16-bit arithmetic of copies, scrolls and collision tests cannot
  // place a bitmap of 32768 pixels or more in a direction: such a picture
  // gets none, and nothing is allocated for it.
  const bool fits = description.Width() < 32768 && description.Height() < 32768;
  DibBitmap* bitmap = fits ? new (std::nothrow) DibBitmap(description.Width(), description.Height(),
                                                          depth, withMask)
                           : nullptr;
  if (!bitmap) {
    unlockPictureDescription(picture);
    return nullptr;
  }
  bitmap->MakePixels();
  if (bitmap->MissesPixels()) {
    // No memory for the pixels: no bitmap either, as past the size limit. A
    // bitmap without pixels would show nothing yet count as opaque all over
    // in the collision test.
    delete bitmap;
    unlockPictureDescription(picture);
    return nullptr;
  }
  if (bitmap->Pixels) {
    // A context only for the drawing: afterwards the bitmap is only read, in
    // its memory.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
      HGDIOBJ old = SelectObject(dc, bitmap->Pixels);
      HostRect rect = {0, 0, static_cast<int16_t>(bitmap->Height),
                       static_cast<int16_t>(bitmap->Width)};
      drawPicturePrimitive(dc, picture, &rect, 0);
      SelectObject(dc, old);
      DeleteDC(dc);
      GdiFlush();
      // Whatever the picture holds in the top byte of 32-bit pixels stays
      // out: the view keeps it clear, as the screen has it.
      ClearUnusedBytes(bitmap->Rows, 0, 0, bitmap->Width, bitmap->Height);
      if (withMask) MakeMask(*bitmap);
      MakeOpacity(*bitmap);
    } else {
      OutputDebugStringA("destDC is nil");
    }
  }
  unlockPictureDescription(picture);
  return bitmap;
}

void BitmapFactory::KeepPixelsOfBoth(DibBitmap* a, DibBitmap* b) {
  const bool missing = !a || !b || a->MissesPixels() || b->MissesPixels();
  if (!missing) return;
  if (a) a->DropPixels();
  if (b) b->DropPixels();
}

DibBitmap* BitmapFactory::NewBlankBitmap(int16_t width, int16_t height, int16_t depth) {
  // Blank bitmaps are at most 24 bits deep, also at the surface depth 32.
  DibBitmap* bitmap = new (std::nothrow) DibBitmap(width, height, depth > 24 ? 24 : depth, false);
  if (bitmap) bitmap->MakePixels();
  return bitmap;
}

// Not inlined where CopyMaskedInside is, whose common case would then pay
// for this one's frame.
__attribute__((noinline)) void BitmapFactory::CopyMasked(DibBitmap* source, int32_t sx, int32_t sy,
                                                         int32_t w, int32_t h,
                                                         DibBitmap* destination, int32_t dx,
                                                         int32_t dy) {
  if (!source || !destination || !source->Pixels || !destination->Pixels) return;
  // HasMask without a Mask means the mask could not be made: copy plainly.
  if (CopiesInMemory(source->Rows.depth, destination->Rows.depth) &&
      (!source->Mask || source->OpaqueBits)) {
    if (source->Mask) {
      CopyRowsMasked(source->Rows, {source->OpaqueBits, source->OpaqueStride}, sx, sy, w, h,
                     destination->Rows, dx, dy);
    } else {
      CopyRows(source->Rows, sx, sy, w, h, destination->Rows, dx, dy);
    }
    return;
  }
  // Between other depths (a sprite's bitmap made before a change of the
  // surface's depth) GDI converts.
  if (source->Mask) {
    // Without memory for the entries the monochrome mask still gives the
    // shape, though it changes the colours under transparent pixels.
    HBITMAP entries = destination->Rows.depth == 8 ? MaskEntries(*source) : nullptr;
    BlitBitmaps(entries ? entries : source->Mask, sx, sy, w, h, destination->Pixels, dx, dy,
                SRCAND);
    BlitBitmaps(source->Pixels, sx, sy, w, h, destination->Pixels, dx, dy, SRCPAINT);
    if (entries) DeleteObject(entries);
  } else {
    BlitBitmaps(source->Pixels, sx, sy, w, h, destination->Pixels, dx, dy, SRCCOPY);
  }
  GdiFlush();
}

void BitmapFactory::FillTiled(DibBitmap* source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                              DibBitmap* destination, int16_t dx, int16_t dy) {
  if (!source || !destination || !source->Pixels || !destination->Pixels) return;
  const int16_t W = static_cast<int16_t>(source->Width);
  const int16_t H = static_cast<int16_t>(source->Height);
  // A negative size would never advance the loops.
  if (W <= 0 || H <= 0) return;
  const int16_t right = static_cast<int16_t>(dx + w);
  const int16_t bottom = static_cast<int16_t>(dy + h);
  const int16_t col0 = Wrap(sx, W);
  int16_t row = Wrap(sy, H);
  if (CopiesInMemory(source->Rows.depth, destination->Rows.depth) &&
      (!source->Mask || source->OpaqueBits)) {
    if (right <= dx || bottom <= dy) return;
    const OpacityBits opacity = {source->OpaqueBits, source->OpaqueStride};
    FillRowsTiled(source->Rows, source->Mask ? &opacity : nullptr, col0, row, right - dx,
                  bottom - dy, destination->Rows, dx, dy);
    return;
  }
  // Piece by piece through GDI between other depths, row band by row band
  // from the top, and within a band from left to right.
  int16_t y = dy;
  while (y < bottom) {
    const int16_t bh = static_cast<int16_t>(H - row < bottom - y ? H - row : bottom - y);
    int16_t col = col0;
    int16_t x = dx;
    while (x < right) {
      const int16_t bw = static_cast<int16_t>(W - col < right - x ? W - col : right - x);
      CopyMasked(source, col, row, bw, bh, destination, x, y);
      x = static_cast<int16_t>(x + bw);
      col = 0;
    }
    y = static_cast<int16_t>(y + bh);
    row = 0;
  }
}
