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
  // Eight snapshot slots (8k ... 8k + 7) as a detection read them before
  // its first handler call: the boxes, one array per side so that the eight
  // are tested at once, and a bit per slot that holds a bitmap. After the
  // first call the pair loop reads the sprites themselves.
  struct Entry {
    int16_t left[8], top[8], right[8], bottom[8];
    uint32_t drawn;
    bool read;
  };
  // One entry per eight snapshot slots, kept between detections as Snapshot
  // is.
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
