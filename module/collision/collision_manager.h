// Collision testing between the grouped sprites of one surface.
#pragma once

#include "module/engine/ptr_array.h"
#include "module/engine/records.h"

class CollisionManager {
 public:
  explicit CollisionManager(SpriteSurfaceData* owner);
  virtual ~CollisionManager();
  virtual void AddSprite(SpriteData* sprite);
  virtual void RemoveSprite(SpriteData* sprite);
  virtual void GroupChanged(SpriteData* sprite);
  // Raises Collision(s1, s2) through handler for every touching pair.
  virtual void Detect(void* handler);
  bool SpritesTouch(SpriteData* a, SpriteData* b);

  SpriteSurfaceData* const Owner;
  PtrArray Members;
  PtrArray Snapshot;

  // A sprite's bounding box in the 16-bit arithmetic of the test.
  struct Box {
    int16_t left, top, right, bottom;
  };
  // One sprite of a detection as its pair tests last read it: read again
  // when a handler has run since (Seen behind the detection's call count).
  struct Entry {
    Box box;
    int32_t group;
    uint32_t seen;
    DibBitmap* bitmap;
  };
  // One entry per snapshot slot, kept between detections as Snapshot is.
  Entry* Entries = nullptr;
  uint32_t EntryCapacity = 0;

  // The detections now on the stack, innermost first. A handler may close
  // the surface and so destroy the manager; the destructor tells each of
  // them through its own stack record.
  struct Detection {
    bool ManagerGone;
    Detection* Outer;
  };
  Detection* Running = nullptr;
};
