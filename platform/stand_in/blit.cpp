// BitBlt of the stand-in. A copy is cut to both bitmaps, then done row by
// row with two loops picked once per call from the formats and the raster
// operation: a converter that brings a source row into the destination's
// format, and a combiner that applies the operation to the destination row.
// For the common conversions (monochrome masks onto colour, between 24 and
// 32 bits) one loop per format pair and operation does both, a word at a
// time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "platform/stand_in/gdi.h"
#include "platform/stand_in/internal.h"

namespace {

// Monochrome to colour: the destination pixels of each source byte, the
// first from its high bit.
struct ByteTable {
  bool ready;
  uint32_t one;
  uint32_t zero;
  uint8_t pixels[256][32];
};

struct Conversion {
  uint32_t key;  // colour to monochrome: the source value that becomes 1
  uint32_t one;  // monochrome to colour: the destination values of 1 and 0
  uint32_t zero;
  const ByteTable* table;  // monochrome to colour
  uint32_t fill;           // no source: the value written
  const StandInGdiObject* source;
  StandInGdiObject* destination;
};

// Source rows in, destination-format pixels out; a monochrome result starts
// at bit outBit of out.
typedef void (*Converter)(const uint8_t* row, int sx, int n, uint8_t* out, int outBit,
                          const Conversion& c);
// The raster operation on n destination pixels from bit (monochrome) or byte 0.
typedef void (*Combiner)(uint8_t* dest, const uint8_t* source, int bit, int n, int bytesPerPixel);

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case FormatIndex8:
      return 1;
    case FormatRgb555:
      return 2;
    case FormatBgr24:
      return 3;
    case FormatBgrx32:
      return 4;
    default:
      return 0;
  }
}

template <PixelFormat F>
constexpr int BytesOf() {
  return F == FormatIndex8 ? 1 : F == FormatRgb555 ? 2 : F == FormatBgr24 ? 3 : 4;
}

template <PixelFormat F>
inline uint32_t LoadRaw(const uint8_t* row, int i) {
  if (F == FormatMono) return row[i >> 3] >> (7 - (i & 7)) & 1;
  if (F == FormatIndex8) return row[i];
  if (F == FormatRgb555) return row[2 * i] | row[2 * i + 1] << 8;
  if (F == FormatBgr24) return row[3 * i] | row[3 * i + 1] << 8 | row[3 * i + 2] << 16;
  uint32_t v;
  std::memcpy(&v, row + 4 * i, 4);
  return v;
}

template <PixelFormat F>
inline void StoreRaw(uint8_t* row, int i, uint32_t v) {
  if (F == FormatIndex8) {
    row[i] = static_cast<uint8_t>(v);
  } else if (F == FormatRgb555) {
    row[2 * i] = static_cast<uint8_t>(v);
    row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  } else if (F == FormatBgr24) {
    row[3 * i] = static_cast<uint8_t>(v);
    row[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    row[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(row + 4 * i, &v, 4);
  }
}

void CopySame(const uint8_t* row, int sx, int n, uint8_t* out, int, const Conversion& c) {
  const int bpp = BytesPerPixel(c.source->format);
  std::memcpy(out, row + sx * bpp, static_cast<size_t>(n) * bpp);
}

void MonoToMono(const uint8_t* row, int sx, int n, uint8_t* out, int outBit, const Conversion& c) {
  const int bytes = (outBit + n + 7) >> 3;
  const int shift = (sx - outBit) & 7;
  if (shift == 0) {
    std::memcpy(out, row + (sx >> 3), bytes);
    return;
  }
  // Output byte k is made of source bits from sx - outBit + 8k on. The bytes
  // just before and after the row read as 0; the combiner masks those bits.
  const long first = (static_cast<long>(sx) - outBit - shift) / 8;
  const long limit = c.source->stride;
  for (int k = 0; k < bytes; ++k) {
    const long i = first + k;
    const unsigned high = i >= 0 ? row[i] : 0;
    const unsigned low = i + 1 < limit ? row[i + 1] : 0;
    out[k] = static_cast<uint8_t>((high << 8 | low) >> (8 - shift));
  }
}

// Flags for whole bytes: the high bit of each byte of x that is zero.
inline uint64_t ZeroBytes(uint64_t x) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & low7) + low7) | x | low7);
}

