#include "module/gdi/pixel_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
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

// ANDs n destination pixels with the mask's white. At 16 bits white leaves
// the unused top bit clear. At 8 bits the mask goes as entries, 255 where
// transparent (MaskEntries of the factory), so every entry stays.
template <int D>
inline void AndWhite(uint8_t* d, int32_t n);

template <>
inline void AndWhite<1>(uint8_t*, int32_t) {}

template <>
inline void AndWhite<2>(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[2 * i + 1] &= 0x7F;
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

// 32 bits, where the mask's white is 0x00FFFFFF: destination AND mask OR
// source clears a transparent pixel's unused top byte and adds the
// source's (black) pixel, and gives an opaque pixel the source's whole word.
inline uint32_t Masked32(uint32_t d, uint32_t s, uint32_t opaque) {
  return (opaque ? 0 : d & 0xFFFFFF) | s;
}

// The opacity of pixels col ... col + count - 1 (count <= 32) from bit 0
// on; the bits above count are whatever follows them.
inline uint32_t OpacityFrom(const uint32_t* words, int32_t col, int32_t count) {
  const int32_t k = col >> 5, shift = col & 31;
  uint32_t bits = words[k] >> shift;
  if (shift && count > 32 - shift) bits |= words[k + 1] << (32 - shift);
  return bits;
}

// Pixels j ... count - 1 of a 32-pixel piece one by one.
inline void MaskTail32(uint8_t* d, const uint8_t* s, uint32_t bits, int32_t j, int32_t count) {
  for (; j < count; ++j, bits >>= 1) {
    Store32(d + 4 * j, Masked32(Load32(d + 4 * j), Load32(s + 4 * j), bits & 1));
  }
}

// Entry b keeps, in lane k, the colour bytes of pixel k where bit k of b
// is 0 (transparent) and nothing where it is 1: the mask's pixels to AND.
template <int lanes>
struct KeepMasks {
  alignas(32) uint32_t entries[1 << lanes][lanes];
  constexpr KeepMasks() : entries() {
    for (int b = 0; b < 1 << lanes; ++b) {
      for (int k = 0; k < lanes; ++k) entries[b][k] = b >> k & 1 ? 0 : 0xFFFFFF;
    }
  }
};
// Made as the module is built: a table local to its loop would cost every
// copy the test of its guard.
constexpr KeepMasks<4> kKeep4;
constexpr KeepMasks<8> kKeep8;

// A view's rows lie a row of the whole view apart, too far for the
// processor to fetch them ahead on its own before a sprite's few rows are
// done.
constexpr int64_t kRowsAhead = 4;

inline void FetchRow(const uint8_t* row, int32_t bytes) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(row) & ~uintptr_t{63};
  const uintptr_t end = reinterpret_cast<uintptr_t>(row) + static_cast<uintptr_t>(bytes);
  for (uintptr_t line = first; line < end; line += 64) {
    __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
  }
}

// The rows of a masked 32-bit copy: n pixels of each from opacity column x
// on, row r's opacity at words + r * stride. Each 32 pixels take their bits
// at once and go a vector of pixels at a time, a vector's bits picking its
// entry of masks.
#if defined(__SSE2__)
void CopyRowsMasked32Sse2(uint8_t* d, intptr_t dStep, const uint8_t* s, intptr_t sStep,
                          const uint32_t* words, int32_t stride, int32_t x, int32_t n,
                          int64_t rows) {
  const __m128i* table = reinterpret_cast<const __m128i*>(kKeep4.entries);
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
    if (r + kRowsAhead < rows) FetchRow(d + kRowsAhead * dStep, 4 * n);
    uint8_t* to = d;
    const uint8_t* from = s;
    for (int32_t i = 0; i < n; i += 32, to += 128, from += 128) {
      const int32_t count = std::min(32, n - i);
      uint32_t bits = OpacityFrom(words, x + i, count);
      int32_t j = 0;
      for (; j + 4 <= count; j += 4, bits >>= 4) {
        __m128i* pixels = reinterpret_cast<__m128i*>(to + 4 * j);
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * j));
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(pixels), table[bits & 15]);
        _mm_storeu_si128(pixels, _mm_or_si128(kept, source));
      }
      MaskTail32(to, from, bits, j, count);
    }
  }
}
#endif

