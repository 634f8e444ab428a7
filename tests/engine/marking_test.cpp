/*
 * Checks the marking, erasing and drawing of sprites in two ways: against tables worked by hand,
 * and against plain, slow reference versions on seeded random scenes. A Scene builds a surface
 * record directly: Add appends sprites, Grid supplies the cells, and Dirty or PartsOf reads back
 * what was marked. ViewScene adds a painted view and tile buffer, so that copied pixels can be
 * checked as well. Where a reference and the tested function write the same flags, the flags are
 * saved and put back between the two runs, or two scenes are filled with the same values. The
 * sprite list holds plain pointers, so the scene must outlive each call made on its surface.
 */
#include "module/engine/marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "module/gdi/bitmap_factory.h"
#include "platform/win32_api.h"
#include "tests/engine/host_scene.h"
#include "tests/support/bitmap_pixel.h"

namespace {

using Cells = std::set<std::pair<int, int>>;  // (column, row)

// Integers from ... to, the same series for the same seed.
struct Draws {
  std::mt19937 random;
  explicit Draws(unsigned seed) : random(seed) {}
  // Both ends are included. The distribution's algorithm is left to the standard library, so a
  // seed repeats its series with the same library but may give another one elsewhere.
  int operator()(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }
};

// A surface record as initialise leaves it, with sprites appended in
// priority order and bitmaps that carry only a size.
struct Scene {
  SpriteSurfaceData surface = {};
  // A deque, because the surface's list and the tests keep pointers and references to the
  // elements: push_back on a deque leaves them valid, where a vector would move the sprites as it
  // grows.
  std::deque<SpriteData> sprites;
  std::deque<DibBitmap> sizes;
  // Storage behind surface.DirtyCells. Whatever resizes it must set that pointer again, as Grid
  // does.
  std::vector<uint8_t> cells;

  Scene() { surface.Sprites.Increment = 64; }
  ~Scene() { FreeStorage(surface.Sprites); }

  DibBitmap* Size(int w, int h) {
    sizes.emplace_back(w, h, 24, false);
    return &sizes.back();
  }
  // Appends at the end without sorting, so callers must add in rising priority to keep the list's
  // order. The bitmap is borrowed: one from Size goes with the scene, any other must be deleted by
  // the test that made it.
  SpriteData& Add(int priority, int x, int y, DibBitmap* bitmap) {
    SpriteData s = {};
    s.Priority = priority;
    s.X = x;
    s.Y = y;
    s.Bitmap = bitmap;
    s.Visible = 1;
    sprites.push_back(s);
    Append(surface.Sprites, &sprites.back());
    return sprites.back();
  }
  // Calling it again wipes the cell marks, which lets one test check several draws in turn. The
  // changed parts kept with the view bitmap are not touched here.
  void Grid(int columns, int rows) {
    surface.DirtyColumns = columns;
    surface.DirtyRows = rows;
    // A grid without cells still gets one spare byte, so that a stray write shows up in it.
    // Testing both counts first also keeps a product such as -1 * 2 from turning into a huge
    // unsigned size.
    cells.assign(columns > 0 && rows > 0 ? columns * rows : 1, 0);
    surface.DirtyCells = cells.data();
  }
  Cells Dirty() const {
    Cells marked;
    for (int r = 0; r < surface.DirtyRows; ++r) {
      for (int c = 0; c < surface.DirtyColumns; ++c) {
        // Cells lie row by row: in a grid of 3 columns, cell (1, 1) is byte 1 + 1 * 3 = 4.
        if (cells[c + r * surface.DirtyColumns]) marked.insert({c, r});
      }
    }
    return marked;
  }
};

struct RectCase {
  int ax, ay, aw, ah, bx, by, bw, bh;
  bool overlap;
};

class RectTests : public ::testing::TestWithParam<RectCase> {};

// The same numbers go through both overlap functions, each with its arguments in both orders,
// since overlap must not depend on which sprite comes first.
TEST_P(RectTests, CurrentAndLastRectanglesIn16Bits) {
  const RectCase& c = GetParam();
  Scene scene;
  SpriteData& a = scene.Add(0, c.ax, c.ay, scene.Size(c.aw, c.ah));
  SpriteData& b = scene.Add(0, c.bx, c.by, scene.Size(c.bw, c.bh));
  EXPECT_EQ(CurrentRectsOverlap(a, b), c.overlap);
  EXPECT_EQ(CurrentRectsOverlap(b, a), c.overlap);

  SpriteData lastA = {}, lastB = {};  // no bitmaps: last rectangles alone count
  lastA.LastX = c.ax, lastA.LastY = c.ay, lastA.LastWidth = c.aw, lastA.LastHeight = c.ah;
  lastB.LastX = c.bx, lastB.LastY = c.by, lastB.LastWidth = c.bw, lastB.LastHeight = c.bh;
  EXPECT_EQ(LastRectsOverlap(lastA, lastB), c.overlap);
  EXPECT_EQ(LastRectsOverlap(lastB, lastA), c.overlap);
}

// Right and bottom edges are excluded: 0 + 10 = 10 does not reach a rectangle starting at 10, but
// does reach one starting at 9. Sides are cut to 16 bits, so 65536 + 5 becomes 5 and the two
// rectangles lie on each other, while 32760 + 10 = 32770 becomes -32766, left of its own start.
INSTANTIATE_TEST_SUITE_P(
    Table, RectTests,
    ::testing::Values(RectCase{0, 0, 10, 10, 10, 0, 10, 10, false},  // shared edge
                      RectCase{0, 0, 10, 10, 9, 0, 10, 10, true},
                      RectCase{0, 0, 10, 10, 0, 10, 10, 10, false},
                      RectCase{0, 0, 10, 10, 0, 9, 10, 10, true},
                      RectCase{0, 0, 30, 30, 10, 10, 5, 5, true},  // inside
                      RectCase{0, 0, 10, 10, 20, 20, 5, 5, false},
                      RectCase{65536 + 5, 0, 10, 10, 5, 0, 10, 10, true},  // low 16 bits
                      // The right edge wraps to -32766 and meets nothing.
                      RectCase{32760, 0, 10, 10, 32765, 0, 10, 10, false},
                      RectCase{-5, -5, 10, 10, 0, 0, 10, 10, true}));

// Both sprites stand on the same spot, so the missing bitmap alone can make the answer false,
// whichever argument lacks it.
TEST(Rects, NoBitmapNoCurrentOverlap) {
  Scene scene;
  SpriteData& a = scene.Add(0, 0, 0, scene.Size(10, 10));
  SpriteData& b = scene.Add(0, 0, 0, nullptr);
  EXPECT_FALSE(CurrentRectsOverlap(a, b));
  EXPECT_FALSE(CurrentRectsOverlap(b, a));
}

struct VisibleCase {
  int scrollX, scrollY, x, y;
  bool visible;
};

class VisibleTests : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTests, SpriteReachesTheView) {
  const VisibleCase& c = GetParam();
  Scene scene;
  DibBitmap view(256, 192, 24, false);
  scene.surface.ViewBitmap = &view;
  scene.surface.ScrollX = c.scrollX;
  scene.surface.ScrollY = c.scrollY;
  SpriteData& s = scene.Add(0, c.x, c.y, scene.Size(10, 20));
  EXPECT_EQ(IsSpriteVisible(scene.surface, s), c.visible);
}

