// Files that games name: paths taken from the program's folder, read whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/internal.h"

namespace host {

// The trailing separator stays in the result, so ProgramPath can append a name directly. With no
// separator in the module path, find_last_of gives npos, npos + 1 wraps to 0, and the folder comes
// out empty.
std::string ProgramFolder() {
  const std::string module = ModulePath();
  return module.substr(0, module.find_last_of("\\/") + 1);
}

std::string ProgramPath(const std::string& path) {
  // The size tests guard the indexing, so an empty path counts as relative. Only the colon is
  // tested, so "C:ship.png" passes as absolute too.
  const bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                        (path.size() >= 2 && path[1] == ':');  // a drive letter
  return absolute ? path : ProgramFolder() + path;
}

// Returns the problem as text, empty on success. The bytes are resized only once the size has
// passed every check; after a short read they hold incomplete data, so use them only when the
// result is empty.
std::string ReadWholeFile(const std::string& path, long largest, std::vector<uint8_t>& bytes) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return "a folder, not a file";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string("cannot open (") + std::strerror(errno) + ")";
  std::string problem;
  // Staying at -1 when the seek fails lets the one test below catch a failed seek and a failed
  // ftell alike.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    problem = std::string("cannot read (") + std::strerror(errno) + ")";
  } else if (size == 0) {
    problem = "empty file";
  } else if (size > largest) {
    problem = "file too large (" + std::to_string(size) + " bytes; at most " +
              std::to_string(largest) + ")";
  } else {
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      problem = std::string("cannot read (") + std::strerror(errno) + ")";
    }
  }
  std::fclose(file);
  return problem;
}

}  // namespace host