// Eight pixels compared with the key, the first in the high bit.
template <PixelFormat S>
inline unsigned MatchEight(const uint8_t* p, uint32_t key) {
  if (S == FormatIndex8) {
    // All eight bytes at once; the multiply gathers the eight flags.
    uint64_t v;
    std::memcpy(&v, p, 8);
    const uint64_t flags = ZeroBytes(v ^ (key * 0x0101010101010101ull)) >> 7;
    return static_cast<unsigned>((flags * 0x8040201008040201ull) >> 56);
  }
  if (S == FormatRgb555) {
    // Four 16-bit lanes at a time, each flagged in its high bit.
    const uint64_t low15 = 0x7FFF7FFF7FFF7FFFull, keys = key * 0x0001000100010001ull;
    unsigned result = 0;
    for (int half = 0; half < 2; ++half) {
      uint64_t v;
      std::memcpy(&v, p + 8 * half, 8);
      const uint64_t x = v ^ keys;
      const uint64_t flags = ~(((x & low15) + low15) | x | low15) >> 15;
      result = result << 4 | static_cast<unsigned>((flags * 0x8000400020001000ull) >> 60);
    }
    return result;
  }
  if (S == FormatBgr24) {
    // Three words hold the eight pixels; xored with the key laid out the
    // same way, a pixel matches where its three bytes are all zero.
    uint64_t q[3];  // loaded one by one: a single wide copy stalls the reads
    std::memcpy(&q[0], p, 8);
    std::memcpy(&q[1], p + 8, 8);
    std::memcpy(&q[2], p + 16, 8);
    const uint64_t k = key;
    const uint64_t x0 = q[0] ^ (k | k << 24 | k << 48);
    const uint64_t x1 = q[1] ^ (k >> 16 | k << 8 | k << 32 | k << 56);
    const uint64_t x2 = q[2] ^ (k >> 8 | k << 16 | k << 40);
    return static_cast<unsigned>(
        !(x0 & 0xFFFFFF) << 7 | !(x0 & 0xFFFFFF000000ull) << 6 | !((x0 >> 48) | (x1 & 0xFF)) << 5 |
        !(x1 & 0xFFFFFF00ull) << 4 | !(x1 & 0xFFFFFF00000000ull) << 3 |
        !((x1 >> 56) | (x2 & 0xFFFF)) << 2 | !(x2 & 0xFFFFFF0000ull) << 1 | !(x2 >> 40));
  }
  unsigned result = 0;
  for (int j = 0; j < 8; ++j) {
    uint32_t v;
    std::memcpy(&v, p + 4 * j, 4);
    result |= static_cast<unsigned>(v == key) << (7 - j);
  }
  return result;
}

template <PixelFormat S>
void ColourToMono(const uint8_t* row, int sx, int n, uint8_t* out, int outBit,
                  const Conversion& c) {
  // The whole stored value counts, unused bits included, as in Wine.
  const uint32_t key = c.key;
  const uint8_t* p = row + sx * BytesOf<S>();
  int i = 0;
  if (outBit) {
    unsigned acc = 0;
    for (int bit = outBit; bit < 8 && i < n; ++bit, ++i) {
      acc |= static_cast<unsigned>(LoadRaw<S>(p, i) == key) << (7 - bit);
    }
    *out++ = static_cast<uint8_t>(acc);
  }
  for (; i + 8 <= n; i += 8)
    *out++ = static_cast<uint8_t>(MatchEight<S>(p + i * BytesOf<S>(), key));
  if (i < n) {
    unsigned acc = 0;
    for (int j = 0; i < n; ++j, ++i) {
      acc |= static_cast<unsigned>(LoadRaw<S>(p, i) == key) << (7 - j);
    }
    *out = static_cast<uint8_t>(acc);
  }
}

