// GDI rules that the module and the host rely on, checked on the stand-in and
// on Windows GDI alike (under Wine for the win32 build).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/stand_in.h"
#include "platform/win32_api.h"
#include "tests/platform/test_bitmap.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// A repeatable byte pattern, different for each seed.
void FillPattern(uint8_t* bytes, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
}

long StrideOf(int width, int bpp) { return (static_cast<long>(width) * bpp + 31) / 32 * 4; }

// The result of a raster operation on one bit or byte of the destination.
uint8_t Apply(DWORD rop, uint8_t d, uint8_t s) {
  switch (rop) {
    case SRCCOPY:
      return s;
    case NOTSRCCOPY:
      return static_cast<uint8_t>(~s);
    case SRCAND:
      return d & s;
    case SRCPAINT:
      return d | s;
    case BLACKNESS:
      return 0;
    default:
      return 0xFF;
  }
}

const DWORD kRops[] = {SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT, BLACKNESS, WHITENESS};

bool MonoBit(HDC dc, int x, int y) { return GetPixel(dc, x, y) == kWhite; }

TEST(DibSection, StoresPixelsInTheWindowsLayout) {
  struct Case {
    int bpp;
    bool topDown;
    COLORREF colour;
    std::vector<uint8_t> stored;  // the bytes of pixel (2, 1)
    COLORREF readBack;
  };
  const Case cases[] = {
      {8, true, RGB(60, 110, 160), {1 * 36 + 2 * 6 + 3}, RGB(51, 102, 153)},
      {8, false, RGB(255, 255, 255), {215}, RGB(255, 255, 255)},
      {16, true, RGB(250, 9, 7), {0x20, 0x7C}, RGB(255, 8, 0)},
      {16, false, RGB(132, 66, 33), {0x04, 0x41}, RGB(132, 66, 33)},
      {24, true, RGB(1, 2, 3), {3, 2, 1}, RGB(1, 2, 3)},
      {24, false, RGB(200, 100, 50), {50, 100, 200}, RGB(200, 100, 50)},
      {32, true, RGB(1, 2, 3), {3, 2, 1, 0}, RGB(1, 2, 3)},
      {32, false, RGB(9, 8, 7), {7, 8, 9, 0}, RGB(9, 8, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, top-down " << c.topDown);
    TestBitmap b(3, 2, c.bpp, c.topDown);
    ASSERT_NE(b.bitmap, nullptr);
    ASSERT_NE(b.bits, nullptr);
    EXPECT_EQ(SetPixel(b.dc, 2, 1, c.colour), c.readBack);
    EXPECT_EQ(GetPixel(b.dc, 2, 1), c.readBack);
    // Rows are padded to 4 bytes; a bottom-up bitmap stores its last row first.
    const long stride = StrideOf(3, c.bpp);
    const long offset = (c.topDown ? 1 : 0) * stride + 2 * c.bpp / 8;
    std::vector<uint8_t> expected(2 * stride, 0);
    std::memcpy(expected.data() + offset, c.stored.data(), c.stored.size());
    EXPECT_EQ(std::vector<uint8_t>(b.bits, b.bits + 2 * stride), expected);
  }
}

TEST(DibSection, ReadsColoursThroughItsTable) {
  const uint8_t indices[] = {0, 1, 43, 215};
  TestBitmap full(4, 1, 8);
  std::memcpy(full.bits, indices, 4);
  EXPECT_EQ(GetPixel(full.dc, 1, 0), RGB(0, 0, 51));
  EXPECT_EQ(GetPixel(full.dc, 2, 0), RGB(51, 51, 51));
  EXPECT_EQ(GetPixel(full.dc, 3, 0), kWhite);
  // A table of two entries: the ones it leaves out are black.
  TestBitmap shortTable(4, 1, 8, true, 2);
  std::memcpy(shortTable.bits, indices, 4);
  EXPECT_EQ(GetPixel(shortTable.dc, 1, 0), RGB(0, 0, 51));
  EXPECT_EQ(GetPixel(shortTable.dc, 2, 0), kBlack);
  EXPECT_EQ(GetPixel(shortTable.dc, 3, 0), kBlack);
}

TEST(DibSection, RefusesAnEmptySize) {
  const LONG sizes[][2] = {{0, 4}, {4, 0}};
  for (const auto& size : sizes) {
    BITMAPINFO info = {};
    info.bmiHeader = {40, size[0], size[1], 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(MonochromeBitmap, PadsRowsToWords) {
  // 33 pixels a row: 5 bytes packed, 6 with word padding, 8 with double words.
  uint8_t bits[12] = {};
  bits[4] = 0x80;  // row 0, pixel 32
  bits[6] = 0x80;  // row 1, pixel 0
  HBITMAP mono = CreateBitmap(33, 2, 1, 1, bits);
  ASSERT_NE(mono, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, mono);
  std::vector<int> white;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 33; ++x) {
      if (MonoBit(dc, x, y)) white.push_back(y * 100 + x);
    }
  }
  EXPECT_EQ(white, (std::vector<int>{32, 100}));
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(mono);
}

// A 1-bit DIB of a monochrome bitmap, as GetDIBits fills it.
struct MonoDib {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
};

TEST(GetDIBits, ReadsAMonochromeBitmapAsA1BitDib) {
  // 37 x 3, rows of 6 bytes; pixel (x, y) white where the pattern says.
  const int w = 37, h = 3;
  uint8_t rows[18];
  FillPattern(rows, sizeof rows, 7);
  HBITMAP mono = CreateBitmap(w, h, 1, 1, rows);
  ASSERT_NE(mono, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  auto white = [&](int x, int y) { return (rows[y * 6 + x / 8] >> (7 - x % 8) & 1) != 0; };
  struct Case {
    bool topDown;
    UINT start, lines;
    int copied;
    int firstRow;  // the bitmap row in the buffer's first row
  };
  const Case cases[] = {
      // Lines count from the bottom in both orders.
      {true, 0, 3, 3, 0},  {false, 0, 3, 3, 2}, {true, 0, 9, 3, 0},
      {false, 1, 5, 2, 1}, {true, 1, 5, 2, 0},  {true, 0, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.topDown << " " << c.start << " " << c.lines);
    MonoDib info = {{40, w, c.topDown ? -h : h, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {}};
    std::vector<uint8_t> dib(8 * h, 0xEE);
    ASSERT_EQ(GetDIBits(dc, mono, c.start, c.lines, dib.data(),
                        reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
              c.copied);
    EXPECT_EQ(info.colours[0].rgbRed | info.colours[0].rgbGreen | info.colours[0].rgbBlue, 0);
    EXPECT_EQ(info.colours[1].rgbRed & info.colours[1].rgbGreen & info.colours[1].rgbBlue, 255);
    for (int k = 0; k < c.copied; ++k) {
      const int y = c.topDown ? c.firstRow + k : c.firstRow - k;
      for (int x = 0; x < w; ++x) {
        const bool set = dib[k * 8 + x / 8] >> (7 - x % 8) & 1;
        ASSERT_EQ(set, white(x, y)) << x << "," << y;
      }
    }
    // Rows past the copied ones are not written.
    for (size_t i = 8 * c.copied; i < dib.size(); ++i) ASSERT_EQ(dib[i], 0xEE) << i;
  }
  DeleteDC(dc);
  DeleteObject(mono);
}

TEST(GetDIBits, CopiesNothingFromABitmapInAContext) {
  TestBitmap b(8, 2, 1);
  MonoDib info = {{40, 8, -2, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {}};
  uint8_t dib[8] = {};
  HDC other = CreateCompatibleDC(nullptr);
  SelectObject(b.dc, b.previous);
  EXPECT_EQ(
      GetDIBits(other, b.bitmap, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
      2);
  SelectObject(b.dc, b.bitmap);
#ifndef _WIN32
  // Windows documents the call only for a bitmap that no context holds.
  EXPECT_EQ(
      GetDIBits(other, b.bitmap, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
      0);
#endif
  DeleteDC(other);
}

TEST(DeviceContext, StartsWhiteOnBlackWithTheStockBitmap) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetBkColor(a), kWhite);
  EXPECT_EQ(GetTextColor(a), kBlack);
  EXPECT_EQ(SetBkColor(a, RGB(1, 2, 3)), kWhite);
  EXPECT_EQ(SetTextColor(a, RGB(4, 5, 6)), kBlack);
  EXPECT_EQ(GetBkColor(a), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(a), RGB(4, 5, 6));
  // Both contexts start with one shared stock bitmap, the one that an empty
  // CreateBitmap gives; deleting it succeeds and changes nothing.
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, nullptr), other = CreateBitmap(8, 8, 1, 1, nullptr);
  HGDIOBJ stockA = SelectObject(a, mono), stockB = SelectObject(b, other);
  ASSERT_NE(stockA, nullptr);
  EXPECT_EQ(stockA, stockB);
  EXPECT_EQ(CreateBitmap(0, 0, 1, 1, nullptr), stockA);
  EXPECT_EQ(CreateBitmap(5, 0, 1, 1, nullptr), stockA);
  EXPECT_TRUE(DeleteObject(stockA));
  EXPECT_EQ(SelectObject(a, stockA), mono);
  EXPECT_EQ(SelectObject(b, stockA), other);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(mono);
  DeleteObject(other);
}

TEST(DeviceContext, HoldsABitmapAloneUntilDeleted) {
  TestBitmap first(4, 4, 24);
  SetPixel(first.dc, 1, 1, RGB(10, 20, 30));
  HDC second = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(second, first.bitmap), nullptr);
  EXPECT_EQ(SelectObject(first.dc, first.bitmap), first.bitmap);
  // Deleting the context lets the bitmap go, alive, to the next one.
  EXPECT_TRUE(DeleteDC(first.dc));
  first.dc = second;
  first.previous = SelectObject(second, first.bitmap);
  ASSERT_NE(first.previous, nullptr);
  EXPECT_EQ(GetPixel(second, 1, 1), RGB(10, 20, 30));
}

TEST(GetPixel, IsInvalidOutsideTheBitmap) {
  TestBitmap b(5, 3, 32);
  const int outside[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {5, 3}, {-100000, 100000}};
  for (const auto& p : outside) {
    EXPECT_EQ(GetPixel(b.dc, p[0], p[1]), CLR_INVALID) << p[0] << "," << p[1];
  }
  EXPECT_EQ(GetPixel(b.dc, 4, 2), kBlack);
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
}

TEST(BitBlt, AppliesEachOperationToTheStoredValues) {
  // 13 pixels from column 2 of the source to column 5 of the destination:
  // whole words and the bytes around them.
  for (int bpp : {8, 16, 24, 32}) {
    for (DWORD rop : kRops) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, rop " << std::hex << rop);
      TestBitmap source(20, 2, bpp), dest(20, 2, bpp);
      const long stride = StrideOf(20, bpp), bytes = bpp / 8;
      FillPattern(source.bits, 2 * stride, 1);
      FillPattern(dest.bits, 2 * stride, 2);
      std::vector<uint8_t> expected(dest.bits, dest.bits + 2 * stride);
      for (long i = 0; i < 13 * bytes; ++i) {
        uint8_t& d = expected[stride + 5 * bytes + i];
        d = Apply(rop, d, source.bits[2 * bytes + i]);
      }
      EXPECT_TRUE(BitBlt(dest.dc, 5, 1, 13, 1, source.dc, 2, 0, rop));
      EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + 2 * stride), expected);
    }
  }
}

TEST(BitBlt, AppliesEachOperationToMonochromeBits) {
  // Columns 3 to 31 of the source land on 5 to 33: unaligned both ways.
  uint8_t sourceBits[12], destBits[12];
  FillPattern(sourceBits, sizeof sourceBits, 3);
  FillPattern(destBits, sizeof destBits, 4);
  for (DWORD rop : kRops) {
    SCOPED_TRACE(testing::Message() << "rop " << std::hex << rop);
    HBITMAP s = CreateBitmap(40, 2, 1, 1, sourceBits), d = CreateBitmap(40, 2, 1, 1, destBits);
    HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
    HGDIOBJ sOld = SelectObject(sdc, s), dOld = SelectObject(ddc, d);
    std::vector<bool> expected;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 40; ++x) {
        bool bit = MonoBit(ddc, x, y);
        if (y == 1 && x >= 5 && x < 34) bit = Apply(rop, bit, MonoBit(sdc, x - 2, 0)) & 1;
        expected.push_back(bit);
      }
    }
    EXPECT_TRUE(BitBlt(ddc, 5, 1, 29, 1, sdc, 3, 0, rop));
    std::vector<bool> actual;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 40; ++x) actual.push_back(MonoBit(ddc, x, y));
    }
    EXPECT_EQ(actual, expected);
    SelectObject(sdc, sOld);
    SelectObject(ddc, dOld);
    DeleteDC(sdc);
    DeleteDC(ddc);
    DeleteObject(s);
    DeleteObject(d);
  }
}

