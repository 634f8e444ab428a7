// The example scenes, one per feature, each in its own file of examples/.
// Each Start builds its window, surfaces, pictures, sprites and handlers and
// opens the window; scenes::Play then runs scene.frames frames.
#pragma once

#include "examples/scenes/scene.h"

namespace examples {

void StartScrollWorld(scenes::Scene& scene);      // scroll_world.cpp
void StartPaintTiles(scenes::Scene& scene);       // paint_tiles.cpp
void StartPriorities(scenes::Scene& scene);       // priorities.cpp
void StartCollisionGroups(scenes::Scene& scene);  // collision_groups.cpp
void StartKeyboard(scenes::Scene& scene);         // keyboard.cpp
void StartRunLoop(scenes::Scene& scene);          // run_loop.cpp
void StartDepths(scenes::Scene& scene);           // depths.cpp
void StartManySprites(scenes::Scene& scene);      // many_sprites.cpp

}  // namespace examples
