// Scrolling world and backdrop. A balloon drifts right and down across an
// endless meadow and the view follows it with Scroll, so the balloon stays
// in the middle of the screen while the world moves past: the backdrop
// picture repeats over the whole world, PaintTile adds a road and signposts
// on top of it, and trees stand at fixed world positions. A flag is kept at
// the same place on the screen with ScreenX and ScreenY.
#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 384, kViewHeight = 256;
constexpr int kTile = 64;
constexpr int kStepX = 3, kStepY = 1;  // the balloon's speed, in pixels per frame
constexpr int kBalloon = 32;

constexpr uint32_t kGrass = 0x3C8C46, kGrassDark = 0x2E783C, kClover = 0x50A050;
constexpr uint32_t kRoad = 0xB4A078, kRoadLine = 0xF0E6C8, kPost = 0x6E5032;

// 128 x 128 pixels, so it covers four tiles before it repeats.
HostObject MakeBackdrop(scenes::Scene& scene) {
  HostObject picture = scenes::Box(scene, 128, 128, kGrass);
  host::FillPicture(picture, 64, 0, 64, 64, kGrassDark);
  host::FillPicture(picture, 0, 64, 64, 64, kGrassDark);
  for (int k = 0; k < 8; k++)
    host::FillPicture(picture, 9 + 15 * k, 5 + 29 * k % 113, 4, 4, kClover);
  return picture;
}

HostObject MakeBalloon(scenes::Scene& scene) {
  HostObject picture = scenes::Ball(scene, kBalloon - 6, 0xDC3C3C, 0x8C1E1E);
  HostObject balloon = scenes::Keep(scene, host::NewPicture(kBalloon, kBalloon + 8));
  for (int y = 0; y < kBalloon - 6; y++)
    for (int x = 0; x < kBalloon - 6; x++)
      host::SetPicturePixel(balloon, x + 3, y, host::PicturePixel(picture, x, y));
  host::FillPicture(balloon, 11, kBalloon - 4, 10, 8, 0x785028);  // the basket
  return balloon;
}

HostObject MakeTree(scenes::Scene& scene) {
  HostObject tree = scenes::Ball(scene, 28, 0x287828, 0x145014);
  host::FillPicture(tree, 12, 22, 4, 6, kPost);
  return tree;
}

HostObject MakeFlag(scenes::Scene& scene) {
  HostObject flag = scenes::Box(scene, 20, 28, 0xFFFFFF);
  host::FillPicture(flag, 0, 0, 2, 28, 0x323232);
  host::FillPicture(flag, 2, 1, 16, 11, 0xF0C828);
  return flag;
}

// Drawn from the tile's column and row alone, the same every time the tile
// comes into the buffer: a road along row 2, a signpost every fourth tile.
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

}  // namespace

void StartScrollWorld(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 2);
  host::Set(surface, "Backdrop", MakeBackdrop(scene));
  host::OnPaintTile(surface, PaintTile);

  scenes::Open(scene);
  HostObject tree = MakeTree(scene);
  for (int k = 0; k < 24; k++) {
    HostObject sprite = scenes::Keep(
        scene, host::Call(surface, "NewSprite", {tree, 40 + 97 * k, 20 + (53 * k) % 300}).o);
    host::Set(sprite, "Priority", 1);
  }
  HostObject balloon = scenes::Keep(
      scene, host::Call(surface, "NewSprite",
                        {MakeBalloon(scene), (kViewWidth - kBalloon) / 2, kViewHeight / 2 - 20})
                 .o);
  host::Set(balloon, "Priority", 10);
  HostObject flag =
      scenes::Keep(scene, host::Call(surface, "NewSprite", {MakeFlag(scene), 0, 0}).o);
  host::Set(flag, "Priority", 20);
  scene.named["balloon"] = balloon;
  scene.named["flag"] = flag;

  scenes::OnFrame(scene, [surface, balloon, flag](int) {
    host::Set(balloon, "X", host::Get(balloon, "X").i + kStepX);
    host::Set(balloon, "Y", host::Get(balloon, "Y").i + kStepY);
    host::Call(surface, "Scroll", {kStepX, kStepY});
    // World positions move with the view; a screen position is set anew.
    host::Set(flag, "ScreenX", 8);
    host::Set(flag, "ScreenY", 8);
  });
}

}  // namespace examples