#if defined(__i386__) || defined(__x86_64__)
// Eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"), always_inline)) inline void MaskGroupAvx2(const __m256i* table,
                                                                         uint8_t* to,
                                                                         const uint8_t* from,
                                                                         uint32_t bits) {
  __m256i* pixels = reinterpret_cast<__m256i*>(to);
  const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(pixels), table[bits & 255]);
  const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  _mm256_storeu_si256(pixels, _mm256_or_si256(kept, source));
}

// Rows of whole words of opacity, from a word's first column: no shifts
// and no tails.
__attribute__((target("avx2"), always_inline)) inline void CopyWordsMasked32Avx2(
    uint8_t* d, intptr_t dStep, const uint8_t* s, intptr_t sStep, const uint32_t* words,
    int32_t stride, int32_t perRow, int64_t rows) {
  const __m256i* table = reinterpret_cast<const __m256i*>(kKeep8.entries);
  if (perRow == 1) {
    // One word a row, as the most common sprites have: without the loop
    // over words the row's pointers stay in registers.
    for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
      if (r + kRowsAhead < rows) FetchRow(d + kRowsAhead * dStep, 128);
      const uint32_t bits = *words;
      MaskGroupAvx2(table, d, s, bits);
      MaskGroupAvx2(table, d + 32, s + 32, bits >> 8);
      MaskGroupAvx2(table, d + 64, s + 64, bits >> 16);
      MaskGroupAvx2(table, d + 96, s + 96, bits >> 24);
    }
    return;
  }
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
    if (r + kRowsAhead < rows) FetchRow(d + kRowsAhead * dStep, 128 * perRow);
    for (int32_t k = 0; k < perRow; ++k) {
      const uint32_t bits = words[k];
      uint8_t* to = d + 128 * k;
      const uint8_t* from = s + 128 * k;
      MaskGroupAvx2(table, to, from, bits);
      MaskGroupAvx2(table, to + 32, from + 32, bits >> 8);
      MaskGroupAvx2(table, to + 64, from + 64, bits >> 16);
      MaskGroupAvx2(table, to + 96, from + 96, bits >> 24);
    }
  }
}

__attribute__((target("avx2"))) void CopyRowsMasked32Avx2(uint8_t* d, intptr_t dStep,
                                                          const uint8_t* s, intptr_t sStep,
                                                          const uint32_t* words, int32_t stride,
                                                          int32_t x, int32_t n, int64_t rows) {
  if ((x & 31) == 0 && (n & 31) == 0) {
    // As a sprite drawn uncut has.
    return CopyWordsMasked32Avx2(d, dStep, s, sStep, words + (x >> 5), stride, n >> 5, rows);
  }
  const __m256i* table = reinterpret_cast<const __m256i*>(kKeep8.entries);
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
    if (r + kRowsAhead < rows) FetchRow(d + kRowsAhead * dStep, 4 * n);
    uint8_t* to = d;
    const uint8_t* from = s;
    for (int32_t i = 0; i < n; i += 32, to += 128, from += 128) {
      const int32_t count = std::min(32, n - i);
      uint32_t bits = OpacityFrom(words, x + i, count);
      int32_t j = 0;
      for (; j + 8 <= count; j += 8, bits >>= 8)
        MaskGroupAvx2(table, to + 4 * j, from + 4 * j, bits);
      MaskTail32(to, from, bits, j, count);
    }
  }
}

// CopyWholeMasked32's rows with AVX2, entered with the source's record:
// its few live values stay in registers on the way to the rows.
__attribute__((target("avx2"))) void CopyWholeMasked32Avx2(uint8_t* d, intptr_t dStep,
                                                           const PixelRows& source,
                                                           const uint32_t* words, int32_t stride) {
  const int32_t n = source.width;
  if (n & 31) {
    return CopyRowsMasked32Avx2(d, dStep, source.top, source.step, words, stride, 0, n,
                                source.height);
  }
  CopyWordsMasked32Avx2(d, dStep, source.top, source.step, words, stride, n >> 5, source.height);
}

// Rows of 32 bytes or more between bitmaps, a vector of 32 bytes at a
// time; the last vector of a row overlaps the one before it.
__attribute__((target("avx2"))) void CopyRowsAvx2(uint8_t* d, intptr_t dStep, const uint8_t* s,
                                                  intptr_t sStep, size_t bytes, int64_t rows) {
  if (bytes <= 128) {
    // A sprite's erasure, most often: four vectors that overlap as the row
    // needs, all read before any is written, which measures faster than
    // reads and writes in turn.
    const size_t last = bytes - 32, second = std::min<size_t>(32, last),
                 third = std::min<size_t>(64, last);
    for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + second));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + third));
      const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + last));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + second), b);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + third), c);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + last), e);
    }
    return;
  }
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) {
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    }
    if (i < bytes) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + bytes - 32),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + bytes - 32)));
    }
  }
}

