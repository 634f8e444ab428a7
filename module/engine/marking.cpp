#include "module/engine/marking.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "module/gdi/bitmap_factory.h"

namespace {

// Script positions may sit anywhere in 32 bits; the differences wrap as the
// machine words do instead of overflowing.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool RectsOverlap(int32_t ax, int32_t ay, int32_t aw, int32_t ah, int32_t bx, int32_t by,
                  int32_t bw, int32_t bh) {
  int16_t aLeft = static_cast<int16_t>(ax), aTop = static_cast<int16_t>(ay);
  int16_t aRight = static_cast<int16_t>(aLeft + aw), aBottom = static_cast<int16_t>(aTop + ah);
  int16_t bLeft = static_cast<int16_t>(bx), bTop = static_cast<int16_t>(by);
  int16_t bRight = static_cast<int16_t>(bLeft + bw), bBottom = static_cast<int16_t>(bTop + bh);
  return aRight > bLeft && bRight > aLeft && aBottom > bTop && bBottom > aTop;
}

// The sprites marked by the current MarkForDraw, kept between calls so that
// a steady scene allocates nothing.
std::vector<SpriteData*> sMarked;

// A filter for overlap tests between many sprites: each rectangle is filed
// under the 64 x 64 cells that it covers on a torus of 16 x 16 cells laid
// over the 16-bit coordinates of the test, so that two rectangles that
// overlap always share a cell. The storage is kept between frames.
constexpr int kCellShift = 6;
constexpr int32_t kCells = 16;

struct CellEntry {
  SpriteData* sprite;
  int32_t next;  // the entry filed before it in the same cell, or -1
};
int32_t sCellHeads[kCells * kCells];
std::vector<CellEntry> sCellEntries;

struct CellSpan {
  int32_t first, count;
};

// The cells of one side, from left to right - 1. A side that is empty or
// inside out (right <= left once wrapped) overlaps only sides that hold its
// left end, so that end's cell is enough.
CellSpan SpanOf(int16_t left, int16_t right) {
  const int32_t first = left >> kCellShift;
  if (right <= left) return {first, 1};
  return {first, std::min(((right - 1) >> kCellShift) - first + 1, kCells)};
}

void ClearCells() {
  std::fill(std::begin(sCellHeads), std::end(sCellHeads), -1);
  sCellEntries.clear();
}

// Calls visit(cell) for the cells of the rectangle until it returns true.
template <typename Visit>
bool VisitCells(int32_t x, int32_t y, int32_t w, int32_t h, Visit visit) {
  const int16_t left = static_cast<int16_t>(x), top = static_cast<int16_t>(y);
  const CellSpan columns = SpanOf(left, static_cast<int16_t>(left + w));
  const CellSpan rows = SpanOf(top, static_cast<int16_t>(top + h));
  for (int32_t r = rows.first; r < rows.first + rows.count; ++r) {
    for (int32_t c = columns.first; c < columns.first + columns.count; ++c) {
      if (visit((r & (kCells - 1)) * kCells + (c & (kCells - 1)))) return true;
    }
  }
  return false;
}

void FileSprite(SpriteData* sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  VisitCells(x, y, w, h, [sprite](int32_t cell) {
    sCellEntries.push_back({sprite, sCellHeads[cell]});
    sCellHeads[cell] = static_cast<int32_t>(sCellEntries.size() - 1);
    return false;
  });
}

// Whether test holds for a sprite filed in a cell of the rectangle, the
// newest of each cell first.
template <typename Test>
bool AnyFiledNear(int32_t x, int32_t y, int32_t w, int32_t h, Test test) {
  return VisitCells(x, y, w, h, [&test](int32_t cell) {
    for (int32_t e = sCellHeads[cell]; e >= 0; e = sCellEntries[e].next) {
      if (test(*sCellEntries[e].sprite)) return true;
    }
    return false;
  });
}

// Whether t lies over a filed sprite of lower priority: an edge of
// MarkForDraw's chains. Only marked sprites are filed by then.
bool LiesOverFiled(const SpriteData& t) {
  return AnyFiledNear(t.X, t.Y, t.Bitmap->Width, t.Bitmap->Height, [&t](const SpriteData& u) {
    return u.Priority < t.Priority && CurrentRectsOverlap(u, t);
  });
}

}  // namespace

