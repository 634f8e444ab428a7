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

const uintptr_t kHeld = 1;  // a slot's mark: its sprite's reference is the detection's

SpriteData* SpriteInSlot(void* slot) {
  return reinterpret_cast<SpriteData*>(reinterpret_cast<uintptr_t>(slot) & ~kHeld);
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

// A packed word and the one after it as one 64-bit value: both targets
// store the low word first.
uint64_t PairAt(const uint32_t* word) {
  uint64_t pair;
  std::memcpy(&pair, word, sizeof pair);
  return pair;
}

// The word test: some pixel of the overlap opaque in both. The columns are
// cut where either bitmap's inside run starts or ends, so that within a
// piece each side is either read from its bits or opaque throughout.
// Pixels x ... x + 31 of a packed row, the first in bit 0. The row's storage
// holds a word past its end, so the word after the first is always there.
uint32_t WordAt(const uint32_t* row, int32_t x) {
  return static_cast<uint32_t>(PairAt(row + (x >> 5)) >> (x & 31));
}

bool PackedPixelsMeet(const Side& a, const Side& b, int32_t width, int32_t height) {
  if (a.c0 == 0 && a.c1 == width && a.r0 == 0 && a.r1 == height && b.c0 == 0 && b.c1 == width &&
      b.r0 == 0 && b.r1 == height) {
    // The overlap lies inside both, as always for sizes below 32768.
    const uint32_t* rowA = a.Row(0);
    const uint32_t* rowB = b.Row(0);
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t k = 0; k < width; k += 32) {
        const uint32_t keep = width - k >= 32 ? ~0u : (1u << (width - k)) - 1;
        const uint32_t wordA = rowA ? WordAt(rowA, a.x0 + k) : ~0u;
        const uint32_t wordB = rowB ? WordAt(rowB, b.x0 + k) : ~0u;
        if (wordA & wordB & keep) return true;
      }
      if (rowA) rowA += a.stride;
      if (rowB) rowB += b.stride;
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

// Whether the box spans exactly the bitmap's width and height, with no edge
// wrapped in 16 bits and both sizes below 32768: then every overlap with it
// lies inside the bitmap.
bool Exact(const Box& box, const DibBitmap& bitmap) {
  return (box.right - box.left == bitmap.Width) & (box.bottom - box.top == bitmap.Height);
}

// The word test of two exact boxes whose overlap is at most 32 columns wide,
// both masks packed: one word of each per row of the overlap. Exact boxes do
// not wrap, so plain arithmetic gives the 16-bit one.
inline bool NarrowPixelsMeet(const DibBitmap& bitmapA, const Box& boxA, const DibBitmap& bitmapB,
                             const Box& boxB) {
  const int32_t left = std::max(boxA.left, boxB.left), right = std::min(boxA.right, boxB.right);
  const int32_t top = std::max(boxA.top, boxB.top), bottom = std::min(boxA.bottom, boxB.bottom);
  const int32_t width = right - left;
  if (width <= 0 || bottom <= top) return false;
  const uint32_t keep = static_cast<uint32_t>((2ull << (width - 1)) - 1);
  const int32_t xA = left - boxA.left, xB = left - boxB.left;
  const uint32_t* rowA = OpaqueRow(bitmapA, top - boxA.top) + (xA >> 5);
  const uint32_t* rowB = OpaqueRow(bitmapB, top - boxB.top) + (xB >> 5);
  // A row's word and the next, shifted as one 64-bit lane: a 32-bit build
  // has no 64-bit shift of its own.
  const __m128i shiftA = _mm_cvtsi32_si128(xA & 31), shiftB = _mm_cvtsi32_si128(xB & 31);
  const int32_t strideA = bitmapA.OpaqueStride, strideB = bitmapB.OpaqueStride;
  auto meet = [&](int32_t r) {
    const __m128i wordsA = _mm_srl_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + r * strideA)), shiftA);
    const __m128i wordsB = _mm_srl_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + r * strideB)), shiftB);
    return (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_and_si128(wordsA, wordsB))) & keep) != 0;
  };
  // The middle row first: shapes that meet at all most often meet there,
  // and one row then decides.
  const int32_t height = bottom - top;
  if (meet(height / 2)) return true;
  for (int32_t r = 0; r < height; ++r) {
    if (meet(r)) return true;
  }
  return false;
}

// Whether a bitmap at its box may take the word test.
bool TakesWordTest(const DibBitmap& bitmap, const Box& box) {
  return bitmap.OpaqueBits && Exact(box, bitmap);
}

// A at most 32 columns wide: every overlap with it is narrow.
bool IsNarrow(const DibBitmap& bitmap, const Box& box) {
  return bitmap.Width <= 32 && TakesWordTest(bitmap, box);
}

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
  if (width <= 32 && TakesWordTest(bitmapA, boxA) && TakesWordTest(bitmapB, boxB)) {
    return NarrowPixelsMeet(bitmapA, boxA, bitmapB, boxB);
  }
  if (!HasPackedOpacity(bitmapA) || !HasPackedOpacity(bitmapB)) {
    return MaskPixelsMeet(bitmapA, xA, yA, bitmapB, xB, yB, width, height);
  }
  return PackedPixelsMeet(Side(bitmapA, xA, yA, width, height),
                          Side(bitmapB, xB, yB, width, height), width, height);
}

