// The tile buffer holds the view plus a margin of whole tiles. Scrolling
// shifts it by whole tiles and repaints only the column or row shifted in;
// the view itself is moved in place and only its uncovered strips are
// copied from the buffer.
#include "module/engine/tiles.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "module/binding/host_functions.h"
#include "module/engine/marking.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"
#include "module/gdi/bitmap_factory.h"

namespace {

// Script-visible positions wrap at 32 bits; computing in 64 bits first
// keeps that without signed overflow.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(v); }

// Tile of a world coordinate: the true floor of v / 64.
int16_t TileIndex(int32_t v) {
  int64_t q = v >= 0 ? v / 64 : -((63 - static_cast<int64_t>(v)) / 64);
  return static_cast<int16_t>(q);
}

template <typename T>
T* Take(T*& field) {
  T* taken = field;
  field = nullptr;
  return taken;
}

// A tile buffer that a PaintTile handler is painting into. The painting goes
// on with the buffer after the handler returns (the tile is copied back),
// so a handler that closes the surface or rebuilds its buffers must not
// destroy it before then. The records live on the stack of PaintTile.
struct TilePainting {
  DibBitmap* buffer;
  bool destroyWhenDone;
  TilePainting* outer;
};
TilePainting* gPaintings = nullptr;

void DestroyTileBuffer(DibBitmap* buffer) {
  if (!buffer) return;
  TilePainting* outermost = nullptr;
  for (TilePainting* p = gPaintings; p; p = p->outer) {
    if (p->buffer == buffer) outermost = p;
  }
  if (outermost) {
    outermost->destroyWhenDone = true;
  } else {
    delete buffer;
  }
}

// A ScrollView under way. Its view still shows the old position while the
// tiles are painted, so when a PaintTile handler writes the view of the
// same surface (scrolls again, repaints a tile, composes, erases a sprite,
// rebuilds the buffers) the scroll gives the view anew instead of moving
// it.
struct ViewScroll {
  explicit ViewScroll(SpriteSurfaceData* s) : surface(s), outer(gScrolls) {
    for (ViewScroll* v = outer; v; v = v->outer) disturbed |= v->surface == s;
    gScrolls = this;
  }
  ~ViewScroll() { gScrolls = outer; }
  SpriteSurfaceData* surface;
  bool disturbed = false;
  ViewScroll* outer;
  static ViewScroll* gScrolls;
};
ViewScroll* ViewScroll::gScrolls = nullptr;

// Whole-tile shifts of the buffer that one scroll makes one at a time on an
// axis, each followed by the repaint of the column or row shifted in: as
// many as move this many buffer pixels in all (546 shifts at 640 x 480, 15
// at 4096 x 4096, 7 at 7680 x 4320), a few hundred milliseconds. A longer
// scroll makes only the shifts whose columns and rows stay in the buffer:
// the others would be shifted out again, and a distance of 2^31 would take
// millions.
constexpr int64_t kShiftPixels = int64_t{1} << 28;

int64_t MostShifts(const DibBitmap& buffer) {
  return kShiftPixels / std::max<int64_t>(int64_t{buffer.Width} * buffer.Height, 1);
}

// The whole-tile shifts that bring an origin back into 0 ... 128, as the
// shifting loops of ScrollView would make them.
int64_t ShiftsToSettle(int32_t origin) {
  if (origin < 0) return (63 - int64_t{origin}) / 64;
  if (origin > 128) return (int64_t{origin} - 128 + 63) / 64;
  return 0;
}

// The origin those shifts leave.
int32_t Settled(int32_t origin) {
  const int64_t shift = 64 * ShiftsToSettle(origin);
  return static_cast<int32_t>(origin < 0 ? origin + shift : origin - shift);
}

// How far the buffer's contents have moved along an axis since `since`.
int64_t MovedSince(const DibBitmap& buffer, bool across, int64_t since) {
  return (across ? buffer.ShiftedX : buffer.ShiftedY) - since;
}

// Paints the tile column (across) or row at buffer position `at` that a
// shift brings in at the left or top edge (entering from before) or at the
// right or bottom edge, with the rectangles the shifting loops give.
void FillShiftedIn(SpriteSurfaceData& surface, bool across, bool fromBefore, int32_t at,
                   const DibBitmap& buffer) {
  const int32_t x = fromBefore ? at : at + 1, w = fromBefore ? 1 : 0;
  if (across) {
    FillTiles(surface, x, 0, w, buffer.Height);
  } else {
    FillTiles(surface, 0, x, buffer.Width, w);
  }
}

// The shifting loop of one axis; false when a handler closed the surface.
bool ShiftOneByOne(SpriteSurfaceData& surface, bool across) {
  int32_t& origin = across ? surface.TileOriginX : surface.TileOriginY;
  while (origin < 0 || origin > 128) {
    DibBitmap* buffer = surface.TileBuffer;
    if (!buffer) return false;
    const bool fromBefore = origin < 0;
    const int16_t move = fromBefore ? 64 : -64;
    buffer->ScrollContents(across ? move : 0, across ? 0 : move);
    origin += move;
    FillShiftedIn(surface, across, fromBefore,
                  fromBefore ? 0 : (across ? buffer->Width : buffer->Height) - 64, *buffer);
  }
  return surface.TileBuffer != nullptr;
}

// A long scroll's shifts on one axis: the origin is settled at once and only
// the last `kept` shifts of the loop are made, by moving the buffer once
// and painting the columns or rows they bring in where those end, in the
// order the shifts bring them in, each first given the pixels of its
// neighbour as a shift leaves them. False when a handler closed the surface.
bool ShiftLast(SpriteSurfaceData& surface, bool across, int64_t kept) {
  int32_t& origin = across ? surface.TileOriginX : surface.TileOriginY;
  DibBitmap* buffer = surface.TileBuffer;
  const int32_t lines = (across ? buffer->Width : buffer->Height) / 64;
  const bool fromBefore = origin < 0;
  const int64_t shifts = ShiftsToSettle(origin);
  const int32_t n = static_cast<int32_t>(std::min({kept, shifts, int64_t{lines}}));
  origin = Settled(origin);
  // The shifts not made count as made: the tiles that an outer painting
  // has still to paint go where their places went.
  const int32_t moving = n < lines ? n : 0;
  (across ? buffer->ShiftedX : buffer->ShiftedY) += (fromBefore ? 64 : -64) * (shifts - moving);
  if (n <= 0) return true;
  if (moving > 0) {
    const int16_t move = static_cast<int16_t>(fromBefore ? 64 * n : -64 * n);
    buffer->ScrollContents(across ? move : 0, across ? 0 : move);
  }
  // Where the edge line that the single shifts would copy on lies now.
  int32_t neighbour = fromBefore ? (n < lines ? n : 0) : (n < lines ? lines - n - 1 : lines - 1);
  const int64_t since = across ? buffer->ShiftedX : buffer->ShiftedY;
  for (int32_t i = 0; i < n; i++) {
    DibBitmap* tiles = surface.TileBuffer;
    if (!tiles) return false;
    // Positions follow the buffer when a handler scrolls it.
    const int64_t moved = MovedSince(*tiles, across, since);
    const int32_t line = fromBefore ? n - 1 - i : lines - n + i;
    const int32_t from = Wrap32(64 * neighbour + moved), to = Wrap32(64 * line + moved);
    if (across) {
      BitmapFactory::CopyMasked(tiles, from, 0, 64, tiles->Height, tiles, to, 0);
    } else {
      BitmapFactory::CopyMasked(tiles, 0, from, tiles->Width, 64, tiles, 0, to);
    }
    FillShiftedIn(surface, across, fromBefore, to, *tiles);
    neighbour = line;
  }
  return surface.TileBuffer != nullptr;
}

void PaintTile(DibBitmap* buffer, void* handler, HostObject control, int32_t c, int32_t r,
               int16_t x, int16_t y) {
  TilePainting painting = {buffer, false, gPaintings};
  gPaintings = &painting;
  buffer->PaintTileByScript(handler, control, c, r, x, y);
  gPaintings = painting.outer;
  if (painting.destroyWhenDone) delete buffer;
}

}  // namespace

