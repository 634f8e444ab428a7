// The SpriteSurface control: behaviour callbacks, properties, methods.
#pragma once

#include "module/binding/abi.h"
#include "module/engine/records.h"

// Declares the surface's callbacks, which the host reaches through gSurfaceBehaviour, and its
// tables, whose sizes must agree with their definitions.
void SurfaceInitialise(HostObject instance);
void SurfaceRedraw(HostObject instance, HostObject graphics);
void SurfaceOpen(HostObject instance);
void SurfaceClose(HostObject instance);

extern PropertyEntry gSurfaceProperties[11];
extern MethodEntry gSurfaceMethods[9];
extern EventEntry gSurfaceEvents[3];
extern ControlBehaviourTable gSurfaceBehaviour;
