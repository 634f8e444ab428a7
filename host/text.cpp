// Text drawn with stb_truetype from a TrueType file, DejaVu Sans Mono by
// default. Glyphs are rasterised once per size and character and kept; the
// metrics are whole pixels computed in integers from the font's units, and
// coverage is cut to quarters before it is mixed in integers, so that the
// floating point inside the rasteriser (compiled for SSE on both targets)
// decides nothing but the glyphs' own coverage.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/internal.h"
#include "host/truetype.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace host {

namespace {

const char kFontName[] = "DejaVuSansMono.ttf";
#ifdef _WIN32
const char kSystemFont[] = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf";
#else
const char kSystemFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
#endif
const long kLargestFont = 64L << 20;
// Glyphs kept before the cache starts again: a page of text at a few sizes.
const size_t kCachedGlyphs = 4096;

struct Glyph {
  int left = 0, top = 0;  // of the bitmap, from the pen on the baseline
  int width = 0, height = 0;
  std::vector<uint8_t> quarters;  // 0 to 4 per pixel, rows top first
  int advance = 0;
};

struct Font {
  std::vector<uint8_t> bytes;
  stbtt_fontinfo info = {};
  FontMap map;
  int unitsPerEm = 0, ascent = 0, descent = 0;  // descent below the baseline, positive
  std::map<uint64_t, Glyph> glyphs;             // by size and glyph index
};

struct TextState {
  bool chosen = false;  // SetFont or the default search has run
  std::unique_ptr<Font> font;
  std::string problem;  // why there is no font
};

TextState& T() {
  static TextState* state = new TextState;
  return *state;
}

// Font units to whole pixels at a size, rounded to nearest.
int ToPixels(const Font& font, int units, int size) {
  const long long scaled = static_cast<long long>(units) * size;
  const long long half = font.unitsPerEm / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / font.unitsPerEm
                                      : -((-scaled + half) / font.unitsPerEm));
}

uint16_t Read16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(Read16(b, at)) << 16 | Read16(b, at + 2);
}

// The table directory must lie in the file and every table it names too:
// stb_truetype trusts the offsets it reads.
bool TablesInFile(const std::vector<uint8_t>& b) {
  if (b.size() < 12) return false;
  const size_t tables = Read16(b, 4);
  if (12 + 16 * tables > b.size()) return false;
  for (size_t i = 0; i < tables; i++) {
    const unsigned long long offset = Read32(b, 12 + 16 * i + 8);
    const unsigned long long length = Read32(b, 12 + 16 * i + 12);
    if (offset + length > b.size()) return false;
  }
  return true;
}

// The font in the file, or the reason there is none.
std::string Open(const std::string& path, std::unique_ptr<Font>& font) {
  auto f = std::make_unique<Font>();
  const std::string problem = ReadWholeFile(path, kLargestFont, f->bytes);
  if (!problem.empty()) return path + ": " + problem;
  if (!TablesInFile(f->bytes)) return path + ": not a TrueType font";
  const std::string broken = CheckTrueType(f->bytes, f->map);
  if (!broken.empty()) return path + ": not a usable font (" + broken + ")";
  if (stbtt_GetFontOffsetForIndex(f->bytes.data(), 0) != 0 ||
      !stbtt_InitFont(&f->info, f->bytes.data(), 0)) {
    return path + ": not a TrueType font";
  }
  if (static_cast<size_t>(f->info.head) + 20 > f->bytes.size())
    return path + ": not a TrueType font";
  f->unitsPerEm = Read16(f->bytes, f->info.head + 18);
  int lineGap = 0;
  stbtt_GetFontVMetrics(&f->info, &f->ascent, &f->descent, &lineGap);
  f->descent = -f->descent;
  if (f->unitsPerEm < 16 || f->ascent <= 0 || f->descent < 0) return path + ": not a usable font";
  font = std::move(f);
  return "";
}

void Choose(const std::string& path) {
  TextState& t = T();
  t.chosen = true;
  t.font.reset();
  t.problem.clear();
  if (!path.empty()) {
    t.problem = Open(ProgramPath(path), t.font);
    return;
  }
  const std::string beside = ProgramFolder() + kFontName;
  t.problem = Open(beside, t.font);
  if (!t.font) t.problem = Open(kSystemFont, t.font);
  if (!t.font) {
    t.problem = std::string(kFontName) + " is neither beside the program (" + beside + ") nor at " +
                kSystemFont + " (install fonts-dejavu-core)";
  }
}

bool SizeAllowed(int size, const char* who) {
  if (size >= kSmallestTextSize && size <= kLargestTextSize) return true;
  Error(std::string(who) + ": text size " + std::to_string(size) + " is not from " +
        std::to_string(kSmallestTextSize) + " to " + std::to_string(kLargestTextSize));
  return false;
}

// The font, or null after recording why there is none or why the size is refused.
Font* UsableFont(int size, const char* who) {
  TextState& t = T();
  if (!t.chosen) Choose("");
  if (!t.font) {
    Error(std::string(who) + ": no font: " + t.problem);
    return nullptr;
  }
  return SizeAllowed(size, who) ? t.font.get() : nullptr;
}

