// The runner of games written against the host's script API; kx_add_game
// links it with a game's file into a program of the game's own, and kxrun
// holds every game of this repository. It loads the plug-in file, builds the
// game that --game names (by default its only game, or the demo), runs its surface
// headless, or in a window on the screen played from the keyboard, and
// reports what the frames cost: the wall time of each frame step and the
// cells and rectangles that the engine copied to the window, as the host saw
// the copies. It writes the last frame as a PNG and the run as
// a GIF (natively) or as a frames file that kxgif turns into the GIF
// (win32), prints each distinct script error when it happens and, on
// request, dumps every frame raw for comparing targets.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "host/clock.h"
#include "host/game.h"
#include "host/host.h"
#include "host/screen.h"
#include "host/watch.h"
#include "runner/image_files.h"
#include "runner/overlay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCell = 128;               // the engine's screen cells
constexpr size_t kDistinctErrors = 100;  // printed; the rest are counted

struct RunOptions {
  host::GameOptions game;
  std::string gameName;  // empty: the only game, or the demo
  std::string script;    // a script file to play instead of a game
  std::string outDir = "out";
  std::string frameDump;  // empty: none
  bool window = false;    // on the screen, keys from the keyboard, paced by the real clock
  int gif = -1;           // 1: write the GIF, 0: not, -1: unless in a window
  int gifFrames = 600;    // kept at most; a longer run is sampled evenly
  bool overlay = false;
  bool strict = false;
};

struct Run {
  RunOptions options;
  std::unique_ptr<basic::Script> script;
  host::Game game;
  int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  int windowWidth = 0, windowHeight = 0;
  int depth = 0, frameSpeed = 0;  // the surface's, once set up
  bool ended = false;             // the surface's Run has returned

  // The frame under way.
  int frame = 0;  // frames begun
  Clock::time_point frameStart, lastActivity;
  std::vector<host::ScreenCopy> copies;

  // What the frames cost.
  int framesDone = 0;
  double totalMs = 0, worstMs = 0;
  long long totalCells = 0, totalCopies = 0;
  int worstCells = 0, worstCopies = 0;

  int scriptErrors = 0;
  std::set<std::string> distinctErrors;

  RgbFrame shown;        // the view as last shown, the overlay drawn when asked
  OverlayFrame overlay;  // of the last frame done, for the window
  FILE* dump = nullptr;
#ifdef _WIN32
  FramesWriter gifFrames;
#else
  GifWriter gif;
#endif
  bool gifOpen = false;
  int gifStep = 1, gifKept = 0;
  int dumpError = 0, gifError = 0;  // errno of a failed write, or 0
};

// What the system said of the last call that failed; errno is cleared
// before each write, since not every failure sets it.
int FailureReason() { return errno ? errno : EIO; }

// The view's pixels out of a copy of the framebuffer, as R, G, B bytes.
void CropView(const Run& run, const std::vector<uint32_t>& pixels, RgbFrame& view) {
  view.resize(static_cast<size_t>(run.viewWidth) * run.viewHeight * 3);
  uint8_t* p = view.data();
  for (int y = 0; y < run.viewHeight; y++)
    for (int x = 0; x < run.viewWidth; x++, p += 3) {
      int wx = run.viewX + x, wy = run.viewY + y;
      bool inside = wx >= 0 && wy >= 0 && wx < run.windowWidth && wy < run.windowHeight;
      uint32_t rgb = inside ? pixels[static_cast<size_t>(wy) * run.windowWidth + wx] : 0;
      p[0] = rgb >> 16 & 255, p[1] = rgb >> 8 & 255, p[2] = rgb & 255;
    }
}

