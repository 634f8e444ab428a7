#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "module/collision/collision_manager.h"
#include "module/gdi/bitmap_factory.h"
#include "module/gdi/opacity.h"
#include "tests/engine/host_scene.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

using Event = std::pair<HostObject, HostObject>;

std::vector<Event> gEvents;
std::vector<HostObject> gControls;
std::function<void()> gAction;  // runs inside the handler, after recording

void Record(HostObject control, HostObject s1, HostObject s2) {
  gEvents.push_back({s1, s2});
  gControls.push_back(control);
  if (gAction) {
    std::function<void()> action = std::move(gAction);
    gAction = nullptr;
    action();
  }
}

void* const kHandler = reinterpret_cast<void*>(&Record);

struct Collisions : HostScene {
  SpriteSurfaceData* surface = nullptr;
  CollisionManager* manager = nullptr;
  std::vector<SpriteData*> sprites;
  std::vector<std::unique_ptr<DibBitmap>> bitmaps;
  DibBitmap* box = nullptr;  // 10 x 10, opaque everywhere

  void SetUp() override {
    HostScene::SetUp();
    gEvents.clear();
    gControls.clear();
    gAction = nullptr;
    surface = &NewSurface();
    surface->ControlInstance = NewPicture(1, 1, 0);
    manager = new CollisionManager(surface);
    surface->Collisions = manager;
    box = Keep(new DibBitmap(10, 10, 24, false));
  }
  void TearDown() override {
    gAction = nullptr;
    for (SpriteData* s : sprites) {
      if (s->Surface) DetachSprite(*s->Surface, *s);
    }
    if (surface->Collisions) {
      EXPECT_EQ(manager->Members.Count, 0u);
    }
    delete surface->Collisions;
    surface->Collisions = nullptr;
    HostScene::TearDown();
  }

  DibBitmap* Keep(DibBitmap* bitmap) {
    bitmaps.emplace_back(bitmap);
    return bitmap;
  }
  // An attached sprite, made a member by its group.
  SpriteData& Member(int group, int x = 0, int y = 0, DibBitmap* bitmap = nullptr) {
    SpriteData& s = NewSprite();
    s.Group = group;
    s.X = x;
    s.Y = y;
    AttachSprite(*surface, s);
    s.Bitmap = bitmap ? bitmap : box;
    sprites.push_back(&s);
    return s;
  }
  HostObject I(const SpriteData& s) const { return s.SpriteInstance; }

  // Each sprite holds the test's reference, one per surface it is on and
  // one per membership: nothing that a detection took may be left over.
  void ExpectBalanced() const {
    for (SpriteData* s : sprites) {
      bool member = surface->Collisions && IndexOf(manager->Members, s) >= 0;
      EXPECT_EQ(host::RefCount(s->SpriteInstance), 1 + (s->Surface ? 1 : 0) + (member ? 1 : 0));
    }
  }
  void Detect() {
    manager->Detect(kHandler);
    ExpectBalanced();
  }
  // A detection whose handler calls change() at every event; its events.
  std::vector<Event> DetectChangingAtEveryEvent(const std::function<void()>& change) {
    gEvents.clear();
    std::function<void()> again;
    again = [&] {
      change();
      gAction = again;
    };
    gAction = again;
    Detect();
    gAction = nullptr;
    return gEvents;
  }
};

TEST_F(Collisions, MembershipAndReferences) {
  SpriteData& s = Member(0);
  EXPECT_EQ(manager->Members.Count, 0u);
  s.Group = 3;
  manager->GroupChanged(&s);
  manager->AddSprite(&s);
  EXPECT_EQ(manager->Members.Count, 1u);
  EXPECT_EQ(host::RefCount(I(s)), 3);
  SpriteData& t = Member(2);
  s.Group = 5;  // one nonzero group to another: stays at its place
  manager->GroupChanged(&s);
  ASSERT_EQ(manager->Members.Count, 2u);
  EXPECT_EQ(manager->Members.Items[0], &s);
  EXPECT_EQ(manager->Members.Items[1], &t);
  s.Group = 0;
  manager->GroupChanged(&s);
  EXPECT_EQ(manager->Members.Count, 1u);
  EXPECT_EQ(host::RefCount(I(s)), 2);
  manager->RemoveSprite(&s);  // not a member: no reference dropped
  EXPECT_EQ(host::RefCount(I(s)), 2);
  ExpectBalanced();
}

TEST_F(Collisions, GroupChangedGoesThroughTheVirtualOperations) {
  struct Counting : CollisionManager {
    using CollisionManager::CollisionManager;
    void AddSprite(SpriteData* s) override { adds++, CollisionManager::AddSprite(s); }
    void RemoveSprite(SpriteData* s) override { removes++, CollisionManager::RemoveSprite(s); }
    int adds = 0, removes = 0;
  } counting(surface);
  SpriteData& s = NewSprite();
  sprites.push_back(&s);
  s.Group = 4;
  counting.GroupChanged(&s);
  s.Group = 0;
  counting.GroupChanged(&s);
  EXPECT_EQ(counting.adds, 1);
  EXPECT_EQ(counting.removes, 1);
  EXPECT_EQ(host::RefCount(I(s)), 1);
}

