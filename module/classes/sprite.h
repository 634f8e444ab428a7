// The Sprite script class.
#pragma once

#include "module/binding/abi.h"
#include "module/engine/records.h"

// Declares what the host and the surface code call to create, destroy, close and picture a sprite.
void SpriteConstructor(HostObject instance);
void SpriteDestructor(HostObject instance);
void SetImage(SpriteData& sprite, HostObject picture);
void SpriteClose(HostObject instance);

extern PropertyEntry gSpriteProperties[7];
extern MethodEntry gSpriteMethods[1];
