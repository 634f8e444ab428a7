// The surface's sprite list, kept in ascending priority, and its picture
// cache: one masked bitmap per picture, shared with a use count.
#pragma once

#include "module/engine/records.h"

struct PictureCacheEntry {
  HostObject CachedPicture;  // one reference held
  DibBitmap* SharedBitmap;   // owned
  int32_t UseCount;
};

void AttachSprite(SpriteSurfaceData& surface, SpriteData& sprite);
void DetachSprite(SpriteSurfaceData& surface, SpriteData& sprite);
void ReorderSprite(SpriteSurfaceData& surface, SpriteData& sprite);
DibBitmap* AcquirePictureBitmap(SpriteSurfaceData& surface, HostObject picture);
void ReleasePictureBitmap(SpriteSurfaceData& surface, HostObject picture);

inline SpriteData* SpriteAt(const SpriteSurfaceData& surface, uint32_t index) {
  return static_cast<SpriteData*>(surface.Sprites.Items[index]);
}
