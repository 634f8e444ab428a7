// The Sprite class as a script uses it.
#include "module/collision/collision_manager.h"
#include "module/engine/sprite_list.h"
#include "tests/classes/script.h"

namespace {

using SpriteTest = ScriptTest;

// Cleared memory alone would not pass: Changed and Visible must start at 1, and SpriteInstance
// must point back to the sprite's own object.
TEST_F(SpriteTest, NewSpriteStartsClearedOverGarbage) {
  HostObject sprite = Keep(host::NewInstance("Sprite"));
  const SpriteData& data = SpriteOf(sprite);
  for (const char* property : {"X", "Y", "Priority", "Group"}) {
    EXPECT_EQ(GetInt(sprite, property), 0) << property;
  }
  EXPECT_EQ(host::Get(sprite, "Image").o, nullptr);
  EXPECT_EQ(data.SpriteInstance, sprite);
  EXPECT_EQ(data.Bitmap, nullptr);
  EXPECT_EQ(data.Surface, nullptr);
  // An empty last rectangle, along with WasVisible at 0, records that no frame has shown the
  // sprite yet.
  const int32_t lastRect[] = {data.LastX, data.LastY, data.LastWidth, data.LastHeight};
  for (int32_t v : lastRect) EXPECT_EQ(v, 0);
  EXPECT_EQ(data.Changed, 1);
  EXPECT_EQ(data.WasVisible, 0);
  EXPECT_EQ(data.Visible, 1);
  EXPECT_EQ(data.NeedsErase, 0);
  EXPECT_EQ(data.NeedsDraw, 0);
}

// Goes both ways, from property to field and then from field to property. The first two values do
// not fit in 16 bits, so a narrowed store would show.
TEST_F(SpriteTest, PositionIsServedAtItsField) {
  HostObject sprite = Keep(host::NewInstance("Sprite"));
  SpriteData& data = SpriteOf(sprite);
  host::Set(sprite, "X", -70000);
  host::Set(sprite, "Y", 123456);
  EXPECT_EQ(data.X, -70000);
  EXPECT_EQ(data.Y, 123456);
  data.X = 5;
  data.Y = -6;
  EXPECT_EQ(GetInt(sprite, "X"), 5);
  EXPECT_EQ(GetInt(sprite, "Y"), -6);
}

// On a surface, ScreenX reads as X - ScrollX and writing it stores the value plus ScrollX; Y works
// alike. In the last row X = 5 under a scroll of -30 reads as 35, and writing 0 to ScreenX leaves
// X at -30.
TEST_F(SpriteTest, ScreenPositionFollowsTheScroll) {
  const struct {
    bool attached;
    int32_t scrollX, scrollY;
    int32_t x, y;
    int32_t screenX, screenY;  // read
    int32_t setX, setY;        // written to ScreenX, ScreenY
    int32_t newX, newY;        // X, Y afterwards
  } cases[] = {
      {false, 0, 0, 150, 7, 150, 7, 10, 20, 10, 20},
      {false, 100, 50, 150, 7, 150, 7, 10, 20, 10, 20},  // no surface, no scroll
      {true, 100, 0, 150, 7, 50, 7, 0, 3, 100, 3},
      {true, -30, 40, 5, 5, 35, -35, 0, 0, -30, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "attached " << c.attached << " scroll " << c.scrollX);
    host::Set(surface, "ScrollX", c.scrollX);
    host::Set(surface, "ScrollY", c.scrollY);
    HostObject sprite = Keep(host::NewInstance("Sprite"));
    if (c.attached) host::Call(surface, "Attach", {sprite});
    host::Set(sprite, "X", c.x);
    host::Set(sprite, "Y", c.y);
    EXPECT_EQ(GetInt(sprite, "ScreenX"), c.screenX);
    EXPECT_EQ(GetInt(sprite, "ScreenY"), c.screenY);
    host::Set(sprite, "ScreenX", c.setX);
    host::Set(sprite, "ScreenY", c.setY);
    EXPECT_EQ(GetInt(sprite, "X"), c.newX);
    EXPECT_EQ(GetInt(sprite, "Y"), c.newY);
  }
}

// The bitmap comes from the surface's picture cache, so a sprite on no surface can only hold its
// reference to the picture: the count of 2 is the script's and the sprite's. Attach then supplies
// the bitmap and leaves one cache entry.
TEST_F(SpriteTest, ImageOnNoSurfaceWaitsForAttach) {
  HostObject picture = Picture(8, 8, kRed);
  HostObject sprite = Keep(host::NewInstance("Sprite"));
  host::Set(sprite, "Image", picture);
  EXPECT_EQ(host::Get(sprite, "Image").o, picture);
  EXPECT_EQ(host::RefCount(picture), 2);
  EXPECT_EQ(SpriteOf(sprite).Bitmap, nullptr);
  EXPECT_EQ(SpriteOf(sprite).Changed, 1);

  host::Call(surface, "Attach", {sprite});
  EXPECT_NE(SpriteOf(sprite).Bitmap, nullptr);
  EXPECT_EQ(SurfaceOf(surface).PictureCache.Count, 1u);
}

TEST_F(SpriteTest, SameImageAgainIsNeverFreedInBetween) {
  // The sprite and its surface's cache hold the only references.
  HostObject picture = host::NewPicture(8, 8);
  HostObject sprite = NewSprite(surface, picture, 0, 0);
  host::Unlock(picture);
  ASSERT_EQ(host::RefCount(picture), 2);
  // Stays bound to the surface's array through both rounds, while the entry inside is replaced;
  // that is why the entry is read again from Items each time.
  const PtrArray& cache = SurfaceOf(surface).PictureCache;
  for (int round = 0; round < 2; round++) {
    // Old and new picture are the same object. If the sprite and the cache let go of it before the
    // new reference was taken, the count would reach zero and the picture would be freed in the
    // middle of the assignment.
    host::Set(sprite, "Image", host::Get(sprite, "Image"));
    EXPECT_EQ(host::RefCount(picture), 2);
    // One entry, made anew, whose bitmap the sprite shows.
    ASSERT_EQ(cache.Count, 1u);
    const auto& entry = *static_cast<PictureCacheEntry*>(cache.Items[0]);
    EXPECT_EQ(entry.CachedPicture, picture);
    EXPECT_EQ(entry.UseCount, 1);
    ASSERT_NE(SpriteOf(sprite).Bitmap, nullptr);
    EXPECT_EQ(SpriteOf(sprite).Bitmap, entry.SharedBitmap);
    EXPECT_EQ(SpriteOf(sprite).Changed, 1);
  }
  // With no script reference left, the picture dies only if both the sprite and the cache give
  // theirs up.
  host::Set(sprite, "Image", nullptr);
  EXPECT_EQ(SpriteOf(sprite).Bitmap, nullptr);
  EXPECT_FALSE(host::IsAlive(picture));
}

// Giving a sprite the picture it shows lets its only bitmap go and makes it
// anew: from the picture's present pixels, at the surface's present depth.
TEST_F(SpriteTest, SamePictureAgainBuildsItsBitmapAnew) {
  // The 16-bit colours fit five bits a channel, widened again by repeating the top bits: green
  // 0x34 keeps 00110 and comes back as 00110001, which is 0x31. In the same way red 0x12 gives
  // 0x10 and blue 0x56 gives 0x52.
  const struct {
    const char* name;
    int32_t depth;
    uint32_t colour, shown;  // painted into the picture, shown by the first frame
    int32_t laterDepth;
    uint32_t laterColour;
    uint32_t shownBefore, shownAfter;  // by a frame before and after the assignment
  } cases[] = {
      {"repainted picture", 32, kRed, kRed, 32, kBlue, kRed, kBlue},
      {"deeper surface", 16, 0x123456, 0x103152, 32, 0x123456, 0x103152, 0x123456},
  };
  host::OpenWindow(window);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Set(surface, "Depth", c.depth);
    HostObject picture = Picture(8, 8, c.colour);
    HostObject sprite = NewSprite(surface, picture, 40, 40);
    host::Call(surface, "Update");
    EXPECT_EQ(host::FramebufferPixel(window, 44, 44), c.shown);
    // Neither a new depth nor new pixels in the picture reach a bitmap already made, so the next
    // frame must still show the old colour. Only the assignment to Image below brings in the
    // change.
    host::Set(surface, "Depth", c.laterDepth);
    host::FillPicture(picture, 0, 0, 8, 8, c.laterColour);
    host::Call(surface, "Update");
    EXPECT_EQ(host::FramebufferPixel(window, 44, 44), c.shownBefore);
    host::Set(sprite, "Image", picture);
    host::Call(surface, "Update");
    EXPECT_EQ(host::FramebufferPixel(window, 44, 44), c.shownAfter);
    EXPECT_EQ(host::RefCount(picture), 3);  // the script's, the sprite's, the cache's
    host::Call(sprite, "Close");
  }
}

