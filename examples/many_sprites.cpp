// Many sprites. Six hundred balls of six pictures bounce round the view.
// Sprites that show the same picture share one bitmap, and each frame
// redraws only the sprites that moved and copies only the 128 x 128 cells
// that changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 512, kViewHeight = 384;
constexpr int kBalls = 600;
constexpr int kBall = 16;

struct Mover {
  HostObject sprite;
  int x, y, vx, vy;
};

void Bounce(int& p, int& v, int high) {
  p += v;
  if (p < 0) p = -p, v = -v;
  if (p > high) p = 2 * high - p, v = -v;
}

}  // namespace

void StartManySprites(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 1);
  HostObject floor = scenes::Box(scene, 64, 64, 0x14141E);
  host::FillPicture(floor, 0, 0, 64, 1, 0x1E1E2D);
  host::FillPicture(floor, 0, 0, 1, 64, 0x1E1E2D);
  host::Set(surface, "Backdrop", floor);
  scenes::Open(scene);
  const uint32_t kColours[][2] = {{0xDC3232, 0x8C1414}, {0x325AE6, 0x14288C}, {0xF0BE28, 0xA06E00},
                                  {0xAA46C8, 0x5A1E78}, {0x32C878, 0x147846}, {0xF0F0F0, 0x969696}};
  std::vector<HostObject> pictures;
  for (const auto& c : kColours) pictures.push_back(scenes::Ball(scene, kBall, c[0], c[1]));

  auto movers = std::make_shared<std::vector<Mover>>();
  uint32_t seed = 7;
  auto random = [&seed](int range) {
    seed = 1103515245u * seed + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
  };
  for (int k = 0; k < kBalls; k++) {
    Mover m = {nullptr, random(kViewWidth - kBall), random(kViewHeight - kBall), random(7) - 3,
               random(7) - 3};
    if (m.vx == 0) m.vx = 1;
    m.sprite = scenes::Keep(
        scene, host::Call(surface, "NewSprite", {pictures[k % pictures.size()], m.x, m.y}).o);
    scene.named["ball" + std::to_string(k)] = m.sprite;
    movers->push_back(m);
  }
  scene.log.push_back("sprites " + std::to_string(kBalls));
  scenes::OnFrame(scene, [movers](int) {
    for (Mover& m : *movers) {
      Bounce(m.x, m.vx, kViewWidth - kBall);
      Bounce(m.y, m.vy, kViewHeight - kBall);
      host::Set(m.sprite, "X", m.x);
      host::Set(m.sprite, "Y", m.y);
    }
  });
}

}  // namespace examples
