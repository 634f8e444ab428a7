// What the parts of the substitute host share with each other and not with
// scripts: object records, the ledger, the registered classes and the host
// functions the resolver hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/watch.h"

namespace host {

// The host header in front of every instance's data; its size is the data
// offset written into each definition record.
const uint32_t kHeaderSize = 16;
// Each block starts up to this far into its allocation, so that its data
// starts at most 16 bytes into a cache line: the first 48 bytes then share
// one line, a sprite's place and its bitmap, which a detection reads again
// after every event, among them.
const uint32_t kMostLead = 47;

enum ObjectKind { KindInstance, KindPicture, KindGraphics, KindWindow };

// A 32-bit top-down DIB section kept selected in its own memory DC.
struct Pixels {
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  HDC dc = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
};

// The header of a top-down 32-bit device-independent bitmap of that size.
BITMAPINFO TopDown32(int width, int height);

// Direct access to DIB bits must wait for GDI work still batched on Windows.
inline void FlushGdi() {
#ifdef _WIN32
  GdiFlush();
#endif
}

// The pixels a picture, or a graphics object's target, holds; null after
// recording why there are none.
Pixels* PixelsOf(HostObject pictureOrGraphics, const char* who);

// The folder of the running program, ending in a separator: where the
// module, and the files a game names by relative paths, are looked for.
std::string ProgramFolder();
// A path as a game gives it: a relative one is taken from ProgramFolder.
std::string ProgramPath(const std::string& path);
// Reads a whole file of at most `largest` bytes; the reason it cannot be
// used (a folder, missing, unreadable, empty, too large), or empty.
std::string ReadWholeFile(const std::string& path, long largest, std::vector<uint8_t>& bytes);

// The host's record of one object. The plug-in sees only `block`: the
// header, the instance data and a guard after it. Freed objects keep their
// record and block in quarantine, so that a stale reference is recognised
// rather than mistaken for a new object at the same address.
struct Object {
  int id = 0;
  int session = 0;
  ObjectKind kind = KindInstance;
  // Tag(session, kind, classIndex) while alive, 0 once freed: what the
  // checks of hot paths compare in one step.
  uint64_t tag = 0;
  int refs = 1;
  // References the script holds: those New* and object results gave it and
  // its Locks, less its Unlocks.
  int scriptRefs = 0;
  bool madeForScript = false;  // by New*, AddControl or as a method's result
  bool freeing = false;        // its destructor is running
  bool freed = false;
  std::unique_ptr<uint8_t[]> storage;  // holds the block: header, data, guard
  uint8_t* block = nullptr;
  std::string label;  // for reports: an instance's class, a graphics object's target
  // Instances.
  int classIndex = -1;
  uint32_t dataSize = 0;
  // Controls.
  Object* window = nullptr;      // the window holding the control, null once closed
  bool open = false;             // its open callback ran, and no close since
  bool collisionAtOpen = false;  // a Collision handler was set when it opened
  bool warnedUnopened = false;   // the warning of a window never opened was given
  int left = 0, top = 0, width = 0, height = 0;
  // Pictures and windows.
  Pixels pixels;
  int depth = 32;
  int descriptionLocks = 0;
  // Graphics objects: the picture or window drawn into, which they hold.
  Object* target = nullptr;
  uint32_t foreColor = 0;
  int textSize = kDefaultTextSize;
  // Windows.
  bool everOpened = false;  // OpenWindow ran on it
  HWND hwnd = nullptr;
  std::vector<Object*> controls;

  HostObject Handle() const { return block; }
  uint8_t* Data() const;
};

// What the host keeps of a registered class besides its ClassInfo.
enum EventKind { EventUnhandled, EventNextFrame, EventPaintTile, EventCollision };

struct ClassCode {
  void* constructor = nullptr;
  void* destructor = nullptr;
  ControlBehaviourTable behaviour = {};
  std::vector<EventKind> eventKinds;  // by event row, from the declared names
};

inline uint64_t Tag(int session, ObjectKind kind, int classIndex) {
  return static_cast<uint64_t>(static_cast<uint32_t>(session)) << 32 |
         static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(classIndex + 1) & 0xFFFFFF);
}
// Whether the tag is that of a live instance of some class in the session.
inline bool IsInstanceTag(uint64_t tag, int session) {
  return tag >> 24 == Tag(session, KindInstance, 0) >> 24 && (tag & 0xFFFFFF) != 0;
}