bool gWideLoopsAllowed = true;

// Asked once, as the module loads: a guarded static would cost every copy
// its check and the frame of the call that the check may make.
const bool gHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

bool HasAvx2() { return gHasAvx2 && gWideLoopsAllowed; }

// Stores of pixels under a mask (AVX-512), where the processor has them.
const bool gHasAvx512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0;
}();

bool HasAvx512() { return gHasAvx512 && gWideLoopsAllowed; }

// CopyWholeMasked32Avx2 onto clear top bytes: only the opaque pixels are
// stored, sixteen under one mask, and the destination is not read. Widths
// of whole words of opacity; others go as CopyWholeMasked32Avx2 takes them.
__attribute__((target("avx512f"))) void CopyWholeMasked32Avx512(uint8_t* d, intptr_t dStep,
                                                                const PixelRows& source,
                                                                const uint32_t* words,
                                                                int32_t stride) {
  const int32_t n = source.width;
  if (n & 31) return CopyWholeMasked32Avx2(d, dStep, source, words, stride);
  const uint8_t* s = source.top;
  const intptr_t sStep = source.step;
  const int32_t perRow = n >> 5;
  for (int64_t r = 0; r < source.height; ++r, d += dStep, s += sStep, words += stride) {
    for (int32_t k = 0; k < perRow; ++k) {
      const uint32_t bits = words[k];
      uint8_t* to = d + 128 * k;
      const uint8_t* from = s + 128 * k;
      _mm512_mask_storeu_epi32(to, static_cast<__mmask16>(bits), _mm512_loadu_si512(from));
      _mm512_mask_storeu_epi32(to + 64, static_cast<__mmask16>(bits >> 16),
                               _mm512_loadu_si512(from + 64));
    }
  }
}

// Rows of 128 bytes, a 32-pixel sprite's erasure at 32 bits: two vectors a
// row, both read before either is written.
__attribute__((target("avx512f"))) void CopyRows128Avx512(uint8_t* d, intptr_t dStep,
                                                          const uint8_t* s, intptr_t sStep,
                                                          int64_t rows) {
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) {
    const __m512i a = _mm512_loadu_si512(s), b = _mm512_loadu_si512(s + 64);
    _mm512_storeu_si512(d, a);
    _mm512_storeu_si512(d + 64, b);
  }
}
#endif

__attribute__((always_inline)) inline void CopyRowsMasked32(uint8_t* d, intptr_t dStep,
                                                            const uint8_t* s, intptr_t sStep,
                                                            const uint32_t* words, int32_t stride,
                                                            int32_t x, int32_t n, int64_t rows) {
#if defined(__i386__) || defined(__x86_64__)
  if (HasAvx2()) return CopyRowsMasked32Avx2(d, dStep, s, sStep, words, stride, x, n, rows);
#endif
#if defined(__SSE2__)
  CopyRowsMasked32Sse2(d, dStep, s, sStep, words, stride, x, n, rows);
#else
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep, words += stride) {
    for (int32_t i = 0; i < n; i += 32) {
      const int32_t count = std::min(32, n - i);
      MaskTail32(d + 4 * i, s + 4 * i, OpacityFrom(words, x + i, count), 0, count);
    }
  }
#endif
}

template <>
void CopyRowMasked<4, 4>(uint8_t* d, const uint8_t* s, const uint32_t* words, int32_t x,
                         int32_t n) {
  CopyRowsMasked32(d, 0, s, 0, words, 0, x, n, 1);
}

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
  // In locals: the byte stores of the rows would otherwise make the
  // compiler read these again for every row.
  const intptr_t dStep = destination.step, sStep = source.step;
  const int64_t rows = c.h;
  const int32_t n = static_cast<int32_t>(c.w);
  const size_t bytes = static_cast<size_t>(c.w) * D;
  if (S == D && bytes >= 512) {
    // Rows of a whole view: the library's copy has the widest moves the
    // processor has.
    for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) std::memcpy(d, s, bytes);
    return;
  }