// The sprite is 10 x 20 and the view 256 x 192. The near edges count as reached when the sprite
// ends exactly on 0: x -10 gives -10 + 10 = 0, visible although no pixel shows, and -11 gives -1,
// not visible. The far edges are strict: 255 is in, 256 out. Scrolling is subtracted first, so x
// 355 at scroll 100 is view x 255.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleTests,
    ::testing::Values(VisibleCase{0, 0, 0, 0, true},
                      VisibleCase{0, 0, -10, 0, true},  // right edge on x 0
                      VisibleCase{0, 0, -11, 0, false}, VisibleCase{0, 0, 255, 0, true},
                      VisibleCase{0, 0, 256, 0, false}, VisibleCase{0, 0, 0, -20, true},
                      VisibleCase{0, 0, 0, -21, false}, VisibleCase{0, 0, 0, 191, true},
                      VisibleCase{0, 0, 0, 192, false}, VisibleCase{100, 50, 90, 50, true},
                      VisibleCase{100, 50, 89, 50, false}, VisibleCase{100, 50, 355, 241, true},
                      VisibleCase{100, 50, 356, 50, false}, VisibleCase{-100, 0, -110, 0, true}));

// The recursive definition, for comparison.
void MarkRecursively(SpriteSurfaceData& surface, SpriteData& s) {
  // The starting sprite is marked whatever its own flag or visibility; the conditions below apply
  // to the sprites reached from it.
  s.NeedsDraw = 1;
  for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
    SpriteData& t = *static_cast<SpriteData*>(surface.Sprites.Items[i]);
    // The strict comparison keeps equal priorities apart and also ends the recursion, since each
    // level needs a higher priority than the last. A sprite marked earlier is skipped, and with it
    // whatever could be reached through it alone.
    if (t.Visible && t.Priority > s.Priority && !t.NeedsDraw && CurrentRectsOverlap(s, t)) {
      MarkRecursively(surface, t);
    }
  }
}

// Gives positions in the scene's list in rising order, so two results can be compared as plain
// vectors.
std::vector<int> Marked(const Scene& scene) {
  std::vector<int> marked;
  for (size_t i = 0; i < scene.sprites.size(); ++i) {
    if (scene.sprites[i].NeedsDraw) marked.push_back(static_cast<int>(i));
  }
  return marked;
}

// Each link shares just a corner or strip with the next: s covers x 0 to 9 and t1 8 to 17; t2
// starts at (16, 5) inside t1, and t3 at (24, 10) inside t2. A version that looked at the overlaps
// of s alone would stop at t1.
TEST(MarkForDraw, FollowsChainsOfRisingPriority) {
  Scene scene;
  DibBitmap* box = scene.Size(10, 10);
  SpriteData& below = scene.Add(0, 5, 0, box);  // lower priority over s: not marked
  SpriteData& s = scene.Add(1, 0, 0, box);
  SpriteData& t1 = scene.Add(2, 8, 0, box);        // overlaps s
  SpriteData& same = scene.Add(2, 16, 0, box);     // overlaps t1 only, equal priority: not marked
  SpriteData& t2 = scene.Add(3, 16, 5, box);       // overlaps t1 only
  SpriteData& t3 = scene.Add(4, 24, 10, box);      // overlaps t2 only
  SpriteData& hidden = scene.Add(5, 26, 12, box);  // overlaps t3 but not visible
  hidden.Visible = 0;
  SpriteData& apart = scene.Add(6, 100, 100, box);
  MarkForDraw(scene.surface, s);
  EXPECT_TRUE(s.NeedsDraw && t1.NeedsDraw && t2.NeedsDraw && t3.NeedsDraw);
  EXPECT_FALSE(below.NeedsDraw || same.NeedsDraw || hidden.NeedsDraw || apart.NeedsDraw);
}

// s ends at x 9 and t2 starts at 16, so t1 is the one way to t2. As t1 is marked beforehand, the
// walk stops there; marks left from earlier therefore change what a call reaches.
TEST(MarkForDraw, AMarkedSpriteIsNotFollowedAgain) {
  Scene scene;
  DibBitmap* box = scene.Size(10, 10);
  SpriteData& s = scene.Add(1, 0, 0, box);
  SpriteData& t1 = scene.Add(2, 8, 0, box);
  SpriteData& t2 = scene.Add(3, 16, 0, box);  // reached only through t1
  t1.NeedsDraw = 1;
  MarkForDraw(scene.surface, s);
  EXPECT_TRUE(s.NeedsDraw);
  EXPECT_FALSE(t2.NeedsDraw);
}

TEST(MarkForDraw, MarksWhatTheRecursiveDefinitionMarks) {
  Draws pick(12345);
  for (int round = 0; round < 200; ++round) {
    Scene scene;
    int n = pick(2, 40);
    std::vector<int> priorities;
    for (int i = 0; i < n; ++i) priorities.push_back(pick(-3, 3));
    // Sorted before the sprites are made, because Add only appends and the list has to be in
    // priority order.
    std::sort(priorities.begin(), priorities.end());
    for (int i = 0; i < n; ++i) {
      DibBitmap* size = pick(0, 9) == 0 ? nullptr : scene.Size(pick(1, 30), pick(1, 30));
      SpriteData& s = scene.Add(priorities[i], pick(-20, 100), pick(-20, 100), size);
      s.Visible = pick(0, 4) != 0;
      s.NeedsDraw = pick(0, 9) == 0;
    }
    std::vector<uint8_t> before;
    // Both versions write the same NeedsDraw flags, so the starting flags are kept here and put
    // back between the runs. Without that, the second run would find the chains already marked and
    // stop at once.
    for (const SpriteData& s : scene.sprites) before.push_back(s.NeedsDraw);
    // The start may be invisible, already marked or without a bitmap, so these cases are compared
    // too.
    int start = pick(0, n - 1);

    MarkRecursively(scene.surface, scene.sprites[start]);
    std::vector<int> expected = Marked(scene);
    for (int i = 0; i < n; ++i) scene.sprites[i].NeedsDraw = before[i];
    MarkForDraw(scene.surface, scene.sprites[start]);
    ASSERT_EQ(Marked(scene), expected) << "round " << round;
  }
}

