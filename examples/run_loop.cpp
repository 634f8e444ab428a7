// Run, FrameSpeed and Stop. FrameSpeed 3 asks Run for a frame every 3/60 s
// (50 ms). A ball rolls to the right, and every frame adds a bar to the
// chart below whose height is the time since the previous frame, one pixel
// per 2 ms (the line marks 50 ms). When the ball reaches the wall, the
// NextFrame handler calls Stop: that frame is still finished and shown,
// then Run returns to the script.
//
//   ./scripts/demo.sh --game run_loop
#include <algorithm>
#include <string>
#include <vector>

#include "host/game.h"
#include "platform/win32_api.h"

namespace {

constexpr int kViewWidth = 320, kViewHeight = 160, kBorder = 16;
constexpr int kBall = 24;
constexpr int kWall = 280;  // where the ball stops
constexpr int kChartTop = 100, kChartHeight = 60;
constexpr int kSpeed = 4;

struct Pace {
  HostObject surface = nullptr, ball = nullptr, bar = nullptr;
  DWORD last = 0;  // tick count at the previous frame
  int frame = 0, stoppedIn = -1;
  int shortest = 1 << 30, longest = 0;  // milliseconds between frames
};
Pace sPace;

void NextFrame() {
  Pace& p = sPace;
  const DWORD now = GetTickCount();
  if (p.frame > 0) {
    const int ms = static_cast<int>(now - p.last);
    p.shortest = std::min(p.shortest, ms), p.longest = std::max(p.longest, ms);
    const int height = std::clamp(ms / 2, 1, kChartHeight);
    HostObject bar =
        host::Call(p.surface, "NewSprite", {p.bar, 4 * p.frame, kChartTop + kChartHeight - height})
            .o;
    host::Unlock(bar);
  }
  p.last = now;
  const int x = host::Get(p.ball, "X").i + kSpeed;
  host::Set(p.ball, "X", x);
  if (x >= kWall) {
    host::Call(p.surface, "Stop");
    p.stoppedIn = p.frame;
  }
  p.frame++;
}

void SetUp(host::Game& game) {
  sPace = Pace();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface = sPace.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  host::Set(game.surface, "Depth", 32);
  host::Set(game.surface, "FrameSpeed", 3);
  host::Set(game.surface, "ClickToStop", host::Value::Bool(false));
  HostObject sky = host::NewPicture(64, kViewHeight);
  host::FillPicture(sky, 0, 0, 64, kChartTop, 0x8CB4DC);
  host::FillPicture(sky, 0, kChartTop, 64, kViewHeight - kChartTop, 0x283246);
  host::FillPicture(sky, 0, kChartTop + kChartHeight - 25, 64, 1, 0x50607A);  // 50 ms
  host::Set(game.surface, "Backdrop", sky);
  host::Unlock(sky);
  host::OnNextFrame(game.surface, NextFrame);
  host::OpenWindow(game.window);

  HostObject wall = host::NewPicture(8, kChartTop);
  host::FillPicture(wall, 0, 0, 8, kChartTop, 0x8C5A3C);
  host::Unlock(host::Call(game.surface, "NewSprite", {wall, kWall + kBall, 0}).o);
  host::Unlock(wall);
  HostObject ball = host::NewPicture(kBall, kBall);
  for (int y = 0; y < kBall; y++)
    for (int x = 0; x < kBall; x++) {
      int d = (2 * x - 23) * (2 * x - 23) + (2 * y - 23) * (2 * y - 23);
      if (d <= 576) host::SetPicturePixel(ball, x, y, d > 400 ? 0x8C2814 : 0xE6462D);
    }
  sPace.ball = host::Call(game.surface, "NewSprite", {ball, 0, kChartTop - kBall - 4}).o;
  host::Unlock(sPace.ball);
  host::Unlock(ball);
  // One tall bar for every frame, shown through the chart's bottom edge as
  // far as it is tall.
  sPace.bar = host::NewPicture(3, kChartHeight);
  host::FillPicture(sPace.bar, 0, 0, 3, kChartHeight, 0xF0C832);

  game.summary = [] {
    const Pace& p = sPace;
    std::vector<std::string> lines = {
        "FrameSpeed " + std::to_string(host::Get(p.surface, "FrameSpeed").i) + ": a frame every " +
        std::to_string(host::Get(p.surface, "FrameSpeed").i * 100000 / 6000) + " ms"};
    if (p.frame > 1)
      lines.push_back("between frames: " + std::to_string(p.shortest) + " to " +
                      std::to_string(p.longest) + " ms");
    lines.push_back(p.stoppedIn < 0
                        ? "the runner ended the run"
                        : "Stop in frame " + std::to_string(p.stoppedIn) + ", ball at x " +
                              std::to_string(host::Get(p.ball, "X").i));
    return lines;
  };
  game.end = [&game] {
    host::CloseWindow(game.window);
    host::Unlock(game.window);
    host::Unlock(sPace.bar);
  };
}

const bool registered = host::RegisterGame("run_loop", &SetUp);

}  // namespace
