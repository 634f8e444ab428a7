/*
 * Runs the demo game as a set of handlers called by the sprite surface. StartGame makes the
 * window, pictures and sprites and sets the handlers; then NextFrame moves everything one step,
 * Collide answers each pair of touching sprites, and PaintTile draws the ground. All of them work
 * on one Game, whose actor list holds world positions that are pushed out to the sprites. An actor
 * dies in two steps: Kill closes its sprite and marks it, and DropDead takes it off the list when
 * the next frame starts. StartGame must come first and EndGame last, since the handlers keep a
 * reference to the Game between them.
 */
#include "examples/demo/demo.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/game.h"
#include "host/keys.h"
#include "platform/win32_api.h"

namespace demo {
namespace {

using host::Call;
using host::Set;
using host::Value;

// Arena of the balls and mines, in world pixels: a walled field in the
// middle of the world; the player may leave it.
constexpr int kArenaLeft = 8 * kTile, kArenaTop = 6 * kTile;
// Right and bottom are exclusive: the field covers x 512 to 1535 and y 384 to 1151. All four edges
// must stay multiples of kTile, because PaintTile finds the fence tiles by exact comparison.
constexpr int kArenaRight = 24 * kTile, kArenaBottom = 18 * kTile;
constexpr int kWorldWidth = kWorldColumns * kTile, kWorldHeight = kWorldRows * kTile;

// The drifters fill indices 0 to 111 of the actor list, and RaisePriority picks them by that
// range.
constexpr int kDrifters = 112;
constexpr int kMines = 6;
constexpr int kMaxGems = 12;
constexpr int kPlayerSpeed = 4;
constexpr int kBoltSpeed = 8;
constexpr int kBoltLife = 30;
constexpr int kHitFrames = 10;
// The view scrolls when the player comes closer than this to its edges.
constexpr int kMarginX = 160, kMarginY = 120;

// RaisePriority hands out drifter priorities from 112 upwards, one every fifth frame. A run of 300
// frames makes 60 raises and ends at 171, still below the mines.
constexpr int kMinePriority = 200, kBoltPriority = 3000, kPlayerPriority = 5000,
              kGemPriority = 10000, kScorePriority = 20000;
// Sprites of the same positive group do not collide, so a bolt sharing the ship's group cannot hit
// the ship it starts on. The negative group lets mines collide with each other.
constexpr int kBallGroupA = 1, kBallGroupB = 2, kShipGroup = 3, kMineGroup = -1;

// A small palette, so that every frame fits a 256-colour GIF exactly.
constexpr uint32_t kGrass = 0x2E783C, kGrassLight = 0x3C8C46, kGrassDark = 0x266434;
constexpr uint32_t kWater = 0x1E3C8C, kWave = 0x3C64B4;
constexpr uint32_t kRock = 0x787880, kRockLight = 0x9A9AA2;
constexpr uint32_t kFlowerPink = 0xE65096, kFlowerYellow = 0xFADC3C;
constexpr uint32_t kWall = 0x645046, kFence = 0xB48C5A, kSand = 0xBEAA6E;
constexpr uint32_t kPanel = 0x14283C;  // behind the score's text, in kFlowerYellow

// A linear congruential generator giving 0 to range - 1; range must be above zero. The result
// comes from the high bits, as the low bits of such a generator repeat quickly. Seed 1 gives 16838
// before the remainder, so the first drifter, with range 1008, lands 710 pixels into the arena.
// Adding or reordering calls changes every later draw, and with it the whole run.
int NextRandom(Game& game, int range) {
  game.seed = (1103515245u * game.seed + 12345u) & 0x7FFFFFFFu;
  return static_cast<int>((game.seed >> 16) % static_cast<uint32_t>(range));
}

// Mixes a tile's place into 25 bits, so a tile looks the same each time it is painted without
// anything being stored. Negative columns and rows wrap as unsigned values and are fine here.
uint32_t TileHash(int column, int row) {
  uint32_t h = static_cast<uint32_t>(column) * 73856093u ^ static_cast<uint32_t>(row) * 19349663u;
  return (h ^ (h >> 13)) * 2654435761u >> 7;
}

// Also the bounds check for Game::visited, which has entries for world tiles alone.
bool InWorld(int column, int row) {
  return column >= 0 && row >= 0 && column < kWorldColumns && row < kWorldRows;
}

// Pictures: white is transparent in sprites.

HostObject MakeBall(int size, uint32_t fill, uint32_t rim) {
  HostObject picture = host::NewPicture(size, size);
  // Pixels beyond this squared distance form the rim, two pixels wide.
  int inner = (size - 4) * (size - 4);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Distances are doubled to keep pixel centres whole numbers. With size 16, pixel (0, 0)
      // gives 225 + 225 = 450, above 256, and stays unpainted; pixel (0, 7) gives 225 + 1 = 226,
      // between 144 and 256, and belongs to the rim.
      int d = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size);
      if (d <= size * size) host::SetPicturePixel(picture, x, y, d > inner ? rim : fill);
    }
  return picture;
}

