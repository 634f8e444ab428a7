// The SpriteSurface control: its starting record, properties, callbacks and
// the methods outside a run.
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "host/keys.h"
#include "module/collision/collision_manager.h"
#include "module/gdi/offscreen_bitmap.h"
#include "tests/classes/script.h"
#include "tests/support/bitmap_pixel.h"

namespace {

using SurfaceTest = ScriptTest;

// Compares byte by byte, since an array member has no single value that EXPECT_EQ could test. A
// size of 0 gives true, so pass the sizeof of the member itself, not of a pointer to it.
bool AllZero(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; i++) {
    if (p[i]) return false;
  }
  return true;
}

TEST_F(SurfaceTest, NewSurfaceStartsClearedOverGarbage) {
  const SpriteSurfaceData& data = SurfaceOf(surface);
  EXPECT_EQ(data.Backdrop, nullptr);
  EXPECT_EQ(data.ClickToStop, 1);
  EXPECT_EQ(data.FrameSpeed, 0);
  EXPECT_EQ(data.Depth, 8);
  EXPECT_EQ(data.ScrollX, 0);
  EXPECT_EQ(data.ScrollY, 0);
  EXPECT_EQ(data.ControlInstance, surface);
  // The members have different pointer types; as const void* they fit one array and one loop.
  const void* objects[] = {data.BackdropBitmap, data.Factory,    data.ViewBitmap, data.TileBuffer,
                           data.Target,         data.DirtyCells, data.Collisions};
  for (const void* object : objects) EXPECT_EQ(object, nullptr);
  EXPECT_EQ(data.TileOriginX, 64);
  EXPECT_EQ(data.TileOriginY, 64);
  EXPECT_EQ(data.Running, 0);
  EXPECT_EQ(data.Reserved57, 1);
  EXPECT_EQ(data.ComposeInView, 1);
  EXPECT_EQ(data.DirtyRows, 0);
  EXPECT_EQ(data.DirtyColumns, 0);
  // The rows hold references to the arrays in the live record, not copies. An array starts with
  // its growth step set but with no storage, so Items must not be read before something has been
  // added.
  const struct {
    const PtrArray& array;
    uint32_t increment;
  } arrays[] = {{data.Sprites, 64}, {data.PictureCache, 16}};
  for (const auto& a : arrays) {
    EXPECT_EQ(a.array.Increment, a.increment);
    EXPECT_EQ(a.array.Items, nullptr);
    EXPECT_EQ(a.array.Count, 0u);
    EXPECT_EQ(a.array.Capacity, 0u);
  }
  EXPECT_TRUE(AllZero(data.KeyState, sizeof data.KeyState));
}

// Checks each property in both directions against its field. The value is written through the
// property and read from the record, then the record is changed behind the property's back and
// read through the property. For FrameSpeed that is 6 in, 7 stored directly, 7 out, so a getter
// that answered from a separate copy would fail.
TEST_F(SurfaceTest, DirectPropertiesAreServedAtTheirFields) {
  SpriteSurfaceData& data = SurfaceOf(surface);
  const struct {
    const char* name;
    int32_t SpriteSurfaceData::*field;
    int32_t value;
  } rows[] = {
      {"FrameSpeed", &SpriteSurfaceData::FrameSpeed, 6},
      {"ScrollX", &SpriteSurfaceData::ScrollX, -1000},
      {"ScrollY", &SpriteSurfaceData::ScrollY, 77777},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    host::Set(surface, row.name, row.value);
    EXPECT_EQ(data.*row.field, row.value);
    data.*row.field = row.value + 1;
    EXPECT_EQ(GetInt(surface, row.name), row.value + 1);
  }
  // Writing scroll values moves nothing by itself.
  EXPECT_EQ(data.TileOriginX, 64);
  // The surface has not been opened or drawn, so setting scroll values must not build the buffers
  // either.
  EXPECT_EQ(data.TileBuffer, nullptr);
}