static_assert(offsetof(SpriteData, Y) == offsetof(SpriteData, X) + 4,
              "a sprite's place is read as one 64-bit word");

void ReadSizes(Entry& entry) {
  uint32_t drawn = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    const DibBitmap* bitmap = entry.sprite[k]->Bitmap;
    entry.bitmap[k] = bitmap;
    entry.extent[2 * k] = bitmap ? static_cast<int16_t>(bitmap->Width) : 0;
    entry.extent[2 * k + 1] = bitmap ? static_cast<int16_t>(bitmap->Height) : 0;
    drawn |= static_cast<uint32_t>(bitmap != nullptr) << k;
  }
  entry.drawn = drawn;
}

// A bitmap no sprite holds: an entry whose first slot has it has its sizes
// still to read.
const char kUnreadMark = 0;
const DibBitmap* const kUnread = reinterpret_cast<const DibBitmap*>(&kUnreadMark);

void MarkSizesUnread(Entry* entries, uint32_t blocks) {
  for (uint32_t k = 0; k < blocks; ++k) entries[k].bitmap[0] = kUnread;
}

__m128i Load(const int16_t* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

void Store(int16_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); }

// X and Y of two sprites, as four 32-bit lanes.
__m128i PlacesOf(const SpriteData* s0, const SpriteData* s1) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s0->X)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s1->X)));
}

// The low 16 bits of each 32-bit lane, as static_cast<int16_t> takes them:
// low * 1 + high * 0, in one step.
__m128i Low16(__m128i v) { return _mm_madd_epi16(v, _mm_set1_epi32(1)); }

// Fills the entry from the sprites as they hold now, after the last
// handler call: the places always, the sizes only where a bitmap may have
// changed.
void ReadEntry(Entry& entry, uint32_t calls) {
  // The places first, then the bitmaps, each pass taking the sprites from
  // the entry: a 32-bit build has too few registers to hold eight pointers
  // across both.
  const SpriteData* const* s = entry.sprite;
  const __m128i low = _mm_packs_epi32(Low16(PlacesOf(s[0], s[1])), Low16(PlacesOf(s[2], s[3])));
  const __m128i high = _mm_packs_epi32(Low16(PlacesOf(s[4], s[5])), Low16(PlacesOf(s[6], s[7])));
  uintptr_t changed = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    changed |=
        reinterpret_cast<uintptr_t>(s[k]->Bitmap) ^ reinterpret_cast<uintptr_t>(entry.bitmap[k]);
  }
  if (changed) ReadSizes(entry);
  Store(entry.place, low);
  Store(entry.place + 8, high);
  entry.readAt = calls;
}

// A's box in every pair of lanes: left and top, right and bottom.
struct Sides {
  __m128i nearCorner, farCorner;
};

Sides SidesOf(const Box& a) {
  auto pair = [](int16_t x, int16_t y) {
    return _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
  };
  return {pair(a.left, a.top), pair(a.right, a.bottom)};
}

// Bit k set: the entry's slot k holds a bitmap and its box meets A's. A pair
// of lanes misses where B begins past A's end or ends before A's start.
uint32_t BoxesMeetEntry(const Sides& a, const Entry& entry) {
  const __m128i low = Load(entry.place), high = Load(entry.place + 8);
  const __m128i endLow = _mm_add_epi16(low, Load(entry.extent));
  const __m128i endHigh = _mm_add_epi16(high, Load(entry.extent + 8));
  const __m128i missLow =
      _mm_or_si128(_mm_cmpgt_epi16(low, a.farCorner), _mm_cmpgt_epi16(a.nearCorner, endLow));
  const __m128i missHigh =
      _mm_or_si128(_mm_cmpgt_epi16(high, a.farCorner), _mm_cmpgt_epi16(a.nearCorner, endHigh));
  // A lane's two words pack to one that is zero only where neither missed.
  const __m128i met = _mm_cmpeq_epi16(_mm_packs_epi32(missLow, missHigh), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(met, met))) & entry.drawn;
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
  if (!HandOverReference(sprite)) QORAUnlockObject(sprite->SpriteInstance);
}

