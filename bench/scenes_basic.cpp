// The benchmark scenes S2-1000 and S4-1000 written as scripts in the host's
// language (bench/basic/*.bas), played through the plug-in file as
// bench/scenes.cpp plays their C++ forms, with the same RESULT lines:
//
//   kx_scenes_basic [--check] [--scene NAME]... [--blocks B] [--frames F]
//                   [--warmup W] [--impl NAME]
//
// --check prints the reference lines of bench/scenes.cpp for these scenes
// (S2: the view's CRC-32 at frames 0 and 100; S4: the pairs of frame 0).
// Each script's Run plays a batch of frames (S2: 50, S4: 20), so frames and
// warmup are rounded up to whole batches.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "bench/scene_checks.h"
#include "host/host.h"

namespace {

// The view of the scripts' windows (Window Main 640, 480).
constexpr int kWidth = 640, kHeight = 480;

struct Scene {
  const char* name;
  int batch;
  const char* variant;
};
const Scene kScenes[] = {{"S2-1000", 50, "run"}, {"S4-1000", 20, "detect"}};

struct Played {
  std::unique_ptr<basic::Script> script;
  host::Game game;
};

bool Start(const Scene& scene, Played& played) {
  std::string errors;
  played.script =
      basic::LoadFile(std::string(KX_BENCH_SCRIPTS) + "/" + scene.name + ".bas", errors);
  if (!played.script) {
    std::fputs(errors.c_str(), stderr);
    return false;
  }
  return played.script->Start(played.game);
}

// Runs whole batches of at least this many frames; the frames run.
int RunFrames(const Scene& scene, Played& played, int frames) {
  int runs = (frames + scene.batch - 1) / scene.batch;
  for (int k = 0; k < runs; k++) host::Call(played.game.surface, "Run");
  return runs * scene.batch;
}

std::string Pairs(Played& played) {
  std::vector<std::string> summary = played.script->Summary();
  return summary.empty() ? "" : summary[0];
}

}  // namespace

int main(int argc, char** argv) {
  bench::SceneOptions options;
  options.impl = "kxsprite-basic";
  if (!bench::ReadSceneOptions(argc, argv, false, options)) return 2;
  if (!bench::LoadPlugin()) return 1;
  int status = 0;
  for (const Scene& scene : kScenes) {
    if (!options.scenes.empty() &&
        std::find(options.scenes.begin(), options.scenes.end(), scene.name) == options.scenes.end())
      continue;
    Played played;
    if (!Start(scene, played)) return 1;
    std::string name = scene.name;
    if (options.check) {
      if (name == "S2-1000") {
        uint32_t f0 = bench::ViewCrc(played.game.window, kWidth, kHeight);
        RunFrames(scene, played, 100);
        std::printf("S2-1000 f0=%08x f100=%08x\n", f0,
                    bench::ViewCrc(played.game.window, kWidth, kHeight));
      } else {
        std::printf("S4-1000 pairs_f0=%s\n", Pairs(played).substr(6).c_str());
      }
    } else {
      // S4 counts detections per block as bench/scenes.cpp does for 1000 sprites.
      int perBlock = name == "S4-1000" ? 20 : options.frames;
      std::string extra = name == "S4-1000" ? " " + Pairs(played) : "";
      if (name != "S4-1000") RunFrames(scene, played, options.warmup);
      for (int b = 0; b < options.blocks; b++) {
        double t = bench::NowNs();
        int n = RunFrames(scene, played, perBlock);
        std::printf("RESULT impl=%s scene=%s variant=%s block=%d n=%d us=%.4f%s\n",
                    options.impl.c_str(), scene.name, scene.variant, b, n,
                    (bench::NowNs() - t) / 1000.0 / n, extra.c_str());
        std::fflush(stdout);
      }
    }
    played.script->End();
  }
  for (const std::string& breach : host::LedgerErrors()) {
    std::fprintf(stderr, "host ledger: %s\n", breach.c_str());
    status = 1;
  }
  return status;
}
