// Many sprites. Six hundred balls of six pictures bounce round the view.
// Sprites that show the same picture share one bitmap, and each frame
// redraws only the sprites that moved and copies only the 128 x 128 cells
// of the view that changed (--overlay shows them).
//
//   ./scripts/demo.sh --game many_sprites
#include <cstdint>
#include <string>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kViewWidth = 512, kViewHeight = 384, kBorder = 16;
constexpr int kBalls = 600;
constexpr int kBall = 16;

// The game keeps its own position and velocity here; NextFrame writes x and y out to the sprite
// and never reads them back.
struct Mover {
  HostObject sprite;  // the surface holds it
  int x, y, vx, vy;
};
std::vector<Mover> sMovers;

// Moves p one step and mirrors any overshoot at the ends 0 and high. With high 496, a ball at 495
// moving by 3 reaches 498, comes back to 494 and has its velocity negated. One reflection is
// enough because a step is at most 3 pixels.
void Bounce(int& p, int& v, int high) {
  p += v;
  if (p < 0) p = -p, v = -v;
  if (p > high) p = 2 * high - p, v = -v;
}

void NextFrame() {
  for (Mover& m : sMovers) {
    Bounce(m.x, m.vx, kViewWidth - kBall);
    Bounce(m.y, m.vy, kViewHeight - kBall);
    host::Set(m.sprite, "X", m.x);
    host::Set(m.sprite, "Y", m.y);
  }
}

HostObject MakeBall(uint32_t fill, uint32_t rim) {
  HostObject picture = host::NewPicture(kBall, kBall);
  for (int y = 0; y < kBall; y++)
    for (int x = 0; x < kBall; x++) {
      // Squared distance from the ball's centre in half pixels, which keeps the centre between two
      // pixels in whole numbers. The limit 256 is a radius of 8 pixels, and beyond 144, a radius
      // of 6, comes the rim. A corner gives 225 + 225 = 450 and stays unpainted.
      int d = (2 * x + 1 - kBall) * (2 * x + 1 - kBall) + (2 * y + 1 - kBall) * (2 * y + 1 - kBall);
      if (d <= kBall * kBall)
        host::SetPicturePixel(picture, x, y, d > (kBall - 4) * (kBall - 4) ? rim : fill);
    }
  return picture;
}

void SetUp(host::Game& game) {
  sMovers.clear();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  HostObject surface = game.surface;
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 1);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject floor = host::NewPicture(64, 64);
  host::FillPicture(floor, 0, 0, 64, 64, 0x14141E);
  host::FillPicture(floor, 0, 0, 64, 1, 0x1E1E2D);
  host::FillPicture(floor, 0, 0, 1, 64, 0x1E1E2D);
  host::Set(surface, "Backdrop", floor);
  host::Unlock(floor);
  host::OnNextFrame(surface, NextFrame);
  host::OpenWindow(game.window);

  const uint32_t kColours[][2] = {{0xDC3232, 0x8C1414}, {0x325AE6, 0x14288C}, {0xF0BE28, 0xA06E00},
                                  {0xAA46C8, 0x5A1E78}, {0x32C878, 0x147846}, {0xF0F0F0, 0x969696}};
  std::vector<HostObject> pictures;
  for (const auto& c : kColours) pictures.push_back(MakeBall(c[0], c[1]));
  uint32_t seed = 7;
  auto random = [&seed](int range) {
    // Unsigned arithmetic wraps round by definition, and the fixed seed gives the same balls on
    // each run. The upper bits are used because the low bits of such a generator repeat quickly.
    seed = 1103515245u * seed + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
  };
  for (int k = 0; k < kBalls; k++) {
    // Braces evaluate their entries from left to right, so the random draws keep a fixed order.
    // Velocities run from -3 to 3.
    Mover m = {nullptr, random(kViewWidth - kBall), random(kViewHeight - kBall), random(7) - 3,
               random(7) - 3};
    // No ball may stand still, since vy can be 0 too.
    if (m.vx == 0) m.vx = 1;
    m.sprite = host::Call(surface, "NewSprite", {pictures[k % pictures.size()], m.x, m.y}).o;
    host::Unlock(m.sprite);
    sMovers.push_back(m);
  }
  for (HostObject picture : pictures) host::Unlock(picture);  // the sprites hold them
  game.summary = [] {
    return std::vector<std::string>{"sprites: " + std::to_string(sMovers.size())};
  };
}

const bool registered = host::RegisterGame("many_sprites", &SetUp);

}  // namespace