TEST(BitBlt, CutsTheRectangleToBothBitmaps) {
  struct Case {
    int x, y, w, h, sx, sy;
  };
  const Case cases[] = {
      {0, 0, 4, 4, 0, 0}, {1, 1, 4, 4, -1, -2},  {-1, 2, 4, 4, 1, 0}, {0, 0, 9, 9, 2, 2},
      {3, 4, 9, 9, 0, 0}, {-3, -3, 9, 9, -2, 0}, {0, 0, 0, 3, 0, 0},  {0, 0, 3, 0, 0, 0},
      {6, 0, 2, 2, 0, 0}, {0, 0, 2, 2, 4, 0},    {-2, 0, 2, 2, 0, 0}, {0, 0, 2, 2, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                    << c.sx << "," << c.sy);
    TestBitmap source(4, 4, 32), dest(6, 5, 32);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) SetPixel(source.dc, x, y, RGB(x + 1, y + 1, 9));
    }
    EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const int u = x - c.x, v = y - c.y, sx = c.sx + u, sy = c.sy + v;
        const bool copied =
            u >= 0 && u < c.w && v >= 0 && v < c.h && sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
        EXPECT_EQ(GetPixel(dest.dc, x, y), copied ? RGB(sx + 1, sy + 1, 9) : kBlack)
            << x << "," << y;
      }
    }
  }
}