TEST_F(Collisions, FewerThanTwoMembersOrNoHandlerDetectNothing) {
  manager->Detect(kHandler);
  Member(1);
  manager->Detect(kHandler);
  Member(2);
  manager->Detect(nullptr);
  EXPECT_TRUE(gEvents.empty());
  EXPECT_EQ(manager->Snapshot.Items, nullptr);
  ExpectBalanced();
}

struct GroupCase {
  int group0, group1;  // the members in the order they joined
  int zeroed;          // member whose Group is then set to 0 while it stays a member, or -1
  bool collide;
};

struct GroupTests : Collisions, ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupTests, WhoCollidesWithWhom) {
  const GroupCase& c = GetParam();
  SpriteData& m0 = Member(c.group0, 0, 0);
  SpriteData& m1 = Member(c.group1, 5, 5);
  if (c.zeroed == 0) m0.Group = 0;
  if (c.zeroed == 1) m1.Group = 0;
  Detect();
  std::vector<Event> expected;
  if (c.collide) expected.push_back({I(m1), I(m0)});
  EXPECT_EQ(gEvents, expected);
  if (c.collide) {
    EXPECT_EQ(gControls[0], surface->ControlInstance);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GroupTests,
                         ::testing::Values(GroupCase{1, 1, -1, false}, GroupCase{1, 2, -1, true},
                                           GroupCase{-1, -1, -1, true}, GroupCase{-1, -2, -1, true},
                                           GroupCase{-1, 5, -1, true}, GroupCase{5, -1, -1, true},
                                           GroupCase{3, 3, 1, false},   // skipped in its turn
                                           GroupCase{3, 3, 0, true}));  // still tested as B

struct TouchCase {
  int ax, ay, bx, by;  // two 10 x 10 opaque sprites
  bool touch;
};

struct TouchTests : Collisions, ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchTests, BoundingBoxesIn16Bits) {
  const TouchCase& c = GetParam();
  SpriteData& a = Member(1, c.ax, c.ay);
  SpriteData& b = Member(2, c.bx, c.by);
  EXPECT_EQ(manager->SpritesTouch(&b, &a), c.touch);
  EXPECT_EQ(manager->SpritesTouch(&a, &b), c.touch);
  Detect();
  EXPECT_EQ(gEvents.size(), c.touch ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, TouchTests,
                         ::testing::Values(TouchCase{0, 0, 10, 0, false},  // edges meet
                                           TouchCase{0, 0, 9, 0, true},    // one column
                                           TouchCase{0, 0, 0, 10, false},
                                           TouchCase{0, 0, 0, 9, true}, TouchCase{0, 0, 9, 9, true},
                                           TouchCase{0, 0, 10, 10, false},
                                           TouchCase{0, 0, -9, -9, true},
                                           TouchCase{0, 0, 50, 3, false},
                                           TouchCase{65536, 0, 9, 0, true},  // low 16 bits
                                           // a's right edge wraps to -32766
                                           TouchCase{32760, 0, 32765, 0, false}));

TEST_F(Collisions, NoBitmapNoTouch) {
  SpriteData& a = Member(1);
  SpriteData& b = Member(2);
  b.Bitmap = nullptr;
  EXPECT_FALSE(manager->SpritesTouch(&a, &b));
  EXPECT_FALSE(manager->SpritesTouch(&b, &a));
  Detect();
  EXPECT_TRUE(gEvents.empty());
}

using Pixels = std::vector<std::pair<int, int>>;

// Two 4 x 3 masked pictures, white but for the listed pixels, A at (0, 0)
// and B at (2, 1): the overlap is x 2..3, y 1..2, which is A's (2..3, 1..2)
// and B's (0..1, 0..1).
struct OverlapCase {
  Pixels opaqueA, opaqueB;  // empty: every pixel opaque
  bool touch;
};

struct OverlapTests : Collisions, ::testing::WithParamInterface<OverlapCase> {
  DibBitmap* Masked(const Pixels& opaque) {
    HostObject picture = NewPicture(4, 3, opaque.empty() ? 0xFF0000 : 0xFFFFFF);
    for (auto [x, y] : opaque) host::SetPicturePixel(picture, x, y, 0xFF0000);
    return Keep(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
  }
};

TEST_P(OverlapTests, OnlyPixelsOpaqueInBothAtOnePlaceTouch) {
  const OverlapCase& c = GetParam();
  SpriteData& a = Member(1, 0, 0, Masked(c.opaqueA));
  SpriteData& b = Member(2, 2, 1, Masked(c.opaqueB));
  EXPECT_EQ(manager->SpritesTouch(&a, &b), c.touch);
  EXPECT_EQ(manager->SpritesTouch(&b, &a), c.touch);
  Detect();
  EXPECT_EQ(gEvents.size(), c.touch ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlapTests,
    ::testing::Values(OverlapCase{{{3, 2}}, {{1, 1}}, true},     // both at (3, 2)
                      OverlapCase{{{3, 2}}, {{1, 0}}, false},    // B's is at (3, 1)
                      OverlapCase{{{3, 2}}, {{0, 1}}, false},    // B's is at (2, 2)
                      OverlapCase{{{2, 1}}, {{0, 0}}, true},     // the overlap's first pixel
                      OverlapCase{{{0, 0}, {1, 2}}, {}, false},  // A's pixels outside it
                      OverlapCase{{}, {{2, 2}, {3, 0}}, false},  // B's pixels outside it
                      OverlapCase{{}, {{1, 1}}, true}, OverlapCase{{{3, 1}, {2, 2}}, {}, true}));

TEST_F(Collisions, ASharedPictureTestsAgainstItself) {
  // Sprites of one picture share its bitmap: only column 0 is opaque.
  HostObject picture = NewPicture(10, 10, 0xFFFFFF);
  host::FillPicture(picture, 0, 0, 1, 10, 0x0000FF);
  DibBitmap* bar = Keep(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
  SpriteData& a = Member(-1, 0, 0, bar);
  SpriteData& b = Member(-1, -5, 0, bar);  // A's opaque column over B's white ones
  EXPECT_FALSE(manager->SpritesTouch(&a, &b));
  Detect();
  EXPECT_TRUE(gEvents.empty());
  b.X = 0, b.Y = 3;
  EXPECT_TRUE(manager->SpritesTouch(&a, &b));
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{{I(b), I(a)}}));
}

#ifndef _WIN32

// A mask whose packed bits could not be made is read through one context
// per pair; a context that cannot be made is reported, and its mask reads as
// opaque everywhere, as IsOpaqueAt reads it then.
TEST_F(Collisions, AMaskWithoutAContextReadsAsOpaque) {
  HostObject left = NewPicture(10, 10, 0xFFFFFF);
  host::FillPicture(left, 0, 0, 5, 10, 0xFF0000);  // opaque in columns 0..4
  auto unpacked = [&] {
    StandInFailNth(FaultGetDIBits, 1);
    DibBitmap* bitmap = Keep(BitmapFactory::NewBitmapFromPicture(left, 24, true));
    EXPECT_EQ(bitmap->OpaqueBits, nullptr);
    return bitmap;
  };
  SpriteData& a = Member(1, 0, 0, unpacked());
  // B's opaque half lies over A's white one.
  SpriteData& b = Member(2, 5, 0, unpacked());
  const int dcs = StandInLiveDCs();
  StandInClearDebugOutput();
  EXPECT_FALSE(manager->SpritesTouch(&a, &b));
  EXPECT_EQ(StandInDebugOutput(), "");
  for (int failing : {1, 2}) {  // A's context, then B's
    SCOPED_TRACE(failing);
    StandInFailNth(FaultCreateCompatibleDC, failing);
    EXPECT_EQ(manager->SpritesTouch(&a, &b), failing == 1);
    StandInFailNth(FaultCreateCompatibleDC, 0);
    EXPECT_EQ(StandInDebugOutput(), "srcDC is nil");
    StandInClearDebugOutput();
    EXPECT_EQ(StandInLiveDCs(), dcs);
  }
}

#endif

// SpritesTouch as the plain pixel-by-pixel loop, in 16-bit arithmetic.
bool TouchPixelByPixel(const SpriteData& a, const SpriteData& b) {
  if (!a.Bitmap || !b.Bitmap) return false;
  const int16_t ax = static_cast<int16_t>(a.X), ay = static_cast<int16_t>(a.Y);
  const int16_t bx = static_cast<int16_t>(b.X), by = static_cast<int16_t>(b.Y);
  const int16_t ar = static_cast<int16_t>(ax + static_cast<int16_t>(a.Bitmap->Width));
  const int16_t ab = static_cast<int16_t>(ay + static_cast<int16_t>(a.Bitmap->Height));
  const int16_t br = static_cast<int16_t>(bx + static_cast<int16_t>(b.Bitmap->Width));
  const int16_t bb = static_cast<int16_t>(by + static_cast<int16_t>(b.Bitmap->Height));
  if (ar < bx || br < ax || ab < by || bb < ay) return false;
  const int16_t left = std::max(ax, bx), right = std::min(ar, br);
  const int16_t top = std::max(ay, by), bottom = std::min(ab, bb);
  const int16_t w = static_cast<int16_t>(right - left), h = static_cast<int16_t>(bottom - top);
  if (h <= 0 || w <= 0) return false;
  for (int16_t r = 0; r < h; ++r) {
    for (int16_t c = 0; c < w; ++c) {
      if (a.Bitmap->IsOpaqueAt(static_cast<int16_t>(left - ax + c),
                               static_cast<int16_t>(top - ay + r)) &&
          b.Bitmap->IsOpaqueAt(static_cast<int16_t>(left - bx + c),
                               static_cast<int16_t>(top - by + r))) {
        return true;
      }
    }
  }
  return false;
}

uint32_t gSeed;
int Random(int n) {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<int>((gSeed >> 8) % static_cast<uint32_t>(n));
}

struct Shapes : Collisions {
  std::vector<DibBitmap*> shapes;
  void SetUp() override {
    Collisions::SetUp();
    gSeed = 99;
    // Odd widths, a word, more than one and two words, a circle; three
    // wider or taller than 16 bits take, whose sizes read as negative there,
    // so that parts of an overlap fall outside them; a box without a mask.
    const int sizes[][2] = {{1, 1},  {5, 3},  {31, 7},    {32, 32},   {33, 5},
                            {70, 9}, {64, 4}, {32790, 2}, {32768, 3}, {2, 32790}};
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      if (w > 32767 || h > 32767) {
        // The host cannot draw a picture this large (its rectangles are 16
        // bits), so the mask is made here: white, transparent throughout,
        // so that what touches lies outside the bitmap.
        std::vector<uint8_t> white(static_cast<size_t>((w + 15) / 16 * 2) * h, 0xFF);
        DibBitmap* huge = Keep(new DibBitmap(w, h, 24, true));
        huge->Mask = CreateBitmap(w, h, 1, 1, white.data());
        MakeOpacity(*huge);
        shapes.push_back(huge);
        ASSERT_NE(huge->OpaqueBits, nullptr);
        continue;
      }
      HostObject picture = NewPicture(w, h, 0xFFFFFF);
      if (w == 32 && h == 32) {
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++)
            if ((2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 1024)
              host::SetPicturePixel(picture, x, y, 0x00C000);
      } else {
        // Sparse, so that overlapping boxes often touch nothing.
        for (int k = 0; k < w * h / 6 + 1; k++)
          host::SetPicturePixel(picture, Random(w), Random(h), 0xFF0000);
      }
      shapes.push_back(Keep(BitmapFactory::NewBitmapFromPicture(picture, 24, true)));
      ASSERT_NE(shapes.back()->OpaqueBits, nullptr);
    }
    shapes.push_back(box);
  }
  // A position near one of the places where 16 bits run out or wrap.
  int Near(int centre, int spread) { return centre + Random(2 * spread + 1) - spread; }
};

TEST_F(Shapes, WordTestGivesThePixelTestsAnswer) {
  SpriteData& a = Member(1);
  SpriteData& b = Member(2);
  const int centres[] = {0, 32767, -32768, 65536 + 40, -65536 - 40};
  int touching = 0, apart = 0, boxesOnly = 0, hugeTouching = 0;
  for (int k = 0; k < 20000; k++) {
    a.Bitmap = shapes[Random(static_cast<int>(shapes.size()))];
    b.Bitmap = shapes[Random(static_cast<int>(shapes.size()))];
    const int centre = centres[Random(5)];
    a.X = Near(centre, 40), a.Y = Near(centre, 40);
    if (k % 4 == 0) {
      // The huge ones anywhere in 16 bits, against each other too.
      if (k % 8 == 0) a.Bitmap = shapes[7 + Random(3)];
      b.Bitmap = shapes[Random(2) ? 7 + Random(3) : 10];
      a.X = Near(0, 40000), a.Y = Near(0, 40000);
      b.X = a.X + (Random(2) ? Near(0, 40000) : Near(0, 3));
      b.Y = a.Y + (Random(2) ? Near(0, 40000) : Near(0, 3));
      if (k % 16 == 4) {
        // Across column or row 32767 of a huge one, where 16 bits wrap.
        a.Bitmap = shapes[7 + Random(3)];
        b.Bitmap = box;
        const bool tall = a.Bitmap->Height > 32767;
        (tall ? b.Y : b.X) = (tall ? a.Y : a.X) + Near(32760, 12);
        (tall ? b.X : b.Y) = (tall ? a.X : a.Y) + Near(-4, 4);
      }
      const bool expected = TouchPixelByPixel(a, b);
      ASSERT_EQ(manager->SpritesTouch(&a, &b), expected) << k;
      ASSERT_EQ(manager->SpritesTouch(&b, &a), TouchPixelByPixel(b, a)) << k;
      hugeTouching += expected;
      continue;
    }
    // Mostly within reach of A, now and then exactly at its right or bottom edge.
    const int reachX = std::min(a.Bitmap->Width, 100) + std::min(b.Bitmap->Width, 100) + 4;
    const int reachY = a.Bitmap->Height + b.Bitmap->Height + 4;
    b.X = Random(8) ? a.X + Random(reachX) - std::min(b.Bitmap->Width, 100) - 2
                    : a.X + a.Bitmap->Width;
    b.Y = Random(8) ? a.Y + Random(reachY) - b.Bitmap->Height - 2 : a.Y + a.Bitmap->Height;
    const bool expected = TouchPixelByPixel(a, b);
    ASSERT_EQ(manager->SpritesTouch(&a, &b), expected)
        << k << ": " << a.Bitmap->Width << "x" << a.Bitmap->Height << " at " << a.X << "," << a.Y
        << ", " << b.Bitmap->Width << "x" << b.Bitmap->Height << " at " << b.X << "," << b.Y;
    ASSERT_EQ(manager->SpritesTouch(&b, &a), TouchPixelByPixel(b, a)) << k;
    touching += expected;
    apart += !expected;
    const int16_t ax = static_cast<int16_t>(a.X), bx = static_cast<int16_t>(b.X);
    const int16_t ay = static_cast<int16_t>(a.Y), by = static_cast<int16_t>(b.Y);
    boxesOnly += !expected && std::abs(ax - bx) < 20 && std::abs(ay - by) < 20;
  }
  // Enough of each kind to mean something.
  EXPECT_GT(touching, 1500);
  EXPECT_GT(apart, 5000);
  EXPECT_GT(boxesOnly, 1000);
  EXPECT_GT(hugeTouching, 100);
}

// What the detection does, written as plainly as possible: every pair in
// order, each read when its turn comes.
std::vector<Event> DetectPlainly(const CollisionManager& manager,
                                 const std::function<void()>& handle) {
  std::vector<SpriteData*> snapshot;
  for (uint32_t k = 0; k < manager.Members.Count; k++)
    snapshot.push_back(static_cast<SpriteData*>(manager.Members.Items[k]));
  std::vector<Event> events;
  for (size_t i = snapshot.size(); i-- > 0;) {
    SpriteData* a = snapshot[i];
    const int32_t groupA = a->Group;
    if (groupA == 0 || !a->Bitmap) continue;
    for (size_t j = i; j-- > 0;) {
      SpriteData* b = snapshot[j];
      if (!b->Bitmap || (groupA >= 0 && b->Group == groupA)) continue;
      if (!TouchPixelByPixel(*a, *b)) continue;
      events.push_back({a->SpriteInstance, b->SpriteInstance});
      handle();
      if (!a->Bitmap) break;
    }
  }
  return events;
}

// Handlers that move sprites (next to the sprites being tested, or away),
// give them other pictures or other groups, while the detection runs.
TEST_F(Shapes, HandlersMovingSpritesMidDetectionSeeThemWhereTheyAreNow) {
  struct State {
    int32_t x, y, group;
    DibBitmap* bitmap;
  };
  size_t total = 0;
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    gSeed = 1000 + round;
    const int n = 30 + Random(30);
    std::vector<SpriteData*> scene;
    for (int k = 0; k < n; k++) {
      DibBitmap* shape = k % 5 ? shapes[Random(7)] : box;
      scene.push_back(&Member(Random(4) + 1 - 2 * (k % 7 == 0), Random(100), Random(80), shape));
    }
    std::vector<State> start;
    for (SpriteData* s : scene) start.push_back({s->X, s->Y, s->Group, s->Bitmap});
    // The same deterministic changes, one per event, in both runs.
    auto change = [&] {
      SpriteData& s = *scene[Random(n)];
      const SpriteData& other = *scene[Random(n)];
      switch (Random(4)) {
        case 0:
          s.X = other.X + Random(21) - 10, s.Y = other.Y + Random(21) - 10;
          break;
        case 1:
          s.X = 1000 + Random(100), s.Y = Random(150);
          break;
        case 2:
          s.Bitmap = shapes[Random(static_cast<int>(shapes.size()))];
          break;
        default:
          s.Group = Random(4) + 1;
          manager->GroupChanged(&s);
          break;
      }
    };
    const uint32_t seed = gSeed;
    const std::vector<Event> detected = DetectChangingAtEveryEvent(change);
    for (int k = 0; k < n; k++) {
      scene[k]->X = start[k].x, scene[k]->Y = start[k].y, scene[k]->Bitmap = start[k].bitmap;
      scene[k]->Group = start[k].group;
    }
    gSeed = seed;
    const std::vector<Event> expected = DetectPlainly(*manager, change);
    EXPECT_EQ(detected, expected);
    total += expected.size();
    for (int k = 0; k < n; k++) {
      scene[k]->X = start[k].x, scene[k]->Y = start[k].y, scene[k]->Bitmap = start[k].bitmap;
      scene[k]->Group = start[k].group;
    }
    for (SpriteData* s : scene) DetachSprite(*surface, *s);
  }
  EXPECT_GT(total, 500u);
}

