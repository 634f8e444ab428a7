// The four depths side by side. Four surfaces show the same backdrop, a
// colour gradient, and the same ball, with Depth set to 0, 7, 12 and 24:
// the values are rounded up to 0, 8, 16 and 32. Depth 0 draws nothing (the
// window stays black there), 8 rounds every colour to the 216 colours of a
// 6 x 6 x 6 cube, 16 keeps 5 bits per channel, 32 shows the pictures as
// they are. At depth 8 the ball's near-white highlight rounds to white and
// so turns transparent. The first surface runs the frames and updates the
// other three.
#include <string>
#include <vector>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kPanel = 144, kGap = 8;
constexpr int kBall = 40;

// Red across, green down, blue the other way across.
HostObject MakeGradient(scenes::Scene& scene) {
  HostObject picture = scenes::Keep(scene, host::NewPicture(kPanel, kPanel));
  for (int y = 0; y < kPanel; y++)
    for (int x = 0; x < kPanel; x++) {
      uint32_t r = x * 255 / (kPanel - 1), g = y * 255 / (kPanel - 1), b = 255 - r / 2;
      host::SetPicturePixel(picture, x, y, r << 16 | g << 8 | b);
    }
  return picture;
}

}  // namespace

void StartDepths(scenes::Scene& scene) {
  const int depthsSet[] = {24, 0, 7, 12};  // the first panel runs the frames
  const int order[] = {3, 0, 1, 2};        // their places: 32 on the right
  scene.viewLeft = scene.viewTop = kGap;
  scene.viewWidth = 4 * kPanel + 3 * kGap;
  scene.viewHeight = kPanel;
  scene.window = host::NewWindow(scene.viewWidth + 2 * kGap, kPanel + 2 * kGap);
  HostObject gradient = MakeGradient(scene);
  scene.named["gradient"] = gradient;
  HostObject ball = scenes::Ball(scene, kBall, 0xC8643C, 0x282828);
  host::FillPicture(ball, 12, 12, 8, 8, 0xF0F0F0);
  std::vector<HostObject> surfaces, balls;
  for (int k = 0; k < 4; k++) {
    const int left = kGap + order[k] * (kPanel + kGap);
    HostObject surface =
        host::AddControl(scene.window, "SpriteSurface", left, kGap, kPanel, kPanel);
    host::Set(surface, "ClickToStop", host::Value::Bool(false));
    host::Set(surface, "FrameSpeed", 2);
    host::Set(surface, "Depth", depthsSet[k]);
    host::Set(surface, "Backdrop", gradient);
    const std::string depth = std::to_string(host::Get(surface, "Depth").i);
    scene.log.push_back("Depth " + std::to_string(depthsSet[k]) + " reads " + depth);
    balls.push_back(scenes::Keep(scene, host::Call(surface, "NewSprite", {ball, 0, 52}).o));
    scene.named["surface" + depth] = surface;
    scene.named["ball" + depth] = balls.back();
    surfaces.push_back(surface);
  }
  scene.surface = surfaces[0];
  // The ball rolls across and back on every panel; the panels without a
  // run of their own are drawn by Update.
  scenes::OnFrame(scene, [surfaces, balls](int frame) {
    const int span = kPanel - kBall,
              x = frame % (2 * span) < span ? frame % span : span - frame % span;
    for (size_t k = 0; k < surfaces.size(); k++) {
      host::Set(balls[k], "X", x);
      if (k > 0) host::Call(surfaces[k], "Update");
    }
  });
  scenes::Open(scene);
}

}  // namespace examples
