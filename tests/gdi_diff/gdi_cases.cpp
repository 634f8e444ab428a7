// Runs one table of GDI operations and prints, for each, its name and the
// CRC-32 of the resulting pixels. Built for both targets, so that the
// stand-in's results can be compared with Windows GDI (Wine) case by case.
// A case where Wine departs from the documented behaviour says so after a
// '#' on its line; compare.sh then reports it without failing.
//
// The module's own pixel loops (copies, masked copies, tiled fills and
// scrolls in a bitmap's memory) run here beside the GDI operations that
// they stand for, on twin bitmaps: each such case prints the CRC of the
// loops' result, and where that differs from GDI's result in the same run
// it says so and the program fails.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module/gdi/pixel_rows.h"
#include "platform/win32_api.h"
#include "tests/platform/test_bitmap.h"

namespace {

uint32_t Crc32(const uint8_t* bytes, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void FillPattern(uint8_t* bytes, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
}

std::vector<RGBQUAD> Cube(bool reversed) {
  std::vector<RGBQUAD> colours(256, RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < 216; ++i) {
    RGBQUAD& c = colours[reversed ? 255 - i : i];
    c.rgbRed = static_cast<BYTE>(51 * (i / 36));
    c.rgbGreen = static_cast<BYTE>(51 * (i / 6 % 6));
    c.rgbBlue = static_cast<BYTE>(51 * (i % 6));
  }
  return colours;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  FillPattern(bytes.data(), n, seed);
  return bytes;
}

// A bitmap in its own memory context, filled with a pattern. bpp 1 is a
// monochrome bitmap, whose pixels are read with GetPixel; the others are DIB
// sections read by bytes.
struct Bitmap : TestBitmap {
  Bitmap(int w, int h, int depth, uint32_t seed, bool bottomUp = false, bool reversed = false)
      : TestBitmap(w, h, depth, !bottomUp, 0, Cube(reversed),
                   Pattern(static_cast<size_t>((w + 15) / 16 * 2 * h), seed).data()),
        bottomUp(bottomUp),
        width(w),
        height(h),
        bpp(depth) {
    if (bits) FillPattern(bits, Bytes(), seed);
  }

  size_t Bytes() const { return static_cast<size_t>((width * bpp + 31) / 32 * 4) * height; }

  uint32_t Crc() const {
    if (bpp != 1) return bits ? Crc32(bits, Bytes()) : 0;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y) == RGB(255, 255, 255));
    }
    return Crc32(pixels.data(), pixels.size());
  }

  // Paints every pixel with one of a few colours chosen by a pattern.
  void PaintFrom(const COLORREF* colours, int count, uint32_t seed) {
    std::vector<uint8_t> choice(width * height);
    FillPattern(choice.data(), choice.size(), seed);
    for (int i = 0; i < width * height; ++i) {
      SetPixel(dc, i % width, i / width, colours[choice[i] % count]);
    }
  }

  // The rows as the module's loops see them.
  PixelRows Rows() const {
    const intptr_t stride = (width * bpp + 31) / 32 * 4;
    return {bottomUp ? bits + (height - 1) * stride : bits, bottomUp ? -stride : stride, width,
            height, bpp};
  }

  bool bottomUp;
  int width, height, bpp;
};

struct Rop {
  DWORD code;
  const char* name;
};
const Rop kRops[] = {{SRCCOPY, "srccopy"},   {NOTSRCCOPY, "notsrccopy"}, {SRCAND, "srcand"},
                     {SRCPAINT, "srcpaint"}, {BLACKNESS, "blackness"},   {WHITENESS, "whiteness"}};
const Rop* const kSourceRops = kRops;  // the first four read a source
const int kSourceRopCount = 4;
const int kDepths[] = {8, 16, 24, 32};

void Print(const std::string& name, uint32_t crc, const char* departs = nullptr) {
  if (departs) {
    std::printf("%s %08x # %s\n", name.c_str(), static_cast<unsigned>(crc), departs);
  } else {
    std::printf("%s %08x\n", name.c_str(), static_cast<unsigned>(crc));
  }
}

std::string Name(const char* kind, int a, const char* b, int c = 0) {
  std::string name = std::string(kind) + "-" + std::to_string(a) + "-" + b;
  if (c) name += "-" + std::to_string(c);
  return name;
}

