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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "host/host.h"

namespace {

std::string gImpl = "kxsprite-basic";

struct Scene {
  const char* name;
  int batch;
  const char* variant;
};
const Scene kScenes[] = {{"S2-1000", 50, "run"}, {"S4-1000", 20, "detect"}};

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  static uint32_t table[256];
  if (!table[1])
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t ViewCrc(HostObject window) {
  std::vector<uint8_t> bytes;
  for (uint32_t rgb : host::ReadFramebuffer(window)) {
    bytes.push_back(rgb >> 16 & 255);
    bytes.push_back(rgb >> 8 & 255);
    bytes.push_back(rgb & 255);
  }
  return Crc32(bytes);
}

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

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Pairs(Played& played) {
  std::vector<std::string> summary = played.script->Summary();
  return summary.empty() ? "" : summary[0];
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int blocks = 5, frames = 500, warmup = 50;
  std::vector<std::string> names;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--check")
      check = true;
    else if (a == "--scene" && hasValue)
      names.push_back(argv[++i]);
    else if (a == "--blocks" && hasValue)
      blocks = std::atoi(argv[++i]);
    else if (a == "--frames" && hasValue)
      frames = std::atoi(argv[++i]);
    else if (a == "--warmup" && hasValue)
      warmup = std::atoi(argv[++i]);
    else if (a == "--impl" && hasValue)
      gImpl = argv[++i];
    else {
      std::fprintf(stderr, "bad argument %s\n", argv[i]);
      return 2;
    }
  }
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) {
    std::fprintf(stderr, "cannot load %s\n", host::ModulePath().c_str());
    return 1;
  }
  int status = 0;
  for (const Scene& scene : kScenes) {
    if (!names.empty() && std::find(names.begin(), names.end(), scene.name) == names.end())
      continue;
    Played played;
    if (!Start(scene, played)) return 1;
    std::string name = scene.name;
    if (check) {
      if (name == "S2-1000") {
        uint32_t f0 = ViewCrc(played.game.window);
        RunFrames(scene, played, 100);
        std::printf("S2-1000 f0=%08x f100=%08x\n", f0, ViewCrc(played.game.window));
      } else {
        std::printf("S4-1000 pairs_f0=%s\n", Pairs(played).substr(6).c_str());
      }
    } else {
      // S4 counts detections per block as bench/scenes.cpp does for 1000 sprites.
      int perBlock = name == "S4-1000" ? 20 : frames;
      std::string extra = name == "S4-1000" ? " " + Pairs(played) : "";
      if (name != "S4-1000") RunFrames(scene, played, warmup);
      for (int b = 0; b < blocks; b++) {
        double t = NowNs();
        int n = RunFrames(scene, played, perBlock);
        std::printf("RESULT impl=%s scene=%s variant=%s block=%d n=%d us=%.4f%s\n", gImpl.c_str(),
                    scene.name, scene.variant, b, n, (NowNs() - t) / 1000.0 / n, extra.c_str());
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
