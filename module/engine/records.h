// Instance data of the two script classes. The host allocates these blocks,
// serves some fields directly by byte offset, and frees them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/binding/abi.h"
#include "module/binding/definitions.h"
#include "module/engine/ptr_array.h"

class DibBitmap;
class BitmapFactory;
class ScreenTarget;
class CollisionManager;
struct SpriteSurfaceData;

struct SpriteData {
  int32_t X;
  int32_t Y;
  int32_t Priority;
  int32_t Group;
  HostObject Image;
  HostObject SpriteInstance;
  DibBitmap* Bitmap;  // borrowed from the surface's picture cache
  SpriteSurfaceData* Surface;
  int32_t LastX;
  int32_t LastY;
  int32_t LastWidth;
  int32_t LastHeight;
  uint8_t Changed;
  uint8_t WasVisible;
  uint8_t Visible;
  uint8_t NeedsErase;
  uint8_t NeedsDraw;
  uint8_t unused[3];
};

struct SpriteSurfaceData {
  HostObject Backdrop;
  uint8_t ClickToStop;
  uint8_t unused5[3];
  int32_t FrameSpeed;
  int32_t Depth;
  int32_t ScrollX;
  int32_t ScrollY;
  HostObject ControlInstance;
  DibBitmap* BackdropBitmap;
  BitmapFactory* Factory;
  DibBitmap* ViewBitmap;
  DibBitmap* TileBuffer;
  ScreenTarget* Target;
  int32_t TileOriginX;
  int32_t TileOriginY;
  uint8_t Running;
  uint8_t Reserved57;
  uint8_t ComposeInView;
  // Set by the close callback, cleared by open. A script may go on calling
  // a closed control, which then builds, runs and holds nothing, as no
  // second close comes unless it is opened again.
  uint8_t Closed;
  int32_t DirtyRows;
  int32_t DirtyColumns;
  uint8_t* DirtyCells;
  PtrArray Sprites;  // SpriteData*, ascending Priority
  uint8_t KeyState[32];
  CollisionManager* Collisions;
  PtrArray PictureCache;  // PictureCacheEntry*
};

// Instance data of an instance, found by the record's data-offset word.
SpriteData* SpriteDataOf(HostObject instance);
SpriteSurfaceData* SurfaceDataOf(HostObject instance);

// The script's handler of the event on this surface, or null.
void* FindHandler(const SpriteSurfaceData& surface, SurfaceEvent event);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SpriteData) == 56, "sprite data size");
static_assert(offsetof(SpriteData, Y) == 4, "");
static_assert(offsetof(SpriteData, Priority) == 8, "");
static_assert(offsetof(SpriteData, Group) == 12, "");
static_assert(offsetof(SpriteData, Image) == 16, "");
static_assert(offsetof(SpriteData, SpriteInstance) == 20, "");
static_assert(offsetof(SpriteData, Bitmap) == 24, "");
static_assert(offsetof(SpriteData, Surface) == 28, "");
static_assert(offsetof(SpriteData, LastX) == 32, "");
static_assert(offsetof(SpriteData, LastHeight) == 44, "");
static_assert(offsetof(SpriteData, Changed) == 48, "");
static_assert(offsetof(SpriteData, NeedsDraw) == 52, "");
static_assert(sizeof(SpriteSurfaceData) == 140, "surface data size");
static_assert(offsetof(SpriteSurfaceData, Backdrop) == 0, "");
static_assert(offsetof(SpriteSurfaceData, ClickToStop) == 4, "");
static_assert(offsetof(SpriteSurfaceData, FrameSpeed) == 8, "");
static_assert(offsetof(SpriteSurfaceData, Depth) == 12, "");
static_assert(offsetof(SpriteSurfaceData, ScrollX) == 16, "");
static_assert(offsetof(SpriteSurfaceData, ScrollY) == 20, "");
static_assert(offsetof(SpriteSurfaceData, ControlInstance) == 24, "");
static_assert(offsetof(SpriteSurfaceData, BackdropBitmap) == 28, "");
static_assert(offsetof(SpriteSurfaceData, Target) == 44, "");
static_assert(offsetof(SpriteSurfaceData, TileOriginX) == 48, "");
static_assert(offsetof(SpriteSurfaceData, Running) == 56, "");
static_assert(offsetof(SpriteSurfaceData, DirtyRows) == 60, "");
static_assert(offsetof(SpriteSurfaceData, DirtyCells) == 68, "");
static_assert(offsetof(SpriteSurfaceData, Sprites) == 72, "");
static_assert(offsetof(SpriteSurfaceData, KeyState) == 88, "");
static_assert(offsetof(SpriteSurfaceData, Collisions) == 120, "");
static_assert(offsetof(SpriteSurfaceData, PictureCache) == 124, "");
#endif