// The cells of the view that the frame's copies covered.
int CellsCopied(const Run& run) {
  const int columns = (run.viewWidth + kCell - 1) / kCell,
            rows = (run.viewHeight + kCell - 1) / kCell;
  std::vector<bool> covered(static_cast<size_t>(columns) * rows, false);
  for (const host::ScreenCopy& c : run.copies) {
    int x0 = std::max(c.x - run.viewX, 0), y0 = std::max(c.y - run.viewY, 0);
    int x1 = std::min(c.x + c.width - run.viewX, run.viewWidth);
    int y1 = std::min(c.y + c.height - run.viewY, run.viewHeight);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int r = y0 / kCell; r <= (y1 - 1) / kCell; r++)
      for (int col = x0 / kCell; col <= (x1 - 1) / kCell; col++) covered[r * columns + col] = true;
  }
  return static_cast<int>(std::count(covered.begin(), covered.end(), true));
}

// What the window shows now, with the overlay of the frame when asked:
// what the image files get.
void ShowFrame(Run& run, double frameMs) {
  std::vector<uint32_t> pixels = host::ReadFramebuffer(run.game.window);
  if (run.dump) {
    RgbFrame raw;
    CropView(run, pixels, raw);
    errno = 0;
    if (std::fwrite(raw.data(), 1, raw.size(), run.dump) != raw.size() && !run.dumpError)
      run.dumpError = FailureReason();
  }
  run.overlay = {run.viewX, run.viewY, run.viewWidth, run.viewHeight, run.copies, frameMs};
  if (run.options.overlay) DrawOverlay(pixels, run.windowWidth, run.windowHeight, run.overlay);
  CropView(run, pixels, run.shown);
}

void KeepForGif(Run& run) {
  if (!run.gifOpen || (run.framesDone - 1) % run.gifStep != 0 ||
      run.gifKept >= run.options.gifFrames)
    return;
  run.gifKept++;
  errno = 0;
#ifdef _WIN32
  const bool added = AddFrame(run.gifFrames, run.shown);
#else
  const bool added = AddGifFrame(run.gif, run.shown);
#endif
  if (!added && !run.gifError) run.gifError = FailureReason();
}

void EndFrame(Run& run) {
  double ms = std::chrono::duration<double, std::milli>(run.lastActivity - run.frameStart).count();
  int cells = CellsCopied(run), copies = static_cast<int>(run.copies.size());
  run.framesDone++;
  run.totalMs += ms, run.worstMs = std::max(run.worstMs, ms);
  run.totalCells += cells, run.worstCells = std::max(run.worstCells, cells);
  run.totalCopies += copies, run.worstCopies = std::max(run.worstCopies, copies);
  ShowFrame(run, ms);
  KeepForGif(run);
}

void BeginFrame(Run& run) {
  if (run.frame > 0) EndFrame(run);
  run.frame++;
  run.copies.clear();
  run.frameStart = run.lastActivity = Clock::now();
  // The frame step now under way is the last one.
  if (run.options.game.frames > 0 && run.frame == run.options.game.frames)
    host::Call(run.game.surface, "Stop");
}

// The text of an error without what differs between objects: their numbers,
// reference counts and addresses.
std::string ErrorKind(const std::string& text) {
  std::string kind;
  for (size_t i = 0; i < text.size(); i++) {
    kind += text[i];
    if (text[i] == '#') {
      while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) i++;
    } else if (text.compare(i, 2, " (") == 0 && text.find(" refs)", i) != std::string::npos) {
      size_t close = text.find(" refs)", i);
      if (text.find_first_not_of("0123456789", i + 2) == close) kind.pop_back(), i = close + 5;
    }
  }
  size_t unknown = kind.find("unknown object ");
  if (unknown != std::string::npos) {
    size_t from = unknown + 15, to = kind.find(' ', from);
    kind.erase(from, to == std::string::npos ? to : to - from);
  }
  return kind;
}

