// The game of the README, as a game's own project holds it: one file against
// the public headers only.
#include "host/game.h"
#include "host/host.h"
#include "host/keys.h"

namespace {

HostObject ship = nullptr;
int x = 20;

void SetUp(host::Game& game) {
  game.window = host::NewWindow(320, 240);
  game.surface = host::AddControl(game.window, "SpriteSurface", 0, 0, 320, 240);
  host::OpenWindow(game.window);
  HostObject picture = host::NewPicture(16, 16);  // white is transparent
  host::FillPicture(picture, 2, 2, 12, 12, 0x20A0E0);
  ship = host::Call(game.surface, "NewSprite", {picture, x, 100}).o;
  host::Unlock(picture);  // the sprite holds it
  HostObject surface = game.surface;
  host::OnNextFrame(surface, [surface] {
    if (host::KeyTest(surface, Key::Right)) host::Set(ship, "X", ++x);
  });
}

const bool registered = host::RegisterGame("mygame", &SetUp);

}  // namespace
