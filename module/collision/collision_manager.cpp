#include "module/collision/collision_manager.h"

#include <algorithm>
#include <cstring>

#include "module/binding/host_functions.h"
#include "module/gdi/offscreen_bitmap.h"

namespace {

SpriteData* SpriteIn(const PtrArray& array, uint32_t index) {
  return static_cast<SpriteData*>(array.Items[index]);
}

// A sprite's bounding box in the 16-bit arithmetic of the test.
struct Box {
  int16_t left, top, right, bottom;
};

Box BoxOf(const SpriteData& s) {
  int16_t x = static_cast<int16_t>(s.X), y = static_cast<int16_t>(s.Y);
  return {x, y, static_cast<int16_t>(x + static_cast<int16_t>(s.Bitmap->Width)),
          static_cast<int16_t>(y + static_cast<int16_t>(s.Bitmap->Height))};
}

// Boxes that only meet at an edge pass; the overlap test drops them. The
// four comparisons are combined without branches: each one alone goes
// either way by chance, while the result is nearly always false.
bool BoxesMeet(const Box& a, const Box& b) {
  return (a.right >= b.left) & (b.right >= a.left) & (a.bottom >= b.top) & (b.bottom >= a.top);
}

// The pixel test over the overlap of two boxes that meet, row by row from
// the top and left to right, asking B only where A is opaque. Each mask is
// read through one context for the whole pair; a bitmap that is both A and
// B is read through the same one.
bool OpaquePixelsMeet(const DibBitmap& bitmapA, const Box& boxA, const DibBitmap& bitmapB,
                      const Box& boxB) {
  const int16_t ax = boxA.left, ay = boxA.top, bx = boxB.left, by = boxB.top;
  const int16_t left = std::max(ax, bx), right = std::min(boxA.right, boxB.right);
  const int16_t top = std::max(ay, by), bottom = std::min(boxA.bottom, boxB.bottom);
  const int16_t width = static_cast<int16_t>(right - left);
  const int16_t height = static_cast<int16_t>(bottom - top);
  if (height <= 0 || width <= 0) return false;
  const bool shared = &bitmapA == &bitmapB;
  const MaskReader maskA(&bitmapA);
  const MaskReader ownB(shared ? nullptr : &bitmapB);
  const MaskReader& maskB = shared ? maskA : ownB;
  for (int16_t r = 0; r < height; ++r) {
    const int16_t yA = static_cast<int16_t>(top - ay + r), yB = static_cast<int16_t>(top - by + r);
    for (int16_t c = 0; c < width; ++c) {
      if (maskA.IsOpaqueAt(static_cast<int16_t>(left - ax + c), yA) &&
          maskB.IsOpaqueAt(static_cast<int16_t>(left - bx + c), yB)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

CollisionManager::CollisionManager(SpriteSurfaceData* owner)
    : Owner(owner), Members{0, nullptr, 0, 0}, Snapshot{0, nullptr, 0, 0} {}

CollisionManager::~CollisionManager() {
  for (Detection* d = Running; d; d = d->Outer) d->ManagerGone = true;
  FreeStorage(Members);
  FreeStorage(Snapshot);
}

void CollisionManager::AddSprite(SpriteData* sprite) {
  if (sprite->Group == 0 || IndexOf(Members, sprite) >= 0) return;
  if (!Append(Members, sprite)) return;
  QORALockObject(sprite->SpriteInstance);
}

void CollisionManager::RemoveSprite(SpriteData* sprite) {
  int32_t index = IndexOf(Members, sprite);
  if (index < 0) return;
  RemoveAt(Members, static_cast<uint32_t>(index));
  QORAUnlockObject(sprite->SpriteInstance);
}

void CollisionManager::GroupChanged(SpriteData* sprite) {
  if (sprite->Group != 0) {
    AddSprite(sprite);
  } else {
    RemoveSprite(sprite);
  }
}

// Handlers run in the middle of the loops and may attach, detach, close and
// regroup sprites, call Update (which detects again, nested in this one) or
// close the surface, which destroys this manager. The sprites of the
// detection live in its own snapshot, each with a reference taken here, so
// the loops and the final release never depend on the manager surviving.
void CollisionManager::Detect(void* handler) {
  if (!handler) return;
  uint32_t n = Members.Count;
  if (n < 2) return;
  // The kept storage goes to this detection; a nested one finds none and
  // makes its own. The snapshot never shrinks, so a steady scene reuses it.
  PtrArray snapshot = Snapshot;
  Snapshot = PtrArray{0, nullptr, 0, 0};
  if (snapshot.Count < n) {
    FreeStorage(snapshot);
    if (!SetCapacity(snapshot, n)) return;
    snapshot.Count = n;
  }
  std::memcpy(snapshot.Items, Members.Items, n * sizeof(void*));
  for (uint32_t i = 0; i < n; ++i) QORALockObject(SpriteIn(snapshot, i)->SpriteInstance);

  CollisionHandler raise = reinterpret_cast<CollisionHandler>(handler);
  HostObject control = Owner->ControlInstance;
  Detection self{false, Running};
  Running = &self;
  for (uint32_t i = n; i-- > 0 && !self.ManagerGone;) {
    SpriteData* a = SpriteIn(snapshot, i);
    int32_t groupA = a->Group;
    if (groupA == 0 || !a->Bitmap) continue;
    // Only handlers change sprites, so A's box is taken again after each.
    Box boxA = BoxOf(*a);
    for (uint32_t j = i; j-- > 0;) {
      SpriteData* b = SpriteIn(snapshot, j);
      if (groupA >= 0 && b->Group == groupA) continue;
      if (!b->Bitmap) continue;
      // SpritesTouch without its second look at the boxes.
      const Box boxB = BoxOf(*b);
      if (!BoxesMeet(boxA, boxB) || !OpaquePixelsMeet(*a->Bitmap, boxA, *b->Bitmap, boxB)) {
        continue;
      }
      raise(control, a->SpriteInstance, b->SpriteInstance);
      if (self.ManagerGone || !a->Bitmap) break;
      boxA = BoxOf(*a);
    }
  }

  for (uint32_t i = 0; i < n; ++i) QORAUnlockObject(SpriteIn(snapshot, i)->SpriteInstance);
  if (self.ManagerGone) {
    FreeStorage(snapshot);
    return;
  }
  Running = self.Outer;
  // A nested detection may have left its storage behind: keep the larger.
  if (Snapshot.Capacity > snapshot.Capacity) {
    FreeStorage(snapshot);
  } else {
    FreeStorage(Snapshot);
    Snapshot = snapshot;
  }
}

bool CollisionManager::SpritesTouch(SpriteData* a, SpriteData* b) {
  if (!a->Bitmap || !b->Bitmap) return false;
  const Box boxA = BoxOf(*a), boxB = BoxOf(*b);
  return BoxesMeet(boxA, boxB) && OpaquePixelsMeet(*a->Bitmap, boxA, *b->Bitmap, boxB);
}