// Handlers that act only now and then, or never, so that a detection runs
// both on what it read before its first call and on the sprites as they
// are after it; scenes of every size around the eights the loop tests
// together, with places near the ends of 16 bits, sprites without a bitmap,
// and handlers that move, re-image, regroup or close a sprite.
TEST_F(Shapes, SparseHandlersAtEveryLengthGiveThePlainResult) {
  struct State {
    int32_t x, y, group;
    DibBitmap* bitmap;
  };
  size_t total = 0, quiet = 0;
  for (int round = 0; round < 120; round++) {
    SCOPED_TRACE(round);
    gSeed = 7000 + round;
    const int n = 2 + round % 40;
    const int every = round % 4 == 0 ? 0 : Random(5) + 1;  // 0: the handler never acts
    std::vector<SpriteData*> scene;
    for (int k = 0; k < n; k++) {
      const int x = Random(6) == 0 ? 32767 - Random(40) : Random(60) - (Random(8) == 0 ? 32768 : 0);
      const int y = Random(6) == 0 ? 32767 - Random(40) : Random(40);
      scene.push_back(&Member(Random(4) + 1 - 2 * (k % 7 == 0), x, y, shapes[Random(7)]));
      if (k % 9 == 4) scene.back()->Bitmap = nullptr;
    }
    std::vector<State> start;
    for (SpriteData* s : scene) start.push_back({s->X, s->Y, s->Group, s->Bitmap});
    int events = 0;
    auto change = [&] {
      if (every == 0 || ++events % every != 0) return;
      SpriteData& s = *scene[Random(n)];
      const SpriteData& other = *scene[Random(n)];
      switch (Random(5)) {
        case 0:
          s.X = other.X + Random(41) - 20, s.Y = other.Y + Random(41) - 20;
          break;
        case 1:
          s.X = 32767 - Random(30), s.Y = Random(70);
          break;
        case 2:
          s.Bitmap = Random(4) ? shapes[Random(static_cast<int>(shapes.size()))] : nullptr;
          break;
        case 3:
          // As the Group setter does: a closed sprite joins nothing.
          s.Group = Random(4) + 1 - 2 * Random(2);
          if (s.Surface) manager->GroupChanged(&s);
          break;
        default:
          if (s.Surface) DetachSprite(*surface, s);
          break;
      }
    };
    // Puts the scene back as it was made, members in the same order.
    auto restore = [&] {
      for (SpriteData* s : scene) {
        if (s->Surface) DetachSprite(*surface, *s);
      }
      for (int k = 0; k < n; k++) {
        scene[k]->X = start[k].x, scene[k]->Y = start[k].y, scene[k]->Group = start[k].group;
        AttachSprite(*surface, *scene[k]);
        scene[k]->Bitmap = start[k].bitmap;
      }
    };
    const uint32_t seed = gSeed;
    const std::vector<Event> detected = DetectChangingAtEveryEvent(change);
    restore();
    gSeed = seed;
    events = 0;
    const std::vector<Event> expected = DetectPlainly(*manager, change);
    EXPECT_EQ(detected, expected);
    total += expected.size();
    if (every == 0) quiet += expected.size();
    restore();
    for (SpriteData* s : scene) DetachSprite(*surface, *s);
  }
  EXPECT_GT(total, 1000u);
  EXPECT_GT(quiet, 200u);
}

