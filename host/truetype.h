// The checks a TrueType file passes before stb_truetype reads it, and what
// is read from it meanwhile: stb_truetype follows the offsets, counts and
// component references of a file without bounds, so a broken or hostile
// font would make it read outside the file, loop or abort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Characters to glyph indices as stb_truetype's own look-up gives them for
// a sound file, from the subtable it would choose (0 for a character the
// font lacks and for an index the font has no glyph for), and the glyphs
// whose outlines stb_truetype can read.
class FontMap {
 public:
  struct Group {
    uint32_t first, last, glyph;
    bool same;  // every character of the group gives `glyph` (format 13)
  };
  uint16_t Glyph(uint32_t character) const;
  // False for a glyph whose place or outline is broken, or whose components
  // are, loop or nest too deeply: it is drawn as nothing.
  bool Drawable(uint16_t glyph) const { return glyph < drawable_.size() && drawable_[glyph]; }

 private:
  friend std::string CheckTrueType(const std::vector<uint8_t>& file, FontMap& map);
  std::vector<uint16_t> basic_;  // by character below 65536 (formats 0, 4 and 6)
  std::vector<Group> groups_;    // formats 12 and 13, in the file's order
  uint32_t glyphs_ = 0;
  std::vector<bool> drawable_;  // by glyph index
};

// Empty when every table that the text code reaches through stb_truetype
// (head, hhea, maxp, hmtx, loca, glyf and the chosen cmap subtable) lies in
// the file with the sizes its counts need; else what is wrong. Fills the
// map when it is empty: each glyph is drawable when its outline or its
// components fit in its bytes and none of its components is undrawable,
// refers back to it or nests too deeply.
std::string CheckTrueType(const std::vector<uint8_t>& file, FontMap& map);

}  // namespace host