void SameFormat() {
  for (int bpp : {1, 8, 16, 24, 32}) {
    for (bool bottomUp : {false, true}) {
      if (bpp == 1 && bottomUp) continue;
      for (const Rop& rop : kRops) {
        Bitmap source(45, 7, bpp, 1, bottomUp), dest(45, 7, bpp, 2, bottomUp);
        BitBlt(dest.dc, 5, 1, 37, 5, source.dc, 2, 2, rop.code);
        Print(Name(bottomUp ? "rop-up" : "rop", bpp, rop.name), dest.Crc());
      }
    }
  }
}

void ColourToMono() {
  const COLORREF colours[] = {RGB(255, 255, 255), RGB(250, 250, 250), RGB(0, 0, 0),
                              RGB(200, 30, 30)};
  for (int bpp : kDepths) {
    for (int background = 0; background < 4; background += 3) {
      for (int r = 0; r < kSourceRopCount; ++r) {
        Bitmap source(45, 7, bpp, 3), dest(45, 7, 1, 4);
        source.PaintFrom(colours, 4, 5);
        SetBkColor(source.dc, colours[background]);
        BitBlt(dest.dc, 3, 1, 39, 5, source.dc, 1, 1, kSourceRops[r].code);
        Print(Name("tomono", bpp, kSourceRops[r].name, background + 1), dest.Crc());
      }
    }
    // Stored values as they come, unused bits included, against white.
    Bitmap source(45, 7, bpp, 6), dest(45, 7, 1, 4);
    BitBlt(dest.dc, 0, 0, 45, 7, source.dc, 0, 0, SRCCOPY);
    Print(Name("tomono-raw", bpp, "srccopy"), dest.Crc());
  }
}

void MonoToColour() {
  for (int bpp : kDepths) {
    for (int colours = 0; colours < 2; ++colours) {
      for (int r = 0; r < kSourceRopCount; ++r) {
        Bitmap source(45, 7, 1, 7), dest(45, 7, bpp, 8);
        if (colours) {
          SetBkColor(dest.dc, RGB(250, 9, 7));
          SetTextColor(dest.dc, RGB(1, 2, 3));
          SetBkColor(source.dc, RGB(0, 0, 0));  // plays no part
        }
        BitBlt(dest.dc, 4, 2, 38, 5, source.dc, 2, 0, kSourceRops[r].code);
        Print(Name("frommono", bpp, kSourceRops[r].name, colours + 1), dest.Crc());
      }
    }
  }
}

void ColourToColour() {
  for (int from : kDepths) {
    for (int to : kDepths) {
      if (from == to) continue;
      for (int r = 0; r < kSourceRopCount; ++r) {
        Bitmap source(45, 7, from, 9), dest(45, 7, to, 10);
        BitBlt(dest.dc, 6, 0, 36, 7, source.dc, 0, 0, kSourceRops[r].code);
        Print(Name("convert", from, (std::to_string(to) + "-" + kSourceRops[r].name).c_str()),
              dest.Crc());
      }
    }
  }
  // Between 8-bit bitmaps whose colour tables differ, indices go through colours.
  for (int r = 0; r < kSourceRopCount; ++r) {
    Bitmap source(45, 7, 8, 11, false, true), dest(45, 7, 8, 12);
    BitBlt(dest.dc, 6, 0, 36, 7, source.dc, 0, 0, kSourceRops[r].code);
    Print(Name("convert-table", 8, kSourceRops[r].name), dest.Crc());
  }
}

void Clipping() {
  struct Rect {
    int x, y, w, h, sx, sy;
  };
  const Rect rects[] = {
      {-3, -2, 30, 20, 0, 0}, {2, 3, 30, 20, -4, -1}, {20, 8, 10, 10, 0, 0}, {0, 0, 10, 10, 15, 7},
      {-5, 0, 10, 5, -5, 0},  {0, 0, 0, 5, 0, 0},     {0, 0, 5, 0, 0, 0},    {30, 0, 5, 5, 0, 0},
      {0, 0, 5, 5, 25, 0},    {7, 1, 13, 9, 6, 0},
  };
  for (int bpp : {1, 8, 24}) {
    int i = 0;
    for (const Rect& r : rects) {
      Bitmap source(20, 10, bpp, 13), dest(24, 12, bpp, 14);
      BitBlt(dest.dc, r.x, r.y, r.w, r.h, source.dc, r.sx, r.sy, SRCCOPY);
      Print(Name("clip", bpp, "srccopy", ++i), dest.Crc());
    }
  }
}

