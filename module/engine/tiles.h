// The surface's buffers at the control's size, the tiled background and
// scrolling by whole-tile shifts of the tile buffer.
#pragma once

#include "module/engine/records.h"

void CheckSize(SpriteSurfaceData& surface);
void RebuildBuffers(SpriteSurfaceData& surface);
void FillTiles(SpriteSurfaceData& surface, int32_t x, int32_t y, int32_t w, int32_t h);
void RepaintAllTiles(SpriteSurfaceData& surface);
void RepaintTile(SpriteSurfaceData& surface, int32_t column, int32_t row);
void ScrollView(SpriteSurfaceData& surface, int32_t dx, int32_t dy);
// Called before the view is written at the present scroll (an erasure, a
// tile's repaint, a scroll): a scroll of the surface under way then gives
// its view anew, sprites drawn at another scroll are noted as possibly left
// where no erasure finds them, and the move a scroll left waiting is made.
void NoteViewWrite(SpriteSurfaceData& surface);
// The notes of NoteViewWrite, leaving the move waiting: for a composition,
// which decides whether to make it.
void NoteComposition(SpriteSurfaceData& surface);
// The whole view from the tile buffer, with no sprite in it, and no move
// waiting.
void ShowBuffer(SpriteSurfaceData& surface, DibBitmap& view);
// Makes the move of the view that a scroll left waiting, if any.
void SettleViewMove(SpriteSurfaceData& surface);
// Releases the view, tile buffer, backdrop bitmap, target and dirty grid.
void ReleaseBuffers(SpriteSurfaceData& surface);

// The control's width and height from its bounds, each side widened from
// 16 bits with its sign; negative when the bounds are inside out.
void GetControlSize(HostObject control, int32_t& width, int32_t& height);

// The longest side of a view the buffers are built for. Its tile buffer,
// two tiles wider and taller and rounded up to whole tiles, must stay below
// 32768 pixels each way for the 16-bit arithmetic of the bitmaps. Any area
// up to that is built where memory for the view and the tile buffer can be
// had.
constexpr int32_t kLargestViewSide = 32576;
// The size the view is built at: the control's, with sides below 0 taken
// as 0, and 0 x 0 for a side beyond the longest.
void GetViewSize(HostObject control, int32_t& width, int32_t& height);
