/*
 * Writes RGB frames as single PNGs, as a frames file of PNG rectangles and, except on Windows, as
 * an animated GIF. Both animation writers work alike: opening one forgets the previous frame, so
 * the first frame added is stored whole, and each later one is cut down to what ChangedArea finds
 * against its predecessor. Calls must run open, add, close, and every frame must have the size
 * given at opening, since the pixel offsets are computed from it unchecked. Failures come back as
 * false.
 */
#include "runner/image_files.h"

#include <algorithm>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#ifndef _WIN32
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <unordered_map>
#endif

namespace {

// Packs the pixel as 0xRRGGBB, so that two colours compare as one number and can key the GIF
// palette.
uint32_t PixelAt(const RgbFrame& frame, int width, int x, int y) {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// Shifts the bytes out lowest first, so the file is the same whatever the machine's byte order:
// 0x01020304 is written as 04 03 02 01.
bool PutWord(FILE* file, int32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; i++)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return std::fwrite(bytes, 1, 4, file) == 4;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const RgbFrame& frame) {
  return stbi_write_png(path.c_str(), width, height, 3, frame.data(), width * 3) != 0;
}

Area ChangedArea(const RgbFrame& a, const RgbFrame& b, int width, int height) {
  // The bounds start inside out, so the first differing pixel sets all of them, and x1 still at -1
  // afterwards means the frames are equal.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; y++) {
    const size_t row = static_cast<size_t>(y) * width * 3;
    // Equal rows are skipped whole. A row that gets past this holds a differing pixel, so it may
    // move the vertical bounds at once; as rows run downwards, y1 is simply the latest.
    if (std::memcmp(&a[row], &b[row], static_cast<size_t>(width) * 3) == 0) continue;
    y0 = std::min(y0, y), y1 = y;
    for (int x = 0; x < width; x++)
      if (PixelAt(a, width, x, y) != PixelAt(b, width, x, y))
        x0 = std::min(x0, x), x1 = std::max(x1, x);
  }
  if (x1 < 0) return {0, 0, 0, 0};
  // The bounds include their last pixel, hence the + 1: columns 3 to 5 make a width of 3.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool OpenFrames(FramesWriter& frames, const std::string& path, int width, int height, int delay) {
  frames.file = std::fopen(path.c_str(), "wb");
  if (!frames.file) return false;
  frames.width = width;
  frames.height = height;
  frames.previous.clear();
  // Binary words follow directly after this newline, so the reader must consume exactly one
  // character here.
  return std::fprintf(frames.file, "KXFRAMES %d %d %d\n", width, height, delay) > 0;
}

bool AddFrame(FramesWriter& frames, const RgbFrame& frame) {
  Area area = {0, 0, frames.width, frames.height};
  if (!frames.previous.empty())
    area = ChangedArea(frames.previous, frame, frames.width, frames.height);
  std::vector<uint8_t> png;
  // An unchanged frame still gets its five words, with size 0, so that it keeps its place and its
  // time in the run.
  if (area.width > 0) {
    // The encoder reads the rectangle in place: it starts at this corner and steps by the full
    // frame's row length. In a frame 100 wide, an area at (2, 1) starts at byte (100 + 2) * 3 =
    // 306.
    const uint8_t* corner = &frame[(static_cast<size_t>(area.y) * frames.width + area.x) * 3];
    auto append = [](void* context, void* data, int size) {
      auto* out = static_cast<std::vector<uint8_t>*>(context);
      auto* bytes = static_cast<uint8_t*>(data);
      out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, area.width, area.height, 3, corner, frames.width * 3))
      return false;
  }
  frames.previous = frame;
  return PutWord(frames.file, area.x) && PutWord(frames.file, area.y) &&
         PutWord(frames.file, area.width) && PutWord(frames.file, area.height) &&
         PutWord(frames.file, static_cast<int32_t>(png.size())) &&
         std::fwrite(png.data(), 1, png.size(), frames.file) == png.size();
}

// Closing flushes what is still buffered, so a full disk may show up only here.
bool CloseFrames(FramesWriter& frames) {
  bool ok = std::fclose(frames.file) == 0;
  frames.file = nullptr;
  return ok;
}

#ifndef _WIN32