// The steps run false, true, false, true from a starting value of 1, so each one flips the byte
// and a write that did nothing would show. Both names write both values, and after each step both
// must read back the same.
TEST_F(SurfaceTest, ClickToStopAndClickToCloseShareOneByte) {
  SpriteSurfaceData& data = SurfaceOf(surface);
  // Marks the unused bytes of the record, so that a setter storing more than one byte is caught if
  // it spills into them.
  std::memset(data.unused5, 0xAB, sizeof data.unused5);
  const struct {
    const char* written;
    bool value;
  } steps[] = {{"ClickToClose", false},
               {"ClickToStop", true},
               {"ClickToStop", false},
               {"ClickToClose", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.written);
    host::Set(surface, step.written, host::Value::Bool(step.value));
    EXPECT_EQ(data.ClickToStop, step.value ? 1 : 0);
    EXPECT_EQ(host::Get(surface, "ClickToStop").b(), step.value);
    EXPECT_EQ(host::Get(surface, "ClickToClose").b(), step.value);
    for (uint8_t byte : data.unused5) EXPECT_EQ(byte, 0xAB);
  }
}

// Zero and below give 0, 1 to 8 give 8, 9 to 16 give 16, and everything above gives 32, with no
// upper limit: 1000 is accepted as 32. The getter returns the rounded value, not the one that was
// set. The last row steps down from 32 to 8, so a depth can shrink as well as grow.
TEST_F(SurfaceTest, DepthRoundsUpToASupportedDepth) {
  const int32_t cases[][2] = {{-5, 0},  {0, 0},   {1, 8},   {8, 8},     {9, 16},
                              {16, 16}, {17, 32}, {24, 32}, {1000, 32}, {7, 8}};
  for (const auto& c : cases) {
    host::Set(surface, "Depth", c[0]);
    EXPECT_EQ(GetInt(surface, "Depth"), c[1]) << "set " << c[0];
  }
}

TEST_F(SurfaceTest, DepthRebuildsOnlyWhenItChanges) {
  host::OpenWindow(window);
  // Builds the buffers at the starting depth of 8 before the handler is installed, so that the
  // counter sees only what the setter causes.
  host::Call(surface, "Update");
  ASSERT_NE(SurfaceOf(surface).TileBuffer, nullptr);
  int painted = 0;
  host::OnPaintTile(surface, [&](HostObject, int, int) { painted++; });
  moduleObjects = 1;
  // 7 rounds up to 8, the depth already in use, so comparing the raw value with the old one would
  // repaint for nothing.
  host::Set(surface, "Depth", 7);
  EXPECT_EQ(painted, 0);
  // No Update follows: the setter itself has to rebuild both bitmaps and raise PaintTile before it
  // returns.
  host::Set(surface, "Depth", 16);
  EXPECT_GT(painted, 0);
  EXPECT_EQ(SurfaceOf(surface).TileBuffer->Depth, 16);
  EXPECT_EQ(SurfaceOf(surface).ViewBitmap->Depth, 16);
}

// The steps build on one another. Sizes of 0 and below are ignored, while negative positions are
// accepted. Moving keeps the size: with width 120, SurfaceLeft -7 puts the right edge at 113, and
// with height 1, SurfaceTop -3 puts the bottom at -2.
TEST_F(SurfaceTest, BoundsPropertiesReadAndMoveTheControl) {
  HostObject moved = AddSurface(10, 20, 100, 50);
  const struct {
    const char* name;
    int32_t value;
    HostRect after;  // top, left, bottom, right
  } steps[] = {
      {"SurfaceWidth", 0, {20, 10, 70, 110}},  {"SurfaceWidth", -5, {20, 10, 70, 110}},
      {"SurfaceHeight", 0, {20, 10, 70, 110}}, {"SurfaceWidth", 120, {20, 10, 70, 130}},
      {"SurfaceHeight", 1, {20, 10, 21, 130}}, {"SurfaceLeft", -7, {20, -7, 21, 113}},
      {"SurfaceTop", -3, {-3, -7, -2, 113}},
  };
  EXPECT_EQ(GetInt(moved, "SurfaceLeft"), 10);
  EXPECT_EQ(GetInt(moved, "SurfaceTop"), 20);
  EXPECT_EQ(GetInt(moved, "SurfaceWidth"), 100);
  EXPECT_EQ(GetInt(moved, "SurfaceHeight"), 50);
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.name << " " << step.value);
    host::Set(moved, step.name, step.value);
    const HostRect& want = step.after;
    EXPECT_EQ(GetInt(moved, "SurfaceLeft"), want.left);
    EXPECT_EQ(GetInt(moved, "SurfaceTop"), want.top);
    EXPECT_EQ(GetInt(moved, "SurfaceWidth"), want.right - want.left);
    EXPECT_EQ(GetInt(moved, "SurfaceHeight"), want.bottom - want.top);
    // Asks the host as well, since the properties could agree with each other without the control
    // having moved.
    const HostRect bounds = host::ControlBounds(moved);
    EXPECT_EQ(bounds.left, want.left);
    EXPECT_EQ(bounds.right, want.right);
  }
}

