// Text in DejaVu Sans Mono: its metrics, its pixels (the same on both
// targets, which the checksum below pins), DrawString in a graphics
// object's colour and size, and a missing or broken font.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    ASSERT_TRUE(host::SetFont(""));
  }
  void TearDown() override {
    host::SetFont("");
    EXPECT_EQ(host::LiveObjects(), 0) << testing::PrintToString(host::LiveObjectReport());
  }
};

// FNV-1a over a picture's pixels.
uint64_t Hash(HostObject picture) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < host::PictureHeight(picture); y++)
    for (int x = 0; x < host::PictureWidth(picture); x++) {
      h ^= host::PicturePixel(picture, x, y);
      h *= 1099511628211ull;
    }
  return h;
}

TEST_F(Text, MetricsAreWholePixelsOfTheMonospacedFont) {
  // DejaVu Sans Mono: 2048 units an em, advance 1233, ascent 1901, descent 483.
  struct Case {
    int size, advance, ascent, descent;
  } cases[] = {{12, 7, 11, 3}, {16, 10, 15, 4}, {20, 12, 19, 5}, {64, 39, 59, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    host::TextMetrics m = host::MeasureText("Score 42", c.size);
    EXPECT_EQ(m.width, 8 * c.advance);
    EXPECT_EQ(m.ascent, c.ascent);
    EXPECT_EQ(m.height, c.ascent + c.descent);
  }
  // UTF-8: two characters of two and three bytes; a stray byte is one.
  EXPECT_EQ(host::MeasureText("\xC3\xA9\xE2\x82\xAC", 12).width, 14);
  EXPECT_EQ(host::MeasureText("a\xFFz", 12).width, 21);
  EXPECT_EQ(host::MeasureText("", 12).width, 0);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Text, GlyphsMixTheColourInQuartersInsideTheirBox) {
  HostObject picture = host::NewPicture(60, 20);
  host::DrawText(picture, "Hg@", 5, 14, 0x000000, 16);
  const host::TextMetrics m = host::MeasureText("Hg@", 16);
  std::set<uint32_t> shades;
  int inked = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 60; x++) {
      const uint32_t p = host::PicturePixel(picture, x, y);
      shades.insert(p);
      if (p == 0xFFFFFF) continue;
      inked++;
      EXPECT_TRUE(x >= 5 && x < 5 + m.width && y >= 14 - m.ascent && y < 14 - m.ascent + m.height)
          << x << ", " << y;
    }
  EXPECT_GT(inked, 60);
  EXPECT_EQ(shades, (std::set<uint32_t>{0x000000, 0x404040, 0x808080, 0xBFBFBF, 0xFFFFFF}));
  // Mixed with what is beneath: red text on blue.
  host::FillPicture(picture, 0, 0, 60, 20, 0x0000FF);
  host::DrawText(picture, "Hg@", 5, 14, 0xFF0000, 16);
  shades.clear();
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 60; x++) shades.insert(host::PicturePixel(picture, x, y));
  EXPECT_EQ(shades, (std::set<uint32_t>{0x0000FF, 0x4000BF, 0x800080, 0xBF0040, 0xFF0000}));
  host::Unlock(picture);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