struct OpCopy {
  static uint64_t Apply(uint64_t, uint64_t s) { return s; }
};
struct OpNotCopy {
  static uint64_t Apply(uint64_t, uint64_t s) { return ~s; }
};
struct OpAnd {
  static uint64_t Apply(uint64_t d, uint64_t s) { return d & s; }
};
struct OpOr {
  static uint64_t Apply(uint64_t d, uint64_t s) { return d | s; }
};

// The operation on n bytes, a word at a time; inlined with a constant n it
// becomes a few plain loads and stores.
template <class Op>
inline void CombineWords(uint8_t* dest, const uint8_t* source, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t d, s;
    std::memcpy(&d, dest + i, 8);
    std::memcpy(&s, source + i, 8);
    d = Op::Apply(d, s);
    std::memcpy(dest + i, &d, 8);
  }
  if (i + 4 <= n) {
    uint32_t d, s;
    std::memcpy(&d, dest + i, 4);
    std::memcpy(&s, source + i, 4);
    d = static_cast<uint32_t>(Op::Apply(d, s));
    std::memcpy(dest + i, &d, 4);
    i += 4;
  }
  for (; i < n; ++i) dest[i] = static_cast<uint8_t>(Op::Apply(dest[i], source[i]));
}

template <class Op>
void CombineBytes(uint8_t* dest, const uint8_t* source, size_t n) {
  CombineWords<Op>(dest, source, n);
}

template <>
void CombineBytes<OpCopy>(uint8_t* dest, const uint8_t* source, size_t n) {
  std::memmove(dest, source, n);
}

// Monochrome to colour with the operation applied on the way, so that the
// destination is read and written once.
template <PixelFormat D, class Op>
void MonoToColour(const uint8_t* row, int sx, int n, uint8_t* out, int, const Conversion& c) {
  const int bytes = BytesOf<D>();
  int i = 0;
  for (; i < n && ((sx + i) & 7); ++i) {
    uint8_t pixel[4];
    StoreRaw<D>(pixel, 0, LoadRaw<FormatMono>(row, sx + i) ? c.one : c.zero);
    CombineWords<Op>(out + i * bytes, pixel, bytes);
  }
  // Whole source bytes; they are read ahead of the writes, which the
  // compiler must otherwise assume may change them.
  const uint8_t* p = row + ((sx + i) >> 3);
  const uint8_t(*pixels)[32] = c.table->pixels;
  for (; i + 64 <= n; i += 64, p += 8) {
    uint8_t source[8];
    std::memcpy(source, p, 8);
    for (int k = 0; k < 8; ++k)
      CombineWords<Op>(out + (i + 8 * k) * bytes, pixels[source[k]], 8 * bytes);
  }
  for (; i + 8 <= n; i += 8, ++p) CombineWords<Op>(out + i * bytes, pixels[*p], 8 * bytes);
  for (; i < n; ++i) {
    uint8_t pixel[4];
    StoreRaw<D>(pixel, 0, LoadRaw<FormatMono>(row, sx + i) ? c.one : c.zero);
    CombineWords<Op>(out + i * bytes, pixel, bytes);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("ssse3")
// Plain copies from 24 to 32 bits, those of every screen copy, with one
// shuffle for four pixels where the processor has SSSE3.
void CopyBgr24ToBgrx32Ssse3(const uint8_t* p, int n, uint8_t* out) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  // A 16-byte load reads four bytes past its pixels: it is used while the
  // row holds two pixels more.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_shuffle_epi8(v, spread));
  }
  for (; i < n; ++i) {
    const uint32_t v = p[3 * i] | p[3 * i + 1] << 8 | p[3 * i + 2] << 16;
    std::memcpy(out + 4 * i, &v, 4);
  }
}
#pragma GCC pop_options

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#else
bool HasSsse3() { return false; }
void CopyBgr24ToBgrx32Ssse3(const uint8_t*, int, uint8_t*) {}
#endif

