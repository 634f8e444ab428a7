// The benchmark scenes S1-S4, the same as the peer engines draw them, played
// through the plug-in file as a script of the host plays it: sprites made
// with NewSprite, moved through their X and Y properties in NextFrame,
// frames run by Run with FrameSpeed 0, collisions counted in Collision.
//
//   kx_scenes [--check] [--scene NAME]... [--variant NAME]... [--blocks B]
//             [--frames F] [--warmup W] [--impl NAME]
//
// Scenes: S1, S2-N, S3, S4-N, with any N from 1 to 10 000 (default S1,
// S2-10, S2-100, S2-1000, S3, S4-50, S4-200, S4-1000).
//
// --check prints the reference lines of the peers (CRC-32 of the view as R,
// G, B bytes; colliding pairs); otherwise every timed block prints
//   RESULT impl=kxsprite scene=S2-100 variant=run block=0 n=500 us=12.3
// with us the microseconds per frame (S4: per detection), and on the native
// target each scene then prints the GDI calls per frame of its timed blocks
// as the stand-in counts them:
//   GDI impl=kxsprite scene=S2-100 variant=run frames=2500 contexts=0 blits=212.5 pixel_reads=0
//       blit_pixels=116000
// (blit_pixels: the pixels that the BitBlt calls copied, which in a frame
// are the copies to the window).
// --impl names the program in these lines (default kxsprite). S4 scenes also
// time floors under a detection, in the same process: reread-floor, a bare
// loop of the loads by which one detection reads the places of the sprites
// again after its events; pair-floor, a bare loop of the box and mask-word
// tests of the same pairs with one call per colliding pair through a
// function pointer; detect-floor, both of them with the bitmaps read again
// beside the places, as an exactly kept detection must do at least.
#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scene_checks.h"
#include "host/host.h"
#include "module/engine/records.h"
#include "platform/stand_in.h"

namespace {

using bench::Crc32;
using bench::NowNs;
using host::Call;
using host::Set;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTile = 64, kSprite = 32;
constexpr int kMaxX = kWidth - kSprite, kMaxY = kHeight - kSprite;
constexpr int kScrollX = 3, kScrollY = 2;
constexpr int kVelocities[6] = {-3, -2, -1, 1, 2, 3};
constexpr uint32_t kColours[4] = {0xFF0000, 0x00C000, 0x0000FF, 0xFFC000};

// The program's name in RESULT, INFO and GDI lines (--impl).
std::string gImpl = "kxsprite";

enum SceneKind { Still, Movers, Scrolling, Colliding };

struct Record {
  int x, y, vx, vy;
};

// The members the frames use, found once by name as a compiled script
// binds them.
struct Members {
  host::Property x, y, screenX, screenY, group;
  host::Method newSprite, scroll, stop;
};

Members FindMembers() {
  Members m;
  m.x = host::FindProperty("Sprite", "X");
  m.y = host::FindProperty("Sprite", "Y");
  m.screenX = host::FindProperty("Sprite", "ScreenX");
  m.screenY = host::FindProperty("Sprite", "ScreenY");
  m.group = host::FindProperty("Sprite", "Group");
  m.newSprite = host::FindMethod("SpriteSurface", "NewSprite");
  m.scroll = host::FindMethod("SpriteSurface", "Scroll");
  m.stop = host::FindMethod("SpriteSurface", "Stop");
  return m;
}

struct Scene {
  SceneKind kind = Still;
  Members members;
  HostObject window = nullptr, surface = nullptr;
  std::vector<HostObject> pictures;  // the tile, then one sprite picture per group
  std::vector<HostObject> sprites;
  std::vector<Record> records;
  int framesLeft = 0;  // steps that NextFrame still has to make in this Run
  long pairs = 0;      // Collision events of the latest frame
  // S4: the two sprites of each Collision event of the latest frame, in
  // the order raised, when asked for.
  bool recordEvents = false;
  std::vector<HostObject> firsts, seconds;
};

// The scenes' generator: x' = (1103515245 x + 12345) mod 2^31.
std::vector<Record> MakeRecords(int n) {
  uint32_t state = 12345;
  auto rnd = [&state](int m) {
    state = static_cast<uint32_t>((1103515245ull * state + 12345ull) & 0x7FFFFFFFull);
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(m));
  };
  std::vector<Record> records(n);
  for (Record& r : records) {
    r.x = rnd(kMaxX + 1);
    r.y = rnd(kMaxY + 1);
    r.vx = kVelocities[rnd(6)];
    r.vy = kVelocities[rnd(6)];
  }
  return records;
}

