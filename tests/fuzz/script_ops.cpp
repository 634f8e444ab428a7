/*
 * Plays a list of small operations against the module through the host and checks the module's
 * records after each operation of the main loop. Decode or Generate supplies the list and Run
 * hands it to a Session, whose Do performs one operation. Operations marked inHandler are passed
 * over by the main loop; event handlers take them in order as surfaces raise events, so operations
 * can nest inside updates and runs. The first failure is kept as text and ends the sequence, and
 * an empty result means success. A session resets the host's state when it starts, so sessions
 * must run one after another.
 */
#include "tests/fuzz/script_ops.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <set>

#include "host/host.h"
#include "host/keys.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"
#include "module/gdi/offscreen_bitmap.h"
#include "platform/win32_api.h"
#include "tests/fuzz/broken_files.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace fuzz {

namespace {

// Values that sit on the edges the module must handle: zero and one, tile
// and cell sizes, depths, the 16-bit and 32-bit limits, the largest view
// side, scroll distances at the per-tile bound, and huge distances.
const int32_t kTelling[] = {
    0,           1,           -1,         2,           3,          5,          6,       7,
    8,           9,           15,         16,          17,         24,         31,      32,
    33,          60,          63,         64,          65,         100,        127,     128,
    129,         191,         192,        255,         256,        257,        320,     1000,
    -1000,       1024,        1088,       1089,        -1088,      -1089,      4096,    32575,
    32576,       32577,       32767,      32768,       -32768,     -32769,     65535,   65536,
    65537,       -29958,      100000,     -100000,     100000000,  -100000000, INT_MAX, INT_MIN,
    INT_MAX - 1, INT_MIN + 1, 0x40000000, -0x40000000, 2147483584, -2147483584};
const size_t kTellingCount = sizeof kTelling / sizeof kTelling[0];

// The order is shared with kCodeNames and the weights in Generate, and the number is the first
// byte of an encoded operation. A code put in the middle, or a changed count, gives saved inputs
// another meaning. kCodeCount must stay last, since it is the modulus and the array size.
enum Code : uint8_t {
  kSetSurfaceInt,
  kSetClick,
  kSetBackdrop,
  kReadSurface,
  kUpdate,
  kRun,
  kStop,
  kScroll,
  kPaintTile,
  kKeyTest,
  kNewSprite,
  kAttach,
  kNewLooseSprite,
  kSetSpriteInt,
  kSetImage,
  kReadSprite,
  kCloseSprite,
  kReleaseSprite,
  kRedraw,
  kOpenWindow,
  kCloseControl,
  kNewSurface,
  kPostClose,
  kPump,
  kInput,
  kClock,
  kFault,
  kFillTile,
  kHandlers,
  kCrowd,
  kLoadPicture,
  kGraphics,
  kWrongKind,
  kFont,
  kCodeCount
};

const char* const kCodeNames[kCodeCount] = {
    "SetSurfaceInt",  "SetClick",     "SetBackdrop",  "ReadSurface", "Update",      "Run",
    "Stop",           "Scroll",       "PaintTile",    "KeyTest",     "NewSprite",   "Attach",
    "NewLooseSprite", "SetSpriteInt", "SetImage",     "ReadSprite",  "CloseSprite", "ReleaseSprite",
    "Redraw",         "OpenWindow",   "CloseControl", "NewSurface",  "PostClose",   "Pump",
    "Input",          "Clock",        "Fault",        "FillTile",    "Handlers",    "Crowd",
    "LoadPicture",    "Graphics",     "WrongKind",    "Font"};

// Indexed by b % 8. Generate treats entries 2 and 3 as the sizes, so a new order here needs a
// change there.
const char* const kSurfaceInts[] = {"FrameSpeed",  "Depth",      "SurfaceWidth", "SurfaceHeight",
                                    "SurfaceLeft", "SurfaceTop", "ScrollX",      "ScrollY"};
const char* const kSpriteInts[] = {"X", "Y", "Priority", "Group", "ScreenX", "ScreenY"};
// The values read are dropped; a bad read shows up only through a crash, the ledger or the record
// checks.
const char* const kSurfaceReads[] = {"FrameSpeed", "ClickToStop",  "ClickToClose",  "Backdrop",
                                     "Depth",      "SurfaceWidth", "SurfaceHeight", "SurfaceLeft",
                                     "SurfaceTop", "ScrollY",      "ScrollX"};
const char* const kSpriteReads[] = {"Group", "Priority", "Image", "Y", "X", "ScreenY", "ScreenX"};

// Pictures every session starts with; 0 stands for no picture. Among them
// 1 x 1 ones, thin ones, a large one, all-white ones, and ones at and past
// the 16-bit limit (65537 wraps to 1 in 16 bits).
struct PictureSpec {
  int width, height;
  uint32_t rgb;
  bool holes;  // white pixels in a pattern: transparent in sprites
};
// Entry 0 pairs with the null that Start puts first in pictures_, so both share one index and
// Describe can name a picture's size from this table.
const PictureSpec kPictures[] = {
    {0, 0, 0, false},
    {1, 1, 0xE70021, false},
    {1, 1, 0xFFFFFF, false},
    {16, 16, 0xE70021, true},
    {64, 64, 0x2142C6, true},
    {1, 200, 0x21C642, false},
    {200, 1, 0xC6C621, false},
    {300, 300, 0xA521A5, true},
    {100, 60, 0xFFFFFF, false},
    {1, 40000, 0x63A5E7, false},
    {32768, 1, 0x63A5E7, false},
    {65537, 1, 0xE76321, false},
    {32767, 2, 0x42E7C6, false},
    {40, 24, 0x8484E7, true},
};
const int kPictureCount = sizeof kPictures / sizeof kPictures[0];

// Describe and AnyObject use the slot counts as plain numbers (% 2, % 10 and & 1), and they have
// to follow a change here.
constexpr int kSurfaceSlots = 2;
constexpr int kSpriteSlots = 8;
// Handlers run operations of their own only this deep.
constexpr int kMaxDepth = 3;

constexpr int kLoadedSlots = 2;
// One less than the modulus in GraphicsIn, where the remaining value 3 means the running handler's
// graphics.
constexpr int kGraphicsSlots = 3;
constexpr int kStaleSlots = 4;

// Text to draw: empty, plain, accented, a character the font lacks, broken
// UTF-8 (a stray byte, a cut sequence, an overlong form, a surrogate).
const char* const kTexts[] = {
    "",
    "Score 0",
    "W",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xFF\xFE bad",
    "cut \xE2\x82",
    "\xC0\xAF \xED\xA0\x80",
    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"};
const size_t kTextCount = sizeof kTexts / sizeof kTexts[0];

// Some messages end without a newline, so output is split by matching whole messages, not lines.
// None is the start of another, so their order does not matter.
const char* const kMessages[] = {"srcDC is nil", "destDC is nil", "selfDC is nil\n", "g is nil\n",
                                 "new sTilePic is nil\n"};

// Bytes are widened before the shift: a top byte of 0x80 or more would not fit a signed int. 01 00
// 00 80 gives 0x80000001.
uint32_t Le32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Takes any index: with 62 values, 64 picks entry 2, which is -1.
int32_t Telling(uint32_t index) { return kTelling[index % kTellingCount]; }

// Script arithmetic wraps at 32 bits.
int32_t Add(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the sum is made unsigned: Add(INT_MAX, 9) is INT_MIN +
  // 8.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Unsigned products let huge or negative tile numbers wrap; the mask leaves 24 bits of colour.
uint32_t TileColour(int c, int r) {
  return (static_cast<uint32_t>(c) * 0x3B5D1u ^ static_cast<uint32_t>(r) * 0x9E3779u) & 0xFFFFFF;
}

// Gives the control's own record, not a copy. Callers rule out null first, and the session's lock
// keeps a closed control's record readable.
SpriteSurfaceData* SurfaceData(HostObject control) {
  return static_cast<SpriteSurfaceData*>(host::InstanceData(control));
}
SpriteData* SpriteRecord(HostObject sprite) {
  return static_cast<SpriteData*>(host::InstanceData(sprite));
}

enum HandlerKind { kNextFrame, kPaintTileEvent, kCollision };

// A run the script started, until its call returns.
struct RunTicket {
  // Set once the call to Run has returned; the queued stop message reads it to know when to cease.
  bool finished;
};

// What a handler on the stack was given.
struct Context {
  // graphics is set for PaintTile alone and s1 and s2 for Collision alone; otherwise they are
  // null.
  HandlerKind kind;
  HostObject graphics;
  HostObject s1, s2;
};

// One pass over one list. It keeps a reference to the list, which must outlive it, and owns one
// reference for each object in its slots; Finish gives these back, as there is no destructor that
// does.
class Session {
 public:
  Session(const std::vector<Op>& ops, const Options& options) : ops_(ops), options_(options) {}

  std::string Run() {
    // A failed start returns without Finish, so nothing further is run or checked.
    if (!Start()) return failure_;
    for (size_t i = 0; i < ops_.size() && failure_.empty(); i++) {
      if (ops_[i].inHandler) continue;
      Do(ops_[i]);
      // The records are checked after each operation, the ledger only where the index divides by
      // 8. Entries past accepted_ stay in the ledger, so a later check, or the one at the end,
      // still finds them.
      if (failure_.empty()) Check("after op " + std::to_string(i), i % 8 == 0);
    }
    Finish();
    return failure_;
  }

 private:
  bool Start() {
#ifndef _WIN32
    StandInReset();
    StandInSetTickStep(7);
#endif
    host::Reset();
    if (!host::LoadModule(host::ModulePath())) {
      failure_ = "cannot load the module " + host::ModulePath();
      return false;
    }
#ifndef _WIN32
    // Taken after the module is loaded, so what loading itself allocates does not count as a leak
    // at the end.
    dcs_ = StandInLiveDCs();
    gdiObjects_ = StandInLiveGdiObjects();
#endif
    baseline_ = host::LiveObjects();
    window_ = host::NewWindow(320, 240);
    if (!window_) {
      failure_ = "host: cannot make a window";
      return false;
    }
    pictures_.push_back(nullptr);
    for (int i = 1; i < kPictureCount; i++) {
      const PictureSpec& p = kPictures[i];
      HostObject picture = host::NewPicture(p.width, p.height);
      host::FillPicture(picture, 0, 0, p.width, p.height, p.rgb);
      if (p.holes) {
        // Two-by-two white blocks on every third row, shifted by y % 7: rows 0, 3, 6 and 9 start
        // at columns 0, 3, 6 and 2.
        for (int y = 0; y < p.height; y += 3) host::FillPicture(picture, y % 7, y, 2, 2, 0xFFFFFF);
      }
      pictures_.push_back(picture);
    }
    // 256 by 192 is four by three tiles of 64, and 7 installs all three handlers.
    MakeSurface(0, 0, 0, 256, 192, 7);
    host::OpenWindow(window_);
    return true;
  }

  // Gives back the session's references even after a failure; only the balance checks are left out
  // then.
  void Finish() {
    // What is still queued (closes, stops of runs that are over) runs
    // before the window goes.
    Pump(100000);
    // The window closes while the script's variables still hold surfaces and sprites, so these
    // have to outlive it properly before they are released below.
    host::CloseWindow(window_);
    for (HostObject& g : graphics_) Release(g);
    for (HostObject& p : loaded_) Release(p);
    for (const std::string& file : scratch_) std::remove(file.c_str());
    for (HostObject& s : sprites_) Release(s);
    for (HostObject& c : surfaces_) Release(c);
    for (HostObject& p : pictures_) Release(p);
    Release(window_);
    if (!failure_.empty()) return;
    // The slots are all null by now, so this looks at the ledger alone.
    Check("at the end", true);
    if (!failure_.empty()) return;
    // The module keeps its tile picture, with its one reference, for life.
    int kept = 0;
    for (const std::string& object : host::LiveObjectReport()) {
      const bool tilePicture = object.find(" picture 64x64 ") != std::string::npos &&
                               object.find("(1 refs)") != std::string::npos;
      // Only a tile picture reaches the count, because || stops at the first true side; a second
      // one is reported as left over.
      if (!tilePicture || ++kept > 1) Fail("left alive at the end: " + object);
    }
    if (host::LiveObjects() != baseline_ + kept) Fail("live objects do not balance");
#ifndef _WIN32
    const std::string output = StandInDebugOutput();
    // Without a fault the module must stay silent. Once a fault has been armed, its known messages
    // are allowed for the whole session.
    if (!faultsArmed_ && !output.empty()) Fail("debugger output without a fault: " + Quote(output));
    if (faultsArmed_ && !OnlyKnownMessages(output))
      Fail("unknown debugger output: " + Quote(output));
    StandInReset();
    host::Reset();  // the tile picture's pixels go too
    if (StandInLiveDCs() != dcs_) {
      Fail("device contexts leaked: " + std::to_string(StandInLiveDCs() - dcs_));
    }
    if (StandInLiveGdiObjects() != gdiObjects_) {
      Fail("GDI objects leaked: " + std::to_string(StandInLiveGdiObjects() - gdiObjects_));
    }
#endif
  }

  static std::string Quote(const std::string& text) {
    std::string q = "\"";
    // Cuts at 200 characters and shows newlines as \n, which keeps a report on one line.
    for (char c : text.substr(0, 200)) q += c == '\n' ? std::string("\\n") : std::string(1, c);
    return q + "\"";
  }

  // Cuts the output into whole known messages from the front: "srcDC is nildestDC is nil" splits
  // after 12 characters. A remainder that matches none makes it false.
  static bool OnlyKnownMessages(const std::string& output) {
    size_t at = 0;
    while (at < output.size()) {
      bool matched = false;
      for (const char* message : kMessages) {
        const size_t n = std::strlen(message);
        if (output.compare(at, n, message) == 0) {
          at += n;
          matched = true;
          break;
        }
      }
      if (!matched) return false;
    }
    return true;
  }

  // Keeps the first reason, since later ones may only follow from it. A non-empty failure_ also
  // ends the main loop and keeps handlers from starting operations.
  void Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  // Gives back the session's reference only; the object may live on elsewhere. The slot is nulled,
  // so a second release does nothing.
  void Release(HostObject& object) {
    if (object) host::Unlock(object);
    object = nullptr;
  }

  void Check(const std::string& when, bool withLedger) {
    if (withLedger) {
      const std::vector<std::string> errors = host::LedgerErrors();
      if (errors.size() > accepted_) {
        // accepted_ counts the entries already judged, so this index is the first new one.
        Fail(when + ": ledger: " + errors[accepted_]);
        return;
      }
    }
    for (int s = 0; s < kSurfaceSlots; s++) {
      if (surfaces_[s]) CheckSurface(when + ", surface " + std::to_string(s), surfaces_[s]);
    }
    for (int i = 0; i < kSpriteSlots; i++) {
      if (!sprites_[i]) continue;
      const SpriteData& sprite = *SpriteRecord(sprites_[i]);
      const std::string who = when + ", sprite " + std::to_string(i);
      if (sprite.Bitmap && !sprite.Surface) Fail(who + ": a bitmap without a surface");
      if (!sprite.Surface) continue;
      bool onOurs = false;
      // A sprite names its surface by the address of its record, so records are compared, not
      // controls.
      for (HostObject c : surfaces_) onOurs = onOurs || (c && SurfaceData(c) == sprite.Surface);
      if (!onOurs) {
        // This test must come before Lists, which reads the surface's record and may do so only
        // when that surface is known to exist.
        Fail(who + ": attached to a surface that is gone");
      } else if (!Lists(*sprite.Surface, &sprite)) {
        Fail(who + ": not in the list of its surface");
      }
    }
  }

  void CheckSurface(const std::string& who, HostObject control) {
    const SpriteSurfaceData& d = *SurfaceData(control);
    // Check is called from the main loop and from Finish, never from a handler, so no run can be
    // in progress here.
    if (d.Running) Fail(who + ": still running outside a run");
    const uint32_t n = d.Sprites.Count;
    for (uint32_t i = 0; i < n; i++) {
      const SpriteData* sprite = SpriteAt(d, i);
      if (sprite->Surface != &d) Fail(who + ": a listed sprite names another surface");
      // Equal priorities may stand side by side; only a higher one before a lower one fails.
      if (i > 0 && SpriteAt(d, i - 1)->Priority > sprite->Priority) {
        Fail(who + ": sprites out of priority order at " + std::to_string(i));
      }
      for (uint32_t j = 0; j < i; j++) {
        if (SpriteAt(d, j) == sprite) Fail(who + ": a sprite listed twice");
      }
      // A listed sprite may lack a bitmap; if it has one, the cache must hold an entry with both
      // that bitmap and the sprite's picture.
      if (sprite->Bitmap) {
        bool cached = false;
        for (uint32_t e = 0; e < d.PictureCache.Count; e++) {
          const auto* entry = static_cast<const PictureCacheEntry*>(d.PictureCache.Items[e]);
          cached = cached ||
                   (entry->CachedPicture == sprite->Image && entry->SharedBitmap == sprite->Bitmap);
        }
        if (!cached) Fail(who + ": a sprite's bitmap is not its picture's cached one");
      }
    }
    for (uint32_t e = 0; e < d.PictureCache.Count; e++) {
      const auto* entry = static_cast<const PictureCacheEntry*>(d.PictureCache.Items[e]);
      int32_t users = 0;
      for (uint32_t i = 0; i < n; i++) {
        const SpriteData* sprite = SpriteAt(d, i);
        users += sprite->Bitmap && sprite->Bitmap == entry->SharedBitmap &&
                 sprite->Image == entry->CachedPicture;
      }
      // The count must match the listed sprites that share both picture and bitmap: three sprites
      // of one picture need one entry with a count of 3. An entry left with a count of 0 passes.
      if (entry->UseCount != users) {
        Fail(who + ": cache use count " + std::to_string(entry->UseCount) + " for " +
             std::to_string(users) + " sprites");
      }
      for (uint32_t f = 0; f < e; f++) {
        const auto* other = static_cast<const PictureCacheEntry*>(d.PictureCache.Items[f]);
        if (other->CachedPicture == entry->CachedPicture) Fail(who + ": a picture cached twice");
      }
    }
    if (d.Closed) {
      if (n || d.PictureCache.Count || d.ViewBitmap || d.TileBuffer || d.BackdropBitmap ||
          d.Target || d.Backdrop) {
        Fail(who + ": a closed surface still holds something");
      }
    } else if (d.TileOriginX < 0 || d.TileOriginX > 128 || d.TileOriginY < 0 ||
               d.TileOriginY > 128) {
      // Both ends are allowed: the origin may be 0 to 128, two tiles of 64.
      Fail(who + ": tile origin out of range");
    }
  }

  static bool Lists(const SpriteSurfaceData& d, const SpriteData* sprite) {
    for (uint32_t i = 0; i < d.Sprites.Count; i++) {
      if (SpriteAt(d, i) == sprite) return true;
    }
    return false;
  }

  // The script errors an operation makes on purpose: each must be one that
  // names what the operation called. Anything else fails the sequence.
  void AcceptErrors(std::initializer_list<const char*> prefixes) {
    const std::vector<std::string> errors = host::LedgerErrors();
    for (size_t i = accepted_; i < errors.size(); i++) {
      bool known = false;
      // rfind from position 0 compares only the start of the error, so a prefix later in the text
      // does not count.
      for (const char* prefix : prefixes) known = known || errors[i].rfind(prefix, 0) == 0;
      if (!known) {
        Fail("ledger: " + errors[i]);
        return;
      }
    }
    // Moves the mark past the errors just judged, so Check reports only newer ones. A failure
    // above leaves the mark where it was.
    accepted_ = errors.size();
  }

  // A sprite slot let go: its sprite may live on in a surface, or be freed.
  void ReleaseSprite(HostObject& slot) {
    // The address is noted without a reference, in a ring of four that overwrites the oldest, so
    // AnyObject can later offer a sprite that is gone.
    if (slot) stale_[staleNext_++ % kStaleSlots] = slot;
    Release(slot);
  }

  // A graphics object: the script's (0 to 2) or the innermost PaintTile
  // handler's, if one runs.
  HostObject GraphicsIn(uint8_t slot) {
    if (slot % 4 < kGraphicsSlots) return graphics_[slot % 4];
    // The newest context is last, so counting down finds the innermost one. Testing i before it is
    // lowered lets the unsigned index stop at 0.
    for (size_t i = contexts_.size(); i-- > 0;) {
      if (contexts_[i].kind == kPaintTileEvent) return contexts_[i].graphics;
    }
    return nullptr;
  }

  // Any picture: a made one, a loaded one, or none.
  HostObject AnyPicture(uint8_t index) {
    // Three quarters of the indexes go to the made pictures: 8 gives pictures_[2], while 7 gives
    // loaded_[1].
    return index % 4 == 3 ? loaded_[index / 4 % kLoadedSlots] : PictureIn(index / 4);
  }

  // An object of any kind, alive or freed, or a pointer no object has: what
  // a script that mixes its variables up passes.
  HostObject AnyObject(uint32_t pick) {
    // The remainder by 9 picks the kind and the bits from 4 up pick the slot. A picked slot can be
    // empty, so kinds other than the default may give null too.
    switch (pick % 9) {
      case 0:
        return AnyPicture(static_cast<uint8_t>(pick >> 4));
      case 1:
        return window_;
      case 2:
        return surfaces_[pick >> 4 & 1];
      case 3:
        return graphics_[(pick >> 4) % kGraphicsSlots];
      case 4:
        return stale_[(pick >> 4) % kStaleSlots];
      case 5:
        return SpriteIn(static_cast<uint8_t>(pick >> 4));
      case 6:
        // The address of a byte in this session, which the host never handed out as an object.
        return &notAnObject_;
      case 7:
        return GraphicsIn(static_cast<uint8_t>(pick >> 4));
      default:
        return nullptr;
    }
  }

  void LoadPicture(const Op& op) {
    // The suffix follows the same parity of b by which PictureFile chooses the format.
    const std::string path = WriteScratchFile(op.b % 2 ? "picture.bmp" : "picture.png",
                                              PictureFile(op.a, op.b, op.x, op.y, Telling(op.b)));
    // The set holds each path once, however often the file is rewritten; Finish deletes them.
    scratch_.insert(path);
    HostObject& slot = loaded_[op.a >> 3 & 1];
    Release(slot);
    slot = host::LoadPicture(path);
    // A refused file gives null, which is fine; a picture that did load must be at least 1 x 1.
    if (slot && (host::PictureWidth(slot) < 1 || host::PictureHeight(slot) < 1)) {
      Fail("a loaded picture without pixels");
    }
    AcceptErrors({"LoadPicture: "});
  }

  void UseGraphics(const Op& op) {
    HostObject g = GraphicsIn(op.b);
    const std::string text = kTexts[static_cast<uint32_t>(op.y) % kTextCount];
    switch (op.a % 9) {
      case 0: {
        // The slot is b % 3, while g above came from b % 4, so the graphics replaced here need not
        // be g.
        HostObject& slot = graphics_[op.b % kGraphicsSlots];
        Release(slot);
        slot = host::PictureGraphics(AnyPicture(op.b >> 2));
        break;
      }
      case 1:
        host::SetForeColor(g, static_cast<uint32_t>(op.x));
        // Only 24 bits of colour are kept, so the top byte of x is masked off before comparing.
        // Null and dead graphics have nothing to read back.
        if (g && host::IsAlive(g) && host::ForeColor(g) != (static_cast<uint32_t>(op.x) & 0xFFFFFF))
          Fail("ForeColor does not read back");
        break;
      case 2:
        host::FillRect(g, op.x, op.y, Telling(op.b >> 2), Telling(op.a >> 4));
        break;
      case 3:
        // The picture index joins the upper halves of both operands: a = 0x30 and b = 0x52 give
        // 0x53.
        host::DrawPicture(g, AnyPicture(op.a >> 4 | (op.b & 0xF0)), op.x, op.y);
        break;
      case 4:
        host::SetPixel(g, op.x, op.y, static_cast<uint32_t>(op.x ^ op.y));
        host::Pixel(g, op.x, op.y);
        break;
      case 5:
        host::DrawString(g, text, op.x, Telling(op.b >> 2));
        break;
      case 6:
        host::SetTextSize(g, op.x);
        host::TextSize(g);
        break;
      case 7: {
        // Into a picture or a graphics object, at a size that may be refused.
        HostObject to = op.b & 0x80 ? AnyPicture(op.b >> 2) : g;
        host::DrawText(to, text, op.x, Telling(op.a >> 4), static_cast<uint32_t>(op.y),
                       Telling(op.b >> 3));
        host::MeasureText(text, Telling(op.b >> 3));
        break;
      }
      default: {
        HostObject p = AnyPicture(op.b);
        host::PictureWidth(p);
        host::PictureHeight(p);
        break;
      }
    }
    // Taken right after the calls, so errors of these kinds are excused for this operation and not
    // for later ones of another kind.
    AcceptErrors({"Graphics.", "Picture.", "DrawText: ", "MeasureText: "});
  }

  // Script members given objects or values of the wrong kind: each is a
  // script error, or does what a right one does.
  void UseWrongKind(const Op& op, HostObject control) {
    // Chosen before the switch and held without a reference of its own.
    const HostObject wrong = AnyObject(static_cast<uint32_t>(op.x));
    switch (op.a % 6) {
      case 0:
        if (control) host::Call(control, "Attach", {wrong});
        break;
      case 1:
        if (HostObject sprite = SpriteIn(op.b)) host::Set(sprite, "Image", wrong);
        break;
      case 2:
        if (control) host::Set(control, "Backdrop", wrong);
        break;
      case 3:
        if (control) {
          HostObject& slot = sprites_[op.b % kSpriteSlots];
          // The object was picked above, so it can be the very sprite let go here; the host then
          // gets an address whose object may be freed.
          ReleaseSprite(slot);
          slot = host::Call(control, "NewSprite", {wrong, op.y, Telling(op.b)}).o;
        }
        break;
      case 4:
        // Integer and Boolean apart.
        if (control) {
          // Each property gets the other's type: a Boolean for an integer property, then an
          // integer for a Boolean one.
          host::Set(control, kSurfaceInts[op.b % 8], host::Value::Bool(op.y & 1));
          host::Set(control, op.b & 8 ? "ClickToClose" : "ClickToStop", op.y);
          host::Call(control, "Scroll", {host::Value::Bool(op.y & 1), op.y});
        }
        break;
      default:
        if (HostObject sprite = SpriteIn(op.b)) host::Set(sprite, "X", wrong);
        host::DrawPicture(GraphicsIn(op.b), wrong, op.y, 0);
        host::DrawText(wrong, "x", 0, op.y, 0);
        break;
    }
    AcceptErrors({"Call: ", "Set: ", "Graphics.", "DrawText: "});
  }

  // A broken font: loading it is refused or text comes out somehow, never
  // a crash; the default font comes back afterwards.
  void UseBrokenFont(const Op& op) {
    // Beside the program, where the builds of games put it, or where Debian does.
    const std::string module = host::ModulePath();
    // A module path without a separator also works: npos + 1 is 0, so the folder part is empty and
    // the font is looked for in the current folder.
    std::vector<uint8_t> font = BrokenFont(
        module.substr(0, module.find_last_of("\\/") + 1) + "DejaVuSansMono.ttf", op.a, op.x, op.y);
    if (font.empty()) {
      font = BrokenFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", op.a, op.x, op.y);
    }
    // With neither font file readable, the operation does nothing.
    if (font.empty()) return;
    const std::string path = WriteScratchFile("font.ttf", font);
    scratch_.insert(path);
    if (host::SetFont(path)) {
      HostObject p = AnyPicture(op.b);
      // The size is 4 to 63 here, and 4 to 203 for the measuring below.
      host::DrawText(p, kTexts[op.b % kTextCount], 2, 20, 0x102030, 4 + op.b % 60);
      host::MeasureText(kTexts[op.a % kTextCount], 4 + op.a % 200);
    }
    host::SetFont("");
    AcceptErrors({"SetFont: ", "DrawText: ", "MeasureText: "});
  }

  bool Closed(HostObject control) { return SurfaceData(control)->Closed != 0; }

  // Bits 1, 2 and 4 stand for NextFrame, PaintTile and Collision, and a clear bit removes that
  // handler: 5 keeps the first and last and drops PaintTile.
  void InstallHandlers(HostObject control, int flags) {
    host::OnNextFrame(control, (flags & 1) ? std::function<void()>([this] {
                        Event({kNextFrame, nullptr, nullptr, nullptr});
                      })
                                           : nullptr);
    host::OnPaintTile(
        control,
        (flags & 2) ? std::function<void(HostObject, int, int)>([this](HostObject g, int c, int r) {
          // The tile is filled before the nested operation runs, so it has its colour even if that
          // operation draws nothing.
          host::FillOnGraphics(g, 0, 0, 64, 64, TileColour(c, r));
          Event({kPaintTileEvent, g, nullptr, nullptr});
        })
                    : nullptr);
    host::OnCollision(control, (flags & 4) ? std::function<void(HostObject, HostObject)>(
                                                 [this](HostObject s1, HostObject s2) {
                                                   Event({kCollision, nullptr, s1, s2});
                                                 })
                                           : nullptr);
  }

  // A handler runs the next operation meant for handlers, unless it is
  // nested too deeply.
  void Event(const Context& context) {
    // Returns before an operation is taken, so an event that is nested too deeply leaves it for a
    // later event.
    if (depth_ >= kMaxDepth || !failure_.empty()) return;
    while (nextHandlerOp_ < ops_.size() && !ops_[nextHandlerOp_].inHandler) nextHandlerOp_++;
    if (nextHandlerOp_ == ops_.size()) return;
    // The index moves on before Do runs, since that operation can raise events of its own;
    // otherwise a nested event would run the same operation again.
    const Op& op = ops_[nextHandlerOp_++];
    depth_++;
    // Lets operations inside the handler find its graphics or sprites; popped as soon as Do
    // returns.
    contexts_.push_back(context);
    Do(op);
    contexts_.pop_back();
    depth_--;
  }

  void MakeSurface(int slot, int left, int top, int width, int height, int handlers) {
    HostObject& control = surfaces_[slot];
    if (control) {
      // A surface that was already closed, by the script or with its window, must not be closed a
      // second time; its reference is still ours to give back.
      if (!Closed(control)) host::CloseControl(control);
      Release(control);
    }
    control = host::AddControl(window_, "SpriteSurface", left, top, width, height);
    if (!control) return;
    host::Lock(control);  // the script's variable: alive, maybe closed, until the end
    InstallHandlers(control, handlers);
  }

  // A sprite slot: 0 to 7 the script's variables; 8 and 9 the sprites of
  // the innermost Collision handler, if one runs.
  HostObject SpriteIn(uint8_t slot) {
    // Ten values: 18 becomes 8 and means the first sprite of the collision, 19 the second. Outside
    // a Collision handler both give null.
    slot %= kSpriteSlots + 2;
    if (slot < kSpriteSlots) return sprites_[slot];
    for (size_t i = contexts_.size(); i-- > 0;) {
      if (contexts_[i].kind == kCollision) return slot == 8 ? contexts_[i].s1 : contexts_[i].s2;
    }
    return nullptr;
  }

  HostObject PictureIn(uint8_t index) { return pictures_[index % pictures_.size()]; }

  // The message that ends a run: it stops every surface and comes again
  // until the run's call has returned. A nested run, or a handler that pumps
  // messages before the run's loop has begun, may take it first.
  void PostStop(size_t ticket) {
    host::PostAction(window_, [this, ticket] {
      // The run this message was meant for is over, so it does not post itself again and the chain
      // ends.
      if (tickets_[ticket].finished) return;
      // Every surface is stopped, since runs can nest and the one in progress may belong to the
      // other surface.
      for (HostObject c : surfaces_) {
        if (c) host::Call(c, "Stop");
      }
      PostStop(ticket);
    });
  }

  // Dispatches what is queued, at most that many messages: a message that
  // comes again must not keep a pump going.
  static void Pump(int most) {
    MSG msg;
    // PeekMessageA does not wait, so the loop also ends as soon as the queue is empty.
    for (int i = 0; i < most && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Performs one operation, called by the main loop or, nested, by Event. The code picks the case
  // and a picks the surface for surface operations; the other operands mean something different in
  // each case. An empty slot turns an operation on it into nothing.
  void Do(const Op& op) {
    HostObject control = surfaces_[op.a % kSurfaceSlots];
    switch (op.code % kCodeCount) {
      case kSetSurfaceInt:
        if (control) host::Set(control, kSurfaceInts[op.b % 8], op.x);
        break;
      case kSetClick:
        if (control) {
          host::Set(control, op.b % 2 ? "ClickToClose" : "ClickToStop",
                    host::Value::Bool(op.x & 1));
        }
        break;
      case kSetBackdrop:
        if (control) host::Set(control, "Backdrop", PictureIn(op.b));
        break;
      case kReadSurface:
        if (control) {
          for (const char* name : kSurfaceReads) host::Get(control, name);
        }
        break;
      case kUpdate:
        if (control) host::Call(control, "Update");
        break;
      case kRun:
        if (control) {
          // Each run has a message that ends it queued behind a few others;
          // a run dispatches one message per pass.
          tickets_.push_back({false});
          // A number, not a reference, goes into the queued message. Nested runs add tickets of
          // their own meanwhile, so the last ticket may no longer be this one.
          const size_t ticket = tickets_.size() - 1;
          for (int i = 0; i < op.b % 4; i++) host::PostAction(window_, [] {});
          // Must be queued before Run is called, because that call returns only when something
          // stops the run. With b = 3, three empty messages come first.
          PostStop(ticket);
          host::Call(control, "Run");
          // Set at once, so that a stop message still in the queue finds its run over.
          tickets_[ticket].finished = true;
        }
        break;
      case kStop:
        // An odd b closes the surface through its own script method; kCloseControl goes through
        // the host instead.
        if (control) host::Call(control, op.b % 2 ? "Close" : "Stop");
        break;
      case kScroll:
        if (control) host::Call(control, "Scroll", {op.x, op.y});
        break;
      case kPaintTile:
        if (control) host::Call(control, "PaintTile", {op.x, op.y});
        break;
      case kKeyTest:
        if (control) host::KeyTest(control, Key(op.x));
        break;
      case kNewSprite: {
        if (!control) break;
        HostObject& slot = sprites_[op.b % kSpriteSlots];
        ReleaseSprite(slot);
        // The low three bits of b are the slot and the rest the picture: b = 27 fills slot 3 with
        // picture 3, the 16 x 16 one with holes.
        slot = host::Call(control, "NewSprite", {PictureIn(op.b / kSpriteSlots), op.x, op.y}).o;
        break;
      }
      case kAttach:
        if (control) host::Call(control, "Attach", {SpriteIn(op.b)});
        break;
      case kNewLooseSprite: {
        HostObject& slot = sprites_[op.b % kSpriteSlots];
        ReleaseSprite(slot);
        // Belongs to no surface until a later Attach, so it must have no bitmap either; Check
        // tests that.
        slot = host::NewInstance("Sprite");
        break;
      }
      case kSetSpriteInt:
        if (HostObject sprite = SpriteIn(op.a)) host::Set(sprite, kSpriteInts[op.b % 6], op.x);
        break;
      case kSetImage:
        if (HostObject sprite = SpriteIn(op.a)) host::Set(sprite, "Image", PictureIn(op.b));
        break;
      case kReadSprite:
        if (HostObject sprite = SpriteIn(op.a)) {
          for (const char* name : kSpriteReads) host::Get(sprite, name);
        }
        break;
      case kCloseSprite:
        if (HostObject sprite = SpriteIn(op.a)) host::Call(sprite, "Close");
        break;
      case kReleaseSprite:
        ReleaseSprite(sprites_[op.a % kSpriteSlots]);
        break;
      case kRedraw:
        // A closed control stays in its slot because the session holds a reference, so this has to
        // be asked before the host is told to redraw it.
        if (control && !Closed(control)) host::RedrawControl(control);
        break;
      case kOpenWindow:
        host::OpenWindow(window_);
        break;
      case kCloseControl:
        if (control && !Closed(control)) host::CloseControl(control);
        break;
      case kNewSurface: {
        const uint32_t x = static_cast<uint32_t>(op.x), y = static_cast<uint32_t>(op.y);
        // The position is two signed bytes of x, -128 to 127; the sizes are 1 to 512 from nine
        // bits of y each: y = 511 makes a surface 512 wide and 1 high.
        MakeSurface(op.a % kSurfaceSlots, static_cast<int8_t>(x), static_cast<int8_t>(x >> 8),
                    1 + (y & 511), 1 + (y >> 9 & 511), op.b);
        // The low three bits of b are the handler flags, so the next one is free to choose this.
        if (op.b & 8) host::OpenWindow(window_);
        break;
      }
      case kPostClose:
        host::PostClose(window_);
        break;
      case kPump:
        Pump(32);
        break;
      case kInput:
#ifndef _WIN32
        if (op.b % 2) {
          StandInSetAsyncKey(VK_LBUTTON, op.y & 1);
        } else {
          StandInKeyInput(op.x & 0xFF, op.y & 1);
        }
#endif
        break;
      case kClock:
#ifndef _WIN32
        if (op.b % 2) {
          StandInSetTickCount(static_cast<DWORD>(op.x));
        } else {
          const DWORD steps[] = {0, 1, 7, 16, 1000, 0x80000000u};
          // The cast keeps a negative x from giving a negative index.
          StandInSetTickStep(steps[static_cast<uint32_t>(op.x) % 6]);
        }
#endif
        break;
      case kFault:
#ifndef _WIN32
        if (options_.faults) {
          // Kinds run from 0 to FaultGetDIBits; one declared after it would never be picked.
          const StandInFault kind = static_cast<StandInFault>(op.b % (FaultGetDIBits + 1));
          const int n = 1 + static_cast<int>(static_cast<uint32_t>(op.x) % 64);
          // Tested before the odd case, as 3 is odd too: 0 and 2 fail a single call, 1 fails from
          // that call on, and 3 lifts the fault.
          if (op.a % 4 == 3) {
            StandInFailNth(kind, 0);
          } else if (op.a % 2) {
            StandInFailFrom(kind, n);
          } else {
            StandInFailNth(kind, n);
          }
          // Stays set even after a fault is lifted, because messages it caused may already be in
          // the output that Finish reads.
          faultsArmed_ = true;
        }
#endif
        break;
      case kFillTile:
        // Draws on the tile of the innermost PaintTile handler; outside one, nothing happens.
        for (size_t i = contexts_.size(); i-- > 0;) {
          if (contexts_[i].kind != kPaintTileEvent) continue;
          host::FillOnGraphics(contexts_[i].graphics, op.x, op.y, Telling(op.a), Telling(op.b),
                               TileColour(op.x, op.y));
          break;
        }
        break;
      case kHandlers:
        if (control) InstallHandlers(control, op.b);
        break;
      case kCrowd:
        // Sprites only the surface holds, enough to grow its list.
        if (control) {
          // 1 to 70 sprites, each 9 right of and 5 below the one before, so larger ones overlap
          // their neighbours.
          for (int i = 0; i < 1 + op.b % 70; i++) {
            HostObject sprite =
                host::Call(control, "NewSprite",
                           {PictureIn(op.a / 2), Add(op.x, 9 * i), Add(op.y, 5 * i)})
                    .o;
            // Among every third sprite, odd ones get group -1 and even ones 1 or 3: i = 0, 3, 6
            // gives 1, -1, 3.
            if (sprite && i % 3 == 0) host::Set(sprite, "Group", i % 2 ? -1 : 1 + i % 4);
            // Unless the sum wraps, the priority falls as i grows, so later sprites belong ahead
            // of earlier ones and the list has to reorder.
            if (sprite && i % 5 == 0) host::Set(sprite, "Priority", Add(op.y, -i));
            if (sprite) host::Unlock(sprite);
          }
        }
        break;
      case kLoadPicture:
        LoadPicture(op);
        break;
      case kGraphics:
        UseGraphics(op);
        break;
      case kWrongKind:
        UseWrongKind(op, control);
        break;
      case kFont:
        UseBrokenFont(op);
        break;
    }
  }

  const std::vector<Op>& ops_;
  Options options_;
  std::string failure_;
  size_t nextHandlerOp_ = 0;
  int depth_ = 0;
  std::vector<Context> contexts_;
  // Kept for the whole session: queued stop messages look their ticket up by number, so none may
  // be removed.
  std::deque<RunTicket> tickets_;
  HostObject window_ = nullptr;
  HostObject surfaces_[kSurfaceSlots] = {};
  HostObject sprites_[kSpriteSlots] = {};
  // Filled by Start and unchanged until Finish; the null in front means it is never empty, which
  // the modulus in PictureIn needs.
  std::vector<HostObject> pictures_;
  HostObject loaded_[kLoadedSlots] = {};
  HostObject graphics_[kGraphicsSlots] = {};
  // Addresses without a reference; they are passed to the host but never released or read through
  // here.
  HostObject stale_[kStaleSlots] = {};
  size_t staleNext_ = 0;
  uint8_t notAnObject_ = 0;
  std::set<std::string> scratch_;
  size_t accepted_ = 0;
  int baseline_ = 0;
  bool faultsArmed_ = false;
  int dcs_ = 0;
  int gdiObjects_ = 0;
};

// SplitMix64: the same numbers from a seed on every platform.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be 0. The remainder favours low values slightly, which hardly shows for the small
  // ranges used here.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// Half the values come from kTelling, a quarter lie from -300 to 399, and a quarter are any 32
// bits.
int32_t RandomValue(Random& random) {
  switch (random.Below(4)) {
    case 0:
    case 1:
      return Telling(random.Below(kTellingCount));
    case 2:
      return static_cast<int32_t>(random.Below(700)) - 300;
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(random.Next()));
  }
}

}  // namespace

// Any bytes make a valid list: the code is reduced to the known range and an incomplete operation
// at the end is dropped. Bytes 0 to 11 of each operation are read, so kOpBytes must not be less
// than 12.
std::vector<Op> Decode(const uint8_t* bytes, size_t size) {
  std::vector<Op> ops;
  for (size_t at = 0; at + kOpBytes <= size; at += kOpBytes) {
    const uint8_t* p = bytes + at;
    Op op;
    op.code = p[0] % kCodeCount;
    op.inHandler = p[1] & 1;
    op.a = p[2];
    op.b = p[3];
    const uint32_t x = Le32(p + 4), y = Le32(p + 8);
    // In the flag byte, 1 marks a handler's operation, while 2 and 4 turn x and y into indexes
    // into kTelling: with 2 set, a stored x of 64 becomes -1.
    op.x = (p[1] & 2) ? Telling(x) : static_cast<int32_t>(x);
    op.y = (p[1] & 4) ? Telling(y) : static_cast<int32_t>(y);
    ops.push_back(op);
  }
  return ops;
}

std::vector<uint8_t> Encode(const std::vector<Op>& ops) {
  std::vector<uint8_t> bytes;
  for (const Op& op : ops) {
    bytes.push_back(op.code);
    // The flags for x and y stay clear because the operands are written as their final values;
    // Decode then gives back the same operations.
    bytes.push_back(op.inHandler ? 1 : 0);
    bytes.push_back(op.a);
    bytes.push_back(op.b);
    PutLe32(bytes, op.x);
    PutLe32(bytes, op.y);
  }
  return bytes;
}

std::string Describe(const Op& op) {
  char text[160];
  // The name column fits the longest name, NewLooseSprite, with 14 letters. Longer text would be
  // cut, not overrun the buffer.
  std::snprintf(text, sizeof text, "%s%-14s a=%-3u b=%-3u x=%-11d y=%d",
                op.inHandler ? "  in handler: " : "", kCodeNames[op.code % kCodeCount], op.a, op.b,
                op.x, op.y);
  std::string line = text;
  switch (op.code % kCodeCount) {
    case kSetSurfaceInt:
      line += "   (surface " + std::to_string(op.a % 2) + "." + kSurfaceInts[op.b % 8] + ")";
      break;
    case kSetSpriteInt:
      // Numbers as SpriteIn does: 8 and 9 are the sprites of a collision.
      line += "   (sprite " + std::to_string(op.a % 10) + "." + kSpriteInts[op.b % 6] + ")";
      break;
    case kSetBackdrop:
    case kSetImage: {
      const PictureSpec& p = kPictures[op.b % kPictureCount];
      line += "   (picture " + std::to_string(p.width) + "x" + std::to_string(p.height) + ")";
      break;
    }
    default:
      break;
  }
  return line;
}

std::vector<Op> Generate(uint64_t seed, size_t count, bool faults) {
  // Weights: what a game script does most, and what reaches the most code.
  static const uint8_t kWeights[kCodeCount] = {
      10, 2, 3, 2, 10, 4, 2, 9, 4, 2,  // SetSurfaceInt ... KeyTest
      8,  3, 2, 9, 4,  2, 3, 2, 2, 1,  // NewSprite ... OpenWindow
      1,  2, 1, 1, 2,  2, 2, 2, 2, 2,  // CloseControl ... Crowd
      3,  6, 4, 1};                    // LoadPicture ... Font
  int total = 0;
  for (uint8_t w : kWeights) total += w;
  Random random{seed};
  std::vector<Op> ops;
  while (ops.size() < count) {
    // Walks the weights until the pick falls inside one: 13 less 10 is 3, less 2 is 1, which is
    // below 3, so code 2, SetBackdrop, is chosen.
    int pick = static_cast<int>(random.Below(total));
    uint8_t code = 0;
    while (pick >= kWeights[code]) pick -= kWeights[code++];
    // Draws again without adding anything, so the list still reaches count operations.
    if (code == kFault && !faults) continue;
    Op op;
    op.code = code;
    op.inHandler = random.Below(4) == 0;
    // One draw per statement fixes their order, so a seed gives the same list with every compiler;
    // as arguments of one call, the order would be open.
    op.a = static_cast<uint8_t>(random.Next());
    op.b = static_cast<uint8_t>(random.Next());
    op.x = RandomValue(random);
    op.y = RandomValue(random);
    // Sizes a script would use come up more often than wrapped ones.
    if (code == kSetSurfaceInt && op.b % 8 >= 2 && op.b % 8 <= 3 && random.Below(2)) {
      // For SurfaceWidth and SurfaceHeight, about half the values are replaced by 1 to 400.
      op.x = 1 + static_cast<int32_t>(random.Below(400));
    }
    ops.push_back(op);
  }
  return ops;
}

std::string Run(const std::vector<Op>& ops, const Options& options) {
  Session session(ops, options);
  return session.Run();
}

}  // namespace fuzz
