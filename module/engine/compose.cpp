// A frame redraws only what changed: sprites that moved, changed picture or
// were wiped by another's erasure, and copies only the dirty cells.
#include "module/engine/compose.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "module/engine/marking.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"
#include "module/engine/tiles.h"
#include "module/gdi/bitmap_factory.h"
#include "module/input/keyboard.h"

namespace {

// The sprites erased and the sprites drawn by the current composition, kept
// between frames so that a steady scene allocates nothing.
std::vector<SpriteData*> sErasing;
std::vector<SpriteData*> sDrawing;
// The rectangles of the view that the current present copies.
std::vector<ViewRect> sCopies;

void CopyViewRect(DibBitmap* view, ScreenTarget* target, int32_t x, int32_t y, int32_t w,
                  int32_t h) {
  // The control may be smaller than the grid, or inside out.
  if (!target || w <= 0 || h <= 0) return;
  BitmapFactory::CopyToScreen(view, x, y, w, h, target, x, y);
}

// The view rectangle of a cell's part, cut to the control, which may be
// smaller than the grid; empty (or inside out) when the part lies beyond.
ViewRect PartRect(int32_t c, int32_t r, const CellPart& p, int32_t cw, int32_t ch) {
  const int32_t left = 128 * c + p.left, top = 128 * r + p.top;
  return {left, top, std::min(128 * c + 128 - p.rightGap, cw) - left,
          std::min(128 * r + 128 - p.bottomGap, ch) - top};
}

// Calls visit(rect) for each changed part of the dirty cell, as a view
// rectangle cut to the control, and lets the cell keep none.
template <typename Visit>
void TakeParts(CellPart* kept, int32_t c, int32_t r, int32_t cw, int32_t ch, Visit visit) {
  if (!kept || HoldsNothing(kept[0])) {
    visit(PartRect(c, r, kWholeCell, cw, ch));
    if (kept) std::fill_n(kept, kPartsPerCell, kNoPart);
    return;
  }
  for (int32_t i = 0; i < kPartsPerCell && !HoldsNothing(kept[i]); i++) {
    visit(PartRect(c, r, kept[i], cw, ch));
    kept[i] = kNoPart;
  }
}

// Whether the changed parts of the cells cover 7/8 of the control or more,
// counting pixels of parts that overlap as often as a copy of each would.
bool CoversNearlyAll(const SpriteSurfaceData& surface, const CellPart* parts, int32_t cw,
                     int32_t ch) {
  if (!parts) return true;
  int64_t area = 0;
  for (int32_t r = 0; r < surface.DirtyRows; r++) {
    for (int32_t c = 0; c < surface.DirtyColumns; c++) {
      const CellPart* kept = parts + (r * surface.DirtyColumns + c) * kPartsPerCell;
      for (int32_t i = 0; i < kPartsPerCell && (i == 0 || !HoldsNothing(kept[i])); i++) {
        const ViewRect p = PartRect(c, r, HoldsNothing(kept[i]) ? kWholeCell : kept[i], cw, ch);
        if (p.w > 0 && p.h > 0) area += int64_t{p.w} * p.h;
      }
    }
  }
  return 8 * area >= 7 * int64_t{cw} * ch;
}

// The pixels that a copy to the screen costs beyond those it copies. On
// Windows (as Wine runs it) a copy costs, in a frame, about as much as
// copying 12 000 pixels more, so two copies are joined into the rectangle
// around them when that copies no more than 16 384 pixels more (0, 4096,
// 8192, 32 768 and 65 536 measured slower); in the stand-in a copy costs
// little beyond its rows.
#ifdef _WIN32
constexpr int64_t kPixelsPerCopy = 16384;
#else
constexpr int64_t kPixelsPerCopy = 0;
#endif
// The joining looks at every pair, so it stops short of many copies.
constexpr size_t kMostCopiesJoined = 64;

int64_t AreaOf(const ViewRect& r) { return int64_t{r.w} * r.h; }

ViewRect Around(const ViewRect& a, const ViewRect& b) {
  const int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// Whether every cell that the rectangle reaches is dirty.
bool InDirtyCells(const SpriteSurfaceData& surface, const ViewRect& r) {
  const int32_t c1 = std::min((r.x + r.w - 1) / 128, surface.DirtyColumns - 1);
  const int32_t r1 = std::min((r.y + r.h - 1) / 128, surface.DirtyRows - 1);
  for (int32_t row = r.y / 128; row <= r1; row++) {
    for (int32_t c = r.x / 128; c <= c1; c++) {
      if (!surface.DirtyCells[row * surface.DirtyColumns + c]) return false;
    }
  }
  return true;
}

// Joins copies, two at a time, where the rectangle around them lies in
// dirty cells and copies at most kPixelsPerCopy pixels more than the two:
// only pixels of cells that a whole-cell copy would take again.
void JoinCopies(const SpriteSurfaceData& surface, std::vector<ViewRect>& copies) {
  bool joined = kPixelsPerCopy > 0;
  while (joined && copies.size() > 1 && copies.size() <= kMostCopiesJoined) {
    joined = false;
    for (size_t i = 0; i < copies.size() && !joined; i++) {
      for (size_t j = i + 1; j < copies.size() && !joined; j++) {
        const ViewRect around = Around(copies[i], copies[j]);
        if (AreaOf(around) <= AreaOf(copies[i]) + AreaOf(copies[j]) + kPixelsPerCopy &&
            InDirtyCells(surface, around)) {
          copies[i] = around;
          copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
      }
    }
  }
}

// Copies the changed parts of every dirty cell to the screen, in one pass
// of copies. Parts that meet end to end within a row of cells, with the
// same rows, go as one run, and a run goes with the one copied before it
// when it lies right under it with the same columns.
void FlushDirtyCells(SpriteSurfaceData& surface, DibBitmap* view) {
  int32_t cw, ch;
  GetControlSize(surface.ControlInstance, cw, ch);
  ScreenTarget* target = surface.Target;
  uint8_t* cells = surface.DirtyCells;
  const int32_t columns = surface.DirtyColumns;
  if (!cells || columns <= 0 || surface.DirtyRows <= 0) {
    CopyViewRect(view, target, 0, 0, cw, ch);
    return;
  }
  CellPart* parts = ChangedParts(surface);
  // With every cell dirty and the parts covering nearly all of the view,
  // one copy of it does instead of many pieces.
  const int32_t count = columns * surface.DirtyRows;
  if (std::find(cells, cells + count, 0) == cells + count &&
      CoversNearlyAll(surface, parts, cw, ch)) {
    CopyViewRect(view, target, 0, 0, cw, ch);
    std::memset(cells, 0, count);
    if (parts) std::fill(parts, parts + count * kPartsPerCell, kNoPart);
    return;
  }
  ViewRect block = {0, 0, 0, 0};  // the last copy, with those of its columns under it
  auto copy = [&block](const ViewRect& rect) {
    if (rect.x == block.x && rect.w == block.w && block.y + block.h == rect.y) {
      block.h += rect.h;
    } else {
      if (block.w > 0) sCopies.push_back(block);
      block = rect;
    }
  };
  sCopies.clear();
  for (int32_t r = 0; r < surface.DirtyRows; r++) {
    uint8_t* row = cells + r * columns;
    // The run that reached the right edge of the cells before, which a part
    // from the left edge of this cell with the same rows continues.
    ViewRect run = {0, 0, 0, 0};
    for (int32_t c = 0; c < columns; c++) {
      if (!row[c]) {
        if (run.w > 0) copy(run);
        run = {0, 0, 0, 0};
        continue;
      }
      ViewRect reaching = {0, 0, 0, 0};  // the part, or the run, that reaches the next cell
      TakeParts(parts ? parts + (r * columns + c) * kPartsPerCell : nullptr, c, r, cw, ch,
                [&](ViewRect part) {
                  if (part.w <= 0 || part.h <= 0) return;
                  if (run.w > 0 && run.x + run.w == part.x && run.y == part.y && run.h == part.h) {
                    part = {run.x, run.y, part.x + part.w - run.x, run.h};
                    run = {0, 0, 0, 0};
                  }
                  if (reaching.w == 0 && part.x + part.w == 128 * c + 128) {
                    reaching = part;
                  } else {
                    copy(part);
                  }
                });
      if (run.w > 0) copy(run);
      run = reaching;
    }
    if (run.w > 0) copy(run);
  }
  if (block.w > 0) sCopies.push_back(block);
  JoinCopies(surface, sCopies);
  std::memset(cells, 0, count);
  if (target) BitmapFactory::CopyRectsToScreen(view, sCopies.data(), sCopies.size(), target);
}

static_assert(offsetof(SpriteData, Y) == offsetof(SpriteData, X) + 4 &&
                  offsetof(SpriteData, LastHeight) == offsetof(SpriteData, LastX) + 12,
              "a sprite's place and its last-drawn rectangle are read as vectors");

// What the composition's passes read of a sprite with a bitmap, in lanes
// x, y, width and height, four bytes of each mask to a lane: where its
// place and size equal its last-drawn rectangle (same), and where, in lanes
// x and y, its rectangle reaches the view as ReachesView says, with the
// same wrapping sums, and, in lanes width and height, its last-drawn
// rectangle is not empty (shown).
struct SpriteLanes {
  int same, shown;
  bool Moved() const { return same != 0xFFFF; }
  bool Reaches() const { return (shown & 0xFF) == 0xFF; }
  bool HasLastRect() const { return (shown & 0xFF00) == 0xFF00; }
};

class ViewLanes {
 public:
  ViewLanes(const SpriteSurfaceData& surface, const DibBitmap& view)
      : scroll_(_mm_setr_epi32(surface.ScrollX, surface.ScrollY, 0, 0)),
        // Lanes width and height compare 0 < 1: true.
        size_(_mm_setr_epi32(view.Width, view.Height, 1, 1)),
        least_(_mm_setr_epi32(-1, -1, 0, 0)) {}

  SpriteLanes Of(const SpriteData& s, const DibBitmap& bitmap) const {
    const __m128i place = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s.X));
    const __m128i size =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(bitmap.Width), _mm_cvtsi32_si128(bitmap.Height));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.LastX));
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_unpacklo_epi64(place, size), last));
    const __m128i start = _mm_sub_epi32(place, scroll_);
    // The ends in lanes x and y, the last-drawn size in lanes width and
    // height, each to be above least_.
    const __m128i ends =
        _mm_unpacklo_epi64(_mm_add_epi32(start, size), _mm_unpackhi_epi64(last, last));
    const int shown = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmplt_epi32(start, size_), _mm_cmpgt_epi32(ends, least_)));
    return {same, shown};
  }

 private:
  __m128i scroll_, size_, least_;
};

