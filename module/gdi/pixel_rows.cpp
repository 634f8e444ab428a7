#include "module/gdi/pixel_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace {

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

// n bytes between places that do not overlap, in as few loads and stores as
// the sizes of a sprite's rows need: the last piece of each size overlaps
// the one before it instead of going byte by byte.
inline void CopyBytes(uint8_t* d, const uint8_t* s, size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    }
    if (i < n) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
    }
    return;
  }
#else
  if (n >= 16) {
    std::memcpy(d, s, n);
    return;
  }
#endif
  if (n >= 8) {
    const uint64_t head = Load64(s), tail = Load64(s + n - 8);
    Store64(d, head);
    Store64(d + n - 8, tail);
  } else if (n >= 4) {
    const uint32_t head = Load32(s), tail = Load32(s + n - 4);
    Store32(d, head);
    Store32(d + n - 4, tail);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// n pixels of a row from S to D bytes a pixel, as SRCCOPY (and SRCPAINT
// over black) converts them; source and destination do not overlap.
template <int S, int D>
inline void CopyRun(uint8_t* d, const uint8_t* s, int32_t n) {
  static_assert(S == D, "equal depths; the conversions below");
  CopyBytes(d, s, static_cast<size_t>(n) * D);
}

// 32 to 24 bits keeps the three colour bytes of every pixel: four pixels
// at a time into twelve bytes.
template <>
inline void CopyRun<4, 3>(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, s += 16, d += 12) {
    const uint64_t a = Load64(s), b = Load64(s + 8);
    Store64(d, (a & 0xFFFFFF) | (a >> 8 & 0xFFFFFF000000ull) | b << 48);
    Store32(d + 8, static_cast<uint32_t>((b >> 16 & 0xFF) | (b >> 24 & 0xFFFFFF00)));
  }
  for (; i < n; ++i, s += 4, d += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// To 32 bits, as the screen takes them: the colour in the three low bytes,
// the top byte clear. Entries of the 8-bit colour cube have red, green and
// blue 51 times their digits (216 to 255 are black); 5-bit channels repeat
// their top bits below.
uint32_t CubeColour(uint32_t entry) {
  if (entry >= 216) return 0;
  return 51 * (entry / 36) << 16 | 51 * (entry / 6 % 6) << 8 | 51 * (entry % 6);
}

template <>
inline void CopyRun<1, 4>(uint8_t* d, const uint8_t* s, int32_t n) {
  static const struct Table {
    uint32_t colours[256];
    Table() {
      for (uint32_t i = 0; i < 256; ++i) colours[i] = CubeColour(i);
    }
  } table;
  for (int32_t i = 0; i < n; ++i) Store32(d + 4 * i, table.colours[s[i]]);
}

template <>
inline void CopyRun<2, 4>(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t v = s[2 * i] | s[2 * i + 1] << 8;
    const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
    Store32(d + 4 * i, (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2));
  }
}

template <>
inline void CopyRun<3, 4>(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  // Four bytes read for three while a fourth pixel follows.
  for (; i + 1 < n; ++i) Store32(d + 4 * i, Load32(s + 3 * i) & 0xFFFFFF);
  for (; i < n; ++i) Store32(d + 4 * i, s[3 * i] | s[3 * i + 1] << 8 | s[3 * i + 2] << 16);
}

// ANDs n destination pixels with white. At 8 bits white is entry 215 of the
// colour cube and raster operations work on entries: the AND clears bits 3
// and 5 of every entry. White at 16 and 32 bits leaves the unused top bit or
// byte clear; at 24 bits it changes nothing.
template <int D>
inline void AndWhite(uint8_t* d, int32_t n);

template <>
inline void AndWhite<1>(uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) Store64(d + i, Load64(d + i) & 0xD7D7D7D7D7D7D7D7ull);
  for (; i < n; ++i) d[i] &= 0xD7;
}

template <>
inline void AndWhite<2>(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[2 * i + 1] &= 0x7F;
}