HostObject MakeMine() {
  HostObject picture = MakeBall(20, 0x282828, 0x505050);
  host::FillPicture(picture, 9, 0, 2, 20, 0xC83C28);
  host::FillPicture(picture, 0, 9, 20, 2, 0xC83C28);
  host::FillPicture(picture, 8, 8, 4, 4, 0xFAE678);
  return picture;
}

HostObject MakeShip() {
  HostObject picture = host::NewPicture(24, 24);
  for (int y = 2; y < 22; y++) {
    // The triangle widens by one pixel on each side every two rows: x 11 to 12 at y 2, x 2 to 21
    // at y 21.
    int half = (y - 2) / 2 + 1;
    for (int x = 12 - half; x < 12 + half; x++) {
      bool edge = x == 12 - half || x == 11 + half || y == 21;
      host::SetPicturePixel(picture, x, y, edge ? 0x146496 : 0x50DCFF);
    }
  }
  host::FillPicture(picture, 10, 12, 4, 4, 0xFA3C3C);
  return picture;
}

HostObject MakeGem() {
  HostObject picture = host::NewPicture(12, 12);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++)
      if (std::abs(2 * x - 11) + std::abs(2 * y - 11) <= 12)
        host::SetPicturePixel(picture, x, y, (x + y) % 4 == 0 ? 0xDCFFE6 : 0x78FFA0);
  return picture;
}

HostObject MakeBackdrop() {
  HostObject picture = host::NewPicture(128, 128);
  host::FillPicture(picture, 0, 0, 128, 128, kGrass);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      // Two of the 23 remainders get a speck, which scatters light and dark pixels in a fixed
      // pattern without drawing from NextRandom.
      int v = (x * x * 3 + y * 5 + (x ^ y)) % 23;
      if (v == 0) host::SetPicturePixel(picture, x, y, kGrassLight);
      if (v == 1) host::SetPicturePixel(picture, x, y, kGrassDark);
    }
  return picture;
}

void MakePictures(Game& game) {
  // Sized by PictureCount and filled by index, so the order of the lines below is free, but each
  // index needs its picture. The four balls must stay next to each other in the enum, since
  // MakeSprites picks them as BallRed + i % 4.
  game.pictures.assign(PictureCount, nullptr);
  game.pictures[BallRed] = MakeBall(16, 0xDC3232, 0x8C1414);
  game.pictures[BallBlue] = MakeBall(16, 0x325AE6, 0x14288C);
  game.pictures[BallGold] = MakeBall(16, 0xF0BE28, 0xA06E00);
  game.pictures[BallPurple] = MakeBall(16, 0xAA46C8, 0x5A1E78);
  game.pictures[HitPicture] = MakeBall(16, 0xFFF078, 0xFF8C00);
  game.pictures[MinePicture] = MakeMine();
  game.pictures[ShipPicture] = MakeShip();
  game.pictures[BoltPicture] = MakeBall(8, 0xFFFA96, 0xFFC83C);
  game.pictures[GemPicture] = MakeGem();
  game.pictures[BackdropPicture] = MakeBackdrop();
}

