// The games linked into the program, by name.
#include "host/game.h"

#include <utility>

#include "host/internal.h"

namespace host {

namespace {

// Filled by static initialisers, so made on first use.
std::vector<std::pair<std::string, GameSetUp>>& Registered() {
  // Never deleted, so the list can still be read while other static objects are being destroyed at
  // exit.
  static auto* games = new std::vector<std::pair<std::string, GameSetUp>>;
  return *games;
}

std::vector<std::string>& Refused() {
  static auto* refused = new std::vector<std::string>;
  return *refused;
}

}  // namespace

// A null setup function is turned down without an entry in Refused(), unlike a duplicate name.
bool RegisterGame(const std::string& name, GameSetUp setUp) {
  if (!setUp) return false;
  for (const auto& game : Registered()) {
    if (SameName(game.first, name)) {
      // Kept rather than printed, since registration normally runs before main; the runner reads
      // it later through RefusedGames. The first game keeps the name: after "Pong", a second
      // "pong" is refused and FindGame still gives the first.
      Refused().push_back("the game \"" + name + "\" is registered twice (also as \"" + game.first +
                          "\"): the second registration is refused");
      return false;
    }
  }
  Registered().emplace_back(name, setUp);
  return true;
}

std::vector<std::string> RefusedGames() { return Refused(); }

GameSetUp FindGame(const std::string& name) {
  for (const auto& game : Registered()) {
    if (SameName(game.first, name)) return game.second;
  }
  return nullptr;
}

std::vector<std::string> GameNames() {
  std::vector<std::string> names;
  for (const auto& game : Registered()) names.push_back(game.first);
  return names;
}

}  // namespace host
