#include "module/gdi/offscreen_bitmap.h"

#include "module/binding/host_functions.h"

HostObject sTilePic = nullptr;
int32_t TilePicDepth = -1;

namespace {

// Tile paintings under way; above zero a handler is running inside one.
int sTilePaintsActive = 0;

struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

}  // namespace

bool ServesDib(int32_t width, int32_t height, int32_t depth) {
  // The platform would take a negative height as a bottom-up bitmap of
  // another size than the one recorded; an empty one it refuses anyway.
  return (depth == 8 || depth == 16 || depth == 24 || depth == 32) && width > 0 && height > 0;
}

HBITMAP CreateDib(int32_t width, int32_t height, int32_t depth, void** bits) {
  if (bits) *bits = nullptr;
  if (!ServesDib(width, height, depth)) return nullptr;
  DibInfo info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  info.header.biCompression = BI_RGB;
  if (depth == 8) {
    // 6 x 6 x 6 cube, red slowest; entries 216-255 stay black.
    for (int r = 0; r < 6; r++) {
      for (int g = 0; g < 6; g++) {
        for (int b = 0; b < 6; b++) {
          RGBQUAD& c = info.colours[36 * r + 6 * g + b];
          c.rgbRed = static_cast<BYTE>(51 * r);
          c.rgbGreen = static_cast<BYTE>(51 * g);
          c.rgbBlue = static_cast<BYTE>(51 * b);
        }
      }
    }
  }
  void* first = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                  &first, nullptr, 0);
  if (bits) *bits = first;
  return made;
}

bool BlitBitmaps(HBITMAP source, int32_t sx, int32_t sy, int32_t w, int32_t h, HBITMAP destination,
                 int32_t dx, int32_t dy, DWORD rop) {
  if (!source || !destination) return false;
  HDC src = CreateCompatibleDC(nullptr);
  if (!src) {
    OutputDebugStringA("srcDC is nil");
    return false;
  }
  HDC dest = CreateCompatibleDC(nullptr);
  if (!dest) {
    OutputDebugStringA("destDC is nil");
    DeleteDC(src);
    return false;
  }
  HGDIOBJ oldSrc = SelectObject(src, source);
  HGDIOBJ oldDest = SelectObject(dest, destination);
  BOOL copied = BitBlt(dest, dx, dy, w, h, src, sx, sy, rop);
  SelectObject(src, oldSrc);
  SelectObject(dest, oldDest);
  DeleteDC(src);
  DeleteDC(dest);
  return copied != 0;
}

uint32_t BitmapsFreed = 0;

DibBitmap::DibBitmap(int32_t width, int32_t height, int32_t depth, bool hasMask)
    : OffscreenBitmap(width, height, depth), HasMask(hasMask) {}

DibBitmap::~DibBitmap() {
  ++BitmapsFreed;
  DropPixels();
}

void DibBitmap::MakePixels() {
  void* bits = nullptr;
  // 24-bit colours are kept in 32-bit words: the copies move whole words,
  // the screen takes them as they are, and the same colours reach every
  // bitmap and picture that GDI converts them to.
  const int32_t storage = Depth == 24 ? 32 : Depth;
  Pixels = CreateDib(Width, Height, storage, &bits);
  if (Pixels && !bits) {
    // A bitmap is worked on in its memory; without that it has no pixels.
    DeleteObject(Pixels);
    Pixels = nullptr;
  }
  if (!Pixels) return;
  // Rows of DIB sections are padded to 32 bits.
  const intptr_t stride = (static_cast<intptr_t>(Width) * storage + 31) / 32 * 4;
  Rows = {static_cast<uint8_t*>(bits), stride, Width, Height, storage};
}

bool DibBitmap::MissesPixels() const { return !Pixels && ServesDib(Width, Height, Depth); }

void DibBitmap::DropPixels() {
  if (Context) DeleteDC(Context);
  Context = nullptr;
  if (Pixels) DeleteObject(Pixels);
  Pixels = nullptr;
  if (Mask) DeleteObject(Mask);
  Mask = nullptr;
  delete[] OpaqueBits;
  OpaqueBits = nullptr;
  OpaqueStride = 0;
  delete ScreenPixels;
  ScreenPixels = nullptr;
  Rows = {};
}

HDC DibBitmap::Select() {
  if (!Pixels) return nullptr;
  if (!Context) Context = CreateCompatibleDC(nullptr);
  if (!Context) return nullptr;
  Previous = SelectObject(Context, Pixels);
  return Context;
}

void DibBitmap::Deselect() { SelectObject(Context, Previous); }

