// The copies the engine makes onto the window, as the host sees them: the
// parts of each dirty 128 x 128 cell that changed (a drawing or an erasure
// reaches one pixel past its right and bottom edges; changes far apart in a
// cell are parts of their own, except on Windows, where a cell has one part
// around its changes), parts that meet within a row or under each other
// joined (on Windows also parts near each other, within dirty cells), the
// whole view in one copy when every cell changed whole; none when nothing
// changed.
#include <vector>

#include "host/watch.h"
#include "tests/classes/script.h"

namespace {

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// googletest finds this by argument lookup and uses it to print rectangles when a comparison
// fails.
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << "x" << r.height << ")";
}

constexpr int kLeft = 40, kTop = 24;  // the surface's place in the window

class ScreenCopiesTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (HasFatalFailure()) return;
    control = AddSurface(kLeft, kTop, 256, 192);
    host::Set(control, "Depth", 32);
    host::OpenWindow(window);
    host::Watchers watchers;
    watchers.screenCopy = [this](const host::ScreenCopy& c) {
      if (c.window == window) copies.push_back({c.x, c.y, c.width, c.height});
    };
    watchers.frameBegins = [this](HostObject c) { frames += c == control; };
    host::Watch(watchers);
  }

  // Returns just the copies made during one Update, in the order they came.
  std::vector<Rect> Frame() {
    copies.clear();
    host::Call(control, "Update");
    return copies;
  }

  HostObject control = nullptr;
  std::vector<Rect> copies;
  int frames = 0;
};

TEST_F(ScreenCopiesTest, EachFrameCopiesWhatChangedOnly) {
  const std::vector<Rect> wholeView = {{kLeft, kTop, 256, 192}};
  EXPECT_EQ(Frame(), wholeView) << "the first frame shows everything";
  EXPECT_EQ(Frame(), std::vector<Rect>()) << "nothing changed";

  HostObject picture = Picture(16, 16, kRed);
  struct Case {
    int fromX, fromY, toX, toY;
    std::vector<Rect> copied;
  } cases[] = {
      {10, 10, 20, 10, {{kLeft + 10, kTop + 10, 27, 17}}},
      {120, 10, 124, 10, {{kLeft + 120, kTop + 10, 21, 17}}},  // two cells, one run
      {200, 150, 230, 170, {{kLeft + 200, kTop + 150, 47, 37}}},
  // Two cells, one under the other. The erasure reaches both, the drawing
  // only the lower one, three rows below the erasure's; on Windows the lower
  // cell's part is the rectangle around both.
#ifdef _WIN32
      {10, 120, 10, 140, {{kLeft + 10, kTop + 120, 17, 37}}},
#else
      {10, 120, 10, 140, {{kLeft + 10, kTop + 120, 17, 17}, {kLeft + 10, kTop + 140, 17, 17}}},
#endif
  // Apart in two cells; on Windows, where a copy costs as much as many
  // pixels, the rectangle around both, which lies in the two cells.
#ifdef _WIN32
      {100, 100, 200, 20, {{kLeft + 100, kTop + 20, 117, 97}}},
#else
      {100, 100, 200, 20, {{kLeft + 100, kTop + 100, 17, 17}, {kLeft + 200, kTop + 20, 17, 17}}},
#endif
      // Cells (0, 0) and (1, 1): the rectangle around them would reach the
      // clean cells (1, 0) and (0, 1).
      {20, 20, 150, 140, {{kLeft + 20, kTop + 20, 17, 17}, {kLeft + 150, kTop + 140, 17, 17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.fromX << "," << c.fromY);
    HostObject sprite = NewSprite(control, picture, c.fromX, c.fromY);
    Frame();
    host::Set(sprite, "X", c.toX);
    host::Set(sprite, "Y", c.toY);
    EXPECT_EQ(Frame(), c.copied);
    host::Call(sprite, "Close");
    Frame();
  }
  copies.clear();
  host::Call(control, "Scroll", {64, 0});
  EXPECT_EQ(copies, wholeView) << "a scroll shows the whole view at once";
  EXPECT_EQ(frames, 2 + 3 * 6) << "one frame step per Update";
}

TEST_F(ScreenCopiesTest, ChangesFarApartInACellAreCopiedApart) {
  HostObject picture = Picture(16, 16, kRed);
  struct Place {
    int x, y;
  };
  // Two sprites, each moved one pixel to the right.
  struct Case {
    Place first, second;
    std::vector<Rect> copied, onWindows;
  } cases[] = {
      // Both in cell (0, 0).
      {{10, 10},
       {100, 90},
       {{kLeft + 10, kTop + 10, 18, 17}, {kLeft + 100, kTop + 90, 18, 17}},
       {{kLeft + 10, kTop + 10, 108, 97}}},
      // The first across cells (0, 0) and (1, 0), in one run; the second far
      // from it in cell (1, 0).
      {{120, 10},
       {200, 100},
       {{kLeft + 120, kTop + 10, 18, 17}, {kLeft + 200, kTop + 100, 18, 17}},
       {{kLeft + 120, kTop + 10, 98, 107}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.first.x << "," << c.first.y);
    const Place places[] = {c.first, c.second};
    std::vector<HostObject> sprites;
    for (const Place& p : places) sprites.push_back(NewSprite(control, picture, p.x, p.y));
    Frame();
    for (size_t i = 0; i < sprites.size(); i++) host::Set(sprites[i], "X", places[i].x + 1);
    const std::vector<Rect> copied = Frame();
#ifdef _WIN32
    // A copy costs more there than a cell's pixels.
    EXPECT_EQ(copied, c.onWindows);
#else
    EXPECT_EQ(copied, c.copied);
    int pixels = 0;
    for (const Rect& r : copied) pixels += r.width * r.height;
    EXPECT_LT(pixels, c.onWindows[0].width * c.onWindows[0].height);
#endif
    // The window holds what the view holds: each sprite where it went, the
    // background where it was.
    for (const Place& p : places) {
      EXPECT_EQ(host::FramebufferPixel(window, kLeft + p.x + 1, kTop + p.y), kRed);
      EXPECT_NE(host::FramebufferPixel(window, kLeft + p.x, kTop + p.y), kRed);
    }
    for (HostObject sprite : sprites) host::Call(sprite, "Close");
    Frame();
  }
}

}  // namespace
