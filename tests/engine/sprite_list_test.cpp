/*
 * Checks how sprites join, leave and move between surfaces, and what each step does to shared
 * state. Attaching puts a sprite into the surface's list by priority, takes a reference on its
 * instance and fetches a bitmap from a cache keyed by picture; detaching undoes this and, when the
 * surface has buffers, erases the sprite from the view. The tests follow these effects through
 * reference counts, use counts, pixels, dirty cells and Changed flags. Rectangles and visibility
 * are set by hand, since no frame is drawn here.
 */
#include "module/engine/sprite_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "module/collision/collision_manager.h"
#include "module/gdi/bitmap_factory.h"
#include "tests/engine/host_scene.h"
#include "tests/support/bitmap_pixel.h"

namespace {

struct OrderCase {
  std::vector<int> priorities;               // attached in this order
  std::vector<std::pair<int, int>> changes;  // (sprite, new priority), then reordered
  std::vector<int> order;                    // the list, as sprite numbers
};

struct SpriteOrder : HostScene, ::testing::WithParamInterface<OrderCase> {};

// Writing Priority does not move a sprite by itself; ReorderSprite has to follow each write, while
// the rest of the list is still in order.
TEST_P(SpriteOrder, PriorityTiesOnAttachAndReorder) {
  const OrderCase& c = GetParam();
  SpriteSurfaceData& surface = NewSurface();
  std::vector<SpriteData*> sprites;
  for (int p : c.priorities) {
    sprites.push_back(&NewSprite(p));
    AttachSprite(surface, *sprites.back());
  }
  for (auto [index, priority] : c.changes) {
    sprites[index]->Priority = priority;
    ReorderSprite(surface, *sprites[index]);
  }
  std::vector<int> order;
  for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
    // Turns the list's pointers back into attach numbers, so that sprites of equal priority can be
    // told apart.
    for (size_t k = 0; k < sprites.size(); ++k) {
      if (SpriteAt(surface, i) == sprites[k]) order.push_back(static_cast<int>(k));
    }
  }
  EXPECT_EQ(order, c.order);
}

// A newly attached sprite goes after its equals. A raised one stops before the first equal and a
// lowered one lands after the last, so both travel the shortest way. In the last row sprite 3
// drops to -8, giving 3 0 1 2, and then sprite 0 rises to 9, giving 3 1 2 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SpriteOrder,
    ::testing::Values(OrderCase{{5, 5, 7}, {}, {0, 1, 2}},
                      OrderCase{{5, 5, 7, 5}, {}, {0, 1, 3, 2}},        // after both 5s
                      OrderCase{{5, 5, 7}, {{0, 6}}, {1, 0, 2}},        // up past the second 5
                      OrderCase{{5, 5, 7}, {{0, 7}}, {1, 0, 2}},        // up: before the equal 7
                      OrderCase{{5, 5, 7, 9}, {{3, 5}}, {0, 1, 3, 2}},  // down: after the 5s
                      OrderCase{{5, 5, 7}, {{2, 5}}, {0, 1, 2}},
                      OrderCase{{5, 5, 5}, {{0, 5}, {1, 5}}, {0, 1, 2}},  // in place: no move
                      OrderCase{{3, 5, 5}, {{0, 5}}, {0, 1, 2}},
                      OrderCase{{-1, 5, -3}, {}, {2, 0, 1}},  // signed
                      OrderCase{{1, 2, 3, 4}, {{3, -8}, {0, 9}}, {3, 1, 2, 0}}));

using SpriteList = HostScene;

