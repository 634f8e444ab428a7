// Frames written as image files. Frames are rows of R, G, B bytes, top row
// first. PNG and GIF come from Debian's stb and giflib, which exist only for
// the native target; PPM is written here and works everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> RgbFrame;

bool WritePpm(const std::string& path, int width, int height, const RgbFrame& frame);

#ifndef _WIN32
bool WritePng(const std::string& path, int width, int height, const RgbFrame& frame);

// An endlessly looping animated GIF, written frame by frame. Each frame
// carries its own palette: exact when it has at most 256 colours, a fixed
// colour cube otherwise. Only the rectangle that changed since the previous
// frame is stored.
struct GifWriter {
  void* file = nullptr;
  int width = 0, height = 0;
  int delay = 0;  // hundredths of a second per frame
  RgbFrame previous;
};
bool OpenGif(GifWriter& gif, const std::string& path, int width, int height, int delay);
bool AddGifFrame(GifWriter& gif, const RgbFrame& frame);
bool CloseGif(GifWriter& gif);
#endif