bool CurrentRectsOverlap(const SpriteData& a, const SpriteData& b) {
  if (!a.Bitmap || !b.Bitmap) return false;
  return RectsOverlap(a.X, a.Y, a.Bitmap->Width, a.Bitmap->Height, b.X, b.Y, b.Bitmap->Width,
                      b.Bitmap->Height);
}

// Only the last-drawn rectangles count: a sprite that lost its picture still
// wipes, when erased, whatever lies under where it was drawn.
bool LastRectsOverlap(const SpriteData& a, const SpriteData& b) {
  return RectsOverlap(a.LastX, a.LastY, a.LastWidth, a.LastHeight, b.LastX, b.LastY, b.LastWidth,
                      b.LastHeight);
}

bool HasLastRect(const SpriteData& sprite) { return sprite.LastWidth > 0 && sprite.LastHeight > 0; }

// Marks the sprite and, through chains of overlaps of rising priority, every
// sprite lying over it. Edges only lead to higher priorities, which the list
// keeps later, so one pass in list order reaches the same sprites as marking
// each newly marked sprite's overlaps in turn, without recursion. A candidate
// is compared with the newest marks first, which ends a chain test at once.
void MarkForDraw(SpriteSurfaceData& surface, SpriteData& sprite) {
  sprite.NeedsDraw = 1;
  sMarked.clear();
  sMarked.push_back(&sprite);
  void** items = surface.Sprites.Items;
  void** end = items + surface.Sprites.Count;
  void** first = std::upper_bound(items, end, sprite.Priority, [](int32_t p, void* element) {
    return p < static_cast<SpriteData*>(element)->Priority;
  });
  for (void** it = first; it != end; ++it) {
    SpriteData& t = *static_cast<SpriteData*>(*it);
    if (!t.Visible || t.NeedsDraw || !t.Bitmap) continue;
    for (size_t k = sMarked.size(); k-- > 0;) {
      const SpriteData& u = *sMarked[k];
      if (u.Priority < t.Priority && CurrentRectsOverlap(u, t)) {
        t.NeedsDraw = 1;
        sMarked.push_back(&t);
        break;
      }
    }
  }
}

// One pass in list order, as in MarkForDraw, with every sprite marked so
// far filed: a candidate is compared only with the marked sprites in its
// cells, not with every mark. Marks made before the pass stop chains as they
// stop MarkForDraw's, except at the given sprites, which MarkForDraw marks
// and follows in any case.
void MarkForDrawAll(SpriteSurfaceData& surface, const std::vector<SpriteData*>& sprites) {
  if (sprites.empty()) return;  // nothing filed, nothing marked
  if (sprites.size() == surface.Sprites.Count) {
    // Every sprite is given: chains find none left to mark.
    for (SpriteData* s : sprites) s->NeedsDraw = 1;
    return;
  }
  ClearCells();
  size_t next = 0;
  for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
    SpriteData& t = *static_cast<SpriteData*>(surface.Sprites.Items[i]);
    if (next < sprites.size() && sprites[next] == &t) {
      ++next;
    } else if (!t.Visible || t.NeedsDraw || !t.Bitmap || !LiesOverFiled(t)) {
      continue;
    }
    t.NeedsDraw = 1;
    if (t.Bitmap) FileSprite(&t, t.X, t.Y, t.Bitmap->Width, t.Bitmap->Height);
  }
}

void FlagDisturbed(SpriteSurfaceData& surface, const std::vector<SpriteData*>& erasing) {
  // With every sprite erasing there is none left to flag.
  if (erasing.empty() || erasing.size() == surface.Sprites.Count) return;
  ClearCells();
  for (SpriteData* a : erasing) FileSprite(a, a->LastX, a->LastY, a->LastWidth, a->LastHeight);
  for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
    SpriteData& b = *static_cast<SpriteData*>(surface.Sprites.Items[i]);
    if (!b.WasVisible || b.NeedsErase) continue;
    if (AnyFiledNear(b.LastX, b.LastY, b.LastWidth, b.LastHeight,
                     [&b](const SpriteData& a) { return LastRectsOverlap(a, b); })) {
      b.Changed = 1;
    }
  }
}