void StepRecord(Record& r) {
  r.x += r.vx;
  if (r.x < 0) r.x = -r.x, r.vx = -r.vx;
  if (r.x > kMaxX) r.x = 2 * kMaxX - r.x, r.vx = -r.vx;
  r.y += r.vy;
  if (r.y < 0) r.y = -r.y, r.vy = -r.vy;
  if (r.y > kMaxY) r.y = 2 * kMaxY - r.y, r.vy = -r.vy;
}

HostObject MakeTile() {
  HostObject tile = host::NewPicture(kTile, kTile);
  for (int y = 0; y < kTile; y++)
    for (int x = 0; x < kTile; x++) {
      uint32_t rgb = x == 0 || y == 0
                         ? 0x202020u
                         : static_cast<uint32_t>(4 * x) << 16 | (4 * y) << 8 | (255 - 2 * (x + y));
      host::SetPicturePixel(tile, x, y, rgb);
    }
  return tile;
}

// The sprites' disc: the opaque pixels of every sprite picture.
bool InDisc(int x, int y) {
  return (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 1024;
}

HostObject MakeSpritePicture(int group) {
  HostObject picture = host::NewPicture(kSprite, kSprite);  // white: transparent
  for (int y = 0; y < kSprite; y++)
    for (int x = 0; x < kSprite; x++)
      if (InDisc(x, y)) host::SetPicturePixel(picture, x, y, kColours[group]);
  return picture;
}

void Step(Scene& scene) {
  if (scene.kind == Movers) {
    for (size_t i = 0; i < scene.records.size(); i++) {
      Record& r = scene.records[i];
      StepRecord(r);
      Set(scene.sprites[i], scene.members.x, r.x);
      Set(scene.sprites[i], scene.members.y, r.y);
    }
  } else if (scene.kind == Scrolling) {
    // Sprites keep view coordinates while the world moves under them.
    Call(scene.surface, scene.members.scroll, {kScrollX, kScrollY});
    for (size_t i = 0; i < scene.records.size(); i++) {
      Record& r = scene.records[i];
      StepRecord(r);
      Set(scene.sprites[i], scene.members.screenX, r.x);
      Set(scene.sprites[i], scene.members.screenY, r.y);
    }
  }
}

void NextFrame(Scene& scene) {
  scene.pairs = 0;
  scene.firsts.clear();
  scene.seconds.clear();
  if (scene.framesLeft <= 0) return;
  Step(scene);
  if (--scene.framesLeft == 0) Call(scene.surface, scene.members.stop);
}

// Builds the scene and draws frame 0, the sprites at their first places.
void SetUp(Scene& scene, SceneKind kind, int sprites) {
  scene.kind = kind;
  scene.members = FindMembers();
  scene.window = host::NewWindow(kWidth, kHeight);
  scene.surface = host::AddControl(scene.window, "SpriteSurface", 0, 0, kWidth, kHeight);
  Set(scene.surface, "Depth", 32);
  Set(scene.surface, "FrameSpeed", 0);
  Set(scene.surface, "ClickToStop", host::Value::Bool(false));
  scene.pictures.push_back(MakeTile());
  for (int g = 0; g < 4; g++) scene.pictures.push_back(MakeSpritePicture(g));
  Set(scene.surface, "Backdrop", scene.pictures[0]);
  host::OnNextFrame(scene.surface, [&scene] { NextFrame(scene); });
  if (kind == Colliding)
    host::OnCollision(scene.surface, [&scene](HostObject first, HostObject second) {
      scene.pairs++;
      if (!scene.recordEvents) return;
      scene.firsts.push_back(first);
      scene.seconds.push_back(second);
    });
  host::OpenWindow(scene.window);
  scene.records = MakeRecords(sprites);
  for (int i = 0; i < sprites; i++) {
    const Record& r = scene.records[i];
    HostObject s =
        Call(scene.surface, scene.members.newSprite, {scene.pictures[1 + i % 4], r.x, r.y}).o;
    // Group 0 takes no part in collisions, so group g of the scenes is g + 1.
    if (kind == Colliding) Set(s, scene.members.group, 1 + i % 4);
    scene.sprites.push_back(s);
  }
  scene.framesLeft = 0;
  Call(scene.surface, "Update");
}

void RunFrames(Scene& scene, int frames) {
  if (frames <= 0) return;
  scene.framesLeft = frames;
  Call(scene.surface, "Run");
}

void TearDown(Scene& scene) {
  host::CloseWindow(scene.window);
  for (HostObject s : scene.sprites) host::Unlock(s);
  for (HostObject p : scene.pictures) host::Unlock(p);
  host::Unlock(scene.window);
  scene = Scene();
}

std::vector<uint8_t> ViewBytes(const Scene& scene, int width = kWidth, int height = kHeight) {
  return bench::ViewBytes(scene.window, width, height);
}

uint32_t ViewCrc(const Scene& scene) { return Crc32(ViewBytes(scene)); }

void Check() {
  Scene scene;
  SetUp(scene, Still, 0);
  std::vector<uint8_t> background = ViewBytes(scene);
  uint32_t tileCrc = Crc32(ViewBytes(scene, kTile, kTile));
  uint32_t bgCrc = Crc32(background);
  TearDown(scene);

  // The opaque pixels of a sprite: those that differ from the background
  // under it (no tile colour equals a sprite colour).
  SetUp(scene, Still, 1);
  std::vector<uint8_t> one = ViewBytes(scene);
  const Record first = scene.records[0];
  TearDown(scene);
  int maskPixels = 0;
  for (int y = first.y; y < first.y + kSprite; y++)
    for (int x = first.x; x < first.x + kSprite; x++) {
      size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
      maskPixels += std::memcmp(&one[at], &background[at], 3) != 0;
    }

  std::printf("mask_pixels=%d\n", maskPixels);
  std::printf("tile_crc=%08x\n", tileCrc);
  std::printf("bg_crc=%08x\n", bgCrc);
  std::vector<Record> records = MakeRecords(4);
  std::printf("first_records=");
  for (int i = 0; i < 4; i++)
    std::printf("%s(%d,%d,%d,%d)", i ? " " : "", records[i].x, records[i].y, records[i].vx,
                records[i].vy);
  std::printf("\n");

  SetUp(scene, Still, 200);
  uint32_t f0 = ViewCrc(scene);
  RunFrames(scene, 100);
  std::printf("S1 f0=%08x f100=%08x\n", f0, ViewCrc(scene));
  TearDown(scene);

  for (int n : {10, 100, 1000}) {
    SetUp(scene, Movers, n);
    f0 = ViewCrc(scene);
    RunFrames(scene, 100);
    std::printf("S2-%d f0=%08x f100=%08x\n", n, f0, ViewCrc(scene));
    TearDown(scene);
  }

  SetUp(scene, Scrolling, 100);
  RunFrames(scene, 1);
  uint32_t f1 = ViewCrc(scene);
  RunFrames(scene, 99);
  std::printf("S3 f1=%08x f100=%08x\n", f1, ViewCrc(scene));
  TearDown(scene);

  for (int n : {50, 200, 1000}) {
    SetUp(scene, Colliding, n);
    long pairs0 = scene.pairs;
    for (int k = 0; k < 100; k++)
      for (Record& r : scene.records) StepRecord(r);
    for (int i = 0; i < n; i++) {
      Set(scene.sprites[i], scene.members.x, scene.records[i].x);
      Set(scene.sprites[i], scene.members.y, scene.records[i].y);
    }
    Call(scene.surface, "Update");
    std::printf("S4-%d pairs_f0=%ld pairs_f100=%ld\n", n, pairs0, scene.pairs);
    TearDown(scene);
  }
}

// The floors under S4's re-reads. A detection tests the sprites in the
// order they were grouped (here that of i), each against those before it,
// from the nearest down, reading them a block of eight at a time; a block
// read before the latest Collision event is read again from the records.
// This replays the detection's walk from the events alone (which sprite met
// which, in order) to find the blocks it reads again: their loads, each
// sprite's pointer and then its X and Y, are reread-floor's loop. The least
// any detection that keeps this behaviour must read is every sprite it
// tests once after the latest event before the test, its place and its
// bitmap (a handler may change either): the runs of sprites of the same
// replay, one sprite at a time.
struct RereadFloor {
  std::vector<const SpriteData*> records;           // in the detection's order, to whole blocks
  std::vector<uint32_t> blocks;                     // the blocks read again, in order
  long reads = 0;                                   // sprites read again
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // [from, to): sprites read at least
  long least = 0;                                   // sprites in the runs
};

RereadFloor MakeRereadFloor(Scene& scene) {
  RereadFloor floor;
  const uint32_t n = static_cast<uint32_t>(scene.sprites.size());
  std::vector<std::pair<HostObject, uint32_t>> slots;
  for (uint32_t i = 0; i < n; i++) {
    floor.records.push_back(static_cast<const SpriteData*>(host::InstanceData(scene.sprites[i])));
    slots.push_back({scene.sprites[i], i});
  }
  // A detection's last block repeats its last sprite.
  floor.records.resize((n + 7) / 8 * 8, floor.records.back());
  std::sort(slots.begin(), slots.end());
  auto slotOf = [&slots](HostObject sprite) {
    return std::lower_bound(slots.begin(), slots.end(), std::make_pair(sprite, 0u))->second;
  };
  scene.recordEvents = true;
  RunFrames(scene, 1);
  scene.recordEvents = false;
  std::vector<std::pair<uint32_t, uint32_t>> events;  // (first, second) slots
  for (size_t e = 0; e < scene.seconds.size(); e++) {
    events.push_back({slotOf(scene.firsts[e]), slotOf(scene.seconds[e])});
  }
  // The walk: calls so far, and when each block was read.
  std::vector<long> readAt((n + 7) / 8, -1);
  long calls = 0;
  size_t next = 0;
  for (uint32_t i = n; i-- > 0;) {
    for (uint32_t j = i; j > 0;) {
      const uint32_t block = (j - 1) / 8;
      if (readAt[block] != calls) {
        if (readAt[block] >= 0) floor.blocks.push_back(block);
        readAt[block] = calls;
      }
      j = block * 8;
      if (next < events.size() && events[next].first == i && events[next].second / 8 == block) {
        j = events[next].second;
        ++next;
        ++calls;
      }
    }
  }
  floor.reads = 8 * static_cast<long>(floor.blocks.size());
  // The same walk one sprite at a time, each read where it was last read
  // before the latest event.
  std::vector<long> spriteReadAt(n, -1);
  calls = 0;
  next = 0;
  for (uint32_t i = n; i-- > 0;) {
    for (uint32_t j = i; j-- > 0;) {
      if (spriteReadAt[j] != calls) {
        if (!floor.runs.empty() && floor.runs.back().first == j + 1)
          floor.runs.back().first = j;
        else
          floor.runs.push_back({j, j + 1});
        spriteReadAt[j] = calls;
        ++floor.least;
      }
      if (next < events.size() && events[next] == std::make_pair(i, j)) {
        ++next;
        ++calls;
      }
    }
  }
  return floor;
}

// The loads of the places read again, as a detection reads them.
uint64_t ReadAgain(const RereadFloor& floor) {
  uint64_t sum = 0;
  const SpriteData* const* records = floor.records.data();
  for (uint32_t block : floor.blocks) {
    for (uint32_t k = 8 * block; k < 8 * block + 8; k++) {
      uint64_t place;
      std::memcpy(&place, &records[k]->X, sizeof place);
      sum += place;
    }
  }
  return sum;
}

// The least reading: the place and the bitmap of every sprite of the runs.
uint64_t ReadLeast(const RereadFloor& floor) {
  uint64_t sum = 0;
  const SpriteData* const* records = floor.records.data();
  for (const auto& run : floor.runs) {
    for (uint32_t k = run.first; k < run.second; k++) {
      uint64_t place;
      std::memcpy(&place, &records[k]->X, sizeof place);
      sum += place + reinterpret_cast<uintptr_t>(records[k]->Bitmap);
    }
  }
  return sum;
}

// The floor under S4's pair tests: every pair a detection tests, in its
// order, from plain arrays of the places as the sprites hold them (16 bits,
// eight pairs tested at once), then the few whose boxes meet by group and by
// the words of the masks, as the peers test them, each pair that touches
// counted through a function pointer as a handler is called.
constexpr int kPad = 8;  // slots before the first sprite, too far off to meet

struct PairFloor {
  std::vector<int16_t> x, y;  // sprite i at kPad + i
  std::vector<int32_t> group;
  uint32_t mask[kSprite];  // row r of the disc: pixel c in bit c
  long pairs = 0;          // the pairs of one detection of the scene
};

PairFloor MakePairFloor(const Scene& scene, long pairs) {
  PairFloor floor;
  floor.x.assign(kPad, -30000);
  floor.y.assign(kPad, -30000);
  floor.group.assign(kPad, 0);
  for (HostObject sprite : scene.sprites) {
    const SpriteData* record = static_cast<const SpriteData*>(host::InstanceData(sprite));
    floor.x.push_back(static_cast<int16_t>(record->X));
    floor.y.push_back(static_cast<int16_t>(record->Y));
    floor.group.push_back(record->Group);
  }
  for (int r = 0; r < kSprite; r++) {
    floor.mask[r] = 0;
    for (int c = 0; c < kSprite; c++) floor.mask[r] |= static_cast<uint32_t>(InDisc(c, r)) << c;
  }
  floor.pairs = pairs;
  return floor;
}

// Whether the disc at (dx, dy) from another, |dx| and |dy| below 32, shares
// an opaque pixel with it.
bool DiscsMeet(const uint32_t* mask, int dx, int dy) {
  const int r0 = dy > 0 ? dy : 0, r1 = dy < 0 ? kSprite + dy : kSprite;
  if (dx >= 0) {
    for (int r = r0; r < r1; r++)
      if ((mask[r] >> dx) & mask[r - dy]) return true;
  } else {
    for (int r = r0; r < r1; r++)
      if (mask[r] & (mask[r - dy] >> -dx)) return true;
  }
  return false;
}

// Set at run time, so that every call stays an indirect one.
void (*volatile gOnPair)(uint32_t first, uint32_t second);
long gPairsCalled = 0;
void CountPair(uint32_t, uint32_t) { ++gPairsCalled; }

long TestPairs(const PairFloor& floor) {
  const int16_t* x = floor.x.data() + kPad;
  const int16_t* y = floor.y.data() + kPad;
  const int32_t* group = floor.group.data() + kPad;
  const int32_t n = static_cast<int32_t>(floor.x.size()) - kPad;
  long touching = 0;
  for (int32_t i = n; i-- > 0;) {
    // B meets A where it lies less than a sprite's size off either way.
    const __m128i leftX = _mm_set1_epi16(static_cast<int16_t>(x[i] - kSprite));
    const __m128i rightX = _mm_set1_epi16(static_cast<int16_t>(x[i] + kSprite));
    const __m128i topY = _mm_set1_epi16(static_cast<int16_t>(y[i] - kSprite));
    const __m128i bottomY = _mm_set1_epi16(static_cast<int16_t>(y[i] + kSprite));
    for (int32_t j = i; j > 0; j -= 8) {
      const __m128i bx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j - 8));
      const __m128i by = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j - 8));
      const __m128i met =
          _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(bx, leftX), _mm_cmpgt_epi16(rightX, bx)),
                        _mm_and_si128(_mm_cmpgt_epi16(by, topY), _mm_cmpgt_epi16(bottomY, by)));
      // Lanes of slots j - 8 ... j - 1, all below i; those before 0 lie too
      // far off to meet.
      uint32_t left = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(met, met))) & 0xFF;
      while (left) {
        const uint32_t lane = 31 - static_cast<uint32_t>(__builtin_clz(left));
        left &= ~(1u << lane);
        const int32_t k = j - 8 + static_cast<int32_t>(lane);
        if (group[k] == group[i] || !DiscsMeet(floor.mask, x[k] - x[i], y[k] - y[i])) continue;
        gOnPair(static_cast<uint32_t>(i), static_cast<uint32_t>(k));
        ++touching;
      }
    }
  }
  return touching;
}