namespace {

GifFileType* FileOf(const GifWriter& gif) { return static_cast<GifFileType*>(gif.file); }

// Index of a colour in the fixed 6 x 7 x 6 cube used for frames with too
// many colours for an exact palette.
int CubeIndex(uint32_t rgb) {
  // Red and blue fall into steps 0 to 5, green into 0 to 6, so the highest index is 5 * 42 + 6 * 6
  // + 5 = 251. For the colour 255, 128, 0 the steps are 5, 3, 0 and the index is 228.
  int r = (rgb >> 16 & 255) * 6 / 256, g = (rgb >> 8 & 255) * 7 / 256, b = (rgb & 255) * 6 / 256;
  return r * 42 + g * 6 + b;
}

}  // namespace

bool OpenGif(GifWriter& gif, const std::string& path, int width, int height, int delay) {
  // Opened here rather than by giflib, which would make the file private.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  int error = 0;
  GifFileType* file = EGifOpenFileHandle(fd, &error);
  if (!file) {
    close(fd);
    return false;
  }
  // Stored before the steps that can still fail, so that after a false result a caller can see the
  // open file and pass it to CloseGif.
  gif.file = file;
  gif.width = width;
  gif.height = height;
  gif.delay = delay;
  gif.previous.clear();
  // The loop and delay extensions belong to GIF89a. The version goes out with the screen
  // descriptor, so it has to be chosen first.
  EGifSetGifVersion(file, true);
  if (EGifPutScreenDesc(file, width, height, 8, 0, nullptr) == GIF_ERROR) return false;
  // The application block that makes viewers loop the animation.
  unsigned char loop[3] = {1, 0, 0};
  // The block's 1 marks the loop setting and the two zero bytes are its count, which viewers take
  // as endless.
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
  Area area = {0, 0, w, h};
  if (!gif.previous.empty()) area = ChangedArea(gif.previous, frame, w, h);
  if (area.width == 0) area = {0, 0, 1, 1};
  int x0 = area.x, y0 = area.y, x1 = area.x + area.width - 1, y1 = area.y + area.height - 1;
  int cw = area.width, ch = area.height;

  std::unordered_map<uint32_t, int> palette;
  // Counting stops after the row that passes 256 colours. Exactly 256 still fit, and then the
  // whole area has been scanned.
  for (int y = y0; y <= y1 && palette.size() <= 256; y++)
    for (int x = x0; x <= x1; x++) palette.emplace(PixelAt(frame, w, x, y), 0);
  bool exact = palette.size() <= 256;
  GifColorType colours[256] = {};
  if (exact) {
    int next = 0;
    // The map's order is arbitrary, which does no harm: the numbers only have to agree with the
    // colour table stored with this same frame.
    for (auto& entry : palette) {
      colours[next] = {static_cast<GifByteType>(entry.first >> 16),
                       static_cast<GifByteType>(entry.first >> 8),
                       static_cast<GifByteType>(entry.first)};
      entry.second = next++;
    }
  } else {
    // The reverse of CubeIndex: entry 228 gives steps 5, 3, 0 and so the colour 255, 127, 0. The
    // last four of the 256 entries stay black and unused.
    for (int i = 0; i < 252; i++)
      colours[i] = {static_cast<GifByteType>((i / 42) * 255 / 5),
                    static_cast<GifByteType>((i / 6 % 7) * 255 / 6),
                    static_cast<GifByteType>((i % 6) * 255 / 5)};
  }

  // The earlier picture must stay in place, because this frame draws only its rectangle over it.
  GraphicsControlBlock control = {DISPOSE_DO_NOT, false, gif.delay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  size_t length = EGifGCBToExtension(&control, extension);
  // The table has 256 entries even for few colours, since giflib accepts only powers of two.
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = map &&
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                GIF_ERROR &&
            EGifPutImageDesc(file, x0, y0, cw, ch, false, map) != GIF_ERROR;
  std::vector<GifPixelType> line(cw);
  for (int y = y0; ok && y <= y1; y++) {
    for (int x = x0; x <= x1; x++) {
      uint32_t rgb = PixelAt(frame, w, x, y);
      // In the exact case the lookup adds nothing, as every pixel of the area was entered above.
      line[x - x0] = static_cast<GifPixelType>(exact ? palette[rgb] : CubeIndex(rgb));
    }
    ok = EGifPutLine(file, line.data(), cw) != GIF_ERROR;
  }
  GifFreeMapObject(map);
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
