// kxgif: turns the frames file that the win32 runner writes into the GIF
// that the native runner writes itself, frame for frame.
//   kxgif FRAMES GIF
#include <algorithm>
#include <cstdio>
#include <vector>

#include "runner/image_files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

// The byte count in got lets the caller tell a file that ends between records, with 0 bytes, from
// one that breaks off inside a record.
bool GetWords(FILE* file, int32_t* words, int count, size_t* got) {
  std::vector<uint8_t> bytes(4 * count);
  *got = std::fread(bytes.data(), 1, bytes.size(), file);
  if (*got != bytes.size()) return false;
  for (int k = 0; k < count; k++) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bytes[4 * k + i]) << (8 * i);
    words[k] = static_cast<int32_t>(v);
  }
  return true;
}

// Reads the next frame over the last one; 1 when read, 0 at the end of the
// file, -1 for a frame cut short or out of bounds.
int ReadFrame(FILE* file, int width, int height, RgbFrame& frame) {
  int32_t w[5];
  size_t got;
  if (!GetWords(file, w, 5, &got)) return got == 0 ? 0 : -1;
  const int32_t x = w[0], y = w[1], cw = w[2], ch = w[3], size = w[4];
  // Subtracting from the frame size avoids the overflow that x + cw could cause with large words.
  // In a frame 100 wide, x = 90 allows cw up to 10.
  if (x < 0 || y < 0 || cw < 0 || ch < 0 || cw > width - x || ch > height - y || size < 0)
    return -1;
  std::vector<uint8_t> png(size);
  if (std::fread(png.data(), 1, png.size(), file) != png.size()) return -1;
  // Nothing changed, so the frame stands as the last one left it; a PNG in such a record makes it
  // invalid.
  if (cw == 0) return size == 0 ? 1 : -1;
  int pw = 0, ph = 0, channels = 0;
  uint8_t* pixels = stbi_load_from_memory(png.data(), size, &pw, &ph, &channels, 3);
  if (!pixels) return -1;
  // The PNG carries its own size, and the copy below reads cw by ch pixels, so the two must agree
  // first.
  const bool fits = pw == cw && ph == ch;
  for (int row = 0; fits && row < ch; row++)
    std::copy(pixels + static_cast<size_t>(row) * cw * 3,
              pixels + static_cast<size_t>(row + 1) * cw * 3,
              &frame[(static_cast<size_t>(y + row) * width + x) * 3]);
  stbi_image_free(pixels);
  return fits ? 1 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kxgif FRAMES GIF\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  int width = 0, height = 0, delay = 0;
  // The newline is read by fgetc, because whitespace in the fscanf format would also swallow frame
  // data that happens to look like whitespace.
  if (!in || std::fscanf(in, "KXFRAMES %d %d %d", &width, &height, &delay) != 3 ||
      std::fgetc(in) != '\n' || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    std::fprintf(stderr, "kxgif: %s is no frames file\n", argv[1]);
    if (in) std::fclose(in);
    return 1;
  }
  // Kept across the loop, because each record holds only the changes to the frame before.
  RgbFrame frame(static_cast<size_t>(width) * height * 3, 0);
  GifWriter gif;
  bool ok = OpenGif(gif, argv[2], width, height, delay);
  int count = 0, read = 0;
  while (ok && (read = ReadFrame(in, width, height, frame)) == 1) {
    ok = AddGifFrame(gif, frame);
    count++;
  }
  std::fclose(in);
  // The loop must have ended at the end of the file; -1 means a bad record.
  ok = ok && read == 0;
  // OpenGif may fail with the file already open, so this tests the handle rather than ok, and
  // CloseGif stands first so that it runs after an error too.
  if (gif.file) ok = CloseGif(gif) && ok;
  if (!ok) {
    std::fprintf(stderr, "kxgif: cannot make %s of %s\n", argv[2], argv[1]);
    return 1;
  }
  std::printf("%s: %d frames\n", argv[2], count);
  return 0;
}