// What the script paints over the backdrop on each tile.
void PaintTile(Game& game, HostObject g, int column, int row) {
  // Drawing coordinates start at the tile's own corner. The view may scroll past the world, so
  // such tiles arrive here and must return before visited is indexed.
  if (!InWorld(column, row)) {
    host::FillOnGraphics(g, 0, 0, kTile, kTile, kWater);
    host::FillOnGraphics(g, TileHash(column, row) % 32, 18, 24, 3, kWave);
    // Swapping the arguments gives a second hash, so the two waves shift independently. The
    // furthest right this one reaches is 31 + 8 + 20 = 59, inside the tile.
    host::FillOnGraphics(g, TileHash(row, column) % 32 + 8, 44, 20, 3, kWave);
    return;
  }
  uint32_t h = TileHash(column, row);
  if (h % 9 == 0) {
    host::FillOnGraphics(g, 14, 22, 36, 24, kRock);
    host::FillOnGraphics(g, 20, 16, 22, 10, kRockLight);
  } else if (h % 5 == 0) {
    // Each flower takes its x and y from different bits of the same hash. Offsets run from 10 to
    // 49, so a flower of 5 pixels ends by 54 and keeps clear of the tile's edge.
    for (int k = 0; k < 3; k++)
      host::FillOnGraphics(g, 10 + (h >> (4 * k)) % 40, 10 + (h >> (4 * k + 2)) % 40, 5, 5,
                           k == 1 ? kFlowerYellow : kFlowerPink);
  }
  if (column == 0) host::FillOnGraphics(g, 0, 0, 8, kTile, kWall);
  if (row == 0) host::FillOnGraphics(g, 0, 0, kTile, 8, kWall);
  if (column == kWorldColumns - 1) host::FillOnGraphics(g, kTile - 8, 0, 8, kTile, kWall);
  if (row == kWorldRows - 1) host::FillOnGraphics(g, 0, kTile - 8, kTile, 8, kWall);
  int x = column * kTile, y = row * kTile;
  bool acrossArena = x >= kArenaLeft && x < kArenaRight;
  bool downArena = y >= kArenaTop && y < kArenaBottom;
  if (downArena && x == kArenaLeft) host::FillOnGraphics(g, 0, 0, 3, kTile, kFence);
  if (downArena && x == kArenaRight - kTile)
    host::FillOnGraphics(g, kTile - 3, 0, 3, kTile, kFence);
  if (acrossArena && y == kArenaTop) host::FillOnGraphics(g, 0, 0, kTile, 3, kFence);
  if (acrossArena && y == kArenaBottom - kTile)
    host::FillOnGraphics(g, 0, kTile - 3, kTile, 3, kFence);
  // Painted last, so the trail mark covers any rock or flower beneath it.
  if (game.visited[row * kWorldColumns + column]) host::FillOnGraphics(g, 22, 22, 20, 20, kSand);
}

// Sprites.

// The score's picture: yellow text on a dark panel, made again for each
// score, the sprite holding the one it shows.
void ShowScore(Game& game) {
  const std::string text = "Score " + std::to_string(game.score);
  const host::TextMetrics m = host::MeasureText(text);
  HostObject picture = host::NewPicture(m.width + 8, m.height + 4);
  host::FillPicture(picture, 0, 0, m.width + 8, m.height + 4, kPanel);
  host::DrawText(picture, text, 4, 2 + m.ascent, kFlowerYellow);
  // The sprite is switched to the new picture before the game lets go of the old one. The game
  // keeps its own reference because PlaceScore measures the picture.
  Set(game.scoreSprite, game.members.image, picture);
  host::Unlock(game.scorePicture);
  game.scorePicture = picture;
}