void GetControlSize(HostObject control, int32_t& width, int32_t& height) {
  HostRect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  width = static_cast<int32_t>(bounds.right) - bounds.left;
  height = static_cast<int32_t>(bounds.bottom) - bounds.top;
}

void GetViewSize(HostObject control, int32_t& width, int32_t& height) {
  GetControlSize(control, width, height);
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width > kLargestViewSide || height > kLargestViewSide) {
    width = 0;
    height = 0;
  }
}

void CheckSize(SpriteSurfaceData& surface) {
  int32_t w, h;
  GetViewSize(surface.ControlInstance, w, h);
  // Compared with the size that is built, not the control's: a control
  // that is inside out or too large is built once, empty, and then left
  // alone instead of being rebuilt at every frame.
  const DibBitmap* view = surface.ViewBitmap;
  if (view && view->Width == w && view->Height == h) return;
  RebuildBuffers(surface);
}

void RebuildBuffers(SpriteSurfaceData& surface) {
  int32_t w, h;
  GetViewSize(surface.ControlInstance, w, h);
  const int16_t depth = static_cast<int16_t>(surface.Depth);
  NoteViewWrite(surface);
  // Tiles painted while a handler rebuilds go where the old buffer's
  // shifts have taken them.
  const int64_t shiftedX = surface.TileBuffer ? surface.TileBuffer->ShiftedX : 0;
  const int64_t shiftedY = surface.TileBuffer ? surface.TileBuffer->ShiftedY : 0;

  delete Take(surface.ViewBitmap);
  surface.ViewBitmap =
      BitmapFactory::NewBlankBitmap(static_cast<int16_t>(w), static_cast<int16_t>(h), depth);
  delete Take(surface.Target);
  surface.Target = BitmapFactory::NewScreenTarget(surface.ControlInstance);
  DestroyTileBuffer(Take(surface.TileBuffer));
  surface.TileBuffer =
      BitmapFactory::NewBlankBitmap(static_cast<int16_t>(((w + 63) / 64 + 2) * 64),
                                    static_cast<int16_t>(((h + 63) / 64 + 2) * 64), depth);
  if (surface.TileBuffer) {
    surface.TileBuffer->ShiftedX = shiftedX;
    surface.TileBuffer->ShiftedY = shiftedY;
  }
  // A view whose bitmaps cannot both be had is left empty at the control's
  // size, holding no pixels, so that it is built once.
  BitmapFactory::KeepPixelsOfBoth(surface.ViewBitmap, surface.TileBuffer);
  delete Take(surface.BackdropBitmap);
  if (surface.Backdrop) {
    surface.BackdropBitmap = BitmapFactory::NewBitmapFromPicture(surface.Backdrop, depth, false);
  }

  delete[] Take(surface.DirtyCells);
  surface.DirtyColumns = (w + 127) / 128;
  surface.DirtyRows = (h + 127) / 128;
  const int32_t cells = surface.DirtyColumns * surface.DirtyRows;
  if (cells > 0) {
    surface.DirtyCells = new (std::nothrow) uint8_t[cells];
    if (surface.DirtyCells) {
      std::memset(surface.DirtyCells, 1, cells);
    } else {
      // No grid at all: the flush then copies the whole control.
      surface.DirtyColumns = 0;
      surface.DirtyRows = 0;
    }
  }

  RepaintAllTiles(surface);

  // The handlers may have closed the surface or rebuilt it again.
  DibBitmap* view = surface.ViewBitmap;
  if (view && surface.TileBuffer) {
    ShowBuffer(surface, *view);
    // Again: a handler's frame may have flushed the cells meanwhile.
    MarkDirty(surface, 0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
  }
  for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
    SpriteData* sprite = SpriteAt(surface, i);
    if (sprite->Visible) sprite->Changed = 1;
  }
}