// Setting a picture that the surface already holds must not release it before taking it again: the
// surface's reference is the last one, so the picture would be freed in between. The picture is
// made without the fixture's helper so that the test can give up its own reference.
TEST_F(SurfaceTest, SameBackdropAgainHoldsOneReference) {
  HostObject picture = host::NewPicture(64, 64);
  host::FillPicture(picture, 0, 0, 64, 64, kBlue);
  host::Set(surface, "Depth", 32);
  host::OpenWindow(window);
  host::Call(surface, "Update");
  host::Set(surface, "Backdrop", picture);
  host::Unlock(picture);  // the surface's reference is the only one
  // A second round shows a reference gained or lost per call, even if the first round happened to
  // come out even.
  for (int round = 0; round < 2; round++) {
    host::Set(surface, "Backdrop", host::Get(surface, "Backdrop"));
    EXPECT_EQ(host::Get(surface, "Backdrop").o, picture);
    EXPECT_EQ(host::RefCount(picture), 1);
  }
  ASSERT_NE(SurfaceOf(surface).BackdropBitmap, nullptr);
  host::Call(surface, "Update");
  // The picture is 64 x 64, so (100, 100) is blue only if the backdrop repeats beyond its first
  // copy.
  EXPECT_EQ(host::FramebufferPixel(window, 100, 100), kBlue);
  // Null drops the surface's reference, which was the last, so the picture dies at once.
  host::Set(surface, "Backdrop", nullptr);
  EXPECT_FALSE(host::IsAlive(picture));
}

// Sets up the different kinds of reference a close has to give back: a picture shared by two
// sprites, a picture of its own, a sprite with none, a backdrop, and a sprite that the collision
// manager holds too. The collision handler has to be set before the window opens, or there would
// be no manager.
TEST_F(SurfaceTest, CloseLeavesEverySpriteDetachedWithoutPicture) {
  host::OnCollision(surface, [](HostObject, HostObject) {});
  host::OpenWindow(window);
  HostObject shared = Picture(8, 8, kRed);
  HostObject other = Picture(8, 8, kBlue);
  HostObject backdrop = Picture(64, 64, 0x00FF00);
  host::Set(surface, "Backdrop", backdrop);
  HostObject sprites[] = {NewSprite(surface, shared, 0, 0), NewSprite(surface, shared, 30, 0),
                          NewSprite(surface, other, 60, 0), NewSprite(surface, nullptr, 90, 0)};
  host::Set(sprites[0], "Group", 1);
  host::Call(surface, "Update");

  host::CloseControl(surface);
  for (HostObject sprite : sprites) {
    const SpriteData& data = SpriteOf(sprite);
    EXPECT_EQ(data.Surface, nullptr);
    EXPECT_EQ(data.Bitmap, nullptr);
    EXPECT_EQ(data.Image, nullptr);
    // The one reference left is the test's; the surface's and, for the grouped sprite, the
    // manager's are gone.
    EXPECT_EQ(host::RefCount(sprite), 1);
  }
  for (HostObject picture : {shared, other, backdrop}) EXPECT_EQ(host::RefCount(picture), 1);
  EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
}