// 24 to 32 bits with the operation applied: eight pixels from three words
// into four. The unused byte is 0 before the operation, as a conversion
// through colour leaves it.
template <class Op>
void Bgr24ToBgrx32(const uint8_t* row, int sx, int n, uint8_t* out, int, const Conversion&) {
  if (std::is_same<Op, OpCopy>::value && HasSsse3()) {
    CopyBgr24ToBgrx32Ssse3(row + 3 * sx, n, out);
    return;
  }
  const uint8_t* p = row + 3 * sx;
  const uint64_t low = 0xFFFFFF, high = low << 32;
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 24, out += 32) {
    uint64_t a, b, c;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    const uint64_t s[4] = {(a & low) | (a << 8 & high),
                           a >> 48 | (b << 16 & low) | (b << 24 & high),
                           (b >> 32 & low) | (b >> 24 & 0xFF00000000ull) | (c << 40 & high),
                           (c >> 16 & low) | (c >> 8 & high)};
    for (int k = 0; k < 4; ++k) {
      uint64_t d;
      std::memcpy(&d, out + 8 * k, 8);
      d = Op::Apply(d, s[k]);
      std::memcpy(out + 8 * k, &d, 8);
    }
  }
  for (; i < n; ++i, p += 3, out += 4) {
    uint32_t d;
    std::memcpy(&d, out, 4);
    d = static_cast<uint32_t>(Op::Apply(d, LoadRaw<FormatBgr24>(p, 0)));
    std::memcpy(out, &d, 4);
  }
}

// 32 to 24 bits with the operation applied: eight pixels from four words
// into three; the unused bytes are dropped.
template <class Op>
void Bgrx32ToBgr24(const uint8_t* row, int sx, int n, uint8_t* out, int, const Conversion&) {
  const uint8_t* p = row + 4 * sx;
  const uint64_t low = 0xFFFFFF;
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 32, out += 24) {
    uint64_t q[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&q[k], p + 8 * k, 8);
    const uint64_t p0 = q[0] & low, p1 = q[0] >> 32 & low, p2 = q[1] & low, p3 = q[1] >> 32 & low;
    const uint64_t p4 = q[2] & low, p5 = q[2] >> 32 & low, p6 = q[3] & low, p7 = q[3] >> 32 & low;
    const uint64_t s[3] = {p0 | p1 << 24 | p2 << 48, p2 >> 16 | p3 << 8 | p4 << 32 | p5 << 56,
                           p5 >> 8 | p6 << 16 | p7 << 40};
    for (int k = 0; k < 3; ++k) {
      uint64_t d;
      std::memcpy(&d, out + 8 * k, 8);
      d = Op::Apply(d, s[k]);
      std::memcpy(out + 8 * k, &d, 8);
    }
  }
  for (; i < n; ++i, p += 4, out += 3) {
    uint8_t pixel[3];
    StoreRaw<FormatBgr24>(pixel, 0, LoadRaw<FormatBgrx32>(p, 0));
    CombineWords<Op>(out, pixel, 3);
  }
}

