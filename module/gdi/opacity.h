// The opacity of a bitmap with a mask, packed one bit a pixel in the
// module's own memory: what masked copies and collision tests read.
#pragma once

#include "module/gdi/offscreen_bitmap.h"

// Fills the bitmap's OpaqueBits from its pixels as its mask will have
// them: 1 where a pixel is not white. Called before the making of the mask
// turns the white pixels black; leaves OpaqueBits null when no memory can
// be had.
void MakeOpacity(DibBitmap& bitmap);
