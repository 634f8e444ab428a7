// One frame: the keyboard poll and NextFrame, composition of what changed,
// and the copy of dirty cells to the screen.
#pragma once

#include "module/engine/records.h"

void BeginFrame(SpriteSurfaceData& surface);
void ComposeFrame(SpriteSurfaceData& surface);
void FullRedraw(SpriteSurfaceData& surface);
