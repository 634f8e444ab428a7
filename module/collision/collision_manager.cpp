#include "module/collision/collision_manager.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "module/binding/host_functions.h"
#include "module/gdi/offscreen_bitmap.h"
#include "module/gdi/opacity.h"

namespace {

using Box = CollisionManager::Box;
using Entry = CollisionManager::Entry;

SpriteData* SpriteIn(const PtrArray& array, uint32_t index) {
  return static_cast<SpriteData*>(array.Items[index]);
}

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

// The overlap's columns (or rows) 0 ... n - 1 fall on the bitmap's columns
// from + 0, from + 1, ... in 16 bits, where a value past 32767 wraps to a
// negative one. Those inside the bitmap form one run [lo, hi); the others
// read as opaque, as IsOpaqueAt reads a pixel outside the mask.
void InsideRun(int16_t from, int32_t size, int32_t n, int32_t& lo, int32_t& hi) {
  const int32_t limit = std::min<int32_t>(size, 32768);
  lo = std::clamp<int32_t>(-from, 0, n);
  hi = std::clamp<int32_t>(limit - from, lo, n);
}

// One bitmap's part in a packed test: where its rows come from and which
// columns and rows of the overlap lie inside it.
struct Side {
  const uint32_t* bits;  // null: opaque everywhere (no mask)
  int32_t stride;
  int16_t x0, y0;
  int32_t c0, c1, r0, r1;

