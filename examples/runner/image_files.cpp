/*
 * Writes RGB frames to disk as a PPM or PNG still, or as an animated GIF built up over several
 * calls. OpenGif must succeed in creating the file before AddGifFrame is called, and CloseGif ends
 * the sequence. Between calls the GifWriter holds giflib's handle and the last frame, against
 * which the next one is compared to find the rectangle to store. Failures are reported through the
 * bool results.
 */
#include "examples/runner/image_files.h"

#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <gif_lib.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#endif

bool WritePpm(const std::string& path, int width, int height, const RgbFrame& frame) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  bool ok = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // in flushing buffered data.
  return std::fclose(file) == 0 && ok;
}

#ifndef _WIN32

bool WritePng(const std::string& path, int width, int height, const RgbFrame& frame) {
  return stbi_write_png(path.c_str(), width, height, 3, frame.data(), width * 3) != 0;
}

namespace {

GifFileType* FileOf(const GifWriter& gif) { return static_cast<GifFileType*>(gif.file); }

// Index of a colour in the fixed 6 x 7 x 6 cube used for frames with too
// many colours for an exact palette.
int CubeIndex(uint32_t rgb) {
  // Scales each channel to its number of steps: 255 * 6 / 256 is 5 and 255 * 7 / 256 is 6. White
  // therefore gets 5 * 42 + 6 * 6 + 5 = 251, the last of 252 entries.
  int r = (rgb >> 16 & 255) * 6 / 256, g = (rgb >> 8 & 255) * 7 / 256, b = (rgb & 255) * 6 / 256;
  return r * 42 + g * 6 + b;
}

uint32_t PixelAt(const RgbFrame& frame, int width, int x, int y) {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

}  // namespace

bool OpenGif(GifWriter& gif, const std::string& path, int width, int height, int delay) {
  // Opened here rather than by giflib, which would make the file private.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  int error = 0;
  GifFileType* file = EGifOpenFileHandle(fd, &error);
  if (!file) {
    // giflib did not take over the descriptor, so it is closed here.
    close(fd);
    return false;
  }
  gif.file = file;
  gif.width = width;
  gif.height = height;
  gif.delay = delay;
  gif.previous.clear();
  // Extension blocks need GIF89a, and the version has to be set before the screen descriptor
  // writes the header.
  EGifSetGifVersion(file, true);
  if (EGifPutScreenDesc(file, width, height, 8, 0, nullptr) == GIF_ERROR) return false;
  // The application block that makes viewers loop the animation.
  unsigned char loop[3] = {1, 0, 0};
  // The two zero bytes are the repeat count, zero meaning without end.
  return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(file, 3, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(file) != GIF_ERROR;
}

bool AddGifFrame(GifWriter& gif, const RgbFrame& frame) {
  GifFileType* file = FileOf(gif);
  int w = gif.width, h = gif.height;
  // The rectangle that changed; a whole frame at first, one pixel when
  // nothing changed (the frame still takes its time).
  int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
  if (!gif.previous.empty()) {
    // Inverted bounds, so the first differing pixel sets all four; x1 still at -1 afterwards means
    // that no pixel differed.
    x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (PixelAt(frame, w, x, y) != PixelAt(gif.previous, w, x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;
  }
  int cw = x1 - x0 + 1, ch = y1 - y0 + 1;

  std::unordered_map<uint32_t, int> palette;
  // Counts the colours of the changed rectangle only. The scan stops after the row that passes
  // 256, which is enough to rule out an exact palette.
  for (int y = y0; y <= y1 && palette.size() <= 256; y++)
    for (int x = x0; x <= x1; x++) palette.emplace(PixelAt(frame, w, x, y), 0);
  bool exact = palette.size() <= 256;
  GifColorType colours[256] = {};
  if (exact) {
    int next = 0;
    for (auto& entry : palette) {
      colours[next] = {static_cast<GifByteType>(entry.first >> 16),
                       static_cast<GifByteType>(entry.first >> 8),
                       static_cast<GifByteType>(entry.first)};
      entry.second = next++;
    }
  } else {
    // The inverse of CubeIndex: entry 251 gives steps 5, 6 and 5, each scaled back to 255.
    for (int i = 0; i < 252; i++)
      colours[i] = {static_cast<GifByteType>((i / 42) * 255 / 5),
                    static_cast<GifByteType>((i / 6 % 7) * 255 / 6),
                    static_cast<GifByteType>((i % 6) * 255 / 5)};
  }

  // DISPOSE_DO_NOT leaves the earlier picture standing, so the pixels outside the stored rectangle
  // stay visible.
  GraphicsControlBlock control = {DISPOSE_DO_NOT, false, gif.delay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  size_t length = EGifGCBToExtension(&control, extension);
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = map &&
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                GIF_ERROR &&
            EGifPutImageDesc(file, x0, y0, cw, ch, false, map) != GIF_ERROR;
  std::vector<GifPixelType> line(cw);
  for (int y = y0; ok && y <= y1; y++) {
    for (int x = x0; x <= x1; x++) {
      uint32_t rgb = PixelAt(frame, w, x, y);
      // With an exact palette the lookup always finds its colour, as the scan above covered the
      // same rectangle completely.
      line[x - x0] = static_cast<GifPixelType>(exact ? palette[rgb] : CubeIndex(rgb));
    }
    ok = EGifPutLine(file, line.data(), cw) != GIF_ERROR;
  }
  // The image descriptor keeps its own copy of the map.
  GifFreeMapObject(map);
  // Keeps the true colours, not those rounded to the cube, so the next comparison sees only real
  // changes.
  gif.previous = frame;
  return ok;
}

bool CloseGif(GifWriter& gif) {
  int error = 0;
  bool ok = EGifCloseFile(FileOf(gif), &error) != GIF_ERROR;
  gif.file = nullptr;
  return ok;
}

#endif