template <PixelFormat F>
inline COLORREF ColourOfRaw(uint32_t v, const StandInGdiObject* bitmap) {
  if (F == FormatIndex8) {
    const RGBQUAD& q = bitmap->colours[v];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  if (F == FormatRgb555) {
    uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
    return RGB(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
  }
  return RGB(v >> 16 & 255, v >> 8 & 255, v & 255);
}

template <PixelFormat F>
inline uint32_t RawOfColour(COLORREF colour, StandInGdiObject* bitmap) {
  const uint32_t rgb555 =
      (GetRValue(colour) >> 3) << 10 | (GetGValue(colour) >> 3) << 5 | GetBValue(colour) >> 3;
  if (F == FormatIndex8) return CellIndex(bitmap, rgb555);
  if (F == FormatRgb555) return rgb555;
  return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

template <PixelFormat S, PixelFormat D>
void ColourToColour(const uint8_t* row, int sx, int n, uint8_t* out, int, const Conversion& c) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = LoadRaw<S>(row, sx + i);
    // 5-5-5 values find their 8-bit entry without a trip through colour.
    if (S == FormatRgb555 && D == FormatIndex8) {
      StoreRaw<D>(out, i, CellIndex(c.destination, v & 0x7FFF));
    } else {
      StoreRaw<D>(out, i, RawOfColour<D>(ColourOfRaw<S>(v, c.source), c.destination));
    }
  }
}

template <PixelFormat D>
void Fill(const uint8_t*, int, int n, uint8_t* out, int outBit, const Conversion& c) {
  if (D == FormatMono) {
    std::memset(out, c.fill ? 0xFF : 0, (outBit + n + 7) >> 3);
    return;
  }
  const size_t bytes = static_cast<size_t>(n) * BytesOf<D>();
  // A value of equal bytes, as BLACKNESS and WHITENESS always give, is a memset.
  uint8_t pixel[4];
  StoreRaw<D>(pixel, 0, c.fill);
  if (std::memcmp(pixel, pixel + 1, BytesOf<D>() - 1) == 0) {
    std::memset(out, pixel[0], bytes);
    return;
  }
  // One pixel, then the filled part copied onto the rest, doubling each time.
  StoreRaw<D>(out, 0, c.fill);
  for (size_t done = BytesOf<D>(); done < bytes; done *= 2) {
    std::memcpy(out + done, out, done < bytes - done ? done : bytes - done);
  }
}

template <class Op>
void CombineColour(uint8_t* dest, const uint8_t* source, int, int n, int bytesPerPixel) {
  CombineBytes<Op>(dest, source, static_cast<size_t>(n) * bytesPerPixel);
}

inline uint8_t Merge(uint8_t d, uint8_t v, uint8_t mask) {
  return static_cast<uint8_t>((d & ~mask) | (v & mask));
}

template <class Op>
void CombineMono(uint8_t* dest, const uint8_t* source, int bit, int n, int) {
  const int end = bit + n;  // bits of dest from its byte 0
  const int last = (end - 1) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> bit);
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (last == 0) {
    dest[0] =
        Merge(dest[0], static_cast<uint8_t>(Op::Apply(dest[0], source[0])), firstMask & lastMask);
    return;
  }
  const uint8_t head = static_cast<uint8_t>(Op::Apply(dest[0], source[0]));
  const uint8_t tail = static_cast<uint8_t>(Op::Apply(dest[last], source[last]));
  CombineWords<Op>(dest + 1, source + 1, last - 1);
  dest[0] = Merge(dest[0], head, firstMask);
  dest[last] = Merge(dest[last], tail, lastMask);
}

template <class Op>
Combiner CombinerFor(bool mono) {
  return mono ? CombineMono<Op> : CombineColour<Op>;
}

template <PixelFormat S>
Converter ConverterFrom(PixelFormat d) {
  switch (d) {
    case FormatMono:
      return ColourToMono<S>;
    case FormatIndex8:
      return ColourToColour<S, FormatIndex8>;
    case FormatRgb555:
      return ColourToColour<S, FormatRgb555>;
    case FormatBgr24:
      return ColourToColour<S, FormatBgr24>;
    default:
      return ColourToColour<S, FormatBgrx32>;
  }
}

// The converters that apply the operation themselves, so that the
// destination is read and written once.
bool AppliesOperation(PixelFormat s, PixelFormat d) {
  return (s == FormatMono && d != FormatMono) || (s == FormatBgr24 && d == FormatBgrx32) ||
         (s == FormatBgrx32 && d == FormatBgr24);
}

template <class Op>
Converter ApplyingConverterFor(PixelFormat s, PixelFormat d) {
  if (s == FormatBgr24) return Bgr24ToBgrx32<Op>;
  if (s == FormatBgrx32) return Bgrx32ToBgr24<Op>;
  switch (d) {
    case FormatIndex8:
      return MonoToColour<FormatIndex8, Op>;
    case FormatRgb555:
      return MonoToColour<FormatRgb555, Op>;
    case FormatBgr24:
      return MonoToColour<FormatBgr24, Op>;
    default:
      return MonoToColour<FormatBgrx32, Op>;
  }
}