// Whether the first pass of a composition would change nothing: every
// sprite keeps its visibility and flags, none gets Changed or NeedsErase and
// none needs drawing. It only reads, so a frame with a change stops at its
// first changed sprite and runs the pass from the start. A sprite out of
// view may keep a Changed flag: it is neither erased nor drawn until it
// returns.
bool IsStillFrame(const SpriteSurfaceData& surface, const DibBitmap& view) {
  void* const* items = surface.Sprites.Items;
  const uint32_t n = surface.Sprites.Count;
  const ViewLanes lanes(surface, view);
  // Changed, WasVisible, Visible and NeedsErase of a sprite in view as drawn.
  static const uint8_t kShown[4] = {0, 1, 1, 0};
  for (uint32_t i = 0; i < n; i++) {
    const SpriteData& s = *static_cast<const SpriteData*>(items[i]);
    const uint8_t* flags = reinterpret_cast<const uint8_t*>(&s) + offsetof(SpriteData, Changed);
    if (s.NeedsDraw) return false;
    const DibBitmap* bitmap = s.Bitmap;
    if (!bitmap) {
      if (s.WasVisible | s.Visible | s.NeedsErase) return false;
      continue;
    }
    const SpriteLanes l = lanes.Of(s, *bitmap);
    if (l.Reaches()) {
      if (std::memcmp(flags, kShown, 4) != 0 || l.Moved()) return false;
      continue;
    }
    if (s.WasVisible | s.Visible | s.NeedsErase) return false;
    // Out of view a sprite may wait with Changed set; without it, one that
    // moved gets it now.
    if (!s.Changed && l.Moved()) return false;
  }
  return true;
}