// GDI calls as the stand-in counts them; Windows counts none for us.
struct GdiCalls {
  bool counted = false;
  long long contexts = 0, blits = 0, pixelReads = 0, blitPixels = 0;
};

GdiCalls CountGdiCalls() {
  GdiCalls calls;
#ifndef _WIN32
  StandInGdiCalls c = StandInGdiCallCounts();
  calls = {true, c.contextsMade, c.blits, c.pixelReads, c.blitPixels};
#endif
  return calls;
}

void EmitGdiCalls(const std::string& scene, const char* variant, long frames,
                  const GdiCalls& before) {
  GdiCalls after = CountGdiCalls();
  if (!after.counted || frames <= 0) return;
  auto perFrame = [frames](long long a, long long b) {
    return static_cast<double>(b - a) / frames;
  };
  std::printf(
      "GDI impl=%s scene=%s variant=%s frames=%ld contexts=%g blits=%g pixel_reads=%g "
      "blit_pixels=%g\n",
      gImpl.c_str(), scene.c_str(), variant, frames, perFrame(before.contexts, after.contexts),
      perFrame(before.blits, after.blits), perFrame(before.pixelReads, after.pixelReads),
      perFrame(before.blitPixels, after.blitPixels));
  std::fflush(stdout);
}

void Emit(const std::string& scene, const char* variant, int block, int n, double ns,
          const std::string& extra) {
  std::printf("RESULT impl=%s scene=%s variant=%s block=%d n=%d us=%.4f%s%s\n", gImpl.c_str(),
              scene.c_str(), variant, block, n, ns / 1000.0 / n, extra.empty() ? "" : " ",
              extra.c_str());
  std::fflush(stdout);
}