// Positions near 0 and across the 16-bit wraps, and sizes from empty to
// beyond half the 16-bit range, so that sides wrap and come out inside out.
struct RandomRects {
  Draws pick{2024};
  int Coordinate() {
    switch (pick(0, 4)) {
      case 0:
        // Lies on both sides of 32767, the largest 16-bit value: 32770, for instance, becomes
        // -32766.
        return pick(32700, 32800);
      case 1:
        return pick(-32800, -32700);
      case 2:
        // The multiple of 65536 vanishes in the low 16 bits, so 131072 + 5 and 5 are the same
        // place. Sprites far apart as ints can thus overlap.
        return 65536 * pick(-2, 2) + pick(-40, 40);
      default:
        return pick(-40, 200);
    }
  }
  int Size() {
    switch (pick(0, 9)) {
      case 0:
        return 0;
      case 1:
        // A width of 40000 becomes -25536 in 16 bits, which puts the right edge left of the left
        // one; a width above 65536 comes out small again.
        return pick(32000, 70000);
      default:
        return pick(1, 80);
    }
  }
};

// One call for a whole group must leave the same marks as calls for its members one after another.
// The last 100 rounds allow up to 300 sprites, so that large lists are covered as well as small
// ones.
TEST(MarkForDrawAll, MarksWhatMarkForDrawOfEachMarks) {
  RandomRects r;
  for (int round = 0; round < 400; ++round) {
    Scene scene;
    const int n = r.pick(1, round < 300 ? 40 : 300);
    std::vector<int> priorities;
    // The range grows with the number of sprites: 40 of them draw from -3 to 10, 300 from -3 to
    // 75. Both long rising chains and equal priorities can therefore come up.
    for (int i = 0; i < n; ++i) priorities.push_back(r.pick(-3, n / 4));
    std::sort(priorities.begin(), priorities.end());
    std::vector<SpriteData*> given;
    for (int i = 0; i < n; ++i) {
      DibBitmap* size = r.pick(0, 9) == 0 ? nullptr : scene.Size(r.Size(), r.Size());
      SpriteData& s = scene.Add(priorities[i], r.Coordinate(), r.Coordinate(), size);
      s.Visible = r.pick(0, 4) != 0;
      s.NeedsDraw = r.pick(0, 9) == 0;  // marked before: stops chains
      // At times every sprite, or all but one.
      const bool give = round % 8 == 0 ? true : round % 8 == 1 ? i != n / 2 : r.pick(0, 3) == 0;
      // The group keeps the list's order, and it may be empty: with n = 1 in a round of the second
      // kind, the sole sprite is the one left out.
      if (give) given.push_back(&s);
    }
    std::vector<uint8_t> before;
    for (const SpriteData& s : scene.sprites) before.push_back(s.NeedsDraw);

    // Each call sees the marks of those before it, so a later start can find part of its chain
    // already taken.
    for (SpriteData* s : given) MarkRecursively(scene.surface, *s);
    std::vector<int> expected = Marked(scene);
    for (int i = 0; i < n; ++i) scene.sprites[i].NeedsDraw = before[i];
    MarkForDrawAll(scene.surface, given);
    ASSERT_EQ(Marked(scene), expected) << "round " << round;
  }
}

// The reference compares each sprite with each erased rectangle. A sprite is disturbed when it was
// visible, is not being erased itself, and its last-drawn rectangle overlaps one that is.
TEST(FlagDisturbed, FlagsWhatOverlapsAnErasedRectangle) {
  RandomRects r;
  for (int round = 0; round < 300; ++round) {
    Scene scene;
    const int n = r.pick(1, round < 200 ? 40 : 300);
    std::vector<SpriteData*> erasing;
    for (int i = 0; i < n; ++i) {
      // No bitmap and position 0 for all, so that just the last-drawn rectangles can decide the
      // outcome.
      SpriteData& s = scene.Add(i, 0, 0, nullptr);
      s.LastX = r.Coordinate(), s.LastY = r.Coordinate();
      s.LastWidth = r.Size(), s.LastHeight = r.Size();
      s.WasVisible = r.pick(0, 4) != 0;
      s.NeedsErase = r.pick(0, 2) == 0;
      s.Changed = r.pick(0, 9) == 0;  // stays set
      if (s.NeedsErase) erasing.push_back(&s);
    }
    std::vector<int> expected;
    for (int i = 0; i < n; ++i) {
      const SpriteData& b = scene.sprites[i];
      bool wiped = b.WasVisible && !b.NeedsErase &&
                   std::any_of(erasing.begin(), erasing.end(),
                               [&b](const SpriteData* a) { return LastRectsOverlap(*a, b); });
      // Flags set before the call count as expected too: the function may add to Changed but must
      // not clear it.
      if (b.Changed || wiped) expected.push_back(i);
    }
    FlagDisturbed(scene.surface, erasing);
    std::vector<int> changed;
    for (int i = 0; i < n; ++i) {
      if (scene.sprites[i].Changed) changed.push_back(i);
    }
    ASSERT_EQ(changed, expected) << "round " << round;
  }
}

