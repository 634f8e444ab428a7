// Loading a script and playing it as a game of the host.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "basic/basic.h"
#include "basic/internal.h"
#include "basic/machine.h"

namespace basic {

namespace {

// The scripts alive, for CurrentLocation.
std::vector<const Script*>& Scripts() {
  // Built on the first call, so a Script constructed during static initialisation would still find
  // the list ready.
  static std::vector<const Script*> scripts;
  return scripts;
}

}  // namespace

// The machine is built from *program_, so the class must declare program_ before machine_: members
// are initialised in declaration order, whatever the order written here. Until OnError or OnPrint
// replaces them, errors go to stderr and printed text to stdout. The list keeps the raw address,
// so the object has to stay where it was constructed.
Script::Script(std::unique_ptr<Program> program)
    : program_(std::move(program)), machine_(std::make_unique<Machine>(*program_)) {
  machine_->SetErrorHandler(
      [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  machine_->SetPrintHandler([](const std::string& text) { std::printf("%s\n", text.c_str()); });
  Scripts().push_back(this);
}

// End comes first because it still needs the machine, which the event handlers also reach through
// a raw pointer. The erase relies on the constructor having added this script to the list.
Script::~Script() {
  End();
  Scripts().erase(std::find(Scripts().begin(), Scripts().end(), this));
}

void Script::OnError(std::function<void(const std::string&)> handler) {
  machine_->SetErrorHandler(std::move(handler));
}
void Script::OnPrint(std::function<void(const std::string&)> handler) {
  machine_->SetPrintHandler(std::move(handler));
}
void Script::SetBudget(int64_t steps) { machine_->SetBudget(steps); }
int Script::RuntimeErrors() const { return machine_->Errors(); }
std::string Script::Where() const { return machine_->Where(); }

// False can mean no window was declared, the host made none, or there is no SpriteSurface. In the
// last case the script has already run, the window is open and game is filled in, so End still has
// work to do.
bool Script::Start(host::Game& game) {
  const Program& p = *program_;
  if (!p.hasWindow) return false;
  machine_->SetPlayer(game.options.player);
  window_ = host::NewWindow(p.windowWidth, p.windowHeight);
  if (!window_) return false;  // the host said why
  HostObject surface = nullptr;
  std::vector<HostObject> controls;
  for (const ControlInfo& c : p.controls) {
    HostObject control =
        host::AddControl(window_, c.className, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
    // Controls go into their globals before any script code runs, so moduleInit can already use
    // them.
    machine_->SetGlobalObject(c.global, control);
    controls.push_back(control);
    // The first SpriteSurface declared becomes the game's surface; later ones are only controls.
    if (!surface && c.className == "SpriteSurface") surface = control;
  }
  // Handlers exist before the window opens, as the host binds them by name.
  Machine* m = machine_.get();
  for (const HandlerInfo& h : p.handlers) {
    // h.control indexes p.controls, and the loop above pushed one entry for each of those in the
    // same order, so it fits this vector too.
    HostObject control = controls[h.control];
    // Copied to a local so that the handlers capture the function's index by value and keep no
    // reference to h.
    int fn = h.function;
    if (h.event == "nextframe") {
      host::OnNextFrame(control, [m, fn] { m->Invoke(fn); });
    } else if (h.event == "painttile") {
      host::OnPaintTile(control, [m, fn](HostObject g, int column, int row) {
        host::Value args[3] = {host::Value(g), host::Value(column), host::Value(row)};
        m->Invoke(fn, args, 3);
      });
    } else {
      // Any event name other than "nextframe" and "painttile" is bound as a collision.
      host::OnCollision(control, [m, fn](HostObject s1, HostObject s2) {
        host::Value args[2] = {host::Value(s1), host::Value(s2)};
        m->Invoke(fn, args, 2);
      });
    }
  }
  // Module code runs with globals and handlers in place but before the window opens; mainOpen runs
  // after. A negative index means there is no such function.
  machine_->Invoke(p.moduleInit);
  host::OpenWindow(window_);
  if (p.mainOpen >= 0) machine_->Invoke(p.mainOpen);
  game.window = window_;
  game.surface = surface;
  // These callbacks hold this, so the script must outlive their use by the game.
  game.end = [this] { End(); };
  if (p.summary >= 0) game.summary = [this] { return Summary(); };
  return surface != nullptr;
}

void Script::End() {
  // The null window_ marks a script that was not started or has already ended, so the destructor
  // can call End again after game.end did.
  if (!window_) return;
  host::CloseWindow(window_);
  host::Unlock(window_);
  window_ = nullptr;
  machine_->ReleaseGlobals();
  machine_->ReleaseKeys();
}

std::vector<std::string> Script::Summary() {
  std::vector<std::string> lines;
  // Start installs the callback only when a summary exists; this check covers direct calls.
  if (program_->summary < 0) return lines;
  std::stringstream text(machine_->InvokeString(program_->summary));
  // A final newline adds no empty line: "a\nb\n" gives "a" and "b", and an empty string gives no
  // lines.
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// Each stage reports into the same diagnostics, and any error there makes the result null. errors
// is overwritten in either case, from whatever text the diagnostics hold.
std::unique_ptr<Script> LoadText(const std::string& source, const std::string& fileName,
                                 const std::string& folder, std::string& errors) {
  Diagnostics diagnostics(fileName, source);
  std::vector<Token> tokens = Lex(source, diagnostics);
  Module module;
  Parse(tokens, module, diagnostics);
  std::unique_ptr<Program> program;
  // Names are resolved only in a tree without syntax errors.
  if (diagnostics.Count() == 0) program = Compile(module, diagnostics);
  // Checked only when nothing else failed. A missing declaration has no place in the source, so it
  // is reported at 1, 1.
  if (diagnostics.Count() == 0 && program && !program->hasWindow)
    diagnostics.Error({1, 1},
                      "the script declares no Window (Window Main 640, 480 ... End Window)");
  errors = diagnostics.Text();
  if (diagnostics.Count() > 0) return nullptr;
  program->file = fileName;
  program->folder = folder;
  return std::make_unique<Script>(std::move(program));
}

std::unique_ptr<Script> LoadFile(const std::string& path, std::string& errors) {
  // Binary mode hands the lexer the file's bytes without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors = path + ": cannot read the file\n";
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Either separator counts: "games/a.bas" gives folder "games" and name "a.bas", while a bare
  // "a.bas" gets folder ".".
  size_t slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return LoadText(text.str(), name, folder, errors);
}

// Scripts are asked in the order they were constructed, and the first with a non-empty location
// answers.
std::string CurrentLocation() {
  for (const Script* s : Scripts()) {
    std::string where = s->Where();
    if (!where.empty()) return where;
  }
  return "";
}

}  // namespace basic
