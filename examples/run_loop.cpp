// Run, FrameSpeed and Stop. FrameSpeed 3 asks Run for a frame every
// 3/60 s (50 ms). A ball rolls to the right; every frame adds a bar to the
// chart at the bottom whose height is the time since the previous frame
// (one pixel per 2 ms: about 25 pixels at this pace). When the ball reaches
// the wall, the NextFrame handler calls Stop: that frame is still finished
// and shown, then Run returns to the script.
#include <algorithm>
#include <memory>
#include <string>

#include "examples/examples.h"
#include "platform/win32_api.h"

namespace examples {
namespace {

constexpr int kViewWidth = 320, kViewHeight = 160;
constexpr int kBall = 24;
constexpr int kWall = 280;  // the ball stops here
constexpr int kChartTop = 100, kChartHeight = 60;
constexpr int kSpeed = 4;

}  // namespace

void StartRunLoop(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 3);
  HostObject sky = scenes::Box(scene, 64, kViewHeight, 0x8CB4DC);
  host::FillPicture(sky, 0, kChartTop, 64, kViewHeight - kChartTop, 0x283246);
  host::FillPicture(sky, 0, kChartTop + kChartHeight - 25, 64, 1, 0x50607A);  // the 50 ms line
  host::Set(surface, "Backdrop", sky);
  scenes::Open(scene);
  HostObject wall = scenes::Box(scene, 8, kChartTop, 0x8C5A3C);
  scenes::Keep(scene, host::Call(surface, "NewSprite", {wall, kWall + kBall, 0}).o);
  HostObject ball = scenes::Keep(
      scene, host::Call(surface, "NewSprite",
                        {scenes::Ball(scene, kBall, 0xE6462D, 0x8C2814), 0, kChartTop - kBall - 4})
                 .o);
  scene.named["ball"] = ball;
  // One tall bar, shown through the chart's bottom edge as far as needed.
  HostObject bar = scenes::Box(scene, 3, kChartHeight, 0xF0C832);

  auto last = std::make_shared<DWORD>(0);
  scenes::OnFrame(scene, [&scene, surface, ball, bar, last](int frame) {
    const DWORD now = GetTickCount();
    const int ms = frame == 0 ? 0 : static_cast<int>(now - *last);
    *last = now;
    if (frame > 0) {
      const int height = std::min(ms / 2, kChartHeight);
      scenes::Keep(
          scene,
          host::Call(surface, "NewSprite", {bar, 4 * frame, kChartTop + kChartHeight - height}).o);
    }
    const int x = host::Get(ball, "X").i + kSpeed;
    host::Set(ball, "X", x);
    if (x >= kWall) {
      host::Call(surface, "Stop");
      scene.log.push_back("Stop at frame " + std::to_string(frame));
    }
  });
}

}  // namespace examples
