// The pixel oracle of the dirty-rectangle engine. A script drives two
// surfaces of the loaded module through seeded random steps (moves, moves of
// every sprite, picture changes, new sprites, closes, attaches, moves
// between surfaces, scrolls, scrolls from inside PaintTile handlers, tile
// repaints, resizes, backdrop changes); after every composed frame the
// control's area of the window must equal the frame rendered here from
// scratch: the backdrop repeated in world coordinates, the script-painted
// tiles, then every sprite with a picture in list order through its
// white-keyed mask. Runs of a few frames do the same from NextFrame, where
// scrolls and tile repaints only mark sprites until the frame is composed,
// and rebuilds and redraws of the control come between frames. The
// host's watchers see every frame and every copy onto the window, and the
// surfaces that had one are checked after each operation, so a copy that
// leaves out a changed pixel shows at the frame that made it.
//
// Priorities are never changed on their own: the new stacking of a priority
// change shows only where the sprites are next drawn. Sprites that join a
// surface are given the top priority first, so no two sprites of a surface
// share one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/watch.h"
#include "module/engine/records.h"

namespace {

int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int Mod(int v, int m) { return v - FloorDiv(v, m) * m; }

// Channel levels kept exactly at every depth from 16 bits up, and those of
// the 8-bit colour cube (255 among them, so that white comes up too).
const uint32_t kLevels[8] = {0, 33, 66, 99, 132, 165, 198, 231};
const uint32_t kCubeLevels[8] = {0, 51, 102, 153, 204, 255, 51, 153};
const uint32_t* gLevels = kLevels;
const uint32_t kWhite = 0xFFFFFF;

uint32_t Colour(uint32_t h) {
  return gLevels[h & 7] << 16 | gLevels[(h >> 3) & 7] << 8 | gLevels[(h >> 6) & 7];
}

uint32_t Mix(int32_t a, int32_t b, int32_t c, uint32_t salt) {
  uint32_t h = salt;
  for (uint32_t v :
       {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)}) {
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  return h;
}

struct Picture {
  HostObject object;
  int w, h;
  std::vector<uint32_t> pixels;  // as the host holds them
};

// What a tile's PaintTile handler draws over the backdrop: a rectangle and
// a dot in the tile's corner, both depending on how often it was repainted.
struct TilePattern {
  int x, y, w, h;
  uint32_t rgb, corner;
};

struct Surface {
  HostObject control;
  std::vector<HostObject> sprites;  // list order
  std::map<std::pair<int, int>, int> versions;
  uint32_t salt;
  int backdrop;
  bool presented = false;  // a frame or a copy since the last check
  // Scrolls that the PaintTile handler makes from inside its next events,
  // one an event, each from inside the one before.
  std::vector<std::pair<int, int>> nestedScrolls;
};

class OracleTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    host::Reset();
    ASSERT_TRUE(host::LoadModule(host::ModulePath()));
    gLevels = GetParam() == 8 ? kCubeLevels : kLevels;
    window = host::NewWindow(480, 240);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    MakePictures();
    AddSurface(0, 8, 12, 200, 150);
    AddSurface(1, 300, 20, 130, 110);
    host::OpenWindow(window);
    host::Watchers watchers;
    watchers.frameBegins = [this](HostObject control) { Presented(control); };
    watchers.screenCopy = [this](const host::ScreenCopy& copy) {
      for (Surface& s : surfaces) {
        const HostRect b = host::ControlBounds(s.control);
        if (copy.window == window && copy.x < b.right && copy.x + copy.width > b.left &&
            copy.y < b.bottom && copy.y + copy.height > b.top) {
          s.presented = true;
        }
      }
    };
    host::Watch(watchers);
  }

  void Presented(HostObject control) {
    for (Surface& s : surfaces) s.presented |= s.control == control;
  }

  // Every surface that began a frame or received a copy since the last
  // check must show its scene.
  void CheckPresented(const std::string& log) {
    for (Surface& s : surfaces) {
      if (!s.presented) continue;
      s.presented = false;
      EXPECT_TRUE(ShowsScene(s)) << log << " (presented)";
    }
  }

  void TearDown() override {
    host::Watch({});
    host::CloseWindow(window);
    for (HostObject s : sprites) host::Unlock(s);
    for (Picture& p : pictures) host::Unlock(p.object);
    for (Picture& p : backdrops) host::Unlock(p.object);
    host::Unlock(window);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
  }

  Picture MakePicture(int w, int h, uint32_t salt, bool holes) {
    Picture p = {host::NewPicture(w, h), w, h, {}};
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const bool hole = holes && (x * 7 + y * 3) % 11 == 0;
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        uint32_t rgb = hole ? kWhite : Colour(Mix(x / 5, y / 4, edge, salt));
        if (!holes && (x + y) % 17 == 0) rgb = kWhite;  // kept: a backdrop has no mask
        host::SetPicturePixel(p.object, x, y, rgb);
      }
    }
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) p.pixels.push_back(host::PicturePixel(p.object, x, y));
    }
    return p;
  }

  void MakePictures() {
    const int sizes[][2] = {{16, 16}, {40, 24}, {70, 70}, {128, 20}, {5, 90}, {1, 1}};
    uint32_t salt = 1;
    for (const auto& s : sizes) pictures.push_back(MakePicture(s[0], s[1], salt++, true));
    backdrops.push_back(MakePicture(50, 37, 101, false));
    backdrops.push_back(MakePicture(64, 64, 102, false));
  }

  void AddSurface(int index, int left, int top, int w, int h) {
    Surface& s = surfaces[index];
    s.control = host::AddControl(window, "SpriteSurface", left, top, w, h);
    s.salt = 0x51ED2700u + index;
    s.backdrop = index;
    if (GetParam() == 24) {
      // The Depth property rounds 24 up to 32; a surface of 24-bit sprite
      // bitmaps is set up in its record.
      static_cast<SpriteSurfaceData*>(host::InstanceData(s.control))->Depth = 24;
    } else {
      host::Set(s.control, "Depth", GetParam());
    }
    host::Set(s.control, "Backdrop", backdrops[index].object);
    host::Set(s.control, "ClickToStop", host::Value::Bool(false));
    host::OnPaintTile(s.control, [this, index](HostObject g, int c, int r) {
      const TilePattern t = Pattern(surfaces[index], c, r);
      host::FillOnGraphics(g, t.x, t.y, t.w, t.h, t.rgb);
      host::FillOnGraphics(g, 0, 0, 1, 1, t.corner);
      Surface& s = surfaces[index];
      if (!s.nestedScrolls.empty()) {
        const auto d = s.nestedScrolls.back();
        s.nestedScrolls.pop_back();
        Scroll(s, d.first, d.second);
      }
    });
  }

  TilePattern Pattern(Surface& s, int c, int r) {
    const uint32_t h = Mix(c, r, s.versions[{c, r}], s.salt);
    TilePattern t;
    t.x = h % 48;
    t.y = (h >> 6) % 48;
    t.w = std::min<int>(1 + (h >> 12) % 40, 64 - t.x);
    t.h = std::min<int>(1 + (h >> 18) % 40, 64 - t.y);
    t.rgb = Colour(h >> 9);
    t.corner = Colour(h >> 20);
    return t;
  }

  uint32_t Background(Surface& s, int wx, int wy) {
    const int c = FloorDiv(wx, 64), r = FloorDiv(wy, 64);
    const int tx = wx - 64 * c, ty = wy - 64 * r;
    const TilePattern t = Pattern(s, c, r);
    if (tx == 0 && ty == 0) return t.corner;  // painted after the rectangle
    if (tx >= t.x && tx < t.x + t.w && ty >= t.y && ty < t.y + t.h) return t.rgb;
    const Picture& b = backdrops[s.backdrop];
    return b.pixels[Mod(wy, b.h) * b.w + Mod(wx, b.w)];
  }

  const Picture* ImageOf(HostObject sprite) {
    HostObject image = host::Get(sprite, "Image").o;
    for (const Picture& p : pictures) {
      if (p.object == image) return &p;
    }
    return nullptr;
  }

  ::testing::AssertionResult ShowsScene(Surface& s) {
    const HostRect b = host::ControlBounds(s.control);
    const int W = b.right - b.left, H = b.bottom - b.top;
    const int sx = host::Get(s.control, "ScrollX").i, sy = host::Get(s.control, "ScrollY").i;
    std::vector<uint32_t> frame(W * H);
    for (int vy = 0; vy < H; vy++) {
      for (int vx = 0; vx < W; vx++) frame[vy * W + vx] = Background(s, vx + sx, vy + sy);
    }
    for (HostObject sprite : s.sprites) {
      const Picture* p = ImageOf(sprite);
      if (!p) continue;
      const int x0 = host::Get(sprite, "X").i - sx, y0 = host::Get(sprite, "Y").i - sy;
      for (int py = 0; py < p->h; py++) {
        for (int px = 0; px < p->w; px++) {
          const int vx = x0 + px, vy = y0 + py;
          const uint32_t rgb = p->pixels[py * p->w + px];
          if (rgb != kWhite && vx >= 0 && vx < W && vy >= 0 && vy < H) frame[vy * W + vx] = rgb;
        }
      }
    }
    int wrong = 0, firstX = 0, firstY = 0;
    uint32_t got = 0, want = 0;
    for (int vy = 0; vy < H; vy++) {
      for (int vx = 0; vx < W; vx++) {
        const uint32_t pixel = host::FramebufferPixel(window, b.left + vx, b.top + vy);
        if (pixel != frame[vy * W + vx] && wrong++ == 0) {
          firstX = vx, firstY = vy, got = pixel, want = frame[vy * W + vx];
        }
      }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << wrong << " pixels differ on surface " << (&s - &surfaces[0]) << ", first at view ("
           << firstX << "," << firstY << "): 0x" << std::hex << got << " instead of 0x" << want
           << std::dec << "; scroll (" << sx << "," << sy << "), size " << W << "x" << H;
  }

  int Rand(int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  }

  Surface& AnySurface() { return surfaces[Rand(0, 9) < 7 ? 0 : 1]; }

  // A world position around the surface's view, sometimes half outside.
  std::pair<int, int> Around(Surface& s) {
    const HostRect b = host::ControlBounds(s.control);
    return {host::Get(s.control, "ScrollX").i + Rand(-90, b.right - b.left + 20),
            host::Get(s.control, "ScrollY").i + Rand(-100, b.bottom - b.top + 20)};
  }

  HostObject PictureOrNull(int nullOneIn) {
    return Rand(1, nullOneIn) == 1 ? nullptr : pictures[Rand(0, pictures.size() - 1)].object;
  }

  Surface* SurfaceOf(HostObject sprite) {
    for (Surface& s : surfaces) {
      for (HostObject t : s.sprites) {
        if (t == sprite) return &s;
      }
    }
    return nullptr;
  }

  void Leave(HostObject sprite) {
    if (Surface* s = SurfaceOf(sprite)) {
      s->sprites.erase(std::find(s->sprites.begin(), s->sprites.end(), sprite));
    }
  }

  // Onto the top of the surface's list.
  void Join(Surface& s, HostObject sprite) {
    const int top = s.sprites.empty() ? 0 : host::Get(s.sprites.back(), "Priority").i;
    host::Set(sprite, "Priority", top + 1);
    host::Call(s.control, "Attach", {sprite});
    Leave(sprite);
    s.sprites.push_back(sprite);
  }

  HostObject AttachedSprite() {
    std::vector<HostObject> attached;
    for (HostObject s : sprites) {
      if (SurfaceOf(s)) attached.push_back(s);
    }
    return attached.empty() ? nullptr : attached[Rand(0, attached.size() - 1)];
  }

  HostObject DetachedSprite() {
    std::vector<HostObject> detached;
    for (HostObject s : sprites) {
      if (!SurfaceOf(s)) detached.push_back(s);
    }
    return detached.empty() ? nullptr : detached[Rand(0, detached.size() - 1)];
  }

  // Scrolls that keep every coordinate well inside 16 bits.
  void Scroll(Surface& s, int dx, int dy) {
    if (std::abs(host::Get(s.control, "ScrollX").i + dx) > 8000) dx = -dx;
    if (std::abs(host::Get(s.control, "ScrollY").i + dy) > 8000) dy = -dy;
    host::Call(s.control, "Scroll", {dx, dy});
  }

  int Signed(int lo, int hi) { return Rand(0, 1) ? Rand(lo, hi) : -Rand(lo, hi); }

  // One random operation; returns the surface it composed, if any.
  Surface* Operate(std::string& log) {
    HostObject sprite = AttachedSprite();
    switch (Rand(0, 25)) {
      case 0:
      case 1:
      case 2:
        if (!sprite) break;
        {
          const auto at = Around(*SurfaceOf(sprite));
          host::Set(sprite, "X", at.first);
          host::Set(sprite, "Y", at.second);
          log += " move";
        }
        break;
      case 3:
      case 4:
      case 5:
        if (!sprite) break;
        host::Set(sprite, "X", host::Get(sprite, "X").i + Rand(-9, 9));
        host::Set(sprite, "Y", host::Get(sprite, "Y").i + Rand(-9, 9));
        log += " nudge";
        break;
      case 6:
      case 7:
        if (!sprite) break;
        host::Set(sprite, "Image", PictureOrNull(6));
        log += " image";
        break;
      case 8:
      case 9:
        if (sprites.size() < 24) {
          Surface& s = AnySurface();
          const auto at = Around(s);
          HostObject created =
              host::Call(s.control, "NewSprite", {PictureOrNull(12), at.first, at.second}).o;
          if (!created) break;
          host::Lock(created);  // the script's variable
          sprites.push_back(created);
          s.sprites.push_back(created);
          log += " new";
        }
        break;
      case 10:
        if (!sprite) break;
        host::Call(sprite, "Close");
        Leave(sprite);
        log += " close";
        break;
      case 11:
        if (HostObject detached = DetachedSprite()) {
          Join(AnySurface(), detached);
          host::Set(detached, "Image", PictureOrNull(5));
          log += " attach";
        } else if (sprite) {
          Join(surfaces[SurfaceOf(sprite) == &surfaces[0] ? 1 : 0], sprite);
          log += " switch";
        }
        break;
      case 12:
      case 13:
      case 14: {
        Surface& s = AnySurface();
        int dx = Rand(-20, 20), dy = Rand(-20, 20);
        if (dx == 0 && dy == 0) dx = 1;
        Scroll(s, dx, dy);
        log += " scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")";
        return &s;
      }
      case 15:
      case 16: {
        Surface& s = AnySurface();
        const int kind = Rand(0, 2);
        const int dx = kind == 1 ? 0 : Signed(60, 1000), dy = kind == 0 ? 0 : Signed(60, 700);
        Scroll(s, dx, dy);
        log += " scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")";
        return &s;
      }
      case 17: {
        Surface& s = AnySurface();
        const auto at = Around(s);
        const int c = FloorDiv(at.first, 64), r = FloorDiv(at.second, 64);
        s.versions[{c, r}]++;
        host::Call(s.control, "PaintTile", {c, r});
        log += " tile";
        break;
      }
      case 18: {
        if (Rand(0, 2)) break;
        Surface& s = surfaces[0];
        host::Set(s.control, "SurfaceWidth", Rand(120, 280));
        host::Set(s.control, "SurfaceHeight", Rand(90, 210));
        // A new size takes effect at the next size check.
        host::Call(s.control, "Update");
        log += " resize";
        return &s;
      }
      case 19: {
        if (Rand(0, 2)) break;
        Surface& s = AnySurface();
        s.backdrop ^= 1;
        host::Set(s.control, "Backdrop", backdrops[s.backdrop].object);
        log += " backdrop";
        break;
      }
      case 20:
      case 21:
        return RunFrames(log);
      case 24:
      case 25: {
        // A scroll whose PaintTile handler scrolls again, from inside its
        // first event, once or in a chain.
        Surface& s = AnySurface();
        for (int n = Rand(1, 3); n > 0; n--)
          s.nestedScrolls.push_back({Signed(1, 150), Rand(-90, 90)});
        const int dx = Signed(60, 400), dy = Rand(0, 1) ? 0 : Signed(60, 300);
        Scroll(s, dx, dy);
        s.nestedScrolls.clear();  // when too few tiles came in
        log += " nested scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")";
        return &s;
      }
      case 22:
      case 23: {
        // Every sprite of a surface comes into view, most with one of the
        // large pictures, and then every one moves a little, as in a busy
        // game: the second composition may restore the whole view in one copy.
        Surface& s = AnySurface();
        for (HostObject sprite : s.sprites) {
          const auto at = Around(s);
          host::Set(sprite, "X", at.first);
          host::Set(sprite, "Y", at.second);
          if (Rand(0, 3)) host::Set(sprite, "Image", pictures[Rand(2, 3)].object);
        }
        host::Call(s.control, "Update");
        EXPECT_TRUE(ShowsScene(s)) << log << " gather";
        for (HostObject sprite : s.sprites) {
          host::Set(sprite, "X", host::Get(sprite, "X").i + Rand(-9, 9));
          host::Set(sprite, "Y", host::Get(sprite, "Y").i + Rand(-9, 9));
        }
        host::Call(s.control, "Update");
        log += " gather, move all";
        return &s;
      }
    }
    return nullptr;
  }

  // A few frames of a run whose NextFrame handler repaints tiles or scrolls
  // (which only mark sprites for drawing while a run is on) and then moves
  // sprites of the surface: the frame must show each where it is now, below
  // whatever lies over it. Every frame after the first starts from the
  // scene that the frame before composed.
  Surface* RunFrames(std::string& log) {
    Surface& s = AnySurface();
    const int frames = Rand(1, 4);
    int frame = 0;
    HostObject low = nullptr, high = nullptr;  // an aimed pair, placed in view
    log += " run(";
    host::OnNextFrame(s.control, [&] {
      if (frame > 0) {
        EXPECT_TRUE(ShowsScene(s)) << log << " before frame " << frame + 1;
      }
      if (frame++ == frames || s.sprites.empty()) {
        host::Call(s.control, "Stop");
        return;
      }
      if (low) {
        // The lower sprite of the pair is marked by a repaint of the tile
        // under it, or by a scroll whose strip it lies in, then moved onto
        // the higher one, which stays where it is.
        if (Rand(0, 1)) {
          const int c = FloorDiv(host::Get(low, "X").i, 64);
          const int r = FloorDiv(host::Get(low, "Y").i, 64);
          s.versions[{c, r}]++;
          host::Call(s.control, "PaintTile", {c, r});
          log += " tile";
        } else {
          const HostRect b = host::ControlBounds(s.control);
          const int dx = Rand(1, 6);
          host::Set(low, "X", host::Get(s.control, "ScrollX").i + b.right - b.left - 2);
          Scroll(s, dx, 0);
          log += " edge scroll(" + std::to_string(dx) + ",0)";
        }
        host::Set(low, "X", host::Get(high, "X").i + Rand(-8, 8));
        host::Set(low, "Y", host::Get(high, "Y").i + Rand(-8, 8));
        log += " move onto;";
        low = high = nullptr;
        return;
      }
      if (frame < frames && s.sprites.size() >= 2 && Rand(0, 1)) {
        const size_t i = Rand(0, s.sprites.size() - 2);
        low = s.sprites[i];
        high = s.sprites[Rand(i + 1, s.sprites.size() - 1)];
        const HostRect b = host::ControlBounds(s.control);
        const int sx = host::Get(s.control, "ScrollX").i, sy = host::Get(s.control, "ScrollY").i;
        const int w = b.right - b.left, h = b.bottom - b.top;
        for (HostObject sprite : {low, high}) {
          host::Set(sprite, "X", sx + Rand(10, w / 2));
          host::Set(sprite, "Y", sy + Rand(10, h / 2));
        }
        log += " place pair;";
        return;
      }
      if (Rand(0, 5) == 0) {
        // A new backdrop rebuilds the buffers in the middle of the frame; a
        // redraw copies the whole view as it stands.
        if (Rand(0, 1)) {
          s.backdrop ^= 1;
          host::Set(s.control, "Backdrop", backdrops[s.backdrop].object);
          log += " backdrop";
        } else {
          host::RedrawControl(s.control);
          log += " redraw";
        }
      }
      for (int n = Rand(1, 2); n > 0; n--) {
        if (Rand(0, 1)) {
          const auto at = Around(s);
          const int c = FloorDiv(at.first, 64), r = FloorDiv(at.second, 64);
          s.versions[{c, r}]++;
          host::Call(s.control, "PaintTile", {c, r});
          log += " tile";
        } else {
          const int dx = Rand(0, 3) ? Rand(-20, 20) : Signed(60, 300), dy = Rand(-20, 20);
          if (dx || dy) Scroll(s, dx, dy);
          log += " scroll(" + std::to_string(dx) + "," + std::to_string(dy) + ")";
        }
      }
      for (int n = Rand(1, 3); n > 0; n--) {
        HostObject sprite = s.sprites[Rand(0, s.sprites.size() - 1)];
        const auto at = Around(s);
        host::Set(sprite, "X", at.first);
        host::Set(sprite, "Y", at.second);
        log += " move";
      }
      log += ";";
    });
    host::Call(s.control, "Run");
    host::OnNextFrame(s.control, nullptr);
    log += ")";
    return &s;
  }

  HostObject window = nullptr;
  std::array<Surface, 2> surfaces;
  std::vector<Picture> pictures, backdrops;
  std::vector<HostObject> sprites;
  std::mt19937 rng{20240617u};
};

