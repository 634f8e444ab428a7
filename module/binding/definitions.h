// The two definition records handed to the host live as long as the module,
// and the host writes words into them: the data offset of each class and the
// token of each event. Every layer reads those words back from here; the
// records themselves are filled in by the registration.
#pragma once

#include <cstdint>

#include "module/binding/abi.h"

extern ClassDefinitionRecord gSpriteClass;
extern ControlDefinitionRecord gSurfaceControl;

// The rows of the control's event table, in their order.
enum SurfaceEvent { EventPaintTile = 0, EventNextFrame = 1, EventCollision = 2 };

// The token the host gave the event at registration, read at every use.
inline uint32_t EventToken(SurfaceEvent event) { return gSurfaceControl.events[event].token; }