Converter ConverterFor(PixelFormat s, PixelFormat d, DWORD rop) {
  if (s == d) return s == FormatMono ? MonoToMono : CopySame;
  if (AppliesOperation(s, d)) {
    return rop == SRCAND       ? ApplyingConverterFor<OpAnd>(s, d)
           : rop == SRCPAINT   ? ApplyingConverterFor<OpOr>(s, d)
           : rop == NOTSRCCOPY ? ApplyingConverterFor<OpNotCopy>(s, d)
                               : ApplyingConverterFor<OpCopy>(s, d);
  }
  switch (s) {
    case FormatIndex8:
      return ConverterFrom<FormatIndex8>(d);
    case FormatRgb555:
      return ConverterFrom<FormatRgb555>(d);
    case FormatBgr24:
      return ConverterFrom<FormatBgr24>(d);
    default:
      return ConverterFrom<FormatBgrx32>(d);
  }
}

Converter FillFor(PixelFormat d) {
  switch (d) {
    case FormatMono:
      return Fill<FormatMono>;
    case FormatIndex8:
      return Fill<FormatIndex8>;
    case FormatRgb555:
      return Fill<FormatRgb555>;
    case FormatBgr24:
      return Fill<FormatBgr24>;
    default:
      return Fill<FormatBgrx32>;
  }
}

uint8_t* Scratch(size_t bytes) {
  static std::vector<uint8_t> scratch;
  if (scratch.size() < bytes) scratch.resize(bytes);
  return scratch.data();
}

// Runs the row loops over a rectangle already cut to both bitmaps. copy: the
// converter may write the destination itself, as the operation only writes
// or the converter applies it.
void RunRows(StandInGdiObject* dest, int x, int y, int w, int h, const StandInGdiObject* source,
             int sx, int sy, Converter convert, Combiner combine, bool copy, const Conversion& c) {
  const bool mono = dest->format == FormatMono;
  const int bpp = BytesPerPixel(dest->format);
  const int bit = mono ? (x & 7) : 0;
  uint8_t* scratch = Scratch(mono ? ((bit + w + 7) >> 3) + 1 : static_cast<size_t>(w) * bpp);
  // Within one bitmap rows are walked away from the side they move to, so
  // that each is read before it is overwritten; a row that moves within
  // itself goes through the scratch row unless memmove can take it.
  const bool upward = source == dest && sy < y;
  const bool sameRow = source == dest && sy == y;
  const bool direct = (convert == CopySame && !(sameRow && !copy)) ||
                      (convert == MonoToMono && (sx & 7) == bit && !sameRow);
  // The first row to do and the step to the next, in locals: the loops'
  // calls could otherwise change them as far as the compiler knows.
  const int first = upward ? h - 1 : 0;
  uint8_t* const outFirst = RowOf(dest, y + first) + (mono ? x >> 3 : x * bpp);
  const long outStep = upward ? -dest->rowStep : dest->rowStep;
  const uint8_t* const inFirst = source ? RowOf(source, sy + first) : nullptr;
  const long inStep = !source ? 0 : upward ? -source->rowStep : source->rowStep;
  if (direct && combine == CombineColour<OpCopy>) {
    // A plain copy, as most copies to a window are: the rows themselves,
    // without a call of the combiner for each.
    const uint8_t* in = inFirst + sx * bpp;
    const size_t bytes = static_cast<size_t>(w) * bpp;
    for (int r = 0; r < h; ++r) std::memmove(outFirst + r * outStep, in + r * inStep, bytes);
  } else if (direct) {
    const int from = mono ? sx >> 3 : sx * bpp;
    for (int r = 0; r < h; ++r)
      combine(outFirst + r * outStep, inFirst + r * inStep + from, bit, w, bpp);
  } else if (copy && !mono) {
    for (int r = 0; r < h; ++r) convert(inFirst + r * inStep, sx, w, outFirst + r * outStep, 0, c);
  } else {
    for (int r = 0; r < h; ++r) {
      convert(inFirst + r * inStep, sx, w, scratch, bit, c);
      combine(outFirst + r * outStep, scratch, bit, w, bpp);
    }
  }
}