void ReportScriptError(Run& run, const host::ScriptError& error) {
  run.scriptErrors++;
  if (run.distinctErrors.size() >= kDistinctErrors) return;
  std::string key =
      error.operation + "|" + error.className + "|" + error.member + "|" + ErrorKind(error.text);
  if (!run.distinctErrors.insert(key).second) return;
  std::string where = run.ended       ? "after the run"
                      : run.frame > 0 ? "in frame " + std::to_string(run.frame)
                                      : "before the first frame";
  std::string named = error.className.empty() ? error.operation : error.className;
  if (!error.member.empty()) named += "." + error.member;
  std::fprintf(stderr, "kxrun: script error %s, %s: %s\n", where.c_str(), named.c_str(),
               error.text.c_str());
  // A host error of a script's call is placed in the script, not in the
  // interpreter's own source; the script's own errors name their place.
  const std::string script = error.operation == "script" ? "" : basic::CurrentLocation();
  std::string more = !script.empty()      ? "at " + script
                     : error.file.empty() ? ""
                                          : "at " + error.file + ":" + std::to_string(error.line);
  if (!error.suggestion.empty())
    more += (more.empty() ? "" : "; ") + std::string("did you mean `") + error.suggestion + "`?";
  if (!more.empty()) std::fprintf(stderr, "kxrun:   %s\n", more.c_str());
  if (run.distinctErrors.size() == kDistinctErrors)
    std::fprintf(stderr, "kxrun: further distinct script errors are only counted\n");
  if (run.options.strict) {
    std::fprintf(stderr, "kxrun: stopped at the first script error (--strict)\n");
    std::fflush(nullptr);
    std::exit(3);
  }
}

void Watch(Run& run) {
  host::Watchers watchers;
  watchers.frameBegins = [&run](HostObject control) {
    if (control == run.game.surface && !run.ended) BeginFrame(run);
  };
  watchers.frameScriptDone = [&run](HostObject control) {
    if (control == run.game.surface) run.lastActivity = Clock::now();
  };
  watchers.screenCopy = [&run](const host::ScreenCopy& copy) {
    if (copy.window != run.game.window || run.frame == 0 || run.ended) return;
    run.copies.push_back(copy);
    run.lastActivity = Clock::now();
  };
  watchers.scriptError = [&run](const host::ScriptError& error) { ReportScriptError(run, error); };
  watchers.warning = [](const std::string& warning) {
    std::fprintf(stderr, "kxrun: warning: %s\n", warning.c_str());
  };
  host::Watch(watchers);
}

// The longest FrameSpeed the runner accepts: ten seconds a frame. Past
// 21474 the run loop's 32-bit period wraps, and long before that nothing
// plays.
constexpr int kMaxFrameSpeed = 600;

// A whole number in decimal digits, an optional minus sign first, within
// [low, high]; otherwise false, with a message naming the option and the
// value in error.
bool ParseWhole(const std::string& option, const std::string& text, long long low, long long high,
                int& value, std::string& error) {
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos) {
    error = option + " \"" + text + "\": not a whole number";
    return false;
  }
  // Past 18 digits a number is out of any range here, and of long long's.
  const long long n = text.size() - sign > 18 ? high + 1 : std::stoll(text);
  if (n < low || n > high) {
    error = option + " " + text + ": out of range, " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  value = static_cast<int>(n);
  return true;
}