// Keeps the right edge 8 pixels from the view's edge whatever the text's width: a picture 60 wide
// goes to x 512 - 8 - 60 = 444. ShowScore must have run first.
void PlaceScore(const Game& game) {
  Set(game.scoreSprite, game.members.screenX,
      kViewWidth - 8 - host::PictureWidth(game.scorePicture));
  Set(game.scoreSprite, game.members.screenY, 8);
}

// Returns an index rather than a reference, because push_back may move the whole list. References
// to actors taken before this call must not be used after it.
int AddActor(Game& game, ActorKind kind, int picture, int x, int y, int size) {
  Value sprite = Call(game.surface, game.members.newSprite, {game.pictures[picture], x, y});
  Actor actor = {sprite.o, kind, x, y, 0, 0, size, picture, 0, 0, false};
  game.actors.push_back(actor);
  return static_cast<int>(game.actors.size()) - 1;
}

void PushPosition(const Game& game, const Actor& actor) {
  Set(actor.sprite, game.members.x, actor.x);
  Set(actor.sprite, game.members.y, actor.y);
}

// Dead actors are passed over, so a bolt that has hit one ball has no effect in further events of
// the same frame. The score's sprite is not an actor and gives -1.
int FindActor(const Game& game, HostObject sprite) {
  for (size_t i = 0; i < game.actors.size(); i++)
    if (game.actors[i].sprite == sprite && !game.actors[i].dead) return static_cast<int>(i);
  return -1;
}

// Gives 1 to fastest in either direction and never 0, so nothing stands still on an axis. It draws
// twice even when fastest is 1.
int RandomVelocity(Game& game, int fastest) {
  int v = NextRandom(game, fastest) + 1;
  return NextRandom(game, 2) ? v : -v;
}

// Subtracting the size keeps the whole picture inside the fence.
void PlaceInArena(Game& game, Actor& actor) {
  actor.x = kArenaLeft + NextRandom(game, kArenaRight - kArenaLeft - actor.size);
  actor.y = kArenaTop + NextRandom(game, kArenaBottom - kArenaTop - actor.size);
}

void MakeSprites(Game& game) {
  for (int i = 0; i < kDrifters; i++) {
    int a = AddActor(game, Drifter, BallRed + i % 4, 0, 0, 16);
    Actor& actor = game.actors[a];
    PlaceInArena(game, actor);
    actor.vx = RandomVelocity(game, 3);
    actor.vy = RandomVelocity(game, 3);
    PushPosition(game, actor);
    // Colour follows i % 4 and group i % 2, so red and gold balls pass through each other but hit
    // blue and purple ones.
    Set(actor.sprite, game.members.group, i % 2 ? kBallGroupB : kBallGroupA);
  }
  game.topPriority = kDrifters - 1;
  for (int i = 0; i < kMines; i++) {
    int a = AddActor(game, Mine, MinePicture, 0, 0, 20);
    Actor& actor = game.actors[a];
    PlaceInArena(game, actor);
    actor.vx = RandomVelocity(game, 1);
    actor.vy = RandomVelocity(game, 1);
    PushPosition(game, actor);
    Set(actor.sprite, game.members.group, kMineGroup);
    Set(actor.sprite, game.members.priority, kMinePriority + i);
  }
  // The player is made by the script itself and attached, not made by the
  // surface.
  HostObject ship = host::NewInstance("Sprite");
  Set(ship, game.members.image, game.pictures[ShipPicture]);
  // Centres the 24 pixel ship in the world: 1012 + 12 = 1024 and 756 + 12 = 768. StartGame's
  // scroll puts the same point in the middle of the view.
  Actor player = {ship, Player, 1012, 756, 0, 0, 24, ShipPicture, 0, 0, false};
  PushPosition(game, player);
  Set(ship, game.members.priority, kPlayerPriority);
  Set(ship, game.members.group, kShipGroup);
  Call(game.surface, "Attach", {ship});
  game.actors.push_back(player);
  game.player = static_cast<int>(game.actors.size()) - 1;
  game.scoreSprite = host::NewInstance("Sprite");
  ShowScore(game);
  Set(game.scoreSprite, game.members.priority, kScorePriority);
  Call(game.surface, "Attach", {game.scoreSprite});
  PlaceScore(game);
}