// Handlers that free a sprite's bitmap and make one of another size in the
// same memory, so that the sprite holds the same address for a bitmap of a
// new size, or that only write X and Y; scenes of every length around the
// eights tested together.
TEST_F(Shapes, BitmapsRemadeAtTheSameAddressAreMeasuredAnew) {
  struct Slot {
    alignas(DibBitmap) unsigned char storage[sizeof(DibBitmap)];
  };
  size_t total = 0, remade = 0;
  for (int round = 0; round < 80; round++) {
    SCOPED_TRACE(round);
    gSeed = 3000 + round;
    const int n = 2 + round % 40;
    std::vector<Slot> slots(n);
    std::vector<SpriteData*> scene;
    std::vector<std::pair<int, int>> sizes, places;
    // Without a mask, opaque throughout: the box decides.
    auto make = [&](int k, int w, int h) {
      scene[k]->Bitmap = new (slots[k].storage) DibBitmap(w, h, 24, false);
    };
    for (int k = 0; k < n; k++) {
      sizes.push_back({1 + Random(40), 1 + Random(40)});
      places.push_back({Random(120), Random(90)});
      scene.push_back(&Member(Random(3) + 1, places[k].first, places[k].second, box));
      make(k, sizes[k].first, sizes[k].second);
    }
    auto change = [&] {
      const int k = Random(n);
      SpriteData& s = *scene[k];
      if (Random(2)) {
        s.Bitmap->~DibBitmap();
        make(k, 1 + Random(60), 1 + Random(60));
        remade++;
      } else {
        const SpriteData& other = *scene[Random(n)];
        s.X = other.X + Random(41) - 20, s.Y = other.Y + Random(41) - 20;
      }
    };
    auto restore = [&] {
      for (int k = 0; k < n; k++) {
        scene[k]->Bitmap->~DibBitmap();
        make(k, sizes[k].first, sizes[k].second);
        scene[k]->X = places[k].first, scene[k]->Y = places[k].second;
      }
    };
    const uint32_t seed = gSeed;
    const std::vector<Event> detected = DetectChangingAtEveryEvent(change);
    restore();
    gSeed = seed;
    const std::vector<Event> expected = DetectPlainly(*manager, change);
    EXPECT_EQ(detected, expected);
    total += expected.size();
    for (int k = 0; k < n; k++) {
      scene[k]->Bitmap->~DibBitmap();
      scene[k]->Bitmap = nullptr;
      DetachSprite(*surface, *scene[k]);
    }
  }
  EXPECT_GT(total, 500u);
  EXPECT_GT(remade, 200u);
}