// False with the reason in error when the command line asks for something
// the runner cannot do.
bool ParseArguments(int argc, char** argv, RunOptions& options, std::string& error) {
  bool framesGiven = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool takesValue = a == "--game" || a == "--frames" || a == "--depth" || a == "--speed" ||
                            a == "--out" || a == "--frame-dump" || a == "--gif-frames" ||
                            a == "--script";
    if (takesValue && i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
    const std::string value = takesValue ? argv[++i] : "";
    bool ok = true;
    if (a == "--game")
      options.gameName = value;
    else if (a == "--frames")
      ok = ParseWhole(a, value, 0, INT32_MAX, options.game.frames, error), framesGiven = true;
    else if (a == "--window")
      options.window = true;
    else if (a == "--depth")
      ok = ParseWhole(a, value, 1, 32, options.game.depth, error);
    else if (a == "--speed")
      ok = ParseWhole(a, value, 0, kMaxFrameSpeed, options.game.frameSpeed, error);
    else if (a == "--out")
      options.outDir = value;
    else if (a == "--frame-dump")
      options.frameDump = value;
    else if (a == "--gif")
      options.gif = 1;
    else if (a == "--no-gif")
      options.gif = 0;
    else if (a == "--gif-frames")
      ok = ParseWhole(a, value, 1, INT32_MAX, options.gifFrames, error);
    else if (a == "--overlay")
      options.overlay = true;
    else if (a == "--strict")
      options.strict = true;
    else if (a == "--script")
      options.script = value;
    else if (a.size() > 4 && a.compare(a.size() - 4, 4, ".bas") == 0)
      options.script = a;
    else
      error = "unknown option " + a, ok = false;
    if (!ok) return false;
  }
  // A game in a window plays until it ends or its window closes, and may go
  // on for hours: no GIF of it unless asked.
  if (options.gif < 0) options.gif = !options.window;
  options.game.player = options.window;
  if (options.window && !framesGiven) options.game.frames = 0;
  return true;
}

// A script: its load-time errors end the run before anything plays; its
// run-time errors count as script errors.
bool SetUpScript(Run& run) {
  std::string errors;
  run.script = basic::LoadFile(run.options.script, errors);
  if (!run.script) {
    std::fputs(errors.c_str(), stderr);
    return false;
  }
  run.script->OnError([&run](const std::string& text) {
    host::ScriptError error;
    error.operation = "script";
    error.text = text;
    ReportScriptError(run, error);
  });
  run.game.options = run.options.game;
  if (!run.script->Start(run.game)) {
    std::fprintf(stderr, "kxrun: the script %s made no window with a SpriteSurface\n",
                 run.options.script.c_str());
    return false;
  }
  return true;
}

bool SetUpGame(Run& run) {
  // Without --game a program of one game plays it, and kxrun the demo: the
  // order in which games register differs between toolchains.
  std::vector<std::string> names = host::GameNames();
  std::string name = run.options.gameName;
  if (name.empty()) name = names.size() == 1 ? names.front() : "demo";
  if (!run.options.script.empty()) {
    name = std::filesystem::path(run.options.script).filename().string();
    if (!SetUpScript(run)) return false;
  } else if (host::GameSetUp setUp = host::FindGame(name)) {
    run.game.options = run.options.game;
    setUp(run.game);
  } else {
    std::string known;
    for (const std::string& n : names) known += " " + n;
    std::fprintf(stderr, "kxrun: no game named \"%s\"; the games here:%s\n", name.c_str(),
                 known.c_str());
    return false;
  }
  if (!host::IsAlive(run.game.window) || !host::IsAlive(run.game.surface)) {
    std::fprintf(stderr, "kxrun: the game \"%s\" made no window and surface\n", name.c_str());
    return false;
  }
  // What the game did not apply itself.
  const host::GameOptions& asked = run.options.game;
  if (asked.depth > 0 && host::Get(run.game.surface, "Depth").i != asked.depth)
    host::Set(run.game.surface, "Depth", asked.depth);
  if (asked.frameSpeed >= 0 && host::Get(run.game.surface, "FrameSpeed").i != asked.frameSpeed)
    host::Set(run.game.surface, "FrameSpeed", asked.frameSpeed);
  HostRect view = host::ControlBounds(run.game.surface);
  run.viewX = view.left, run.viewY = view.top;
  run.viewWidth = view.right - view.left, run.viewHeight = view.bottom - view.top;
  run.windowWidth = host::FramebufferWidth(run.game.window);
  run.windowHeight = host::FramebufferHeight(run.game.window);
  run.depth = host::Get(run.game.surface, "Depth").i;
  run.frameSpeed = host::Get(run.game.surface, "FrameSpeed").i;
  std::printf("game: %s\n", name.c_str());
  if (run.viewWidth <= 0 || run.viewHeight <= 0) return false;
  if (!run.options.window) return true;
  std::string error;
  if (!host::ShowOnScreen(run.game.window, "KXSpriteSurface600 " + name, error)) {
    std::fprintf(stderr, "kxrun: cannot open a window: %s\n", error.c_str());
    return false;
  }
  // The window shows the overlay of the last frame done over what the
  // engine has copied since.
  if (run.options.overlay) {
    host::DrawOnScreen(run.game.window, [&run](std::vector<uint32_t>& pixels, int w, int h) {
      DrawOverlay(pixels, w, h, run.overlay);
    });
  }
  return true;
}

