// Offscreen pixel buffers: device-independent bitmaps with an optional
// white-keyed transparency mask. Their pixels are worked on in their own
// memory (module/gdi/pixel_rows.h); GDI draws pictures into them and copies
// from them to the host's graphics.
#pragma once

#include <cstdint>
#include <vector>

#include "module/binding/abi.h"
#include "module/gdi/pixel_rows.h"
#include "platform/win32_api.h"

// A rectangle within a 128 x 128 cell, in the cell's own coordinates, kept
// as its left and top and the columns and rows of the cell past its right
// and bottom (128 - right, 128 - bottom), so that the union of two parts is
// their bytewise minimum and the part that holds nothing, all bytes 255, is
// the union's identity.
struct CellPart {
  uint8_t left, top, rightGap, bottomGap;
};

class OffscreenBitmap {
 public:
  OffscreenBitmap(int32_t width, int32_t height, int32_t depth)
      : Width(width), Height(height), Depth(depth) {}
  virtual ~OffscreenBitmap() = default;
  virtual void PaintTileByScript(void* handler, HostObject context, int32_t a, int32_t b, int16_t x,
                                 int16_t y) = 0;
  virtual void ScrollContents(int16_t dx, int16_t dy) = 0;
  virtual bool IsOpaqueAt(int16_t x, int16_t y) = 0;

  const int32_t Width;
  const int32_t Height;
  const int32_t Depth;
};

class DibBitmap : public OffscreenBitmap {
 public:
  DibBitmap(int32_t width, int32_t height, int32_t depth, bool hasMask);
  ~DibBitmap() override;
  void PaintTileByScript(void* handler, HostObject context, int32_t a, int32_t b, int16_t x,
                         int16_t y) override;
  void ScrollContents(int16_t dx, int16_t dy) override;
  bool IsOpaqueAt(int16_t x, int16_t y) override;

  // Makes Pixels at the bitmap's size and depth, with Rows on its memory;
  // Pixels stays null when the platform refuses.
  void MakePixels();
  // Whether the platform refused the pixels that the bitmap's size and depth
  // call for (no memory could be had).
  bool MissesPixels() const;
  // Releases Pixels and everything made from them: the bitmap stays, of its
  // size, without pixels.
  void DropPixels();

  // Pixels in the bitmap's own memory context, made on first use and kept
  // for the bitmap's life; null when the context cannot be made. Every
  // Select is undone by Deselect before script runs or the module returns,
  // so that between calls the bitmap sits in no context.
  HDC Select();
  void Deselect();

  HBITMAP Pixels = nullptr;
  uint8_t HasMask;
  HBITMAP Mask = nullptr;
  // The rows of Pixels in memory, which the copies work on. Whatever GDI
  // draws into a bitmap, and every copy of GDI's from it, is followed by
  // GdiFlush, so that the copies find GDI's pixels in memory and GDI finds
  // theirs. Where a mask was made the transparent pixels hold black, and
  // nothing writes such a bitmap afterwards.
  PixelRows Rows = {};
  // The mask's opacity as packed bits (module/gdi/opacity.h): pixel (x, y) is
  // bit x & 31 of word y * OpaqueStride + (x >> 5), least significant bit
  // first, 1 where opaque (the mask black); padding bits are 0. Null without
  // a mask, or when the bits could not be had.
  uint32_t* OpaqueBits = nullptr;
  int32_t OpaqueStride = 0;  // 32-bit words per row
  // A view's pixels at 32 bits on their way to the screen, of the view's
  // size (BitmapFactory::CopyToScreen); made on first use, owned.
  DibBitmap* ScreenPixels = nullptr;
  // A view that holds only what the tile buffer holds, restored from it
  // whole with no sprite drawn since: an erasure would change nothing.
  bool ShowsNoSprite = false;
  // Of a view: for each 128 x 128 cell of its surface's dirty grid, row by
  // row, the parts that changed since the cell last reached the screen, so
  // that only those are copied (module/engine/marking.h). Empty until the
  // first mark.
  std::vector<CellPart> ChangedParts;
  // Set while a composition restores the whole view in one copy: its
  // erasures and drawings then mark whole cells, cheaper than their parts
  // when they are that many, and the window gets the same pixels.
  bool MarksWholeCells = false;
  // The scroll at which a view's sprites were drawn, moved along with the
  // view by scrolls: erasures look for them there. When a script writes
  // the scroll itself, sprites drawn before may leave pixels that no
  // erasure reaches, and the view is no longer the tile buffer outside its
  // sprites' rectangles.
  int32_t DrawnScrollX = 0;
  int32_t DrawnScrollY = 0;
  bool HoldsStraySprites = false;
  // Of a view: the move of its contents by (-PendingMoveX, -PendingMoveY)
  // and the strips of the tile buffer it uncovers, which a scroll leaves
  // for the next write of the view. A composition that draws every sprite
  // in view again restores the whole view instead, in one copy instead of a
  // move and the erasures.
  bool MovePending = false;
  int32_t PendingMoveX = 0;
  int32_t PendingMoveY = 0;
  // How far the contents have moved, by ScrollContents and by the whole-tile
  // shifts that a long scroll counts without making them: a tile painted by
  // script goes back where its place went meanwhile.
  int64_t ShiftedX = 0;
  int64_t ShiftedY = 0;

