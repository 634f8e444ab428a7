// Picture and Graphics members through the host's functions, which check
// the objects and record what cannot be done as script errors.
#include "basic/pictures.h"

namespace basic {

namespace {

// Bounds both sides, so the largest picture holds 8192 x 8192 = 67,108,864 pixels, a count that
// still fits in int32_t.
constexpr int32_t kLargestSide = 8192;

// Leaves error untouched when the object is there. For a null object and "Width" the text reads
// "Nothing has no Width: the object is Nothing".
bool Present(HostObject o, const char* member, std::string& error) {
  if (o) return true;
  error = std::string("Nothing has no ") + member + ": the object is Nothing";
  return false;
}

}  // namespace

// Both limits are inclusive: 1 x 8192 goes on to the host, while 0 x 10 or 8193 x 10 sets the
// error and the host is not called.
HostObject MakePicture(int32_t width, int32_t height, std::string& error) {
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
    error = "New Picture(" + std::to_string(width) + ", " + std::to_string(height) +
            "): a picture is 1 to " + std::to_string(kLargestSide) + " pixels each way";
    return nullptr;
  }
  return host::NewPicture(width, height);
}

HostObject ReadPicture(const std::string& folder, const std::string& file) {
  // A leading slash or backslash, or a colon as second character, marks a path that must not be
  // joined to the folder. "img/a.bmp" with folder "games" becomes "games/img/a.bmp"; "C:/a.bmp"
  // stays as it is. The empty test keeps file[0] from being read in an empty name.
  bool absolute =
      !file.empty() && (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':'));
  // Null after the host's own script error, which says why.
  return host::LoadPicture(absolute || folder.empty() ? file : folder + "/" + file);
}

// sp points one past the top slot, so a member with n operands finds its object at sp[-n] and the
// arguments above it in order. A result overwrites the object's slot. The failing paths return
// before sp moves, so the operands are still on the stack then.
bool RunHostMember(HostMember member, Slot*& sp, std::string& error) {
  switch (member) {
    case PictureWidth:
      if (!Present(sp[-1].o, "Width", error)) return false;
      sp[-1].i = host::PictureWidth(sp[-1].o);
      return true;
    case PictureHeight:
      if (!Present(sp[-1].o, "Height", error)) return false;
      sp[-1].i = host::PictureHeight(sp[-1].o);
      return true;
    case PictureGraphics:
      if (!Present(sp[-1].o, "Graphics", error)) return false;
      sp[-1].o = host::PictureGraphics(sp[-1].o);
      return true;
    case GraphicsForeColorGet:
      if (!Present(sp[-1].o, "ForeColor", error)) return false;
      // Slots hold colours as signed integers; the setter casts back to unsigned.
      sp[-1].i = static_cast<int32_t>(host::ForeColor(sp[-1].o));
      return true;
    case GraphicsForeColorSet:
      if (!Present(sp[-2].o, "ForeColor", error)) return false;
      host::SetForeColor(sp[-2].o, static_cast<uint32_t>(sp[-1].i));
      sp -= 2;
      return true;
    case GraphicsTextSizeGet:
      if (!Present(sp[-1].o, "TextSize", error)) return false;
      sp[-1].i = host::TextSize(sp[-1].o);
      return true;
    case GraphicsTextSizeSet:
      if (!Present(sp[-2].o, "TextSize", error)) return false;
      host::SetTextSize(sp[-2].o, sp[-1].i);
      sp -= 2;
      return true;
    // Measured in the font's metrics at the graphics object's TextSize.
    case GraphicsStringWidth:
      if (!Present(sp[-2].o, "StringWidth", error)) return false;
      // The object's text size is read before its slot receives the width; dropping the string
      // then leaves the width on top.
      sp[-2].i = host::MeasureText(sp[-1].s, host::TextSize(sp[-2].o)).width;
      sp--;
      return true;
    case GraphicsTextHeight:
      if (!Present(sp[-1].o, "TextHeight", error)) return false;
      // Height does not depend on a string here, so empty text is measured and no operand is
      // popped.
      sp[-1].i = host::MeasureText("", host::TextSize(sp[-1].o)).height;
      return true;
    case GraphicsTextAscent:
      if (!Present(sp[-1].o, "TextAscent", error)) return false;
      sp[-1].i = host::MeasureText("", host::TextSize(sp[-1].o)).ascent;
      return true;
    case GraphicsFillRect:
      if (!Present(sp[-5].o, "FillRect", error)) return false;
      host::FillRect(sp[-5].o, sp[-4].i, sp[-3].i, sp[-2].i, sp[-1].i);
      sp -= 5;
      return true;
    case GraphicsDrawPicture:
      if (!Present(sp[-4].o, "DrawPicture", error)) return false;
      // This member takes two objects, so the picture needs its own null check besides the one on
      // the graphics object.
      if (!sp[-3].o) {
        error = "DrawPicture needs a picture, not Nothing";
        return false;
      }
      host::DrawPicture(sp[-4].o, sp[-3].o, sp[-2].i, sp[-1].i);
      sp -= 4;
      return true;
    case GraphicsDrawString:
      if (!Present(sp[-4].o, "DrawString", error)) return false;
      host::DrawString(sp[-4].o, sp[-3].s, sp[-2].i, sp[-1].i);
      sp -= 4;
      return true;
    case GraphicsPixelGet:
      if (!Present(sp[-3].o, "Pixel", error)) return false;
      // The colour replaces the object, and popping the two coordinates leaves it on top.
      sp[-3].i = static_cast<int32_t>(host::Pixel(sp[-3].o, sp[-2].i, sp[-1].i));
      sp -= 2;
      return true;
    case GraphicsPixelSet:
      if (!Present(sp[-4].o, "Pixel", error)) return false;
      host::SetPixel(sp[-4].o, sp[-3].i, sp[-2].i, static_cast<uint32_t>(sp[-1].i));
      sp -= 4;
      return true;
  }
  // Reached only by a value with no case above, since each case returns.
  error = "unknown member";
  return false;
}

}  // namespace basic