// A script may keep calling a control it has closed; nothing is built or
// held again, as no second close would release it.
TEST_F(SurfaceTest, ClosedSurfaceBuildsAndHoldsNothing) {
  // Closing gives up the host's hold on the control. Without this extra reference the calls and
  // the record read below could reach a freed object.
  host::Lock(surface);  // the script keeps its variable
  Keep(surface);
  host::OpenWindow(window);
  host::CloseControl(surface);
  int frames = 0;
  host::OnNextFrame(surface, [&] { frames++; });
  HostObject red = Picture(8, 8, kRed);
  HostObject loose = Keep(host::NewInstance("Sprite"));
  host::Call(surface, "Update");
  host::Call(surface, "Scroll", {70, 0});
  host::Call(surface, "Attach", {loose});
  host::Set(surface, "Backdrop", red);
  // NewSprite answers null here instead of handing out a sprite that belongs to no surface.
  EXPECT_EQ(host::Call(surface, "NewSprite", {red, 0, 0}).o, nullptr);
  const SpriteSurfaceData& data = SurfaceOf(surface);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(data.ViewBitmap, nullptr);
  EXPECT_EQ(data.TileBuffer, nullptr);
  // Scroll was asked for 70, yet the stored position stays: on a closed surface the call has no
  // effect at all, rather than only skipping the drawing.
  EXPECT_EQ(data.ScrollX, 0);
  EXPECT_EQ(data.Sprites.Count, 0u);
  EXPECT_EQ(SpriteOf(loose).Surface, nullptr);
  EXPECT_EQ(host::RefCount(loose), 1);
  EXPECT_EQ(host::RefCount(red), 1);
}

// A host that shows the form again opens the same control again: it is
// live once more. While closed, a redraw builds nothing.
TEST_F(SurfaceTest, ClosedAndOpenedAgainComesBackToLife) {
  host::Set(surface, "Depth", 32);
  host::OpenWindow(window);
  HostObject red = Picture(8, 8, kRed);
  NewSprite(surface, red, 10, 10);
  host::Call(surface, "Update");
  host::HideWindow(window);

  int frames = 0, painted = 0;
  host::OnNextFrame(surface, [&] { frames++; });
  host::OnPaintTile(surface, [&](HostObject, int, int) { painted++; });
  moduleObjects = 1;
#ifndef _WIN32
  // Null pointers alone would not show a bitmap that was built and then dropped without being
  // deleted, so the live GDI objects are counted too.
  const int gdiObjects = StandInLiveGdiObjects();
#endif
  host::RedrawControl(surface);
  const SpriteSurfaceData& data = SurfaceOf(surface);
  EXPECT_EQ(painted, 0);
  const void* objects[] = {data.ViewBitmap, data.TileBuffer, data.Target, data.DirtyCells};
  for (const void* object : objects) EXPECT_EQ(object, nullptr);
#ifndef _WIN32
  EXPECT_EQ(StandInLiveGdiObjects(), gdiObjects);
#endif

  host::OpenWindow(window);
  host::Call(surface, "Update");
  // The handlers installed while the control was closed work again: one Update raises NextFrame
  // once. The redraw and the opening raised none.
  EXPECT_EQ(frames, 1);
  // 42 is one full build of the tiles, the same count a first Update gives in
  // PaintTileWithoutTheHostsContextOfThePicture, so nothing was kept from before the close.
  EXPECT_EQ(painted, 42);
  HostObject sprite = NewSprite(surface, red, 30, 20);
  ASSERT_NE(sprite, nullptr);
  host::Call(surface, "Update");
  EXPECT_EQ(frames, 2);
  // The new sprite covers x 30 to 37 and y 20 to 27. The earlier one at (10, 10) ends at 17 and
  // cannot supply this red.
  EXPECT_EQ(host::FramebufferPixel(window, 33, 23), kRed);
}

// The manager is made at the open, and only if a collision handler is there by then; a handler set
// later gets no events. Both controls receive the same scene, two 16 x 16 sprites overlapping by 8
// x 8 in groups 1 and 2, so the time the handler was set is the only difference.
TEST_F(SurfaceTest, CollisionsOnlyWithAHandlerAtOpen) {
  HostObject late = AddSurface(0, 0, 64, 64);
  int hits[2] = {0, 0};
  host::OnCollision(surface, [&](HostObject, HostObject) { hits[0]++; });
  host::OpenWindow(window);
  host::OnCollision(late, [&](HostObject, HostObject) { hits[1]++; });
  HostObject red = Picture(16, 16, kRed);
  for (HostObject control : {surface, late}) {
    host::Set(NewSprite(control, red, 0, 0), "Group", 1);
    host::Set(NewSprite(control, red, 8, 8), "Group", 2);
    host::Call(control, "Update");
  }
  EXPECT_EQ(hits[0], 1);
  EXPECT_EQ(hits[1], 0);
  EXPECT_NE(SurfaceOf(surface).Collisions, nullptr);
  EXPECT_EQ(SurfaceOf(late).Collisions, nullptr);
}

