/*
 * Finds the module's data inside a host instance by adding the class's data offset, read at each
 * call; a null instance gives null. Handlers are looked up through the surface's own
 * ControlInstance.
 */
#include "module/engine/records.h"

#include "module/binding/definitions.h"
#include "module/binding/host_functions.h"

SpriteData* SpriteDataOf(HostObject instance) {
  if (!instance) return nullptr;
  return reinterpret_cast<SpriteData*>(static_cast<uint8_t*>(instance) + gSpriteClass.dataOffset);
}

SpriteSurfaceData* SurfaceDataOf(HostObject instance) {
  if (!instance) return nullptr;
  return reinterpret_cast<SpriteSurfaceData*>(static_cast<uint8_t*>(instance) +
                                              gSurfaceControl.dataOffset);
}

void* FindHandler(const SpriteSurfaceData& surface, SurfaceEvent event) {
  return GetEventInstance(surface.ControlInstance, EventToken(event));
}