#ifndef _WIN32

TEST_F(Shapes, DetectionMakesNoContextAndReusesItsStorage) {
  for (int k = 0; k < 12; k++) Member(k % 3 + 1, 3 * k, 2 * k, shapes[3]);
  Detect();
  const size_t events = gEvents.size();
  ASSERT_GT(events, 10u);
  const void* entries = manager->Entries;
  void** snapshot = manager->Snapshot.Items;
  StandInFailNth(FaultCreateCompatibleDC, 1);
  Detect();
  // The fault is still armed: no context was asked for.
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  StandInFailNth(FaultCreateCompatibleDC, 0);
  EXPECT_EQ(gEvents.size(), 2 * events);
  EXPECT_EQ(manager->Entries, entries);
  EXPECT_EQ(manager->Snapshot.Items, snapshot);
}

#endif

// A 10 x 10 picture made with its mask: red, with the given columns white.
struct MaskCase {
  int transparentFrom, transparentTo;  // white columns of a's picture
  int bx;                              // b, opaque, at (bx, 0)
  bool touch;
};

struct MaskTests : Collisions, ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTests, TransparentPixelsTouchNothing) {
  const MaskCase& c = GetParam();
  HostObject picture = NewPicture(10, 10, 0xFF0000);
  host::FillPicture(picture, c.transparentFrom, 0, c.transparentTo - c.transparentFrom, 10,
                    0xFFFFFF);
  DibBitmap* masked = Keep(BitmapFactory::NewBitmapFromPicture(picture, 24, true));
  HostObject solid = NewPicture(10, 10, 0x00FF00);
  DibBitmap* opaque = Keep(BitmapFactory::NewBitmapFromPicture(solid, 24, true));
  SpriteData& a = Member(1, 0, 0, masked);
  SpriteData& b = Member(2, c.bx, 0, opaque);
  EXPECT_EQ(manager->SpritesTouch(&a, &b), c.touch);
  EXPECT_EQ(manager->SpritesTouch(&b, &a), c.touch);
}

