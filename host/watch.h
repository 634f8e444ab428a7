// What a runner sees of a game at play besides the script API: the frames
// the module runs, every copy it makes onto a window, and script errors as
// they happen. One set of watchers per host; Reset drops them.
#pragma once

#include <functional>
#include <string>

#include "host/host.h"

namespace host {

// A BitBlt or SetDIBitsToDevice the module made into a window's framebuffer
// (the graphics of a control), in window coordinates, as the call asked for
// it. The host's own drawing is not counted. Seen for a module loaded by
// LoadModule or started by StartModule: on Windows the host points the
// module's imports of both at its own, natively the stand-in reports every
// copy.
struct ScreenCopy {
  HostObject window;
  int x, y, width, height;
};

// A contract breach recorded while the host checked a script's call: the
// call ("Get", "Set", "Call", "NewInstance", "AddControl", "Lock",
// "Unlock", "OnNextFrame", "OnPaintTile", "OnCollision"), the class and
// member it named (empty when it named none), the ledger's text and where
// the call was made. Breaches of the module are not script errors; they
// stay in the ledger only.
struct ScriptError {
  std::string operation;
  std::string className;
  std::string member;
  std::string text;
  std::string file;        // where the script made the call, as the call gave it
  int line = 0;            // 0 when unknown
  std::string suggestion;  // a member of the class named nearly so, or empty
};

struct Watchers {
  // The module raised NextFrame on a control (the frame step has begun), and
  // the script's handler, if any, has returned. While either is set the host
  // answers NextFrame on every control, handled by the script or not.
  std::function<void(HostObject control)> frameBegins;
  std::function<void(HostObject control)> frameScriptDone;
  std::function<void(const ScreenCopy& copy)> screenCopy;  // after the copy is done
  std::function<void(const ScriptError& error)> scriptError;
  // A mistake that breaks no contract but makes a quietly wrong game (a
  // handler set too late, a window never opened), as host::Warnings() keeps
  // it.
  std::function<void(const std::string& warning)> warning;
};
void Watch(const Watchers& watchers);

}  // namespace host
