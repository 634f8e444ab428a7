// Priorities and overlapping sprites. Three cards overlap: red (priority 1)
// under green (2) under blue (3). A yellow token of priority 2 slides in
// from the left over red; at frame 30 red is raised to priority 10 and
// comes out on top of everything, the token included (setting its Image
// again draws it at once, as a new priority alone redraws nothing). The
// token comes to rest half over green, which it covers (equal priority, and
// put on the surface after green), and half under blue.
#include <algorithm>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 256, kViewHeight = 192;
constexpr int kRaiseFrame = 30;
constexpr int kRestX = 118;  // half over green only, half under blue

}  // namespace

void StartPriorities(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 2);
  host::Set(surface, "Backdrop", scenes::Box(scene, 64, 64, 0x283040));

  scenes::Open(scene);
  struct Card {
    const char* name;
    uint32_t rgb;
    int x, y, priority;
  };
  const Card cards[] = {
      {"red", 0xDC3232, 30, 40, 1}, {"green", 0x32B450, 80, 60, 2}, {"blue", 0x3264DC, 130, 80, 3}};
  for (const Card& card : cards) {
    HostObject picture = scenes::Box(scene, 80, 80, card.rgb);
    host::FillPicture(picture, 4, 4, 72, 2, 0xF0F0F0);
    HostObject sprite =
        scenes::Keep(scene, host::Call(surface, "NewSprite", {picture, card.x, card.y}).o);
    host::Set(sprite, "Priority", card.priority);
    scene.named[card.name] = sprite;
  }
  HostObject token = scenes::Ball(scene, 24, 0xF0D228, 0xA08214);
  HostObject mover = scenes::Keep(scene, host::Call(surface, "NewSprite", {token, 10, 90}).o);
  // Lowered from 4 to 2: it goes after green, the sprite of equal priority.
  host::Set(mover, "Priority", 2);
  scene.named["token"] = mover;

  HostObject red = scene.named["red"];
  scenes::OnFrame(scene, [&scene, mover, red](int frame) {
    host::Set(mover, "X", std::min(10 + 2 * frame, kRestX));
    if (frame == kRaiseFrame) {
      host::Set(red, "Priority", 10);
      host::Set(red, "Image", host::Get(red, "Image"));
      scene.log.push_back("red raised to 10");
    }
  });
}

}  // namespace examples
