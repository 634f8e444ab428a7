// The Sprite script class.
#pragma once

#include "module/classes/records.h"
#include "module/plugin/abi.h"

void SpriteConstructor(HostObject instance);
void SpriteDestructor(HostObject instance);
void SetImage(SpriteData& sprite, HostObject picture);
void SpriteClose(HostObject instance);

extern PropertyEntry gSpriteProperties[7];
extern MethodEntry gSpriteMethods[1];