// The picture is changed at the first hit only, while the timer restarts with each event, so balls
// in lasting contact stay lit.
void ShowHit(Game& game, Actor& actor) {
  if (actor.hitTimer == 0) Set(actor.sprite, game.members.image, game.pictures[HitPicture]);
  actor.hitTimer = kHitFrames;
}

// The actor stays in the list because callers may be looping over it or holding references into
// it. DropDead releases the sprite and removes the entry.
void Kill(const Game& game, Actor& actor) {
  Call(actor.sprite, game.members.close);
  actor.dead = true;
}

// Gems stay at the top left of the view however it scrolls.
void PlaceGem(const Game& game, const Actor& gem, int index) {
  Set(gem.sprite, game.members.screenX, 8 + 14 * index);
  Set(gem.sprite, game.members.screenY, 8);
}

// Takes an index because AddActor below may move the list. After that call neither actor here nor
// the references in Collide are valid, so nothing may use them afterwards.
void Collect(Game& game, int drifter) {
  game.score++;
  ShowScore(game);
  Actor& actor = game.actors[drifter];
  PlaceInArena(game, actor);
  PushPosition(game, actor);
  int gems = 0;
  for (const Actor& a : game.actors) gems += a.kind == Gem && !a.dead;
  // The score goes on rising when the row is full; only the gems stop. The count so far doubles as
  // the new gem's slot, so with 3 gems the next one goes to x 8 + 14 * 3 = 50.
  if (gems >= kMaxGems) return;
  int g = AddActor(game, Gem, GemPicture, 0, 0, 12);
  Set(game.actors[g].sprite, game.members.priority, kGemPriority + gems);
  PlaceGem(game, game.actors[g], gems);
}

// Pushes the ship 16 pixels, four steps, against its last heading, wherever the mine is. The clamp
// keeps it inside the world.
void KnockBack(Game& game) {
  Actor& player = game.actors[game.player];
  player.x = std::clamp(player.x - 16 * game.lastDx, 0, kWorldWidth - player.size);
  player.y = std::clamp(player.y - 16 * game.lastDy, 0, kWorldHeight - player.size);
  PushPosition(game, player);
}

void Collide(Game& game, HostObject s1, HostObject s2) {
  // Counts every event raised, including those dropped just below.
  game.collisions++;
  int a = FindActor(game, s1), b = FindActor(game, s2);
  if (a < 0 || b < 0) return;
  // Sorting by kind means each pair needs a single branch. The branches rely on the order of
  // ActorKind, and the swap must come before the references are taken.
  if (game.actors[a].kind > game.actors[b].kind) std::swap(a, b);
  Actor& first = game.actors[a];
  Actor& second = game.actors[b];
  if (first.kind == Drifter && second.kind == Drifter) {
    // Bounce once per contact: a ball already showing a hit keeps its course.
    if (first.hitTimer == 0) first.vx = -first.vx, first.vy = -first.vy;
    if (second.hitTimer == 0) second.vx = -second.vx, second.vy = -second.vy;
    // Must follow both velocity tests, since ShowHit sets the timer they read.
    ShowHit(game, first);
    ShowHit(game, second);
  } else if (first.kind == Drifter && second.kind == Mine) {
    // The ball reappears at a random place with its old velocity, and no score is given.
    PlaceInArena(game, first);
    PushPosition(game, first);
  } else if (first.kind == Drifter && second.kind == Player) {
    Collect(game, a);
  } else if (first.kind == Drifter && second.kind == Bolt) {
    ShowHit(game, first);
    Kill(game, second);
  } else if (first.kind == Mine && second.kind == Mine) {
    first.vx = -first.vx, first.vy = -first.vy;
    second.vx = -second.vx, second.vy = -second.vy;
  } else if (first.kind == Mine && second.kind == Player) {
    KnockBack(game);
  } else if (first.kind == Mine && second.kind == Bolt) {
    Kill(game, second);
  }
}

// The frame.

