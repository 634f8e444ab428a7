#include "host/truetype.h"

#include <algorithm>
#include <functional>

namespace host {

namespace {

// Composite glyphs nest at most this deep; sound fonts use one or two levels.
const int kDeepestComponents = 8;

struct Table {
  size_t offset = 0, length = 0;
  bool found = false;
};

// Big-endian reads at an offset the caller has checked.
struct Reader {
  const std::vector<uint8_t>& b;
  uint32_t U8(size_t at) const { return b[at]; }
  uint32_t U16(size_t at) const { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
  int32_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }
};

// The first table of that tag, as stb_truetype finds it; the directory has
// been checked to lie in the file.
Table Find(const Reader& r, const char* tag) {
  const size_t count = r.U16(4);
  for (size_t i = 0; i < count; i++) {
    const size_t entry = 12 + 16 * i;
    if (std::equal(tag, tag + 4, r.b.begin() + static_cast<std::ptrdiff_t>(entry))) {
      Table t;
      t.offset = r.U32(entry + 8);
      t.length = r.U32(entry + 12);
      // Apart: the sum may wrap in 32 bits.
      t.found = t.offset <= r.b.size() && t.length <= r.b.size() - t.offset;
      return t;
    }
  }
  return Table();
}

// A simple glyph's outline within its `length` bytes at `at`: contour ends
// rising, flags and coordinates inside, and no contour starting off the
// curve at its last point (stb_truetype would read the point after it).
bool SimpleGlyphFits(const Reader& r, size_t at, size_t length, uint32_t contours) {
  size_t used = 10 + 2 * static_cast<size_t>(contours) + 2;
  if (used > length) return false;
  std::vector<uint32_t> ends(contours);
  for (uint32_t j = 0; j < contours; j++) {
    ends[j] = r.U16(at + 10 + 2 * j);
    if (j > 0 && ends[j] <= ends[j - 1]) return false;
  }
  const size_t points = ends.back() + 1;
  used += r.U16(at + 10 + 2 * contours);  // the instructions
  std::vector<uint8_t> flags(points);
  for (size_t i = 0; i < points;) {
    if (used >= length) return false;
    const uint8_t flag = static_cast<uint8_t>(r.U8(at + used++));
    size_t repeat = 0;
    if (flag & 8) {
      if (used >= length) return false;
      repeat = r.U8(at + used++);
    }
    for (size_t k = 0; k <= repeat && i < points; k++) flags[i++] = flag;
  }
  for (uint8_t flag : flags) {
    used += (flag & 2) ? 1 : (flag & 16) ? 0 : 2;
    used += (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
  }
  if (used > length) return false;
  for (uint32_t j = 0; j < contours; j++) {
    const size_t start = j == 0 ? 0 : ends[j - 1] + 1;
    if (!(flags[start] & 1) && start + 1 >= points) return false;
  }
  return true;
}

// A composite glyph's components within its bytes, each placed by x and y
// offsets (stb_truetype knows no other placing) and naming a glyph that exists.
bool ComponentsFit(const Reader& r, size_t at, size_t length, uint32_t glyphs,
                   std::vector<uint32_t>& components) {
  size_t used = 10;
  for (bool more = true; more;) {
    if (used + 4 > length) return false;
    const uint32_t flags = r.U16(at + used), glyph = r.U16(at + used + 2);
    // stb_truetype reads the index with its sign.
    if (!(flags & 2) || glyph >= std::min<uint32_t>(glyphs, 0x8000)) return false;
    used += 4 + ((flags & 1) ? 4 : 2);
    used += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
    if (used > length) return false;
    components.push_back(glyph);
    more = (flags & 0x20) != 0;
  }
  return true;
}

// Which glyphs stb_truetype can draw; empty when the locations cannot be read.
std::vector<bool> DrawableGlyphs(const Reader& r, const Table& loca, const Table& glyf,
                                 uint32_t glyphs, int locaFormat) {
  if (loca.length < (static_cast<size_t>(glyphs) + 1) * (locaFormat ? 4 : 2)) return {};
  auto location = [&](uint32_t g) -> size_t {
    return locaFormat ? r.U32(loca.offset + 4 * g) : 2 * size_t{r.U16(loca.offset + 2 * g)};
  };
  std::vector<bool> fits(glyphs, false);
  std::vector<std::vector<uint32_t>> components(glyphs);
  for (uint32_t g = 0; g < glyphs; g++) {
    const size_t start = location(g), end = location(g + 1);
    if (start > end || end > glyf.length) continue;
    const size_t at = glyf.offset + start, length = end - start;
    if (length == 0) {
      fits[g] = true;  // no outline: a space
      continue;
    }
    if (length < 10) continue;
    const int32_t contours = r.S16(at);
    fits[g] = contours >= 0 ? contours == 0 || SimpleGlyphFits(r, at, length, contours)
                            : ComponentsFit(r, at, length, glyphs, components[g]);
  }
  // Levels of each glyph's components: 0 unknown, -1 undrawable or being
  // measured. The search goes no deeper than the limit.
  std::vector<int> depth(glyphs, 0);
  std::function<int(uint32_t, int)> measure = [&](uint32_t g, int level) {
    if (depth[g] != 0) return depth[g];
    if (!fits[g] || level > kDeepestComponents) return depth[g] = -1;
    depth[g] = -1;
    int deepest = 1;
    for (uint32_t c : components[g]) {
      const int d = measure(c, level + 1);
      if (d < 0 || d >= kDeepestComponents) return depth[g] = -1;
      deepest = std::max(deepest, d + 1);
    }
    return depth[g] = deepest;
  };
  std::vector<bool> drawable(glyphs);
  for (uint32_t g = 0; g < glyphs; g++) drawable[g] = measure(g, 0) > 0;
  return drawable;
}

// The subtable stb_truetype chooses: the last Unicode one of the Unicode
// platform, or of Microsoft's for the basic or the full repertoire.
std::string ReadFontMap(const Reader& r, const Table& cmap, uint32_t glyphs,
                        std::vector<uint16_t>& basic, std::vector<FontMap::Group>& groups) {
  if (cmap.length < 4) return "character map cut short";
  const size_t records = r.U16(cmap.offset + 2);
  if (4 + 8 * records > cmap.length) return "character map cut short";
  size_t sub = 0;
  bool chosen = false;
  for (size_t i = 0; i < records; i++) {
    const size_t record = cmap.offset + 4 + 8 * i;
    const uint32_t platform = r.U16(record), encoding = r.U16(record + 2);
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      sub = r.U32(record + 4);
      chosen = true;
    }
  }
  if (!chosen) return "no Unicode character map";
  auto inside = [&](size_t offset, size_t size) {
    return sub <= cmap.length && offset <= cmap.length - sub && size <= cmap.length - sub - offset;
  };
  if (!inside(0, 4)) return "character map out of place";
  const size_t at = cmap.offset + sub;
  const uint32_t format = r.U16(at);
  basic.assign(65536, 0);
  auto put = [&](uint32_t c, uint32_t glyph) { basic[c] = glyph < glyphs ? glyph : 0; };
  switch (format) {
    case 0: {
      const uint32_t bytes = r.U16(at + 2);
      if (bytes < 6 || !inside(0, bytes)) return "character map out of place";
      for (uint32_t c = 0; c < bytes - 6 && c < 65536; c++) put(c, r.U8(at + 6 + c));
      return "";
    }
    case 6: {
      if (!inside(0, 10)) return "character map out of place";
      const uint32_t first = r.U16(at + 6), count = r.U16(at + 8);
      if (!inside(10, 2 * size_t{count})) return "character map out of place";
      for (uint32_t i = 0; i < count && first + i < 65536; i++)
        put(first + i, r.U16(at + 10 + 2 * i));
      return "";
    }
    case 4: {
      if (!inside(0, 14)) return "character map out of place";
      const size_t segments = r.U16(at + 6) / 2;
      if (!inside(14, 8 * segments + 2)) return "character map out of place";
      std::vector<bool> given(65536, false);
      for (size_t i = 0; i < segments; i++) {
        const uint32_t last = r.U16(at + 14 + 2 * i);
        const uint32_t first = r.U16(at + 16 + 2 * segments + 2 * i);
        const uint32_t delta = r.U16(at + 16 + 4 * segments + 2 * i);
        const size_t rangeAt = 16 + 6 * segments + 2 * i;
        const uint32_t range = r.U16(at + rangeAt);
        for (uint32_t c = first; c <= last; c++) {
          if (given[c]) continue;
          given[c] = true;
          // As stb_truetype reads it: the delta only where the range is 0.
          if (range == 0) {
            put(c, (c + delta) & 0xFFFF);
          } else if (inside(rangeAt + range + 2 * size_t{c - first}, 2)) {
            put(c, r.U16(at + rangeAt + range + 2 * (c - first)));
          }
        }
      }
      return "";
    }
    case 12:
    case 13: {
      if (!inside(0, 16)) return "character map out of place";
      const size_t count = r.U32(at + 12);
      if (count > cmap.length / 12 || !inside(16, 12 * count)) return "character map out of place";
      basic.clear();
      for (size_t i = 0; i < count; i++) {
        const size_t group = at + 16 + 12 * i;
        groups.push_back({r.U32(group), r.U32(group + 4), r.U32(group + 8), format == 13});
      }
      return "";
    }
    default:
      return "character map of format " + std::to_string(format) + " not read";
  }
}

}  // namespace

uint16_t FontMap::Glyph(uint32_t character) const {
  if (!basic_.empty()) return character < basic_.size() ? basic_[character] : 0;
  // As stb_truetype's binary search over groups sorted by character.
  size_t low = 0, high = groups_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const Group& g = groups_[middle];
    if (character < g.first) {
      high = middle;
    } else if (character > g.last) {
      low = middle + 1;
    } else {
      const uint64_t glyph = g.same ? g.glyph : uint64_t{g.glyph} + (character - g.first);
      return glyph < glyphs_ ? static_cast<uint16_t>(glyph) : 0;
    }
  }
  return 0;
}