void Overlap() {
  const int shifts[][2] = {{1, 1}, {-1, -1}, {9, 0}, {-9, 0}, {0, 2}, {3, -2}, {-16, 1}};
  const DWORD rops[] = {SRCCOPY, NOTSRCCOPY, SRCAND};
  for (int bpp : {1, 8, 24, 32}) {
    for (DWORD rop : rops) {
      int i = 0;
      for (const auto& shift : shifts) {
        Bitmap b(40, 12, bpp, 15);
        BitBlt(b.dc, 8 + shift[0], 3 + shift[1], 20, 6, b.dc, 8, 3, rop);
        const bool wineBug = bpp == 1 && shift[0] > 0;
        Print(Name("overlap", bpp,
                   rop == SRCCOPY  ? "srccopy"
                   : rop == SRCAND ? "srcand"
                                   : "not",
                   ++i),
              b.Crc(),
              wineBug ? "Wine's in-place monochrome copy writes past the rectangle's right edge"
                      : nullptr);
      }
    }
  }
}

void Pixels() {
  // Every colour of a coarse grid set and read back at each depth.
  for (int bpp : {1, 8, 16, 24, 32}) {
    Bitmap b(36, 36, bpp, 16);
    uint32_t readBack = 0;
    for (int i = 0; i < 36 * 36; ++i) {
      const COLORREF colour = RGB(i % 11 * 25, i / 11 % 11 * 25, i / 121 * 23);
      COLORREF stored = SetPixel(b.dc, i % 36, i / 36, colour);
      COLORREF read = GetPixel(b.dc, i % 36, i / 36);
      uint8_t both[8];
      std::memcpy(both, &stored, 4);
      std::memcpy(both + 4, &read, 4);
      readBack = Crc32(both, 8, readBack);
    }
    Print(Name("pixels", bpp, "set"), b.Crc());
    Print(Name("pixels", bpp, "read"), readBack);
  }
}

void Fills() {
  // (25, 77, 178) is nearest to (0, 102, 153) but lies in the 5-5-5 cell
  // whose middle is nearest to (51, 51, 204).
  const COLORREF colours[] = {RGB(60, 110, 160), RGB(255, 255, 255), RGB(0, 0, 0), RGB(254, 1, 128),
                              RGB(25, 77, 178)};
  const RECT rects[] = {{-4, -4, 10, 3}, {5, 2, 40, 6}, {0, 0, 45, 7}};
  for (int bpp : {1, 8, 16, 24, 32}) {
    int i = 0;
    for (COLORREF colour : colours) {
      // Wine dithers brushes of other colours on monochrome bitmaps.
      if (bpp == 1 && colour != RGB(255, 255, 255) && colour != RGB(0, 0, 0)) continue;
      HBRUSH brush = CreateSolidBrush(colour);
      Bitmap b(45, 7, bpp, 17);
      for (const RECT& rect : rects) {
        if (rect.left == 0 && colour != RGB(0, 0, 0)) continue;
        FillRect(b.dc, &rect, brush);
      }
      Print(Name("fill", bpp, "brush", ++i), b.Crc());
      DeleteObject(brush);
    }
  }
}

// Copies and fills whose positions and sizes reach the ends of 32 bits: the
// rectangle is cut to the bitmaps, as for any other.
void Edges() {
  const int kMin = INT_MIN, kMax = INT_MAX;
  struct Rect {
    int x, y, w, h, sx, sy;
  };
  const Rect copies[] = {
      {kMin, 0, kMax, 7, 0, 0},     {kMin + 1, 0, kMax, 7, kMin + 1, 0},
      {0, 0, kMax, kMax, 0, 0},     {-(1 << 27), 0, (1 << 27) + 9, 7, -(1 << 27), 0},
      {1, 1, 30, 5, kMin, kMin},    {kMax, kMax, 2, 2, 0, 0},
      {0, 0, 45, 7, kMax, 0},       {-1000000, 2, 1000017, 3, -1000000, 1},
      {2, 0, kMax, 7, kMin + 5, 0}, {-2, -2, kMax, kMax, kMin, kMin},
  };
  for (int bpp : {1, 24}) {
    int i = 0;
    for (const Rect& r : copies) {
      Bitmap source(45, 7, bpp, 18), dest(45, 7, bpp, 19);
      BitBlt(dest.dc, r.x, r.y, r.w, r.h, source.dc, r.sx, r.sy, SRCCOPY);
      Print(Name("edge-copy", bpp, "srccopy", ++i), dest.Crc());
    }
  }
  const RECT fills[] = {
      {kMin, kMin, kMax, kMax}, {-(1 << 27), -(1 << 27), 1 << 27, 1 << 27},
      {kMin, 0, 9, 4},          {3, 1, kMax, kMax},
      {kMax - 1, 0, kMax, 7},   {-(1 << 30), 2, 1 << 30, 5},
  };
  HBRUSH brush = CreateSolidBrush(RGB(60, 110, 160));
  int i = 0;
  for (const RECT& rect : fills) {
    Bitmap b(45, 7, 24, 20);
    FillRect(b.dc, &rect, brush);
    Print(Name("edge-fill", 24, "brush", ++i), b.Crc());
  }
  DeleteObject(brush);
}

