// Throughput of the platform's BitBlt on 640 x 480 rectangles, next to memcpy
// of the same bytes in the same run: each raster operation at each depth,
// the conversions between colour and monochrome that masks go through and
// those between 24 and 32 bits; then the per-call cost of a sprite draw and
// of a mask pixel read, each in contexts made for the call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/win32_api.h"
#include "tests/platform/test_bitmap.h"

namespace {

const int kWidth = 640, kHeight = 480;
const DWORD kRops[] = {SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT, BLACKNESS, WHITENESS};
const char* const kRopNames[] = {"srccopy",  "notsrccopy", "srcand",
                                 "srcpaint", "blackness",  "whiteness"};

// A 640 x 480 bitmap in its own context, with pixels that are mostly white,
// so that conversions to monochrome find both values.
struct Bitmap : TestBitmap {
  explicit Bitmap(int bpp)
      : TestBitmap(kWidth, kHeight, bpp, true, 0, CubeColours(), MonoPattern().data()) {
    if (!bits) return;
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * bpp / 8;
    std::memset(bits, 0xFF, bytes);
    for (size_t i = 0; i < bytes; i += 7) bits[i] = static_cast<uint8_t>(i);
  }
  static std::vector<uint8_t> MonoPattern() {
    std::vector<uint8_t> pattern((kWidth + 15) / 16 * 2 * kHeight);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 37);
    return pattern;
  }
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

// Between 24 and 32 bits: the bytes of the 32-bit side.
void ColourToColour(benchmark::State& state) {
  const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
  const DWORD rop = kRops[state.range(2)];
  Bitmap source(from), dest(to);
  for (auto _ : state) BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, rop);
  state.SetBytesProcessed(state.iterations() * PixelBytes(32));
  state.SetLabel(kRopNames[state.range(2)]);
}
BENCHMARK(ColourToColour)
    ->ArgNames({"from", "to", "rop"})
    ->ArgsProduct({{24}, {32}, {0, 1, 2, 3}})
    ->ArgsProduct({{32}, {24}, {0, 1, 2, 3}});

// One 32 x 32 sprite drawn through GDI alone: a context for each bitmap
// made for the call, the mask ANDed onto a 24-bit bitmap, then the 32-bit
// sprite ORed on.
void SpriteDraw(benchmark::State& state) {
  Bitmap mask(1), sprite(32), view(24);
  HBITMAP maskBitmap = mask.bitmap, spriteBitmap = sprite.bitmap, viewBitmap = view.bitmap;
  SelectObject(mask.dc, mask.previous);
  SelectObject(sprite.dc, sprite.previous);
  SelectObject(view.dc, view.previous);
  const auto draw = [&](HBITMAP source, DWORD rop) {
    HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(s, source), oldDest = SelectObject(d, viewBitmap);
    BitBlt(d, 101, 37, 32, 32, s, 40, 8, rop);
    SelectObject(s, oldSource);
    SelectObject(d, oldDest);
    DeleteDC(s);
    DeleteDC(d);
  };
  for (auto _ : state) {
    draw(maskBitmap, SRCAND);
    draw(spriteBitmap, SRCPAINT);
  }
  SelectObject(mask.dc, maskBitmap);
  SelectObject(sprite.dc, spriteBitmap);
  SelectObject(view.dc, viewBitmap);
}
BENCHMARK(SpriteDraw);

// One pixel of a mask read through GetPixel, in a context made for the
// call.
void MaskPixel(benchmark::State& state) {
  Bitmap mask(1);
  HBITMAP maskBitmap = mask.bitmap;
  SelectObject(mask.dc, mask.previous);
  int x = 0;
  for (auto _ : state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, maskBitmap);
    benchmark::DoNotOptimize(GetPixel(dc, x, x & 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    x = (x + 7) % kWidth;
  }
  SelectObject(mask.dc, maskBitmap);
}
BENCHMARK(MaskPixel);

}  // namespace

BENCHMARK_MAIN();