CellPart* MakeChangedParts(SpriteSurfaceData& surface) {
  DibBitmap* view = surface.ViewBitmap;
  const int32_t columns = surface.DirtyColumns, rows = surface.DirtyRows;
  if (!view || !surface.DirtyCells || columns <= 0 || rows <= 0) return nullptr;
  std::vector<CellPart>& parts = view->ChangedParts;
  const size_t count = static_cast<size_t>(columns) * rows;
  if (columns != (view->Width + 127) / 128 || rows != (view->Height + 127) / 128) return nullptr;
  // Cells marked before their parts were kept changed whole.
  parts.assign(count * kPartsPerCell, kNoPart);
  for (size_t i = 0; i < count; i++) {
    if (surface.DirtyCells[i]) parts[i * kPartsPerCell] = kWholeCell;
  }
  return parts.data();
}

namespace {

uint32_t Packed(const CellPart& p) {
  uint32_t v;
  std::memcpy(&v, &p, sizeof v);
  return v;
}

void Store(CellPart& p, uint32_t v) { std::memcpy(&p, &v, sizeof p); }

// The rectangle around two parts: their bytewise minimum.
uint32_t Around(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_min_epu8(
      _mm_cvtsi32_si128(static_cast<int32_t>(a)), _mm_cvtsi32_si128(static_cast<int32_t>(b)))));
}

// The pixels of a part that holds some.
int32_t AreaOf(uint32_t p) {
  const int32_t w = 128 - static_cast<int32_t>(p & 0xFF) - static_cast<int32_t>(p >> 16 & 0xFF);
  const int32_t h = 128 - static_cast<int32_t>(p >> 8 & 0xFF) - static_cast<int32_t>(p >> 24);
  return w * h;
}

// The part of one cell's pixels from..to (the ends included) on one axis:
// the first in the low byte, the gap past the last in the high byte. A
// range inside out covers the whole cell.
uint32_t AxisPart(int32_t from, int32_t to, int32_t cell) {
  const int32_t first = std::max(from - cell, 0), stop = std::min(to + 1 - cell, 128);
  return stop > first ? static_cast<uint32_t>(first) | static_cast<uint32_t>(128 - stop) << 8 : 0;
}

// The pixels of four parts, one a 32-bit lane; a part that holds nothing
// gets more than a cell holds.
__m128i AreasOf(__m128i parts) {
  const __m128i ones = _mm_set1_epi16(1), cell = _mm_set1_epi32(128);
  // left + rightGap, and top + bottomGap, in each lane.
  const __m128i across = _mm_madd_epi16(_mm_and_si128(parts, _mm_set1_epi32(0x00FF00FF)), ones);
  const __m128i down = _mm_madd_epi16(_mm_srli_epi16(parts, 8), ones);
  const __m128i w = _mm_sub_epi32(cell, across), h = _mm_sub_epi32(cell, down);
  // w * h of the low halves, which hold them as 16-bit numbers.
  return _mm_madd_epi16(w, _mm_and_si128(h, _mm_set1_epi32(0xFFFF)));
}

// The pixels that the rectangle around two parts in each lane adds to theirs.
__m128i AddedBy(__m128i a, __m128i b, __m128i aAreas, __m128i bAreas) {
  return _mm_sub_epi32(AreasOf(_mm_min_epu8(a, b)), _mm_add_epi32(aAreas, bAreas));
}