TEST_P(OracleTest, EveryComposedFrameEqualsTheSceneRenderedFromScratch) {
  for (Surface& s : surfaces) {
    for (int i = 0; i < 4; i++) {
      const auto at = Around(s);
      HostObject created =
          host::Call(s.control, "NewSprite", {PictureOrNull(8), at.first, at.second}).o;
      ASSERT_NE(created, nullptr);
      host::Lock(created);
      sprites.push_back(created);
      s.sprites.push_back(created);
    }
    host::Call(s.control, "Update");
    ASSERT_TRUE(ShowsScene(s)) << "first frame";
  }
  CheckPresented("first frames");
  for (int step = 1; step <= 300; step++) {
    std::string log;
    for (int n = Rand(1, 3); n > 0; n--) {
      if (Surface* composed = Operate(log)) {
        ASSERT_TRUE(ShowsScene(*composed)) << "step " << step << ":" << log;
      }
      CheckPresented("step " + std::to_string(step) + ":" + log);
      if (HasFailure()) return;
    }
    for (Surface& s : surfaces) {
      if (Rand(0, 9) == 0) {
        host::RedrawControl(s.control);
        log += " redraw";
      }
      host::Call(s.control, "Update");
      ASSERT_TRUE(ShowsScene(s)) << "step " << step << ":" << log;
      CheckPresented("step " + std::to_string(step) + ":" + log);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, OracleTest, ::testing::Values(8, 16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Depth" + std::to_string(info.param);
                         });

}  // namespace
