// Small games for the runner's tests, one file as any game is: a red square
// gliding right over a blue-grey backdrop through the first cell of a
// two-cell view, the same with a script's mistakes in it, the same with a
// Collision handler set after the window opened, and one that stops itself
// at a FrameSpeed whose period wraps the 32-bit tick count.
#include <string>
#include <vector>

#include "host/game.h"
#include "host/host.h"

namespace {

struct Glider {
  HostObject sprite = nullptr;
  int x = 10;
  int frame = 0;
  bool misspelt = false;
};
Glider sGlider;

void SetUpGlider(host::Game& game, bool misspelt) {
  sGlider = Glider();
  sGlider.misspelt = misspelt;
  game.window = host::NewWindow(272, 144);
  game.surface = host::AddControl(game.window, "SpriteSurface", 8, 8, 256, 128);
  host::Set(game.surface, "Depth", 32);
  host::Set(game.surface, "FrameSpeed", 0);
  host::Set(game.surface, "ClickToStop", host::Value::Bool(false));
  HostObject backdrop = host::NewPicture(64, 64);
  host::FillPicture(backdrop, 0, 0, 64, 64, 0x406080);
  host::Set(game.surface, "Backdrop", backdrop);
  host::Unlock(backdrop);  // the surface holds it
  host::OpenWindow(game.window);
  HostObject picture = host::NewPicture(16, 16);
  host::FillPicture(picture, 0, 0, 16, 16, 0xE02020);
  HostObject surface = game.surface;
  sGlider.sprite = host::Call(surface, "NewSprite", {picture, sGlider.x, 10}).o;
  host::OnNextFrame(surface, [surface, picture] {
    Glider& g = sGlider;
    g.frame++;
    g.x += 2;
    host::Set(g.sprite, "X", g.x);
    if (g.misspelt && g.frame >= 3) host::Set(g.sprite, "Xpos", g.x);
    if (g.misspelt && g.frame == 5) host::Call(g.sprite, "Clsoe");
    if (g.misspelt && g.frame >= 7) {
      // A sprite of its own each frame, used once freed.
      HostObject late = host::Call(surface, "NewSprite", {picture, 0, 0}).o;
      host::Call(late, "Close");
      host::Unlock(late);
      host::Set(late, "X", 1);
    }
  });
}

void SetUpMover(host::Game& game) { SetUpGlider(game, false); }
void SetUpMisspelt(host::Game& game) { SetUpGlider(game, true); }
void SetUpLate(host::Game& game) {
  SetUpGlider(game, false);
  host::OnCollision(game.surface, [](HostObject, HostObject) {});
}

// Six frames at FrameSpeed -1, whose period wraps to 16 ms before the
// present: each pass of the run loop is a frame. It reports the tick count
// between its frames, which on a virtual clock is the same on every run.
std::string sTicks;
DWORD sLastTick = 0;
int sStopperFrames = 0;

void SetUpStopper(host::Game& game) {
  SetUpGlider(game, false);
  host::Set(game.surface, "FrameSpeed", -1);
  sTicks.clear();
  sStopperFrames = 0;
  HostObject surface = game.surface;
  host::OnNextFrame(surface, [surface] {
    const DWORD now = GetTickCount();
    if (sStopperFrames > 0) sTicks += " " + std::to_string(now - sLastTick);
    sLastTick = now;
    if (++sStopperFrames == 6) host::Call(surface, "Stop");
  });
  game.summary = [] { return std::vector<std::string>{"ticks between frames:" + sTicks}; };
}

const bool registered =
    host::RegisterGame("mover", &SetUpMover) && host::RegisterGame("misspelt", &SetUpMisspelt) &&
    host::RegisterGame("late", &SetUpLate) && host::RegisterGame("stopper", &SetUpStopper);

}  // namespace
