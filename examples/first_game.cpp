// A first game: catch the falling stars. The arrow keys move the basket,
// Esc ends the game; a star that touches the basket is caught (a Collision
// between the groups of the basket and the stars) and falls again from the
// top.
//
//   ./scripts/demo.sh --game first_game --window
#include <cstdlib>
#include <string>
#include <vector>

#include "host/game.h"
#include "host/keys.h"

namespace {

HostObject sSurface, sBasket;
std::vector<HostObject> sStars;
int sCaught = 0;

HostObject Picture(int width, int height, uint32_t rgb) {
  HostObject picture = host::NewPicture(width, height);  // white, which is transparent
  host::FillPicture(picture, 0, 0, width, height, rgb);
  return picture;
}

HostObject Star() {
  HostObject picture = host::NewPicture(13, 13);
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 13; x++)
      if (std::abs(x - 6) + std::abs(y - 6) <= 6) host::SetPicturePixel(picture, x, y, 0xFFE040);
  return picture;
}

void NextFrame() {
  if (host::KeyTest(sSurface, Key::Escape)) host::Call(sSurface, "Stop");
  const bool left = host::KeyTest(sSurface, Key::Left);
  const bool right = host::KeyTest(sSurface, Key::Right);
  host::Set(sBasket, "X", host::Get(sBasket, "X").i + 4 * (right - left));
  for (HostObject star : sStars) {
    const int y = host::Get(star, "Y").i + 3;
    host::Set(star, "Y", y > 240 ? -16 : y);
  }
}

void Collision(HostObject s1, HostObject s2) {
  HostObject star = s1 == sBasket ? s2 : s1;
  host::Set(star, "Y", -16);
  sCaught++;
}

void SetUp(host::Game& game) {
  sStars.clear();
  sCaught = 0;
  game.window = host::NewWindow(320, 240);
  game.surface = sSurface = host::AddControl(game.window, "SpriteSurface", 0, 0, 320, 240);
  host::Set(sSurface, "Depth", 32);
  host::Set(sSurface, "FrameSpeed", 2);  // a frame every 2/60 s
  host::Set(sSurface, "ClickToStop", host::Value::Bool(false));
  HostObject sky = Picture(64, 64, 0x102040);
  host::Set(sSurface, "Backdrop", sky);
  host::Unlock(sky);  // the surface holds it now
  host::OnNextFrame(sSurface, NextFrame);
  host::OnCollision(sSurface, Collision);  // before the window opens
  host::OpenWindow(game.window);

  HostObject basket = Picture(48, 12, 0xC08040);
  sBasket = host::Call(sSurface, "NewSprite", {basket, 136, 220}).o;
  host::Set(sBasket, "Group", 1);
  HostObject star = Star();
  for (int k = 0; k < 5; k++) {
    sStars.push_back(host::Call(sSurface, "NewSprite", {star, 20 + 61 * k, -60 * k}).o);
    host::Set(sStars.back(), "Group", 2);
  }
  host::Unlock(basket);  // the sprites hold their pictures
  host::Unlock(star);

  game.summary = [] {
    return std::vector<std::string>{"stars caught: " + std::to_string(sCaught)};
  };
  game.end = [&game] {
    host::CloseWindow(game.window);  // closes the surface and its sprites
    host::Unlock(game.window);
    host::Unlock(sBasket);
    for (HostObject s : sStars) host::Unlock(s);
  };
}

const bool registered = host::RegisterGame("first_game", &SetUp);

}  // namespace
