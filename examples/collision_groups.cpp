// Collision groups, positive and negative. Four lanes, two balls in each,
// rolling towards each other and back between the walls:
//   lane 1, groups 1 and 1 (blue, blue):     one positive group: never collide;
//   lane 2, groups 1 and 2 (blue, red):      different groups: collide, bounce;
//   lane 3, groups -1 and -1 (purple):       a negative group collides with itself;
//   lane 4, groups 0 and 2 (grey, red):      group 0 takes no part.
// On the right three balls of groups 3, 4 and 5 lie on one another and touch
// in every frame. Their Collision events come in a fixed order: the ball
// that joined the tests last is tested first, and it is always s1. They were
// given their groups in the order a, b, c, so each frame raises (c, b),
// (c, a), (b, a). The Collision handler is set before the window opens, and
// the balls are made after: a surface only tests sprites from then on.
//
//   ./scripts/demo.sh --game collision_groups
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/game.h"

namespace {

constexpr int kViewWidth = 384, kViewHeight = 256, kBorder = 16;
constexpr int kBall = 28;
constexpr int kLeftWall = 8, kRightWall = 268;  // the lanes end where the pile begins
constexpr int kFlashFrames = 6;

struct Ball {
  std::string name;
  HostObject sprite;
  HostObject picture;
  int x, vx;      // vx 0: a ball of the pile
  int flash = 0;  // frames left showing the hit picture
};

struct Lanes {
  std::vector<Ball> balls;
  HostObject hit = nullptr;                   // the picture of a ball just hit
  std::map<std::string, int> events;          // "s1 s2" and how often it came
  std::vector<std::string> firstFrameOfPile;  // the pile's events in the first frame
  int frame = 0;
  int closestInLane1 = 1000, closestInLane4 = 1000;  // the balls passed through each other
};
Lanes sLanes;

const std::string& NameOf(HostObject sprite) {
  static const std::string unknown = "?";
  for (const Ball& b : sLanes.balls)
    if (b.sprite == sprite) return b.name;
  return unknown;
}

// Rolling balls that meet bounce back once and flash; the pile lies still.
void Collision(HostObject s1, HostObject s2) {
  Lanes& l = sLanes;
  const std::string pair = NameOf(s1) + " " + NameOf(s2);
  l.events[pair]++;
  // Collisions come after the frame's NextFrame, which counted it already.
  if (l.frame == 1 && pair.find("lane") == std::string::npos) l.firstFrameOfPile.push_back(pair);
  for (Ball& b : l.balls) {
    if ((b.sprite != s1 && b.sprite != s2) || b.vx == 0) continue;
    if (b.flash == 0) {
      b.vx = -b.vx;
      host::Set(b.sprite, "Image", l.hit);
    }
    b.flash = kFlashFrames;
  }
}

void NextFrame() {
  Lanes& l = sLanes;
  for (Ball& b : l.balls) {
    if (b.flash > 0 && --b.flash == 0) host::Set(b.sprite, "Image", b.picture);
    if (b.vx == 0) continue;
    b.x += b.vx;
    if (b.x < kLeftWall || b.x > kRightWall - kBall) b.vx = -b.vx, b.x += 2 * b.vx;
    host::Set(b.sprite, "X", b.x);
  }
  l.closestInLane1 = std::min(l.closestInLane1, std::abs(l.balls[0].x - l.balls[1].x));
  l.closestInLane4 = std::min(l.closestInLane4, std::abs(l.balls[6].x - l.balls[7].x));
  l.frame++;
}

HostObject MakeBall(int size, uint32_t fill, uint32_t rim) {
  HostObject picture = host::NewPicture(size, size);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      int d = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size);
      if (d <= size * size)
        host::SetPicturePixel(picture, x, y, d > (size - 4) * (size - 4) ? rim : fill);
    }
  return picture;
}

void AddBall(HostObject surface, const std::string& name, HostObject picture, int x, int y, int vx,
             int group) {
  HostObject sprite = host::Call(surface, "NewSprite", {picture, x, y}).o;
  host::Set(sprite, "Group", group);  // joins the collision tests now
  host::Unlock(sprite);               // the surface holds it
  sLanes.balls.push_back({name, sprite, picture, x, vx});
}

