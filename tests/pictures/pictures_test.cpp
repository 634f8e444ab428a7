// Pictures loaded from PNG and BMP files (tests/pictures/files, written by
// make_files.py), every way a file can be unusable, and the members of
// pictures and graphics objects that scripts use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The source folder is compiled in, so the tests find their files whatever folder they are run
// from. The trailing slash matters: names are appended as they are, and an empty name gives the
// folder itself.
const std::string kFiles = std::string(KX_SOURCE_DIR) + "/tests/pictures/files/";

// Each test starts from a reset host and must end with no live objects. Whatever a test creates
// has to go into held or be unlocked by the test itself, and not both, or its reference would be
// given back twice.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
  void TearDown() override {
    // The held references go first, since the count below must be zero and would include them.
    for (HostObject o : held) host::Unlock(o);
    EXPECT_EQ(host::LiveObjects(), 0) << testing::PrintToString(host::LiveObjectReport());
  }
  // A picture, released at the end of the test.
  HostObject Load(const std::string& path) {
    HostObject picture = host::LoadPicture(path);
    // A failed load gives null, which holds nothing to release. It is passed back so that the test
    // can check it.
    if (picture) held.push_back(picture);
    return picture;
  }
  // Row by row from the top, left to right, the order of the tables below: pixel (x, y) is at y *
  // width + x, so in a picture 3 wide (1, 1) is at index 4.
  std::vector<uint32_t> Pixels(HostObject picture) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < host::PictureHeight(picture); y++)
      for (int x = 0; x < host::PictureWidth(picture); x++)
        pixels.push_back(host::PicturePixel(picture, x, y));
    return pixels;
  }
  std::vector<HostObject> held;
};

TEST_F(Pictures, DecodesEachEncodingToItsPixels) {
  struct Case {
    const char* file;
    int width, height;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"rgb.png", 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080}},
      // Alpha below 128 turns white; from 128 the colour stays, opaque.
      {"rgba.png", 4, 1, {0xFFFFFF, 0xFFFFFF, 0x102030, 0x102030}},
      {"grey.png", 3, 1, {0x000000, 0x808080, 0xFFFFFF}},
      {"grey_alpha.png", 2, 1, {0x404040, 0xFFFFFF}},
      {"palette.png", 3, 1, {0xC80A0A, 0xFFFFFF, 0x0A0AC8}},
      {"rgb16.png", 2, 1, {0x123456, 0xFF0080}},
      {"interlaced.png",
       3,
       3,
       {0x000063, 0x280063, 0x500063, 0x002863, 0x282863, 0x502863, 0x005063, 0x285063, 0x505063}},
      {"rgb24.bmp", 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080}},
      {"palette8.bmp", 2, 2, {0x000000, 0x102030, 0x102030, 0x000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HostObject picture = Load(kFiles + c.file);
    // An assertion, because the checks that follow need a picture; the recorded errors say why the
    // load failed.
    ASSERT_NE(picture, nullptr) << testing::PrintToString(host::LedgerErrors());
    EXPECT_EQ(host::PictureWidth(picture), c.width);
    EXPECT_EQ(host::PictureHeight(picture), c.height);
    EXPECT_EQ(Pixels(picture), c.pixels);
    // One reference, the caller's: the single Unlock in TearDown is then enough to free it.
    EXPECT_EQ(host::RefCount(picture), 1);
  }
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Pictures, AnUnusableFileIsAScriptErrorWithItsPathAndReason) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"missing.png", "cannot open"},
      {"", "a folder, not a file"},
      {"empty.png", "empty file"},
      {"text.png", "not a PNG or BMP picture"},
      {"corrupt.png", "corrupt (chunk IDAT at byte 33 fails its checksum)"},
      {"bad_data.png", "cannot decode"},
      {"no_ihdr.png", "corrupt (no IHDR chunk first)"},
      {"zero_width.png", "no pixels (0 x 5)"},
      {"zero_height.bmp", "no pixels (3 x 0)"},
      {"huge.png", "too large (100000 x 100000"},
      {"huge_area.png", "too large (8192 x 8192"},
      {"huge.bmp", "too large (40000 x 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears the errors of the case before, as the match below takes exactly one error.
    host::Reset();
    EXPECT_EQ(host::LoadPicture(kFiles + c.file), nullptr);
    EXPECT_THAT(host::LedgerErrors(),
                ElementsAre(AllOf(HasSubstr("LoadPicture: " + kFiles + c.file + ": "),
                                  HasSubstr(c.reason))));
    EXPECT_EQ(host::LiveObjects(), 0);
  }
}