// The next character of UTF-8 text; U+FFFD for a byte that starts none.
uint32_t NextCharacter(const std::string& text, size_t& at) {
  const uint8_t first = static_cast<uint8_t>(text[at++]);
  if (first < 0x80) return first;
  int more = first >= 0xF0 && first < 0xF5 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 ? 1 : -1;
  if (more < 0 || first >= 0xF5) return 0xFFFD;
  uint32_t c = first & (0x3F >> more);
  for (int k = 0; k < more; k++) {
    if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (static_cast<uint8_t>(text[at++]) & 0x3F);
  }
  const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
  return c;
}

const Glyph& GlyphOf(Font& font, uint32_t character, int size) {
  const int index = font.map.Glyph(character);
  const uint64_t key = static_cast<uint64_t>(size) << 32 | static_cast<uint32_t>(index);
  auto found = font.glyphs.find(key);
  if (found != font.glyphs.end()) return found->second;
  if (font.glyphs.size() >= kCachedGlyphs) font.glyphs.clear();
  Glyph& g = font.glyphs[key];
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&font.info, index, &advance, &bearing);
  g.advance = ToPixels(font, advance, size);
  if (!font.map.Drawable(static_cast<uint16_t>(index))) return g;  // a broken outline
  const float scale = stbtt_ScaleForMappingEmToPixels(&font.info, static_cast<float>(size));
  int x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&font.info, index, scale, scale, &g.left, &g.top, &x1, &y1);
  g.width = x1 - g.left;
  g.height = y1 - g.top;
  // A box far beyond the em comes only from a broken font: it draws nothing
  // rather than take memory by the gigabyte.
  const int largest = 4 * size + 16;
  if (g.width <= 0 || g.height <= 0 || g.width > largest || g.height > largest) {
    g.width = g.height = 0;
    return g;
  }
  g.quarters.resize(static_cast<size_t>(g.width) * g.height);
  stbtt_MakeGlyphBitmap(&font.info, g.quarters.data(), g.width, g.height, g.width, scale, scale,
                        index);
  for (uint8_t& c : g.quarters) c = static_cast<uint8_t>((c + 32) >> 6);
  return g;
}

uint32_t Mix(uint32_t under, uint32_t colour, int quarters) {
  uint32_t mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t u = under >> shift & 0xFF, c = colour >> shift & 0xFF;
    mixed |= ((u * (4 - quarters) + c * quarters + 2) / 4) << shift;
  }
  return mixed;
}

void Draw(Font& font, Pixels& p, const std::string& text, int x, int y, uint32_t rgb, int size) {
  FlushGdi();
  long long pen = x;
  for (size_t at = 0; at < text.size();) {
    const Glyph& g = GlyphOf(font, NextCharacter(text, at), size);
    for (int row = 0; row < g.height; row++) {
      const long long py = static_cast<long long>(y) + g.top + row;
      if (py < 0 || py >= p.height) continue;
      for (int column = 0; column < g.width; column++) {
        const long long px = pen + g.left + column;
        const int quarters = g.quarters[static_cast<size_t>(row) * g.width + column];
        if (quarters == 0 || px < 0 || px >= p.width) continue;
        uint32_t& pixel = p.bits[py * p.width + px];
        pixel = Mix(pixel & 0xFFFFFF, rgb & 0xFFFFFF, quarters);
      }
    }
    pen += g.advance;
  }
}

TextMetrics Measure(Font& font, const std::string& text, int size) {
  TextMetrics m = {0, 0, 0};
  // A font of few units an em has advances of thousands of pixels.
  long long width = 0;
  for (size_t at = 0; at < text.size();)
    width += GlyphOf(font, NextCharacter(text, at), size).advance;
  m.width = static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX));
  m.ascent = ToPixels(font, font.ascent, size);
  m.height = m.ascent + ToPixels(font, font.descent, size);
  return m;
}

}  // namespace

bool SetFont(const std::string& path) {
  ScriptAccess access("SetFont", nullptr);
  Choose(path);
  if (T().font) return true;
  Error("SetFont: " + T().problem);
  return false;
}

TextMetrics MeasureText(const std::string& text, int size) {
  ScriptAccess access("MeasureText", nullptr);
  Font* font = UsableFont(size, "MeasureText");
  return font ? Measure(*font, text, size) : TextMetrics{0, 0, 0};
}

void DrawText(HostObject pictureOrGraphics, const std::string& text, int x, int y, uint32_t rgb,
              int size) {
  ScriptAccess access("DrawText", nullptr);
  Pixels* pixels = PixelsOf(pictureOrGraphics, "DrawText");
  Font* font = pixels ? UsableFont(size, "DrawText") : nullptr;
  if (font) Draw(*font, *pixels, text, x, y, rgb, size);
}

void DrawString(HostObject graphics, const std::string& text, int x, int y) {
  MemberAccess access("Call", "Graphics", "DrawString");
  Object* g = FindKind(graphics, KindGraphics, access.Who());
  Font* font = g ? UsableFont(g->textSize, access.Who()) : nullptr;
  if (font) Draw(*font, g->target->pixels, text, x, y, g->foreColor, g->textSize);
}

void SetTextSize(HostObject graphics, int size) {
  MemberAccess access("Set", "Graphics", "TextSize");
  Object* g = FindKind(graphics, KindGraphics, access.Who());
  if (g && SizeAllowed(size, access.Who())) g->textSize = size;
}

int TextSize(HostObject graphics) {
  MemberAccess access("Get", "Graphics", "TextSize");
  Object* g = FindKind(graphics, KindGraphics, access.Who());
  return g ? g->textSize : 0;
}

}  // namespace host