void DibBitmap::PaintTileByScript(void* handler, HostObject context, int32_t a, int32_t b,
                                  int16_t x, int16_t y) {
  if (!handler || !Pixels) return;
  // A handler that paints another tile while this one is in sTilePic gets a
  // picture of its own: sTilePic is never replaced under a running handler
  // and neither tile takes the other's pixels.
  const bool nested = sTilePaintsActive > 0;
  HostObject picture;
  if (nested) {
    picture = newPicture(64, 64, Depth);
  } else {
    if (!sTilePic || TilePicDepth != Depth) {
      if (sTilePic) QORAUnlockObject(sTilePic);
      sTilePic = newPicture(64, 64, Depth);
      TilePicDepth = Depth;
    }
    picture = sTilePic;
  }
  if (!picture) {
    OutputDebugStringA("new sTilePic is nil\n");
    return;
  }
  HostObject g = pluginPictureGraphicsGetter(picture);
  if (!g) OutputDebugStringA("g is nil\n");
  // With g the handler paints whatever else is missing: without the host's
  // context the picture lacks the tile's present pixels, without ours the
  // painting does not reach the tile.
  if (g) {
    HDC gdc = QORAGraphicsDC(g);
    HDC s = Select();
    if (!s) OutputDebugStringA("selfDC is nil\n");
    if (s && gdc) BitBlt(gdc, 0, 0, 64, 64, s, x, y, SRCCOPY);
    // Pixels leaves the context while script runs, so that whatever the
    // handler does to this bitmap (scroll it, paint another of its tiles)
    // finds it in no context.
    if (s) Deselect();
    const int64_t shiftedX = ShiftedX, shiftedY = ShiftedY;
    sTilePaintsActive++;
    reinterpret_cast<PaintTileHandler>(handler)(context, g, a, b);
    sTilePaintsActive--;
    QORAUnlockObject(g);
    // A handler that scrolled the surface has moved the tile.
    x = MovedBy(x, ShiftedX - shiftedX);
    y = MovedBy(y, ShiftedY - shiftedY);
    if (s) {
      HostRect rect = {y, x, static_cast<int16_t>(y + 64), static_cast<int16_t>(x + 64)};
      drawPicturePrimitive(Select(), picture, &rect, 0);
      Deselect();
      // The host's drawing is in memory before the copies read the tile.
      GdiFlush();
      ClearUnusedBytes(Rows, x, y, 64, 64);
    }
  }
  if (nested) QORAUnlockObject(picture);
}

void DibBitmap::ScrollContents(int16_t dx, int16_t dy) {
  ShiftedX += dx;
  ShiftedY += dy;
  if ((dx == 0 && dy == 0) || !Pixels) return;
  int16_t width = static_cast<int16_t>(Width);
  int16_t height = static_cast<int16_t>(Height);
  int16_t dLeft = 0, dTop = 0, dRight = width, dBottom = height;
  int16_t sLeft = 0, sTop = 0;
  if (dx < 0) {
    dRight = static_cast<int16_t>(dRight + dx);
    sLeft = static_cast<int16_t>(-dx);
  } else {
    dLeft = dx;
  }
  if (dy < 0) {
    dBottom = static_cast<int16_t>(dBottom + dy);
    sTop = static_cast<int16_t>(-dy);
  } else {
    dTop = dy;
  }
  int16_t w = static_cast<int16_t>(dRight - dLeft);
  int16_t h = static_cast<int16_t>(dBottom - dTop);
  // A distance of the whole size or more moves nothing into the bitmap.
  if (w <= 0 || h <= 0) return;
  CopyRows(Rows, sLeft, sTop, w, h, Rows, dLeft, dTop);
}

bool DibBitmap::IsOpaqueAt(int16_t x, int16_t y) {
  if (!Mask) return true;
  if (OpaqueBits) {
    // Outside the mask GetPixel gives CLR_INVALID, which is not white.
    if (x < 0 || y < 0 || x >= Width || y >= Height) return true;
    return OpaqueBits[y * OpaqueStride + (x >> 5)] >> (x & 31) & 1;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    // An unread mask counts as opaque, as a bitmap without one does.
    OutputDebugStringA("srcDC is nil");
    return true;
  }
  HGDIOBJ old = SelectObject(dc, Mask);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c != 0xFFFFFF;
}

MaskReader::MaskReader(const DibBitmap* bitmap) {
  if (!bitmap || !bitmap->Mask) return;
  Context = CreateCompatibleDC(nullptr);
  if (!Context) {
    OutputDebugStringA("srcDC is nil");
    return;
  }
  Previous = SelectObject(Context, bitmap->Mask);
}

MaskReader::~MaskReader() {
  if (!Context) return;
  SelectObject(Context, Previous);
  DeleteDC(Context);
}