INSTANTIATE_TEST_SUITE_P(Table, MaskTests,
                         ::testing::Values(MaskCase{0, 5, -5, false},  // over the white half only
                                           MaskCase{0, 5, -4, true},   // one opaque column more
                                           MaskCase{5, 10, 5, false}, MaskCase{5, 10, 4, true},
                                           MaskCase{0, 10, 0, false}));

TEST_F(Collisions, AMovedByAHandlerIsTestedWhereItIsNow) {
  SpriteData& distant = Member(1, 100, 100);
  SpriteData& m1 = Member(2, 0, 0);
  SpriteData& m2 = Member(3, 5, 5);
  gAction = [&] { m2.X = m2.Y = 95; };
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{{I(m2), I(m1)}, {I(m2), I(distant)}}));
}

// Three touching members of different groups.
struct Detection : Collisions {
  SpriteData* m[3] = {};
  void SetUp() override {
    Collisions::SetUp();
    for (int i = 0; i < 3; ++i) m[i] = &Member(i + 1, i, i);
  }
  Event E(int s1, int s2) const { return {I(*m[s1]), I(*m[s2])}; }
};

TEST_F(Detection, LaterMembersComeFirst) {
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1), E(2, 0), E(1, 0)}));
  Detect();  // still touching: raised again
  EXPECT_EQ(gEvents.size(), 6u);
}

