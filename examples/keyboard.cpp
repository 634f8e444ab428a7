// Keyboard steering. The arrow keys drive a little tank, Space drops a mine
// behind it (one at most every eight frames). KeyTest answers from the
// keyboard as it stood at the start of the frame. In a window you drive;
// headless, the game holds the keys of a short drive itself (right, down,
// left with Space, up), as a player would press them.
//
//   ./scripts/demo.sh --game keyboard            headless, the drive
//   ./scripts/demo.sh --game keyboard --window   you drive
#include <string>
#include <vector>

#include "host/game.h"
#include "host/keys.h"
#include "platform/win32_api.h"

namespace {

constexpr int kViewWidth = 320, kViewHeight = 240, kBorder = 16;
constexpr int kTank = 24;
constexpr int kSpeed = 3;

struct Drive {
  HostObject surface = nullptr, tank = nullptr, mine = nullptr;
  bool scripted = true;  // the game presses the keys itself
  int frame = 0;
  int mines = 0;
};
Drive sDrive;

// The drive played headless: the keys held from each frame on.
struct Leg {
  int from;
  std::vector<Key> keys;
};
const Leg kLegs[] = {{0, {}},           {5, {Key::Right}},
                     {45, {Key::Down}}, {75, {Key::Left, Key::Space}},
                     {115, {Key::Up}},  {140, {}}};

// Holds the keys of the drive at a frame.
void PressKeysAt(int frame) {
  std::vector<Key> keys;
  for (const Leg& leg : kLegs)
    if (frame >= leg.from) keys = leg.keys;
  host::PressKeys(keys);
}

bool Held(Key key) { return host::KeyTest(sDrive.surface, key); }

void NextFrame() {
  Drive& d = sDrive;
  const int dx = Held(Key::Right) - Held(Key::Left), dy = Held(Key::Down) - Held(Key::Up);
  const int x = host::Get(d.tank, "X").i + kSpeed * dx, y = host::Get(d.tank, "Y").i + kSpeed * dy;
  host::Set(d.tank, "X", x);
  host::Set(d.tank, "Y", y);
  if (Held(Key::Space) && d.frame % 8 == 0) {
    HostObject mine = host::Call(d.surface, "NewSprite", {d.mine, x + 6, y + 6}).o;
    host::Set(mine, "Priority", 1);  // under the tank
    host::Unlock(mine);
    d.mines++;
  }
  d.frame++;
  if (d.scripted) PressKeysAt(d.frame);  // for the next frame
}

void SetUp(host::Game& game) {
  sDrive = Drive();
  sDrive.scripted = !game.options.player;
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface = sDrive.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  host::Set(game.surface, "Depth", 32);
  host::Set(game.surface, "FrameSpeed", 2);
  host::Set(game.surface, "ClickToStop", host::Value::Bool(false));
  HostObject sand = host::NewPicture(64, 64);
  host::FillPicture(sand, 0, 0, 64, 64, 0xC8B482);
  host::FillPicture(sand, 10, 40, 6, 3, 0xB4A06E);
  host::FillPicture(sand, 44, 12, 6, 3, 0xB4A06E);
  host::Set(game.surface, "Backdrop", sand);
  host::Unlock(sand);
  host::OnNextFrame(game.surface, NextFrame);
  host::OpenWindow(game.window);

  HostObject tank = host::NewPicture(kTank, kTank);
  host::FillPicture(tank, 0, 0, kTank, kTank, 0x466E32);
  host::FillPicture(tank, 0, 0, kTank, 4, 0x283C1E);
  host::FillPicture(tank, 0, kTank - 4, kTank, 4, 0x283C1E);
  host::FillPicture(tank, 8, 8, 8, 8, 0x82AA5A);
  sDrive.tank = host::Call(game.surface, "NewSprite", {tank, 40, 40}).o;
  host::Set(sDrive.tank, "Priority", 100);
  host::Unlock(sDrive.tank);
  host::Unlock(tank);
  // Kept by the game for the mines to come.
  sDrive.mine = host::NewPicture(12, 12);
  host::FillPicture(sDrive.mine, 2, 2, 8, 8, 0x323232);
  host::FillPicture(sDrive.mine, 5, 0, 2, 12, 0xC83C28);
  host::FillPicture(sDrive.mine, 0, 5, 12, 2, 0xC83C28);
  if (sDrive.scripted) PressKeysAt(0);

  game.summary = [] {
    const Drive& d = sDrive;
    return std::vector<std::string>{"tank at (" + std::to_string(host::Get(d.tank, "X").i) + ", " +
                                        std::to_string(host::Get(d.tank, "Y").i) + ")",
                                    "mines dropped: " + std::to_string(d.mines)};
  };
  game.end = [&game] {
    host::CloseWindow(game.window);
    host::Unlock(game.window);
    host::Unlock(sDrive.mine);
    if (sDrive.scripted) host::PressKeys({});
  };
}

const bool registered = host::RegisterGame("keyboard", &SetUp);

}  // namespace