// The module's own loops beside the GDI operations they stand for.
bool gOwnDiffers = false;

// Prints the CRC of the loops' result, and reports a result that is not GDI's.
void PrintOwn(const std::string& name, const Bitmap& own, const Bitmap& gdi) {
  const uint32_t crc = own.Crc();
  if (crc != gdi.Crc()) {
    std::fprintf(stderr, "%s: the module's loops give %08x, GDI %08x\n", name.c_str(),
                 static_cast<unsigned>(crc), static_cast<unsigned>(gdi.Crc()));
    gOwnDiffers = true;
  }
  Print(name, crc);
}

struct Move {
  int dx, dy, w, h, sx, sy;
};

// Inside, and cut at every edge of either bitmap, with widths on both sides
// of the loops' word and group sizes.
const Move kMoves[] = {
    {0, 0, 23, 11, 0, 0},  {4, 1, 19, 9, 2, 1},   {-3, -2, 20, 10, 0, 0}, {2, 3, 30, 20, -4, -1},
    {20, 8, 15, 10, 0, 0}, {0, 0, 10, 10, 15, 7}, {-5, 0, 10, 5, -5, 0},  {0, 0, 0, 5, 0, 0},
    {30, 0, 5, 5, 0, 0},   {7, 1, 13, 9, 6, 0},   {1, 1, 1, 3, 22, 10},   {3, 2, 5, 4, 17, 0},
    {9, 5, 9, 6, 3, 3},    {11, 0, 17, 11, 0, 0},
};

struct DepthPair {
  int from, to;
};
const DepthPair kOwnPairs[] = {{8, 8}, {16, 16}, {32, 32}};
// The depths the module keeps its pixels at (24-bit colours in 32 bits).
const int kOwnDepths[] = {8, 16, 32};

std::string OwnName(const char* kind, const DepthPair& pair, bool sourceUp, bool destUp, int i) {
  return std::string(kind) + "-" + std::to_string(pair.from) + "-" + std::to_string(pair.to) +
         (sourceUp ? "-up" : "-down") + (destUp ? "-up" : "-down") + "-" + std::to_string(i);
}

// A sprite bitmap as the module makes one: a pattern with white pixels in
// runs and alone, its mask (white where the pixel was white) and the white
// pixels turned black; the opacity read from the mask. At 8 bits the white
// entry becomes black's and the others stay, and the mask is also held as
// entries, 255 where transparent and 0 where opaque.
struct Sprite {
  Sprite(int w, int h, int depth, uint32_t seed, bool bottomUp)
      : pixels(w, h, depth, seed, bottomUp),
        mask(w, h, 1, seed + 1),
        inverse(w, h, 1, seed + 2),
        entries(w, h, 8, seed + 3) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if ((x * 7 + y * 3) % 5 < 2 || y == 2 || (x >= 4 && x < 15 && y >= 5 && y < 8))
          SetPixel(pixels.dc, x, y, RGB(255, 255, 255));
      }
    }
    BitBlt(mask.dc, 0, 0, w, h, pixels.dc, 0, 0, SRCCOPY);
    BitBlt(entries.dc, 0, 0, w, h, mask.dc, 0, 0, SRCCOPY);
    GdiFlush();
    ReplaceEntry(entries.Rows(), 215, 255);
    if (depth == 8) {
      ReplaceEntry(pixels.Rows(), 215, 0);
    } else {
      BitBlt(inverse.dc, 0, 0, w, h, pixels.dc, 0, 0, NOTSRCCOPY);
      BitBlt(pixels.dc, 0, 0, w, h, inverse.dc, 0, 0, SRCAND);
    }
    stride = (w + 31) / 32;
    words.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (GetPixel(mask.dc, x, y) != RGB(255, 255, 255))
          words[y * stride + x / 32] |= 1u << (x % 32);
      }
    }
    GdiFlush();
  }
  OpacityBits Opacity() const { return {words.data(), stride}; }

  // The masked copy as GDI does it: AND the mask, then OR the pixels.
  void CopyMasked(HDC dest, int x, int y, int w, int h, int sx, int sy, int destDepth) const {
    BitBlt(dest, x, y, w, h, destDepth == 8 ? entries.dc : mask.dc, sx, sy, SRCAND);
    BitBlt(dest, x, y, w, h, pixels.dc, sx, sy, SRCPAINT);
  }

  Bitmap pixels, mask, inverse, entries;
  std::vector<uint32_t> words;
  int stride;
};

