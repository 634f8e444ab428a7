// Keyboard steering. The arrow keys move a little tank, Space drops a mine
// behind it (at most one every eight frames). KeyTest answers from the
// keyboard as it was at the start of the frame. Run headless, the scene
// holds the keys of a short drive itself: right, down, left with Space, up.
#include <string>
#include <vector>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr int kTank = 24;
constexpr int kSpeed = 3;

// Host key codes (see the key table of docs/reference.md).
constexpr int kKeyLeft = 123, kKeyRight = 124, kKeyDown = 125, kKeyUp = 126, kKeySpace = 49;

// The drive that the scene plays headless: the keys held from each frame on.
struct Leg {
  int from;
  std::vector<int> keys;
};
const Leg kDrive[] = {{0, {}},          {5, {kKeyRight}},
                      {45, {kKeyDown}}, {75, {kKeyLeft, kKeySpace}},
                      {115, {kKeyUp}},  {140, {}}};

std::vector<int> KeysAt(int frame) {
  std::vector<int> keys;
  for (const Leg& leg : kDrive)
    if (frame >= leg.from) keys = leg.keys;
  return keys;
}

bool Held(HostObject surface, int key) { return host::Call(surface, "KeyTest", {key}).b(); }

HostObject MakeTank(scenes::Scene& scene) {
  HostObject tank = scenes::Box(scene, kTank, kTank, 0x466E32);
  host::FillPicture(tank, 0, 0, kTank, 4, 0x283C1E);
  host::FillPicture(tank, 0, kTank - 4, kTank, 4, 0x283C1E);
  host::FillPicture(tank, 8, 8, 8, 8, 0x82AA5A);
  return tank;
}

}  // namespace

void StartKeyboard(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 2);
  HostObject sand = scenes::Box(scene, 64, 64, 0xC8B482);
  host::FillPicture(sand, 10, 40, 6, 3, 0xB4A06E);
  host::FillPicture(sand, 44, 12, 6, 3, 0xB4A06E);
  host::Set(surface, "Backdrop", sand);
  HostObject mine = scenes::Ball(scene, 12, 0x323232, 0xC83C28);
  scenes::Open(scene);
  HostObject tank =
      scenes::Keep(scene, host::Call(surface, "NewSprite", {MakeTank(scene), 40, 40}).o);
  host::Set(tank, "Priority", 100);
  scene.named["tank"] = tank;

  scenes::HoldKeys(KeysAt(0));
  scenes::OnFrame(scene, [&scene, surface, tank, mine](int frame) {
    const int dx = Held(surface, kKeyRight) - Held(surface, kKeyLeft);
    const int dy = Held(surface, kKeyDown) - Held(surface, kKeyUp);
    const int x = host::Get(tank, "X").i + kSpeed * dx, y = host::Get(tank, "Y").i + kSpeed * dy;
    host::Set(tank, "X", x);
    host::Set(tank, "Y", y);
    if (Held(surface, kKeySpace) && frame % 8 == 0) {
      HostObject dropped =
          scenes::Keep(scene, host::Call(surface, "NewSprite", {mine, x + 6, y + 6}).o);
      host::Set(dropped, "Priority", 1);  // under the tank
      scene.log.push_back("mine " + std::to_string(x + 6) + " " + std::to_string(y + 6));
    }
    // The keys for the next frame, as a player would press them.
    scenes::HoldKeys(KeysAt(frame + 1));
  });
}

}  // namespace examples
