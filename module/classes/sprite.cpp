#include "module/classes/sprite.h"

#include <cstring>

#include "module/binding/host_functions.h"
#include "module/collision/collision_manager.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"

namespace {

template <typename Fn>
void* Code(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// Script arithmetic wraps at 32 bits.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void SetGroup(HostObject instance, int32_t, int32_t value) {
  SpriteData& sprite = *SpriteDataOf(instance);
  sprite.Group = value;
  if (sprite.Surface && sprite.Surface->Collisions) {
    sprite.Surface->Collisions->GroupChanged(&sprite);
  }
}

void SetPriority(HostObject instance, int32_t, int32_t value) {
  SpriteData& sprite = *SpriteDataOf(instance);
  sprite.Priority = value;
  if (sprite.Surface) ReorderSprite(*sprite.Surface, sprite);
}

void SetImageProperty(HostObject instance, int32_t, HostObject picture) {
  SetImage(*SpriteDataOf(instance), picture);
}

int32_t GetScreenX(HostObject instance, int32_t) {
  const SpriteData& sprite = *SpriteDataOf(instance);
  return sprite.Surface ? Sub32(sprite.X, sprite.Surface->ScrollX) : sprite.X;
}

int32_t GetScreenY(HostObject instance, int32_t) {
  const SpriteData& sprite = *SpriteDataOf(instance);
  return sprite.Surface ? Sub32(sprite.Y, sprite.Surface->ScrollY) : sprite.Y;
}

void SetScreenX(HostObject instance, int32_t, int32_t value) {
  SpriteData& sprite = *SpriteDataOf(instance);
  sprite.X = sprite.Surface ? Add32(value, sprite.Surface->ScrollX) : value;
}

void SetScreenY(HostObject instance, int32_t, int32_t value) {
  SpriteData& sprite = *SpriteDataOf(instance);
  sprite.Y = sprite.Surface ? Add32(value, sprite.Surface->ScrollY) : value;
}

}  // namespace

PropertyEntry gSpriteProperties[7] = {
    {nullptr,
     "Group",
     "Integer",
     0,
     DIRECT_ACCESSOR,
     Code(&SetGroup),
     offsetof(SpriteData, Group),
     {}},
    {nullptr,
     "Priority",
     "Integer",
     0,
     DIRECT_ACCESSOR,
     Code(&SetPriority),
     offsetof(SpriteData, Priority),
     {}},
    {nullptr,
     "Image",
     "Picture",
     0,
     DIRECT_ACCESSOR,
     Code(&SetImageProperty),
     offsetof(SpriteData, Image),
     {}},
    {nullptr, "Y", "Integer", 0, DIRECT_ACCESSOR, DIRECT_ACCESSOR, offsetof(SpriteData, Y), {}},
    {nullptr, "X", "Integer", 0, DIRECT_ACCESSOR, DIRECT_ACCESSOR, offsetof(SpriteData, X), {}},
    {nullptr, "ScreenY", "Integer", 0, Code(&GetScreenY), Code(&SetScreenY), 0, {}},
    {nullptr, "ScreenX", "Integer", 0, Code(&GetScreenX), Code(&SetScreenX), 0, {}},
};

MethodEntry gSpriteMethods[1] = {
    {Code(&SpriteClose), nullptr, "Close", 0},
};

void SpriteConstructor(HostObject instance) {
  SpriteData& sprite = *SpriteDataOf(instance);
  // The host hands the block over uncleared.
  std::memset(&sprite, 0, sizeof sprite);
  sprite.SpriteInstance = instance;
  sprite.Changed = 1;
  sprite.Visible = 1;
}

// Without it a sprite freed while holding a picture would keep that
// picture alive. An attached sprite is never freed (its surface holds a
// reference), so there is nothing else to undo.
void SpriteDestructor(HostObject instance) {
  SpriteData& sprite = *SpriteDataOf(instance);
  if (sprite.Image) QORAUnlockObject(sprite.Image);
  sprite.Image = nullptr;
}

void SetImage(SpriteData& sprite, HostObject picture) {
  // Referenced before the old picture is let go, so that assigning the
  // picture already shown never frees it. The old bitmap goes before the
  // new one is acquired: a sprite that is its picture's only user gets the
  // bitmap made anew, from the picture as it is now and at the surface's
  // present depth.
  QORALockObject(picture);
  if (sprite.Bitmap) {
    if (sprite.Surface) ReleasePictureBitmap(*sprite.Surface, sprite.Image);
    sprite.Bitmap = nullptr;
  }
  if (sprite.Image) QORAUnlockObject(sprite.Image);
  sprite.Image = picture;
  if (sprite.Surface) sprite.Bitmap = AcquirePictureBitmap(*sprite.Surface, picture);
  sprite.Changed = 1;
}

void SpriteClose(HostObject instance) {
  SpriteData& sprite = *SpriteDataOf(instance);
  // Keeps the instance alive through the detach, which may drop the last
  // reference the surface held.
  QORALockObject(instance);
  if (sprite.Surface) DetachSprite(*sprite.Surface, sprite);
  if (sprite.Bitmap) {
    if (sprite.Surface) ReleasePictureBitmap(*sprite.Surface, sprite.Image);
    sprite.Bitmap = nullptr;
  }
  if (sprite.Image) {
    QORAUnlockObject(sprite.Image);
    sprite.Image = nullptr;
  }
  QORAUnlockObject(instance);
}