// What the checks of hot paths compare with, kept by Reset and registration.
struct Session {
  int number = 1;              // counts the Reset calls
  int spriteClass = -1;        // the class named Sprite, in Classes()
  bool watchesFrames = false;  // WatchesFrames()
};
extern Session gSession;
inline int CurrentSession() { return gSession.number; }

// Every object the host keeps (alive or quarantined), by handle: an open
// table probed in order from the handle's hash, at most half full, so that a
// lookup of any of thousands of objects costs about one probe. The host owns
// the objects through it. Each slot repeats its object's tag and data size,
// so that the checks of hot paths read the slot alone.
struct ObjectSlot {
  HostObject handle;
  Object* object;
  uint64_t tag;
  uint64_t dataSize;
};
struct ObjectIndex {
  ObjectSlot* slots = nullptr;
  size_t mask = 0;  // capacity - 1, a power of two less one
  size_t count = 0;
  uint64_t changes = 0;  // every slot added, dropped, moved or retagged counts one
};
extern ObjectIndex gObjects;
inline size_t SlotOf(HostObject handle) {
  const uint64_t key = reinterpret_cast<uintptr_t>(handle);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & gObjects.mask;
}
// The slot of a handle's object, alive or quarantined, else null.
inline const ObjectSlot* SlotFor(HostObject handle) {
  if (!handle || !gObjects.slots) return nullptr;
  for (size_t i = SlotOf(handle);; i = (i + 1) & gObjects.mask) {
    const ObjectSlot& slot = gObjects.slots[i];
    if (slot.handle == handle) return &slot;
    if (!slot.handle) return nullptr;
  }
}
// The object behind a handle, else null (Find then tells what it is).
// Records nothing.
inline Object* Recall(HostObject handle) {
  const ObjectSlot* slot = SlotFor(handle);
  return slot ? slot->object : nullptr;
}
// The object, alive and with that tag, or null. Records nothing.
inline Object* Tagged(HostObject handle, uint64_t tag) {
  const ObjectSlot* slot = SlotFor(handle);
  return slot && slot->tag == tag ? slot->object : nullptr;
}
// Gives the object a new tag, in its record and its slot.
void Retag(Object* object, uint64_t tag);

const Profile& CurrentProfile();
double ReportedVersion();  // what the plug-in is told, 0.0 when the function is withheld

void Error(const std::string& text);
// A mistake that breaks no contract but makes a quietly wrong game: told to
// the watcher and kept in Warnings().
void Warn(const std::string& text);
std::string Describe(const Object* object);

// The object behind a reference, or null after recording why it is not
// usable: null, unknown, freed, from before Reset or of another kind.
Object* Find(HostObject handle, const char* who);
Object* FindKind(HostObject handle, ObjectKind kind, const char* who);
// An instance of a control class.
Object* FindControl(HostObject handle, const char* who);

void AddReference(HostObject handle, const char* who);
// The script holds one more reference to the object: a method's result.
void GiveToScript(HostObject object);
void DropReference(HostObject handle, const char* who);

// Registered classes of this session.
std::vector<ClassInfo>& ClassList();
std::vector<ClassCode>& ClassCodes();
int ClassIndex(const std::string& name);
void ForgetClasses();

// A new instance of a registered class: garbage-filled, placed on window
// when given (controls), then constructed or initialised.
Object* CreateInstance(int classIndex, Object* window, int left, int top, int width, int height);

// The script event a declaration names ("NextFrame()" ...).
EventKind EventKindOf(const std::string& declaration);

// Script handlers of a control, dropped when it is freed or at Reset.
void ForgetHandlers(HostObject control);
bool HasCollisionHandler(HostObject control);
void ForgetAllHandlers();