// Rectangles at the ends of 32 bits: each is cut to the bitmaps without a
// position or size wrapping around.
TEST(BitBlt, CutsRectanglesAtTheEndsOf32Bits) {
  const int kMin = INT_MIN, kMax = INT_MAX;
  struct Case {
    int x, y, w, h, sx, sy;
  };
  const Case cases[] = {
      {kMin, 0, kMax, 4, 0, 0},     {kMin + 1, 0, kMax, 4, kMin + 1, 0},
      {0, 0, kMax, kMax, 0, 0},     {-(1 << 27), 0, (1 << 27) + 2, 4, -(1 << 27), 0},
      {1, 1, 3, 3, kMin, kMin},     {kMax, kMax, 2, 2, 0, 0},
      {0, 0, 4, 4, kMax, 0},        {-1000000, 0, 1000002, 4, -1000000, 0},
      {2, 0, kMax, 4, kMin + 5, 0}, {0, 0, 2, 2, -(1 << 27), 0},
      {kMax - 1, 0, kMax, 4, 0, 0}, {-2, -2, kMax, kMax, kMin, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                    << c.sx << "," << c.sy);
    TestBitmap source(4, 4, 32), dest(4, 4, 32);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) SetPixel(source.dc, x, y, RGB(x + 1, y + 1, 9));
    }
    EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const long long u = x - static_cast<long long>(c.x), v = y - static_cast<long long>(c.y);
        const long long sx = c.sx + u, sy = c.sy + v;
        const bool copied =
            u >= 0 && u < c.w && v >= 0 && v < c.h && sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
        EXPECT_EQ(GetPixel(dest.dc, x, y), copied ? RGB(sx + 1, sy + 1, 9) : kBlack)
            << x << "," << y;
      }
    }
  }
}