// Adds a part to the four a cell keeps, as MarkDirty says, looking at the
// four at once.
void AddToFour(CellPart* kept, uint32_t fresh) {
  // Most often inside the first part already: a cell changed whole (by a
  // scroll or a tile) that sprites then change again.
  const uint32_t first = Packed(kept[0]);
  if (Around(first, fresh) == first) return;
  const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept));
  const __m128i freshes = _mm_set1_epi32(static_cast<int32_t>(fresh));
  const __m128i areas = AreasOf(parts), freshAreas = _mm_set1_epi32(AreaOf(fresh));
  const __m128i withFresh = AddedBy(parts, freshes, areas, freshAreas);
  // Lanes where the rectangle around adds nothing: the free parts too.
  const int joins =
      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(withFresh, _mm_set1_epi32(1))));
  if (joins) {
    CellPart& part = kept[__builtin_ctz(static_cast<unsigned>(joins))];
    Store(part, Around(Packed(part), fresh));
    return;
  }
  // Every part in use: the pairs among the four and the new one, as lanes
  // (i, new), (i, i + 1), (i, i + 2), the last two of these twice.
  const __m128i next = _mm_shuffle_epi32(parts, _MM_SHUFFLE(0, 3, 2, 1));
  const __m128i across = _mm_shuffle_epi32(parts, _MM_SHUFFLE(1, 0, 3, 2));
  alignas(16) int32_t added[12];
  _mm_store_si128(reinterpret_cast<__m128i*>(added), withFresh);
  _mm_store_si128(reinterpret_cast<__m128i*>(added + 4),
                  AddedBy(parts, next, areas, _mm_shuffle_epi32(areas, _MM_SHUFFLE(0, 3, 2, 1))));
  _mm_store_si128(reinterpret_cast<__m128i*>(added + 8),
                  AddedBy(parts, across, areas, _mm_shuffle_epi32(areas, _MM_SHUFFLE(1, 0, 3, 2))));
  int32_t best = 0;
  for (int32_t k = 1; k < 10; k++) best = added[k] < added[best] ? k : best;
  if (best < 4) {
    Store(kept[best], Around(Packed(kept[best]), fresh));
    return;
  }
  const int32_t a = best & 3, b = (a + (best < 8 ? 1 : 2)) & 3;
  Store(kept[a], Around(Packed(kept[a]), Packed(kept[b])));
  Store(kept[b], fresh);
}

// Adds a part to those a cell keeps, as MarkDirty says.
void AddPart(CellPart* kept, uint32_t fresh) {
  static_assert(kPartsPerCell == 1 || kPartsPerCell == 4, "parts are added one or four at once");
  if (kPartsPerCell == 1) {
    Store(kept[0], Around(Packed(kept[0]), fresh));
  } else {
    AddToFour(kept, fresh);
  }
}

}  // namespace

void MarkDirty(SpriteSurfaceData& surface, int16_t x, int16_t y, int16_t w, int16_t h) {
  uint8_t* cells = surface.DirtyCells;
  if (!cells) return;
  const int32_t columns = surface.DirtyColumns;
  const int32_t right = static_cast<int16_t>(x + w), bottom = static_cast<int16_t>(y + h);
  // Cells of 128: an arithmetic shift is the floor of the division.
  const int32_t c0 = std::max(x >> 7, 0), c1 = std::min(right >> 7, columns - 1);
  const int32_t r0 = std::max(y >> 7, 0), r1 = std::min(bottom >> 7, surface.DirtyRows - 1);
  if (c0 > c1 || r0 > r1) return;
  CellPart* parts = ChangedParts(surface);
  if (parts && surface.ViewBitmap->MarksWholeCells) {
    // Marked with parts that hold nothing: whole. The end cells of a row
    // are stored one by one: most rectangles reach one or two cells a row,
    // fewer than a call to fill the row is worth.
    for (int32_t r = r0; r <= r1; ++r) {
      uint8_t* row = cells + r * columns;
      CellPart* rowParts = parts + r * columns * kPartsPerCell;
      row[c0] = 1;
      row[c1] = 1;
      std::fill_n(rowParts + c0 * kPartsPerCell, kPartsPerCell, kNoPart);
      std::fill_n(rowParts + c1 * kPartsPerCell, kPartsPerCell, kNoPart);
      if (c1 - c0 > 1) {
        std::memset(row + c0 + 1, 1, static_cast<size_t>(c1 - c0 - 1));
        std::fill(rowParts + (c0 + 1) * kPartsPerCell, rowParts + c1 * kPartsPerCell, kNoPart);
      }
    }
    return;
  }
  for (int32_t r = r0; r <= r1; ++r) {
    uint8_t* row = cells + r * columns;
    const uint32_t rows = AxisPart(y, bottom, 128 * r);
    for (int32_t c = c0; c <= c1; ++c) {
      const bool marked = row[c];
      row[c] = 1;
      if (!parts) continue;
      CellPart* kept = parts + (r * columns + c) * kPartsPerCell;
      // A cell marked with parts that hold nothing (by a rebuild) stays
      // whole.
      if (marked && HoldsNothing(kept[0])) continue;
      const uint32_t columnsPart = AxisPart(x, right, 128 * c);
      AddPart(kept, (columnsPart & 0xFF) | (rows & 0xFF) << 8 | (columnsPart >> 8) << 16 |
                        (rows >> 8) << 24);
    }
  }
}

