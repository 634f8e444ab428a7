// Sprite rectangles, visibility, marking for drawing, the dirty grid, and
// erasing and drawing single sprites in the view bitmap.
#pragma once

#include <vector>

#include "module/engine/records.h"
#include "module/gdi/offscreen_bitmap.h"

bool CurrentRectsOverlap(const SpriteData& a, const SpriteData& b);
bool LastRectsOverlap(const SpriteData& a, const SpriteData& b);
// Whether a rectangle at world (x, y) reaches the view of the given size
// seen from (scrollX, scrollY); one whose right edge lies on the view's left
// edge counts. Script positions may sit anywhere in 32 bits: the differences
// wrap as the machine words do.
inline bool ReachesView(int32_t x, int32_t y, int32_t w, int32_t h, int32_t scrollX,
                        int32_t scrollY, int32_t viewWidth, int32_t viewHeight) {
  auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
  const int32_t vx = wrap(static_cast<uint32_t>(x) - static_cast<uint32_t>(scrollX));
  const int32_t vy = wrap(static_cast<uint32_t>(y) - static_cast<uint32_t>(scrollY));
  return vx < viewWidth && wrap(static_cast<uint32_t>(vx) + w) >= 0 && vy < viewHeight &&
         wrap(static_cast<uint32_t>(vy) + h) >= 0;
}

// Whether the sprite's current rectangle reaches the view; false without a
// bitmap. Inline: every composition asks it of every sprite.
inline bool IsSpriteVisible(const SpriteSurfaceData& surface, const SpriteData& sprite) {
  const DibBitmap* bitmap = sprite.Bitmap;
  const DibBitmap* view = surface.ViewBitmap;
  return bitmap && view &&
         ReachesView(sprite.X, sprite.Y, bitmap->Width, bitmap->Height, surface.ScrollX,
                     surface.ScrollY, view->Width, view->Height);
}
// Fetches the sprite record that a pass over the list reaches ahead of
// the one it is at, both cache lines it may lie across: between frames the
// view's copies push the records out of the nearer caches.
inline void FetchSpriteAhead(void* const* at, void* const* end, ptrdiff_t ahead) {
  if (end - at <= ahead) return;
  const char* record = static_cast<const char*>(at[ahead]);
  __builtin_prefetch(record, 1);
  __builtin_prefetch(record + sizeof(SpriteData) - 1, 1);
}
// Whether a drawing left pixels of the sprite to erase: a sprite never drawn
// (or drawn with an empty picture) has an empty last-drawn rectangle.
bool HasLastRect(const SpriteData& sprite);
void MarkForDraw(SpriteSurfaceData& surface, SpriteData& sprite);
// Marks what MarkForDraw of each of the sprites, one after another, would;
// sprites holds sprites of the surface's list, in list order.
void MarkForDrawAll(SpriteSurfaceData& surface, const std::vector<SpriteData*>& sprites);
// Sets Changed on every sprite with WasVisible set and NeedsErase clear
// whose last-drawn rectangle overlaps that of one of the erasing sprites,
// which are the surface's sprites with NeedsErase set.
void FlagDisturbed(SpriteSurfaceData& surface, const std::vector<SpriteData*>& erasing);
// The changed parts a cell of the dirty grid keeps. On Windows a copy to
// the screen costs nearly as much as copying the pixels a cell holds, so a
// cell keeps one part around all its changes there; elsewhere a few, so
// that changes far apart in a cell are copied without the pixels between.
#ifdef _WIN32
constexpr int32_t kPartsPerCell = 1;
#else
constexpr int32_t kPartsPerCell = 4;
#endif
// Marks the cells of the dirty grid under the view pixels x ... x + w and
// y ... y + h (the ends included), and adds those pixels to each cell's
// changed parts: into a part when the rectangle around both is no larger
// than the two, else as a part of its own; past kPartsPerCell parts, the
// two whose rectangle around them adds the fewest pixels become that one.
void MarkDirty(SpriteSurfaceData& surface, int16_t x, int16_t y, int16_t w, int16_t h);
// The changed parts of the dirty grid's cells, kPartsPerCell a cell, cell
// by cell, kept with the view, made at the first mark; null without a grid
// or a view of its size. A cell's parts in use come first, those that hold
// nothing after them. A marked cell whose first part holds nothing (marked
// by a rebuild) changed as a whole.
CellPart* MakeChangedParts(SpriteSurfaceData& surface);
// Inline: every mark asks for them. Only for a surface with a dirty grid,
// which the callers have checked already.
inline CellPart* ChangedParts(SpriteSurfaceData& surface) {
  DibBitmap* view = surface.ViewBitmap;
  if (view && view->ChangedParts.size() ==
                  static_cast<size_t>(surface.DirtyColumns) * surface.DirtyRows * kPartsPerCell) {
    return view->ChangedParts.data();
  }
  return MakeChangedParts(surface);
}
constexpr CellPart kNoPart = {255, 255, 255, 255};
constexpr CellPart kWholeCell = {0, 0, 0, 0};
inline bool HoldsNothing(const CellPart& p) { return p.left == 255; }
// Restores the view under the sprite's last-drawn rectangle from the tile
// buffer and marks the cells. Told that the sprite is drawn next, it may
// leave the mark to DrawSprite: when the sprite is in view and marks the
// same cells there, one mark of the rectangle around both marks the cells
// and parts that the two marks would. True when it left the mark.
bool EraseSprite(SpriteSurfaceData& surface, SpriteData& sprite, bool drawnNext = false);
// Marks the cells that EraseSprite of the sprite would (or leaves the mark
// as it would), once the whole view has been restored from the tile buffer
// in one copy instead.
bool MarkErased(SpriteSurfaceData& surface, const SpriteData& sprite, bool drawnNext = false);
// For each sprite of the surface in list order, MarkErased when it needs
// erasing, then DrawSprite when it needs drawing (every sprite with
// everyDrawn, whatever its NeedsDraw), told whether the erasure left its
// mark, and both flags cleared: the rest of a composition whose view has
// been restored whole from the tile buffer, with MarksWholeCells set. The
// cells marked come out as those calls would mark them.
void MarkErasedAndDrawAll(SpriteSurfaceData& surface, bool everyDrawn = false);
// The pixels of the view that EraseSprite of the sprite would restore.
int64_t ErasedArea(const SpriteSurfaceData& surface, const SpriteData& sprite);
// Whether the pixels of the view that EraseSprite of each sprite with
// NeedsErase would restore add up to more than area.
bool ErasuresExceed(const SpriteSurfaceData& surface, int64_t area);
// Draws the sprite where it is now, marks the cells it drew in (with
// erasedToo, those of its last-drawn rectangle as well, left by EraseSprite
// or MarkErased) and records its last-drawn rectangle.
void DrawSprite(SpriteSurfaceData& surface, SpriteData& sprite, bool erasedToo = false);