template <>
inline void AndWhite<3>(uint8_t*, int32_t) {}

template <>
inline void AndWhite<4>(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[4 * i + 3] = 0;
}

inline int32_t CountTrailingZeros(uint32_t v) { return __builtin_ctz(v); }

// Calls opaque(offset, length) for each run of opaque pixels among the n
// pixels of a row from column x on; offsets count from the first pixel.
// Runs are taken a word of opacity at a time, a run that goes on into the
// next word in two parts. Inlined into its callers, so that each one's
// loops are compiled for the instructions it may use.
template <class Opaque>
__attribute__((always_inline)) inline void ForEachOpaqueRun(const uint32_t* words, int32_t x,
                                                            int32_t n, Opaque opaque) {
  const int32_t end = x + n;
  for (int32_t k = x >> 5; k << 5 < end; ++k) {
    const int32_t base = k << 5;  // the column of the word's bit 0
    uint32_t bits = words[k];
    if (base < x) bits &= ~0u << (x - base);
    if (end - base < 32) bits &= ~(~0u << (end - base));
    while (bits) {
      const int32_t first = CountTrailingZeros(bits);
      // Adding the run's lowest bit carries through the run: what is left
      // starts where the run ends, or is 0 when the run ends the word.
      const uint32_t after = bits + (bits & (0u - bits));
      const int32_t last = after ? CountTrailingZeros(after) : 32;
      opaque(base + first - x, last - first);
      bits &= after;
    }
  }
}

// n pixels of one row from source column x on, through the opacity. Every
// pixel is ANDed with white, then the opaque ones are copied over it: an
// opaque pixel becomes the source's, as destination AND black OR source.
template <int S, int D>
void CopyRowMasked(uint8_t* d, const uint8_t* s, const uint32_t* words, int32_t x, int32_t n) {
  AndWhite<D>(d, n);
  ForEachOpaqueRun(words, x, n,
                   [&](int32_t at, int32_t run) { CopyRun<S, D>(d + at * D, s + at * S, run); });
}

#if defined(__i386__) || defined(__x86_64__)
// Sprites of 32 bits onto the 24-bit view, the draw that every frame of a
// surface of depth 32 makes, and the view's rows to 32 bits on their way to
// the screen, with SSSE3 where the processor has it: one shuffle packs or
// spreads four pixels.
#pragma GCC push_options
#pragma GCC target("ssse3")

inline void CopyRun32To24Ssse3(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t i = 0;
  // A 16-byte store writes four bytes past its pixels' twelve: it is used
  // while the run holds two pixels more, which are written afterwards.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(v, pick));
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i v =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), pick);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * i), v);
    Store32(d + 3 * i + 8, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))));
  }
  for (; i < n; ++i) {
    d[3 * i] = s[4 * i];
    d[3 * i + 1] = s[4 * i + 1];
    d[3 * i + 2] = s[4 * i + 2];
  }
}

void CopyRowsMasked32To24Ssse3(uint8_t* d, intptr_t dStep, const uint8_t* s, intptr_t sStep,
                               const uint32_t* words, int32_t stride, int32_t x, int32_t n,
                               int64_t rows) {
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
    ForEachOpaqueRun(words, x, n, [&](int32_t at, int32_t run) {
      CopyRun32To24Ssse3(d + 3 * at, s + 4 * at, run);
    });
  }
}

inline void CopyRun24To32Ssse3(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int32_t i = 0;
  // A 16-byte load reads four bytes past its pixels' twelve: it is used
  // while the row holds two pixels more.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, spread));
  }
  for (; i < n; ++i) Store32(d + 4 * i, s[3 * i] | s[3 * i + 1] << 8 | s[3 * i + 2] << 16);
}

void CopyRows24To32Ssse3(uint8_t* d, intptr_t dStep, const uint8_t* s, intptr_t sStep, int32_t n,
                         int64_t rows) {
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) CopyRun24To32Ssse3(d, s, n);
}