void Bounce(int& p, int& v, int low, int high) {
  // Mirrors an overshoot back inside instead of stopping at the edge. With low 512, a ball at 513
  // moving by -3 reaches 510, is put at 1024 - 510 = 514 and now moves by 3. The speed must be
  // smaller than the field.
  p += v;
  if (p < low) p = 2 * low - p, v = -v;
  if (p > high) p = 2 * high - p, v = -v;
}

bool KeyHeld(const Game& game, Key key) {
  return Call(game.surface, game.members.keyTest, {key}).b();
}

void DropDead(Game& game) {
  // References are released before remove_if, which leaves unspecified values in the tail it cuts
  // off.
  for (Actor& actor : game.actors)
    if (actor.dead) host::Unlock(actor.sprite);
  game.actors.erase(
      std::remove_if(game.actors.begin(), game.actors.end(), [](const Actor& a) { return a.dead; }),
      game.actors.end());
}

void SteerPlayer(Game& game) {
  // Subtracting the two booleans gives -1, 0 or 1, and opposite keys cancel out.
  int dx = KeyHeld(game, Key::Right) - KeyHeld(game, Key::Left);
  int dy = KeyHeld(game, Key::Down) - KeyHeld(game, Key::Up);
  // Returning here keeps the last heading while the ship rests, so lastDx and lastDy are never
  // both 0 and a bolt always has a direction.
  if (dx == 0 && dy == 0) return;
  game.lastDx = dx, game.lastDy = dy;
  Actor& player = game.actors[game.player];
  player.x = std::clamp(player.x + kPlayerSpeed * dx, 0, kWorldWidth - player.size);
  player.y = std::clamp(player.y + kPlayerSpeed * dy, 0, kWorldHeight - player.size);
  PushPosition(game, player);
}

void MoveActors(Game& game) {
  for (Actor& actor : game.actors) {
    if (actor.kind == Drifter || actor.kind == Mine) {
      Bounce(actor.x, actor.vx, kArenaLeft, kArenaRight - actor.size);
      Bounce(actor.y, actor.vy, kArenaTop, kArenaBottom - actor.size);
      PushPosition(game, actor);
    } else if (actor.kind == Bolt && !actor.dead) {
      // The count drops before the move, so a life of 30 gives 29 moves, or 232 pixels along an
      // axis.
      if (--actor.life == 0) {
        Kill(game, actor);
        continue;
      }
      actor.x += actor.vx;
      actor.y += actor.vy;
      PushPosition(game, actor);
    }
  }
}

void FireBolt(Game& game) {
  if (game.frame % 6 != 0 || !KeyHeld(game, Key::Space)) return;
  const Actor& player = game.actors[game.player];
  // The offset of 8 centres the 8 pixel bolt in the 24 pixel ship. The position is passed by
  // value; the player reference may be invalid once this call returns.
  int b = AddActor(game, Bolt, BoltPicture, player.x + 8, player.y + 8, 8);
  Actor& bolt = game.actors[b];
  bolt.vx = kBoltSpeed * game.lastDx;
  bolt.vy = kBoltSpeed * game.lastDy;
  bolt.life = kBoltLife;
  Set(bolt.sprite, game.members.group, kShipGroup);
  Set(bolt.sprite, game.members.priority, kBoltPriority);
}

// Every few frames one ball rises above all the others.
void RaisePriority(Game& game) {
  if (game.frame % 5 != 0) return;
  // 37 and 112 share no factor, so 112 turns reach each drifter once before any repeats: 0, 37,
  // 74, 111, 36 and so on.
  const Actor& actor = game.actors[(game.frame / 5 * 37) % kDrifters];
  Set(actor.sprite, game.members.priority, ++game.topPriority);
}