namespace {

// What erasures and drawings read of the surface, taken once: in a pass over
// the sprites the byte stores into their records would otherwise make the
// compiler read these again for every sprite.
struct ViewAt {
  DibBitmap* view;  // null without one
  bool erasable;    // a view and a tile buffer to restore it from
  int32_t scrollX, scrollY, width, height;
};

ViewAt ViewOf(const SpriteSurfaceData& surface) {
  DibBitmap* view = surface.ViewBitmap;
  return {view,
          view && surface.TileBuffer,
          surface.ScrollX,
          surface.ScrollY,
          view ? view->Width : 0,
          view ? view->Height : 0};
}

// The view rectangle that erasing the sprite restores; false when its
// last-drawn rectangle reaches no part of the view.
bool ErasedRect(const ViewAt& at, const SpriteData& sprite, int32_t& vx, int32_t& vy) {
  if (!at.erasable) return false;
  vx = Wrap(int64_t{sprite.LastX} - at.scrollX);
  vy = Wrap(int64_t{sprite.LastY} - at.scrollY);
  const int32_t w = sprite.LastWidth, h = sprite.LastHeight;
  return !(vx >= at.width || Wrap(int64_t{vx} + w) < 0 || vy >= at.height ||
           Wrap(int64_t{vy} + h) < 0);
}

// The first and last cells of a range x ... x + w on one axis, as MarkDirty
// takes them.
bool SameCells(int32_t a, int32_t aw, int32_t b, int32_t bw) {
  const int16_t a0 = static_cast<int16_t>(a), b0 = static_cast<int16_t>(b);
  return a0 >> 7 == b0 >> 7 && static_cast<int16_t>(a0 + static_cast<int16_t>(aw)) >> 7 ==
                                   static_cast<int16_t>(b0 + static_cast<int16_t>(bw)) >> 7;
}

// Marks the erased rectangle at view (vx, vy) through mark, or leaves it to
// DrawSprite when the sprite is drawn next in the same cells: true then.
template <class Mark>
bool MarkOrLeave(const ViewAt& at, const SpriteData& sprite, int32_t vx, int32_t vy, bool drawnNext,
                 Mark mark) {
  const DibBitmap* bitmap = sprite.Bitmap;
  if (drawnNext && bitmap && sprite.Visible &&
      SameCells(vx, sprite.LastWidth, Wrap(int64_t{sprite.X} - at.scrollX), bitmap->Width) &&
      SameCells(vy, sprite.LastHeight, Wrap(int64_t{sprite.Y} - at.scrollY), bitmap->Height)) {
    return true;
  }
  mark(static_cast<int16_t>(vx), static_cast<int16_t>(vy), static_cast<int16_t>(sprite.LastWidth),
       static_cast<int16_t>(sprite.LastHeight));
  return false;
}

// What a drawing leaves in the sprite: where it was drawn, at which size.
inline void NoteDrawn(SpriteData& sprite, int32_t w, int32_t h) {
  sprite.LastX = sprite.X;
  sprite.LastY = sprite.Y;
  sprite.LastWidth = w;
  sprite.LastHeight = h;
  sprite.Changed = 0;
}

// DrawSprite, its mark made through mark.
template <class Mark>
void DrawSpriteWith(const ViewAt& at, SpriteData& sprite, bool erasedToo, Mark mark) {
  DibBitmap* bitmap = sprite.Bitmap;
  if (!bitmap) return;
  const int32_t vx = Wrap(int64_t{sprite.X} - at.scrollX);
  const int32_t vy = Wrap(int64_t{sprite.Y} - at.scrollY);
  const int32_t w = bitmap->Width, h = bitmap->Height;
  if (sprite.Visible && at.view) {
    at.view->ShowsNoSprite = false;
    if (vx >= 0 && vy >= 0 && w <= at.width - vx && h <= at.height - vy) {
      BitmapFactory::CopyMaskedInside(bitmap, at.view, vx, vy);
    } else {
      BitmapFactory::CopyMasked(bitmap, 0, 0, w, h, at.view, vx, vy);
    }
    // In 16 bits, as MarkDirty takes the two ranges; the cells are the same.
    int16_t x = static_cast<int16_t>(vx), y = static_cast<int16_t>(vy);
    int16_t right = static_cast<int16_t>(x + static_cast<int16_t>(w));
    int16_t bottom = static_cast<int16_t>(y + static_cast<int16_t>(h));
    if (erasedToo) {
      const int16_t ex = static_cast<int16_t>(Wrap(int64_t{sprite.LastX} - at.scrollX));
      const int16_t ey = static_cast<int16_t>(Wrap(int64_t{sprite.LastY} - at.scrollY));
      right = std::max(right, static_cast<int16_t>(ex + static_cast<int16_t>(sprite.LastWidth)));
      bottom = std::max(bottom, static_cast<int16_t>(ey + static_cast<int16_t>(sprite.LastHeight)));
      x = std::min(x, ex);
      y = std::min(y, ey);
    }
    mark(x, y, static_cast<int16_t>(right - x), static_cast<int16_t>(bottom - y));
  }
  NoteDrawn(sprite, w, h);
}

// The cells of the dirty grid that the current pass over a restored view
// has marked, a byte each. There every mark is of whole cells, so the cells
// and parts come out the same when the pass only notes the cells of each
// mark and marks the noted ones at its end. Kept between frames so that a
// steady scene allocates nothing.
std::vector<uint8_t> sMarkedWhole;

struct NotedCells {
  uint8_t* cells;
  int32_t columns, rows;

