// The demo game, a script of the host: a ship steered through a walled garden
// of drifting balls and mines, the view following it across a world larger
// than the view. Headless, it presses its own keys on a timeline and
// everything it does depends only on the frame number, so every run shows
// the same frames on every target. Registered as the game "demo"; this
// header is what its tests see of it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/host.h"
#include "host/keys.h"

namespace demo {

constexpr int kViewLeft = 32;  // the surface's place in its window
constexpr int kViewTop = 24;
constexpr int kViewWidth = 512;
constexpr int kViewHeight = 384;
constexpr int kWindowWidth = kViewWidth + 2 * kViewLeft;
constexpr int kWindowHeight = kViewHeight + 2 * kViewTop;
constexpr int kTile = 64;
constexpr int kWorldColumns = 32;  // tiles outside the world are water
constexpr int kWorldRows = 24;

struct Options {
  int frames = 300;  // 0: until Esc or the window's close
  int depth = 32;
  int frameSpeed = 2;  // sixtieths of a second per frame
  // The keys of the scripted timeline (KeysAt) rather than the keyboard's.
  bool scripted = true;
};

// Game::pictures, in this order.
enum PictureIndex {
  BallRed,
  BallBlue,
  BallGold,
  BallPurple,
  HitPicture,
  MinePicture,
  ShipPicture,
  BoltPicture,
  GemPicture,
  BackdropPicture,
  PictureCount
};

enum ActorKind { Drifter, Mine, Player, Bolt, Gem };

struct Actor {
  HostObject sprite;
  ActorKind kind;
  int x, y;  // world position, mirrored into the sprite's X and Y
  int vx, vy;
  int size;
  int picture;   // index into Game::pictures of its normal picture
  int hitTimer;  // frames left showing the hit picture
  int life;      // frames left for a bolt
  bool dead;     // closed; dropped at the next frame
};

// The members the game uses every frame, found once by name when it starts.
struct Members {
  host::Property x, y, screenX, screenY, priority, group, image;
  host::Method newSprite, close, keyTest, scroll, paintTile, stop;
};

struct Game {
  Options options;
  Members members;
  HostObject window = nullptr;
  HostObject surface = nullptr;
  std::vector<HostObject> pictures;  // references owned by the game
  std::vector<Actor> actors;         // drifters, mines, the player, bolts, gems
  int player = -1;                   // index of the player in actors
  int frame = 0;                     // frames begun so far
  int scrollX = 0, scrollY = 0;      // mirror of the surface's scroll
  int lastDx = 1, lastDy = 0;        // the player's last heading
  int collisions = 0;                // Collision events raised
  int score = 0;
  // The score, shown as text at the top right of the view: a sprite whose
  // picture is drawn again when the score changes.
  HostObject scoreSprite = nullptr;
  HostObject scorePicture = nullptr;  // the game's reference to the picture shown
  int topPriority = 0;                // highest drifter priority handed out
  uint32_t seed = 1;
  std::vector<uint8_t> visited;  // per world tile: the player has crossed it
  // Called at the start of every frame, before the game moves anything:
  // the window then shows the previous frame.
  std::function<void(int frame)> frameStart;
};

// Builds the window, the surface, the pictures and the sprites, and opens
// the window. The module must be loaded.
void StartGame(Game& game, const Options& options);
// Runs the surface until the last frame stops it.
void RunGame(Game& game);
// Closes the window and drops every reference the game holds.
void EndGame(Game& game);

// The keys the scripted timeline holds at a frame, as host key codes.
std::vector<Key> KeysAt(int frame);

}  // namespace demo