// The same pixels natively and as the win32 build under Wine: both assert
// this checksum of text at several sizes, with accents (composite glyphs),
// a character the font lacks, and text cut at the picture's edges.
TEST_F(Text, PixelsAreTheSameOnEveryTarget) {
  HostObject picture = host::NewPicture(320, 120);
  host::DrawText(picture, "Score 0123456789", 4, 14, 0x203040, 12);
  host::DrawText(picture, "AaBbQq &%$#@!? {}[]", 4, 34, 0xC02020, 15);
  host::DrawText(picture,
                 "\xC3\xA9\xC3\xA8\xC3\x85\xC3\xB1 \xE2\x82\xAC \xEF\xBF\xBD \xF0\x9F\x98\x80", 4,
                 62, 0x108010, 23);
  host::DrawText(picture, "Cut off", -9, 119, 0x000000, 40);
  host::DrawText(picture, "Wg", 300, 100, 0x0000C0, 31);
  EXPECT_EQ(Hash(picture), 7459312777605084525ull);
  host::Unlock(picture);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Text, DrawStringUsesTheGraphicsColourAndSize) {
  HostObject a = host::NewPicture(100, 30), b = host::NewPicture(100, 30);
  HostObject g = host::PictureGraphics(b);
  EXPECT_EQ(host::TextSize(g), host::kDefaultTextSize);
  host::SetForeColor(g, 0x804020);
  host::SetTextSize(g, 20);
  EXPECT_EQ(host::TextSize(g), 20);
  host::DrawText(a, "Lives 3", 2, 22, 0x804020, 20);
  host::DrawString(g, "Lives 3", 2, 22);
  EXPECT_EQ(Hash(a), Hash(b));
  host::DrawText(g, "x", 90, 22, 0x804020, 20);  // DrawText into a graphics object too
  host::DrawText(a, "x", 90, 22, 0x804020, 20);
  EXPECT_EQ(Hash(a), Hash(b));
  EXPECT_NE(host::PicturePixel(a, 94, 18), 0xFFFFFFu);
  host::Unlock(g);
  host::Unlock(a);
  host::Unlock(b);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Text, SizesOutOfRangeAndWrongTargetsAreScriptErrors) {
  HostObject picture = host::NewPicture(40, 20);
  HostObject window = host::NewWindow(4, 4);
  HostObject g = host::PictureGraphics(picture);
  host::DrawText(picture, "A", 0, 15, 0, host::kSmallestTextSize - 1);
  host::DrawText(picture, "A", 0, 15, 0, host::kLargestTextSize + 1);
  host::SetTextSize(g, 0);
  EXPECT_EQ(host::TextSize(g), host::kDefaultTextSize);
  EXPECT_EQ(host::MeasureText("A", 1000).width, 0);
  host::DrawText(window, "A", 0, 3, 0);
  host::DrawText(nullptr, "A", 0, 3, 0);
  host::DrawString(picture, "A", 0, 15);
  EXPECT_THAT(
      host::LedgerErrors(),
      ElementsAre(HasSubstr("DrawText: text size 3 is not from 4 to 256"),
                  HasSubstr("DrawText: text size 257"), HasSubstr("Graphics.TextSize: text size 0"),
                  HasSubstr("MeasureText: text size 1000"),
                  HasSubstr("window 4x4 (1 refs) is not a picture or graphics object"),
                  HasSubstr("DrawText: null picture or graphics object"),
                  HasSubstr("picture 40x20 depth 32 (2 refs) is not a graphics object")));
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(host::PicturePixel(picture, x, y), 0xFFFFFFu);
  host::Unlock(g);
  host::Unlock(picture);
  host::Unlock(window);
}

TEST_F(Text, AMissingOrBrokenFontIsReportedAndDrawsNothing) {
  HostObject picture = host::NewPicture(40, 20);
  const std::string broken = (std::filesystem::current_path() / "broken.ttf").string();
  std::ofstream(broken, std::ios::binary) << "not a font, though long enough to have a header";
  const std::string module = host::ModulePath();
  const std::string missing = module.substr(0, module.find_last_of("\\/") + 1) + "no/such/font.ttf";
  EXPECT_FALSE(host::SetFont("no/such/font.ttf"));  // from the program's folder
  host::DrawText(picture, "A", 0, 15, 0);
  EXPECT_FALSE(host::SetFont(broken));
  EXPECT_EQ(host::MeasureText("A").width, 0);
  EXPECT_THAT(host::LedgerErrors(),
              ElementsAre(HasSubstr("SetFont: " + missing + ": cannot open"),
                          HasSubstr("DrawText: no font: " + missing + ": cannot open"),
                          HasSubstr("SetFont: " + broken + ": not a TrueType font"),
                          HasSubstr("MeasureText: no font: " + broken)));
  EXPECT_EQ(host::PicturePixel(picture, 4, 10), 0xFFFFFFu);
  EXPECT_TRUE(host::SetFont(""));
  host::DrawText(picture, "A", 0, 15, 0);
  EXPECT_THAT(host::LedgerErrors(), testing::SizeIs(4));
  std::filesystem::remove(broken);
  host::Unlock(picture);
}

