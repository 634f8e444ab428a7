// PaintTile drawing tiles, and the PaintTile method. There is no backdrop:
// the PaintTile event draws every tile from the game's map, a chequered
// floor with a seam round each tile. A robot walks round a rectangle; each
// time it enters a tile it has not visited, the game marks the tile in its
// map and calls the method PaintTile(column, row), which raises the event
// for that one tile again, and from the next frame on the tile shows a
// footprint.
//
//   ./scripts/demo.sh --game paint_tiles
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kViewWidth = 384, kViewHeight = 256, kBorder = 16;
constexpr int kTile = 64;
constexpr int kRobot = 24;
constexpr int kSpeed = 4;

constexpr uint32_t kFloorA = 0xC8C8D2, kFloorB = 0xA0A0B4, kSeam = 0x646478, kFootprint = 0xE68C28;

struct Walk {
  HostObject surface = nullptr, robot = nullptr;
  std::set<std::pair<int, int>> visited;  // the map: tiles the robot has entered
  int x = 20, y = 20;                     // the robot's world position
  int dx = kSpeed, dy = 0;
  int eventsAtBuild = 0;  // PaintTile events before the first frame
  int events = 0, calls = 0;
};
Walk sWalk;

void PaintTile(HostObject g, int column, int row) {
  sWalk.events++;
  host::FillOnGraphics(g, 0, 0, kTile, kTile, (column + row) % 2 ? kFloorB : kFloorA);
  host::FillOnGraphics(g, 0, 0, kTile, 2, kSeam);
  host::FillOnGraphics(g, 0, 0, 2, kTile, kSeam);
  if (sWalk.visited.count({column, row})) host::FillOnGraphics(g, 20, 20, 24, 24, kFootprint);
}

// Round the rectangle (20, 20) - (340, 212), turning at each corner.
void NextFrame() {
  Walk& w = sWalk;
  if (w.calls == 0 && w.visited.empty()) w.eventsAtBuild = w.events;
  w.x += w.dx;
  w.y += w.dy;
  if (w.x >= 340 && w.dx > 0) w.dx = 0, w.dy = kSpeed;
  if (w.y >= 212 && w.dy > 0) w.dx = -kSpeed, w.dy = 0;
  if (w.x <= 20 && w.dx < 0) w.dx = 0, w.dy = -kSpeed;
  if (w.y <= 20 && w.dy < 0) w.dx = kSpeed, w.dy = 0;
  host::Set(w.robot, "X", w.x);
  host::Set(w.robot, "Y", w.y);
  const int column = (w.x + kRobot / 2) / kTile, row = (w.y + kRobot / 2) / kTile;
  if (w.visited.insert({column, row}).second) {
    w.calls++;
    host::Call(w.surface, "PaintTile", {column, row});
  }
}

void SetUp(host::Game& game) {
  sWalk = Walk();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface = sWalk.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  host::Set(game.surface, "Depth", 32);
  host::Set(game.surface, "FrameSpeed", 2);
  host::Set(game.surface, "ClickToStop", host::Value::Bool(false));
  host::OnPaintTile(game.surface, PaintTile);
  host::OnNextFrame(game.surface, NextFrame);
  host::OpenWindow(game.window);

  HostObject robot = host::NewPicture(kRobot, kRobot);
  host::FillPicture(robot, 0, 0, kRobot, kRobot, 0x3C64C8);
  host::FillPicture(robot, 4, 4, 16, 6, 0xF0F0FF);
  host::FillPicture(robot, 7, 5, 3, 3, 0x141414);
  host::FillPicture(robot, 14, 5, 3, 3, 0x141414);
  sWalk.robot = host::Call(game.surface, "NewSprite", {robot, sWalk.x, sWalk.y}).o;
  host::Unlock(sWalk.robot);  // the surface holds it
  host::Unlock(robot);        // the sprite holds it

  game.summary = [] {
    const Walk& w = sWalk;
    std::string visited;
    for (const auto& [column, row] : w.visited)
      visited += " (" + std::to_string(column) + ", " + std::to_string(row) + ")";
    return std::vector<std::string>{
        "PaintTile events: " + std::to_string(w.eventsAtBuild) + " building the buffers, then " +
            std::to_string(w.events - w.eventsAtBuild) + " for " + std::to_string(w.calls) +
            " calls of the PaintTile method",
        "tiles visited:" + visited,
        "robot at (" + std::to_string(w.x) + ", " + std::to_string(w.y) + ")"};
  };
}

const bool registered = host::RegisterGame("paint_tiles", &SetUp);

}  // namespace