// Sprites grouped before the open are members from the open on, in the
// list's order, each held by the manager.
TEST_F(SurfaceTest, SpritesGroupedBeforeOpenCollide) {
  std::vector<std::pair<HostObject, HostObject>> events;
  host::OnCollision(surface, [&](HostObject s1, HostObject s2) { events.push_back({s1, s2}); });
  HostObject red = Picture(16, 16, kRed);
  HostObject m0 = NewSprite(surface, red, 0, 0);
  HostObject ungrouped = NewSprite(surface, red, 2, 2);
  HostObject m1 = NewSprite(surface, red, 4, 4);
  HostObject m2 = NewSprite(surface, red, 8, 8);
  host::Set(m0, "Group", 1);
  host::Set(m1, "Group", 2);
  host::Set(m2, "Group", -1);
  host::OpenWindow(window);
  const CollisionManager* manager = SurfaceOf(surface).Collisions;
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Members.Count, 3u);
  // One reference each for the script, the surface and the manager.
  for (HostObject sprite : {m0, m1, m2}) EXPECT_EQ(host::RefCount(sprite), 3);
  EXPECT_EQ(host::RefCount(ungrouped), 2);  // the script's and the surface's
  host::Call(surface, "Update");
  EXPECT_EQ(events, (std::vector<std::pair<HostObject, HostObject>>{{m2, m1}, {m2, m0}, {m1, m0}}));
}

// A control that has not been opened yet does build its view on a redraw, unlike one that has been
// closed. Factory stays null, so the code drawing the view must not rely on it.
TEST_F(SurfaceTest, RedrawBeforeOpenBuildsAndShowsTheView) {
  HostObject backdrop = Picture(64, 64, kBlue);
  host::Set(surface, "Depth", 32);
  host::Set(surface, "Backdrop", backdrop);
  host::RedrawControl(surface);
  const SpriteSurfaceData& data = SurfaceOf(surface);
  EXPECT_EQ(data.Factory, nullptr);
  EXPECT_NE(data.Target, nullptr);
  EXPECT_NE(data.ViewBitmap, nullptr);
  EXPECT_EQ(host::FramebufferPixel(window, 10, 10), kBlue);
}

// A rebuild raises PaintTile, whose handler may close the control; the
// host then frees it while the setter or callback is still running.
TEST_F(SurfaceTest, ClosedFromPaintTileDuringARebuild) {
  const struct {
    const char* trigger;
    // The two setters need existing buffers to have something to rebuild. The redraw builds them
    // itself, so there the control must start without any.
    bool builtFirst;
    std::function<void(HostObject control, HostObject picture)> rebuild;
  } cases[] = {
      {"Depth", true, [](HostObject c, HostObject) { host::Set(c, "Depth", 16); }},
      {"Backdrop", true, [](HostObject c, HostObject p) { host::Set(c, "Backdrop", p); }},
      {"redraw", false, [](HostObject c, HostObject) { host::RedrawControl(c); }},
  };
  HostObject picture = Picture(64, 64, kBlue);
  host::OpenWindow(window);
  moduleObjects = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    // Each case ends with its control freed, so the next needs a new one.
    HostObject control = AddSurface(0, 0, 64, 64);
    if (c.builtFirst) host::Call(control, "Update");
    int painted = 0;
    // Installed after the first Update, so the first event comes from the rebuild under test. The
    // counter keeps the handler from closing the control twice.
    host::OnPaintTile(control, [&](HostObject, int, int) {
      if (painted++ == 0) host::CloseControl(control);
    });
    c.rebuild(control, picture);
    // After the close no further tile may be raised, and the code that raised the event must not
    // touch the record again, as it is already freed. The Backdrop setter must also leave no
    // reference on the picture.
    EXPECT_EQ(painted, 1);
    EXPECT_FALSE(host::IsAlive(control));
    EXPECT_EQ(host::RefCount(picture), 1);
  }
}

// PaintTile before the buffers exist is ignored: it neither raises the event nor builds anything.
// Once they exist, it raises the event for just the tile named, column first.
TEST_F(SurfaceTest, PaintTileWaitsForTheBuffers) {
  std::vector<std::pair<int, int>> painted;
  host::OnPaintTile(surface, [&](HostObject, int c, int r) { painted.push_back({c, r}); });
  moduleObjects = 1;
  host::Call(surface, "PaintTile", {2, 1});
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(SurfaceOf(surface).TileBuffer, nullptr);

  host::OpenWindow(window);
  host::Call(surface, "Update");
  // Drops the events of the full build, leaving only the single tile asked for next.
  painted.clear();
  host::Call(surface, "PaintTile", {2, 1});
  EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{2, 1}}));
}