// A file that could not be written, with the system's reason.
void ReportWriteError(const std::string& path, int error) {
  std::fprintf(stderr, "kxrun: cannot write %s: %s\n", path.c_str(), std::strerror(error));
}

bool OpenOutputs(Run& run) {
  std::error_code error;
  std::filesystem::create_directories(run.options.outDir, error);
  if (error) {
    std::fprintf(stderr, "kxrun: cannot make the folder %s: %s\n", run.options.outDir.c_str(),
                 error.message().c_str());
    return false;
  }
  if (!run.options.frameDump.empty()) {
    errno = 0;
    run.dump = std::fopen(run.options.frameDump.c_str(), "wb");
    if (!run.dump) {
      ReportWriteError(run.options.frameDump, FailureReason());
      return false;
    }
  }
  if (!run.options.gif) return true;
  // A run of unknown length keeps its first frames. A GIF's delay is 16 bits
  // of hundredths of a second.
  const long long frames = run.options.game.frames, kept = run.options.gifFrames;
  const long long step = std::max(1LL, (frames + kept - 1) / kept);
  run.gifStep = static_cast<int>(step);
  const long long delay = std::max(2LL, run.frameSpeed * 100LL / 60) * step;
  const int gifDelay = static_cast<int>(std::min(delay, 65535LL));
  errno = 0;
#ifdef _WIN32
  const std::string path = run.options.outDir + "/run.frames";
  run.gifOpen = OpenFrames(run.gifFrames, path, run.viewWidth, run.viewHeight, gifDelay);
#else
  const std::string path = run.options.outDir + "/run.gif";
  run.gifOpen = OpenGif(run.gif, path, run.viewWidth, run.viewHeight, gifDelay);
#endif
  if (!run.gifOpen) {
    ReportWriteError(path, FailureReason());
    return false;
  }
  return true;
}

void Summarise(const Run& run) {
  const double n = std::max(run.framesDone, 1);
  const int cells = ((run.viewWidth + kCell - 1) / kCell) * ((run.viewHeight + kCell - 1) / kCell);
  // The surface may be gone: closing the window closes it.
  std::printf("frames: %d, view %dx%d at depth %d, FrameSpeed %d\n", run.framesDone, run.viewWidth,
              run.viewHeight, run.depth, run.frameSpeed);
  std::printf(
      "frame time: mean %.3f ms, worst %.3f ms (the frame step, NextFrame to its last copy)\n",
      run.totalMs / n, run.worstMs);
  std::printf(
      "copied to the window per frame: mean %.2f cells of %d, worst %d; mean %.2f rectangles, "
      "worst %d\n",
      run.totalCells / n, cells, run.worstCells, run.totalCopies / n, run.worstCopies);
  if (run.game.summary) {
    for (const std::string& line : run.game.summary()) std::printf("%s\n", line.c_str());
  }
  if (run.scriptErrors == 0)
    std::printf("script errors: none\n");
  else
    std::printf("script errors: %d (%zu distinct)\n", run.scriptErrors, run.distinctErrors.size());
}