TEST(MarkForDraw, LongChainNeedsNoDeepStack) {
  // 2 x 2 sprites one pixel apart along two rows joined by a bend: each
  // overlaps the one before it, priorities rising along the chain.
  Scene scene;
  // The chain needs a bend because 100000 different x positions do not fit in 16 bits. The first
  // row runs from x -30000 to 29999 at y 0, four sprites lead down at x 29999, and the remaining
  // 39996 go back at y 5 as far as x -9997. The rows cover y 0 to 1 and y 5 to 6, so they do not
  // touch and there is no short cut between them.
  DibBitmap* box = scene.Size(2, 2);
  const int rowLength = 60000;
  int priority = 0;
  for (int i = 0; i < rowLength; ++i) scene.Add(priority++, -30000 + i, 0, box);
  const int end = -30000 + rowLength - 1;
  for (int y = 1; y <= 4; ++y) scene.Add(priority++, end, y, box);
  for (int k = 0; priority < 100000; ++k) scene.Add(priority++, end - 1 - k, 5, box);
  // Has the highest priority of all but touches nothing, so it shows that priority alone does not
  // mark a sprite.
  SpriteData& apart = scene.Add(priority, 0, 100, box);
  // Starting at the lowest priority, one recursive call per link would nest 100000 deep.
  MarkForDraw(scene.surface, scene.sprites.front());
  size_t marked = 0;
  for (const SpriteData& s : scene.sprites) marked += s.NeedsDraw;
  EXPECT_EQ(marked, 100000u);
  EXPECT_FALSE(apart.NeedsDraw);
}

struct DirtyCase {
  int x, y, w, h;
  Cells cells;
};

class DirtyTests : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(DirtyTests, MarksTheCellsUnderTheRange) {
  const DirtyCase& c = GetParam();
  Scene scene;
  // Cells are 128 pixels wide and high, so 300 x 200 needs 3 columns and 2 rows, the last ones
  // partly outside the view. No view bitmap is set: marking cells has to work without one.
  scene.Grid(3, 2);  // a 300 x 200 view
  MarkDirty(scene.surface, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y),
            static_cast<int16_t>(c.w), static_cast<int16_t>(c.h));
  EXPECT_EQ(scene.Dirty(), c.cells);
}

// The end of a range is included: 0 + 128 falls in cell 1 but 0 + 127 still in cell 0, and a range
// of size 0 marks the cell it stands in. An end at -50 is in cell -1 by floor; truncation would
// give 0 and mark a cell that was not reached. Ranges past the grid are cut: 250 + 500 = 750 would
// be column 5 and stops at column 2.
INSTANTIATE_TEST_SUITE_P(
    Table, DirtyTests,
    ::testing::Values(DirtyCase{0, 0, 128, 128, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                      DirtyCase{0, 0, 127, 127, {{0, 0}}}, DirtyCase{-200, 0, 50, 10, {}},
                      DirtyCase{-10, 0, 10, 0, {{0, 0}}},
                      // ends at -50 and -1: true floor, not truncation
                      DirtyCase{-100, 0, 50, 10, {}}, DirtyCase{0, -100, 10, 99, {}},
                      DirtyCase{-129, -1, 1, 1, {}}, DirtyCase{128, 0, 0, 0, {{1, 0}}},
                      DirtyCase{250, 150, 500, 500, {{1, 1}, {2, 1}}},
                      DirtyCase{0, 0, 300, 200, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
                      DirtyCase{400, 0, 10, 10, {}}, DirtyCase{0, 300, 10, 10, {}},
                      // x + w wraps to -32736: nothing
                      DirtyCase{100, 0, 32700, 10, {}}));

TEST(DirtyGrid, NoCellsNoWrites) {
  for (auto [columns, rows] :
       {std::pair{0, 0}, std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, 2}, std::pair{2, -1}}) {
    Scene scene;
    scene.Grid(columns, rows);
    // A copy of the spare byte that Grid leaves for an empty grid; a write to the first cell would
    // make the two differ.
    std::vector<uint8_t> guard = scene.cells;
    MarkDirty(scene.surface, 0, 0, 128, 128);
    MarkDirty(scene.surface, -10, -10, 1000, 1000);
    EXPECT_EQ(scene.cells, guard) << columns << " x " << rows;
  }
  Scene none;
  MarkDirty(none.surface, 0, 0, 128, 128);  // no grid at all
  EXPECT_EQ(none.surface.DirtyCells, nullptr);
}

// A view rectangle, left and top included, right and bottom not.
struct Box {
  int left, top, right, bottom;
  // Orders by left, then top, so that sorted lists compare equal whatever the order in which a
  // cell holds its parts.
  bool operator<(const Box& o) const {
    return std::tie(left, top, right, bottom) < std::tie(o.left, o.top, o.right, o.bottom);
  }
  bool operator==(const Box& o) const { return !(*this < o) && !(o < *this); }
};

// GoogleTest finds this through the type's namespace and uses it in failure messages. The x range
// is printed first, then the y range, unlike the order of the fields.
void PrintTo(const Box& b, std::ostream* out) {
  *out << "[" << b.left << "," << b.right << ") x [" << b.top << "," << b.bottom << ")";
}

// Needs at least one box, as it starts from the first.
Box Around(const std::vector<Box>& boxes) {
  Box around = boxes[0];
  for (const Box& b : boxes) {
    around = {std::min(around.left, b.left), std::min(around.top, b.top),
              std::max(around.right, b.right), std::max(around.bottom, b.bottom)};
  }
  return around;
}

// The changed parts that a cell keeps, in view coordinates; the whole cell
// for a marked cell whose first part holds nothing.
std::vector<Box> PartsOf(Scene& scene, int column, int row) {
  const int cell = row * scene.surface.DirtyColumns + column;
  // The parts of all cells lie in one array, kPartsPerCell slots to a cell, in the same row order
  // as the cells.
  const CellPart* kept = ChangedParts(scene.surface) + cell * kPartsPerCell;
  std::vector<Box> boxes;
  if (scene.cells[cell] && HoldsNothing(kept[0])) {
    return {{128 * column, 128 * row, 128 * column + 128, 128 * row + 128}};
  }
  // Used slots come first, so the first empty one ends the list. An unmarked cell with no parts
  // gives an empty result.
  for (int i = 0; i < kPartsPerCell && !HoldsNothing(kept[i]); i++) {
    // A part stores its right and bottom as distances from the cell's far edges. In column 1, left
    // 72 and rightGap 50 mean x from 128 + 72 = 200 up to 256 - 50 = 206, not included.
    boxes.push_back({128 * column + kept[i].left, 128 * row + kept[i].top,
                     128 * column + 128 - kept[i].rightGap, 128 * row + 128 - kept[i].bottomGap});
  }
  std::sort(boxes.begin(), boxes.end());
  return boxes;
}

struct PartsCase {
  const char* name;
  std::vector<Box> marks;  // each marked as MarkDirty takes it: the ends included
  // Must be written in Box order, by left and then top, because PartsOf returns its boxes sorted.
  std::vector<Box> kept;   // cell (0, 0)'s parts with a few parts a cell
};

void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.name; }