void FillTiles(SpriteSurfaceData& surface, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Range and positions are fixed before the first event: a handler may
  // scroll or rebuild, and the remaining tiles keep their places.
  const int32_t wx = Wrap32(int64_t{x} + surface.ScrollX - surface.TileOriginX);
  const int32_t wy = Wrap32(int64_t{y} + surface.ScrollY - surface.TileOriginY);
  const int16_t c0 = TileIndex(wx);
  const int16_t c1 = TileIndex(Wrap32(int64_t{wx} + w));
  const int16_t r0 = TileIndex(wy);
  const int16_t r1 = TileIndex(Wrap32(int64_t{wy} + h));
  const int16_t bx0 =
      static_cast<int16_t>(64 * c0 - int64_t{surface.ScrollX} + surface.TileOriginX);
  const int16_t by0 =
      static_cast<int16_t>(64 * r0 - int64_t{surface.ScrollY} + surface.TileOriginY);

  if (surface.BackdropBitmap && surface.TileBuffer) {
    BitmapFactory::FillTiled(
        surface.BackdropBitmap, static_cast<int16_t>(64 * c0), static_cast<int16_t>(64 * r0),
        static_cast<int16_t>((c1 - c0 + 1) * 64), static_cast<int16_t>((r1 - r0 + 1) * 64),
        surface.TileBuffer, bx0, by0);
  }

  void* handler = FindHandler(surface, EventPaintTile);
  if (!handler || !surface.TileBuffer) return;
  const int64_t shiftedX = surface.TileBuffer->ShiftedX;
  const int64_t shiftedY = surface.TileBuffer->ShiftedY;
  for (int32_t r = r0; r <= r1; r++) {
    for (int32_t c = c0; c <= c1; c++) {
      // Taken anew for every tile: a handler may have replaced the buffer,
      // or closed the surface and released it. A handler that scrolled
      // has moved the tiles still to come.
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      PaintTile(
          buffer, handler, surface.ControlInstance, c, r,
          MovedBy(static_cast<int16_t>(bx0 + 64 * (c - c0)), MovedSince(*buffer, true, shiftedX)),
          MovedBy(static_cast<int16_t>(by0 + 64 * (r - r0)), MovedSince(*buffer, false, shiftedY)));
    }
  }
}