TEST(BitBlt, ReadsAnOverlappingSourceBeforeWriting) {
  const int shifts[][2] = {{1, 1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -1}, {1, -2}};
  for (DWORD rop : {SRCCOPY, NOTSRCCOPY, SRCPAINT}) {
    for (const auto& shift : shifts) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << rop << std::dec << " by " << shift[0] << "," << shift[1]);
      // A 5 x 4 block at (2, 2) of a 9 x 8 bitmap moves by the shift.
      TestBitmap b(9, 8, 32);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) SetPixel(b.dc, x, y, RGB(x * 16 + 1, y * 16 + 2, x + y));
      }
      std::vector<COLORREF> before(72), expected(72);
      for (int i = 0; i < 72; ++i) before[i] = expected[i] = GetPixel(b.dc, i % 9, i / 9);
      for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 5; ++u) {
          const COLORREF s = before[(2 + v) * 9 + 2 + u];
          COLORREF& d = expected[(2 + shift[1] + v) * 9 + 2 + shift[0] + u];
          d = rop == SRCCOPY ? s : rop == NOTSRCCOPY ? ~s & 0xFFFFFF : d | s;
        }
      }
      EXPECT_TRUE(BitBlt(b.dc, 2 + shift[0], 2 + shift[1], 5, 4, b.dc, 2, 2, rop));
      for (int i = 0; i < 72; ++i) EXPECT_EQ(GetPixel(b.dc, i % 9, i / 9), expected[i]) << i;
    }
  }
}

TEST(BitBlt, ReadsAnOverlappingMonochromeSourceBeforeWriting) {
  uint8_t bits[18];
  FillPattern(bits, sizeof bits, 5);
  const int shifts[] = {-9, -3, 3,
#ifndef _WIN32
                        9,  // Wine's copy at this shift writes past the rectangle's right edge
#endif
                        16};
  for (int shift : shifts) {
    SCOPED_TRACE(shift);
    HBITMAP mono = CreateBitmap(44, 3, 1, 1, bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    std::vector<bool> expected;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 44; ++x) {
        const int from = x - shift;
        expected.push_back(y >= 1 && x >= 10 + shift && x < 30 + shift ? MonoBit(dc, from, y - 1)
                                                                       : MonoBit(dc, x, y));
      }
    }
    EXPECT_TRUE(BitBlt(dc, 10 + shift, 1, 20, 2, dc, 10, 0, SRCCOPY));
    for (int i = 0; i < 3 * 44; ++i) EXPECT_EQ(MonoBit(dc, i % 44, i / 44), expected[i]) << i;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(mono);
  }
}

TEST(BitBlt, TurnsTheSourceBackgroundIntoMonochromeWhite) {
  struct Case {
    int bpp;
    COLORREF pixel;
    bool reservedSet;  // the unused top byte of a 32-bit pixel holds 0xFF
    COLORREF background;
    bool white;
  };
  const Case cases[] = {
      {32, kWhite, false, kWhite, true},
      {32, RGB(254, 255, 255), false, kWhite, false},
      {32, kWhite, true, kWhite, false},
      {32, RGB(1, 2, 3), false, RGB(1, 2, 3), true},
      {24, kWhite, false, kWhite, true},
      {24, RGB(255, 255, 254), false, kWhite, false},
      {24, kBlack, false, kBlack, true},
      {16, RGB(250, 250, 250), false, kWhite, true},  // the same stored value as white
      {16, RGB(7, 7, 7), false, RGB(1, 2, 3), true},
      {16, RGB(8, 8, 8), false, kBlack, false},
      {8, RGB(240, 240, 240), false, kWhite, true},  // the nearest entry is white
      {8, RGB(200, 200, 200), false, kWhite, false},
      {8, kBlack, false, RGB(20, 20, 20), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, pixel " << std::hex << c.pixel
                                    << " background " << c.background);
    TestBitmap source(3, 1, c.bpp), mask(12, 1, 1);
    SetPixel(source.dc, 1, 0, c.pixel);
    if (c.reservedSet) source.bits[4 + 3] = 0xFF;
    SetBkColor(source.dc, c.background);
    // The destination context's colours play no part.
    SetBkColor(mask.dc, RGB(9, 9, 9));
    SetTextColor(mask.dc, RGB(9, 9, 9));
    BitBlt(mask.dc, 0, 0, 12, 1, nullptr, 0, 0, c.white ? BLACKNESS : WHITENESS);
    EXPECT_TRUE(BitBlt(mask.dc, 9, 0, 1, 1, source.dc, 1, 0, SRCCOPY));
    for (int x = 0; x < 12; ++x) EXPECT_EQ(MonoBit(mask.dc, x, 0), x == 9 ? c.white : !c.white);
  }
}

