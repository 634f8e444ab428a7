/*
 * Draws outlines and a frame time label straight into the caller's pixel array. DrawOverlay
 * intersects the view with the framebuffer once and keeps the result in a Canvas. Outline and Text
 * break their shapes into rectangles for Canvas::Fill, the one place that writes pixels. The label
 * is drawn last, so it covers any outline it meets.
 */
#include "runner/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kOutline = 0xFFE000;
constexpr uint32_t kText = 0xFFFFFF;
constexpr uint32_t kTextBox = 0x000000;
constexpr int kScale = 2;  // screen pixels per font pixel
constexpr int kGlyphHeight = 5;

// A font of five rows: '#' is lit.
struct Glyph {
  char c;
  const char* rows[kGlyphHeight];
};
const Glyph kFont[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}},
    {'3', {"###", "..#", "###", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", "..#", "..#", "..#"}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "###"}},
    {'.', {".", ".", ".", ".", "#"}},
    {' ', {".", ".", ".", ".", "."}},
    {'m', {".....", "####.", "#.#.#", "#.#.#", "#.#.#"}},
    {'s', {".##", "#..", ".#.", "..#", "##."}},
};

const Glyph* GlyphOf(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Measures the first row only, so the rows of a glyph must be equally long. Widths differ: 'm' is
// 5 and '.' is 1.
int GlyphWidth(const Glyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

struct Canvas {
  std::vector<uint32_t>& pixels;
  int width;
  // right and bottom are exclusive.
  int left, top, right, bottom;  // the view, cut to the framebuffer

  void Fill(int x, int y, int w, int h, uint32_t rgb) {
    int x0 = std::max(x, left), y0 = std::max(y, top);
    int x1 = std::min(x + w, right), y1 = std::min(y + h, bottom);
    for (int row = y0; row < y1; row++)
      std::fill(&pixels[static_cast<size_t>(row) * width + x0],
                &pixels[static_cast<size_t>(row) * width + x1], rgb);
  }

  void Outline(int x, int y, int w, int h, uint32_t rgb) {
    // Without this, a width of 0 would still draw a left edge, and a right edge at x - 1.
    if (w <= 0 || h <= 0) return;
    Fill(x, y, w, 1, rgb);
    Fill(x, y + h - 1, w, 1, rgb);
    Fill(x, y, 1, h, rgb);
    Fill(x + w - 1, y, 1, h, rgb);
  }

  // Writes text with its bottom left corner at (x, y) on a box of kTextBox.
  void Text(int x, int y, const char* text) {
    // Measured before drawing because the box goes underneath. Each known glyph takes its width
    // plus one blank column: "16.67 ms" has 22 columns and 8 gaps, so 60 pixels. Unknown
    // characters add nothing here and are skipped below, which keeps box and text in step.
    int w = 0;
    for (const char* c = text; *c; c++)
      if (const Glyph* g = GlyphOf(*c)) w += (GlyphWidth(*g) + 1) * kScale;
    int h = kGlyphHeight * kScale;
    // Only the left margin is added to w; the last glyph's gap already forms the right one.
    Fill(x - kScale, y - h - kScale, w + kScale, h + 2 * kScale, kTextBox);
    for (const char* c = text; *c; c++) {
      const Glyph* g = GlyphOf(*c);
      if (!g) continue;
      for (int row = 0; row < kGlyphHeight; row++)
        for (int col = 0; g->rows[row][col]; col++)
          if (g->rows[row][col] == '#')
            Fill(x + col * kScale, y - h + row * kScale, kScale, kScale, kText);
      x += (GlyphWidth(*g) + 1) * kScale;
    }
  }
};

}  // namespace

void DrawOverlay(std::vector<uint32_t>& pixels, int width, int height, const OverlayFrame& frame) {
  // A buffer too short for the stated size is left untouched.
  if (pixels.size() < static_cast<size_t>(width) * height) return;
  Canvas canvas = {pixels,
                   width,
                   std::max(frame.viewX, 0),
                   std::max(frame.viewY, 0),
                   std::min(frame.viewX + frame.viewWidth, width),
                   std::min(frame.viewY + frame.viewHeight, height)};
  if (canvas.left >= canvas.right || canvas.top >= canvas.bottom) return;
  for (const host::ScreenCopy& c : frame.copies)
    canvas.Outline(c.x, c.y, c.width, c.height, kOutline);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", frame.frameMs);
  canvas.Text(canvas.left + 4 * kScale, canvas.bottom - 4 * kScale, text);
}