void OwnCopies() {
  for (const DepthPair& pair : kOwnPairs) {
    for (int order = 0; order < 4; ++order) {
      const bool sourceUp = order & 1, destUp = order & 2;
      int i = 0;
      for (const Move& m : kMoves) {
        ++i;
        Bitmap source(23, 11, pair.from, 20 + i, sourceUp);
        Bitmap gdi(31, 13, pair.to, 40 + i, destUp), own(31, 13, pair.to, 40 + i, destUp);
        BitBlt(gdi.dc, m.dx, m.dy, m.w, m.h, source.dc, m.sx, m.sy, SRCCOPY);
        CopyRows(source.Rows(), m.sx, m.sy, m.w, m.h, own.Rows(), m.dx, m.dy);
        PrintOwn(OwnName("own-copy", pair, sourceUp, destUp, i), own, gdi);

        // The loops the processor allows, and those for SSE2 alone.
        for (bool wide : {true, false}) {
          Sprite sprite(23, 11, pair.from, 60 + i, sourceUp);
          Bitmap gdiMasked(31, 13, pair.to, 80 + i, destUp);
          Bitmap ownMasked(31, 13, pair.to, 80 + i, destUp);
          sprite.CopyMasked(gdiMasked.dc, m.dx, m.dy, m.w, m.h, m.sx, m.sy, pair.to);
          AllowWideLoops(wide);
          CopyRowsMasked(sprite.pixels.Rows(), sprite.Opacity(), m.sx, m.sy, m.w, m.h,
                         ownMasked.Rows(), m.dx, m.dy);
          AllowWideLoops(true);
          PrintOwn(OwnName(wide ? "own-masked" : "own-masked-sse2", pair, sourceUp, destUp, i),
                   ownMasked, gdiMasked);
        }
      }
    }
  }
}

// Whole 32-bit sprites masked onto a 32-bit bitmap that holds them, as most
// sprites are drawn: widths of whole words of opacity, one word and more,
// and others, through the loops the processor allows and those for SSE2
// alone; also onto a bitmap whose top bytes are clear, as the view's are,
// through the routine for such bitmaps.
void OwnWholeMasked() {
  const int sizes[][2] = {{32, 9}, {64, 5}, {40, 7}, {7, 3}};
  for (int order = 0; order < 4; ++order) {
    const bool sourceUp = order & 1, destUp = order & 2;
    int i = 0;
    for (const auto& size : sizes) {
      ++i;
      for (bool clearTops : {false, true}) {
        for (bool wide : {true, false}) {
          Sprite sprite(size[0], size[1], 32, 260 + i, sourceUp);
          Bitmap gdi(80, 13, 32, 280 + i, destUp), own(80, 13, 32, 280 + i, destUp);
          if (clearTops) {
            ClearUnusedBytes(gdi.Rows(), 0, 0, 80, 13);
            ClearUnusedBytes(own.Rows(), 0, 0, 80, 13);
          }
          const int dx = 3 * i, dy = i;
          sprite.CopyMasked(gdi.dc, dx, dy, size[0], size[1], 0, 0, 32);
          AllowWideLoops(wide);
          if (clearTops) {
            CopyWholeMasked32OntoClearTops(sprite.pixels.Rows(), sprite.Opacity(), own.Rows(), dx,
                                           dy);
          } else {
            CopyWholeMasked32(sprite.pixels.Rows(), sprite.Opacity(), own.Rows(), dx, dy);
          }
          AllowWideLoops(true);
          const char* name = clearTops ? (wide ? "own-whole-masked-clear-tops"
                                               : "own-whole-masked-clear-tops-sse2")
                                       : (wide ? "own-whole-masked" : "own-whole-masked-sse2");
          PrintOwn(OwnName(name, {32, 32}, sourceUp, destUp, i), own, gdi);
        }
      }
    }
  }
}