void SetUp(host::Game& game) {
  sLanes = Lanes();
  game.window = host::NewWindow(kViewWidth + 2 * kBorder, kViewHeight + 2 * kBorder);
  game.surface =
      host::AddControl(game.window, "SpriteSurface", kBorder, kBorder, kViewWidth, kViewHeight);
  HostObject surface = game.surface;
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 2);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject floor = host::NewPicture(64, 64);
  host::FillPicture(floor, 0, 0, 64, 64, 0x1E2832);
  host::FillPicture(floor, 0, 63, 64, 1, 0x323C46);
  host::Set(surface, "Backdrop", floor);
  host::Unlock(floor);
  host::OnCollision(surface, Collision);
  host::OnNextFrame(surface, NextFrame);
  host::OpenWindow(game.window);

  // Pictures the game keeps until its end: balls change back to them.
  std::vector<HostObject> pictures = {
      MakeBall(kBall, 0x3264DC, 0x14288C), MakeBall(kBall, 0xDC3232, 0x8C1414),
      MakeBall(kBall, 0xA046C8, 0x5A1E78), MakeBall(kBall, 0x969696, 0x505050)};
  const HostObject blue = pictures[0], red = pictures[1], purple = pictures[2], grey = pictures[3];
  sLanes.hit = MakeBall(kBall, 0xFFF078, 0xFF8C00);
  pictures.push_back(sLanes.hit);
  struct Lane {
    HostObject left, right;
    int leftGroup, rightGroup;
  };
  const Lane lanes[] = {
      {blue, blue, 1, 1}, {blue, red, 1, 2}, {purple, purple, -1, -1}, {grey, red, 0, 2}};
  for (int k = 0; k < 4; k++) {
    const std::string lane = "lane" + std::to_string(k + 1);
    const int y = 24 + 56 * k;
    AddBall(surface, lane + "left", lanes[k].left, kLeftWall + 10, y, 3, lanes[k].leftGroup);
    AddBall(surface, lane + "right", lanes[k].right, kRightWall - kBall - 10, y, -3,
            lanes[k].rightGroup);
  }
  const char* pile[] = {"a", "b", "c"};
  for (int k = 0; k < 3; k++) {
    HostObject picture = MakeBall(40, 0x28B4A0 + 0x280000 * k, 0x146450);
    AddBall(surface, pile[k], picture, 290 + 16 * k, 96 + 12 * (k % 2), 0, 3 + k);
    pictures.push_back(picture);
  }

  game.summary = [] {
    const Lanes& l = sLanes;
    auto count = [&l](const std::string& pair) {
      auto it = l.events.find(pair);
      return std::to_string(it == l.events.end() ? 0 : it->second);
    };
    std::string pileOrder;
    for (const std::string& pair : l.firstFrameOfPile) pileOrder += " (" + pair + ")";
    int total = 0;
    for (const auto& [pair, n] : l.events) total += n;
    return std::vector<std::string>{"Collision events: " + std::to_string(total),
                                    "lane 1, groups 1 and 1: " + count("lane1right lane1left") +
                                        " (closest " + std::to_string(l.closestInLane1) + " px)",
                                    "lane 2, groups 1 and 2: " + count("lane2right lane2left"),
                                    "lane 3, groups -1 and -1: " + count("lane3right lane3left"),
                                    "lane 4, groups 0 and 2: " + count("lane4right lane4left") +
                                        " (closest " + std::to_string(l.closestInLane4) + " px)",
                                    "pile: (c b) " + count("c b") + ", (c a) " + count("c a") +
                                        ", (b a) " + count("b a") +
                                        "; the first frame:" + pileOrder};
  };
  game.end = [&game, pictures] {
    host::CloseWindow(game.window);
    host::Unlock(game.window);
    for (HostObject picture : pictures) host::Unlock(picture);
  };
}

const bool registered = host::RegisterGame("collision_groups", &SetUp);

}  // namespace
