#include "module/gdi/pixel_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies n pixels of a row from one depth to another, as SRCCOPY (and
// SRCPAINT over black) converts them.
typedef void (*RunCopy)(uint8_t* d, const uint8_t* s, int32_t n);
// ANDs n destination pixels with white.
typedef void (*RunAnd)(uint8_t* d, int32_t n);

template <int Bytes>
void CopySame(uint8_t* d, const uint8_t* s, int32_t n) {
  std::memmove(d, s, static_cast<size_t>(n) * Bytes);
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// 32 to 24 bits keeps the three colour bytes of every pixel.
void Copy32To24(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  // Four pixels at a time into twelve bytes.
  for (; i + 4 <= n; i += 4, s += 16, d += 12) {
    const uint64_t a = Load64(s), b = Load64(s + 8);
    const uint64_t low = (a & 0xFFFFFF) | (a >> 8 & 0xFFFFFF000000ull) | b << 48;
    const uint32_t high = static_cast<uint32_t>((b >> 16 & 0xFF) | (b >> 24 & 0xFFFFFF00));
    Store64(d, low);
    Store32(d + 8, high);
  }
  for (; i < n; ++i, s += 4, d += 3) std::memcpy(d, s, 3);
}

template <int Bytes>
void AndWhite(uint8_t* d, int32_t n);

// At 8 bits white is entry 215 of the colour cube, and raster operations
// work on entries: the AND clears bits 3 and 5 of every entry.
template <>
void AndWhite<1>(uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) Store64(d + i, Load64(d + i) & 0xD7D7D7D7D7D7D7D7ull);
  for (; i < n; ++i) d[i] &= 0xD7;
}

// 5-5-5 white leaves the unused top bit clear.
template <>
void AndWhite<2>(uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) Store64(d + 2 * i, Load64(d + 2 * i) & 0x7FFF7FFF7FFF7FFFull);
  for (; i < n; ++i) d[2 * i + 1] &= 0x7F;
}

template <>
void AndWhite<3>(uint8_t*, int32_t) {}

// 32-bit white leaves the unused top byte clear.
template <>
void AndWhite<4>(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[4 * i + 3] = 0;
}

int32_t BytesOf(int32_t depth) { return depth / 8; }

RunCopy CopierFor(int32_t sourceDepth, int32_t destinationDepth) {
  if (sourceDepth == 32 && destinationDepth == 24) return Copy32To24;
  switch (sourceDepth) {
    case 8:
      return CopySame<1>;
    case 16:
      return CopySame<2>;
    case 24:
      return CopySame<3>;
    default:
      return CopySame<4>;
  }
}

RunAnd AnderFor(int32_t destinationDepth) {
  switch (destinationDepth) {
    case 8:
      return AndWhite<1>;
    case 16:
      return AndWhite<2>;
    case 24:
      return AndWhite<3>;
    default:
      return AndWhite<4>;
  }
}

uint8_t* PixelAt(const PixelRows& rows, int64_t x, int64_t y) {
  return rows.top + y * rows.step + x * BytesOf(rows.depth);
}

// Cuts [*at, *at + *size) to [0, limit), moving *other along with *at.
void CutSide(int64_t& at, int64_t& size, int64_t& other, int64_t limit) {
  if (at < 0) {
    other -= at;
    size += at;
    at = 0;
  }
  if (size > limit - at) size = limit - at;
}

// A copy's rectangle cut to both bitmaps, as BitBlt cuts it.
struct Cut {
  int64_t sx, sy, w, h, dx, dy;
  bool empty;
};

Cut CutCopy(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
            const PixelRows& destination, int32_t dx, int32_t dy) {
  Cut c = {sx, sy, w, h, dx, dy, true};
  if (!source.top || !destination.top || w <= 0 || h <= 0) return c;
  CutSide(c.dx, c.w, c.sx, destination.width);
  CutSide(c.dy, c.h, c.sy, destination.height);
  CutSide(c.sx, c.w, c.dx, source.width);
  CutSide(c.sy, c.h, c.dy, source.height);
  c.empty = c.w <= 0 || c.h <= 0;
  return c;
}

inline int32_t CountTrailingZeros(uint32_t v) { return __builtin_ctz(v); }

// How many pixels from column x on, at most limit, share x's opacity.
int32_t RunFrom(const uint32_t* words, int32_t x, int32_t limit, bool opaque) {
  int32_t run = 0;
  while (run < limit) {
    const int32_t at = x + run;
    const int32_t left = 32 - (at & 31);
    uint32_t bits = words[at >> 5] >> (at & 31);
    // Counting zeros either way; bits shifted in from the top are zero and
    // end an opaque run at the word's end, where the next word takes over.
    if (opaque) bits = ~bits;
    const int32_t same = bits ? std::min(CountTrailingZeros(bits), left) : left;
    run += same;
    if (same < left) break;
  }
  return std::min(run, limit);
}

// n pixels of one row from source column x on, through the opacity.
void CopyRunsMasked(uint8_t* d, const uint8_t* s, const uint32_t* words, int32_t x, int32_t n,
                    int32_t sourceBytes, int32_t destinationBytes, RunCopy copy, RunAnd andWhite) {
  int32_t i = 0;
  while (i < n) {
    const bool opaque = words[(x + i) >> 5] >> ((x + i) & 31) & 1;
    const int32_t run = RunFrom(words, x + i, n - i, opaque);
    if (opaque) {
      copy(d + i * destinationBytes, s + i * sourceBytes, run);
    } else {
      andWhite(d + i * destinationBytes, run);
    }
    i += run;
  }
}

