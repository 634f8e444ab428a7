// kxrun: loads the plug-in file, runs the demo game headless (or in a window
// on the screen, played from the keyboard) and reports what its frames cost;
// writes the last frame and the whole run as images, and on request a raw
// dump of every frame for comparing targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "examples/demo/demo.h"
#include "examples/runner/image_files.h"
#include "host/host.h"
#include "host/screen.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCell = 128;
constexpr int kCellColumns = (demo::kViewWidth + kCell - 1) / kCell;
constexpr int kCellRows = (demo::kViewHeight + kCell - 1) / kCell;

struct RunOptions {
  demo::Options game;
  std::string outDir = "out";
  std::string frameDump;  // empty: none
  bool window = false;    // on the screen, keys from the keyboard, paced by the real clock
};

struct Recorder {
  RgbFrame previous, current;
  std::vector<double> frameMs;
  std::vector<int> changedCells;
  FILE* dump = nullptr;
#ifndef _WIN32
  GifWriter gif;
#endif
  Clock::time_point mark;
  bool writeFailed = false;
};

void CaptureView(HostObject window, RgbFrame& frame) {
  frame.resize(static_cast<size_t>(demo::kViewWidth) * demo::kViewHeight * 3);
  uint8_t* p = frame.data();
  for (int y = 0; y < demo::kViewHeight; y++)
    for (int x = 0; x < demo::kViewWidth; x++, p += 3) {
      uint32_t rgb = host::FramebufferPixel(window, demo::kViewLeft + x, demo::kViewTop + y);
      p[0] = rgb >> 16 & 255, p[1] = rgb >> 8 & 255, p[2] = rgb & 255;
    }
}

// The 128 x 128 cells of the view in which any pixel differs: what the
// engine had to copy to the screen at least.
int ChangedCells(const RgbFrame& a, const RgbFrame& b) {
  int count = 0;
  for (int r = 0; r < kCellRows; r++)
    for (int c = 0; c < kCellColumns; c++) {
      int x = c * kCell, w = std::min(kCell, demo::kViewWidth - x);
      bool changed = false;
      for (int y = r * kCell; !changed && y < std::min((r + 1) * kCell, demo::kViewHeight); y++) {
        size_t at = (static_cast<size_t>(y) * demo::kViewWidth + x) * 3;
        changed = std::memcmp(&a[at], &b[at], static_cast<size_t>(w) * 3) != 0;
      }
      count += changed;
    }
  return count;
}

void FrameDone(Recorder& recorder, HostObject window) {
  recorder.frameMs.push_back(
      std::chrono::duration<double, std::milli>(Clock::now() - recorder.mark).count());
  CaptureView(window, recorder.current);
  recorder.changedCells.push_back(ChangedCells(recorder.previous, recorder.current));
  if (recorder.dump && std::fwrite(recorder.current.data(), 1, recorder.current.size(),
                                   recorder.dump) != recorder.current.size())
    recorder.writeFailed = true;
#ifndef _WIN32
  if (recorder.gif.file && !AddGifFrame(recorder.gif, recorder.current))
    recorder.writeFailed = true;
#endif
  std::swap(recorder.previous, recorder.current);
}

bool ParseArguments(int argc, char** argv, RunOptions& options) {
  bool framesGiven = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--frames" && hasValue)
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
    else
      return false;
  }
  if (options.window) {
    options.game.scripted = false;
    if (!framesGiven) options.game.frames = 0;  // until Esc or the window's close
    return options.game.frames >= 0;
  }
  return options.game.frames > 0;
}