  // Notes cells c0 ... c1 of rows r0 ... r1, none when either is empty.
  void NoteSpan(int32_t c0, int32_t c1, int32_t r0, int32_t r1) const {
    if (c1 - c0 <= 1 && r1 - r0 <= 1 && c0 <= c1 && r0 <= r1) {
      // Two cells a side at most, as most sprites reach.
      uint8_t* top = cells + r0 * columns;
      uint8_t* bottom = cells + r1 * columns;
      top[c0] = top[c1] = bottom[c0] = bottom[c1] = 1;
      return;
    }
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t c = c0; c <= c1; ++c) cells[r * columns + c] = 1;
    }
  }
  // Notes the cells that MarkDirty of the pixels x ... x + w and
  // y ... y + h marks, taking them as it does.
  void Note(int16_t x, int16_t y, int16_t w, int16_t h) const {
    const int32_t right = static_cast<int16_t>(x + w), bottom = static_cast<int16_t>(y + h);
    NoteSpan(std::max(x >> 7, 0), std::min(right >> 7, columns - 1), std::max(y >> 7, 0),
             std::min(bottom >> 7, rows - 1));
  }
  // Marks the noted cells, a mark for each run of them in a row.
  void Mark(SpriteSurfaceData& surface) const {
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row = cells + r * columns;
      for (int32_t c = 0; c < columns; ++c) {
        if (!row[c]) continue;
        const int32_t first = c;
        while (c + 1 < columns && row[c + 1]) ++c;
        MarkDirty(surface, static_cast<int16_t>(128 * first), static_cast<int16_t>(128 * r),
                  static_cast<int16_t>(128 * (c - first)), 0);
      }
    }
  }
};

// Whether DrawSprite copies the bitmap to a 32-bit view through its rows,
// as a sprite's masked picture of the surface's depth 32 is. The tests go
// as one, without a branch each: they hold together for nearly every
// sprite.
bool IsMasked32(const DibBitmap& bitmap) {
  return (bitmap.Rows.depth == 32) & (bitmap.Mask != nullptr) & (bitmap.OpaqueBits != nullptr) &
         (bitmap.Pixels != nullptr) & (bitmap.Width > 0) & (bitmap.Height > 0);
}

}  // namespace