#if defined(__i386__) || defined(__x86_64__)
  if (S == D && bytes == 128 && HasAvx512()) return CopyRows128Avx512(d, dStep, s, sStep, rows);
  if (S == D && bytes >= 32 && HasAvx2()) return CopyRowsAvx2(d, dStep, s, sStep, bytes, rows);
#endif
  for (int64_t r = 0; r < rows; ++r, d += dStep, s += sStep) CopyRun<S, D>(d, s, n);
}

template <int S, int D>
void CopyRectangleMasked(const PixelRows& source, const OpacityBits& opacity,
                         const PixelRows& destination, const Cut& c) {
  uint8_t* d = PixelAt(destination, c.dx, c.dy);
  const uint8_t* s = PixelAt(source, c.sx, c.sy);
  const uint32_t* words = opacity.words + c.sy * opacity.stride;
  const int32_t x = static_cast<int32_t>(c.sx), n = static_cast<int32_t>(c.w);
  if (S == 4 && D == 4) {
    return CopyRowsMasked32(d, destination.step, s, source.step, words, opacity.stride, x, n, c.h);
  }
  for (int64_t r = 0; r < c.h; ++r, d += destination.step, s += source.step) {
    if (r + kRowsAhead < c.h) FetchRow(d + kRowsAhead * destination.step, n * D);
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
  return sourceDepth == destinationDepth &&
         (sourceDepth == 8 || sourceDepth == 16 || sourceDepth == 32);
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
    case 3232:
      return CopyRectangle<4, 4>(source, destination, c);
  }
}

void CopyRowsInside32(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      const PixelRows& destination, int32_t dx, int32_t dy) {
  CopyRectangle<4, 4>(source, destination, Cut{sx, sy, w, h, dx, dy, false});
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
    case 3232:
      return CopyRectangleMasked<4, 4>(source, opacity, destination, c);
  }
}

namespace {

void CopyWholeMasked32Plain(uint8_t* d, intptr_t dStep, const PixelRows& source,
                            const uint32_t* words, int32_t stride) {
  CopyRowsMasked32(d, dStep, source.top, source.step, words, stride, 0, source.width,
                   source.height);
}

}  // namespace

WholeMasked32Copy WholeMasked32Copier() {
#if defined(__i386__) || defined(__x86_64__)
  if (HasAvx2()) return CopyWholeMasked32Avx2;
#endif
  return CopyWholeMasked32Plain;
}

WholeMasked32Copy WholeMasked32CopierOntoClearTops() {
#if defined(__i386__) || defined(__x86_64__)
  if (HasAvx512()) return CopyWholeMasked32Avx512;
#endif
  return WholeMasked32Copier();
}

void CopyWholeMasked32(const PixelRows& source, const OpacityBits& opacity,
                       const PixelRows& destination, int32_t dx, int32_t dy) {
  WholeMasked32Copier()(PixelAt(destination, dx, dy), destination.step, source, opacity.words,
                        opacity.stride);
}

void CopyWholeMasked32OntoClearTops(const PixelRows& source, const OpacityBits& opacity,
                                    const PixelRows& destination, int32_t dx, int32_t dy) {
  WholeMasked32CopierOntoClearTops()(PixelAt(destination, dx, dy), destination.step, source,
                                     opacity.words, opacity.stride);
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
    case 3232:
      return FillRectangle<4, 4>(source, opacity, first, top, destination, x0, y0, cw, ch);
  }
}

void ReplaceEntry(const PixelRows& rows, uint8_t from, uint8_t to) {
  if (!rows.top || rows.depth != 8) return;
  for (int64_t r = 0; r < rows.height; ++r) {
    uint8_t* p = PixelAt(rows, 0, r);
    for (int32_t i = 0; i < rows.width; ++i) p[i] = p[i] == from ? to : p[i];
  }
}

void ClearUnusedBytes(const PixelRows& rows, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!rows.top || rows.depth != 32) return;
  int64_t x0 = x, y0 = y, cw = w, ch = h, unusedX = 0, unusedY = 0;
  CutSide(x0, cw, unusedX, rows.width);
  CutSide(y0, ch, unusedY, rows.height);
  for (int64_t r = 0; r < ch; ++r) {
    uint8_t* p = PixelAt(rows, x0, y0 + r);
    for (int64_t i = 0; i < cw; ++i) p[4 * i + 3] = 0;
  }
}

void AllowWideLoops(bool allowed) {
#if defined(__i386__) || defined(__x86_64__)
  gWideLoopsAllowed = allowed;
#else
  (void)allowed;
#endif
}
