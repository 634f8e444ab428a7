// Priorities and overlapping sprites. Three cards overlap: red (priority 1)
// under green (2) under blue (3). A yellow token of priority 2 slides in
// from the left over red. At frame 30 red is raised to priority 10 and comes
// out on top of everything, the token included; setting its Image again
// draws it at once, as a new priority alone redraws nothing. The token comes
// to rest half over green, which it covers (the same priority, and put on
// the surface after green), and half under blue.
//
//   ./scripts/demo.sh --game priorities
#include <algorithm>
#include <string>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kViewWidth = 256, kViewHeight = 192, kBorder = 16;
constexpr int kRaiseFrame = 30;
constexpr int kRestX = 118;  // half over green only, half under blue

struct Cards {
  HostObject red = nullptr, token = nullptr;  // the surface holds them
  int frame = 0;
};
Cards sCards;

void NextFrame() {
  Cards& c = sCards;
  host::Set(c.token, "X", std::min(10 + 2 * c.frame, kRestX));
  if (c.frame == kRaiseFrame) {
    host::Set(c.red, "Priority", 10);
    host::Set(c.red, "Image", host::Get(c.red, "Image"));
  }
  c.frame++;
}

void SetUp(host::Game& game) {
  sCards = Cards();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  HostObject surface = game.surface;
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 2);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject backdrop = host::NewPicture(64, 64);
  host::FillPicture(backdrop, 0, 0, 64, 64, 0x283040);
  host::Set(surface, "Backdrop", backdrop);
  host::Unlock(backdrop);
  host::OnNextFrame(surface, NextFrame);
  host::OpenWindow(game.window);

  struct Card {
    uint32_t rgb;
    int x, y, priority;
  };
  const Card cards[] = {{0xDC3232, 30, 40, 1}, {0x32B450, 80, 60, 2}, {0x3264DC, 130, 80, 3}};
  for (const Card& card : cards) {
    HostObject picture = host::NewPicture(80, 80);
    host::FillPicture(picture, 0, 0, 80, 80, card.rgb);
    host::FillPicture(picture, 4, 4, 72, 2, 0xF0F0F0);
    HostObject sprite = host::Call(surface, "NewSprite", {picture, card.x, card.y}).o;
    host::Set(sprite, "Priority", card.priority);
    if (card.priority == 1) sCards.red = sprite;
    host::Unlock(sprite);
    host::Unlock(picture);
  }
  HostObject token = host::NewPicture(24, 24);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      int d = (2 * x - 23) * (2 * x - 23) + (2 * y - 23) * (2 * y - 23);
      if (d <= 576) host::SetPicturePixel(token, x, y, d > 400 ? 0xA08214 : 0xF0D228);
    }
  sCards.token = host::Call(surface, "NewSprite", {token, 10, 90}).o;
  // NewSprite put it on top (priority 4); lowered to 2 it goes after green,
  // the sprite of equal priority.
  host::Set(sCards.token, "Priority", 2);
  host::Unlock(sCards.token);
  host::Unlock(token);

  game.summary = [] {
    const Cards& c = sCards;
    return std::vector<std::string>{
        "red at priority " + std::to_string(host::Get(c.red, "Priority").i),
        "token at (" + std::to_string(host::Get(c.token, "X").i) + ", " +
            std::to_string(host::Get(c.token, "Y").i) + "), priority " +
            std::to_string(host::Get(c.token, "Priority").i)};
  };
}

const bool registered = host::RegisterGame("priorities", &SetUp);

}  // namespace