bool EraseSprite(SpriteSurfaceData& surface, SpriteData& sprite, bool drawnNext) {
  int32_t vx, vy;
  const ViewAt at = ViewOf(surface);
  if (!ErasedRect(at, sprite, vx, vy)) return false;
  BitmapFactory::CopyUnmasked(surface.TileBuffer, Wrap(int64_t{vx} + surface.TileOriginX),
                              Wrap(int64_t{vy} + surface.TileOriginY), sprite.LastWidth,
                              sprite.LastHeight, surface.ViewBitmap, vx, vy);
  return MarkOrLeave(at, sprite, vx, vy, drawnNext,
                     [&surface](auto... r) { MarkDirty(surface, r...); });
}

bool MarkErased(SpriteSurfaceData& surface, const SpriteData& sprite, bool drawnNext) {
  int32_t vx, vy;
  const ViewAt at = ViewOf(surface);
  if (!ErasedRect(at, sprite, vx, vy)) return false;
  return MarkOrLeave(at, sprite, vx, vy, drawnNext,
                     [&surface](auto... r) { MarkDirty(surface, r...); });
}

namespace {

// The pixels of the view that EraseSprite of the sprite restores.
inline int64_t ErasedPixels(const ViewAt& at, const SpriteData& sprite) {
  if (!at.erasable) return 0;
  const int32_t vx = Wrap(int64_t{sprite.LastX} - at.scrollX);
  const int32_t vy = Wrap(int64_t{sprite.LastY} - at.scrollY);
  const int32_t lw = sprite.LastWidth, lh = sprite.LastHeight;
  if (vx >= 0 && vy >= 0 && lw <= at.width - vx && lh <= at.height - vy) {
    // Wholly inside the view, as most are: nothing to cut.
    return lw > 0 && lh > 0 ? int64_t{lw} * lh : 0;
  }
  int32_t ex, ey;
  if (!ErasedRect(at, sprite, ex, ey)) return 0;
  const int64_t w = std::min<int64_t>(int64_t{ex} + lw, at.width) - std::max(ex, 0);
  const int64_t h = std::min<int64_t>(int64_t{ey} + lh, at.height) - std::max(ey, 0);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

int64_t ErasedArea(const SpriteSurfaceData& surface, const SpriteData& sprite) {
  return ErasedPixels(ViewOf(surface), sprite);
}

bool ErasuresExceed(const SpriteSurfaceData& surface, int64_t area) {
  const ViewAt at = ViewOf(surface);
  int64_t erased = 0;
  void* const* items = surface.Sprites.Items;
  void* const* const end = items + surface.Sprites.Count;
  for (; items != end; ++items) {
    const SpriteData& sprite = *static_cast<const SpriteData*>(*items);
    if (!sprite.NeedsErase) continue;
    erased += ErasedPixels(at, sprite);
    if (erased > area) return true;
  }
  return erased > area;
}

void DrawSprite(SpriteSurfaceData& surface, SpriteData& sprite, bool erasedToo) {
  DrawSpriteWith(ViewOf(surface), sprite, erasedToo,
                 [&surface](auto... r) { MarkDirty(surface, r...); });
}

namespace {

// MarkErasedAndDrawAll of one sprite, its marks noted.
__attribute__((noinline)) void MarkErasedAndDraw(const ViewAt& at, const NotedCells& noted,
                                                 SpriteData& sprite, bool draws) {
  int32_t vx, vy;
  if (sprite.NeedsErase && ErasedRect(at, sprite, vx, vy)) {
    noted.Note(static_cast<int16_t>(vx), static_cast<int16_t>(vy),
               static_cast<int16_t>(sprite.LastWidth), static_cast<int16_t>(sprite.LastHeight));
  }
  sprite.NeedsDraw = 0;
  sprite.NeedsErase = 0;
  if (draws) DrawSpriteWith(at, sprite, false, [&noted](auto... r) { noted.Note(r...); });
}

// The common case of MarkErasedAndDrawAll: a sprite to draw whose masked
// picture lies wholly inside the 32-bit view goes straight to the view's
// rows. What it reads of the view and the grid is taken once.
struct InsideDraws {
  const ViewAt& at;
  const NotedCells& noted;
  WholeMasked32Copy copy;
  uint8_t* viewTop;
  intptr_t viewStep;
  bool drewInside;

  // MarkErasedAndDrawAll of the sprites from first to end; without noting,
  // every cell has been noted already, so that their marks change nothing.
  template <bool noting, bool everyDrawn>
  void Run(void* const* first, void* const* end) {
    const int32_t lastColumn = noted.columns - 1, lastRow = noted.rows - 1;
    for (void* const* it = first; it != end; ++it) {
      // The whole view's restore has just passed through the caches.
      FetchSpriteAhead(it, end, 4);
      SpriteData& sprite = *static_cast<SpriteData*>(*it);
      const DibBitmap* bitmap = sprite.Bitmap;
      const bool draws = everyDrawn || sprite.NeedsDraw;
      if (!draws || !bitmap || !sprite.Visible || !IsMasked32(*bitmap)) {
        MarkErasedAndDraw(at, noted, sprite, draws);
        continue;
      }
      const int32_t vx = Wrap(int64_t{sprite.X} - at.scrollX);
      const int32_t vy = Wrap(int64_t{sprite.Y} - at.scrollY);
      const int32_t w = bitmap->Width, h = bitmap->Height;
      if (vx < 0 || vy < 0 || w > at.width - vx || h > at.height - vy) {
        MarkErasedAndDraw(at, noted, sprite, draws);
        continue;
      }
      int32_t ex, ey;
      if (noting && sprite.NeedsErase && ErasedRect(at, sprite, ex, ey)) {
        noted.Note(static_cast<int16_t>(ex), static_cast<int16_t>(ey),
                   static_cast<int16_t>(sprite.LastWidth), static_cast<int16_t>(sprite.LastHeight));
      }
      copy(viewTop + vy * viewStep + 4 * intptr_t{vx}, viewStep, bitmap->Rows, bitmap->OpaqueBits,
           bitmap->OpaqueStride);
      if (noting) {
        // Inside the view none of these wraps in 16 bits, and the first
        // cells are not below 0.
        noted.NoteSpan(vx >> 7, std::min((vx + w) >> 7, lastColumn), vy >> 7,
                       std::min((vy + h) >> 7, lastRow));
      }
      NoteDrawn(sprite, w, h);
      sprite.NeedsErase = 0;
      sprite.NeedsDraw = 0;
      drewInside = true;
    }
  }
};

}  // namespace

void MarkErasedAndDrawAll(SpriteSurfaceData& surface, bool everyDrawn) {
  const ViewAt at = ViewOf(surface);
  const int32_t columns = surface.DirtyCells ? std::max(surface.DirtyColumns, 0) : 0;
  const int32_t rows = surface.DirtyCells ? std::max(surface.DirtyRows, 0) : 0;
  const size_t cells = static_cast<size_t>(columns) * rows;
  sMarkedWhole.assign(cells, 0);
  const NotedCells noted = {sMarkedWhole.data(), columns, rows};
  DibBitmap* const view = at.view;
  void* const* items = surface.Sprites.Items;
  void* const* const end = items + surface.Sprites.Count;
  if (!view || view->Rows.depth != 32 || !view->Pixels || !view->Rows.top) {
    for (; items != end; ++items) {
      SpriteData& sprite = *static_cast<SpriteData*>(*items);
      MarkErasedAndDraw(at, noted, sprite, everyDrawn || sprite.NeedsDraw);
    }
    noted.Mark(surface);
    return;
  }
  InsideDraws draws = {
      at, noted, WholeMasked32CopierOntoClearTops(), view->Rows.top, view->Rows.step, false};
  // A view restored whole is restored because the sprites' erasures cover
  // more than all of it: most often their marks reach every cell early in
  // the pass, after which they change nothing. A look for a cell not noted
  // yet, every so many sprites, costs less than the marks it saves.
  const size_t every = std::max<size_t>(32, cells / 4);
  while (items != end) {
    void* const* const next = items + std::min<size_t>(every, static_cast<size_t>(end - items));
    everyDrawn ? draws.Run<true, true>(items, next) : draws.Run<true, false>(items, next);
    items = next;
    if (std::find(noted.cells, noted.cells + cells, 0) == noted.cells + cells) {
      everyDrawn ? draws.Run<false, true>(items, end) : draws.Run<false, false>(items, end);
      break;
    }
  }
  if (draws.drewInside) view->ShowsNoSprite = false;
  noted.Mark(surface);
}
