// Throughput of the platform's BitBlt on 640 x 480 rectangles, next to memcpy
// of the same bytes in the same run: each raster operation at each depth,
// and the conversions between colour and monochrome that masks go through.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/win32_api.h"

namespace {

const int kWidth = 640, kHeight = 480;
const DWORD kRops[] = {SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT, BLACKNESS, WHITENESS};
const char* const kRopNames[] = {"srccopy",  "notsrccopy", "srcand",
                                 "srcpaint", "blackness",  "whiteness"};

struct Bitmap {
  explicit Bitmap(int bpp) {
    if (bpp == 1) {
      std::vector<uint8_t> bits((kWidth + 15) / 16 * 2 * kHeight);
      for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37);
      bitmap = CreateBitmap(kWidth, kHeight, 1, 1, bits.data());
    } else {
      std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
      const BITMAPINFOHEADER header = {40, kWidth, -kHeight, 1, static_cast<WORD>(bpp), BI_RGB, 0,
                                       0,  0,      0,        0};
      std::memcpy(info.data(), &header, sizeof header);
      void* pixels = nullptr;
      bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                &pixels, nullptr, 0);
      // Mostly white, so that conversions to monochrome find both values.
      std::memset(pixels, 0xFF, static_cast<size_t>(kWidth) * kHeight * bpp / 8);
      for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight * bpp / 8; i += 7)
        static_cast<uint8_t*>(pixels)[i] = static_cast<uint8_t>(i);
    }
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  ~Bitmap() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ previous;
};

uint8_t* PageAligned(uint8_t* p) {
  return p + (4096 - reinterpret_cast<uintptr_t>(p) % 4096) % 4096;
}

int64_t PixelBytes(int bpp) { return static_cast<int64_t>(kWidth) * kHeight * bpp / 8; }

// The floor: memcpy of the same rows that a copy of the rectangle moves.
void Memcpy(benchmark::State& state) {
  const int64_t row = PixelBytes(static_cast<int>(state.range(0))) / kHeight;
  const int64_t stride = (row + 3) / 4 * 4;
  // Both start on a page, as the bitmaps' pixels do.
  std::vector<uint8_t> fromStorage(stride * kHeight + 4096, 1), toStorage(stride * kHeight + 4096);
  uint8_t* from = PageAligned(fromStorage.data());
  uint8_t* to = PageAligned(toStorage.data());
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) std::memcpy(to + y * stride, from + y * stride, row);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * row * kHeight);
}
BENCHMARK(Memcpy)->ArgName("bpp")->Arg(1)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

// Same format: the bytes of the rectangle at that depth.
void SameFormat(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const DWORD rop = kRops[state.range(1)];
  Bitmap source(bpp), dest(bpp);
  for (auto _ : state) BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, rop);
  state.SetBytesProcessed(state.iterations() * PixelBytes(bpp));
  state.SetLabel(kRopNames[state.range(1)]);
}
BENCHMARK(SameFormat)
    ->ArgNames({"bpp", "rop"})
    ->ArgsProduct({{1, 8, 16, 24, 32}, {0, 1, 2, 3, 4, 5}});

// Colour to monochrome: the bytes of the colour source.
void ColourToMono(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  Bitmap source(bpp), dest(1);
  for (auto _ : state) BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY);
  state.SetBytesProcessed(state.iterations() * PixelBytes(bpp));
}
BENCHMARK(ColourToMono)->ArgName("bpp")->Arg(8)->Arg(16)->Arg(24)->Arg(32);

// Monochrome to colour, as a mask is ANDed onto a view: the bytes of the
// colour destination.
void MonoToColour(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const DWORD rop = kRops[state.range(1)];
  Bitmap source(1), dest(bpp);
  for (auto _ : state) BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, rop);
  state.SetBytesProcessed(state.iterations() * PixelBytes(bpp));
  state.SetLabel(kRopNames[state.range(1)]);
}
BENCHMARK(MonoToColour)->ArgNames({"bpp", "rop"})->ArgsProduct({{8, 16, 24, 32}, {0, 2}});

}  // namespace

BENCHMARK_MAIN();