// Host functions handed to the plug-in, by their calling forms in abi.h.
void HostLockObject(HostObject object);
void HostUnlockObject(HostObject object);
void HostLockPictureDescription(HostObject picture, PictureDescription* description);
void HostUnlockPictureDescription(HostObject picture);
void HostDrawPicturePrimitive(HDC dc, HostObject picture, HostRect* rect, int32_t flags);
void HostGetControlBounds(HostObject control, HostRect* rect);
HostObject HostGetControlGraphics(HostObject control);
HDC HostGraphicsDC(HostObject graphics);
HostObject HostPluginNewInstance(const char* className);
void HostCtlPosSetter(HostObject control, int32_t which, int32_t value);
HostObject HostPictureGraphicsGetter(HostObject picture);
HostObject HostNewPicture(int32_t width, int32_t height, int32_t depth);
void* HostLoadObjectMethod(HostObject object, const char* declaration);
void HostSetPropValueInt(HostObject object, const char* name, int32_t value);
void* HostGetEventInstance(HostObject control, uint32_t token);

// Watchers (watch.cpp). The module's copies onto windows are reported from
// every module that LoadModule loads or StartModule starts.
const Watchers& CurrentWatchers();
bool WatchesFrames();
void WatchCopies(void* module);  // the module's handle; null for a module linked in
#ifdef _WIN32
// Points every slot of a module's import table that holds real at
// replacement; a null module is the program.
void RedirectImports(void* module, void* real, void* replacement);
#endif
// The window whose framebuffer a device context draws into, or null.
HostObject WindowOfDC(HDC dc);
// BitBlt for the host's own drawing, which no watcher counts.
BOOL HostBlit(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

// A script's call while the host checks it: a breach recorded meanwhile is
// a script error naming the call, and the class and member it named.
// Accesses nest (a script handler runs inside a module call inside a
// script's call); Leave ends one before the call goes into the module, whose
// breaches are not the script's.
class ScriptAccess {
 public:
  ScriptAccess(const char* operation, HostObject instance, const std::string* member = nullptr,
               const std::string* className = nullptr, const char* file = nullptr, int line = 0);
  ~ScriptAccess() { Leave(); }
  ScriptAccess(const ScriptAccess&) = delete;
  ScriptAccess& operator=(const ScriptAccess&) = delete;
  void Leave();
  // A member of the class named like the one the call named, for the next
  // error reported.
  void Suggest(const std::string& member) { suggestion_ = &member; }
  // Tells the watcher of the breach, if it came from a script's call.
  static void Report(const std::string& text);
  // The place of the innermost script's call being checked, for warnings;
  // empty outside one.
  static std::string Place();

 private:
  const char* operation_;
  HostObject instance_;
  const std::string* member_;
  const std::string* className_;
  const char* file_;
  int line_;
  const std::string* suggestion_ = nullptr;
  ScriptAccess* outer_;
  bool active_ = true;
};

// A script's use of a member of Picture or Graphics, a script error when a
// breach is recorded meanwhile, as Get, Set and Call of a class's members.
class MemberAccess {
 public:
  MemberAccess(const char* operation, const char* className, const char* member)
      : className_(className),
        member_(member),
        who_(className_ + "." + member_),
        access_(operation, nullptr, &member_, &className_) {}
  const char* Who() const { return who_.c_str(); }  // for Find and the ledger

 private:
  std::string className_, member_, who_;
  ScriptAccess access_;
};

// The class of an instance, or the kind of another object, even freed; empty
// for an unknown reference. Records nothing.
std::string ClassOf(HostObject object);

// The procedure of host windows: posted actions and close (which closes the
// window's controls); everything else goes to DefWindowProcA.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#ifdef _WIN32
// Gives a window a new handle, whose procedure passes what it does not handle
// itself to WindowProcedure: the screen's visible window takes the place of
// the message-only one, which is destroyed, its queued messages following.
void MoveWindowHandle(Object* window, HWND hwnd);
#endif

// Case-insensitive equality, as the host language compares names.
bool SameName(const std::string& a, const std::string& b);

}  // namespace host