// Masked copies through GDI between any two depths, as the module makes
// them where its loops do not serve the pair: an 8-bit destination takes the
// mask as entries.
void MaskedRoutes() {
  for (int from : kDepths) {
    for (int to : kDepths) {
      int i = 0;
      for (const Move& m : kMoves) {
        Sprite sprite(23, 11, from, 220 + i, false);
        Bitmap dest(31, 13, to, 240 + i, i % 2 == 1);
        sprite.CopyMasked(dest.dc, m.dx, m.dy, m.w, m.h, m.sx, m.sy, to);
        Print(Name("masked-route", from, std::to_string(to).c_str(), ++i), dest.Crc());
      }
    }
  }
}

// Rows of every depth to 32 bits, as they go to the screen.
void OwnTo32() {
  for (int bpp : kOwnDepths) {
    for (int order = 0; order < 4; ++order) {
      const bool sourceUp = order & 1, destUp = order & 2;
      int i = 0;
      for (const Move& m : kMoves) {
        ++i;
        Bitmap source(23, 11, bpp, 180 + i, sourceUp);
        Bitmap gdi(31, 13, 32, 200 + i, destUp), own(31, 13, 32, 200 + i, destUp);
        BitBlt(gdi.dc, 0, 0, m.w, m.h, source.dc, m.sx, m.sy, SRCCOPY);
        CopyRowsTo32(source.Rows(), m.sx, m.sy, m.w, m.h, own.Rows(), 0, 0);
        PrintOwn(OwnName("own-to32", {bpp, 32}, sourceUp, destUp, i), own, gdi);
      }
    }
  }
}

int WrapTo(int v, int divisor) {
  const int r = v % divisor;
  return r < 0 ? r + divisor : r;
}

void OwnFills() {
  struct Fill {
    int sx, sy, w, h, dx, dy;
  };
  const Fill fills[] = {{0, 0, 45, 17, 0, 0}, {-30, 121, 30, 9, 5, 3}, {7, -2, 50, 22, -6, -4},
                        {2, 1, 7, 3, 40, 15}, {5, 5, 1, 17, 44, 0},    {-1, 0, 45, 1, 0, 16}};
  const int sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {23, 11}, {64, 3}};
  for (const DepthPair& pair : kOwnPairs) {
    for (bool up : {false, true}) {
      int i = 0;
      for (const auto& size : sizes) {
        for (const Fill& f : fills) {
          ++i;
          const int W = size[0], H = size[1];
          Sprite sprite(W, H, pair.from, 100 + i, up);
          for (bool masked : {false, true}) {
            Bitmap gdi(45, 17, pair.to, 120 + i, up), own(45, 17, pair.to, 120 + i, up);
            // The pieces as BitmapFactory::FillTiled copies them through GDI.
            int row = WrapTo(f.sy, H);
            for (int y = f.dy; y < f.dy + f.h; row = 0) {
              const int bh = std::min(H - row, f.dy + f.h - y);
              int col = WrapTo(f.sx, W);
              for (int x = f.dx; x < f.dx + f.w; col = 0) {
                const int bw = std::min(W - col, f.dx + f.w - x);
                if (masked) {
                  sprite.CopyMasked(gdi.dc, x, y, bw, bh, col, row, pair.to);
                } else {
                  BitBlt(gdi.dc, x, y, bw, bh, sprite.pixels.dc, col, row, SRCCOPY);
                }
                x += bw;
              }
              y += bh;
            }
            const OpacityBits opacity = sprite.Opacity();
            FillRowsTiled(sprite.pixels.Rows(), masked ? &opacity : nullptr, WrapTo(f.sx, W),
                          WrapTo(f.sy, H), f.w, f.h, own.Rows(), f.dx, f.dy);
            PrintOwn(OwnName(masked ? "own-fill-masked" : "own-fill", pair, up, up, i), own, gdi);
          }
        }
      }
    }
  }
}