TEST_F(SpriteList, SharedBitmapsCountUsesAndHoldOnePictureReference) {
  SpriteSurfaceData& surface = NewSurface();
  HostObject picture = NewPicture(8, 6, 0xFF0000);
  SpriteData& a = NewSprite(0, picture);
  SpriteData& b = NewSprite(0, picture);
  HostObject instanceA = a.SpriteInstance;
  EXPECT_EQ(host::RefCount(instanceA), 1);
  // Taken after both sprites exist, so that the one reference added later can only be the cache's,
  // however many sprites share the picture.
  const int held = host::RefCount(picture);  // the test's and the sprites'

  AttachSprite(surface, a);
  AttachSprite(surface, b);
  DibBitmap* shared = a.Bitmap;
  AttachSprite(surface, a);  // already there: nothing changes
  ASSERT_EQ(surface.Sprites.Count, 2u);
  EXPECT_EQ(SpriteAt(surface, 0), &a);
  EXPECT_EQ(a.Bitmap, shared);
  EXPECT_EQ(host::RefCount(instanceA), 2);
  EXPECT_EQ(host::RefCount(picture), held + 1);
  ASSERT_EQ(surface.PictureCache.Count, 1u);
  // This pointer is read again after the first detach, which is valid because b still uses the
  // entry; the second detach removes it, so it is not read after that.
  PictureCacheEntry* entry = static_cast<PictureCacheEntry*>(surface.PictureCache.Items[0]);
  EXPECT_EQ(entry->CachedPicture, picture);
  EXPECT_EQ(entry->UseCount, 2);
  ASSERT_NE(a.Bitmap, nullptr);
  EXPECT_EQ(a.Bitmap, b.Bitmap);
  EXPECT_EQ(a.Bitmap, entry->SharedBitmap);
  EXPECT_EQ(std::vector<int>({a.Bitmap->Width, a.Bitmap->Height, a.Bitmap->Depth}),
            std::vector<int>({8, 6, 24}));
  EXPECT_EQ(a.Surface, &surface);

  DetachSprite(surface, a);
  EXPECT_EQ(a.Bitmap, nullptr);
  EXPECT_EQ(a.Surface, nullptr);
  EXPECT_EQ(host::RefCount(instanceA), 1);
  ASSERT_EQ(surface.PictureCache.Count, 1u);
  EXPECT_EQ(entry->UseCount, 1);
  EXPECT_EQ(host::RefCount(picture), held + 1);

  DetachSprite(surface, b);
  EXPECT_EQ(surface.PictureCache.Count, 0u);
  EXPECT_EQ(host::RefCount(picture), held);
  EXPECT_EQ(surface.Sprites.Count, 0u);
}

TEST_F(SpriteList, PictureCacheByPicture) {
  SpriteSurfaceData& surface = NewSurface();
  HostObject p = NewPicture(4, 4, 0x00FF00), q = NewPicture(5, 5, 0x0000FF);
  EXPECT_EQ(AcquirePictureBitmap(surface, nullptr), nullptr);
  EXPECT_EQ(surface.PictureCache.Count, 0u);
  DibBitmap* bp = AcquirePictureBitmap(surface, p);
  DibBitmap* bq = AcquirePictureBitmap(surface, q);
  ASSERT_NE(bp, nullptr);
  EXPECT_NE(bp, bq);
  EXPECT_EQ(AcquirePictureBitmap(surface, p), bp);
  EXPECT_EQ(surface.PictureCache.Count, 2u);
  ReleasePictureBitmap(surface, nullptr);  // no entry: nothing happens
  ReleasePictureBitmap(surface, p);
  // Two uses were acquired and one is released, so the count is still the test's reference plus
  // the cache's one.
  EXPECT_EQ(host::RefCount(p), 2);
  ReleasePictureBitmap(surface, p);
  EXPECT_EQ(host::RefCount(p), 1);
  ReleasePictureBitmap(surface, p);  // gone already
  EXPECT_EQ(host::RefCount(p), 1);
  ASSERT_EQ(surface.PictureCache.Count, 1u);
  // With p's entry gone, q's moves down to index 0 and keeps its bitmap.
  EXPECT_EQ(static_cast<PictureCacheEntry*>(surface.PictureCache.Items[0])->SharedBitmap, bq);
  ReleasePictureBitmap(surface, q);
  EXPECT_EQ(host::RefCount(q), 1);
}

// The cache looks up by picture alone, not by depth. After the switch to 16 bits a second sprite
// with p still gets the 24-bit bitmap, and q, which was not cached, gets a 16-bit one.
TEST_F(SpriteList, DepthChangeKeepsOldEntries) {
  SpriteSurfaceData& surface = NewSurface(24);
  HostObject p = NewPicture(4, 4, 0x00FF00), q = NewPicture(4, 4, 0x0000FF);
  SpriteData& first = NewSprite(0, p);
  AttachSprite(surface, first);
  surface.Depth = 16;
  SpriteData& shares = NewSprite(0, p);
  SpriteData& fresh = NewSprite(0, q);
  AttachSprite(surface, shares);
  AttachSprite(surface, fresh);
  EXPECT_EQ(shares.Bitmap, first.Bitmap);
  EXPECT_EQ(shares.Bitmap->Depth, 24);
  EXPECT_EQ(fresh.Bitmap->Depth, 16);
}

TEST_F(SpriteList, SpriteWithoutImageHasNoBitmap) {
  SpriteSurfaceData& surface = NewSurface();
  SpriteData& s = NewSprite(3);
  AttachSprite(surface, s);
  EXPECT_EQ(s.Bitmap, nullptr);
  EXPECT_EQ(surface.PictureCache.Count, 0u);
  // The surface's reference to the sprite does not depend on there being a picture.
  EXPECT_EQ(host::RefCount(s.SpriteInstance), 2);
}

