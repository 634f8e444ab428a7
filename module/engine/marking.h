// Sprite rectangles, visibility, marking for drawing, the dirty grid, and
// erasing and drawing single sprites in the view bitmap.
#pragma once

#include <vector>

#include "module/engine/records.h"

bool CurrentRectsOverlap(const SpriteData& a, const SpriteData& b);
bool LastRectsOverlap(const SpriteData& a, const SpriteData& b);
bool IsSpriteVisible(const SpriteSurfaceData& surface, const SpriteData& sprite);
// Whether a drawing left pixels of the sprite to erase: a sprite never drawn
// (or drawn with an empty picture) has an empty last-drawn rectangle.
bool HasLastRect(const SpriteData& sprite);
void MarkForDraw(SpriteSurfaceData& surface, SpriteData& sprite);
// Marks what MarkForDraw of each of the sprites, one after another, would;
// sprites holds sprites of the surface's list, in list order.
void MarkForDrawAll(SpriteSurfaceData& surface, const std::vector<SpriteData*>& sprites);
// Sets Changed on every sprite with WasVisible set and NeedsErase clear
// whose last-drawn rectangle overlaps that of one of the erasing sprites.
void FlagDisturbed(SpriteSurfaceData& surface, const std::vector<SpriteData*>& erasing);
void MarkDirty(SpriteSurfaceData& surface, int16_t x, int16_t y, int16_t w, int16_t h);
void EraseSprite(SpriteSurfaceData& surface, SpriteData& sprite);
void DrawSprite(SpriteSurfaceData& surface, SpriteData& sprite);