void FollowPlayer(Game& game) {
  const Actor& player = game.actors[game.player];
  // The ship's place in the view. At scroll 768 a ship at x 1100 stands at 332; its right edge,
  // 356, is 4 past the limit of 352, so the view moves by 4.
  int sx = player.x - game.scrollX, sy = player.y - game.scrollY;
  int dx = 0, dy = 0;
  if (sx < kMarginX) dx = sx - kMarginX;
  if (sx + player.size > kViewWidth - kMarginX) dx = sx + player.size - (kViewWidth - kMarginX);
  if (sy < kMarginY) dy = sy - kMarginY;
  if (sy + player.size > kViewHeight - kMarginY) dy = sy + player.size - (kViewHeight - kMarginY);
  if (dx == 0 && dy == 0) return;
  // Scroll takes a distance, not a position, so the mirror below must be moved by the same
  // amounts. Nothing holds the view at the world's edge, and water shows beyond it.
  Call(game.surface, game.members.scroll, {dx, dy});
  game.scrollX += dx;
  game.scrollY += dy;
}

void MarkTrail(Game& game) {
  const Actor& player = game.actors[game.player];
  int column = (player.x + player.size / 2) / kTile, row = (player.y + player.size / 2) / kTile;
  if (!InWorld(column, row) || game.visited[row * kWorldColumns + column]) return;
  // Set before the tile is painted again, because PaintTile reads this flag to draw the mark.
  game.visited[row * kWorldColumns + column] = 1;
  Call(game.surface, game.members.paintTile, {column, row});
}

// What stays in place on the screen however the view scrolls.
void PlaceGems(Game& game) {
  // Gems never die and keep their order in the list, so this index matches the slot Collect gave
  // them.
  int index = 0;
  for (Actor& actor : game.actors)
    if (actor.kind == Gem) PlaceGem(game, actor, index++);
  PlaceScore(game);
}

void CoolDown(Game& game) {
  for (Actor& actor : game.actors)
    if (actor.hitTimer > 0 && --actor.hitTimer == 0)
      Set(actor.sprite, game.members.image, game.pictures[actor.picture]);
}

// The order of steps matters. Dead actors go first, before any loop or index is used; the view
// follows after the ship has moved; gems and score are placed once the scroll is final. Bolts are
// fired after the moves, so a new one spends its first frame on the ship.
void NextFrame(Game& game) {
  if (game.frameStart) game.frameStart(game.frame);
  DropDead(game);
  SteerPlayer(game);
  MoveActors(game);
  FireBolt(game);
  RaisePriority(game);
  FollowPlayer(game);
  MarkTrail(game);
  PlaceGems(game);
  CoolDown(game);
  game.frame++;
  // With frames set to 300, the call that raises the count from 299 to 300 is the last. Zero means
  // no limit.
  bool last = game.options.frames > 0 && game.frame >= game.options.frames;
  if (last || KeyHeld(game, Key::Escape))
    Call(game.surface, game.members.stop);
  else if (game.options.scripted)
    host::PressKeys(KeysAt(game.frame));
}

Members FindMembers() {
  Members m;
  m.x = host::FindProperty("Sprite", "X");
  m.y = host::FindProperty("Sprite", "Y");
  m.screenX = host::FindProperty("Sprite", "ScreenX");
  m.screenY = host::FindProperty("Sprite", "ScreenY");
  m.priority = host::FindProperty("Sprite", "Priority");
  m.group = host::FindProperty("Sprite", "Group");
  m.image = host::FindProperty("Sprite", "Image");
  m.close = host::FindMethod("Sprite", "Close");
  m.newSprite = host::FindMethod("SpriteSurface", "NewSprite");
  m.keyTest = host::FindMethod("SpriteSurface", "KeyTest");
  m.scroll = host::FindMethod("SpriteSurface", "Scroll");
  m.paintTile = host::FindMethod("SpriteSurface", "PaintTile");
  m.stop = host::FindMethod("SpriteSurface", "Stop");
  return m;
}

// The demo as the runner plays it: one game per process.
Game sGame;