// The 129th sprite exceeds 128 slots and takes the list to 192. Mixed priorities make the sprites
// enter and leave at varying positions, not just at the end.
TEST_F(SpriteList, ListShrinksBackTo64Slots) {
  SpriteSurfaceData& surface = NewSurface();
  std::vector<SpriteData*> sprites;
  for (int i = 0; i < 129; ++i) {
    sprites.push_back(&NewSprite(i % 7));
    AttachSprite(surface, *sprites.back());
  }
  EXPECT_EQ(surface.Sprites.Capacity, 192u);
  for (SpriteData* s : sprites) DetachSprite(surface, *s);
  EXPECT_EQ(surface.Sprites.Count, 0u);
  EXPECT_EQ(surface.Sprites.Capacity, 64u);
  for (SpriteData* s : sprites) EXPECT_EQ(host::RefCount(s->SpriteInstance), 1);
}

void Paint(DibBitmap* bitmap, COLORREF colour) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->Pixels);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rect = {0, 0, bitmap->Width, bitmap->Height};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  // The bitmap has to be selected out again before the DC goes, because GDI lets a bitmap be
  // selected into one DC at a time and later drawing or reading needs it.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// A surface with a 256 x 192 view, a red view over a green tile buffer and
// a 2 x 2 dirty grid.
struct Buffers {
  // The surface points straight into this vector, so it must not be resized while the surface uses
  // it.
  std::vector<uint8_t> cells = std::vector<uint8_t>(4, 0);
  explicit Buffers(SpriteSurfaceData& s) : surface(s) {
    s.ViewBitmap = BitmapFactory::NewBlankBitmap(256, 192, 24);
    s.TileBuffer = BitmapFactory::NewBlankBitmap(384, 320, 24);
    Paint(s.ViewBitmap, RGB(255, 0, 0));
    Paint(s.TileBuffer, RGB(0, 255, 0));
    s.DirtyColumns = s.DirtyRows = 2;
    s.DirtyCells = cells.data();
  }
  // The surface outlives this local object, so its pointers are cleared rather than left aimed at
  // deleted bitmaps and freed cells.
  ~Buffers() {
    delete surface.ViewBitmap;
    delete surface.TileBuffer;
    surface.ViewBitmap = surface.TileBuffer = nullptr;
    surface.DirtyCells = nullptr;
  }
  SpriteSurfaceData& surface;
};

// Stands in for a drawn frame: the erase and the overlap test on detaching work from this last
// rectangle.
void SetLast(SpriteData& s, int x, int y, int w, int h) {
  s.LastX = x, s.LastY = y, s.LastWidth = w, s.LastHeight = h;
}