// The red sprites cover 4 to 19 and 12 to 27 on both axes and so overlap. The blank sprite at (0,
// 0) would meet the first one if it had any extent of its own, yet exactly one hit is expected.
TEST_F(SpriteTest, SpriteWithoutPictureIsNeitherDrawnNorCollides) {
  std::vector<std::pair<HostObject, HostObject>> hits;
  host::OnCollision(surface, [&](HostObject a, HostObject b) { hits.push_back({a, b}); });
  host::Set(surface, "Depth", 32);
  host::OpenWindow(window);
  HostObject red = Picture(16, 16, kRed);
  HostObject blank = NewSprite(surface, nullptr, 0, 0);
  HostObject first = NewSprite(surface, red, 4, 4);
  HostObject second = NewSprite(surface, red, 12, 12);
  HostObject alone = NewSprite(surface, nullptr, 100, 100);
  // Each sprite gets a nonzero group of its own, since group 0 would keep it out of collisions and
  // hide whether the missing picture does.
  host::Set(blank, "Group", 1);
  host::Set(first, "Group", 2);
  host::Set(second, "Group", 3);
  host::Set(alone, "Group", 4);
  // Taken before the first frame and away from all four sprites, as the colour that (100, 100)
  // must still have afterwards.
  const uint32_t background = host::FramebufferPixel(window, 200, 150);

  host::Call(surface, "Update");
  ASSERT_EQ(hits.size(), 1u);
  // Either sprite may be reported first; the test does not depend on the order within the pair.
  EXPECT_TRUE((hits[0] == std::make_pair(first, second)) ||
              (hits[0] == std::make_pair(second, first)));
  EXPECT_EQ(host::FramebufferPixel(window, 5, 5), kRed);
  EXPECT_EQ(host::FramebufferPixel(window, 100, 100), background);
  for (HostObject sprite : {blank, alone}) {
    EXPECT_EQ(SpriteOf(sprite).Bitmap, nullptr);
    EXPECT_EQ(SpriteOf(sprite).LastWidth, 0);
  }
}