void RepaintAllTiles(SpriteSurfaceData& surface) {
  if (const DibBitmap* buffer = surface.TileBuffer) {
    FillTiles(surface, 0, 0, buffer->Width, buffer->Height);
  }
}

void RepaintTile(SpriteSurfaceData& surface, int32_t column, int32_t row) {
  // Before the first build there is nothing to paint, and the build paints
  // every tile anyway.
  if (!surface.TileBuffer) return;
  const int32_t wx = Wrap32(int64_t{column} * 64);
  const int32_t wy = Wrap32(int64_t{row} * 64);
  int32_t vx = Wrap32(int64_t{wx} - surface.ScrollX);
  int32_t vy = Wrap32(int64_t{wy} - surface.ScrollY);
  const int32_t bx = Wrap32(int64_t{vx} + surface.TileOriginX);
  const int32_t by = Wrap32(int64_t{vy} + surface.TileOriginY);

  NoteViewWrite(surface);
  const int64_t shiftedX = surface.TileBuffer->ShiftedX;
  const int64_t shiftedY = surface.TileBuffer->ShiftedY;
  FillTiles(surface, Wrap32(int64_t{bx} + 1), Wrap32(int64_t{by} + 1), 0, 0);
  DibBitmap* tiles = surface.TileBuffer;
  if (!tiles) return;  // closed by the handler
  // A handler that scrolled has moved the tile in the buffer, and the view
  // with it.
  const int32_t tx = Wrap32(int64_t{bx} + MovedSince(*tiles, true, shiftedX));
  const int32_t ty = Wrap32(int64_t{by} + MovedSince(*tiles, false, shiftedY));
  vx = Wrap32(int64_t{tx} - surface.TileOriginX);
  vy = Wrap32(int64_t{ty} - surface.TileOriginY);
  if (surface.ViewBitmap) {
    BitmapFactory::CopyMasked(tiles, tx, ty, 64, 64, surface.ViewBitmap, vx, vy);
  }

  const int32_t right = Wrap32(int64_t{wx} + 64);
  const int32_t bottom = Wrap32(int64_t{wy} + 64);
  for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
    SpriteData* s = SpriteAt(surface, i);
    if (!s->Bitmap || !s->Visible || s->NeedsDraw) continue;
    if (s->X < right && wx < Wrap32(int64_t{s->X} + s->Bitmap->Width) && s->Y < bottom &&
        wy < Wrap32(int64_t{s->Y} + s->Bitmap->Height)) {
      MarkForDraw(surface, *s);
    }
  }
  MarkDirty(surface, static_cast<int16_t>(vx), static_cast<int16_t>(vy), 63, 63);
}