std::string CheckTrueType(const std::vector<uint8_t>& file, FontMap& map) {
  const Reader r{file};
  const Table head = Find(r, "head"), hhea = Find(r, "hhea"), maxp = Find(r, "maxp");
  const Table hmtx = Find(r, "hmtx"), loca = Find(r, "loca"), glyf = Find(r, "glyf");
  const Table cmap = Find(r, "cmap");
  for (const Table* t : {&head, &hhea, &maxp, &hmtx, &loca, &glyf, &cmap}) {
    if (!t->found) return "a table is missing or out of place (TrueType outlines needed)";
  }
  if (head.length < 54 || hhea.length < 36 || maxp.length < 6) return "a header cut short";
  const int locaFormat = r.S16(head.offset + 50);
  if (locaFormat != 0 && locaFormat != 1) return "glyph locations of an unknown format";
  const uint32_t glyphs = r.U16(maxp.offset + 4);
  const uint32_t metrics = r.U16(hhea.offset + 34);
  if (glyphs == 0 || metrics == 0) return "no glyphs";
  const size_t longMetrics = std::min(metrics, glyphs);
  if (hmtx.length < 4 * longMetrics + 2 * (glyphs - longMetrics)) return "glyph metrics missing";
  map = FontMap();
  map.glyphs_ = glyphs;
  map.drawable_ = DrawableGlyphs(r, loca, glyf, glyphs, locaFormat);
  if (map.drawable_.empty()) return "glyph locations missing";
  return ReadFontMap(r, cmap, glyphs, map.basic_, map.groups_);
}

}  // namespace host
