// Sprites from picture files, and text. The rover, the coin and the rock are
// files of examples/picture_files (made by examples/make_pictures.py):
// host::LoadPicture reads them, PNG or BMP, their transparent pixels turned
// white, which sprites leave out. The PaintTile handler draws the ground
// picture into each tile with DrawPicture and writes the tile's column and
// row on it with DrawString; the coins collected are text drawn into the
// picture of a sprite. In a window the arrow keys drive the rover; headless
// it drives round the field itself.
//
//   ./scripts/demo.sh --game picture_files            headless, the rover drives itself
//   ./scripts/demo.sh --game picture_files --window   you drive
#include <string>
#include <vector>

#include "host/game.h"
#include "host/keys.h"

namespace {

constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr int kSpeed = 3;
// The round the rover drives headless: the corners of its path.
constexpr int kLeft = 16, kTop = 40, kRight = 288, kBottom = 204;

struct Field {
  HostObject surface = nullptr, rover = nullptr, coin = nullptr, counter = nullptr;
  HostObject ground = nullptr;  // the tile picture, kept for PaintTile
  bool scripted = true;
  int coins = 0;
  uint32_t seed = 7;
};
Field sField;

// A place on the rover's round, from the game's own random numbers.
void PlaceOnRound(HostObject sprite) {
  Field& f = sField;
  f.seed = f.seed * 1103515245u + 12345u;
  const int across = kRight - kLeft, down = kBottom - kTop;
  int along = static_cast<int>((f.seed >> 16) % (2 * across + 2 * down));
  int x = kLeft, y = kBottom - (along - 2 * across - down);
  if (along < across) {
    x = kLeft + along, y = kTop;
  } else if ((along -= across) < down) {
    x = kRight, y = kTop + along;
  } else if ((along -= down) < across) {
    x = kRight - along, y = kBottom;
  }
  host::Set(sprite, "X", x + 3);  // the coin's middle on the rover's
  host::Set(sprite, "Y", y + 2);
}

// The counter's picture, drawn through its graphics as a script would.
HostObject CoinsPicture() {
  const std::string text = "Coins " + std::to_string(sField.coins);
  const host::TextMetrics m = host::MeasureText(text, 14);
  HostObject picture = host::NewPicture(m.width + 10, m.height + 6);
  HostObject g = host::PictureGraphics(picture);
  host::SetForeColor(g, 0x283040);
  host::FillRect(g, 0, 0, host::PictureWidth(picture), host::PictureHeight(picture));
  host::SetForeColor(g, 0xF0BE28);
  host::SetTextSize(g, 14);
  host::DrawString(g, text, 5, 3 + m.ascent);
  host::Unlock(g);
  return picture;
}

bool Held(Key key) { return host::KeyTest(sField.surface, key); }

// Headless, the rover drives clockwise round the path.
void Drive(int& dx, int& dy) {
  const int x = host::Get(sField.rover, "X").i, y = host::Get(sField.rover, "Y").i;
  dx = dy = 0;
  if (y <= kTop && x < kRight)
    dx = 1;
  else if (x >= kRight && y < kBottom)
    dy = 1;
  else if (y >= kBottom && x > kLeft)
    dx = -1;
  else
    dy = -1;
}

void NextFrame() {
  Field& f = sField;
  if (Held(Key::Escape)) host::Call(f.surface, "Stop");
  int dx = Held(Key::Right) - Held(Key::Left), dy = Held(Key::Down) - Held(Key::Up);
  if (f.scripted) Drive(dx, dy);
  host::Set(f.rover, "X", host::Get(f.rover, "X").i + kSpeed * dx);
  host::Set(f.rover, "Y", host::Get(f.rover, "Y").i + kSpeed * dy);
}

void Collision(HostObject s1, HostObject s2) {
  HostObject coin = s1 == sField.rover ? s2 : s1;
  if (coin != sField.coin) return;
  sField.coins++;
  PlaceOnRound(coin);
  HostObject picture = CoinsPicture();
  host::Set(sField.counter, "Image", picture);
  host::Unlock(picture);  // the sprite holds it
}

void PaintTile(HostObject g, int column, int row) {
  host::DrawPicture(g, sField.ground, 0, 0);
  host::SetForeColor(g, 0x8C7846);
  host::SetTextSize(g, 9);
  host::DrawString(g, std::to_string(column) + "," + std::to_string(row), 3, 61);
}

void SetUp(host::Game& game) {
  sField = Field();
  sField.scripted = !game.options.player;
  game.window = host::NewWindow(kViewWidth, kViewHeight);
  game.surface = sField.surface =
      host::AddControl(game.window, "SpriteSurface", 0, 0, kViewWidth, kViewHeight);
  host::Set(sField.surface, "Depth", 32);
  host::Set(sField.surface, "FrameSpeed", 2);
  host::Set(sField.surface, "ClickToStop", host::Value::Bool(false));
  // Relative paths are taken from the program's folder, where the build
  // copies picture_files.
  sField.ground = host::LoadPicture("picture_files/ground.png");
  host::OnPaintTile(sField.surface, PaintTile);
  host::OnNextFrame(sField.surface, NextFrame);
  host::OnCollision(sField.surface, Collision);
  host::OpenWindow(game.window);

  HostObject rover = host::LoadPicture("picture_files/rover.png");
  HostObject coin = host::LoadPicture("picture_files/coin.png");
  HostObject rock = host::LoadPicture("picture_files/rock.bmp");
  sField.rover = host::Call(sField.surface, "NewSprite", {rover, kLeft, kTop}).o;
  host::Set(sField.rover, "Group", 1);
  host::Set(sField.rover, "Priority", 10);
  sField.coin = host::Call(sField.surface, "NewSprite", {coin, 0, 0}).o;
  host::Set(sField.coin, "Group", 2);
  PlaceOnRound(sField.coin);
  for (int k = 0; k < 4; k++) {
    HostObject s =
        host::Call(sField.surface, "NewSprite", {rock, 70 + 50 * k, 90 + 23 * (k % 2)}).o;
    host::Unlock(s);  // the surface holds the rocks
  }
  HostObject counter = CoinsPicture();
  sField.counter = host::Call(sField.surface, "NewSprite", {counter, 8, 8}).o;
  host::Set(sField.counter, "Priority", 20);
  for (HostObject picture : {rover, coin, rock, counter}) host::Unlock(picture);

  game.summary = [] {
    return std::vector<std::string>{"coins collected: " + std::to_string(sField.coins)};
  };
  game.end = [&game] {
    host::CloseWindow(game.window);
    host::Unlock(game.window);
    for (HostObject o : {sField.rover, sField.coin, sField.counter, sField.ground}) host::Unlock(o);
  };
}

const bool registered = host::RegisterGame("picture_files", &SetUp);

}  // namespace