// The bytes of the font beside the program.
std::vector<char> DefaultFont() {
  const std::string module = host::ModulePath();
  std::ifstream in(module.substr(0, module.find_last_of("\\/") + 1) + "DejaVuSansMono.ttf",
                   std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fonts whose offsets or glyphs lead outside the file or into a loop: the
// rasteriser follows them as they are. A font whose tables do is refused
// when set, and text then draws nothing; a glyph that does is drawn as
// nothing, the others as ever.
TEST_F(Text, AFontThatWouldBeReadOutsideItselfIsRefusedOrItsBrokenGlyphsSkipped) {
  const std::vector<char> font = DefaultFont();
  ASSERT_GT(font.size(), 1000u);
  auto at = [](const std::vector<char>& b, size_t i) { return static_cast<uint8_t>(b[i]); };
  auto read32 = [&](const std::vector<char>& b, size_t i) {
    return static_cast<uint32_t>(at(b, i)) << 24 | at(b, i + 1) << 16 | at(b, i + 2) << 8 |
           at(b, i + 3);
  };
  auto write16 = [](std::vector<char>& b, size_t i, uint32_t v) {
    b[i] = static_cast<char>(v >> 8);
    b[i + 1] = static_cast<char>(v);
  };
  auto write32 = [&](std::vector<char>& b, size_t i, uint32_t v) {
    write16(b, i, v >> 16);
    write16(b, i + 2, v);
  };
  auto table = [&](const std::vector<char>& b, const char* tag) -> size_t {
    const size_t count = at(b, 4) << 8 | at(b, 5);
    for (size_t i = 0; i < count; i++) {
      if (std::equal(tag, tag + 4, b.begin() + 12 + 16 * i)) return read32(b, 12 + 16 * i + 8);
    }
    return 0;
  };
  // In this font 'A' is glyph 36 and 'B' 37, their places in a table of 32-bit offsets.
  const std::string missing = "\xF4\x8F\xBF\xBF";  // U+10FFFF: no font has it
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> breakIt;
    const char* refusal;  // empty: the font is taken
    const char* blank;    // text that draws nothing
    const char* visible;  // text that draws
  } cases[] = {
      {"every Unicode character map far outside the file",
       [&](std::vector<char>& b) {
         const size_t cmap = table(b, "cmap");
         const size_t records = at(b, cmap + 2) << 8 | at(b, cmap + 3);
         for (size_t i = 0; i < records; i++) write32(b, cmap + 4 + 8 * i + 4, 0x7FFFFF00);
       },
       "character map out of place", "A", ""},
      {"'B' placed 2 GB into its table, which takes 'A' past its end",
       [&](std::vector<char>& b) { write32(b, table(b, "loca") + 4 * 37, 0x7FFFFFF0); }, "", "AB",
       "W"},
      {"the missing-glyph box made of itself",
       [&](std::vector<char>& b) {
         const size_t glyf = table(b, "glyf");
         write16(b, glyf, 0xFFFF);       // components, not contours
         write16(b, glyf + 10, 0x0002);  // placed by x and y bytes, the last
         write16(b, glyf + 12, 0);       // glyph 0
         write16(b, glyf + 14, 0);
       },
       "", missing.c_str(), "A"},
  };
  const std::string path = (std::filesystem::current_path() / "broken_glyphs.ttf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> bytes = font;
    c.breakIt(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    const size_t errors = host::LedgerErrors().size();
    EXPECT_EQ(host::SetFont(path), *c.refusal == 0);
    HostObject blank = host::NewPicture(40, 20), drawn = host::NewPicture(40, 20);
    const uint64_t white = Hash(blank);
    host::DrawText(blank, c.blank, 0, 15, 0);
    host::DrawText(drawn, c.visible, 0, 15, 0);
    EXPECT_EQ(Hash(blank), white);
    if (*c.visible) {
      EXPECT_NE(Hash(drawn), white);
    }
    if (*c.refusal) {
      EXPECT_THAT(host::LedgerErrors(), testing::Contains(HasSubstr(c.refusal)));
    } else {
      EXPECT_EQ(host::LedgerErrors().size(), errors);
      EXPECT_GT(host::MeasureText(c.blank).width, 0);  // advances stay
    }
    host::Unlock(blank);
    host::Unlock(drawn);
  }
  std::filesystem::remove(path);
}

// 16 units an em, the fewest a font may have: at 256 pixels an em, 'M'
// advances 19 728 pixels and its box is 16 times the em.
TEST_F(Text, AFontOfFewUnitsAnEmMeasuresLongTextWithinRange) {
  std::vector<char> font = DefaultFont();
  ASSERT_GT(font.size(), 1000u);
  const size_t count = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
  for (size_t i = 0; i < count; i++) {
    const size_t entry = 12 + 16 * i;
    if (std::string(&font[entry], 4) != "head") continue;
    size_t head = 0;
    for (int k = 8; k < 12; k++) head = head << 8 | static_cast<uint8_t>(font[entry + k]);
    font[head + 18] = 0;
    font[head + 19] = 16;
  }
  const std::string path = (std::filesystem::current_path() / "few_units.ttf").string();
  std::ofstream(path, std::ios::binary)
      .write(font.data(), static_cast<std::streamsize>(font.size()));
  ASSERT_TRUE(host::SetFont(path));
  EXPECT_EQ(host::MeasureText("M", 256).width, 19728);
  EXPECT_EQ(host::MeasureText(std::string(120000, 'M'), 256).width, INT_MAX);
  HostObject picture = host::NewPicture(64, 64), blank = host::NewPicture(64, 64);
  host::DrawText(picture, "M", 0, 40, 0, 256);  // a box of gigabytes: nothing drawn
  EXPECT_EQ(Hash(picture), Hash(blank));
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
  std::filesystem::remove(path);
  host::Unlock(picture);
  host::Unlock(blank);
}

}  // namespace