#pragma GCC pop_options

bool gWideLoopsAllowed = true;

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has && gWideLoopsAllowed;
}
#endif

int32_t BytesOf(int32_t depth) { return depth / 8; }

uint8_t* PixelAt(const PixelRows& rows, int64_t x, int64_t y) {
  return rows.top + y * rows.step + x * BytesOf(rows.depth);
}

// Cuts [at, at + size) to [0, limit), moving other along with at.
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

template <int S, int D>
void CopyRectangle(const PixelRows& source, const PixelRows& destination, const Cut& c) {
  uint8_t* d = PixelAt(destination, c.dx, c.dy);
  const uint8_t* s = PixelAt(source, c.sx, c.sy);
  const int32_t n = static_cast<int32_t>(c.w);
#if defined(__i386__) || defined(__x86_64__)
  if (S == 3 && D == 4 && HasSsse3()) {
    CopyRows24To32Ssse3(d, destination.step, s, source.step, n, c.h);
    return;
  }
#endif
  for (int64_t r = 0; r < c.h; ++r, d += destination.step, s += source.step) CopyRun<S, D>(d, s, n);
}

template <int S, int D>
void CopyRectangleMasked(const PixelRows& source, const OpacityBits& opacity,
                         const PixelRows& destination, const Cut& c) {
  uint8_t* d = PixelAt(destination, c.dx, c.dy);
  const uint8_t* s = PixelAt(source, c.sx, c.sy);
  const uint32_t* words = opacity.words + c.sy * opacity.stride;
  const int32_t x = static_cast<int32_t>(c.sx), n = static_cast<int32_t>(c.w);
#if defined(__i386__) || defined(__x86_64__)
  if (S == 4 && D == 3 && HasSsse3()) {
    CopyRowsMasked32To24Ssse3(d, destination.step, s, source.step, words, opacity.stride, x, n,
                              c.h);
    return;
  }
#endif
  for (int64_t r = 0; r < c.h; ++r, d += destination.step, s += source.step) {
    CopyRowMasked<S, D>(d, s, words, x, n);
    words += opacity.stride;
  }
}

// One row of a tiled fill: n pixels from source column first on, the
// source row repeated. Plain rows are built from a single copy of the
// source row, then doubled in place.
template <int S, int D>
void FillRow(uint8_t* d, const uint8_t* s, const uint32_t* words, int32_t width, int32_t first,
             int32_t n) {
  if (words) {
    for (int32_t x = 0, col = first; x < n; col = 0) {
      const int32_t piece = std::min(width - col, n - x);
      CopyRowMasked<S, D>(d + x * D, s + col * S, words, col, piece);
      x += piece;
    }
    return;
  }
  const int32_t head = std::min(width - first, n);
  CopyRun<S, D>(d, s + first * S, head);
  if (head == n) return;
  // From here on the row repeats whole source rows: one is copied, and the
  // part filled is copied after itself until the span is full.
  uint8_t* periodic = d + head * D;
  const int32_t span = n - head;
  int32_t done = std::min(width, span);
  CopyRun<S, D>(periodic, s, done);
  while (done < span) {
    const int32_t more = std::min(done, span - done);
    std::memcpy(periodic + done * D, periodic, static_cast<size_t>(more) * D);
    done += more;
  }
}

int32_t Wrap(int64_t v, int32_t divisor) {
  const int64_t r = v % divisor;
  return static_cast<int32_t>(r < 0 ? r + divisor : r);
}