struct Filters {
  std::vector<std::string> variants;
  bool Wants(const char* variant) const {
    if (variants.empty()) return true;
    for (const std::string& v : variants)
      if (v == variant) return true;
    return false;
  }
};

// The S4 floors, timed after the scene's detections in the same process.
bool TimeFloors(Scene& scene, const std::string& name, const Filters& filters, int blocks,
                int reps) {
  if (!filters.Wants("reread-floor") && !filters.Wants("pair-floor") &&
      !filters.Wants("detect-floor"))
    return true;
  const RereadFloor reread = MakeRereadFloor(scene);
  const PairFloor pairs = MakePairFloor(scene, static_cast<long>(scene.seconds.size()));
  gOnPair = CountPair;
  gPairsCalled = 0;
  // The bare loop must find the very pairs the detection found.
  if (TestPairs(pairs) != pairs.pairs || gPairsCalled != pairs.pairs) {
    std::fprintf(stderr, "%s: the pair floor finds %ld pairs, the detection %ld\n", name.c_str(),
                 gPairsCalled, pairs.pairs);
    return false;
  }
  const std::string reads = "reads=" + std::to_string(reread.reads);
  const std::string touching = "pairs=" + std::to_string(pairs.pairs);
  volatile uint64_t sink = 0;
  auto time = [&](const char* variant, const std::string& extra, auto detection) {
    if (!filters.Wants(variant)) return;
    for (int b = 0; b < blocks; b++) {
      double t = NowNs();
      for (int r = 0; r < reps; r++) sink = sink + detection();
      Emit(name, variant, b, reps, NowNs() - t, extra);
    }
  };
  time("reread-floor", reads, [&] { return ReadAgain(reread); });
  time("pair-floor", touching, [&] { return static_cast<uint64_t>(TestPairs(pairs)); });
  time("detect-floor", "reads=" + std::to_string(reread.least) + " " + touching,
       [&] { return ReadLeast(reread) + static_cast<uint64_t>(TestPairs(pairs)); });
  return true;
}

