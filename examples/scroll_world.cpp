// Scrolling world and backdrop. A balloon drifts right and down across an
// endless meadow and the view follows it with Scroll, so the balloon stays
// in the middle of the screen while the world moves past. The backdrop
// picture repeats over the whole world; the PaintTile event adds a road and
// signposts on top of it, drawn from each tile's column and row; trees stand
// at fixed world positions. A flag stays in the corner of the screen: its
// ScreenX and ScreenY are set again after each scroll.
//
//   ./scripts/demo.sh --game scroll_world
#include <string>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kViewWidth = 384, kViewHeight = 256, kBorder = 16;
constexpr int kTile = 64;
constexpr int kStepX = 3, kStepY = 1;  // the balloon's speed, in pixels per frame

constexpr uint32_t kGrass = 0x3C8C46, kGrassDark = 0x2E783C, kClover = 0x50A050;
constexpr uint32_t kRoad = 0xB4A078, kRoadLine = 0xF0E6C8, kPost = 0x6E5032;

struct World {
  HostObject surface = nullptr;
  HostObject balloon = nullptr, flag = nullptr;  // the surface holds them
};
World sWorld;

// Pictures are white (transparent in a sprite) where nothing is painted.
HostObject Picture(int width, int height) { return host::NewPicture(width, height); }

void Disc(HostObject picture, int left, int top, int size, uint32_t fill, uint32_t rim) {
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      int d = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size);
      if (d <= size * size)
        host::SetPicturePixel(picture, left + x, top + y, d > (size - 4) * (size - 4) ? rim : fill);
    }
}

// 128 x 128: it covers four tiles before it repeats.
HostObject MakeBackdrop() {
  HostObject picture = Picture(128, 128);
  host::FillPicture(picture, 0, 0, 128, 128, kGrass);
  host::FillPicture(picture, 64, 0, 64, 64, kGrassDark);
  host::FillPicture(picture, 0, 64, 64, 64, kGrassDark);
  for (int k = 0; k < 8; k++)
    host::FillPicture(picture, 9 + 15 * k, 5 + 29 * k % 113, 4, 4, kClover);
  return picture;
}

// The same for a tile every time it comes into the buffer: a road along
// row 2, a signpost on every fourth column of every third row.
void PaintTile(HostObject g, int column, int row) {
  if (row == 2) {
    host::FillOnGraphics(g, 0, 16, kTile, 32, kRoad);
    host::FillOnGraphics(g, 8, 30, 24, 4, kRoadLine);
  }
  if (column % 4 == 0 && row % 3 == 0) {
    host::FillOnGraphics(g, 28, 20, 8, 30, kPost);
    host::FillOnGraphics(g, 20, 14, 24, 10, 0x2864C8 + 0x1E0000 * ((column / 4) & 3));
  }
}

// Puts a sprite on the surface; the surface keeps it alive from then on.
HostObject Place(HostObject picture, int x, int y, int priority) {
  HostObject sprite = host::Call(sWorld.surface, "NewSprite", {picture, x, y}).o;
  host::Set(sprite, "Priority", priority);
  host::Unlock(sprite);
  return sprite;
}

void NextFrame() {
  World& w = sWorld;
  host::Set(w.balloon, "X", host::Get(w.balloon, "X").i + kStepX);
  host::Set(w.balloon, "Y", host::Get(w.balloon, "Y").i + kStepY);
  host::Call(w.surface, "Scroll", {kStepX, kStepY});
  host::Set(w.flag, "ScreenX", 8);
  host::Set(w.flag, "ScreenY", 8);
}

void SetUp(host::Game& game) {
  sWorld = World();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface = sWorld.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  HostObject surface = game.surface;
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 2);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject backdrop = MakeBackdrop();
  host::Set(surface, "Backdrop", backdrop);
  host::Unlock(backdrop);  // the surface holds it
  host::OnPaintTile(surface, PaintTile);
  host::OnNextFrame(surface, NextFrame);
  host::OpenWindow(game.window);

  HostObject tree = Picture(28, 28);
  Disc(tree, 0, 0, 28, 0x287828, 0x145014);
  host::FillPicture(tree, 12, 22, 4, 6, kPost);
  for (int k = 0; k < 24; k++) Place(tree, 40 + 97 * k, 20 + (53 * k) % 300, 1);
  HostObject balloon = Picture(32, 40);
  Disc(balloon, 3, 0, 26, 0xDC3C3C, 0x8C1E1E);
  host::FillPicture(balloon, 11, 28, 10, 8, 0x785028);  // the basket
  sWorld.balloon = Place(balloon, (kViewWidth - 32) / 2, kViewHeight / 2 - 20, 10);
  HostObject flag = Picture(20, 28);
  host::FillPicture(flag, 0, 0, 2, 28, 0x323232);
  host::FillPicture(flag, 2, 1, 16, 11, 0xF0C828);
  sWorld.flag = Place(flag, 0, 0, 20);
  for (HostObject picture : {tree, balloon, flag}) host::Unlock(picture);  // the sprites hold them

  game.summary = [] {
    const World& w = sWorld;
    auto at = [](HostObject sprite) {
      return "(" + std::to_string(host::Get(sprite, "ScreenX").i) + ", " +
             std::to_string(host::Get(sprite, "ScreenY").i) + ")";
    };
    return std::vector<std::string>{
        "view scrolled to (" + std::to_string(host::Get(w.surface, "ScrollX").i) + ", " +
            std::to_string(host::Get(w.surface, "ScrollY").i) + ")",
        "balloon on the screen at " + at(w.balloon) + ", flag at " + at(w.flag)};
  };
}

const bool registered = host::RegisterGame("scroll_world", &SetUp);

}  // namespace