bool CloseOutputs(Run& run) {
  const std::string last = run.options.outDir + "/last.png";
  errno = 0;
  bool ok = WritePng(last, run.viewWidth, run.viewHeight, run.shown);
  if (ok)
    std::printf("last frame: %s\n", last.c_str());
  else
    ReportWriteError(last, FailureReason());
  if (run.gifOpen) {
#ifdef _WIN32
    const std::string path = run.options.outDir + "/run.frames";
    errno = 0;
    const bool closed = CloseFrames(run.gifFrames);
#else
    const std::string path = run.options.outDir + "/run.gif";
    errno = 0;
    const bool closed = CloseGif(run.gif);
#endif
    if (!closed && !run.gifError) run.gifError = FailureReason();
    ok = !run.gifError && ok;
    if (run.gifError) ReportWriteError(path, run.gifError);
#ifdef _WIN32
    else
      std::printf("frames of the GIF: %s (%d of %d frames; kxgif makes the GIF)\n", path.c_str(),
                  run.gifKept, run.framesDone);
#else
    else
      std::printf("whole run: %s (%d of %d frames)\n", path.c_str(), run.gifKept, run.framesDone);
#endif
  }
  errno = 0;
  if (run.dump && std::fclose(run.dump) != 0 && !run.dumpError) run.dumpError = FailureReason();
  if (run.dumpError) {
    ReportWriteError(run.options.frameDump, run.dumpError);
    ok = false;
  }
  return ok;
}

// The ledger at exit, each distinct breach once with its count.
bool ReportLedger() {
  std::vector<std::string> breaches = host::LedgerErrors();
  std::map<std::string, int> counts;
  for (const std::string& breach : breaches) counts[breach]++;
  for (const std::string& breach : breaches) {
    auto it = counts.find(breach);
    if (it == counts.end()) continue;
    if (it->second > 1)
      std::fprintf(stderr, "kxrun: host ledger: %s (%d times)\n", breach.c_str(), it->second);
    else
      std::fprintf(stderr, "kxrun: host ledger: %s\n", breach.c_str());
    counts.erase(it);
  }
  return breaches.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  std::string error;
  if (!ParseArguments(argc, argv, run.options, error)) {
    std::fprintf(stderr,
                 "kxrun: %s\n"
                 "usage: kxrun [--game NAME | FILE.bas] [--window] [--frames N] [--depth D]\n"
                 "             [--speed FRAMESPEED] [--out DIR] [--gif | --no-gif]\n"
                 "             [--gif-frames N] [--overlay] [--strict] [--frame-dump FILE]\n",
                 error.c_str());
    return 2;
  }
  if (!host::RefusedGames().empty()) {
    for (const std::string& refused : host::RefusedGames())
      std::fprintf(stderr, "kxrun: %s\n", refused.c_str());
    return 1;
  }
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) {
    std::fprintf(stderr, "kxrun: cannot load %s\n", host::ModulePath().c_str());
    return 1;
  }
  // Headless, the clock is virtual; in a window it follows real time.
  if (!run.options.window) host::UseVirtualClock();
  Watch(run);
  if (!SetUpGame(run) || !OpenOutputs(run)) return 1;

  host::Call(run.game.surface, "Run");
  if (run.frame > 0) EndFrame(run);
  run.ended = true;
  if (run.framesDone == 0) ShowFrame(run, 0);

  Summarise(run);
  // A window gone from under the run ended it as a close would, but not as
  // the player chose.
  std::string lost;
  const bool screenLost = run.options.window && host::ScreenLost(lost);
  if (screenLost) std::fprintf(stderr, "kxrun: the window was lost: %s\n", lost.c_str());
  bool written = CloseOutputs(run);
  if (run.game.end) {
    run.game.end();
  } else {
    host::CloseWindow(run.game.window);
    host::Unlock(run.game.window);
  }
  int status = written && !screenLost ? 0 : 1;
  // With the statistics: a game may leave its objects to the end of the process.
  for (const std::string& object : host::ScriptObjectReport())
    std::printf("never released by the game: %s\n", object.c_str());
  if (!ReportLedger()) status = 1;
  return status;
}
