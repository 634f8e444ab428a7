// The four depths side by side. Four surfaces show the same backdrop, a
// colour gradient, and the same ball, with Depth set to 0, 7, 12 and 24,
// which read back rounded up: 0, 8, 16 and 32. Depth 0 draws nothing; 8
// rounds every colour to a 6 x 6 x 6 cube, and a sprite comes out in other
// colours and tints its rectangle, since the masks work on colour-table
// entries there; 16 keeps 5 bits a channel; 32 shows the pictures as they
// are. A fifth surface, the window's size and all black, lies under the
// four: it runs the frames and draws itself once; from the second frame on
// it updates the four panels over it.
//
//   ./scripts/demo.sh --game depths
#include <string>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kPanel = 144, kGap = 8, kBall = 40;
constexpr int kWindowWidth = 4 * kPanel + 5 * kGap, kWindowHeight = kPanel + 2 * kGap;

struct Panels {
  std::vector<HostObject> surfaces, balls;  // the window and the surfaces hold them
  std::vector<std::string> depths;          // what each panel was set to and reads
  int frame = 0;
};
Panels sPanels;

// Red across, green down, blue falling across.
HostObject MakeGradient() {
  HostObject picture = host::NewPicture(kPanel, kPanel);
  for (int y = 0; y < kPanel; y++)
    for (int x = 0; x < kPanel; x++) {
      uint32_t r = x * 255 / (kPanel - 1), g = y * 255 / (kPanel - 1), b = 255 - r / 2;
      host::SetPicturePixel(picture, x, y, r << 16 | g << 8 | b);
    }
  return picture;
}

// A ball with a near-white highlight, which turns transparent at depth 8.
HostObject MakeBall() {
  HostObject picture = host::NewPicture(kBall, kBall);
  for (int y = 0; y < kBall; y++)
    for (int x = 0; x < kBall; x++) {
      int d = (2 * x + 1 - kBall) * (2 * x + 1 - kBall) + (2 * y + 1 - kBall) * (2 * y + 1 - kBall);
      if (d <= kBall * kBall)
        host::SetPicturePixel(picture, x, y, d > (kBall - 4) * (kBall - 4) ? 0x282828 : 0xC8643C);
    }
  host::FillPicture(picture, 12, 12, 8, 8, 0xF0F0F0);
  return picture;
}

// The ball rolls across each panel and back.
void NextFrame() {
  Panels& p = sPanels;
  const int span = kPanel - kBall, t = p.frame % (2 * span);
  const int x = t < span ? t : 2 * span - t;
  for (size_t k = 0; k < p.surfaces.size(); k++) {
    host::Set(p.balls[k], "X", x);
    if (p.frame > 0) host::Call(p.surfaces[k], "Update");
  }
  p.frame++;
}

void SetUp(host::Game& game) {
  sPanels = Panels();
  game.window = host::NewWindow(kWindowWidth, kWindowHeight);
  game.surface = host::AddControl(game.window, "SpriteSurface", 0, 0, kWindowWidth, kWindowHeight);
  host::Set(game.surface, "Depth", 32);
  host::Set(game.surface, "FrameSpeed", 2);
  host::Set(game.surface, "ClickToStop", host::Value::Bool(false));
  host::OnNextFrame(game.surface, NextFrame);
  HostObject gradient = MakeGradient();
  for (int depth : {0, 7, 12, 24}) {
    const int left = kGap + static_cast<int>(sPanels.surfaces.size()) * (kPanel + kGap);
    HostObject surface = host::AddControl(game.window, "SpriteSurface", left, kGap, kPanel, kPanel);
    host::Set(surface, "ClickToStop", host::Value::Bool(false));
    host::Set(surface, "Depth", depth);
    host::Set(surface, "Backdrop", gradient);
    sPanels.surfaces.push_back(surface);
    sPanels.depths.push_back("Depth " + std::to_string(depth) + " reads " +
                             std::to_string(host::Get(surface, "Depth").i) + " at x " +
                             std::to_string(left));
  }
  host::Unlock(gradient);  // the surfaces hold it
  host::OpenWindow(game.window);

  HostObject ball = MakeBall();
  for (HostObject surface : sPanels.surfaces) {
    sPanels.balls.push_back(host::Call(surface, "NewSprite", {ball, 0, 52}).o);
    host::Unlock(sPanels.balls.back());
  }
  host::Unlock(ball);
  game.summary = [] { return sPanels.depths; };
}

const bool registered = host::RegisterGame("depths", &SetUp);

}  // namespace