// Attaching to b while still on a first performs a full detach from a, with erase, dirty mark and
// cache release, and then builds a bitmap at b's own depth.
TEST_F(SpriteList, MoveBetweenSurfaces) {
  SpriteSurfaceData& a = NewSurface(24);
  SpriteSurfaceData& b = NewSurface(16);
  Buffers view(a);
  HostObject picture = NewPicture(10, 10, 0x123456);
  SpriteData& s = NewSprite(0, picture);
  const int held = host::RefCount(picture);
  AttachSprite(a, s);
  SetLast(s, 140, 20, 10, 10);

  AttachSprite(b, s);
  EXPECT_EQ(PixelOf(a.ViewBitmap, 140, 20), RGB(0, 255, 0));  // erased from A's view
  EXPECT_EQ(PixelOf(a.ViewBitmap, 139, 20), RGB(255, 0, 0));
  // The rectangle spans x 140 to 149 and y 20 to 29, which is column 1 of row 0; cells are stored
  // row by row, so that is index 0 * 2 + 1 = 1.
  EXPECT_EQ(view.cells, (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(a.Sprites.Count, 0u);
  EXPECT_EQ(a.PictureCache.Count, 0u);
  ASSERT_EQ(b.Sprites.Count, 1u);
  EXPECT_EQ(SpriteAt(b, 0), &s);
  EXPECT_EQ(s.Surface, &b);
  ASSERT_NE(s.Bitmap, nullptr);
  EXPECT_EQ(s.Bitmap->Depth, 16);
  EXPECT_EQ(host::RefCount(s.SpriteInstance), 2);
  // One more than before, not two: a's cache gave its reference back when b's took one.
  EXPECT_EQ(host::RefCount(picture), held + 1);
}

TEST_F(SpriteList, MoveKeepsASpriteHeldOnlyByItsSurface) {
  SpriteSurfaceData& a = NewSurface();
  SpriteSurfaceData& b = NewSurface();
  SpriteData& s = NewSprite();
  HostObject instance = s.SpriteInstance;
  AttachSprite(a, s);
  host::Unlock(instance);  // the script lets go: only surface A holds it
  objects.pop_back();
  // The move must keep a reference throughout: if a's were dropped before b took its own, the
  // count would reach zero and the sprite would be destroyed midway.
  AttachSprite(b, s);
  EXPECT_TRUE(host::IsAlive(instance));
  EXPECT_EQ(host::RefCount(instance), 1);
  EXPECT_EQ(s.Surface, &b);
}

// The removed sprite covers 10 to 25 both ways and the others start at 20, so they overlap and
// must be drawn again. Right and bottom edges are exclusive, so the one starting at x 25 merely
// touches. Having been visible in either of the last two frames is enough.
TEST_F(SpriteList, DetachMarksOverlappedSpritesChanged) {
  SpriteSurfaceData& surface = NewSurface();
  Buffers view(surface);
  SpriteData& gone = NewSprite(0);
  SpriteData& over = NewSprite(1);     // visible, overlapping: changed
  SpriteData& erasing = NewSprite(2);  // will be erased anyway
  SpriteData& hidden = NewSprite(3);   // not visible in the last two frames
  SpriteData& apart = NewSprite(4);    // elsewhere
  SpriteData& edge = NewSprite(5);     // shares an edge only
  SpriteData& entered = NewSprite(6);  // came into view at the last frame
  // Changed is cleared after attaching so that a 1 found later comes from the detach; the special
  // cases below overwrite these common values and so must come after the loop.
  for (SpriteData* s : {&gone, &over, &erasing, &hidden, &apart, &edge, &entered}) {
    AttachSprite(surface, *s);
    SetLast(*s, 20, 20, 10, 10);
    s->WasVisible = 1;
    s->Changed = 0;
  }
  SetLast(gone, 10, 10, 15, 15);
  erasing.NeedsErase = 1;
  hidden.WasVisible = hidden.Visible = 0;
  entered.WasVisible = 0;
  SetLast(apart, 100, 100, 10, 10);
  SetLast(edge, 25, 10, 10, 10);
  DetachSprite(surface, gone);
  EXPECT_EQ(over.Changed, 1);
  EXPECT_EQ(erasing.Changed, 0);
  EXPECT_EQ(hidden.Changed, 0);
  EXPECT_EQ(apart.Changed, 0);
  EXPECT_EQ(edge.Changed, 0);
  EXPECT_EQ(entered.Changed, 1);
  EXPECT_EQ(PixelOf(surface.ViewBitmap, 10, 10), RGB(0, 255, 0));
  EXPECT_EQ(surface.Sprites.Count, 6u);
}

// The two rectangles coincide and the second sprite was visible, yet without view and tile buffers
// nothing is erased and nothing is marked; the sprite still leaves the list.
TEST_F(SpriteList, DetachWithoutBuffersSkipsTheErase) {
  SpriteSurfaceData& surface = NewSurface();
  SpriteData& gone = NewSprite(0);
  SpriteData& over = NewSprite(1);
  AttachSprite(surface, gone);
  AttachSprite(surface, over);
  SetLast(gone, 0, 0, 10, 10);
  SetLast(over, 0, 0, 10, 10);
  over.WasVisible = 1;
  over.Changed = 0;
  DetachSprite(surface, gone);
  EXPECT_EQ(over.Changed, 0);
  EXPECT_EQ(surface.Sprites.Count, 1u);
}

TEST_F(SpriteList, CollisionManagerSeesAttachAndDetach) {
  SpriteSurfaceData& surface = NewSurface();
  CollisionManager manager(&surface);
  surface.Collisions = &manager;
  SpriteData& grouped = NewSprite();
  SpriteData& plain = NewSprite();
  grouped.Group = 2;
  AttachSprite(surface, grouped);
  AttachSprite(surface, plain);
  EXPECT_EQ(manager.Members.Count, 1u);
  // One reference each from the test, the surface and the collision manager; detaching gives the
  // last two back.
  EXPECT_EQ(host::RefCount(grouped.SpriteInstance), 3);
  DetachSprite(surface, grouped);
  EXPECT_EQ(manager.Members.Count, 0u);
  EXPECT_EQ(host::RefCount(grouped.SpriteInstance), 1);
  DetachSprite(surface, plain);
  // The manager is a local that dies before the surface, so the surface must let go of it here.
  surface.Collisions = nullptr;
}

}  // namespace