void Summarise(const Recorder& recorder, const demo::Game& game, bool window) {
  double total = 0, worst = 0;
  for (double ms : recorder.frameMs) total += ms, worst = std::max(worst, ms);
  int cells = 0, worstCells = 0;
  for (int c : recorder.changedCells) cells += c, worstCells = std::max(worstCells, c);
  double n = static_cast<double>(recorder.frameMs.size());
  std::printf("frames: %zu, view %dx%d at depth %d, FrameSpeed %d\n", recorder.frameMs.size(),
              demo::kViewWidth, demo::kViewHeight, game.options.depth, game.options.frameSpeed);
  // Only the headless native run has a virtual clock.
  bool virtualClock = !window;
#ifdef _WIN32
  virtualClock = false;
#endif
  // The runner's own frame capture is left out of the frame times.
  std::printf("frame time: mean %.3f ms, worst %.3f ms (NextFrame to NextFrame%s)\n", total / n,
              worst, virtualClock ? "; the stand-in's clock is virtual, so no pacing wait" : "");
  std::printf("dirty cells copied per frame: mean %.2f, worst %d, of %d (changed %dx%d cells)\n",
              cells / n, worstCells, kCellColumns * kCellRows, kCell, kCell);
  std::printf("collisions raised: %d\n", game.collisions);
  std::printf("balls collected: %d\n", game.score);
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: kxrun [--window] [--frames N] [--depth D] [--speed FRAMESPEED]\n"
                 "             [--out DIR] [--frame-dump FILE]\n");
    return 2;
  }
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) {
    std::fprintf(stderr, "kxrun: cannot load %s\n", host::ModulePath().c_str());
    return 1;
  }
#ifndef _WIN32
  // Headless, the stand-in's clock is virtual and advances 1 ms per read,
  // so that the run loop's pacing comes round at once; in a window it
  // follows real time, as on Windows.
  if (!options.window) StandInSetTickStep(1);
#endif
  std::error_code error;
  std::filesystem::create_directories(options.outDir, error);

  Recorder recorder;
  if (!options.frameDump.empty()) {
    recorder.dump = std::fopen(options.frameDump.c_str(), "wb");
    if (!recorder.dump) {
      std::fprintf(stderr, "kxrun: cannot write %s\n", options.frameDump.c_str());
      return 1;
    }
  }
  const std::string last = options.outDir + "/last";
#ifndef _WIN32
  const std::string gifPath = options.outDir + "/run.gif";
  int delay = std::max(2, options.game.frameSpeed * 100 / 60);
  // A game played in a window may go on for hours: no GIF of it.
  if (!options.window &&
      !OpenGif(recorder.gif, gifPath, demo::kViewWidth, demo::kViewHeight, delay))
    recorder.writeFailed = true;
#endif

  demo::Game game;
  game.frameStart = [&](int frame) {
    if (frame > 0) FrameDone(recorder, game.window);
    recorder.mark = Clock::now();
  };
  demo::StartGame(game, options.game);
  std::string screenError;
  if (options.window && !host::ShowOnScreen(game.window, "KXSpriteSurface600 demo", screenError)) {
    std::fprintf(stderr, "kxrun: cannot open a window: %s\n", screenError.c_str());
    return 1;
  }
  CaptureView(game.window, recorder.previous);
  demo::RunGame(game);
  FrameDone(recorder, game.window);

  Summarise(recorder, game, options.window);
#ifdef _WIN32
  bool imagesOk = WritePpm(last + ".ppm", demo::kViewWidth, demo::kViewHeight, recorder.previous);
  std::printf("last frame: %s.ppm\n", last.c_str());
#else
  bool imagesOk = WritePng(last + ".png", demo::kViewWidth, demo::kViewHeight, recorder.previous);
  std::printf("last frame: %s.png\n", last.c_str());
  if (recorder.gif.file) std::printf("whole run: %s\n", gifPath.c_str());
  if (recorder.gif.file && !CloseGif(recorder.gif)) recorder.writeFailed = true;
#endif
  if (recorder.dump && std::fclose(recorder.dump) != 0) recorder.writeFailed = true;

  demo::EndGame(game);
  int status = 0;
  if (!imagesOk || recorder.writeFailed) {
    std::fprintf(stderr, "kxrun: writing the output failed\n");
    status = 1;
  }
  for (const std::string& breach : host::LedgerErrors()) {
    std::fprintf(stderr, "kxrun: host ledger: %s\n", breach.c_str());
    status = 1;
  }
  return status;
}