  Side(const DibBitmap& b, int16_t x, int16_t y, int32_t width, int32_t height)
      : bits(b.OpaqueBits), stride(b.OpaqueStride), x0(x), y0(y) {
    InsideRun(x, b.Width, width, c0, c1);
    InsideRun(y, b.Height, height, r0, r1);
  }
  const uint32_t* Row(int32_t r) const {
    return bits && r >= r0 && r < r1 ? bits + (y0 + r) * stride : nullptr;
  }
};

// The word test: some pixel of the overlap opaque in both. The columns are
// cut where either bitmap's inside run starts or ends, so that within a
// piece each side is either read from its bits or opaque throughout.
bool PackedPixelsMeet(const Side& a, const Side& b, int32_t width, int32_t height) {
  if (a.c0 == 0 && a.c1 == width && a.r0 == 0 && a.r1 == height && b.c0 == 0 && b.c1 == width &&
      b.r0 == 0 && b.r1 == height) {
    // The overlap lies inside both, as always for sizes below 32768.
    for (int32_t r = 0; r < height; ++r) {
      if (OpaqueSpansMeet(a.Row(r), a.x0, b.Row(r), b.x0, width)) return true;
    }
    return false;
  }
  int32_t cuts[6] = {0, a.c0, a.c1, b.c0, b.c1, width};
  std::sort(cuts, cuts + 6);
  for (int32_t r = 0; r < height; ++r) {
    const uint32_t* rowA = a.Row(r);
    const uint32_t* rowB = b.Row(r);
    for (int k = 0; k < 5; ++k) {
      const int32_t from = cuts[k], to = cuts[k + 1];
      if (from == to) continue;
      const uint32_t* pieceA = rowA && from >= a.c0 && to <= a.c1 ? rowA : nullptr;
      const uint32_t* pieceB = rowB && from >= b.c0 && to <= b.c1 ? rowB : nullptr;
      if (OpaqueSpansMeet(pieceA, a.x0 + from, pieceB, b.x0 + from, to - from)) return true;
    }
  }
  return false;
}

// The pixel test through the masks themselves, for a bitmap whose packed
// bits could not be made: row by row from the top and left to right, asking
// B only where A is opaque. Each mask is read through one context for the
// whole pair; a bitmap that is both A and B is read through the same one.
bool MaskPixelsMeet(const DibBitmap& bitmapA, int16_t xA, int16_t yA, const DibBitmap& bitmapB,
                    int16_t xB, int16_t yB, int16_t width, int16_t height) {
  const bool shared = &bitmapA == &bitmapB;
  const MaskReader maskA(&bitmapA);
  const MaskReader ownB(shared ? nullptr : &bitmapB);
  const MaskReader& maskB = shared ? maskA : ownB;
  for (int16_t r = 0; r < height; ++r) {
    const int16_t rowA = static_cast<int16_t>(yA + r), rowB = static_cast<int16_t>(yB + r);
    for (int16_t c = 0; c < width; ++c) {
      if (maskA.IsOpaqueAt(static_cast<int16_t>(xA + c), rowA) &&
          maskB.IsOpaqueAt(static_cast<int16_t>(xB + c), rowB)) {
        return true;
      }
    }
  }
  return false;
}

bool HasPackedOpacity(const DibBitmap& b) { return !b.Mask || b.OpaqueBits; }

// The pixel test over the overlap of two boxes that meet, in their 16-bit
// arithmetic.
bool OpaquePixelsMeet(const DibBitmap& bitmapA, const Box& boxA, const DibBitmap& bitmapB,
                      const Box& boxB) {
  const int16_t left = std::max(boxA.left, boxB.left), right = std::min(boxA.right, boxB.right);
  const int16_t top = std::max(boxA.top, boxB.top), bottom = std::min(boxA.bottom, boxB.bottom);
  const int16_t width = static_cast<int16_t>(right - left);
  const int16_t height = static_cast<int16_t>(bottom - top);
  if (height <= 0 || width <= 0) return false;
  const int16_t xA = static_cast<int16_t>(left - boxA.left),
                yA = static_cast<int16_t>(top - boxA.top);
  const int16_t xB = static_cast<int16_t>(left - boxB.left),
                yB = static_cast<int16_t>(top - boxB.top);
  if (!HasPackedOpacity(bitmapA) || !HasPackedOpacity(bitmapB)) {
    return MaskPixelsMeet(bitmapA, xA, yA, bitmapB, xB, yB, width, height);
  }
  return PackedPixelsMeet(Side(bitmapA, xA, yA, width, height),
                          Side(bitmapB, xB, yB, width, height), width, height);
}

// Entries read ahead of the one being tested, so that the sprites' memory
// is on its way while the tests run.
constexpr uint32_t kAhead = 4;

void ReadBoxes(Entry& entry, const PtrArray& snapshot, uint32_t n, uint32_t block) {
  const uint32_t from = block * 8, to = std::min(from + 8, n);
  if (block >= kAhead) {
    for (uint32_t k = (block - kAhead) * 8; k < (block - kAhead + 1) * 8; ++k) {
      const SpriteData* ahead = SpriteIn(snapshot, k);
      __builtin_prefetch(&ahead->X);
      __builtin_prefetch(&ahead->Bitmap);
    }
  }
  uint32_t drawn = 0;
  for (uint32_t k = from; k < to; ++k) {
    const SpriteData& s = *SpriteIn(snapshot, k);
    const Box box = s.Bitmap ? BoxOf(s) : Box{0, 0, 0, 0};
    entry.left[k - from] = box.left;
    entry.top[k - from] = box.top;
    entry.right[k - from] = box.right;
    entry.bottom[k - from] = box.bottom;
    drawn |= static_cast<uint32_t>(s.Bitmap != nullptr) << (k - from);
  }
  entry.drawn = drawn;
  entry.read = true;
}

// A's box in every lane.
struct Sides {
  __m128i left, top, right, bottom;
};

Sides SidesOf(const Box& a) {
  return {_mm_set1_epi16(a.left), _mm_set1_epi16(a.top), _mm_set1_epi16(a.right),
          _mm_set1_epi16(a.bottom)};
}

__m128i Load(const int16_t* side) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(side));
}

// Bit k set: the entry's slot k holds a bitmap and its box meets A's.
uint32_t BoxesMeetEntry(const Sides& a, const Entry& entry) {
  const __m128i miss = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(Load(entry.left), a.right),
                                                 _mm_cmpgt_epi16(a.left, Load(entry.right))),
                                    _mm_or_si128(_mm_cmpgt_epi16(Load(entry.top), a.bottom),
                                                 _mm_cmpgt_epi16(a.top, Load(entry.bottom))));
  const uint32_t missed = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(miss, miss)));
  return ~missed & entry.drawn;
}

