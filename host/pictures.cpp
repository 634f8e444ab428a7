// Pictures from PNG and BMP files, decoded by stb_image. The file is read
// whole and checked before decoding: PNG chunks for their bounds and
// checksums, a BMP for the pixel bytes its header promises, both for their
// dimensions, so that a broken file is an error that says what is wrong
// rather than a picture of whatever the decoder made of it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/internal.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS host::kLargestLoadedSide
#include <stb_image.h>

namespace host {

namespace {

// Larger files are refused before they are read: a picture of the largest
// size needs far less, even stored without compression.
const long kLargestFile = 128L << 20;

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}
uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

// The CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Size(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Why a picture of that size is refused; empty when it is not.
std::string RefuseSize(long long width, long long height) {
  if (width <= 0 || height <= 0) return "no pixels (" + Size(width, height) + ")";
  if (width > kLargestLoadedSide || height > kLargestLoadedSide ||
      width * height > kLargestLoadedPixels) {
    return "too large (" + Size(width, height) + "; at most " + std::to_string(kLargestLoadedSide) +
           " a side and " + std::to_string(kLargestLoadedPixels) + " pixels)";
  }
  return "";
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Walks the chunks up to IEND: each within the file, its checksum right,
// IHDR first and of a size that is allowed.
std::string CheckPng(const std::vector<uint8_t>& file) {
  size_t at = sizeof kPngSignature;
  bool first = true;
  while (true) {
    if (file.size() - at < 12)
      return "truncated (ends inside a chunk header at byte " + std::to_string(file.size()) + ")";
    const uint32_t length = BigEndian32(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (length > file.size() - at - 12) return "truncated (chunk " + type + " runs past the end)";
    const uint8_t* body = &file[at + 8];
    if (Crc32(&file[at + 4], length + 4) != BigEndian32(body + length)) {
      return "corrupt (chunk " + type + " at byte " + std::to_string(at) + " fails its checksum)";
    }
    if (first) {
      if (type != "IHDR" || length != 13) return "corrupt (no IHDR chunk first)";
      std::string refused = RefuseSize(BigEndian32(body), BigEndian32(body + 4));
      if (!refused.empty()) return refused;
      first = false;
    }
    if (type == "IEND") return "";
    at += 12 + length;
  }
}

// An uncompressed BMP must hold the rows its header promises.
std::string CheckBmp(const std::vector<uint8_t>& file) {
  if (file.size() < 26) return "truncated (ends inside the header)";
  const uint32_t pixelsAt = LittleEndian32(&file[10]);
  const uint32_t headerSize = LittleEndian32(&file[14]);
  long long width, height;
  unsigned bits, compression = 0;
  if (headerSize == 12) {  // the oldest header, of 16-bit fields
    width = LittleEndian16(&file[18]);
    height = LittleEndian16(&file[20]);
    bits = LittleEndian16(&file[24]);
  } else {
    if (file.size() < 34) return "truncated (ends inside the header)";
    width = static_cast<int32_t>(LittleEndian32(&file[18]));
    height = static_cast<int32_t>(LittleEndian32(&file[22]));
    bits = LittleEndian16(&file[28]);
    compression = LittleEndian32(&file[30]);
  }
  height = std::llabs(height);  // negative: rows top first
  std::string refused = RefuseSize(width, height);
  if (!refused.empty()) return refused;
  const bool packed = compression == 0 || compression == 3;  // BI_RGB, BI_BITFIELDS
  if (packed && bits > 0 && bits <= 32) {
    const unsigned long long rowBytes =
        (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
    if (pixelsAt + rowBytes * height > file.size()) {
      return "truncated (" + std::to_string(file.size()) + " bytes, the pixels need " +
             std::to_string(pixelsAt + rowBytes * height) + ")";
    }
  }
  return "";
}

// The picture, or the reason there is none.
std::string Decode(const std::vector<uint8_t>& file, HostObject* picture) {
  const bool png = file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0;
  const bool bmp = file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
  if (!png && !bmp) return "not a PNG or BMP picture";
  std::string problem = png ? CheckPng(file) : CheckBmp(file);
  if (!problem.empty()) return problem;
  int width = 0, height = 0, channels = 0;
  uint8_t* rgba = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                        &channels, 4);
  if (!rgba) return std::string("cannot decode (") + stbi_failure_reason() + ")";
  *picture = NewPicture(width, height);
  Pixels* pixels = *picture ? PixelsOf(*picture, "LoadPicture") : nullptr;
  if (!pixels) {
    stbi_image_free(rgba);
    return "no memory for " + Size(width, height) + " pixels";
  }
  FlushGdi();
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = rgba + 4 * i;
    pixels->bits[i] = p[3] < 128 ? 0xFFFFFFu : static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  stbi_image_free(rgba);
  return "";
}

}  // namespace

HostObject LoadPicture(const std::string& path) {
  ScriptAccess access("LoadPicture", nullptr);
  const std::string file = ProgramPath(path);
  std::vector<uint8_t> bytes;
  std::string problem = ReadWholeFile(file, kLargestFile, bytes);
  HostObject picture = nullptr;
  if (problem.empty()) problem = Decode(bytes, &picture);
  if (problem.empty()) return picture;
  Error("LoadPicture: " + file + ": " + problem);
  return nullptr;
}

}  // namespace host