// Kept from blit to blit for each format: the colours seldom change.
template <PixelFormat D>
const ByteTable* ByteTableFor(uint32_t one, uint32_t zero) {
  static ByteTable table;
  if (!table.ready || table.one != one || table.zero != zero) {
    uint8_t quads[16][16];  // each 4-bit group, then each byte from two of them
    for (int v = 0; v < 16; ++v) {
      for (int j = 0; j < 4; ++j) StoreRaw<D>(quads[v], j, (v >> (3 - j) & 1) ? one : zero);
    }
    const int half = 4 * BytesOf<D>();
    for (int v = 0; v < 256; ++v) {
      std::memcpy(table.pixels[v], quads[v >> 4], half);
      std::memcpy(table.pixels[v] + half, quads[v & 15], half);
    }
    table.ready = true;
    table.one = one;
    table.zero = zero;
  }
  return &table;
}

const ByteTable* ByteTableFor(PixelFormat d, uint32_t one, uint32_t zero) {
  switch (d) {
    case FormatIndex8:
      return ByteTableFor<FormatIndex8>(one, zero);
    case FormatRgb555:
      return ByteTableFor<FormatRgb555>(one, zero);
    case FormatBgr24:
      return ByteTableFor<FormatBgr24>(one, zero);
    default:
      return ByteTableFor<FormatBgrx32>(one, zero);
  }
}

// Cuts [*at, *at + *size) to [0, limit), moving *other along with *at.
void Cut(long long* at, long long* size, long long* other, long long limit) {
  if (*at < 0) {
    *other -= *at;
    *size += *at;
    *at = 0;
  }
  if (*size > limit - *at) *size = limit - *at;
}

}  // namespace

void FillPixels(StandInGdiObject* bitmap, int x, int y, int width, int height, uint32_t pixel) {
  Conversion c = {};
  c.fill = pixel;
  c.destination = bitmap;
  RunRows(bitmap, x, y, width, height, nullptr, 0, 0, FillFor(bitmap->format),
          CombinerFor<OpCopy>(bitmap->format == FormatMono), true, c);
}

namespace {

StandInBlitWatcher sBlitWatcher = nullptr;

// The copy of from (null when the operation reads no source) onto the
// bitmap of dest, a live context; colours of from become monochrome by
// sourceBackground, the source context's. The pixels reached are added to
// reached.
BOOL Blit(HDC dest, int x, int y, int width, int height, const StandInGdiObject* from,
          COLORREF sourceBackground, int sx, int sy, DWORD rop, long long& reached) {
  const bool usesSource = rop != BLACKNESS && rop != WHITENESS;
  const bool mono = dest->bitmap->format == FormatMono;
  Combiner combine;
  switch (rop) {
    case SRCCOPY:
    case BLACKNESS:
    case WHITENESS:
      combine = CombinerFor<OpCopy>(mono);
      break;
    case NOTSRCCOPY:
      combine = CombinerFor<OpNotCopy>(mono);
      break;
    case SRCAND:
      combine = CombinerFor<OpAnd>(mono);
      break;
    case SRCPAINT:
      combine = CombinerFor<OpOr>(mono);
      break;
    default:
      return FALSE;
  }
  StandInGdiObject* to = dest->bitmap;
  if (!usesSource) from = nullptr;
  // A context without a bitmap of its own shows nothing and gives nothing.
  if (!IsRealBitmap(to) || (usesSource && !IsRealBitmap(from))) return TRUE;
  if (width <= 0 || height <= 0) return TRUE;
  // Cut the rectangle to the destination, then to the source, in a range
  // where no position can overflow.
  long long dx = x, dy = y, w = width, h = height, fx = sx, fy = sy;
  Cut(&dx, &w, &fx, to->width);
  Cut(&dy, &h, &fy, to->height);
  if (from) {
    Cut(&fx, &w, &dx, from->width);
    Cut(&fy, &h, &dy, from->height);
  }
  if (w <= 0 || h <= 0) return TRUE;
  reached += w * h;

  Conversion c = {};
  c.source = from;
  c.destination = to;
  Converter convert;
  if (!from) {
    // Every bit of the stored values is set or cleared, whatever colour the
    // colour table gives those values.
    c.fill = rop == WHITENESS ? 0xFFFFFFFFu : 0;
    convert = FillFor(to->format);
  } else {
    if (from->format != FormatMono && mono) c.key = PixelOf(from, sourceBackground);
    if (from->format == FormatMono && !mono) {
      c.one = PixelOf(to, dest->background);
      c.zero = PixelOf(to, dest->text);
      c.table = ByteTableFor(to->format, c.one, c.zero);
    }
    convert = ConverterFor(from->format, to->format, rop);
    // Indices pass unchanged only between equal colour tables; otherwise they
    // go through their colours like any other change of format.
    if (from->format == FormatIndex8 && to->format == FormatIndex8 &&
        std::memcmp(from->colours, to->colours, sizeof from->colours) != 0)
      convert = ColourToColour<FormatIndex8, FormatIndex8>;
  }
  const bool writes = (rop != NOTSRCCOPY && rop != SRCAND && rop != SRCPAINT) ||
                      (from && AppliesOperation(from->format, to->format));
  RunRows(to, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h),
          from, static_cast<int>(fx), static_cast<int>(fy), convert, combine, writes, c);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  GdiCalls().blits++;
  const bool usesSource = rop != BLACKNESS && rop != WHITENESS;
  const BOOL done = IsLiveDC(dest) && (!usesSource || IsLiveDC(source)) &&
                    Blit(dest, x, y, width, height, usesSource ? source->bitmap : nullptr,
                         usesSource ? source->background : 0, sx, sy, rop, GdiCalls().blitPixels);
  if (sBlitWatcher) sBlitWatcher(dest, x, y, width, height);
  return done;
}

