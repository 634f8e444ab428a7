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

  // The detections now on the stack, innermost first. A handler may close
  // the surface and so destroy the manager; the destructor tells each of
  // them through its own stack record.
  struct Detection {
    bool ManagerGone;
    Detection* Outer;
  };
  Detection* Running = nullptr;
};