struct HandlerCase {
  const char* name;
  std::function<void(Detection&)> action;  // at the first event, (m2, m1)
  std::vector<std::pair<int, int>> events;
};

struct HandlerTests : Detection, ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerTests, WhatHandlersChangeDuringADetection) {
  const HandlerCase& c = GetParam();
  gAction = [this, &c] { c.action(*this); };
  Detect();
  std::vector<Event> expected;
  for (auto [s1, s2] : c.events) expected.push_back(E(s1, s2));
  EXPECT_EQ(gEvents, expected);
}

void Detach(Detection& d, int i) { DetachSprite(*d.surface, *d.m[i]); }
void Regroup(Detection& d, int i, int group) {
  d.m[i]->Group = group;
  d.manager->GroupChanged(d.m[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandlerTests,
    ::testing::Values(
        HandlerCase{"nothing", [](Detection&) {}, {{2, 1}, {2, 0}, {1, 0}}},
        HandlerCase{"close s1", [](Detection& d) { Detach(d, 2); }, {{2, 1}, {1, 0}}},
        HandlerCase{"close s2", [](Detection& d) { Detach(d, 1); }, {{2, 1}, {2, 0}}},
        HandlerCase{"close both", [](Detection& d) { Detach(d, 2), Detach(d, 1); }, {{2, 1}}},
        HandlerCase{
            "s2 leaves its group", [](Detection& d) { Regroup(d, 1, 0); }, {{2, 1}, {2, 0}}},
        HandlerCase{"m0 leaves its group: still a B",
                    [](Detection& d) { Regroup(d, 0, 0); },
                    {{2, 1}, {2, 0}, {1, 0}}},
        // A's group was read at the start of its turn.
        HandlerCase{"s1 joins m0's group",
                    [](Detection& d) { Regroup(d, 2, 1); },
                    {{2, 1}, {2, 0}, {1, 0}}},
        HandlerCase{"s1 moves away", [](Detection& d) { d.m[2]->X = 100; }, {{2, 1}, {1, 0}}},
        HandlerCase{
            "attach a member", [](Detection& d) { d.Member(4, 1, 1); }, {{2, 1}, {2, 0}, {1, 0}}}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += isalnum(*p) ? *p : '_';
      return name;
    });

TEST_F(Detection, AMemberAttachedByAHandlerJoinsTheNextDetection) {
  SpriteData* added = nullptr;
  gAction = [&] { added = &Member(4, 1, 1); };
  Detect();
  gEvents.clear();
  Detect();
  HostObject n = I(*added);
  EXPECT_EQ(gEvents, (std::vector<Event>{
                         {n, I(*m[2])}, {n, I(*m[1])}, {n, I(*m[0])}, E(2, 1), E(2, 0), E(1, 0)}));
}

TEST_F(Detection, SnapshotStorageIsKeptAcrossFrames) {
  Detect();
  void** storage = manager->Snapshot.Items;
  EXPECT_EQ(manager->Snapshot.Capacity, 3u);
  DetachSprite(*surface, *m[0]);
  Detect();
  Detect();
  EXPECT_EQ(manager->Snapshot.Items, storage);  // fewer members: reused, never shrunk
  EXPECT_EQ(manager->Snapshot.Capacity, 3u);
  Member(5, 2, 2);
  Member(6, 2, 2);
  Detect();
  EXPECT_EQ(manager->Snapshot.Capacity, 4u);
}

TEST_F(Detection, NestedDetectionWorksOnItsOwnSprites) {
  // The handler attaches a fourth member and detects again, as Update does.
  SpriteData* added = nullptr;
  gAction = [&] {
    added = &Member(4, 1, 1);
    manager->Detect(kHandler);
  };
  Detect();
  HostObject n = I(*added);
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1),  // outer
                                         {n, I(*m[2])},
                                         {n, I(*m[1])},
                                         {n, I(*m[0])},  // nested
                                         E(2, 1),
                                         E(2, 0),
                                         E(1, 0),
                                         E(2, 0),
                                         E(1, 0)}));  // outer goes on
  gEvents.clear();
  Detect();
  EXPECT_EQ(gEvents.size(), 6u);
  EXPECT_GE(manager->Snapshot.Capacity, 4u);
}

