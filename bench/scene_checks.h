// What the scene programs share: the command line, the clock of their timed
// blocks and the checksum of the view their --check lines print.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"

namespace bench {

struct SceneOptions {
  bool check = false;
  int blocks = 5, frames = 500, warmup = 50;
  std::vector<std::string> scenes, variants;
  std::string impl;  // the program's name in the lines printed
};

// Reads the command line into options; false, after saying why, on an
// argument the program does not take (--variant only when takesVariants).
inline bool ReadSceneOptions(int argc, char** argv, bool takesVariants, SceneOptions& options) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--check")
      options.check = true;
    else if (a == "--scene" && hasValue)
      options.scenes.push_back(argv[++i]);
    else if (a == "--variant" && hasValue && takesVariants)
      options.variants.push_back(argv[++i]);
    else if (a == "--blocks" && hasValue)
      options.blocks = std::atoi(argv[++i]);
    else if (a == "--frames" && hasValue)
      options.frames = std::atoi(argv[++i]);
    else if (a == "--warmup" && hasValue)
      options.warmup = std::atoi(argv[++i]);
    else if (a == "--impl" && hasValue)
      options.impl = argv[++i];
    else {
      std::fprintf(stderr, "bad argument %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

// A fresh host with the plug-in loaded; false, after saying why, when the
// plug-in file does not load.
inline bool LoadPlugin() {
  host::Reset();
  if (host::LoadModule(host::ModulePath())) return true;
  std::fprintf(stderr, "cannot load %s\n", host::ModulePath().c_str());
  return false;
}

inline double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CRC-32 as zlib computes it.
inline uint32_t Crc32(const std::vector<uint8_t>& bytes) {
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

// The top-left width x height pixels of the window's view as R, G, B bytes,
// row by row.
inline std::vector<uint8_t> ViewBytes(HostObject window, int width, int height) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint32_t rgb = host::FramebufferPixel(window, x, y);
      bytes.push_back(rgb >> 16 & 255);
      bytes.push_back(rgb >> 8 & 255);
      bytes.push_back(rgb & 255);
    }
  return bytes;
}

inline uint32_t ViewCrc(HostObject window, int width, int height) {
  return Crc32(ViewBytes(window, width, height));
}

}  // namespace bench