TEST(BitBlt, MatchesTheSourceBackgroundInEveryByte) {
  // 31 pixels onto column 3 of the mask: single bits, whole groups of eight
  // and single bits again. Each pixel is the background colour or misses it
  // in one byte by one bit, the unused byte of 32-bit pixels included.
  const COLORREF background = RGB(10, 20, 30);
  const uint8_t stored[4] = {30, 20, 10, 0};
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    const int bytes = bpp / 8, count = 31;
    TestBitmap source(count + 2, 1, bpp), mask(40, 1, 1);
    uint8_t choice[count];
    FillPattern(choice, count, 9);
    std::vector<bool> expected(40, false);
    for (int i = 0; i < count; ++i) {
      uint8_t* pixel = source.bits + (i + 2) * bytes;
      std::memcpy(pixel, stored, bytes);
      const int missed = choice[i] % (bytes + 1);  // 0: none, else the byte missed
      if (missed) pixel[missed - 1] ^= 1;
      expected[3 + i] = missed == 0;
    }
    SetBkColor(source.dc, background);
    BitBlt(mask.dc, 0, 0, 40, 1, nullptr, 0, 0, BLACKNESS);
    EXPECT_TRUE(BitBlt(mask.dc, 3, 0, count, 1, source.dc, 2, 0, SRCCOPY));
    std::vector<bool> actual;
    for (int x = 0; x < 40; ++x) actual.push_back(MonoBit(mask.dc, x, 0));
    EXPECT_EQ(actual, expected);
  }
}

TEST(BitBlt, PaintsMonochromeInTheDestinationColours) {
  struct Case {
    int bpp;
    COLORREF background, text;  // of the destination context
    COLORREF one, zero;         // what its pixels then read
  };
  const Case cases[] = {
      {32, RGB(250, 9, 7), RGB(1, 2, 3), RGB(250, 9, 7), RGB(1, 2, 3)},
      {24, RGB(250, 9, 7), RGB(1, 2, 3), RGB(250, 9, 7), RGB(1, 2, 3)},
      {16, RGB(250, 9, 7), RGB(1, 2, 3), RGB(255, 8, 0), kBlack},
      {8, RGB(250, 0, 0), RGB(0, 0, 77), RGB(255, 0, 0), RGB(0, 0, 102)},
      {24, kWhite, kBlack, kWhite, kBlack},
  };
  // 83 pixels from column 3: single pixels up to a byte boundary, a long run
  // of whole bytes, one more byte and single pixels again.
  uint8_t pattern[12];
  FillPattern(pattern, sizeof pattern, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits");
    HBITMAP mono = CreateBitmap(88, 1, 1, 1, pattern);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    SetBkColor(mdc, RGB(0, 255, 0));  // the source context's colours play no part
    SetTextColor(mdc, RGB(0, 0, 255));
    TestBitmap dest(85, 1, c.bpp);
    SetBkColor(dest.dc, c.background);
    SetTextColor(dest.dc, c.text);
    EXPECT_TRUE(BitBlt(dest.dc, 1, 0, 83, 1, mdc, 3, 0, SRCCOPY));
    for (int x = 0; x < 85; ++x) {
      const COLORREF expected = x == 0 || x == 84        ? kBlack
                                : MonoBit(mdc, x + 2, 0) ? c.one
                                                         : c.zero;
      EXPECT_EQ(GetPixel(dest.dc, x, 0), expected) << x;
    }
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(mono);
  }
}

TEST(BitBlt, MasksWithMonochromeAndThenPaints) {
  // The transparency steps of a masked copy: AND with the mask keeps what lies
  // under white and clears what lies under black; OR then brings the sprite.
  for (int bpp : {16, 24, 32}) {
    SCOPED_TRACE(bpp);
    const uint8_t maskBits[2] = {0xF0, 0};
    HBITMAP mask = CreateBitmap(8, 1, 1, 1, maskBits);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mask);
    TestBitmap sprite(8, 1, bpp), view(8, 1, bpp);
    std::vector<COLORREF> expected;
    for (int x = 0; x < 8; ++x) {
      SetPixel(view.dc, x, 0, RGB(200, 100, 8 * x));
      if (x >= 4) SetPixel(sprite.dc, x, 0, RGB(8 * x, 16, 24));
      expected.push_back(GetPixel(x < 4 ? view.dc : sprite.dc, x, 0));
    }
    EXPECT_TRUE(BitBlt(view.dc, 0, 0, 8, 1, mdc, 0, 0, SRCAND));
    EXPECT_TRUE(BitBlt(view.dc, 0, 0, 8, 1, sprite.dc, 0, 0, SRCPAINT));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(view.dc, x, 0), expected[x]) << x;
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(mask);
  }
}

TEST(BitBlt, ConvertsBetweenDepthsThroughRedGreenBlue) {
  struct Case {
    int sourceBpp;
    std::vector<uint8_t> source;
    int destBpp;
    std::vector<uint8_t> dest;
  };
  const Case cases[] = {
      {16, {0x10, 0x42}, 24, {132, 132, 132}},
      {16, {0x21, 0x84}, 24, {8, 8, 8}},  // the unused top bit is dropped
      {16, {0xFF, 0x7F}, 32, {255, 255, 255, 0}},
      {16, {0xFF, 0x7F}, 8, {215}},
      {24, {7, 250, 9}, 16, {0xE0, 0x07}},
      {24, {128, 127, 126}, 16, {0xF0, 0x3D}},
      {24, {7, 250, 9}, 32, {7, 250, 9, 0}},
      {24, {128, 127, 126}, 8, {2 * 36 + 2 * 6 + 3}},
      {24, {7, 250, 9}, 8, {5 * 6}},
      // Red 25 is nearest to 0, but the middle of its 5-5-5 cell (28) to 51.
      {24, {0, 0, 25}, 8, {36}},
      {16, {0x00, 0x0C}, 8, {36}},
      {32, {4, 3, 2, 1}, 24, {4, 3, 2}},
      {32, {255, 255, 255, 255}, 16, {0xFF, 0x7F}},
      {8, {43}, 24, {51, 51, 51}},
      {8, {215}, 32, {255, 255, 255, 0}},
      {8, {180}, 16, {0x00, 0x7C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceBpp << " to " << c.destBpp << " bits");
    TestBitmap source(3, 1, c.sourceBpp), dest(3, 1, c.destBpp);
    std::memcpy(source.bits + c.source.size(), c.source.data(), c.source.size());
    std::memset(dest.bits, 0xAA, StrideOf(3, c.destBpp));
    std::vector<uint8_t> expected(dest.bits, dest.bits + StrideOf(3, c.destBpp));
    std::memcpy(expected.data() + 2 * c.dest.size(), c.dest.data(), c.dest.size());
    EXPECT_TRUE(BitBlt(dest.dc, 2, 0, 1, 1, source.dc, 1, 0, SRCCOPY));
    EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + expected.size()), expected);
  }
}

