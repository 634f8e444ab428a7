// Frames written as image files. Frames are rows of R, G, B bytes, top row
// first. PNG comes from stb_image_write (a header, on both targets), the GIF
// from giflib, natively. The win32 runner writes the frames of its GIF to a
// frames file instead, which the native kxgif turns into the same GIF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef std::vector<uint8_t> RgbFrame;

bool WritePng(const std::string& path, int width, int height, const RgbFrame& frame);

// The smallest rectangle holding every pixel that differs between two
// frames of the same size; an empty one when they are equal.
struct Area {
  int x, y, width, height;
};
Area ChangedArea(const RgbFrame& a, const RgbFrame& b, int width, int height);

// A frames file: a header line "KXFRAMES width height delay" (delay in
// hundredths of a second per frame), then per frame the rectangle that
// changed since the frame before (the whole frame first) as five 32-bit
// little-endian words x, y, width, height and size, and a PNG of that
// rectangle, size bytes long (none when nothing changed).
struct FramesWriter {
  FILE* file = nullptr;
  int width = 0, height = 0;
  RgbFrame previous;
};
bool OpenFrames(FramesWriter& frames, const std::string& path, int width, int height, int delay);
bool AddFrame(FramesWriter& frames, const RgbFrame& frame);
bool CloseFrames(FramesWriter& frames);

#ifndef _WIN32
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