template <int S, int D>
void FillRectangle(const PixelRows& source, const OpacityBits* opacity, int32_t column, int32_t row,
                   const PixelRows& destination, int64_t x0, int64_t y0, int64_t w, int64_t h) {
  const int32_t n = static_cast<int32_t>(w);
  for (int64_t r = 0; r < h; ++r, row = row + 1 == source.height ? 0 : row + 1) {
    uint8_t* d = PixelAt(destination, x0, y0 + r);
    // A plain fill repeats whole rows too: from the source's height on,
    // every row is a copy of one already filled.
    if (!opacity && r >= source.height) {
      std::memcpy(d, PixelAt(destination, x0, y0 + r - source.height), static_cast<size_t>(n) * D);
      continue;
    }
    const uint32_t* words = opacity ? opacity->words + int64_t{row} * opacity->stride : nullptr;
    FillRow<S, D>(d, PixelAt(source, 0, row), words, source.width, column, n);
  }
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
  if (source.top == destination.top) {
    // Within one bitmap rows moving down are done from the bottom, so that
    // each is read before it is written; a row moving within itself is a
    // memmove.
    const size_t bytes = static_cast<size_t>(c.w) * BytesOf(source.depth);
    const bool upward = c.sy < c.dy;
    for (int64_t r = 0; r < c.h; ++r) {
      const int64_t k = upward ? c.h - 1 - r : r;
      std::memmove(PixelAt(destination, c.dx, c.dy + k), PixelAt(source, c.sx, c.sy + k), bytes);
    }
    return;
  }
  switch (source.depth * 100 + destination.depth) {
    case 808:
      return CopyRectangle<1, 1>(source, destination, c);
    case 1616:
      return CopyRectangle<2, 2>(source, destination, c);
    case 2424:
      return CopyRectangle<3, 3>(source, destination, c);
    case 3232:
      return CopyRectangle<4, 4>(source, destination, c);
    case 3224:
      return CopyRectangle<4, 3>(source, destination, c);
  }
}

void CopyRowsTo32(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                  const PixelRows& destination, int32_t dx, int32_t dy) {
  const Cut c = CutCopy(source, sx, sy, w, h, destination, dx, dy);
  if (c.empty) return;
  switch (source.depth) {
    case 8:
      return CopyRectangle<1, 4>(source, destination, c);
    case 16:
      return CopyRectangle<2, 4>(source, destination, c);
    case 24:
      return CopyRectangle<3, 4>(source, destination, c);
    case 32:
      return CopyRectangle<4, 4>(source, destination, c);
  }
}

void CopyRowsMasked(const PixelRows& source, const OpacityBits& opacity, int32_t sx, int32_t sy,
                    int32_t w, int32_t h, const PixelRows& destination, int32_t dx, int32_t dy) {
  const Cut c = CutCopy(source, sx, sy, w, h, destination, dx, dy);
  if (c.empty) return;
  switch (source.depth * 100 + destination.depth) {
    case 808:
      return CopyRectangleMasked<1, 1>(source, opacity, destination, c);
    case 1616:
      return CopyRectangleMasked<2, 2>(source, opacity, destination, c);
    case 2424:
      return CopyRectangleMasked<3, 3>(source, opacity, destination, c);
    case 3232:
      return CopyRectangleMasked<4, 4>(source, opacity, destination, c);
    case 3224:
      return CopyRectangleMasked<4, 3>(source, opacity, destination, c);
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
  const int32_t first = Wrap(int64_t{column} + (x0 - dx), source.width);
  const int32_t top = Wrap(int64_t{row} + (y0 - dy), source.height);
  switch (source.depth * 100 + destination.depth) {
    case 808:
      return FillRectangle<1, 1>(source, opacity, first, top, destination, x0, y0, cw, ch);
    case 1616:
      return FillRectangle<2, 2>(source, opacity, first, top, destination, x0, y0, cw, ch);
    case 2424:
      return FillRectangle<3, 3>(source, opacity, first, top, destination, x0, y0, cw, ch);
    case 3232:
      return FillRectangle<4, 4>(source, opacity, first, top, destination, x0, y0, cw, ch);
    case 3224:
      return FillRectangle<4, 3>(source, opacity, first, top, destination, x0, y0, cw, ch);
  }
}

void AllowWideLoops(bool allowed) {
#if defined(__i386__) || defined(__x86_64__)
  gWideLoopsAllowed = allowed;
#else
  (void)allowed;
#endif
}