class PartsTests : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PartsTests, ACellKeepsItsChangesApartUnlessJoiningCostsNothing) {
  const PartsCase& c = GetParam();
  Scene scene;
  scene.Grid(2, 1);
  scene.surface.ViewBitmap = scene.Size(256, 128);
  // MarkDirty includes the end of a range, so a mark from 10 to 20 is expected as 10 to 21 in the
  // kept boxes, whose ends are excluded.
  for (const Box& m : c.marks) {
    MarkDirty(scene.surface, static_cast<int16_t>(m.left), static_cast<int16_t>(m.top),
              static_cast<int16_t>(m.right - m.left), static_cast<int16_t>(m.bottom - m.top));
  }
  std::vector<Box> want = c.kept;
  // With one part a cell it is the rectangle around every change.
  if (kPartsPerCell == 1) want = {Around(want)};
  EXPECT_EQ(PartsOf(scene, 0, 0), want);
  // The marks all stay in the first cell, so its neighbour must have neither a mark nor a part.
  EXPECT_EQ(PartsOf(scene, 1, 0), std::vector<Box>());
}

// Two parts join when the rectangle around them covers no pixel that neither had. For the
// overlapping pair, 200 + 200 - 100 shared = 300, which is just 30 x 10. Five separate marks are
// one more than fits, so the cheapest pair joins: in the last case the newest, at x 55, adds 5 x
// 10 = 50 pixels with its left neighbour but 15 x 10 = 150 with its right one.
INSTANTIATE_TEST_SUITE_P(
    Table, PartsTests,
    ::testing::Values(
        PartsCase{
            "apart", {{10, 10, 20, 20}, {90, 80, 100, 90}}, {{10, 10, 21, 21}, {90, 80, 101, 91}}},
        PartsCase{"inside", {{10, 10, 50, 50}, {20, 20, 25, 25}}, {{10, 10, 51, 51}}},
        PartsCase{"inside first", {{20, 20, 25, 25}, {10, 10, 50, 50}}, {{10, 10, 51, 51}}},
        PartsCase{"end to end", {{0, 0, 9, 9}, {10, 0, 19, 9}}, {{0, 0, 20, 10}}},
        PartsCase{
            "overlapping, around no larger", {{0, 0, 19, 9}, {10, 0, 29, 9}}, {{0, 0, 30, 10}}},
        // The rectangle around them would add 10 x 10 at each corner.
        PartsCase{
            "a cross", {{0, 10, 29, 19}, {10, 0, 19, 29}}, {{0, 10, 30, 20}, {10, 0, 20, 30}}},
        // Past the parts a cell keeps, the two whose rectangle adds the
        // fewest pixels join: the first two, 10 pixels apart.
        PartsCase{
            "one too many",
            {{0, 0, 9, 9}, {20, 0, 29, 9}, {60, 0, 69, 9}, {110, 0, 119, 9}, {0, 100, 9, 109}},
            {{0, 0, 30, 10}, {0, 100, 10, 110}, {60, 0, 70, 10}, {110, 0, 120, 10}}},
        PartsCase{"one too many, the newest joins",
                  {{0, 0, 9, 9}, {40, 0, 49, 9}, {80, 0, 89, 9}, {0, 100, 9, 109}, {55, 0, 64, 9}},
                  {{0, 0, 10, 10}, {0, 100, 10, 110}, {40, 0, 65, 10}, {80, 0, 90, 10}}}),
    [](const ::testing::TestParamInfo<PartsCase>& info) {
      // GoogleTest allows letters, digits and underscores in these names and wants them unique, so
      // names must still differ once spaces and commas are replaced. The cast is needed because
      // isalnum is undefined for negative char values.
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The check runs one way for pixels: a part may cover more than was changed, as joined parts do,
// but may not leave out a changed pixel. For the cells it is exact: the flag is set if, and only
// if, some view pixel in the cell was marked.
TEST(DirtyGrid, EveryMarkedPixelLiesInAPartOfItsCell) {
  Draws any(7);
  for (int round = 0; round < 50; round++) {
    Scene scene;
    scene.Grid(3, 2);
    scene.surface.ViewBitmap = scene.Size(300, 200);
    std::vector<uint8_t> marked(300 * 200, 0);
    for (int n = any(1, 30); n > 0; n--) {
      const int x = any(-20, 290), y = any(-20, 190), w = any(0, 40), h = any(0, 40);
      MarkDirty(scene.surface, static_cast<int16_t>(x), static_cast<int16_t>(y),
                static_cast<int16_t>(w), static_cast<int16_t>(h));
      // Plays the mark on a plain pixel map, with the ends included as in MarkDirty and cut to the
      // view's last row 199 and last column 299.
      for (int py = std::max(y, 0); py <= std::min(y + h, 199); py++) {
        for (int px = std::max(x, 0); px <= std::min(x + w, 299); px++) marked[py * 300 + px] = 1;
      }
    }
    int missed = 0;
    for (int r = 0; r < 2; r++) {
      for (int c = 0; c < 3; c++) {
        const std::vector<Box> parts = PartsOf(scene, c, r);
        bool changed = false;
        for (int py = 128 * r; py < std::min(128 * r + 128, 200); py++) {
          for (int px = 128 * c; px < std::min(128 * c + 128, 300); px++) {
            if (!marked[py * 300 + px]) continue;
            changed = true;
            // Adds one for a changed pixel outside every part; counting over the round gives one
            // failure message instead of thousands.
            missed += std::none_of(parts.begin(), parts.end(), [&](const Box& b) {
              return px >= b.left && px < b.right && py >= b.top && py < b.bottom;
            });
          }
        }
        EXPECT_EQ(scene.cells[r * 3 + c] != 0, changed) << c << ", " << r;
      }
    }
    EXPECT_EQ(missed, 0) << "round " << round;
  }
}

TEST(DirtyGrid, ACellChangedWholeStaysWhole) {
  Scene scene;
  scene.Grid(2, 1);
  scene.surface.ViewBitmap = scene.Size(256, 128);
  const std::vector<Box> whole = {{0, 0, 128, 128}};
  // Marked before its parts were made, as a rebuild marks every cell.
  scene.cells[0] = 1;
  // Lands in the second cell, which was clean, and becomes an ordinary part there. The next mark
  // lands in the first cell, which is marked but has no parts and so counts as whole; adding a
  // part would shrink it to that part.
  MarkDirty(scene.surface, 200, 10, 5, 5);
  MarkDirty(scene.surface, 10, 10, 5, 5);
  EXPECT_EQ(PartsOf(scene, 0, 0), whole);
  EXPECT_EQ(PartsOf(scene, 1, 0), std::vector<Box>({{200, 10, 206, 16}}));
  // Marked while a composition restores the whole view in one copy.
  scene.surface.ViewBitmap->MarksWholeCells = true;
  // View x 130 is in the second cell. The small mark has to turn the part kept there into the
  // whole cell, and the later ordinary mark must not narrow it again.
  MarkDirty(scene.surface, 130, 100, 2, 2);
  scene.surface.ViewBitmap->MarksWholeCells = false;
  MarkDirty(scene.surface, 140, 10, 5, 5);
  EXPECT_EQ(PartsOf(scene, 1, 0), std::vector<Box>({{128, 0, 256, 128}}));
}

void Paint(DibBitmap* bitmap, int left, int top, int right, int bottom, COLORREF colour) {
  HDC dc = CreateCompatibleDC(nullptr);
  // GDI lets a bitmap be selected into one device context at a time, so the old object is put back
  // before the context goes; otherwise later drawing could not select this bitmap.
  HGDIOBJ old = SelectObject(dc, bitmap->Pixels);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rect = {left, top, right, bottom};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
}

// The colours tell where a pixel came from: red is the untouched view, green and blue the tile
// buffer, yellow a sprite's picture.
const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
               kYellow = RGB(255, 255, 0);

// A 300 x 200 view scrolled to (100, 0) over its tile buffer, origin (70, 30).
struct ViewScene : Scene {
  DibBitmap* view = BitmapFactory::NewBlankBitmap(300, 200, 24);
  // Larger than the view, so that the view's area at origin (70, 30), x 70 to 369 and y 30 to 229,
  // lies wholly inside it.
  DibBitmap* tiles = BitmapFactory::NewBlankBitmap(448, 384, 24);
  ViewScene() {
    Grid(3, 2);
    surface.ViewBitmap = view;
    surface.TileBuffer = tiles;
    surface.ScrollX = 100;
    surface.TileOriginX = 70;
    surface.TileOriginY = 30;
    Paint(view, 0, 0, 300, 200, kRed);
    Paint(tiles, 0, 0, 448, 384, kGreen);
  }
  // Deletes through its own pointers and not those in the surface, so a test may set
  // surface.TileBuffer to null without leaking the bitmap.
  ~ViewScene() {
    delete view;
    delete tiles;
  }
};

TEST(EraseSprite, RestoresTheTileBufferUnderTheLastRectangle) {
  ViewScene scene;
  SpriteData& s = scene.Add(0, 0, 0, nullptr);
  // World x 230 less scroll 100 is view x 130; adding the origin gives (200, 130) in the tile
  // buffer, where the blue patch of the same 40 x 30 pixels begins. Blue just inside each corner
  // and red one pixel outside show that both the place and the size are right.
  s.LastX = 230, s.LastY = 100, s.LastWidth = 40, s.LastHeight = 30;  // view (130, 100)
  Paint(scene.tiles, 200, 130, 240, 160, kBlue);
  EraseSprite(scene.surface, s);
  EXPECT_EQ(PixelOf(scene.view, 130, 100), kBlue);
  EXPECT_EQ(PixelOf(scene.view, 169, 129), kBlue);
  EXPECT_EQ(PixelOf(scene.view, 129, 100), kRed);
  EXPECT_EQ(PixelOf(scene.view, 170, 100), kRed);
  EXPECT_EQ(PixelOf(scene.view, 130, 99), kRed);
  EXPECT_EQ(PixelOf(scene.view, 130, 130), kRed);
  EXPECT_EQ(scene.Dirty(), (Cells{{1, 0}, {1, 1}}));
}

struct EraseCase {
  int lastX, lastY, w, h;
  Cells cells;
};

class EraseEdges : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseEdges, OnlyRectanglesReachingTheViewAreErased) {
  const EraseCase& c = GetParam();
  ViewScene scene;
  SpriteData& s = scene.Add(0, 0, 0, nullptr);
  s.LastX = c.lastX, s.LastY = c.lastY, s.LastWidth = c.w, s.LastHeight = c.h;
  EraseSprite(scene.surface, s);
  EXPECT_EQ(scene.Dirty(), c.cells);
  EXPECT_EQ(PixelOf(scene.view, 0, 50), kRed);
  // Last x 399 is view x 299, the final column, so one column of green appears there. Last x 90
  // ends exactly on view x 0: its cell is marked although no pixel changes.
  EXPECT_EQ(PixelOf(scene.view, 299, 50), c.lastX == 399 ? kGreen : kRed);
}

// View x = lastX - 100.
INSTANTIATE_TEST_SUITE_P(Table, EraseEdges,
                         ::testing::Values(EraseCase{90, 50, 10, 10, {{0, 0}}},  // ends on x 0
                                           EraseCase{89, 50, 10, 10, {}},
                                           EraseCase{399, 50, 10, 10, {{2, 0}}},
                                           EraseCase{400, 50, 10, 10, {}},
                                           EraseCase{150, 200, 10, 10, {}},
                                           EraseCase{150, -11, 10, 10, {}}));

TEST(EraseSprite, NeedsBothBuffers) {
  ViewScene scene;
  SpriteData& s = scene.Add(0, 0, 0, nullptr);
  s.LastX = 150, s.LastY = 50, s.LastWidth = 10, s.LastHeight = 10;
  scene.surface.TileBuffer = nullptr;
  EraseSprite(scene.surface, s);
  EXPECT_EQ(PixelOf(scene.view, 50, 50), kRed);
  EXPECT_EQ(scene.Dirty(), Cells{});
}

// The erasures' pixels are those of the last-drawn rectangles cut to the
// view, added up for the sprites with NeedsErase only: rectangles inside,
// across every edge, outside and empty.
TEST(ErasuresExceed, CountsThePixelsOfTheViewThatTheErasuresRestore) {
  Draws any(29);
  for (int round = 0; round < 200; ++round) {
    ViewScene scene;  // view x 0 ... 299, y 0 ... 199 at world x 100 ... 399
    int64_t pixels = 0;
    for (int i = any(0, 6); i > 0; --i) {
      SpriteData& s = scene.Add(i, 0, 0, nullptr);
      s.LastX = any(20, 420), s.LastY = any(-100, 230);
      // Negative sizes are drawn on purpose; they must count as empty.
      s.LastWidth = any(-5, 120), s.LastHeight = any(-5, 120);
      s.NeedsErase = any(0, 3) != 0;
      const int columns = std::min(s.LastX + s.LastWidth, 400) - std::max(s.LastX, 100);
      const int rows = std::min(s.LastY + s.LastHeight, 200) - std::max(s.LastY, 0);
      // Both sides are tested before multiplying, since two negative ones would give a positive
      // area. A rectangle at world x 380 that is 120 wide keeps 400 - 380 = 20 columns.
      const int64_t cut = columns > 0 && rows > 0 ? int64_t{columns} * rows : 0;
      EXPECT_EQ(ErasedArea(scene.surface, s), cut) << "round " << round;
      if (s.NeedsErase) pixels += cut;
    }
    // The pair pins the total exactly: it must not exceed itself but must exceed one less. This
    // also holds with nothing to erase, where 0 is compared with 0 and with -1.
    EXPECT_FALSE(ErasuresExceed(scene.surface, pixels)) << "round " << round;
    EXPECT_TRUE(ErasuresExceed(scene.surface, pixels - 1)) << "round " << round;
  }
}

TEST(DrawSprite, CopiesVisibleSpritesAndRecordsTheRectangle) {
  ViewScene scene;
  DibBitmap* picture = BitmapFactory::NewBlankBitmap(10, 10, 24);
  Paint(picture, 0, 0, 10, 10, kYellow);
  SpriteData& s = scene.Add(0, 250, 60, picture);  // view (150, 60)
  s.Changed = 1;
  DrawSprite(scene.surface, s);
  EXPECT_EQ(PixelOf(scene.view, 150, 60), kYellow);
  EXPECT_EQ(PixelOf(scene.view, 159, 69), kYellow);
  EXPECT_EQ(PixelOf(scene.view, 160, 60), kRed);
  EXPECT_EQ(scene.Dirty(), (Cells{{1, 0}}));
  EXPECT_EQ(s.Changed, 0);
  EXPECT_EQ(std::vector<int>({s.LastX, s.LastY, s.LastWidth, s.LastHeight}),
            std::vector<int>({250, 60, 10, 10}));

  // At view x -10 it counts as visible: nothing shows, the rectangle is kept.
  s.X = 90, s.Y = 150, s.Changed = 1;
  // Clears the cells from the draw before, so that Dirty shows this draw alone.
  scene.Grid(3, 2);
  DrawSprite(scene.surface, s);
  EXPECT_EQ(PixelOf(scene.view, 0, 150), kRed);
  EXPECT_EQ(scene.Dirty(), (Cells{{0, 1}}));
  EXPECT_EQ(std::vector<int>({s.LastX, s.LastY, s.LastWidth, s.LastHeight}),
            std::vector<int>({90, 150, 10, 10}));

  // Not visible: nothing copied, nothing dirty, the rectangle still kept.
  s.X = 200, s.Y = 20, s.Visible = 0, s.Changed = 1;
  scene.Grid(3, 2);
  DrawSprite(scene.surface, s);
  EXPECT_EQ(PixelOf(scene.view, 100, 20), kRed);
  EXPECT_EQ(scene.Dirty(), Cells{});
  EXPECT_EQ(s.LastX, 200);
  EXPECT_EQ(s.Changed, 0);
  delete picture;
}

// MarkErased of every erasing sprite, then DrawSprite of every one to draw,
// over a view restored whole: what the one pass must come to.
void MarkErasedThenDrawEach(ViewScene& calls) {
  calls.view->MarksWholeCells = true;
  for (SpriteData& s : calls.sprites) {
    // All erasures are marked before the first sprite is drawn. What MarkErased returns is stored
    // in NeedsErase, because DrawSprite takes it as its last argument in the second loop.
    if (s.NeedsErase) s.NeedsErase = MarkErased(calls.surface, s, s.NeedsDraw);
  }
  for (SpriteData& s : calls.sprites) {
    if (s.NeedsDraw) DrawSprite(calls.surface, s, s.NeedsErase);
    // Both flags are cleared here because the one pass is expected to leave them cleared, and
    // ExpectSamePass compares them.
    s.NeedsDraw = 0;
    s.NeedsErase = 0;
  }
}

// The cells, their parts and the sprites' rectangles and flags of the two
// scenes are the same; with pixels, the views' pixels too.
void ExpectSamePass(const ViewScene& pass, const ViewScene& calls, int round, bool pixels) {
  // A failed ASSERT leaves just this function, so the calling test goes on with its next round.
  ASSERT_EQ(pass.Dirty(), calls.Dirty()) << "round " << round;
  ASSERT_EQ(pass.view->ChangedParts.size(), calls.view->ChangedParts.size());
  for (size_t k = 0; k < calls.view->ChangedParts.size(); ++k) {
    const CellPart a = calls.view->ChangedParts[k], b = pass.view->ChangedParts[k];
    ASSERT_EQ(std::vector<int>({a.left, a.top, a.rightGap, a.bottomGap}),
              std::vector<int>({b.left, b.top, b.rightGap, b.bottomGap}))
        << "round " << round << " cell " << k;
  }
  for (size_t i = 0; i < calls.sprites.size(); ++i) {
    const SpriteData &a = calls.sprites[i], &b = pass.sprites[i];
    ASSERT_EQ(std::vector<int>({a.LastX, a.LastY, a.LastWidth, a.LastHeight, a.Changed, a.NeedsDraw,
                                a.NeedsErase}),
              std::vector<int>({b.LastX, b.LastY, b.LastWidth, b.LastHeight, b.Changed, b.NeedsDraw,
                                b.NeedsErase}))
        << "round " << round << " sprite " << i;
  }
  ASSERT_EQ(pass.view->ShowsNoSprite, calls.view->ShowsNoSprite) << "round " << round;
  if (!pixels) return;
  const PixelRows &a = calls.view->Rows, &b = pass.view->Rows;
  for (int y = 0; y < a.height; ++y) {
    // Compares four bytes a pixel and the visible width alone, reaching each row by its own view's
    // step. It therefore asks for 32-bit rows, and the caller says through pixels whether to
    // compare them.
    ASSERT_EQ(std::memcmp(a.top + y * a.step, b.top + y * b.step, 4 * size_t(a.width)), 0)
        << "round " << round << " row " << y;
  }
}

// Over a view restored whole, the one pass marks the cells and parts, and
// records the rectangles, that MarkErased of every erasing sprite and then
// DrawSprite of every one to draw would: sprites inside, across the edges
// and outside the view, with and without bitmaps, over cells marked before.
TEST(MarkErasedAndDrawAll, MarksWhatMarkErasedThenDrawSpriteMark) {
  Draws any(19);
  for (int round = 0; round < 300; ++round) {
    ViewScene calls, pass;
    // Gives one cell a mark and a part before the pass, so the merging with earlier marks is
    // compared too.
    for (ViewScene* scene : {&calls, &pass}) MarkDirty(scene->surface, 140, 20, 30, 10);
    const int sprites = any(1, 12);
    for (int i = 0; i < sprites; ++i) {
      const int w = any(0, 90), h = any(0, 90), x = any(20, 420), y = any(-100, 230);
      const bool bitmap = any(0, 5) != 0;
      // Half the time the last position is within 3 pixels of the new one, so old and new
      // rectangles overlap as for a slowly moving sprite.
      const int lastX = any(0, 1) ? x + any(-3, 3) : any(20, 420);
      const int lastY = any(0, 1) ? y + any(-3, 3) : any(-100, 230);
      const int lastW = any(-1, 90), lastH = any(0, 90);
      const uint8_t erase = any(0, 1), draw = any(0, 1);
      // The random values are drawn before this loop, so both scenes receive the same sprite.
      for (ViewScene* scene : {&calls, &pass}) {
        SpriteData& s = scene->Add(i, x, y, bitmap ? scene->Size(w, h) : nullptr);
        s.Visible = IsSpriteVisible(scene->surface, s);
        s.LastX = lastX, s.LastY = lastY, s.LastWidth = lastW, s.LastHeight = lastH;
        s.NeedsErase = erase, s.NeedsDraw = draw, s.Changed = 1;
      }
    }
    MarkErasedThenDrawEach(calls);
    pass.view->MarksWholeCells = true;
    MarkErasedAndDrawAll(pass.surface);
    // Pixels are left out, because the bitmaps made by Size carry no picture to draw.
    ExpectSamePass(pass, calls, round, false);
  }
}

using MarkErasedAndDrawAll32 = HostScene;

// The same with masked pictures drawn to the view's 32-bit rows, some
// wholly inside the view and some across its edges, up to a few hundred
// of them, crowded in a corner or spread over the view, and with every
// sprite to be drawn as well: the pixels come out as the single drawings
// leave them, in list order.
TEST_F(MarkErasedAndDrawAll32, DrawsAndMarksWhatTheSingleCallsDo) {
  std::vector<DibBitmap*> pictures;
  const int sizes[][2] = {{32, 32}, {64, 16}, {40, 24}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    HostObject picture = NewPicture(w, h, 0xFFFFFF);  // white: transparent
    // The two fills overlap and leave white around them, so each picture has transparent pixels as
    // well as two colours that show which sprite was drawn last.
    host::FillPicture(picture, 2, 1, w - 9, h / 2, 0x3366CC);
    host::FillPicture(picture, w / 3, h / 3, w / 2, h - h / 3 - 2, 0xCC3300);
    pictures.push_back(BitmapFactory::NewBitmapFromPicture(picture, 32, true));
    ASSERT_NE(pictures.back(), nullptr);
    // These conditions make sure that the masked 32-bit case is the one being tested.
    ASSERT_EQ(pictures.back()->Rows.depth, 32);
    ASSERT_NE(pictures.back()->OpaqueBits, nullptr);
  }
  Draws any(23);
  for (int round = 0; round < 60; ++round) {
    ViewScene calls, pass;
    for (ViewScene* scene : {&calls, &pass}) MarkDirty(scene->surface, 140, 20, 30, 10);
    const bool everyDrawn = round % 3 == 0;
    // World x 100 ... 400 and y 0 ... 200 are in view: crowded wholly
    // inside its first cell, or spread beyond its edges.
    const bool crowded = any(0, 1);
    const int sprites = any(1, 300);
    for (int i = 0; i < sprites; ++i) {
      DibBitmap* picture = pictures[any(0, 2)];
      // The widest picture is 64 pixels: at most view x 60 + 64 = 124, which stays within the
      // first cell of 128.
      const int x = crowded ? any(100, 160) : any(70, 410);
      const int y = crowded ? any(0, 40) : any(-20, 210);
      const int lastX = any(0, 3) ? x + any(-3, 3) : any(70, 410);
      const int lastY = any(0, 3) ? y + any(-3, 3) : any(-20, 210);
      // In every third round the reference draws each sprite, while the pass gets random NeedsDraw
      // flags that its second argument must overrule.
      const uint8_t erase = any(0, 1), draw = everyDrawn || any(0, 3) != 0;
      for (ViewScene* scene : {&calls, &pass}) {
        SpriteData& s = scene->Add(i, x, y, picture);
        s.Visible = IsSpriteVisible(scene->surface, s);
        s.LastX = lastX, s.LastY = lastY, s.LastWidth = picture->Width,
        s.LastHeight = picture->Height;
        s.NeedsErase = erase, s.Changed = 1;
        // Every sprite is drawn whatever its flag says.
        s.NeedsDraw = scene == &pass && everyDrawn ? any(0, 1) : draw;
      }
    }
    // Set in both scenes beforehand, so the comparison shows whether the pass changes it just when
    // the single calls do.
    for (ViewScene* scene : {&calls, &pass}) scene->view->ShowsNoSprite = true;
    MarkErasedThenDrawEach(calls);
    pass.view->MarksWholeCells = true;
    MarkErasedAndDrawAll(pass.surface, everyDrawn);
    ExpectSamePass(pass, calls, round, true);
  }
  // The sprites of each round only borrow the pictures, so these are deleted after the last round.
  for (DibBitmap* picture : pictures) delete picture;
}

// The position is inside the view, so the missing bitmap is what stops the draw. Changed stays set
// and the last rectangle stays as it was, unlike a hidden sprite with a bitmap, whose rectangle is
// recorded.
TEST(DrawSprite, WithoutBitmapNothingChanges) {
  ViewScene scene;
  SpriteData& s = scene.Add(0, 150, 50, nullptr);
  s.Changed = 1, s.LastX = 7;
  DrawSprite(scene.surface, s);
  EXPECT_EQ(s.Changed, 1);
  EXPECT_EQ(s.LastX, 7);
  EXPECT_EQ(s.LastWidth, 0);
  EXPECT_EQ(scene.Dirty(), Cells{});
}

}  // namespace
