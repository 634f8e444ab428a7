#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "module/collision/collision_manager.h"
#include "module/gdi/bitmap_factory.h"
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

// Each mask is read through one context per pair; a context that cannot be
// made is reported, and its mask reads as opaque everywhere, as IsOpaqueAt
// reads it then.
TEST_F(Collisions, AMaskWithoutAContextReadsAsOpaque) {
  HostObject left = NewPicture(10, 10, 0xFFFFFF);
  host::FillPicture(left, 0, 0, 5, 10, 0xFF0000);  // opaque in columns 0..4
  SpriteData& a = Member(1, 0, 0, Keep(BitmapFactory::NewBitmapFromPicture(left, 24, true)));
  // B's opaque half lies over A's white one.
  SpriteData& b = Member(2, 5, 0, Keep(BitmapFactory::NewBitmapFromPicture(left, 24, true)));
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

TEST_F(Detection, NestedHandlerClosingTheSurfaceEndsBothDetections) {
  gAction = [this] {
    gAction = [this] { CloseSurface(*this); };
    manager->Detect(kHandler);
  };
  Detect();
  EXPECT_EQ(gEvents, (std::vector<Event>{E(2, 1), E(2, 1)}));
}

}  // namespace