// Without the host's context of the tile picture the handler still paints
// through its graphics object, and the picture still reaches the tile.
TEST_F(SurfaceTest, PaintTileWithoutTheHostsContextOfThePicture) {
  // The fixture has already started a host. Its window is closed and released first, because the
  // missing function has to be absent from the start of a new host.
  host::CloseWindow(window);
  host::Unlock(window);
  host::Profile profile;
  profile.missing = {"QORAGraphicsDC"};
  StartHost(profile);
  host::Set(surface, "Depth", 32);
  std::vector<std::pair<int, int>> painted;
  host::OnPaintTile(surface, [&](HostObject g, int c, int r) {
    painted.push_back({c, r});
    host::FillOnGraphics(g, 0, 0, 64, 64, c == 1 && r == 1 ? kRed : kBlue);
  });
  moduleObjects = 1;
  host::OpenWindow(window);
  host::Call(surface, "Update");
  EXPECT_EQ(painted.size(), 42u);
  // Nothing reaches the screen without the context: the view tells.
  DibBitmap* view = SurfaceOf(surface).ViewBitmap;
  ASSERT_NE(view, nullptr);
  // Only tile (1, 1) was filled red. It covers 64 to 127 both ways, so 70 lies 6 pixels inside it,
  // while (10, 10) belongs to tile (0, 0).
  EXPECT_EQ(PixelOf(view, 70, 70), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(view, 10, 10), RGB(0, 0, 255));
}

// A sprite that was never drawn leaves nothing to erase: its first frame
// copies no cell but its own, and nothing under world (0, 0) is redrawn.
TEST_F(SurfaceTest, NeverDrawnSpriteErasesNothing) {
  const struct {
    const char* name;
    std::function<void(HostObject control, HostObject picture)> add;
  } cases[] = {
      {"no picture", [this](HostObject c, HostObject) { NewSprite(c, nullptr, 200, 150); }},
      {"attached without picture",
       [this](HostObject c, HostObject) {
         host::Call(c, "Attach", {Keep(host::NewInstance("Sprite"))});
       }},
      {"out of view", [this](HostObject c, HostObject p) { NewSprite(c, p, 1000, 1000); }},
      {"far from the origin", [this](HostObject c, HostObject p) { NewSprite(c, p, 200, 150); }},
      {"closed before its frame",
       [this](HostObject c, HostObject p) { host::Call(NewSprite(c, p, 200, 150), "Close"); }},
  };
  const uint32_t kMarker = 0xFF00FF;
  host::Set(surface, "Depth", 32);
  host::OpenWindow(window);
  HostObject red = Picture(8, 8, kRed);
  HostObject blue = Picture(16, 16, kBlue);
  // 16 x 16 at (-4, -4) reaches x and y 11, so a needless redraw would turn (2, 2) blue.
  NewSprite(surface, blue, -4, -4);  // over world (0, 0), under the marker
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settles what the previous case left to draw before the marker goes on; otherwise that work
    // would wipe it.
    host::Call(surface, "Update");
    PaintScreen(0, 0, 128, 128, kMarker);
    c.add(surface, red);
    host::Call(surface, "Update");
    EXPECT_EQ(host::FramebufferPixel(window, 2, 2), kMarker);
    EXPECT_EQ(host::FramebufferPixel(window, 60, 60), kMarker);
  }
  // Shows that the updates do draw where they should: the sprite added far from the origin is
  // still there, and the closed one at the same place left it alone.
  EXPECT_EQ(host::FramebufferPixel(window, 202, 152), kRed);
}