// The N of a scene named S2-N or S4-N, 1 ... kMostSprites as the peers take
// it; 0 for any other name.
constexpr int kMostSprites = 10000;
int SpritesOf(const std::string& name, const char* prefix) {
  if (name.rfind(prefix, 0) != 0 || name.size() == 3 || name.size() > 8) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); i++) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = 10 * n + (name[i] - '0');
  }
  return n <= kMostSprites ? n : 0;
}

bool Bench(const std::string& name, const Filters& filters, int blocks, int frames, int warmup) {
  Scene scene;
  const int movers = SpritesOf(name, "S2-"), colliding = SpritesOf(name, "S4-");
  if (name == "S1" || name == "S3" || movers > 0) {
    const char* variant = name == "S3" ? "scroll" : "run";
    if (!filters.Wants(variant)) return true;
    if (name == "S1")
      SetUp(scene, Still, 200);
    else if (name == "S3")
      SetUp(scene, Scrolling, 100);
    else
      SetUp(scene, Movers, movers);
    RunFrames(scene, warmup);
    GdiCalls before = CountGdiCalls();
    for (int b = 0; b < blocks; b++) {
      double t = NowNs();
      RunFrames(scene, frames);
      Emit(name, variant, b, frames, NowNs() - t, "");
    }
    EmitGdiCalls(name, variant, static_cast<long>(blocks) * frames, before);
  } else if (colliding > 0) {
    const int n = colliding;
    // Detections per block: the peers' C counts over ten up to 1000 sprites,
    // then fewer as a detection grows with the square of the sprites.
    int reps = n <= 50 ? 2000 : n <= 200 ? 200 : n <= 1000 ? 20 : n <= 3000 ? 4 : 2;
    SetUp(scene, Colliding, n);
    long pairs = scene.pairs;
    if (filters.Wants("detect")) {
      GdiCalls before = CountGdiCalls();
      for (int b = 0; b < blocks; b++) {
        double t = NowNs();
        RunFrames(scene, reps);
        Emit(name, "detect", b, reps, NowNs() - t, "pairs=" + std::to_string(pairs));
      }
      EmitGdiCalls(name, "detect", static_cast<long>(blocks) * reps, before);
    }
    if (!TimeFloors(scene, name, filters, blocks, reps)) return false;
  } else {
    std::fprintf(stderr, "unknown scene %s (S2-N and S4-N take N up to %d)\n", name.c_str(),
                 kMostSprites);
    return false;
  }
  TearDown(scene);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bench::SceneOptions options;
  options.impl = gImpl;
  if (!bench::ReadSceneOptions(argc, argv, true, options)) return 2;
  gImpl = options.impl;
  if (!bench::LoadPlugin()) return 1;
  if (options.check) {
    Check();
  } else {
    std::printf("INFO impl=%s view=%dx%d depth=32 frame_speed=0\n", gImpl.c_str(), kWidth, kHeight);
    std::vector<std::string> scenes = options.scenes;
    if (scenes.empty())
      scenes = {"S1", "S2-10", "S2-100", "S2-1000", "S3", "S4-50", "S4-200", "S4-1000"};
    const Filters filters{options.variants};
    for (const std::string& name : scenes)
      if (!Bench(name, filters, options.blocks, options.frames, options.warmup)) return 2;
  }
  for (const std::string& breach : host::LedgerErrors()) {
    std::fprintf(stderr, "host ledger: %s\n", breach.c_str());
    return 1;
  }
  return 0;
}
