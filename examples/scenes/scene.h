// What every example scene shares: a window holding its surfaces, the
// script's own references, a frame count that ends the run, and a log of
// what the scene saw, which the tests read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace scenes {

struct Scene {
  int frames = 120;  // Run stops after this many frames
  HostObject window = nullptr;
  HostObject surface = nullptr;                                  // the surface that runs the frames
  int viewLeft = 0, viewTop = 0, viewWidth = 0, viewHeight = 0;  // the part worth a picture
  int frame = 0;                                                 // frames begun so far
  std::vector<HostObject> held;               // the script's references, dropped by EndScene
  std::vector<std::string> log;               // events worth checking, in the order they came
  std::map<std::string, HostObject> named;    // sprites the tests look at, by name
  std::function<void(int frame)> frameStart;  // called before each frame's work
};

// A window of the view's size plus a border, holding one surface at depth 32
// that no click stops.
void MakeWindow(Scene& scene, int viewWidth, int viewHeight);
HostObject Keep(Scene& scene, HostObject object);

// Pictures the scene keeps; white is transparent in sprites.
HostObject Box(Scene& scene, int width, int height, uint32_t rgb);
HostObject Ball(Scene& scene, int size, uint32_t fill, uint32_t rim);

// Sets the NextFrame handler: step runs every frame, and the run stops at
// the end of the last one.
void OnFrame(Scene& scene, std::function<void(int frame)> step);

// Opens the window (the surfaces' open callbacks), runs until the last
// frame, and closes everything.
void Open(Scene& scene);
void Play(Scene& scene);
void EndScene(Scene& scene);

// Holds exactly these keys down (host key codes: arrows and Space), as the
// keyboard would; KeyTest sees them from the next frame on.
void HoldKeys(const std::vector<int>& keys);

}  // namespace scenes
