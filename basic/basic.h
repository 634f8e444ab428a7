// Scripts in the host's BASIC dialect (docs/basic.md): loaded once into
// resolved code, then played as a game of the host (host/game.h) through the
// host's script API only.
//
//   std::string errors;
//   std::unique_ptr<basic::Script> script = basic::LoadFile("game.bas", errors);
//   if (!script) std::fputs(errors.c_str(), stderr);  // file:line:column: message, line, caret
//   else script->Start(game);                        // window, controls, handlers, Main_Open
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/game.h"

namespace basic {

struct Program;
class Machine;

class Script {
 public:
  Script(std::unique_ptr<Program> program);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Run-time errors: each as "file:line: run-time error: message (in Sub,
  // called from Sub at line n)". Without a handler they go to stderr.
  void OnError(std::function<void(const std::string&)> handler);
  // The lines of Print; without a handler they go to stdout.
  void OnPrint(std::function<void(const std::string&)> handler);
  // Backward jumps and calls the script may still make; unlimited unless set.
  void SetBudget(int64_t steps);

  // Makes the declared window and its controls, binds the handlers, gives
  // the module variables their values, opens the window and runs
  // <window>_Open. The game's surface is the first SpriteSurface control.
  // False when the script declares no SpriteSurface control, or the host
  // could not make the window (its script error says why).
  bool Start(host::Game& game);
  // Closes the window and drops every reference the script holds.
  void End();
  // The lines of Function Summary() As String, split at Chr(10).
  std::vector<std::string> Summary();

  int RuntimeErrors() const;
  // Where the script runs now ("file:line (in Sub ...)"); empty when idle.
  std::string Where() const;

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<Machine> machine_;
  HostObject window_ = nullptr;
};

// Loads a script; null when it has errors, all of them in errors. The host
// must have the plug-in's classes registered: members and events are
// resolved against them. folder is where LoadPicture looks.
std::unique_ptr<Script> LoadText(const std::string& source, const std::string& fileName,
                                 const std::string& folder, std::string& errors);
std::unique_ptr<Script> LoadFile(const std::string& path, std::string& errors);

// Where the running script is, if one runs: for messages about the
// host's errors that a script call caused. Empty when none runs.
std::string CurrentLocation();

}  // namespace basic