// Whether the sprites in view that are not to be drawn hold fewer pixels
// than the erasures of the frame restore.
bool DrawsLessThanItErases(const SpriteSurfaceData& surface) {
  int64_t drawn = 0, erased = 0;
  for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
    const SpriteData& s = *static_cast<const SpriteData*>(surface.Sprites.Items[i]);
    if (s.Visible && !s.NeedsDraw) drawn += int64_t{s.Bitmap->Width} * s.Bitmap->Height;
    if (s.NeedsErase) erased += ErasedArea(surface, s);
  }
  return drawn < erased;
}

}  // namespace

void BeginFrame(SpriteSurfaceData& surface) {
  PollKeyboard(surface.KeyState);
  if (void* handler = FindHandler(surface, EventNextFrame)) {
    reinterpret_cast<NextFrameHandler>(handler)(surface.ControlInstance);
  }
}

void ComposeFrame(SpriteSurfaceData& surface) {
  DibBitmap* view = surface.ViewBitmap;
  if (!view) return;  // closed, or never built
  NoteComposition(surface);
  const uint32_t n = surface.Sprites.Count;
  void* const* items = surface.Sprites.Items;
  auto at = [items](uint32_t i) { return static_cast<SpriteData*>(items[i]); };

  // Visibility, and whether each sprite differs from where it was drawn. A
  // sprite without a picture shows nothing: whatever the last frame drew of
  // it is erased once, also when that frame was its first in view. The
  // erase decision needs only the sprite's own bytes, so it is taken in the
  // same pass: a sprite never drawn, new on the surface or still without a
  // picture, has nothing to erase. A still frame does not get this far.
  if (IsStillFrame(surface, *view)) {
    SettleViewMove(surface);
    FlushDirtyCells(surface, view);
    return;
  }
  // Counts instead of lists: most frames need neither list.
  uint32_t erasing = 0, redrawn = 0;
  bool drawing = false;
  // In locals: the byte stores into the records below would otherwise make
  // the compiler read these again for every sprite.
  const int32_t scrollX = surface.ScrollX, scrollY = surface.ScrollY;
  const int32_t viewWidth = view->Width, viewHeight = view->Height;
  const ViewLanes lanes(surface, *view);
  for (uint32_t i = 0; i < n; i++) {
    FetchSpriteAhead(items + i, items + n, 24);
    SpriteData* s = at(i);
    const DibBitmap* bitmap = s->Bitmap;
    const bool wasVisible = s->Visible;
    bool visible = false, changed = s->Changed, needsErase = s->NeedsErase, hasLast;
    if (bitmap) {
      // As IsSpriteVisible: false without a bitmap.
      const SpriteLanes l = lanes.Of(*s, *bitmap);
      visible = l.Reaches();
      changed |= l.Moved();
      hasLast = l.HasLastRect();
    } else {
      hasLast = HasLastRect(*s);
    }
    needsErase |= changed & wasVisible & hasLast;
    const uint8_t flags[4] = {changed, wasVisible, visible, needsErase};
    std::memcpy(reinterpret_cast<uint8_t*>(s) + offsetof(SpriteData, Changed), flags, 4);
    erasing += needsErase;
    // Drawn: new in view, erased or changed (see below).
    const bool needsDraw = s->NeedsDraw;
    redrawn += visible & (needsDraw | !wasVisible | needsErase | changed);
    drawing |= needsDraw | (visible & (!wasVisible | changed));
  }

  if (drawing || erasing) {
    // Sprites that an erasure will partly wipe: none when every sprite or
    // none erases, and the sprites to draw are those counted above.
    if (erasing && erasing != n) {
      sErasing.clear();
      for (uint32_t i = 0; i < n; i++) {
        if (at(i)->NeedsErase) sErasing.push_back(at(i));
      }
      FlagDisturbed(surface, sErasing);
      redrawn = 0;
      for (uint32_t i = 0; i < n; i++) {
        const SpriteData* s = at(i);
        redrawn += s->Visible && (s->NeedsDraw || !s->WasVisible || s->NeedsErase || s->Changed);
      }
    }

    // Sprites new in view, erased or changed, with all that lies over them
    // where they are now. Sprites marked since the last frame (by a tile
    // repaint or a scroll) may have moved since: their chains are worked
    // out again here. With every sprite drawn again there are no chains.
    const bool everyDrawn = redrawn == n;
    if (redrawn && !everyDrawn) {
      sDrawing.clear();
      for (uint32_t i = 0; i < n; i++) {
        SpriteData* s = at(i);
        if (s->Visible && (s->NeedsDraw || !s->WasVisible || s->NeedsErase || s->Changed)) {
          sDrawing.push_back(s);
        }
      }
      MarkForDrawAll(surface, sDrawing);
    }

    // With every sprite counted, every one is drawn, whatever its
    // NeedsDraw says.
    bool allDrawn = true;
    if (!everyDrawn) {
      for (uint32_t i = 0; i < n && allDrawn; i++) allDrawn = !at(i)->Visible || at(i)->NeedsDraw;
    }
    // A scroll's move of the view is left out when the view is given anew
    // from the tile buffer instead, with every sprite in view drawn into
    // it: the pixels come out the same. Sprites in view that would not be
    // drawn again, having kept their place in the world, are drawn too when
    // that draws fewer pixels than the erasures it saves.
    if (view->MovePending && !view->HoldsStraySprites &&
        (allDrawn || DrawsLessThanItErases(surface))) {
      for (uint32_t i = 0; i < n; i++) at(i)->NeedsDraw |= at(i)->Visible;
      ShowBuffer(surface, *view);
    }
    SettleViewMove(surface);
    // When every sprite in view is drawn again and the rectangles to erase
    // cover more than the view, the whole view is restored in one copy: the
    // pixels come out the same, and the cells marked are those that the
    // single erasures would mark. A view restored already (by a scroll)
    // needs only the marks. The copy rests on the view being the tile
    // buffer outside the sprites' last-drawn rectangles, which sprites
    // drawn at another scroll may have broken.
    bool restored = view->ShowsNoSprite;
    if (!restored && !view->HoldsStraySprites) {
      if (allDrawn && ErasuresExceed(surface, int64_t{viewWidth} * viewHeight)) {
        BitmapFactory::CopyMasked(surface.TileBuffer, surface.TileOriginX, surface.TileOriginY,
                                  viewWidth, viewHeight, view, 0, 0);
        restored = true;
      }
    }
    // A sprite drawn again in the cells that its erasure marks is marked
    // once, at its drawing, for both; NeedsErase says so until then.
    view->MarksWholeCells = restored;
    if (restored) {
      // Nothing is erased pixel by pixel, so each sprite's marks and its
      // drawing go in one pass: the marks come out the same in any order.
      MarkErasedAndDrawAll(surface, everyDrawn);
    } else {
      for (uint32_t i = 0; i < n; i++) {
        SpriteData* s = at(i);
        if (s->NeedsErase) s->NeedsErase = EraseSprite(surface, *s, everyDrawn || s->NeedsDraw);
      }
      for (uint32_t i = 0; i < n; i++) {
        SpriteData* s = at(i);
        if (!everyDrawn && !s->NeedsDraw) continue;
        DrawSprite(surface, *s, s->NeedsErase);
        s->NeedsDraw = 0;
        s->NeedsErase = 0;
      }
    }
    view->MarksWholeCells = false;
    view->DrawnScrollX = scrollX;
    view->DrawnScrollY = scrollY;
  }

  SettleViewMove(surface);
  FlushDirtyCells(surface, view);
}

void FullRedraw(SpriteSurfaceData& surface) {
  CheckSize(surface);
  // Re-read: PaintTile handlers of a rebuild may have closed the surface.
  DibBitmap* view = surface.ViewBitmap;
  ScreenTarget* target = surface.Target;
  if (!view || !target) return;
  SettleViewMove(surface);
  CopyViewRect(view, target, 0, 0, static_cast<int16_t>(target->Width),
               static_cast<int16_t>(target->Height));
}