// What the surface's close does: every sprite detached, the manager destroyed.
void CloseSurface(Detection& d) {
  while (d.surface->Sprites.Count) {
    DetachSprite(*d.surface, *SpriteAt(*d.surface, d.surface->Sprites.Count - 1));
  }
  delete d.surface->Collisions;
  d.surface->Collisions = nullptr;
}

TEST_F(Detection, HandlerClosingTheSurfaceEndsTheDetection) {
  gAction = [this] { CloseSurface(*this); };
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1)}));
}

TEST_F(Detection, HandlerDestroyingTheManagerEndsTheDetection) {
  // Even with its sprites still attached and drawable, no pair follows.
  gAction = [this] {
    for (SpriteData* s : m) manager->RemoveSprite(s);
    delete surface->Collisions;
    surface->Collisions = nullptr;
  };
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1)}));
}

// A handler that detaches a sprite and drops the last other reference to
// it: the detection still reads the sprite in its later pairs, so the
// sprite lives until the detection ends, and then it is freed. A detection
// nested in a handler leaves it to the outer one, which reads it too; a
// sprite detached, attached again and detached again by the same handler is
// freed all the same.
TEST_F(Collisions, ASpriteFreedByAHandlerLivesToTheEndOfTheDetection) {
  for (const bool nested : {false, true}) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(testing::Message() << "nested " << nested << ", again " << again);
      gEvents.clear();
      SpriteData* m[4];
      for (int i = 0; i < 4; ++i) m[i] = &Member(i + 1, i, i);
      const HostObject doomed = I(*m[1]);
      bool dropped = false;
      std::vector<bool> aliveAtEvents;
      auto drop = [&] {
        DetachSprite(*surface, *m[1]);
        if (again) {
          AttachSprite(*surface, *m[1]);
          DetachSprite(*surface, *m[1]);
        }
        sprites.erase(std::find(sprites.begin(), sprites.end(), m[1]));
        objects.erase(std::find(objects.begin(), objects.end(), doomed));
        host::Unlock(doomed);
        dropped = true;
      };
      std::function<void()> watch;
      watch = [&] {
        if (dropped) aliveAtEvents.push_back(host::IsAlive(doomed));
        gAction = watch;
      };
      auto dropAndWatch = [&] {
        drop();
        watch();
      };
      gAction = dropAndWatch;
      if (nested) {
        gAction = [&] {
          gAction = dropAndWatch;
          manager->Detect(kHandler);
          aliveAtEvents.push_back(host::IsAlive(doomed));  // the inner one has ended
          gAction = watch;
        };
      }
      Detect();
      gAction = nullptr;
      EXPECT_FALSE(host::IsAlive(doomed));
      // Events after the drop, the outer detection's among them, saw it alive.
      EXPECT_GE(aliveAtEvents.size(), 3u);
      EXPECT_EQ(std::count(aliveAtEvents.begin(), aliveAtEvents.end(), false), 0);
      // m1 is skipped from then on: (3, 2), then the nested detection's
      // (3, 2), (3, 0), (2, 0), then (3, 0), (2, 0).
      const Event e32{I(*m[3]), I(*m[2])}, e30{I(*m[3]), I(*m[0])}, e20{I(*m[2]), I(*m[0])};
      std::vector<Event> expected = {e32};
      if (nested) expected.insert(expected.end(), {e32, e30, e20});
      expected.insert(expected.end(), {e30, e20});
      EXPECT_EQ(gEvents, expected);
      for (SpriteData* s : {m[0], m[2], m[3]}) {
        DetachSprite(*surface, *s);
        sprites.erase(std::find(sprites.begin(), sprites.end(), s));
      }
    }
  }
}

TEST_F(Detection, NestedHandlerClosingTheSurfaceEndsBothDetections) {
  gAction = [this] {
    gAction = [this] { CloseSurface(*this); };
    manager->Detect(kHandler);
  };
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1), E(2, 1)}));
}

}  // namespace