// Lane k of the eight places: the slot's box, left and top at once and
// its extents in the other two, for the box test to add in 16 bits.
struct Places {
  __m128i left, top, width, height;
  uint32_t drawn;
};

template <int k>
void ReadLane(Places& p, const SpriteData& s) {
  const DibBitmap* bitmap = s.Bitmap;
  p.left = _mm_insert_epi16(p.left, static_cast<int16_t>(s.X), k);
  p.top = _mm_insert_epi16(p.top, static_cast<int16_t>(s.Y), k);
  p.width = _mm_insert_epi16(p.width, bitmap ? static_cast<int16_t>(bitmap->Width) : 0, k);
  p.height = _mm_insert_epi16(p.height, bitmap ? static_cast<int16_t>(bitmap->Height) : 0, k);
  p.drawn |= static_cast<uint32_t>(bitmap != nullptr) << k;
}

// BoxesMeetEntry for the slots 8 * block ... as the sprites are now, read
// straight into the lanes; lanes past the last slot repeat it.
uint32_t SpritesMeet(const Sides& a, const PtrArray& snapshot, uint32_t n, uint32_t block) {
  if (block >= kAhead) {
    for (uint32_t k = (block - kAhead) * 8; k < (block - kAhead + 1) * 8; ++k) {
      const SpriteData* ahead = SpriteIn(snapshot, k);
      __builtin_prefetch(&ahead->X);
      __builtin_prefetch(&ahead->Bitmap);
    }
  }
  const uint32_t from = block * 8, last = n - 1;
  Places p = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
              0};
  ReadLane<0>(p, *SpriteIn(snapshot, std::min(from + 0, last)));
  ReadLane<1>(p, *SpriteIn(snapshot, std::min(from + 1, last)));
  ReadLane<2>(p, *SpriteIn(snapshot, std::min(from + 2, last)));
  ReadLane<3>(p, *SpriteIn(snapshot, std::min(from + 3, last)));
  ReadLane<4>(p, *SpriteIn(snapshot, std::min(from + 4, last)));
  ReadLane<5>(p, *SpriteIn(snapshot, std::min(from + 5, last)));
  ReadLane<6>(p, *SpriteIn(snapshot, std::min(from + 6, last)));
  ReadLane<7>(p, *SpriteIn(snapshot, std::min(from + 7, last)));
  const __m128i right = _mm_add_epi16(p.left, p.width);
  const __m128i bottom = _mm_add_epi16(p.top, p.height);
  const __m128i miss =
      _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(p.left, a.right), _mm_cmpgt_epi16(a.left, right)),
                   _mm_or_si128(_mm_cmpgt_epi16(p.top, a.bottom), _mm_cmpgt_epi16(a.top, bottom)));
  const uint32_t missed = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(miss, miss)));
  return ~missed & p.drawn;
}

}  // namespace

CollisionManager::CollisionManager(SpriteSurfaceData* owner)
    : Owner(owner), Members{0, nullptr, 0, 0}, Snapshot{0, nullptr, 0, 0} {}