TEST(BitBlt, ConvertsBetween24And32BitsUnderEachOperation) {
  // 21 pixels of two rows, from a bottom-up source: whole groups of eight
  // and single pixels after them. Red, green and blue take the operation
  // with the source's; the unused byte of a 32-bit destination takes it with 0.
  const int width = 30, count = 21, x = 3, sx = 5;
  for (int from : {24, 32}) {
    const int to = from == 24 ? 32 : 24;
    for (DWORD rop : {SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT}) {
      SCOPED_TRACE(testing::Message() << from << " to " << to << " bits, rop " << std::hex << rop);
      TestBitmap source(width, 2, from, false), dest(width, 2, to);
      const long sourceStride = StrideOf(width, from), destStride = StrideOf(width, to);
      FillPattern(source.bits, 2 * sourceStride, 7);
      FillPattern(dest.bits, 2 * destStride, 8);
      std::vector<uint8_t> expected(dest.bits, dest.bits + 2 * destStride);
      for (int row = 0; row < 2; ++row) {
        const uint8_t* in = source.bits + (1 - row) * sourceStride + sx * from / 8;
        uint8_t* out = expected.data() + row * destStride + x * to / 8;
        for (int i = 0; i < count; ++i) {
          for (int k = 0; k < 3; ++k)
            out[i * to / 8 + k] = Apply(rop, out[i * to / 8 + k], in[i * from / 8 + k]);
          if (to == 32) out[4 * i + 3] = Apply(rop, out[4 * i + 3], 0);
        }
      }
      EXPECT_TRUE(BitBlt(dest.dc, x, 0, count, 2, source.dc, sx, 0, rop));
      EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + 2 * destStride), expected);
    }
  }
}

TEST(BitBlt, KeepsIndicesOnlyBetweenEqualColourTables) {
  // Entry 216 is a second black: kept between equal tables; when the tables
  // differ the colours decide, and the operation works on what they gave.
  std::vector<RGBQUAD> reversed(256);
  const std::vector<RGBQUAD> cube = CubeColours();
  for (int i = 0; i < 256; ++i) reversed[i] = cube[255 - i];
  const uint8_t indices[4] = {216, 40, 255, 7};
  TestBitmap same(4, 1, 8), other(4, 1, 8, true, 0, reversed), dest(4, 1, 8);
  std::memcpy(same.bits, indices, 4);
  std::memcpy(other.bits, indices, 4);
  EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 4, 1, same.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + 4),
            (std::vector<uint8_t>{216, 40, 255, 7}));
  // In the reversed table 216 is (51, 0, 153), 40 white, 255 and 7 black.
  EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 4, 1, other.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + 4), (std::vector<uint8_t>{39, 215, 0, 0}));
  EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 4, 1, other.dc, 0, 0, NOTSRCCOPY));
  EXPECT_EQ(std::vector<uint8_t>(dest.bits, dest.bits + 4),
            (std::vector<uint8_t>{216, 40, 255, 255}));
}