 private:
  HDC Context = nullptr;
  HGDIOBJ Previous = nullptr;
};

// A position moved by a distance; one beyond 16 bits lies outside every
// bitmap.
inline int16_t MovedBy(int16_t position, int64_t distance) {
  const int64_t moved = position + distance;
  return static_cast<int16_t>(moved < INT16_MIN   ? INT16_MIN
                              : moved > INT16_MAX ? INT16_MAX
                                                  : moved);
}

// Bitmaps freed so far. While it stays the same, a pointer kept to a bitmap
// that a sprite still holds names the same bitmap, of the same size.
extern uint32_t BitmapsFreed;

// Reads a bitmap's mask through one device context for as long as it lives,
// so that a test of many pixels makes one context instead of one per pixel.
// It answers as IsOpaqueAt does: every pixel is opaque without a mask, or
// when the context cannot be made ("srcDC is nil"); a null bitmap makes a
// reader that holds nothing. Two readers must not hold the same bitmap, as
// a bitmap sits in one context at a time.
class MaskReader {
 public:
  explicit MaskReader(const DibBitmap* bitmap);
  ~MaskReader();
  MaskReader(const MaskReader&) = delete;
  MaskReader& operator=(const MaskReader&) = delete;
  bool IsOpaqueAt(int16_t x, int16_t y) const {
    return !Context || GetPixel(Context, x, y) != 0xFFFFFF;
  }

 private:
  HDC Context = nullptr;
  HGDIOBJ Previous = nullptr;
};

// Whether CreateDib makes a bitmap of that size and depth when memory can
// be had: 8, 16, 24 and 32 bits are served, at a width and height above 0.
bool ServesDib(int32_t width, int32_t height, int32_t depth);

// Device-independent bitmap of the given size, stored top-down, where
// ServesDib says so (8 bits with the 6 x 6 x 6 colour cube); null otherwise
// and when the platform refuses. bits, if given, receives the address of
// the first row.
HBITMAP CreateDib(int32_t width, int32_t height, int32_t depth, void** bits = nullptr);

// Copies with a raster operation between two platform bitmaps, through two
// memory device contexts made and deleted here. False when nothing could be
// copied (a null bitmap, a context that could not be made).
bool BlitBitmaps(HBITMAP source, int32_t sx, int32_t sy, int32_t w, int32_t h, HBITMAP destination,
                 int32_t dx, int32_t dy, DWORD rop);

// The module-wide 64 x 64 picture through which scripts paint tiles.
extern HostObject sTilePic;
extern int32_t TilePicDepth;