// The sprite covers x 20 to 27. Scrolled by 10 it shows at 10 to 17, so screen x 12 is red, and x
// 25, red before, must be background again. The screen changes without an Update, and NextFrame is
// not raised for it.
TEST_F(SurfaceTest, ScrollComposesAtOnceOutsideARun) {
  host::Set(surface, "Depth", 32);
  host::OpenWindow(window);
  HostObject red = Picture(8, 8, kRed);
  NewSprite(surface, red, 20, 0);
  host::Call(surface, "Update");
  ASSERT_EQ(host::FramebufferPixel(window, 20, 2), kRed);
  const uint32_t background = host::FramebufferPixel(window, 200, 150);

  int frames = 0;
  host::OnNextFrame(surface, [&] { frames++; });
  host::Call(surface, "Scroll", {0, 0});
  EXPECT_EQ(GetInt(surface, "ScrollX"), 0);
  host::Call(surface, "Scroll", {10, 0});
  EXPECT_EQ(GetInt(surface, "ScrollX"), 10);
  EXPECT_EQ(host::FramebufferPixel(window, 12, 2), kRed);
  EXPECT_EQ(host::FramebufferPixel(window, 25, 2), background);
  EXPECT_EQ(frames, 0);
}

// A repaint of the control between a scroll in NextFrame and the frame's
// composition shows the view moved, as the composition then leaves it.
TEST_F(SurfaceTest, RepaintAfterAScrollInAFrameShowsTheMovedView) {
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 0);
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  HostObject tile = Keep(host::NewPicture(64, 64));
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) host::SetPicturePixel(tile, x, y, 0x010000u * (4 * x) + 4 * y);
  }
  host::Set(surface, "Backdrop", tile);
  NewSprite(surface, Picture(8, 8, kRed), 20, 30);
  host::OpenWindow(window);
  host::Call(surface, "Update");
  const std::vector<uint32_t> before = host::ReadFramebuffer(window);

  std::vector<uint32_t> repainted;
  host::OnNextFrame(surface, [&] {
    host::Call(surface, "Scroll", {5, 3});
    host::RedrawControl(surface);
    repainted = host::ReadFramebuffer(window);
    // Ends the run from inside its first frame. That frame is still composed afterwards, which
    // gives the second picture to compare.
    host::Call(surface, "Stop");
  });
  host::Call(surface, "Run");
  // Without this check the next one would also pass if the scroll had done nothing. EXPECT_TRUE
  // keeps a failure from printing two whole framebuffers.
  EXPECT_TRUE(repainted != before);
  EXPECT_TRUE(repainted == host::ReadFramebuffer(window));
}

// -1 and 256 are the nearest codes outside 0 to 255, the others lie far out. The code has to be
// checked before it is used as an index.
TEST_F(SurfaceTest, KeyTestOutsideTheKeySetIsFalse) {
  for (int32_t code : {-1, 256, 1 << 20, INT32_MIN}) {
    EXPECT_FALSE(host::KeyTest(surface, Key(code))) << code;
  }
}

#ifndef _WIN32
// No Update or Run comes between the steps, so each answer has to follow the key as it is at the
// call, not a state stored earlier.
TEST_F(SurfaceTest, KeyTestOutsideARunReadsTheKeyboardNow) {
  const struct { bool down; } steps[] = {{true}, {false}, {true}};
  for (const auto& step : steps) {
    StandInKeyInput('A', step.down);
    host::PumpMessages();
    EXPECT_EQ(host::KeyTest(surface, Key::A), step.down);
  }
  // Releases the key so that it does not stay down for later tests.
  StandInKeyInput('A', false);
  host::PumpMessages();
}
#endif

// The position given is in world coordinates: X stays 10 and ScreenX is 10 - 100 = -90. A new
// sprite goes one above the existing priority, 7 + 1 = 8, and the first on an empty surface gets
// 0.
TEST_F(SurfaceTest, NewSpritePriorityAndPlacement) {
  host::Set(surface, "ScrollX", 100);
  HostObject first = NewSprite(surface, nullptr, 10, 10);
  EXPECT_EQ(GetInt(first, "Priority"), 0);
  EXPECT_EQ(GetInt(first, "X"), 10);
  EXPECT_EQ(GetInt(first, "ScreenX"), -90);
  host::Set(first, "Priority", 7);
  HostObject second = NewSprite(surface, nullptr, 0, 0);
  EXPECT_EQ(GetInt(second, "Priority"), 8);
  EXPECT_EQ(SpriteOf(second).Surface, &SurfaceOf(surface));
  EXPECT_EQ(host::RefCount(second), 2);  // the script's and the surface's
}

