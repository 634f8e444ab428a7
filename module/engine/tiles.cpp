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

// A ScrollView whose PaintTile handlers may rebuild the buffers. A rebuild
// composes the view afresh, so the scroll must not move it once more.
struct ViewScroll {
  explicit ViewScroll(SpriteSurfaceData* s) : surface(s), outer(gScrolls) { gScrolls = this; }
  ~ViewScroll() { gScrolls = outer; }
  SpriteSurfaceData* surface;
  bool rebuilt = false;
  ViewScroll* outer;
  static ViewScroll* gScrolls;
};
ViewScroll* ViewScroll::gScrolls = nullptr;

// Whole-tile shifts of the buffer that one scroll makes one at a time, each
// followed by the repaint of the column or row shifted in: every scroll of
// up to 1024 pixels on an axis. A scroll that needs more on either axis
// settles both origins at once and repaints the whole buffer a single time;
// the columns and rows it would shift in one by one would be shifted out
// again or painted over, and a distance of 2^31 would take millions of
// shifts.
constexpr int64_t kMostShifts = 16;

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
  for (ViewScroll* v = ViewScroll::gScrolls; v; v = v->outer) {
    if (v->surface == &surface) v->rebuilt = true;
  }

  delete Take(surface.ViewBitmap);
  surface.ViewBitmap =
      BitmapFactory::NewBlankBitmap(static_cast<int16_t>(w), static_cast<int16_t>(h), depth);
  delete Take(surface.Target);
  surface.Target = BitmapFactory::NewScreenTarget(surface.ControlInstance);
  DestroyTileBuffer(Take(surface.TileBuffer));
  surface.TileBuffer =
      BitmapFactory::NewBlankBitmap(static_cast<int16_t>(((w + 63) / 64 + 2) * 64),
                                    static_cast<int16_t>(((h + 63) / 64 + 2) * 64), depth);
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
    BitmapFactory::CopyMasked(surface.TileBuffer, surface.TileOriginX, surface.TileOriginY,
                              view->Width, view->Height, view, 0, 0);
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
  if (!handler) return;
  for (int32_t r = r0; r <= r1; r++) {
    for (int32_t c = c0; c <= c1; c++) {
      // Taken anew for every tile: a handler may have replaced the buffer,
      // or closed the surface and released it.
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      PaintTile(buffer, handler, surface.ControlInstance, c, r,
                static_cast<int16_t>(bx0 + 64 * (c - c0)),
                static_cast<int16_t>(by0 + 64 * (r - r0)));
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
  const int32_t vx = Wrap32(int64_t{wx} - surface.ScrollX);
  const int32_t vy = Wrap32(int64_t{wy} - surface.ScrollY);
  const int32_t bx = Wrap32(int64_t{vx} + surface.TileOriginX);
  const int32_t by = Wrap32(int64_t{vy} + surface.TileOriginY);

  FillTiles(surface, Wrap32(int64_t{bx} + 1), Wrap32(int64_t{by} + 1), 0, 0);
  if (!surface.TileBuffer) return;  // closed by the handler
  if (surface.ViewBitmap) {
    BitmapFactory::CopyMasked(surface.TileBuffer, bx, by, 64, 64, surface.ViewBitmap, vx, vy);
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
  ViewScroll scroll(&surface);

  surface.ScrollX = Wrap32(int64_t{surface.ScrollX} + dx);
  surface.TileOriginX = Wrap32(int64_t{surface.TileOriginX} + dx);
  bool whole = ShiftsToSettle(surface.TileOriginX) > kMostShifts ||
               ShiftsToSettle(Wrap32(int64_t{surface.TileOriginY} + dy)) > kMostShifts;
  if (whole) {
    surface.TileOriginX = Settled(surface.TileOriginX);
  } else {
    while (surface.TileOriginX < 0) {
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      buffer->ScrollContents(64, 0);
      surface.TileOriginX += 64;
      FillTiles(surface, 0, 0, 1, buffer->Height);
    }
    while (surface.TileOriginX > 128) {
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      buffer->ScrollContents(-64, 0);
      surface.TileOriginX -= 64;
      FillTiles(surface, buffer->Width - 63, 0, 0, buffer->Height);
    }
  }
  surface.ScrollY = Wrap32(int64_t{surface.ScrollY} + dy);
  surface.TileOriginY = Wrap32(int64_t{surface.TileOriginY} + dy);
  // Taken again: the handlers of the columns may have scrolled too.
  if (whole || ShiftsToSettle(surface.TileOriginY) > kMostShifts) {
    surface.TileOriginY = Settled(surface.TileOriginY);
    whole = true;
  } else {
    while (surface.TileOriginY < 0) {
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      buffer->ScrollContents(0, 64);
      surface.TileOriginY += 64;
      FillTiles(surface, 0, 0, buffer->Width, 1);
    }
    while (surface.TileOriginY > 128) {
      DibBitmap* buffer = surface.TileBuffer;
      if (!buffer) return;
      buffer->ScrollContents(0, -64);
      surface.TileOriginY -= 64;
      FillTiles(surface, 0, buffer->Height - 63, buffer->Width, 0);
    }
  }
  if (whole) RepaintAllTiles(surface);

  DibBitmap* view = surface.ViewBitmap;
  DibBitmap* tiles = surface.TileBuffer;
  if (!view || !tiles) return;
  const int32_t W = view->Width;
  const int32_t H = view->Height;
  const int32_t ox = surface.TileOriginX;
  const int32_t oy = surface.TileOriginY;
  if (scroll.rebuilt || whole) {
    // Built while the buffer was half shifted, or painted whole: the whole
    // view comes anew, and every visible sprite is drawn into it again (a
    // rebuild has flagged them already).
    BitmapFactory::CopyMasked(tiles, ox, oy, W, H, view, 0, 0);
    view->ShowsNoSprite = true;
    MarkDirty(surface, 0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H));
    for (uint32_t i = 0; i < surface.Sprites.Count; i++) {
      SpriteData* s = SpriteAt(surface, i);
      if (s->Visible) s->Changed = 1;
    }
    return;
  }
  view->ScrollContents(static_cast<int16_t>(-int64_t{dx}), static_cast<int16_t>(-int64_t{dy}));

  // The uncovered strips, never wider than the view: a move by more than
  // the view's size uncovers all of it and nothing else.
  if (dx < 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(-int64_t{dx}, W));
    BitmapFactory::CopyMasked(tiles, ox, oy, n, H, view, 0, 0);
  } else if (dx > 0) {
    const int32_t e = W - std::min(dx, W);
    BitmapFactory::CopyMasked(tiles, ox + e, oy, W - e, H, view, e, 0);
  }
  if (dy < 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(-int64_t{dy}, H));
    BitmapFactory::CopyMasked(tiles, ox, oy, W, n, view, 0, 0);
  } else if (dy > 0) {
    const int32_t e = H - std::min(dy, H);
    BitmapFactory::CopyMasked(tiles, ox, oy + e, W, H - e, view, 0, e);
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

void ReleaseBuffers(SpriteSurfaceData& surface) {
  delete Take(surface.ViewBitmap);
  DestroyTileBuffer(Take(surface.TileBuffer));
  delete Take(surface.BackdropBitmap);
  delete Take(surface.Target);
  delete[] Take(surface.DirtyCells);
  surface.DirtyColumns = 0;
  surface.DirtyRows = 0;
}
