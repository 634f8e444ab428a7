// Sprite rectangles, visibility, marking for drawing, the dirty grid, and
// erasing and drawing single sprites in the view bitmap.
#pragma once

#include "module/classes/records.h"

bool CurrentRectsOverlap(const SpriteData& a, const SpriteData& b);
bool LastRectsOverlap(const SpriteData& a, const SpriteData& b);
bool IsSpriteVisible(const SpriteSurfaceData& surface, const SpriteData& sprite);
void MarkForDraw(SpriteSurfaceData& surface, SpriteData& sprite);
void MarkDirty(SpriteSurfaceData& surface, int16_t x, int16_t y, int16_t w, int16_t h);
void EraseSprite(SpriteSurfaceData& surface, SpriteData& sprite);
void DrawSprite(SpriteSurfaceData& surface, SpriteData& sprite);