// Copies within one bitmap, overlapping in every direction, and the
// rectangles of a scroll of the whole bitmap.
void OwnScrolls() {
  const int shifts[][2] = {{1, 1},  {-1, -1}, {9, 0},  {-9, 0},  {0, 2},
                           {3, -2}, {-16, 1}, {39, 0}, {0, -11}, {-2, 5}};
  for (int bpp : kOwnDepths) {
    for (bool up : {false, true}) {
      int i = 0;
      for (const auto& shift : shifts) {
        ++i;
        Bitmap gdi(40, 12, bpp, 140 + i, up), own(40, 12, bpp, 140 + i, up);
        BitBlt(gdi.dc, 8 + shift[0], 3 + shift[1], 20, 6, gdi.dc, 8, 3, SRCCOPY);
        CopyRows(own.Rows(), 8, 3, 20, 6, own.Rows(), 8 + shift[0], 3 + shift[1]);
        PrintOwn(Name(up ? "own-overlap-up" : "own-overlap", bpp, "srccopy", i), own, gdi);

        Bitmap gdiScroll(40, 12, bpp, 160 + i, up), ownScroll(40, 12, bpp, 160 + i, up);
        const int dx = shift[0], dy = shift[1];
        const int dLeft = dx > 0 ? dx : 0, dTop = dy > 0 ? dy : 0;
        const int sLeft = dx < 0 ? -dx : 0, sTop = dy < 0 ? -dy : 0;
        const int w = 40 - (dx < 0 ? -dx : dx), h = 12 - (dy < 0 ? -dy : dy);
        BitBlt(gdiScroll.dc, dLeft, dTop, w, h, gdiScroll.dc, sLeft, sTop, SRCCOPY);
        CopyRows(ownScroll.Rows(), sLeft, sTop, w, h, ownScroll.Rows(), dLeft, dTop);
        PrintOwn(Name(up ? "own-scroll-up" : "own-scroll", bpp, "srccopy", i), ownScroll,
                 gdiScroll);
      }
    }
  }
}

void DibBits() {
  // A bitmap read back in its own format, whole or in part, in both row
  // orders: the count, the colour table and the pixels' bits (not the
  // padding).
  const UINT ranges[][2] = {{0, 7}, {0, 20}, {2, 3}, {6, 4}};
  for (int bpp : {1, 8, 16, 24, 32}) {
    for (bool bottomUp : {false, true}) {
      int i = 0;
      for (const auto& range : ranges) {
        Bitmap b(45, 7, bpp, 18);
        SelectObject(b.dc, b.previous);
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        const BITMAPINFOHEADER header = {
            40, 45, bottomUp ? 7 : -7, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        std::memcpy(info.data(), &header, sizeof header);
        const size_t stride = (45 * bpp + 31) / 32 * 4, used = (45 * bpp + 7) / 8;
        std::vector<uint8_t> rows(stride * 7);
        HDC dc = CreateCompatibleDC(nullptr);
        const int lines = GetDIBits(dc, b.bitmap, range[0], range[1], rows.data(),
                                    reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
        DeleteDC(dc);
        SelectObject(b.dc, b.bitmap);
        uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(&lines), sizeof lines);
        if (bpp <= 8) {
          crc = Crc32(info.data() + sizeof header, (size_t{1} << bpp) * sizeof(RGBQUAD), crc);
        }
        for (int k = 0; k < lines; ++k) {
          uint8_t* row = rows.data() + k * stride;
          if (bpp == 1) row[used - 1] &= 0xF8;  // 45 pixels: three bits of padding
          crc = Crc32(row, used, crc);
        }
        Print(Name(bottomUp ? "dibits-up" : "dibits", bpp, "own", ++i), crc);
      }
    }
  }
}

}  // namespace

int main() {
  SameFormat();
  ColourToMono();
  MonoToColour();
  ColourToColour();
  Clipping();
  Overlap();
  Pixels();
  Fills();
  Edges();
  DibBits();
  OwnCopies();
  OwnWholeMasked();
  MaskedRoutes();
  OwnTo32();
  OwnFills();
  OwnScrolls();
  return gOwnDiffers ? 1 : 0;
}