TEST(BitBlt, NeedsASourceForOperationsThatReadOne) {
  TestBitmap b(2, 2, 24);
  EXPECT_FALSE(BitBlt(b.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, b.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(b.dc, 0, 0, 1, 2, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(GetPixel(b.dc, 0, 1), kWhite);
  EXPECT_EQ(GetPixel(b.dc, 1, 1), kBlack);
}

// A 32-bit DIB's scan lines are numbered from its bottom row in either
// order; the bits hold the band of scans start ... start + lines - 1, top-down
// from the highest; (sx, sy) is the source rectangle's lower left corner.
// The rectangle is cut to the band, the DIB's width and the destination.
TEST(SetDIBitsToDevice, CopiesTheScansOfTheBandBelowTheRectanglesTop) {
  struct Case {
    bool topDown;
    int x, y, w, h, sx, sy;
    UINT start, lines;
  };
  const Case cases[] = {
      {false, 2, 1, 10, 5, 4, 3, 0, 12},     {true, 2, 1, 10, 5, 4, 3, 0, 12},
      {false, 2, 1, 10, 5, 4, 3, 2, 6},      {true, 2, 1, 10, 5, 4, 3, 2, 6},
      {false, 2, 0, 10, 14, 4, 0, 0, 12},    {true, 2, 0, 10, 14, 4, 0, 0, 12},
      {true, 2, 0, 10, 14, 4, 0, 3, 5},      {false, 2, 0, 10, 14, 4, 0, 3, 5},
      {true, -3, -2, 30, 20, -1, -4, 0, 12}, {false, 20, 10, 9, 9, 15, 0, 0, 12},
  };
  const int kWidth = 20, kScans = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.topDown ? "top-down " : "bottom-up ") << c.x << "," << c.y
                                    << " " << c.w << "x" << c.h << " from " << c.sx << "," << c.sy
                                    << " scans " << c.start << "+" << c.lines);
    const long band = std::min<long>(c.lines, kScans - static_cast<long>(c.start));
    // Each pixel of the band holds its scan and column.
    std::vector<uint32_t> bits(kWidth * band);
    for (long row = 0; row < band; ++row) {
      const long scan = c.topDown ? c.start + band - 1 - row : c.start + row;
      for (int col = 0; col < kWidth; ++col) bits[row * kWidth + col] = RGB(col + 1, scan + 1, 7);
    }
    BITMAPINFO info = {};
    info.bmiHeader = {40, kWidth, c.topDown ? -kScans : kScans, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    TestBitmap dest(24, 14, 32);
    EXPECT_NE(SetDIBitsToDevice(dest.dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.start, c.lines,
                                bits.data(), &info, DIB_RGB_COLORS),
              0);
    GdiFlush();
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 24; ++x) {
        const int col = c.sx + x - c.x;
        const long scan = c.sy + (c.y + c.h - 1 - y);
        const bool copied = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && col >= 0 &&
                            col < kWidth && scan >= static_cast<long>(c.start) &&
                            scan < static_cast<long>(c.start) + band;
        // The DIB holds blue, green, red from its lowest byte; GetPixel
        // answers red, green, blue.
        EXPECT_EQ(GetPixel(dest.dc, x, y), copied ? RGB(7, scan + 1, col + 1) : kBlack)
            << x << "," << y;
      }
    }
  }
}

TEST(FillRect, FillsInsideTheRightAndBottomEdges) {
  TestBitmap b(4, 4, 32);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  ASSERT_NE(brush, nullptr);
  const RECT rect = {-1, 1, 2, 9};
  EXPECT_NE(FillRect(b.dc, &rect, brush), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(GetPixel(b.dc, x, y), x < 2 && y >= 1 ? RGB(10, 20, 30) : kBlack) << x << "," << y;
    }
  }
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(FillRect, CutsRectanglesAtTheEndsOf32Bits) {
  const LONG kMin = INT_MIN, kMax = INT_MAX;
  const RECT cases[] = {
      {kMin, kMin, kMax, kMax},
      {-(1 << 27), -(1 << 27), 1 << 27, 1 << 27},
      {kMin, 0, 2, 2},
      {1, 1, kMax, kMax},
      {-1000000, -1000000, 2, 3},
      {kMax - 1, 0, kMax, 4},
      {-(1 << 30), 0, 1 << 30, 4},
      {kMin, kMin, kMin + 1, kMax},
  };
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  for (const RECT& r : cases) {
    SCOPED_TRACE(testing::Message()
                 << r.left << "," << r.top << " to " << r.right << "," << r.bottom);
    TestBitmap b(4, 4, 32);
    EXPECT_NE(FillRect(b.dc, &r, brush), 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        EXPECT_EQ(GetPixel(b.dc, x, y), inside ? RGB(10, 20, 30) : kBlack) << x << "," << y;
      }
    }
  }
  DeleteObject(brush);
}

