// Files for the loaders to read, made from an operation's operands: small
// PNG and BMP pictures of every encoding, whole or broken, and the default
// font with a few bytes changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A PNG (b even) or BMP picture of up to 16 x 16 pixels whose encoding
// comes from b and x, broken as a says: left whole, a byte changed, cut
// short, or a 32-bit field overwritten with `field`, at a place y picks. A
// PNG's checksums are made right again after the change when a & 4 is set,
// so that the change reaches the decoder.
std::vector<uint8_t> PictureFile(uint8_t a, uint8_t b, int32_t x, int32_t y, int32_t field);

// The font at `path` with 1 to 4 bytes changed at places x and y pick, most
// within its first tables; empty when the file cannot be read.
std::vector<uint8_t> BrokenFont(const std::string& path, uint8_t count, int32_t x, int32_t y);

// A file of this process's own in the temporary folder (parallel fuzzing
// runs one process per worker), written whole; its path.
std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace fuzz