// At every depth a sprite shows each colour of its picture as the backdrop
// shows it, and its transparent pixels show the backdrop beneath them as
// elsewhere. The picture is both the backdrop, repeated from the view's
// corner, and a sprite at (70, 3): of seeded colours, none close to white,
// with white pixels in a pattern.
TEST_F(SpriteTest, SpritesShowTheirColoursAsTheBackdropDoesAtEveryDepth) {
  HostObject picture = Keep(host::NewPicture(64, 64));
  uint32_t seed = 17;
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same picture on every run.
      seed = seed * 1103515245u + 12345u;
      const uint32_t rgb = (seed >> 8) & 0xFFFFFF & ~0x800000u;  // red below 128
      // One pixel in any seven neighbours of a row is white. With the top bit of red cleared no
      // other pixel comes near white, so the pattern alone decides which pixels are transparent.
      host::SetPicturePixel(picture, x, y, (x * 5 + y * 3) % 7 == 0 ? 0xFFFFFF : rgb);
    }
  }
  host::OpenWindow(window);
  host::Set(surface, "Backdrop", picture);
  // The sprite covers x from 70 to 133, so the first 64 columns of the window stay uncovered and
  // show the plain backdrop to compare with.
  HostObject sprite = NewSprite(surface, picture, 70, 3);
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    host::Set(surface, "Depth", depth);
    host::Set(sprite, "Image", picture);  // its bitmap made anew at the depth
    host::Call(surface, "Update");
    // Counted, so that a bad depth gives one failure rather than up to 4096.
    int wrong = 0;
    for (int y = 0; y < 64; y++) {
      for (int x = 0; x < 64; x++) {
        // For the transparent pixel x = 0, y = 0 the window at (70, 3) must match the backdrop at
        // (6, 3); for an opaque one it must match the same picture pixel at (x, y).
        const bool white = (x * 5 + y * 3) % 7 == 0;
        // Where the sprite is transparent the backdrop's own pixel there,
        // which it repeats every 64 pixels.
        const uint32_t want = white ? host::FramebufferPixel(window, (70 + x) % 64, (3 + y) % 64)
                                    : host::FramebufferPixel(window, x, y);
        wrong += host::FramebufferPixel(window, 70 + x, 3 + y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SpriteTest, CloseDetachesAndKeepsValues) {
  HostObject picture = Picture(8, 8, kRed);
  HostObject sprite = NewSprite(surface, picture, 5, 6);
  host::Set(sprite, "Priority", 3);
  host::Set(sprite, "Group", -2);
  // The second round closes a sprite that is already closed, which must change nothing and give no
  // reference back twice.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    host::Call(sprite, "Close");
    const SpriteData& data = SpriteOf(sprite);
    EXPECT_EQ(data.Surface, nullptr);
    EXPECT_EQ(data.Bitmap, nullptr);
    EXPECT_EQ(host::Get(sprite, "Image").o, nullptr);
    EXPECT_EQ(GetInt(sprite, "X"), 5);
    EXPECT_EQ(GetInt(sprite, "Y"), 6);
    EXPECT_EQ(GetInt(sprite, "Priority"), 3);
    EXPECT_EQ(GetInt(sprite, "Group"), -2);
    EXPECT_EQ(SurfaceOf(surface).Sprites.Count, 0u);
    // Both the sprite's and the cache's references are gone; the script's remains.
    EXPECT_EQ(host::RefCount(picture), 1);
    EXPECT_EQ(host::RefCount(sprite), 1);  // the script's alone
  }
  // A closed sprite can be used again.
  host::Call(surface, "Attach", {sprite});
  host::Set(sprite, "Image", picture);
  EXPECT_NE(SpriteOf(sprite).Bitmap, nullptr);
}

TEST_F(SpriteTest, FreedSpriteGivesItsPictureBack) {
  HostObject picture = Picture(8, 8, kRed);
  // Not passed to Keep, because the test drops the last reference itself and TearDown would
  // otherwise unlock a freed object.
  HostObject sprite = host::NewInstance("Sprite");
  host::Set(sprite, "Image", picture);
  ASSERT_EQ(host::RefCount(picture), 2);
  host::Unlock(sprite);
  EXPECT_FALSE(host::IsAlive(sprite));
  EXPECT_EQ(host::RefCount(picture), 1);
}

TEST_F(SpriteTest, PriorityKeepsTheListSortedAndGroupReachesCollisions) {
  host::OnCollision(surface, [](HostObject, HostObject) {});
  host::OpenWindow(window);
  HostObject a = NewSprite(surface, nullptr, 0, 0);
  HostObject b = NewSprite(surface, nullptr, 0, 0);
  HostObject c = NewSprite(surface, nullptr, 0, 0);
  // Raising the first sprite's priority must move it from the front of the list to the end, while
  // b and c keep their order.
  host::Set(a, "Priority", 9);
  const SpriteSurfaceData& data = SurfaceOf(surface);
  ASSERT_EQ(data.Sprites.Count, 3u);
  // The list holds pointers to the sprites' instance data, not to their host objects.
  EXPECT_EQ(data.Sprites.Items[0], &SpriteOf(b));
  EXPECT_EQ(data.Sprites.Items[1], &SpriteOf(c));
  EXPECT_EQ(data.Sprites.Items[2], &SpriteOf(a));

  ASSERT_NE(data.Collisions, nullptr);
  const PtrArray& members = data.Collisions->Members;
  // A nonzero group puts the sprite among the collision members, and setting it back to 0 takes it
  // out.
  host::Set(b, "Group", 5);
  EXPECT_EQ(GetInt(b, "Group"), 5);
  EXPECT_EQ(members.Count, 1u);
  host::Set(b, "Group", 0);
  EXPECT_EQ(members.Count, 0u);
}

}  // namespace