CollisionManager::~CollisionManager() {
  for (Detection* d = Running; d; d = d->Outer) d->ManagerGone = true;
  FreeStorage(Members);
  FreeStorage(Snapshot);
  delete[] Entries;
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

// Handlers run in the middle of the loops and may attach, detach, close,
// move and regroup sprites, call Update (which detects again, nested in this
// one) or close the surface, which destroys this manager. The sprites of the
// detection live in its own snapshot, each with a reference taken here, so
// the loops and the final release never depend on the manager surviving.
//
// The pair loop reads B from a compact entry per snapshot slot. Only
// handlers change sprites, so an entry read since the last handler call is
// what the sprite holds now; after a call every entry is read again when its
// next pair comes, and A is read again at once.
void CollisionManager::Detect(void* handler) {
  if (!handler) return;
  uint32_t n = Members.Count;
  if (n < 2) return;
  // The kept storage goes to this detection; a nested one finds none and
  // makes its own. It never shrinks, so a steady scene reuses it.
  PtrArray snapshot = Snapshot;
  Snapshot = PtrArray{0, nullptr, 0, 0};
  Entry* entries = Entries;
  uint32_t entryCapacity = EntryCapacity;
  Entries = nullptr;
  EntryCapacity = 0;
  if (snapshot.Count < n) {
    FreeStorage(snapshot);
    if (!SetCapacity(snapshot, n)) {
      delete[] entries;
      return;
    }
    snapshot.Count = n;
  }
  const uint32_t blocks = (n + 7) / 8;
  if (entryCapacity < blocks) {
    delete[] entries;
    entries = new (std::nothrow) Entry[blocks];
    entryCapacity = entries ? blocks : 0;
    if (!entries) {
      FreeStorage(snapshot);
      return;
    }
  }
  std::memcpy(snapshot.Items, Members.Items, n * sizeof(void*));
  for (uint32_t i = 0; i < n; ++i) QORALockObject(SpriteIn(snapshot, i)->SpriteInstance);
  for (uint32_t k = 0; k < blocks; ++k) entries[k].read = false;

  CollisionHandler raise = reinterpret_cast<CollisionHandler>(handler);
  HostObject control = Owner->ControlInstance;
  Detection self{false, Running};
  Running = &self;
  uint32_t calls = 0;  // handler calls so far
  for (uint32_t i = n; i-- > 0 && !self.ManagerGone;) {
    SpriteData* a = SpriteIn(snapshot, i);
    const int32_t groupA = a->Group;
    if (groupA == 0 || !a->Bitmap) continue;
    Box boxA = BoxOf(*a);
    Sides sidesA = SidesOf(boxA);
    // Slots below j are still to be tested, eight at a time: first the
    // boxes of the eight, then the few that meet, from the highest slot.
    // Until the first handler call nothing has changed since the snapshot,
    // and the boxes come from the entries, each read once; after it, from
    // the sprites as they are at each test.
    for (uint32_t j = i; j > 0;) {
      const uint32_t block = (j - 1) / 8, base = block * 8;
      uint32_t left;
      if (calls == 0) {
        if (!entries[block].read) ReadBoxes(entries[block], snapshot, n, block);
        left = BoxesMeetEntry(sidesA, entries[block]);
      } else {
        left = SpritesMeet(sidesA, snapshot, n, block);
      }
      left &= (1u << (j - base)) - 1;
      j = base;
      while (left) {
        const uint32_t lane = 31 - static_cast<uint32_t>(__builtin_clz(left));
        left &= ~(1u << lane);
        const SpriteData& b = *SpriteIn(snapshot, base + lane);
        if (groupA >= 0 && b.Group == groupA) continue;
        const Box boxB = BoxOf(b);
        if (!OpaquePixelsMeet(*a->Bitmap, boxA, *b.Bitmap, boxB)) continue;
        raise(control, a->SpriteInstance, b.SpriteInstance);
        ++calls;
        if (self.ManagerGone || !a->Bitmap) break;
        // Any sprite may have changed: the slots below this one are read
        // again, and A is where it is now.
        boxA = BoxOf(*a);
        sidesA = SidesOf(boxA);
        j = base + lane;
        break;
      }
      if (self.ManagerGone || !a->Bitmap) break;
    }
  }

  for (uint32_t i = 0; i < n; ++i) QORAUnlockObject(SpriteIn(snapshot, i)->SpriteInstance);
  if (self.ManagerGone) {
    FreeStorage(snapshot);
    delete[] entries;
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
  if (EntryCapacity > entryCapacity) {
    delete[] entries;
  } else {
    delete[] Entries;
    Entries = entries;
    EntryCapacity = entryCapacity;
  }
}

bool CollisionManager::SpritesTouch(SpriteData* a, SpriteData* b) {
  if (!a->Bitmap || !b->Bitmap) return false;
  const Box boxA = BoxOf(*a), boxB = BoxOf(*b);
  return BoxesMeet(boxA, boxB) && OpaquePixelsMeet(*a->Bitmap, boxA, *b->Bitmap, boxB);
}
