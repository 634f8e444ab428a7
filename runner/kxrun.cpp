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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/game.h"
#include "host/host.h"
#include "host/screen.h"
#include "host/watch.h"
#include "runner/image_files.h"
#include "runner/overlay.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCell = 128;               // the engine's screen cells
constexpr size_t kDistinctErrors = 100;  // printed; the rest are counted

struct RunOptions {
  host::GameOptions game;
  std::string gameName;  // empty: the only game, or the demo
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
  bool writeFailed = false;
};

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
    if (std::fwrite(raw.data(), 1, raw.size(), run.dump) != raw.size()) run.writeFailed = true;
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
#ifdef _WIN32
  if (!AddFrame(run.gifFrames, run.shown)) run.writeFailed = true;
#else
  if (!AddGifFrame(run.gif, run.shown)) run.writeFailed = true;
#endif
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
  if (!error.file.empty() || !error.suggestion.empty()) {
    std::string more =
        error.file.empty() ? "" : "at " + error.file + ":" + std::to_string(error.line);
    if (!error.suggestion.empty())
      more += (more.empty() ? "" : "; ") + std::string("did you mean `") + error.suggestion + "`?";
    std::fprintf(stderr, "kxrun:   %s\n", more.c_str());
  }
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

bool ParseArguments(int argc, char** argv, RunOptions& options) {
  bool framesGiven = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--game" && hasValue)
      options.gameName = argv[++i];
    else if (a == "--frames" && hasValue)
      options.game.frames = std::atoi(argv[++i]), framesGiven = true;
    else if (a == "--window")
      options.window = true;
    else if (a == "--depth" && hasValue)
      options.game.depth = std::atoi(argv[++i]);
    else if (a == "--speed" && hasValue)
      options.game.frameSpeed = std::atoi(argv[++i]);
    else if (a == "--out" && hasValue)
      options.outDir = argv[++i];
    else if (a == "--frame-dump" && hasValue)
      options.frameDump = argv[++i];
    else if (a == "--gif")
      options.gif = 1;
    else if (a == "--no-gif")
      options.gif = 0;
    else if (a == "--gif-frames" && hasValue)
      options.gifFrames = std::atoi(argv[++i]);
    else if (a == "--overlay")
      options.overlay = true;
    else if (a == "--strict")
      options.strict = true;
    else
      return false;
  }
  // A game in a window plays until it ends or its window closes, and may go
  // on for hours: no GIF of it unless asked.
  if (options.gif < 0) options.gif = !options.window;
  options.game.player = options.window;
  if (options.window && !framesGiven) options.game.frames = 0;
  return (options.window ? options.game.frames >= 0 : options.game.frames > 0) &&
         options.gifFrames > 0;
}

bool SetUpGame(Run& run) {
  // Without --game a program of one game plays it, and kxrun the demo: the
  // order in which games register differs between toolchains.
  std::vector<std::string> names = host::GameNames();
  std::string name = run.options.gameName;
  if (name.empty()) name = names.size() == 1 ? names.front() : "demo";
  host::GameSetUp setUp = host::FindGame(name);
  if (!setUp) {
    std::string known;
    for (const std::string& n : names) known += " " + n;
    std::fprintf(stderr, "kxrun: no game named \"%s\"; the games here:%s\n", name.c_str(),
                 known.c_str());
    return false;
  }
  run.game.options = run.options.game;
  setUp(run.game);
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

bool OpenOutputs(Run& run) {
  std::error_code error;
  std::filesystem::create_directories(run.options.outDir, error);
  if (!run.options.frameDump.empty()) {
    run.dump = std::fopen(run.options.frameDump.c_str(), "wb");
    if (!run.dump) {
      std::fprintf(stderr, "kxrun: cannot write %s\n", run.options.frameDump.c_str());
      return false;
    }
  }
  if (!run.options.gif) return true;
  // A run of unknown length keeps its first frames.
  const int frames = run.options.game.frames, kept = run.options.gifFrames;
  run.gifStep = std::max(1, (frames + kept - 1) / kept);
  int delay = std::max(2, run.frameSpeed * 100 / 60) * run.gifStep;
#ifdef _WIN32
  run.gifOpen = OpenFrames(run.gifFrames, run.options.outDir + "/run.frames", run.viewWidth,
                           run.viewHeight, delay);
#else
  run.gifOpen =
      OpenGif(run.gif, run.options.outDir + "/run.gif", run.viewWidth, run.viewHeight, delay);
#endif
  if (!run.gifOpen) run.writeFailed = true;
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
  bool ok = WritePng(last, run.viewWidth, run.viewHeight, run.shown);
  std::printf("last frame: %s\n", last.c_str());
  if (run.gifOpen) {
#ifdef _WIN32
    ok = CloseFrames(run.gifFrames) && ok;
    std::printf("frames of the GIF: %s/run.frames (%d of %d frames; kxgif makes the GIF)\n",
                run.options.outDir.c_str(), run.gifKept, run.framesDone);
#else
    ok = CloseGif(run.gif) && ok;
    std::printf("whole run: %s/run.gif (%d of %d frames)\n", run.options.outDir.c_str(),
                run.gifKept, run.framesDone);
#endif
  }
  if (run.dump) ok = std::fclose(run.dump) == 0 && ok;
  return ok && !run.writeFailed;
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
  if (!ParseArguments(argc, argv, run.options)) {
    std::fprintf(stderr,
                 "usage: kxrun [--game NAME] [--window] [--frames N] [--depth D]\n"
                 "             [--speed FRAMESPEED] [--out DIR] [--gif | --no-gif]\n"
                 "             [--gif-frames N] [--overlay] [--strict] [--frame-dump FILE]\n");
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
#ifndef _WIN32
  // Headless, the stand-in's clock is virtual and moves 1 ms per read, so
  // that the run loop's pacing comes round at once and every run is the
  // same; in a window it follows real time, as on Windows.
  if (!run.options.window) StandInSetTickStep(1);
#endif
  Watch(run);
  if (!SetUpGame(run) || !OpenOutputs(run)) return 1;

  host::Call(run.game.surface, "Run");
  if (run.frame > 0) EndFrame(run);
  run.ended = true;
  if (run.framesDone == 0) ShowFrame(run, 0);

  Summarise(run);
  bool written = CloseOutputs(run);
  if (run.game.end) {
    run.game.end();
  } else {
    host::CloseWindow(run.game.window);
    host::Unlock(run.game.window);
  }
  int status = 0;
  if (!written) {
    std::fprintf(stderr, "kxrun: writing the output failed\n");
    status = 1;
  }
  // With the statistics: a game may leave its objects to the end of the process.
  for (const std::string& object : host::ScriptObjectReport())
    std::printf("never released by the game: %s\n", object.c_str());
  if (!ReportLedger()) status = 1;
  return status;
}
