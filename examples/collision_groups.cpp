// Collision groups, positive and negative. Four lanes, two balls in each,
// rolling towards each other and back between the walls:
//   lane 1, groups 1 and 1 (blue):    the same positive group, never collide;
//   lane 2, groups 1 and 2 (blue, red): different groups, collide and bounce;
//   lane 3, groups -1 and -1 (purple):  a negative group collides with itself;
//   lane 4, groups 0 and 2 (grey, red): group 0 takes no part.
// On the right, three balls of groups 3, 4 and 5 lie on one another and
// touch in every frame: their Collision events come in a fixed order, the
// ball that joined last first: (c, b), (c, a), (b, a). Every Collision is
// logged as "s1 s2" with the balls' names.
#include <memory>
#include <string>
#include <vector>

#include "examples/examples.h"

namespace examples {
namespace {

constexpr int kViewWidth = 384, kViewHeight = 256;
constexpr int kBall = 28;
constexpr int kLeftWall = 8, kRightWall = 268;  // the lanes end where the pile begins
constexpr int kFlashFrames = 6;

struct Ball {
  std::string name;
  HostObject sprite;
  int x, vx;
  int flash = 0;  // frames left showing the hit picture
  HostObject picture;
};

}  // namespace

void StartCollisionGroups(scenes::Scene& scene) {
  scenes::MakeWindow(scene, kViewWidth, kViewHeight);
  HostObject surface = scene.surface;
  host::Set(surface, "FrameSpeed", 2);
  HostObject floor = scenes::Box(scene, 64, 64, 0x1E2832);
  host::FillPicture(floor, 0, 63, 64, 1, 0x323C46);
  host::Set(surface, "Backdrop", floor);

  const uint32_t kGroupColours[][2] = {
      {0x3264DC, 0x14288C}, {0xDC3232, 0x8C1414}, {0xA046C8, 0x5A1E78}, {0x969696, 0x505050}};
  HostObject blue = scenes::Ball(scene, kBall, kGroupColours[0][0], kGroupColours[0][1]);
  HostObject red = scenes::Ball(scene, kBall, kGroupColours[1][0], kGroupColours[1][1]);
  HostObject purple = scenes::Ball(scene, kBall, kGroupColours[2][0], kGroupColours[2][1]);
  HostObject grey = scenes::Ball(scene, kBall, kGroupColours[3][0], kGroupColours[3][1]);
  HostObject hit = scenes::Ball(scene, kBall, 0xFFF078, 0xFF8C00);

  auto balls = std::make_shared<std::vector<Ball>>();
  auto nameOf = [balls](HostObject sprite) {
    for (const Ball& b : *balls)
      if (b.sprite == sprite) return b.name;
    return std::string("?");
  };
  // Rolling balls that meet bounce back once and flash; the pile lies still.
  host::OnCollision(surface, [&scene, balls, nameOf, hit](HostObject s1, HostObject s2) {
    scene.log.push_back(nameOf(s1) + " " + nameOf(s2));
    for (Ball& b : *balls) {
      if ((b.sprite != s1 && b.sprite != s2) || b.vx == 0) continue;
      if (b.flash == 0) {
        b.vx = -b.vx;
        host::Set(b.sprite, "Image", hit);
      }
      b.flash = kFlashFrames;
    }
  });
  // A surface looks for collisions only if the script handles them when it
  // opens, and only sprites put on it after that join the tests.
  scenes::Open(scene);

  struct Lane {
    HostObject left, right;
    int leftGroup, rightGroup;
  };
  const Lane lanes[] = {
      {blue, blue, 1, 1}, {blue, red, 1, 2}, {purple, purple, -1, -1}, {grey, red, 0, 2}};
  for (int lane = 0; lane < 4; lane++) {
    const int y = 24 + 56 * lane;
    const std::string n = std::to_string(lane + 1);
    for (int side = 0; side < 2; side++) {
      HostObject picture = side ? lanes[lane].right : lanes[lane].left;
      int x = side ? kRightWall - kBall - 10 : kLeftWall + 10;
      HostObject sprite = scenes::Keep(scene, host::Call(surface, "NewSprite", {picture, x, y}).o);
      host::Set(sprite, "Group", side ? lanes[lane].rightGroup : lanes[lane].leftGroup);
      Ball ball = {"lane" + n + (side ? "right" : "left"), sprite, x, side ? -3 : 3, 0, picture};
      balls->push_back(ball);
      scene.named[ball.name] = sprite;
    }
  }
  // The pile: joined in the order a, b, c.
  const char* pileNames[] = {"a", "b", "c"};
  for (int k = 0; k < 3; k++) {
    HostObject picture = scenes::Ball(scene, 40, 0x28B4A0 + 0x280000 * k, 0x146450);
    HostObject sprite = scenes::Keep(
        scene, host::Call(surface, "NewSprite", {picture, 290 + 16 * k, 96 + 12 * (k % 2)}).o);
    host::Set(sprite, "Group", 3 + k);
    scene.named[pileNames[k]] = sprite;
    balls->push_back({pileNames[k], sprite, 290 + 16 * k, 0, 0, picture});
  }

  scenes::OnFrame(scene, [balls](int) {
    for (Ball& b : *balls) {
      if (b.flash > 0 && --b.flash == 0) host::Set(b.sprite, "Image", b.picture);
      if (b.vx == 0) continue;
      b.x += b.vx;
      if (b.x < kLeftWall || b.x > kRightWall - kBall) b.vx = -b.vx, b.x += 2 * b.vx;
      host::Set(b.sprite, "X", b.x);
    }
  });
}

}  // namespace examples
