// The checks a TrueType file passes before stb_truetype reads it, and the
// character map read from it: stb_truetype follows the offsets, counts and
// component references of a file without bounds, so a broken or hostile
// font would make it read outside the file, loop or abort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Characters to glyph indices as stb_truetype's own look-up gives them for
// a sound file, from the subtable it would choose; 0 for a character the
// font lacks and for an index the font has no glyph for.
class CharacterMap {
 public:
  struct Group {
    uint32_t first, last, glyph;
    bool same;  // every character of the group gives `glyph` (format 13)
  };
  uint16_t Glyph(uint32_t character) const;

 private:
  friend std::string CheckTrueType(const std::vector<uint8_t>& file, CharacterMap& map);
  std::vector<uint16_t> basic_;  // by character below 65536 (formats 0, 4 and 6)
  std::vector<Group> groups_;    // formats 12 and 13, in the file's order
  uint32_t glyphs_ = 0;
};

// Empty when every table that the text code reaches through stb_truetype
// (head, hhea, maxp, hmtx, loca, glyf and the chosen cmap subtable) lies in
// the file, every glyph's outline or components fit in its glyph's bytes,
// and no composite glyph refers to itself or nests too deeply; else what is
// wrong. Fills the map when it is empty.
std::string CheckTrueType(const std::vector<uint8_t>& file, CharacterMap& map);

}  // namespace host