// When the host cannot create the object, NewSprite returns null and leaves no trace: no entry in
// the list and no reference on the picture.
TEST_F(SurfaceTest, NewSpriteWithoutAHostInstanceGivesNull) {
  host::CloseWindow(window);
  host::Unlock(window);
  host::Profile profile;
  profile.missing = {"PluginNewInstance"};
  StartHost(profile);
  HostObject picture = Picture(8, 8, kRed);
  EXPECT_EQ(host::Call(surface, "NewSprite", {picture, 1, 2}).o, nullptr);
  EXPECT_EQ(SurfaceOf(surface).Sprites.Count, 0u);
  EXPECT_EQ(host::RefCount(picture), 1);
}

TEST_F(SurfaceTest, AttachNullDoesNothing) {
  host::Call(surface, "Attach", {nullptr});
  EXPECT_EQ(SurfaceOf(surface).Sprites.Count, 0u);
}

// Attaching to a second surface takes the sprite off the first, along with the first one's cache
// entry for its picture. The count stays at 2, the test's and one surface's, and attaching again
// where it already is adds none.
TEST_F(SurfaceTest, SpriteMovesBetweenSurfaces) {
  HostObject other = AddSurface(0, 0, 64, 64);
  HostObject red = Picture(8, 8, kRed);
  HostObject sprite = NewSprite(surface, red, 0, 0);
  host::Call(other, "Attach", {sprite});
  EXPECT_EQ(SpriteOf(sprite).Surface, &SurfaceOf(other));
  EXPECT_EQ(SurfaceOf(surface).Sprites.Count, 0u);
  EXPECT_EQ(SurfaceOf(surface).PictureCache.Count, 0u);
  EXPECT_EQ(SurfaceOf(other).Sprites.Count, 1u);
  EXPECT_EQ(SurfaceOf(other).PictureCache.Count, 1u);
  EXPECT_EQ(host::RefCount(sprite), 2);
  host::Call(other, "Attach", {sprite});  // already there
  EXPECT_EQ(host::RefCount(sprite), 2);
}

class DesignTimeTest : public ScriptTest {
 protected:
  // Replaces the base set-up instead of extending it, since the host has to be started with this
  // profile from the beginning.
  void SetUp() override {
    host::Profile profile;
    profile.runtime = false;
    StartHost(profile);
  }
};

TEST_F(DesignTimeTest, PlaceholderIsAFilledRectangleAndNoBitmap) {
  HostObject picture = Picture(16, 16, kRed);
#ifndef _WIN32
  const int dcs = StandInLiveDCs();
  const int gdiObjects = StandInLiveGdiObjects();
#endif
  HostObject control = AddSurface(5, 6, 120, 80);
  host::OpenWindow(window);
  host::Set(control, "Backdrop", picture);
  host::Set(control, "Depth", 16);
  // Taken just before the redraw, so that exactly one fill can be put down to it.
  const size_t logged = host::FillLog().size();
  host::RedrawControl(control);
  ASSERT_EQ(host::FillLog().size(), logged + 1);
  const host::FillCall& fill = host::FillLog().back();
  // The fill starts at (0, 0) although the control sits at (5, 6): its coordinates are relative to
  // the control.
  EXPECT_EQ(fill.x, 0);
  EXPECT_EQ(fill.y, 0);
  EXPECT_EQ(fill.width, 120);
  EXPECT_EQ(fill.height, 80);
  EXPECT_EQ(fill.colour, 0u);
  const SpriteSurfaceData& data = SurfaceOf(control);
  const void* objects[] = {data.Factory, data.ViewBitmap, data.TileBuffer, data.BackdropBitmap,
                           data.Target};
  for (const void* object : objects) EXPECT_EQ(object, nullptr);
  // The property is still stored at design time, even though no bitmap is made from it.
  EXPECT_EQ(data.Depth, 16);
#ifndef _WIN32
  EXPECT_EQ(StandInLiveDCs(), dcs);
  EXPECT_EQ(StandInLiveGdiObjects(), gdiObjects);
#endif
}

// The placeholder is drawn through a method looked up in the host. If the lookup is not available,
// the redraw has to return quietly.
TEST_F(DesignTimeTest, NoFillMethodDrawsNothing) {
  host::Profile profile;
  profile.runtime = false;
  profile.missing = {"QORALoadObjectMethod"};
  host::CloseWindow(window);
  host::Unlock(window);
  StartHost(profile);
  host::RedrawControl(surface);
  EXPECT_TRUE(host::FillLog().empty());
}

}  // namespace