void ScrollView(SpriteSurfaceData& surface, int32_t dx, int32_t dy) {
  if (!surface.TileBuffer) RebuildBuffers(surface);
  if (!surface.TileBuffer) return;
  NoteViewWrite(surface);
  ViewScroll scroll(&surface);

  surface.ScrollX = Wrap32(int64_t{surface.ScrollX} + dx);
  surface.TileOriginX = Wrap32(int64_t{surface.TileOriginX} + dx);
  const DibBitmap& buffer = *surface.TileBuffer;
  const int64_t shiftsY = ShiftsToSettle(Wrap32(int64_t{surface.TileOriginY} + dy));
  const bool stepByStep =
      std::max(ShiftsToSettle(surface.TileOriginX), shiftsY) <= MostShifts(buffer);
  // A column shifted in stays unless the rows' shifts replace every row.
  const int64_t rows = buffer.Height / 64;
  if (stepByStep ? !ShiftOneByOne(surface, true)
                 : !ShiftLast(surface, true, shiftsY < rows ? buffer.Width / 64 : 0)) {
    return;
  }
  surface.ScrollY = Wrap32(int64_t{surface.ScrollY} + dy);
  surface.TileOriginY = Wrap32(int64_t{surface.TileOriginY} + dy);
  if (stepByStep ? !ShiftOneByOne(surface, false) : !ShiftLast(surface, false, rows)) return;

  DibBitmap* view = surface.ViewBitmap;
  DibBitmap* tiles = surface.TileBuffer;
  if (!view || !tiles) return;
  const int32_t W = view->Width;
  const int32_t H = view->Height;
  if (scroll.disturbed) {
    // Every visible sprite is drawn into the new view again.
    ShowBuffer(surface, *view);
    MarkDirty(surface, 0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H));
    for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
      SpriteData* s = SpriteAt(surface, i);
      if (s->Visible) s->Changed = 1;
    }
    return;
  }
  // A move by the view's size or more uncovers all of it and nothing else.
  if (dx <= -W || dx >= W || dy <= -H || dy >= H) {
    ShowBuffer(surface, *view);
  } else {
    view->MovePending = true;
    view->PendingMoveX = dx;
    view->PendingMoveY = dy;
    view->DrawnScrollX = Wrap32(int64_t{view->DrawnScrollX} + dx);
    view->DrawnScrollY = Wrap32(int64_t{view->DrawnScrollY} + dy);
    // In a run the frame's composition follows the NextFrame handler and
    // may do without the move; outside one the view moves at once.
    if (!surface.Running) SettleViewMove(surface);
  }
  MarkDirty(surface, 0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H));

  // The strips came from the buffer, which holds no sprites.
  const int64_t sx = surface.ScrollX;
  const int64_t sy = surface.ScrollY;
  for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
    SpriteData* s = SpriteAt(surface, i);
    if (!s->Bitmap || !s->Visible) continue;
    const int64_t left = s->X - sx;
    const int64_t top = s->Y - sy;
    if ((dx > 0 && left + s->Bitmap->Width > int64_t{W} - dx) || (dx < 0 && left < -int64_t{dx}) ||
        (dy > 0 && top + s->Bitmap->Height > int64_t{H} - dy) || (dy < 0 && top < -int64_t{dy})) {
      MarkForDraw(surface, *s);
    }
  }
}

void ShowBuffer(SpriteSurfaceData& surface, DibBitmap& view) {
  BitmapFactory::CopyMasked(surface.TileBuffer, surface.TileOriginX, surface.TileOriginY,
                            view.Width, view.Height, &view, 0, 0);
  view.ShowsNoSprite = true;
  view.DrawnScrollX = surface.ScrollX;
  view.DrawnScrollY = surface.ScrollY;
  view.HoldsStraySprites = false;
  view.MovePending = false;
}

void SettleViewMove(SpriteSurfaceData& surface) {
  DibBitmap* view = surface.ViewBitmap;
  DibBitmap* tiles = surface.TileBuffer;
  if (!view || !view->MovePending) return;
  view->MovePending = false;
  if (!tiles) return;
  const int32_t dx = view->PendingMoveX, dy = view->PendingMoveY;
  const int32_t W = view->Width, H = view->Height;
  const int32_t ox = surface.TileOriginX, oy = surface.TileOriginY;
  view->ScrollContents(static_cast<int16_t>(-dx), static_cast<int16_t>(-dy));
  // The uncovered strips, each narrower than the view.
  if (dx < 0) {
    BitmapFactory::CopyMasked(tiles, ox, oy, -dx, H, view, 0, 0);
  } else if (dx > 0) {
    BitmapFactory::CopyMasked(tiles, ox + W - dx, oy, dx, H, view, W - dx, 0);
  }
  if (dy < 0) {
    BitmapFactory::CopyMasked(tiles, ox, oy, W, -dy, view, 0, 0);
  } else if (dy > 0) {
    BitmapFactory::CopyMasked(tiles, ox, oy + H - dy, W, dy, view, 0, H - dy);
  }
}

void NoteViewWrite(SpriteSurfaceData& surface) {
  NoteComposition(surface);
  SettleViewMove(surface);
}

void NoteComposition(SpriteSurfaceData& surface) {
  for (ViewScroll* v = ViewScroll::gScrolls; v; v = v->outer) {
    if (v->surface == &surface) v->disturbed = true;
  }
  DibBitmap* view = surface.ViewBitmap;
  if (view && !view->ShowsNoSprite &&
      (view->DrawnScrollX != surface.ScrollX || view->DrawnScrollY != surface.ScrollY)) {
    view->HoldsStraySprites = true;
  }
}

void ReleaseBuffers(SpriteSurfaceData& surface) {
  delete Take(surface.ViewBitmap);
  DestroyTileBuffer(Take(surface.TileBuffer));
  delete Take(surface.BackdropBitmap);
  delete Take(surface.Target);
  delete[] Take(surface.DirtyCells);
  surface.DirtyColumns = 0;
  surface.DirtyRows = 0;
}