// A file that cannot be opened gives an empty vector, not an error. Callers assert that it is not
// empty, otherwise their loops over its bytes would run zero times and pass. Binary mode keeps
// Windows from changing line ends.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every prefix of a good file is refused as such, never half decoded.
TEST_F(Pictures, EveryTruncationIsRefused) {
  // One name serves both formats, and its extension names neither, so only the bytes can tell the
  // loader what it has.
  const std::string cut = (std::filesystem::current_path() / "truncated.picture").string();
  for (const char* name : {"rgb.png", "interlaced.png", "rgb24.bmp", "palette8.bmp"}) {
    const std::vector<char> whole = ReadFile(kFiles + name);
    ASSERT_FALSE(whole.empty()) << name;
    // From 0 bytes to one short of the whole; the whole file would load.
    for (size_t size = 0; size < whole.size(); size++) {
      SCOPED_TRACE(testing::Message() << name << " cut to " << size << " bytes");
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the load opens the file.
      std::ofstream(cut, std::ios::binary | std::ios::trunc).write(whole.data(), size);
      host::Reset();
      EXPECT_EQ(host::LoadPicture(cut), nullptr);
      std::vector<std::string> errors = host::LedgerErrors();
      // Must stop the test on failure, as errors[0] is read next.
      ASSERT_THAT(errors, SizeIs(1));
      EXPECT_THAT(errors[0], testing::AnyOf(HasSubstr("truncated"), HasSubstr("empty file"),
                                            HasSubstr("not a PNG or BMP")));
      EXPECT_EQ(host::LiveObjects(), 0);
    }
  }
  std::filesystem::remove(cut);
}

// A BMP has no checksum: whatever its bytes say, the load gives a picture
// or one error, and never reads or writes outside its memory.
TEST_F(Pictures, EveryByteOfABmpChangedGivesAPictureOrAnError) {
  const std::string changed = (std::filesystem::current_path() / "changed.bmp").string();
  for (const char* name : {"rgb24.bmp", "palette8.bmp"}) {
    const std::vector<char> whole = ReadFile(kFiles + name);
    ASSERT_FALSE(whole.empty()) << name;
    for (size_t at = 0; at < whole.size(); at++)
      for (char value : {'\x00', '\x7F', '\xFF'}) {
        SCOPED_TRACE(testing::Message() << name << " byte " << at << " set to " << int(value));
        // A fresh copy each time, so that just one byte differs from the good file. Where the new
        // value equals the old one, the picture simply loads.
        std::vector<char> bytes = whole;
        bytes[at] = value;
        std::ofstream(changed, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), bytes.size());
        host::Reset();
        HostObject picture = host::LoadPicture(changed);
        // Either a picture and no error, or null and exactly one.
        EXPECT_EQ(host::LedgerErrors().size(), picture ? 0u : 1u);
        if (picture) host::Unlock(picture);
        ASSERT_EQ(host::LiveObjects(), 0);
      }
  }
  std::filesystem::remove(changed);
}

TEST_F(Pictures, ARelativePathIsTakenFromTheProgramsFolder) {
  const std::string module = host::ModulePath();
  // Takes both separators and keeps the last one: C:\game\test.exe gives C:\game\. With no
  // separator, npos + 1 wraps to 0 and the folder is empty.
  const std::string folder = module.substr(0, module.find_last_of("\\/") + 1);
  const std::vector<char> png = ReadFile(kFiles + "rgb.png");
  std::ofstream(folder + "relative.png", std::ios::binary).write(png.data(), png.size());
  HostObject picture = Load("relative.png");
  EXPECT_NE(picture, nullptr);
  EXPECT_EQ(host::PicturePixel(picture, 2, 0), 0x0000FFu);
  std::filesystem::remove(folder + "relative.png");
  // With the file gone the same name must fail, although the first picture is still held: a load
  // reads the disk again.
  EXPECT_EQ(host::LoadPicture("relative.png"), nullptr);
  EXPECT_THAT(host::LedgerErrors(), ElementsAre(HasSubstr(folder + "relative.png: cannot open")));
}

