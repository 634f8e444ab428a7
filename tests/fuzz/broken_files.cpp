/*
 * Makes small PNG and BMP pictures as byte vectors, damages them or a font's bytes as the operands
 * ask, and writes such bytes to the temporary folder. PictureFile picks one of the two encoders,
 * applies a single kind of damage and then, for a PNG, may recompute the chunk checksums; that
 * order matters, since the checksums must cover the damaged bytes. No random source or shared
 * state is involved, so the same operands give the same picture again.
 */
#include "tests/fuzz/broken_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fuzz {

namespace {

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Low byte first; bytes may be at most 4, as a shift by 32 is undefined. (40, 4) gives 28 00 00
// 00.
void PutLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bit by bit: a few hundred bytes per file.
uint32_t ChunkCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length counts the body alone, while the checksum covers type and body; start is therefore
// taken after the length is written.
void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  PutBig32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBig32(png, ChunkCrc(&png[start], png.size() - start));
}

// Every chunk's checksum made right again, as far as the lengths allow.
void MendCrcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length =
        static_cast<uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    // Compared by subtraction, which the loop condition keeps from going below zero; a sum could
    // wrap where size_t has 32 bits. A length past the end stops the walk.
    if (length > png.size() - at - 12) return;
    const uint32_t crc = ChunkCrc(&png[at + 4], length + 4);
    for (int i = 0; i < 4; i++)
      png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

// zlib data of stored deflate blocks.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // Runs at least once, so empty data still gets a final block, of length 0.
  do {
    // A stored block holds its length in 16 bits, followed by the complement of that length.
    const size_t n = std::min<size_t>(data.size() - at, 65535);
    z.push_back(at + n == data.size() ? 1 : 0);
    PutLittle(z, static_cast<uint32_t>(n), 2);
    PutLittle(z, static_cast<uint32_t>(~n & 0xFFFF), 2);
    z.insert(z.end(), data.begin() + at, data.begin() + at + n);
    at += n;
  } while (at < data.size());
  // Adler-32 over the plain data, not over the blocks; zlib stores it high byte first.
  uint32_t s1 = 1, s2 = 0;
  for (uint8_t byte : data) {
    s1 = (s1 + byte) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  PutBig32(z, s2 << 16 | s1);
  return z;
}

// Unsigned throughout, so any x wraps. For x = 0 the bytes run 37, 128, 219, 54 (310 less 256).
uint8_t Sample(int32_t x, size_t i) {
  return static_cast<uint8_t>((static_cast<uint32_t>(x) + 1) * 37u + i * 91u);
}

std::vector<uint8_t> Png(uint8_t b, int32_t x, int width, int height) {
  const uint8_t types[] = {0, 2, 3, 4, 6};
  // For b = 20, 10 % 5 picks type 0 and bit 16 then picks 16-bit samples. Palette pictures stay at
  // 8 bits, the most PNG allows them.
  const uint8_t type = types[(b >> 1) % 5];
  const uint8_t depth = (type != 3 && (b & 16)) ? 16 : 8;
  const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {depth, type, 0, 0, static_cast<uint8_t>((b & 32) ? 1 : 0)});
  PutChunk(png, "IHDR", header);
  if (type == 3) {
    std::vector<uint8_t> palette;
    for (size_t i = 0; i < 3 * 16; i++) palette.push_back(Sample(x, i));
    PutChunk(png, "PLTE", palette);
  }
  std::vector<uint8_t> rows;
  const size_t rowBytes = static_cast<size_t>(width) * channels * depth / 8;
  for (int r = 0; r < height; r++) {
    rows.push_back(static_cast<uint8_t>(r % 5));  // each filter in turn
    for (size_t i = 0; i < rowBytes; i++) {
      // Samples are stored as already filtered bytes, so undoing a row's filter can give a decoder
      // other values.
      const uint8_t v = Sample(x, r * rowBytes + i);
      rows.push_back(type == 3 ? v % 16 : v);
    }
  }
  PutChunk(png, "IDAT", Stored(rows));
  PutChunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> Bmp(uint8_t b, int32_t x, int width, int height) {
  const int bitsOf[] = {24, 32, 8, 16};
  const int bits = bitsOf[(b >> 1) % 4];
  const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32 * 4 =
  // 16 bytes.
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t pixelsAt = 14 + 40 + paletteBytes;
  std::vector<uint8_t> bmp = {'B', 'M'};
  PutLittle(bmp, pixelsAt + stride * height, 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, pixelsAt, 4);
  PutLittle(bmp, 40, 4);
  PutLittle(bmp, static_cast<uint32_t>(width), 4);
  PutLittle(bmp, static_cast<uint32_t>((b & 16) ? -height : height), 4);  // negative: top first
  PutLittle(bmp, 1, 2);
  PutLittle(bmp, static_cast<uint32_t>(bits), 2);
  PutLittle(bmp, 0, 4);  // BI_RGB
  PutLittle(bmp, stride * height, 4);
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, bits == 8 ? 256 : 0, 4);
  PutLittle(bmp, 0, 4);
  for (uint32_t i = 0; i < paletteBytes; i++) bmp.push_back(Sample(x, i));
  for (size_t i = 0; i < static_cast<size_t>(stride) * height; i++) bmp.push_back(Sample(x, i));
  return bmp;
}

}  // namespace

std::vector<uint8_t> PictureFile(uint8_t a, uint8_t b, int32_t x, int32_t y, int32_t field) {
  const int width = 1 + (x & 15), height = 1 + (x >> 4 & 15);
  const bool png = b % 2 == 0;
  std::vector<uint8_t> file = png ? Png(b, x, width, height) : Bmp(b, x, width, height);
  // The unsigned cast keeps a negative y from giving a negative place. The file is never empty
  // here, as both encoders write headers.
  const size_t at = static_cast<uint32_t>(y) % file.size();
  switch (a % 4) {
    case 1:
      // The mask is 1 to 255, never 0, so the byte really changes.
      file[at] = static_cast<uint8_t>(file[at] ^ (1 + (static_cast<uint32_t>(y) >> 16) % 255));
      break;
    case 2:
      file.resize(at);
      break;
    case 3:
      // Near the end of the file fewer than four bytes are overwritten; the size stays the same.
      for (size_t i = 0; i < 4 && at + i < file.size(); i++) {
        file[at + i] =
            static_cast<uint8_t>(static_cast<uint32_t>(field) >> (png ? 24 - 8 * i : 8 * i));
      }
      break;
    default:
      break;
  }
  if (png && (a & 4)) MendCrcs(file);
  return file;
}

std::vector<uint8_t> BrokenFont(const std::string& path, uint8_t count, int32_t x, int32_t y) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (font.empty()) return font;
  uint32_t state = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y);
  for (int i = 0; i <= count % 4; i++) {
    state = state * 1664525u + 1013904223u;
    // The table directory and the first tables most of the time.
    const size_t span = (state >> 28) < 12 ? std::min<size_t>(font.size(), 4096) : font.size();
    // Twelve of the sixteen values of the top four bits limit the place to the first 4096 bytes.
    // Two rounds may hit the same place.
    font[(state >> 4) % span] = static_cast<uint8_t>(static_cast<uint32_t>(y) >> (8 * (i % 4)));
  }
  return font;
}

std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
#ifdef _WIN32
  const unsigned long process = GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kx_fuzz_" + std::to_string(process) + "_" + name);
  // A file of the same name from this process is replaced. The stream closes on return, so the
  // caller can open the path at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace fuzz