// A detection reads its sprites to its end, and a member is kept alive by
// its membership's reference: the reference of a member removed while
// detections run goes to the outermost one that reads the sprite, which
// ends last and drops it, so that the sprite lives exactly as long as if
// every detection held one of its own. A sprite that one of them holds
// already has all it needs.
bool CollisionManager::HandOverReference(SpriteData* sprite) {
  void** slot = nullptr;
  for (Detection* d = Running; d; d = d->Outer) {
    for (uint32_t k = d->Count; k-- > 0;) {
      if (SpriteInSlot(d->Slots[k]) == sprite) {
        slot = d->Slots + k;
        break;
      }
    }
  }
  if (!slot || reinterpret_cast<uintptr_t>(*slot) & kHeld) return false;
  *slot = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(sprite) | kHeld);
  return true;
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
// detection live in its own snapshot, each kept alive by its membership's
// reference or, once a handler removes it, by that reference handed over to
// the detection (HandOverReference), so the loops and the final release
// never depend on the manager surviving; no host call is made for sprites
// that stay members.
//
// The pair loop reads B from a compact entry per eight snapshot slots. Only
// handlers change sprites, so an entry read since the last handler call is
// what the sprites hold now; after a call each entry reads the places again
// when its next pair comes (a script may write X and Y straight into the
// record), and A is read again at once.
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
    entries = new (std::nothrow) Entry[blocks]();
    entryCapacity = entries ? blocks : 0;
    if (!entries) {
      FreeStorage(snapshot);
      return;
    }
  }
  std::memcpy(snapshot.Items, Members.Items, n * sizeof(void*));
  for (uint32_t k = 0; k < blocks; ++k) {
    Entry& entry = entries[k];
    for (uint32_t lane = 0; lane < 8; ++lane) {
      entry.sprite[lane] = SpriteIn(snapshot, std::min(8 * k + lane, n - 1));
    }
    entry.readAt = ~0u;
  }
  MarkSizesUnread(entries, blocks);
  // A handler that frees a bitmap may make another of other sizes at the
  // same address.
  uint32_t freed = BitmapsFreed;

  CollisionHandler raise = reinterpret_cast<CollisionHandler>(handler);
  HostObject control = Owner->ControlInstance;
  Detection self{false, Running, snapshot.Items, n};
  Running = &self;
  uint32_t calls = 0;  // handler calls so far
  for (uint32_t i = n; i-- > 0 && !self.ManagerGone;) {
    // The slots may be marked (held): A comes from its entry.
    const SpriteData* a = entries[i / 8].sprite[i % 8];
    const int32_t groupA = a->Group;
    if (groupA == 0 || !a->Bitmap) continue;
    Box boxA = BoxOf(*a);
    Sides sidesA = SidesOf(boxA);
    bool narrowA = IsNarrow(*a->Bitmap, boxA);
    // Slots below j are still to be tested, eight at a time: the boxes of
    // each eight down from j's until some meet, then the few that meet, from
    // the highest slot.
    for (uint32_t j = i; j > 0;) {
      Entry* entry = entries + (j - 1) / 8;
      uint32_t left = (2u << (j - 1) % 8) - 1;  // the lanes below j
      for (;;) {
        if (entry->readAt != calls) ReadEntry(*entry, calls);
        left &= BoxesMeetEntry(sidesA, *entry);
        if (left || entry == entries) break;
        --entry;
        left = 0xFF;
      }
      const uint32_t base = static_cast<uint32_t>(entry - entries) * 8;
      j = base;
      while (left) {
        const uint32_t lane = 31 - static_cast<uint32_t>(__builtin_clz(left));
        left &= ~(1u << lane);
        const SpriteData& b = *entry->sprite[lane];
        if (groupA >= 0 && b.Group == groupA) continue;
        // The entry holds B's box and bitmap as B holds them now.
        const int16_t x = entry->place[2 * lane], y = entry->place[2 * lane + 1];
        const Box boxB = {x, y, static_cast<int16_t>(x + entry->extent[2 * lane]),
                          static_cast<int16_t>(y + entry->extent[2 * lane + 1])};
        const DibBitmap& bitmapB = *entry->bitmap[lane];
        if (narrowA && TakesWordTest(bitmapB, boxB)
                ? !NarrowPixelsMeet(*a->Bitmap, boxA, bitmapB, boxB)
                : !OpaquePixelsMeet(*a->Bitmap, boxA, bitmapB, boxB)) {
          continue;
        }
        raise(control, a->SpriteInstance, b.SpriteInstance);
        ++calls;
        if (BitmapsFreed != freed) {
          freed = BitmapsFreed;
          MarkSizesUnread(entries, blocks);
        }
        if (self.ManagerGone || !a->Bitmap) break;
        // Any sprite may have changed: the slots below this one are read
        // again, and A is where it is now.
        boxA = BoxOf(*a);
        sidesA = SidesOf(boxA);
        narrowA = IsNarrow(*a->Bitmap, boxA);
        j = base + lane;
        break;
      }
      if (self.ManagerGone || !a->Bitmap) break;
    }
  }

  // No longer running, this detection takes no more references before it
  // drops those handed to it.
  if (!self.ManagerGone) Running = self.Outer;
  for (uint32_t i = 0; i < n; ++i) {
    void*& slot = snapshot.Items[i];
    if (!(reinterpret_cast<uintptr_t>(slot) & kHeld)) continue;
    slot = SpriteInSlot(slot);
    QORAUnlockObject(static_cast<SpriteData*>(slot)->SpriteInstance);
  }
  if (self.ManagerGone) {
    FreeStorage(snapshot);
    delete[] entries;
    return;
  }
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