TEST(GdiEdges, RefusesPixelsAndSizesPast32Bits) {
  TestBitmap b(4, 4, 32);
  const int points[][2] = {{INT_MIN, 0}, {0, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  for (const auto& p : points) EXPECT_EQ(GetPixel(b.dc, p[0], p[1]), CLR_INVALID);
  EXPECT_EQ(CreateBitmap(INT_MAX, INT_MAX, 1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(INT_MIN, 1, 1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(1, INT_MIN, 1, 1, nullptr), nullptr);
  const LONG sizes[][2] = {
      {INT_MAX, INT_MIN}, {1, INT_MIN}, {INT_MAX, 1}, {INT_MIN, 1}, {65536, -65536}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    BITMAPINFO info = {};
    info.bmiHeader = {40, size[0], size[1], 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(FillRect, StoresTheNearestColourOfTheBitmap) {
  const COLORREF colour = RGB(60, 110, 160);
  const struct {
    int bpp;
    COLORREF stored;
  } cases[] = {{8, RGB(51, 102, 153)}, {16, RGB(57, 107, 165)}, {24, colour}};
  HBRUSH brush = CreateSolidBrush(colour);
  for (const auto& c : cases) {
    TestBitmap b(3, 1, c.bpp);
    const RECT rect = {0, 0, 3, 1};
    FillRect(b.dc, &rect, brush);
    EXPECT_EQ(GetPixel(b.dc, 2, 0), c.stored) << c.bpp;
  }
  DeleteObject(brush);
}

#ifndef _WIN32
// Where the stand-in keeps to the documented rule and Wine does not.

TEST(StandInGdi, RefusesToDeleteASelectedBitmap) {
  // Wine reports success and frees the bitmap once the context lets it go.
  TestBitmap b(2, 2, 24);
  SetPixel(b.dc, 1, 1, RGB(1, 2, 3));
  EXPECT_FALSE(DeleteObject(b.bitmap));
  EXPECT_EQ(GetPixel(b.dc, 1, 1), RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ oldBrush = SelectObject(b.dc, brush);
  EXPECT_FALSE(DeleteObject(brush));
  SelectObject(b.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));
}

TEST(StandInGdi, RefusesHandlesItDoesNotHold) {
  // Records are taken again once freed, from blocks that grow: many live
  // at once stay valid, and freed ones, or addresses that are not those of
  // a record, fail until a new call hands them out.
  const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
  std::vector<HDC> contexts;
  std::vector<HBITMAP> bitmaps;
  HGDIOBJ stock = nullptr;
  for (int i = 0; i < 300; ++i) {
    contexts.push_back(CreateCompatibleDC(nullptr));
    bitmaps.push_back(CreateBitmap(8, 1, 1, 1, nullptr));
    stock = SelectObject(contexts.back(), bitmaps.back());
    ASSERT_NE(stock, nullptr) << i;
  }
  EXPECT_EQ(StandInLiveDCs(), dcs + 300);
  EXPECT_EQ(StandInLiveGdiObjects(), objects + 300);
  HDC other = CreateCompatibleDC(nullptr);  // made before the freed ones can be taken again
  for (int i = 0; i < 300; i += 2) {
    SelectObject(contexts[i], stock);
    EXPECT_TRUE(DeleteDC(contexts[i]));
    EXPECT_TRUE(DeleteObject(bitmaps[i]));
  }
  HDC live = contexts[1];
  HBITMAP liveBitmap = bitmaps[1];
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const bool deleted = i % 2 == 0;
    EXPECT_EQ(SetPixel(contexts[i], 0, 0, kWhite), deleted ? CLR_INVALID : kWhite);
    EXPECT_EQ(GetPixel(contexts[i], 0, 0), deleted ? CLR_INVALID : kWhite);
    EXPECT_EQ(BitBlt(contexts[i], 0, 0, 8, 1, live, 0, 0, SRCCOPY), !deleted);
    EXPECT_EQ(SelectObject(other, bitmaps[i]), nullptr);  // deleted, or held elsewhere
  }
  EXPECT_TRUE(DeleteDC(other));
  // Inside a record, outside every block, a record of the other kind.
  int value = 0;
  const void* strangers[] = {reinterpret_cast<const char*>(live) + 1, &value, bitmaps[1]};
  for (const void* stranger : strangers) {
    HDC dc = static_cast<HDC>(const_cast<void*>(stranger));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteDC(dc));
  }
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(reinterpret_cast<char*>(liveBitmap) + 1)));
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(live)));
  EXPECT_EQ(SelectObject(live, reinterpret_cast<HGDIOBJ>(&value)), nullptr);
  EXPECT_EQ(GetPixel(live, 0, 0), kWhite);
  for (int i = 1; i < 300; i += 2) {
    SelectObject(contexts[i], stock);
    EXPECT_TRUE(DeleteDC(contexts[i]));
    EXPECT_TRUE(DeleteObject(bitmaps[i]));
  }
  EXPECT_EQ(StandInLiveDCs(), dcs);
  EXPECT_EQ(StandInLiveGdiObjects(), objects);
}

TEST(StandInGdi, ShowsNothingThroughTheStockBitmap) {
  // Wine copies the stock bitmap's one black pixel.
  TestBitmap b(3, 3, 24);
  HBRUSH white = CreateSolidBrush(kWhite);
  const RECT all = {0, 0, 3, 3};
  FillRect(b.dc, &all, white);
  HDC empty = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetPixel(empty, 0, 0), CLR_INVALID);
  for (DWORD rop : kRops) {
    EXPECT_TRUE(BitBlt(b.dc, 0, 0, 3, 3, empty, 0, 0, rop));
    EXPECT_TRUE(BitBlt(empty, 0, 0, 3, 3, b.dc, 0, 0, rop));
  }
  EXPECT_EQ(SetPixel(empty, 0, 0, kWhite), CLR_INVALID);
  EXPECT_NE(FillRect(empty, &all, white), 0);
  EXPECT_EQ(GetPixel(empty, 0, 0), CLR_INVALID);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(GetPixel(b.dc, i % 3, i / 3), kWhite);
  DeleteDC(empty);
  DeleteObject(white);
}

TEST(StandInGdi, SetsNoPixelPast32Bits) {
  // Wine reports the colour as set for the most negative position.
  TestBitmap b(4, 4, 32);
  const int points[][2] = {{INT_MIN, INT_MIN}, {INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MAX}};
  for (const auto& p : points) EXPECT_EQ(SetPixel(b.dc, p[0], p[1], kWhite), CLR_INVALID);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPixel(b.dc, i % 4, i / 4), kBlack) << i;
}

TEST(StandInGdi, CopiesNothingForNegativeSizes) {
  // Wine turns a negative size into the rectangle that ends at the position.
  TestBitmap source(4, 4, 32), dest(4, 4, 32);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  const RECT all = {0, 0, 4, 4}, inverted = {3, 3, 1, 1};
  FillRect(source.dc, &all, brush);
  EXPECT_TRUE(BitBlt(dest.dc, 3, 3, -2, -2, source.dc, 3, 3, SRCCOPY));
  EXPECT_TRUE(BitBlt(dest.dc, 3, 0, -2, 2, source.dc, 3, 0, SRCCOPY));
  EXPECT_NE(FillRect(dest.dc, &inverted, brush), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPixel(dest.dc, i % 4, i / 4), kBlack) << i;
  DeleteObject(brush);
}
#endif

}  // namespace
