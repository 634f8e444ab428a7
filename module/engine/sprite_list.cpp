#include "module/engine/sprite_list.h"

#include <new>

#include "module/binding/host_functions.h"
#include "module/collision/collision_manager.h"
#include "module/engine/marking.h"
#include "module/engine/tiles.h"
#include "module/gdi/bitmap_factory.h"

namespace {

PictureCacheEntry* EntryAt(const SpriteSurfaceData& surface, uint32_t index) {
  return static_cast<PictureCacheEntry*>(surface.PictureCache.Items[index]);
}

int32_t FindEntry(const SpriteSurfaceData& surface, HostObject picture) {
  for (uint32_t i = surface.PictureCache.Count; i-- > 0;) {
    if (EntryAt(surface, i)->CachedPicture == picture) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

void AttachSprite(SpriteSurfaceData& surface, SpriteData& sprite) {
  if (sprite.Surface == &surface) return;
  // The new reference comes first, so that a sprite held only by its old
  // surface survives the move.
  QORALockObject(sprite.SpriteInstance);
  if (sprite.Surface) DetachSprite(*sprite.Surface, sprite);
  if (!Append(surface.Sprites, &sprite)) {
    QORAUnlockObject(sprite.SpriteInstance);
    return;
  }
  sprite.Surface = &surface;
  ReorderSprite(surface, sprite);
  if (sprite.Image) sprite.Bitmap = AcquirePictureBitmap(surface, sprite.Image);
  if (surface.Collisions) surface.Collisions->AddSprite(&sprite);
}

void DetachSprite(SpriteSurfaceData& surface, SpriteData& sprite) {
  if (surface.ViewBitmap && surface.TileBuffer && HasLastRect(sprite)) {
    NoteViewWrite(surface);
    EraseSprite(surface, sprite);
    // Between frames Visible says what the last frame drew: a sprite that
    // came into view there has WasVisible clear, yet the erase wipes it too.
    for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
      SpriteData& t = *SpriteAt(surface, i);
      if ((t.WasVisible || t.Visible) && !t.NeedsErase && LastRectsOverlap(sprite, t)) {
        t.Changed = 1;
      }
    }
  }
  if (sprite.Bitmap) {
    ReleasePictureBitmap(surface, sprite.Image);
    sprite.Bitmap = nullptr;
  }
  if (surface.Collisions) surface.Collisions->RemoveSprite(&sprite);
  sprite.Surface = nullptr;
  int32_t index = IndexOf(surface.Sprites, &sprite);
  if (index < 0) return;
  RemoveAt(surface.Sprites, static_cast<uint32_t>(index));
  QORAUnlockObject(sprite.SpriteInstance);
}

void ReorderSprite(SpriteSurfaceData& surface, SpriteData& sprite) {
  int32_t found = IndexOf(surface.Sprites, &sprite);
  if (found < 0) return;
  void** items = surface.Sprites.Items;
  uint32_t i = static_cast<uint32_t>(found);
  int32_t p = sprite.Priority;
  while (i > 0 && p < static_cast<SpriteData*>(items[i - 1])->Priority) {
    items[i] = items[i - 1];
    items[--i] = &sprite;
  }
  while (i + 1 < surface.Sprites.Count && p > static_cast<SpriteData*>(items[i + 1])->Priority) {
    items[i] = items[i + 1];
    items[++i] = &sprite;
  }
}

DibBitmap* AcquirePictureBitmap(SpriteSurfaceData& surface, HostObject picture) {
  if (!picture) return nullptr;
  int32_t found = FindEntry(surface, picture);
  if (found >= 0) {
    PictureCacheEntry* entry = EntryAt(surface, static_cast<uint32_t>(found));
    entry->UseCount += 1;
    return entry->SharedBitmap;
  }
  // The entry's reference is taken before the host is asked for the
  // picture's pixels. Without a bitmap no entry is kept: a sprite holding
  // null would never release it, and the picture would stay without a
  // bitmap until close.
  QORALockObject(picture);
  DibBitmap* bitmap =
      BitmapFactory::NewBitmapFromPicture(picture, static_cast<int16_t>(surface.Depth), true);
  PictureCacheEntry* entry =
      bitmap ? new (std::nothrow) PictureCacheEntry{picture, bitmap, 1} : nullptr;
  if (!entry || !Append(surface.PictureCache, entry)) {
    delete entry;
    delete bitmap;
    QORAUnlockObject(picture);
    return nullptr;
  }
  return bitmap;
}

void ReleasePictureBitmap(SpriteSurfaceData& surface, HostObject picture) {
  int32_t found = FindEntry(surface, picture);
  if (found < 0) return;
  PictureCacheEntry* entry = EntryAt(surface, static_cast<uint32_t>(found));
  entry->UseCount -= 1;
  if (entry->UseCount != 0) return;
  delete entry->SharedBitmap;
  QORAUnlockObject(entry->CachedPicture);
  delete entry;
  RemoveAt(surface.PictureCache, static_cast<uint32_t>(found));
}
