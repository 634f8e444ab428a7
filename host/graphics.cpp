// The members of pictures and graphics objects that scripts use: a
// picture's size and graphics, and a graphics object's colour, fills,
// pictures and pixels, straight on the 32-bit bits of the target.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/internal.h"

namespace host {

namespace {

Object* Graphics(HostObject graphics, const MemberAccess& access) {
  return FindKind(graphics, KindGraphics, access.Who());
}

Object* Picture(HostObject picture, const MemberAccess& access) {
  return FindKind(picture, KindPicture, access.Who());
}

}  // namespace

// A graphics object resolves to the pixels of its target, so a picture and its own graphics give
// the same Pixels address. The pointer leads into the object and takes no reference, so the object
// must outlive its use.
Pixels* PixelsOf(HostObject pictureOrGraphics, const char* who) {
  if (!pictureOrGraphics) {
    Error(std::string(who) + ": null picture or graphics object");
    return nullptr;
  }
  Object* o = Find(pictureOrGraphics, who);
  if (!o) return nullptr;
  if (o->kind == KindPicture) return &o->pixels;
  if (o->kind == KindGraphics) return &o->target->pixels;
  Error(std::string(who) + ": " + Describe(o) + " is not a picture or graphics object");
  return nullptr;
}

int PictureWidth(HostObject picture) {
  MemberAccess access("Get", "Picture", "Width");
  Object* p = Picture(picture, access);
  return p ? p->pixels.width : 0;
}

int PictureHeight(HostObject picture) {
  MemberAccess access("Get", "Picture", "Height");
  Object* p = Picture(picture, access);
  return p ? p->pixels.height : 0;
}

HostObject PictureGraphics(HostObject picture) {
  MemberAccess access("Get", "Picture", "Graphics");
  if (!Picture(picture, access)) return nullptr;
  HostObject graphics = HostPictureGraphicsGetter(picture);
  GiveToScript(graphics);
  return graphics;
}

void SetForeColor(HostObject graphics, uint32_t rgb) {
  MemberAccess access("Set", "Graphics", "ForeColor");
  // The top byte is dropped, so ForeColor reads back as plain 0xRRGGBB.
  if (Object* g = Graphics(graphics, access)) g->foreColor = rgb & 0xFFFFFF;
}

uint32_t ForeColor(HostObject graphics) {
  MemberAccess access("Get", "Graphics", "ForeColor");
  Object* g = Graphics(graphics, access);
  return g ? g->foreColor : 0;
}

void FillRect(HostObject graphics, int x, int y, int width, int height) {
  MemberAccess access("Call", "Graphics", "FillRect");
  if (Object* g = Graphics(graphics, access)) {
    FillOnGraphics(graphics, x, y, width, height, g->foreColor);
  }
}

void DrawPicture(HostObject graphics, HostObject picture, int x, int y) {
  MemberAccess access("Call", "Graphics", "DrawPicture");
  Object* g = Graphics(graphics, access);
  // The picture is looked up only once the graphics object has passed, so a non-null p also proves
  // that g is usable.
  Object* p = g ? Picture(picture, access) : nullptr;
  if (!p) return;
  Pixels& to = g->target->pixels;
  const Pixels& from = p->pixels;
  // The rectangle of the picture that lands inside the target, in 64 bits
  // so that no far edge wraps.
  const long long left = std::max(0LL, -static_cast<long long>(x));
  const long long top = std::max(0LL, -static_cast<long long>(y));
  const long long right = std::min<long long>(from.width, static_cast<long long>(to.width) - x);
  const long long bottom = std::min<long long>(from.height, static_cast<long long>(to.height) - y);
  // Covers an empty picture and one wholly outside the target. It must come before the copy, where
  // a negative width cast to size_t would become huge.
  if (left >= right || top >= bottom) return;
  // Direct access to the bits has to follow any GDI drawing still pending, so this precedes both
  // the self-copy and the row loop.
  FlushGdi();
  // A picture drawn into its own graphics reads its pixels as they were.
  std::vector<uint32_t> copy;
  const uint32_t* source = from.bits;
  // Without the copy, drawing at y = 1 would write row 0 over row 1 before row 1 is read,
  // repeating row 0 all the way down; memcpy also forbids overlapping ranges.
  if (&from == &to) {
    copy.assign(from.bits, from.bits + static_cast<size_t>(from.width) * from.height);
    source = copy.data();
  }
  for (long long row = top; row < bottom; row++) {
    // Rows lie end to end with no padding, so the width is the stride. The long long row keeps the
    // index arithmetic in 64 bits, and the clipping above makes row + y and left + x non-negative.
    std::memcpy(to.bits + (row + y) * to.width + left + x, source + row * from.width + left,
                static_cast<size_t>(right - left) * sizeof(uint32_t));
  }
}

uint32_t Pixel(HostObject graphics, int x, int y) {
  MemberAccess access("Get", "Graphics", "Pixel");
  Object* g = Graphics(graphics, access);
  if (!g) return 0;
  const Pixels& p = g->target->pixels;
  // A point outside gives 0, which a caller cannot tell from a black pixel.
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
  FlushGdi();
  return p.bits[static_cast<size_t>(y) * p.width + x] & 0xFFFFFF;
}

void SetPixel(HostObject graphics, int x, int y, uint32_t rgb) {
  MemberAccess access("Set", "Graphics", "Pixel");
  // A one-pixel fill leaves clipping to FillOnGraphics, and it takes the colour as given, so
  // ForeColor is neither used nor changed.
  if (Graphics(graphics, access)) FillOnGraphics(graphics, x, y, 1, 1, rgb);
}

}  // namespace host