int32_t Wrap(int64_t v, int32_t divisor) {
  const int64_t r = v % divisor;
  return static_cast<int32_t>(r < 0 ? r + divisor : r);
}

}  // namespace

bool CopiesInMemory(int32_t sourceDepth, int32_t destinationDepth) {
  const bool served =
      sourceDepth == 8 || sourceDepth == 16 || sourceDepth == 24 || sourceDepth == 32;
  return served &&
         (sourceDepth == destinationDepth || (sourceDepth == 32 && destinationDepth == 24));
}

void CopyRows(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
              const PixelRows& destination, int32_t dx, int32_t dy) {
  const Cut c = CutCopy(source, sx, sy, w, h, destination, dx, dy);
  if (c.empty) return;
  const RunCopy copy = CopierFor(source.depth, destination.depth);
  const int32_t n = static_cast<int32_t>(c.w);
  // Within one bitmap rows moving down are done from the bottom, so that
  // each is read before it is written; a row moving within itself is a
  // memmove.
  const bool upward = source.top == destination.top && c.sy < c.dy;
  for (int64_t r = 0; r < c.h; ++r) {
    const int64_t k = upward ? c.h - 1 - r : r;
    copy(PixelAt(destination, c.dx, c.dy + k), PixelAt(source, c.sx, c.sy + k), n);
  }
}

void CopyRowsMasked(const PixelRows& source, const OpacityBits& opacity, int32_t sx, int32_t sy,
                    int32_t w, int32_t h, const PixelRows& destination, int32_t dx, int32_t dy) {
  const Cut c = CutCopy(source, sx, sy, w, h, destination, dx, dy);
  if (c.empty) return;
  const RunCopy copy = CopierFor(source.depth, destination.depth);
  const RunAnd andWhite = AnderFor(destination.depth);
  const int32_t sb = BytesOf(source.depth), db = BytesOf(destination.depth);
  for (int64_t r = 0; r < c.h; ++r) {
    CopyRunsMasked(PixelAt(destination, c.dx, c.dy + r), PixelAt(source, c.sx, c.sy + r),
                   opacity.words + (c.sy + r) * opacity.stride, static_cast<int32_t>(c.sx),
                   static_cast<int32_t>(c.w), sb, db, copy, andWhite);
  }
}

void FillRowsTiled(const PixelRows& source, const OpacityBits* opacity, int32_t column, int32_t row,
                   int32_t w, int32_t h, const PixelRows& destination, int32_t dx, int32_t dy) {
  if (!source.top || !destination.top || source.width <= 0 || source.height <= 0) return;
  // Only the destination cuts: the source repeats without end.
  int64_t x0 = dx, y0 = dy, cw = w, ch = h, unusedX = 0, unusedY = 0;
  if (cw <= 0 || ch <= 0) return;
  CutSide(x0, cw, unusedX, destination.width);
  CutSide(y0, ch, unusedY, destination.height);
  if (cw <= 0 || ch <= 0) return;
  const int32_t W = source.width, H = source.height, n = static_cast<int32_t>(cw);
  const int32_t firstColumn = Wrap(int64_t{column} + (x0 - dx), W);
  int32_t sourceRow = Wrap(int64_t{row} + (y0 - dy), H);
  const RunCopy copy = CopierFor(source.depth, destination.depth);
  const RunAnd andWhite = AnderFor(destination.depth);
  const int32_t sb = BytesOf(source.depth), db = BytesOf(destination.depth);
  for (int64_t r = 0; r < ch; ++r, sourceRow = sourceRow + 1 == H ? 0 : sourceRow + 1) {
    uint8_t* d = PixelAt(destination, x0, y0 + r);
    const uint8_t* s = PixelAt(source, 0, sourceRow);
    if (opacity) {
      const uint32_t* words = opacity->words + int64_t{sourceRow} * opacity->stride;
      for (int32_t x = 0, col = firstColumn; x < n; col = 0) {
        const int32_t piece = std::min(W - col, n - x);
        CopyRunsMasked(d + x * db, s + col * sb, words, col, piece, sb, db, copy, andWhite);
        x += piece;
      }
      continue;
    }
    // A plain fill repeats whole rows: the rows from the source's height
    // on are copies of rows already filled.
    if (r >= H) {
      std::memcpy(d, PixelAt(destination, x0, y0 + r - H), static_cast<size_t>(n) * db);
      continue;
    }
    // The piece up to the source's right edge, one whole source row, and
    // then the filled whole rows doubled until the span is full.
    const int32_t first = std::min(W - firstColumn, n);
    copy(d, s + firstColumn * sb, first);
    if (first == n) continue;
    uint8_t* periodic = d + first * db;
    const int32_t span = n - first;
    int32_t done = std::min(W, span);
    copy(periodic, s, done);
    while (done < span) {
      const int32_t more = std::min(done, span - done);
      std::memcpy(periodic + done * db, periodic, static_cast<size_t>(more) * db);
      done += more;
    }
  }
}