void SetUpDemo(host::Game& runner) {
  Options options;
  options.frames = runner.options.frames;
  if (runner.options.depth > 0) options.depth = runner.options.depth;
  if (runner.options.frameSpeed >= 0) options.frameSpeed = runner.options.frameSpeed;
  options.scripted = !runner.options.player;
  // Starts from a fresh Game, as scores and actors of an earlier run would carry over. It lives
  // outside the function because the handlers and the lambdas below use it after the return.
  sGame = Game();
  StartGame(sGame, options);
  runner.window = sGame.window;
  runner.surface = sGame.surface;
  runner.summary = [] {
    return std::vector<std::string>{"collisions raised: " + std::to_string(sGame.collisions),
                                    "balls collected: " + std::to_string(sGame.score)};
  };
  runner.end = [] { EndGame(sGame); };
}

const bool registered = host::RegisterGame("demo", &SetUpDemo);

}  // namespace

// Each segment lasts until just before its end, and the timeline repeats after 300 frames: frame
// 320 becomes 20, past the first end of 15 and below 70, so Right is held.
std::vector<Key> KeysAt(int frame) {
  struct Segment {
    int end;
    std::vector<Key> keys;
  };
  static const std::vector<Segment> kTimeline = {
      {15, {}},
      {70, {Key::Right}},
      {100, {Key::Right, Key::Down, Key::Space}},
      {150, {Key::Down}},
      {175, {Key::Down, Key::Left, Key::Space}},
      {235, {Key::Left}},
      {260, {Key::Up, Key::Space}},
      {290, {Key::Up, Key::Right}},
      {300, {Key::Space}},
  };
  int t = frame % kTimeline.back().end;
  for (const Segment& segment : kTimeline)
    if (t < segment.end) return segment.keys;
  return {};
}

// The handlers capture game by reference, so it must stay at the same address until EndGame.
// Members and visited are filled before the window opens, since painting and frames depend on
// them. Sprites come last, when the collision handler is already set.
void StartGame(Game& game, const Options& options) {
  game.options = options;
  game.members = FindMembers();
  game.visited.assign(kWorldColumns * kWorldRows, 0);
  game.window = host::NewWindow(kWindowWidth, kWindowHeight);
  game.surface =
      host::AddControl(game.window, "SpriteSurface", kViewLeft, kViewTop, kViewWidth, kViewHeight);
  Set(game.surface, "Depth", options.depth);
  Set(game.surface, "FrameSpeed", options.frameSpeed);
  Set(game.surface, "ClickToStop", Value::Bool(false));
  MakePictures(game);
  Set(game.surface, "Backdrop", game.pictures[BackdropPicture]);
  // Start with the player's tile in the middle of the view.
  game.scrollX = 768;
  game.scrollY = 576;
  Set(game.surface, "ScrollX", game.scrollX);
  Set(game.surface, "ScrollY", game.scrollY);
  host::OnPaintTile(game.surface, [&game](HostObject g, int column, int row) {
    PaintTile(game, g, column, row);
  });
  host::OnNextFrame(game.surface, [&game] { NextFrame(game); });
  host::OnCollision(game.surface, [&game](HostObject s1, HostObject s2) { Collide(game, s1, s2); });
  host::OpenWindow(game.window);
  MakeSprites(game);
}

void RunGame(Game& game) {
  // NextFrame presses the keys for the frame after it, so those of the first frame must be pressed
  // here. They are released again when Run returns.
  if (game.options.scripted) host::PressKeys(KeysAt(game.frame));
  Call(game.surface, "Run");
  if (game.options.scripted) host::PressKeys({});
}

// The window closes before anything its handlers use is released. DropDead takes the dead actors
// and the loop the living ones, so each sprite reference is released once.
void EndGame(Game& game) {
  host::CloseWindow(game.window);
  DropDead(game);
  for (Actor& actor : game.actors) host::Unlock(actor.sprite);
  game.actors.clear();
  host::Unlock(game.scoreSprite);
  host::Unlock(game.scorePicture);
  game.scoreSprite = game.scorePicture = nullptr;
  for (HostObject picture : game.pictures) host::Unlock(picture);
  game.pictures.clear();
  host::Unlock(game.window);
  game.window = game.surface = nullptr;
}

}  // namespace demo
