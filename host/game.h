// A game in one file: a function that builds the game's window, its surface,
// pictures, sprites and event handlers, registered under a name. A runner
// (kxrun, or any program that kx_add_game makes) calls it, applies its
// command line, runs the surface and records what the window shows:
//
//   #include "host/game.h"
//   #include "host/keys.h"
//
//   static void SetUp(host::Game& game) {
//     game.window = host::NewWindow(320, 240);
//     game.surface = host::AddControl(game.window, "SpriteSurface", 0, 0, 320, 240);
//     host::OnNextFrame(game.surface, [] { /* move the sprites */ });
//     host::OpenWindow(game.window);
//   }
//   static const bool registered = host::RegisterGame("mygame", &SetUp);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/keys.h"

namespace host {

// What the runner's command line asks of a game.
struct GameOptions {
  int frames = 300;     // the runner stops the surface after these; 0: never
  int depth = 0;        // the surface's Depth; 0: the game's own
  int frameSpeed = -1;  // the surface's FrameSpeed; -1: the game's own
  // A player at the keyboard (the game plays in a window); otherwise the run
  // is headless and a game may press its own keys with PressKeys.
  bool player = false;
};

// An autopilot's hand on the keyboard: from now on exactly these keys are
// held, until the next call (PressKeys({}) lets every key go). Each goes
// down as the keyboard would press it, through a Windows virtual key that
// sets its code in the module's key map; a few keys set a second code (see
// host/keys.h). A run reads the keyboard once per frame, so a key must stay
// held until a frame has begun for KeyTest to see it.
void PressKeys(const std::vector<Key>& keys);

struct Game {
  GameOptions options;  // filled by the runner before the setup function runs

  // Set by the setup function: the window, opened, and the surface whose
  // Run plays the game and whose view the runner records.
  HostObject window = nullptr;
  HostObject surface = nullptr;

  // Optional. After the run, end drops the game's references; without it the
  // runner closes the window and drops the window's reference. summary gives
  // lines of the game's own for the runner's statistics.
  std::function<void()> end;
  std::function<std::vector<std::string>()> summary;
};

typedef void (*GameSetUp)(Game& game);

// Registers a game, normally from a static initialiser in its file; false
// when the name (in any case) is taken, which is an error that
// RefusedGames() tells and a runner reports before it plays.
bool RegisterGame(const std::string& name, GameSetUp setUp);
std::vector<std::string> RefusedGames();
GameSetUp FindGame(const std::string& name);  // any case; null when none
std::vector<std::string> GameNames();         // in registration order

}  // namespace host
