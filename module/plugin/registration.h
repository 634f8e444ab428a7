// The two definition records handed to the host, and what the rest of the
// module reads back from them: the data offsets and the event tokens that
// the host filled in.
#pragma once

#include "module/classes/records.h"
#include "module/plugin/abi.h"

extern ClassDefinitionRecord gSpriteClass;
extern ControlDefinitionRecord gSurfaceControl;

enum SurfaceEvent { EventPaintTile = 0, EventNextFrame = 1, EventCollision = 2 };

// Instance data of an instance, found by the record's data-offset word.
SpriteData* SpriteDataOf(HostObject instance);
SpriteSurfaceData* SurfaceDataOf(HostObject instance);

// The token the host gave the event at registration, read at every use.
uint32_t EventToken(SurfaceEvent event);

// The script's handler of the event on this surface, or null.
void* FindHandler(const SpriteSurfaceData& surface, SurfaceEvent event);

// Registers both classes with the host (the work of the exported entry).
void RegisterClasses(HostFunctionResolver resolver);