TEST_F(Pictures, GraphicsDrawPicturesPixelsAndFillsInForeColor) {
  HostObject sprite = Load(kFiles + "rgb.png");
  HostObject canvas = host::NewPicture(6, 4);
  held.push_back(canvas);
  HostObject g = host::PictureGraphics(canvas);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(host::RefCount(canvas), 2);  // the graphics object holds it
  EXPECT_EQ(host::ForeColor(g), 0u);
  host::SetForeColor(g, 0x12345678);
  // The top byte is dropped; a colour is its low 24 bits.
  EXPECT_EQ(host::ForeColor(g), 0x345678u);
  // Covers x from -1 to 1 and y from -1 to 0, so only (0, 0) and (1, 0) lie on the canvas.
  host::FillRect(g, -1, -1, 3, 2);
  EXPECT_EQ(host::Pixel(g, 1, 0), 0x345678u);
  EXPECT_EQ(host::Pixel(g, 2, 0), 0xFFFFFFu);
  EXPECT_EQ(host::Pixel(g, 1, 1), 0xFFFFFFu);
  EXPECT_THAT(host::FillLog(), IsEmpty());  // only the plug-in's calls are logged

  // Every pixel, white too, cut to the target at each edge.
  host::DrawPicture(g, sprite, 4, 3);
  EXPECT_EQ(host::Pixel(g, 4, 3), 0xFF0000u);
  EXPECT_EQ(host::Pixel(g, 5, 3), 0x00FF00u);
  // Only the sprite's last pixel, (2, 1), lands on the canvas, at (0, 0); its neighbour keeps the
  // fill.
  host::DrawPicture(g, sprite, -2, -1);
  EXPECT_EQ(host::Pixel(g, 0, 0), 0x808080u);
  EXPECT_EQ(host::Pixel(g, 1, 0), 0x345678u);
  // Adding the sprite's width to this x would overflow an int. The lowest int is written as a
  // difference because 2147483648 alone does not fit one.
  host::DrawPicture(g, sprite, 2147483647, -2147483647 - 1);  // nowhere, no wrap
  // A picture drawn into itself reads what it held before.
  host::DrawPicture(g, canvas, 1, 0);
  EXPECT_EQ(host::Pixel(g, 1, 0), 0x808080u);
  // The red was at (4, 3). Copying in place from left to right would first have carried the white
  // of (0, 3) along the row, and this pixel would be white.
  EXPECT_EQ(host::Pixel(g, 5, 3), 0xFF0000u);

  host::SetPixel(g, 3, 1, 0xABCDEF);
  host::SetPixel(g, 6, 1, 0x000000);  // outside: nothing
  // Set through the graphics object and read from the picture: both work on the same pixels.
  EXPECT_EQ(host::PicturePixel(canvas, 3, 1), 0xABCDEFu);
  EXPECT_EQ(host::Pixel(g, 6, 1), 0u);
  EXPECT_EQ(host::Pixel(g, -1, 1), 0u);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
  // Gives back the graphics object's reference to the canvas, 2 to 1; the last one is in held.
  host::Unlock(g);
  EXPECT_EQ(host::RefCount(canvas), 1);
}

TEST_F(Pictures, MembersGivenTheWrongObjectAreScriptErrors) {
  HostObject picture = host::NewPicture(2, 2);
  HostObject window = host::NewWindow(2, 2);
  HostObject g = host::PictureGraphics(picture);
  HostObject freed = host::NewPicture(1, 1);
  // Frees it, as this was its only reference; the stale handle is used below on purpose.
  host::Unlock(freed);
  host::FillRect(picture, 0, 0, 1, 1);
  host::SetForeColor(window, 1);
  host::DrawPicture(g, window, 0, 0);
  host::DrawPicture(g, freed, 0, 0);
  host::SetPixel(nullptr, 0, 0, 0);
  // A failed read still returns a value, 0 here and null below, besides recording its error. The
  // errors are matched in the order of these calls.
  EXPECT_EQ(host::PictureWidth(g), 0);
  EXPECT_EQ(host::PictureGraphics(window), nullptr);
  // Object numbers go on across Reset: the errors are matched around them.
  auto error = [](const char* who, const char* what) {
    return AllOf(HasSubstr(who), HasSubstr(what));
  };
  EXPECT_THAT(
      host::LedgerErrors(),
      ElementsAre(
          error("Graphics.FillRect: #", "picture 2x2 depth 32 (2 refs) is not a graphics object"),
          error("Graphics.ForeColor: #", "window 2x2 (1 refs) is not a graphics object"),
          error("Graphics.DrawPicture: #", "window 2x2 (1 refs) is not a picture"),
          error("Graphics.DrawPicture: #", "used after it was freed"),
          error("Graphics.Pixel: ", "null graphics object"),
          error("Picture.Width: #", "graphics object on #"),
          error("Picture.Graphics: #", "window 2x2 (1 refs) is not a picture")));
  // Still white: the refused calls drew nothing.
  EXPECT_EQ(host::PicturePixel(picture, 0, 0), 0xFFFFFFu);
  host::Unlock(g);
  host::Unlock(picture);
  host::Unlock(window);
}

}  // namespace
