// PaintTile drawing tiles, and the PaintTile method. There is no backdrop:
// every tile is drawn by the PaintTile event from the game's map, a
// chequered floor with a frame round each tile. A robot walks round a
// rectangle; each time it enters a tile it has not visited, the game marks
// the tile in its map and calls the method PaintTile(column, row), which
// raises the event for that one tile again, and the tile shows a footprint
// from the next frame on.
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 384, kViewHeight = 256;
constexpr int kTile = 64;
constexpr int kRobot = 24;
constexpr int kSpeed = 4;

constexpr uint32_t kFloorA = 0xC8C8D2, kFloorB = 0xA0A0B4, kSeam = 0x646478, kFootprint = 0xE68C28;

struct Walk {
  std::set<std::pair<int, int>> visited;  // the map: tiles the robot has entered
  int x = 20, y = 20;                     // the robot's world position
  int dx = kSpeed, dy = 0;
};

void PaintTile(scenes::Scene& scene, const Walk& walk, HostObject g, int column, int row) {
  scene.log.push_back("PaintTile " + std::to_string(column) + " " + std::to_string(row));
  host::FillOnGraphics(g, 0, 0, kTile, kTile, (column + row) % 2 ? kFloorB : kFloorA);
  host::FillOnGraphics(g, 0, 0, kTile, 2, kSeam);
  host::FillOnGraphics(g, 0, 0, 2, kTile, kSeam);
  if (walk.visited.count({column, row})) host::FillOnGraphics(g, 20, 20, 24, 24, kFootprint);
}

// Round the rectangle (20, 20) - (340, 212), turning at each corner.
void Step(Walk& walk) {
  walk.x += walk.dx;
  walk.y += walk.dy;
  if (walk.x >= 340 && walk.dx > 0) walk.dx = 0, walk.dy = kSpeed;
  if (walk.y >= 212 && walk.dy > 0) walk.dx = -kSpeed, walk.dy = 0;
  if (walk.x <= 20 && walk.dx < 0) walk.dx = 0, walk.dy = -kSpeed;
  if (walk.y <= 20 && walk.dy < 0) walk.dx = kSpeed, walk.dy = 0;
}

HostObject MakeRobot(scenes::Scene& scene) {
  HostObject robot = scenes::Box(scene, kRobot, kRobot, 0x3C64C8);
  host::FillPicture(robot, 4, 4, 16, 6, 0xF0F0FF);
  host::FillPicture(robot, 7, 5, 3, 3, 0x141414);
  host::FillPicture(robot, 14, 5, 3, 3, 0x141414);
  return robot;
}

}  // namespace

void StartPaintTiles(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 2);
  // The handlers live as long as the scene; so does the map they read.
  auto walk = std::make_shared<Walk>();
  host::OnPaintTile(surface, [&scene, walk](HostObject g, int column, int row) {
    PaintTile(scene, *walk, g, column, row);
  });
  scenes::Open(scene);
  HostObject robot =
      scenes::Keep(scene, host::Call(surface, "NewSprite", {MakeRobot(scene), walk->x, walk->y}).o);
  scene.named["robot"] = robot;

  scenes::OnFrame(scene, [&scene, surface, robot, walk](int) {
    Step(*walk);
    host::Set(robot, "X", walk->x);
    host::Set(robot, "Y", walk->y);
    const int column = (walk->x + kRobot / 2) / kTile, row = (walk->y + kRobot / 2) / kTile;
    if (walk->visited.insert({column, row}).second) {
      scene.log.push_back("call PaintTile " + std::to_string(column) + " " + std::to_string(row));
      host::Call(surface, "PaintTile", {column, row});
    }
  });
}

}  // namespace examples
