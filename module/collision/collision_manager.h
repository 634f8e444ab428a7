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
  // Eight snapshot slots (8k ... 8k + 7) as the detection last read them:
  // per slot its x and y and its bitmap's width and height, each pair side
  // by side in 16 bits so that the eight boxes are tested at once, the
  // bitmap itself and the slot's sprite (past the last slot, the last
  // sprite again). The places hold while no handler has been called since
  // they were read (readAt); the sizes while each slot holds the same
  // bitmap, as long as no bitmap has been freed since they were read (the
  // detection then marks every entry's sizes unread).
  struct Entry {
    int16_t place[16], extent[16];
    const DibBitmap* bitmap[8];
    const SpriteData* sprite[8];
    uint32_t drawn;  // bit k: slot k holds a bitmap
    uint32_t readAt;
  };
  // One entry per eight snapshot slots, kept between detections as Snapshot
  // is.
  Entry* Entries = nullptr;
  uint32_t EntryCapacity = 0;

  // The detections now on the stack, innermost first. A handler may close
  // the surface and so destroy the manager; the destructor tells each of
  // them through its own stack record. Slots are the detection's own copy of
  // the members; a slot whose low bit is set holds the reference that the
  // sprite's membership held until a handler removed it.
  struct Detection {
    bool ManagerGone;
    Detection* Outer;
    void** Slots;
    uint32_t Count;
  };
  Detection* Running = nullptr;

 private:
  bool HandOverReference(SpriteData* sprite);
};