// The DIB's scan lines are numbered from its bottom row, whichever order it
// is stored in; bits holds scans start ... start + lines - 1 in the DIB's
// order (top-down: the highest first), and (sx, sy) is the lower left
// corner of the source rectangle in the DIB. So the band is a bitmap of
// those scans, and the copy a SRCCOPY from it, cut to the band as to any
// source. Served: 32 bits, BI_RGB, DIB_RGB_COLORS, onto a colour bitmap.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  GdiCalls().dibCopies++;
  int done = 0;
  const BITMAPINFOHEADER* header = info ? &info->bmiHeader : nullptr;
  if (IsLiveDC(dc) && bits && header && usage == DIB_RGB_COLORS &&
      header->biSize >= sizeof(BITMAPINFOHEADER) && header->biPlanes == 1 &&
      header->biBitCount == 32 && header->biCompression == BI_RGB && header->biWidth > 0 &&
      header->biHeight != 0 && header->biHeight != INT32_MIN && dc->bitmap->format != FormatMono) {
    const long long scans = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const long long band = std::min<long long>(lines, std::max(0LL, scans - start));
    StandInGdiObject source = {};
    source.kind = KindBitmap;
    source.width = header->biWidth;
    source.height = static_cast<int>(band);
    source.format = FormatBgrx32;
    source.stride = 4L * header->biWidth;
    const bool topDown = header->biHeight < 0;
    uint8_t* first = static_cast<uint8_t*>(const_cast<void*>(bits));
    source.top = topDown ? first : first + (band - 1) * source.stride;
    source.rowStep = topDown ? source.stride : -source.stride;
    // The rectangle's top row, scan sy + height - 1, is this row of the band.
    const long long top = start + band - (static_cast<long long>(sy) + height);
    const long long w = std::min<long long>(width, INT32_MAX);
    const long long h = std::min<long long>(height, INT32_MAX);
    if (band > 0 && top >= INT32_MIN && top <= INT32_MAX &&
        Blit(dc, x, y, static_cast<int>(w), static_cast<int>(h), &source, 0, sx,
             static_cast<int>(top), SRCCOPY, GdiCalls().dibPixels))
      done = static_cast<int>(band);
  }
  if (sBlitWatcher) sBlitWatcher(dc, x, y, static_cast<int>(width), static_cast<int>(height));
  return done;
}

void StandInWatchBlits(StandInBlitWatcher watcher) { sBlitWatcher = watcher; }
