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
// Releases the view, tile buffer, backdrop bitmap, target and dirty grid.
void ReleaseBuffers(SpriteSurfaceData& surface);

// The control's width and height from its bounds, each side widened from
// 16 bits with its sign; negative when the bounds are inside out.
void GetControlSize(HostObject control, int32_t& width, int32_t& height);
