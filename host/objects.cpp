// Objects of the substitute host: instances, pictures, graphics objects and
// windows, their reference counts and the ledger of contract breaches.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>

#include "host/internal.h"

namespace host {

// Holds each object from the moment NewObject allocates its block until the quarantine lets it go.
// A new object enters the handle index, which owns it, and the session's alive map; when its last
// reference is released, Free undoes what its kind needs and Bury moves the record to the
// quarantine, clearing its tag. Calls that take a handle mostly pass through Find or its variants,
// which record an error and return null for a handle that cannot be used. Window messages carry
// posted actions and closes back into the same code. Reset retires what is still alive and starts
// a new session number, so older handles are recognised as such.
Session gSession;
ObjectIndex gObjects;

namespace {

// Where a handle that the index holds lies in it.
size_t PlaceInIndex(HostObject handle) {
  // The loop has no stop at an empty slot, so a handle the index does not hold would keep it
  // probing forever. Call it only for objects already added and not yet dropped.
  size_t i = SlotOf(handle);
  while (gObjects.slots[i].handle != handle) i = (i + 1) & gObjects.mask;
  return i;
}

}  // namespace

void Retag(Object* object, uint64_t tag) {
  // Record and slot must change together: Tagged compares the slot's copy alone, so a tag changed
  // only in the record would leave the hot paths with the old answer.
  object->tag = tag;
  gObjects.slots[PlaceInIndex(object->Handle())].tag = tag;
  gObjects.changes++;
}

namespace {

// A module that takes its data at offset 0 writes over the header's magic
// words, which the ledger reports.
const uint32_t kHeaderMagic = 0x48584B51;  // "QKXH"
const uint32_t kGuardSize = 16;            // after the data: catches writes past its end
const uint8_t kGuard = 0x5A;
const uint8_t kGarbage = 0xA5;  // new instance data, so that fields left unset show
const uint8_t kPoison = 0xDD;   // freed instance data, so that later writes show
const uint32_t kLargestInstance = 1u << 24;
// Freed objects kept before the oldest is really released: enough for any
// late use to be caught, bounded for a script that loops forever.
const size_t kQuarantine = 100000;
// Its wParam carries the number of an entry in State::actions, never a pointer, so a message that
// outlives its action finds nothing.
const UINT kActionMessage = WM_USER + 1;
const char kWindowClass[] = "KXSubstituteHostWindow";

// The window is kept beside the action so that Free can drop what is still pending for a window
// that goes away.
struct PendingAction {
  HostObject window;
  std::function<void()> action;
};

// The pointers in alive, quarantine and windows do not own their objects; the index does. An
// object is in alive or in quarantine, and Bury is what moves it from one to the other.
struct State {
  Profile profile;
  int session = 1;
  // Reset does not set it back, so the #number in a report stands for one object across sessions.
  int nextId = 1;
  std::map<int, Object*> alive;    // this session's, by id: in creation order
  std::deque<Object*> quarantine;  // freed, oldest first
  // May exceed the quarantine's size once old entries are dropped, so readers must cap it.
  size_t buriedInSession = 0;      // the newest of them, freed since Reset
  std::unordered_map<HWND, Object*> windows;
  std::map<WPARAM, PendingAction> actions;
  // Keeps counting across Reset, so a number from an earlier session cannot pick out a newer
  // action.
  WPARAM nextAction = 1;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<FillCall> fills;
};

// Never destroyed, so that no static destructor runs after the module or the
// platform is gone.
State& S() {
  static State* state = new State;
  return *state;
}

void PutInIndex(const ObjectSlot& slot) {
  // Ends because the table always has empty slots. The count is left alone, since AddToIndex also
  // uses this to move old slots into a larger table.
  size_t i = SlotOf(slot.handle);
  while (gObjects.slots[i].handle) i = (i + 1) & gObjects.mask;
  gObjects.slots[i] = slot;
  gObjects.changes++;
}

// Takes the object into the index, which then owns it; the table doubles
// before it is half full.
void AddToIndex(Object* object) {
  // With 1024 slots the 512th object still fits, as 2 * 512 is not above 1024; adding the 513th
  // doubles the table to 2048 first.
  if (2 * (gObjects.count + 1) > gObjects.mask + 1 || !gObjects.slots) {
    const ObjectSlot* old = gObjects.slots;
    const size_t oldCapacity = old ? gObjects.mask + 1 : 0;
    const size_t capacity = old ? 2 * oldCapacity : 1024;
    // The parentheses zero the slots; a null handle is what marks a slot as empty for every probe.
    gObjects.slots = new ObjectSlot[capacity]();
    gObjects.mask = capacity - 1;
    // Each slot is placed anew because the larger mask can change its home position.
    for (size_t i = 0; i < oldCapacity; i++) {
      if (old[i].handle) PutInIndex(old[i]);
    }
    delete[] old;
  }
  // The slot copies the tag and size as they are now. A later change of tag must go through Retag;
  // the size is not changed after creation.
  PutInIndex({object->Handle(), object, object->tag, object->dataSize});
  gObjects.count++;
}

// Deletes the object and its slot. The slots after it in its probe run move
// back where their own hash allows, so that every run stays unbroken.
void DropFromIndex(HostObject handle) {
  size_t hole = PlaceInIndex(handle);
  delete gObjects.slots[hole].object;
  gObjects.slots[hole] = {};
  gObjects.count--;
  gObjects.changes++;
  // A lookup stops at the first empty slot, so leaving the hole open would hide objects stored
  // beyond it. The walk ends at the next empty slot, where the run ends.
  for (size_t i = (hole + 1) & gObjects.mask; gObjects.slots[i].handle;
       i = (i + 1) & gObjects.mask) {
    // With the hole at 5 and i at 7, a home of 6 stays, while a home of 4 moves into 5. Across the
    // wrap, with the hole at 1022 and i at 1, a home of 1023 stays and one of 1020 moves.
    const size_t home = SlotOf(gObjects.slots[i].handle);
    // Whether home lies cyclically in (hole, i]: then the slot stays.
    const bool stays = hole < i ? hole < home && home <= i : hole < home || home <= i;
    if (stays) continue;
    gObjects.slots[hole] = gObjects.slots[i];
    gObjects.slots[i] = {};
    hole = i;
  }
}

const char* KindName(ObjectKind kind) {
  switch (kind) {
    case KindInstance:
      return "instance";
    case KindPicture:
      return "picture";
    case KindGraphics:
      return "graphics object";
    case KindWindow:
      return "window";
  }
  return "object";
}

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// Compares the four header words and the 16 guard bytes with what NewObject wrote. It works for
// freed objects too, since Free poisons only the data between them.
bool HeaderIntact(const Object* o) {
  const uint8_t* block = o->block;
  for (uint32_t i = 0; i < kHeaderSize; i += 4) {
    uint32_t word;
    std::memcpy(&word, block + i, 4);
    if (word != kHeaderMagic) return false;
  }
  const uint8_t* guard = o->Data() + o->dataSize;
  return std::all_of(guard, guard + kGuardSize, [](uint8_t b) { return b == kGuard; });
}

// Returns the object with one reference, which the caller takes over, or null when memory runs
// out. The instance data is left unset. CreateInstance's limit on the data size keeps the sum of
// the sizes well within 32 bits.
Object* NewObject(ObjectKind kind, uint32_t dataSize) {
  State& s = S();
  auto object = std::make_unique<Object>();
  object->storage.reset(new (std::nothrow)
                            uint8_t[kMostLead + kHeaderSize + dataSize + kGuardSize]);
  if (!object->storage) return nullptr;
  // Data starting further into its line moves to the next line's start.
  const uintptr_t line = (reinterpret_cast<uintptr_t>(object->storage.get()) + kHeaderSize) % 64;
  const uintptr_t lead = line <= 16 ? 0 : 64 - line;
  object->block = object->storage.get() + lead;
  object->id = s.nextId++;
  object->session = s.session;
  object->kind = kind;
  // Class index -1 leaves the low 24 bits zero, so IsInstanceTag refuses an instance until
  // CreateInstance has given it its real class.
  object->tag = Tag(s.session, kind, -1);
  object->dataSize = dataSize;
  for (uint32_t i = 0; i < kHeaderSize; i += 4) {
    std::memcpy(object->block + i, &kHeaderMagic, 4);
  }
  std::memset(object->Data() + dataSize, kGuard, kGuardSize);
  Object* o = object.get();
  s.alive[o->id] = o;
  // From here the index owns the record, and only DropFromIndex deletes it.
  AddToIndex(object.release());
  return o;
}

// Direct access to DIB bits must wait for GDI work still batched on Windows.
void Flush() {
#ifdef _WIN32
  GdiFlush();
#endif
}

}  // namespace

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, which is why pixel (x, y) can be read at y *
  // width + x.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

namespace {

// Changes p only on success; each failure first deletes what was already made. A width or height
// of zero or less is refused before any GDI call.
bool MakePixels(Pixels& p, int width, int height, uint32_t colour) {
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return false;
  }
  p.bitmap = bitmap;
  p.dc = dc;
  // The bitmap that came with the context is kept because ReleasePixels must select it back before
  // it can delete ours.
  p.previous = SelectObject(dc, bitmap);
  p.bits = static_cast<uint32_t*>(bits);
  p.width = width;
  p.height = height;
  std::fill_n(p.bits, static_cast<size_t>(width) * height, colour);
  return true;
}

void ReleasePixels(Pixels& p) {
  // A null context means there is nothing to release, and the reset at the end restores that
  // state, so a second call does nothing. It also zeroes width and height, so later reads and
  // fills find no pixel inside.
  if (!p.dc) return;
  SelectObject(p.dc, p.previous);
  DeleteDC(p.dc);
  DeleteObject(p.bitmap);
  p = Pixels();
}

// Cuts the rectangle to the pixels, and does nothing if no part is left. With x = -5 and width 10,
// columns 0 to 4 are filled.
void FillPixels(Pixels& p, int x, int y, int width, int height, uint32_t rgb) {
  // The far edges in 64 bits: an edge below the 32-bit range must not wrap
  // into it once cut.
  const long long left = std::max(x, 0), top = std::max(y, 0);
  // With x at the lowest 32-bit value and width -1, a 32-bit sum would wrap to the highest value
  // and fill up to the right edge; here it stays below left and nothing is drawn.
  const long long right = std::min<long long>(static_cast<long long>(x) + width, p.width);
  const long long bottom = std::min<long long>(static_cast<long long>(y) + height, p.height);
  if (left >= right || top >= bottom) return;
  Flush();
  for (long long row = top; row < bottom; row++) {
    std::fill(p.bits + row * p.width + left, p.bits + row * p.width + right, rgb & 0xFFFFFF);
  }
}

uint32_t PixelAt(Pixels& p, int x, int y) {
  // A place outside gives 0, which a caller cannot tell from a black pixel.
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
  Flush();
  return p.bits[static_cast<size_t>(y) * p.width + x] & 0xFFFFFF;
}

// Marks the object freed and keeps its memory in quarantine.
void Bury(Object* o) {
  // Does not release GDI resources or references to other objects: callers do that first. The zero
  // tag makes Tagged refuse the handle at once, while Recall still finds the record for reports.
  State& s = S();
  o->refs = 0;
  o->scriptRefs = 0;
  o->freed = true;
  Retag(o, 0);
  s.alive.erase(o->id);
  s.quarantine.push_back(o);
  s.buriedInSession++;
  // The 100001st freed object pushes out the oldest, whose memory is then really released. A later
  // use of that handle is reported as an unknown object instead of a freed one.
  if (s.quarantine.size() > kQuarantine) {
    HostObject oldest = s.quarantine.front()->Handle();
    s.quarantine.pop_front();
    DropFromIndex(oldest);
  }
}

Object* NewPictureObject(int width, int height, int depth) {
  Object* o = NewObject(KindPicture, 0);
  if (!o) return nullptr;
  // Only noted on the record: the pixels are 32-bit whatever depth was asked for.
  o->depth = depth;
  if (!MakePixels(o->pixels, width, height, 0xFFFFFF)) {
    // The object is already registered, so it must be buried, or it would go on counting as alive.
    Bury(o);
    return nullptr;
  }
  return o;
}

Object* NewGraphics(Object* target) {
  Object* o = NewObject(KindGraphics, 0);
  if (!o) return nullptr;
  o->target = target;
  o->label = "on #" + std::to_string(target->id);  // the target may be gone when reported
  // The graphics object holds its target, so the pixels it draws into stay until Free releases
  // this reference.
  target->refs++;
  return o;
}

// An empty slot means the class has no such callback and is skipped. Only for callbacks that take
// the control alone; redraw also takes a graphics object and is called in RedrawControl.
void CallBehaviour(Object* control, int slot) {
  void* fn = ClassCodes()[control->classIndex].behaviour.slots[slot];
  if (fn) reinterpret_cast<void (*)(HostObject)>(fn)(control->Handle());
}

// The open and close callbacks, and what the host keeps of them: a surface
// looks for its Collision handler when it opens.
void OpenControl(Object* control) {
  // Both fields are set before the callback, so whatever it calls already finds the control open.
  control->open = true;
  control->collisionAtOpen = HasCollisionHandler(control->Handle());
  CallBehaviour(control, BehaviourOpen);
}

// Does not ask whether the control is open: HideWindow followed by CloseWindow runs the callback
// twice.
void CloseControlCallback(Object* control) {
  control->open = false;
  CallBehaviour(control, BehaviourClose);
}

void Free(Object* o);

// While a destructor runs the count is already zero, so a lock and unlock of its own object brings
// it back to zero. The freeing flag keeps that from starting Free a second time.
void Release(Object* o) {
  if (--o->refs == 0 && !o->freeing) Free(o);
}

// Closes the window's controls and drops its reference on each. All close
// callbacks run before any control can be freed.
void CloseControls(Object* window) {
  std::vector<Object*> controls;
  // The list is taken out first, so a control added by a close callback goes into the window's new
  // list and does not disturb this walk.
  controls.swap(window->controls);
  for (Object* c : controls) CloseControlCallback(c);
  for (Object* c : controls) {
    // A control the script still holds lives on after this, and the null window is how
    // RedrawControl and CloseControl know that it is on none.
    c->window = nullptr;
    Release(c);
  }
}

void Free(Object* o) {
  // Set before anything else runs, so that Release cannot enter Free again for this object.
  o->freeing = true;
  switch (o->kind) {
    case KindInstance:
      // Runs while the data is still whole; the poison comes only afterwards.
      if (void* destructor = ClassCodes()[o->classIndex].destructor) {
        reinterpret_cast<DestructorFn>(destructor)(o->Handle());
      }
      // A reference taken by the destructor and not given back does not save the object: it is
      // reported, and Bury sets the count to zero.
      if (o->refs != 0) Error(Describe(o) + " was referenced again by its destructor");
      ForgetHandlers(o->Handle());
      // LedgerErrors later looks for any byte that is no longer the poison value.
      std::memset(o->Data(), kPoison, o->dataSize);
      break;
    case KindPicture:
      if (o->descriptionLocks) Error(Describe(o) + " freed while its description is locked");
      ReleasePixels(o->pixels);
      break;
    case KindGraphics:
      // May free the picture or window in turn, if the graphics object was its last holder.
      Release(o->target);
      break;
    case KindWindow: {
      // The controls close first, while the window's handle and framebuffer still exist for their
      // callbacks.
      CloseControls(o);
      State& s = S();
      // Pending actions of this window are dropped without running.
      for (auto it = s.actions.begin(); it != s.actions.end();) {
        it = it->second.window == o->Handle() ? s.actions.erase(it) : std::next(it);
      }
      s.windows.erase(o->hwnd);
      if (o->hwnd) DestroyWindow(o->hwnd);
      o->hwnd = nullptr;
      ReleasePixels(o->pixels);
      break;
    }
  }
  Bury(o);
}

// Objects left at Reset: their GDI resources go, their memory stays.
void Retire(Object* o) {
  // Unlike Free, this runs no destructor or close callback and releases no references to other
  // objects. At Reset those objects are retired as well, so their counts no longer matter.
  if (o->hwnd) {
    S().windows.erase(o->hwnd);
    DestroyWindow(o->hwnd);
    o->hwnd = nullptr;
  }
  ReleasePixels(o->pixels);
  o->controls.clear();
  Bury(o);
}

}  // namespace

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (message == kActionMessage) {
    auto it = s.actions.find(wParam);
    // The action is gone when its window was freed or Reset ran after it was posted.
    if (it == s.actions.end()) return 0;
    // Taken out of the map before it runs, because the action may post others, free the window or
    // call Reset, all of which change the map.
    std::function<void()> action = std::move(it->second.action);
    s.actions.erase(it);
    action();
    return 0;
  }
  if (message == WM_CLOSE) {
    // The window stays for its script; only its controls go.
    auto it = s.windows.find(hwnd);
    if (it != s.windows.end()) CloseWindow(it->second->Handle());
    // Returning here keeps the message from DefWindowProcA, which would destroy the window.
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

#ifdef _WIN32
void MoveWindowHandle(Object* window, HWND hwnd) {
  State& s = S();
  HWND old = window->hwnd;
  std::vector<MSG> queued;
  MSG msg;
  while (PeekMessageA(&msg, old, 0, 0, PM_REMOVE)) queued.push_back(msg);
  // Posted in the order they were read. Pending actions survive the move because they are kept by
  // number and by the object's handle, not by the window handle.
  for (const MSG& m : queued) PostMessageA(hwnd, m.message, m.wParam, m.lParam);
  s.windows.erase(old);
  DestroyWindow(old);
  window->hwnd = hwnd;
  s.windows[hwnd] = window;
}
#endif

namespace {

// A message-only window is never shown but can receive posted messages, which is all that actions
// and closes need. A failed registration leaves the flag false, so the next call tries again.
HWND NewMessageWindow() {
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    registered = RegisterClassA(&windowClass) != 0;
  }
  return CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                         nullptr);
}

Object* FindWindowObject(HostObject handle, const char* who) {
  return FindKind(handle, KindWindow, who);
}

}  // namespace

uint8_t* Object::Data() const { return block + kHeaderSize; }

const Profile& CurrentProfile() { return S().profile; }

// A profile that has a version still reports 0.0 if it lists the version function among the
// missing ones.
double ReportedVersion() {
  const Profile& p = S().profile;
  bool withheld = !p.hasVersion || std::find(p.missing.begin(), p.missing.end(),
                                             "QORAGetKXVersion") != p.missing.end();
  return withheld ? 0.0 : p.version;
}

// Only records; it does not stop the caller, which must return by itself.
void Error(const std::string& text) {
  S().errors.push_back(text);
  ScriptAccess::Report(text);
}

void Warn(const std::string& text) {
  const std::string place = ScriptAccess::Place();
  const std::string warning = place.empty() ? text : place + ": " + text;
  S().warnings.push_back(warning);
  if (CurrentWatchers().warning) {
    // A copy is called, so that a watcher which installs other watchers does not replace the
    // function while it is running.
    std::function<void(const std::string&)> watcher = CurrentWatchers().warning;
    watcher(warning);
  }
}

std::string ClassOf(HostObject object) {
  const Object* o = Recall(object);
  if (!o) return "";
  return o->kind == KindInstance ? o->label : KindName(o->kind);
}

// Windows enter the map once they have pixels and leave it before they lose them, so a null
// context matches none.
HostObject WindowOfDC(HDC dc) {
  for (const auto& entry : S().windows) {
    if (entry.second->pixels.dc == dc) return entry.second->Handle();
  }
  return nullptr;
}

// Gives text such as "#7 Sprite instance (2 refs)". The record is enough for this, so freed
// objects can be described too, without their count.
std::string Describe(const Object* o) {
  std::string text = "#" + std::to_string(o->id) + " ";
  switch (o->kind) {
    case KindInstance:
      text += o->label + " instance";
      break;
    case KindPicture:
      text += "picture " + std::to_string(o->pixels.width) + "x" +
              std::to_string(o->pixels.height) + " depth " + std::to_string(o->depth);
      break;
    case KindGraphics:
      text += "graphics object " + o->label;
      break;
    case KindWindow:
      text += "window " + std::to_string(o->pixels.width) + "x" + std::to_string(o->pixels.height);
      break;
  }
  if (!o->freed) text += " (" + std::to_string(o->refs) + " refs)";
  return text;
}

Object* Find(HostObject handle, const char* who) {
  State& s = S();
  Object* o = Recall(handle);
  if (!o) {
    Error(std::string(who) + ": unknown object " + Hex(handle));
    return nullptr;
  }
  // Tested before freed, because Reset also marks the objects it retires as freed, and their
  // handles would otherwise be reported as used after a free.
  if (o->session != s.session) {
    Error(std::string(who) + ": " + Describe(o) + " is from before Reset");
    return nullptr;
  }
  if (o->freed) {
    Error(std::string(who) + ": " + Describe(o) + " used after it was freed");
    return nullptr;
  }
  return o;
}

Object* FindKind(HostObject handle, ObjectKind kind, const char* who) {
  // Caught here so that the report names the expected kind; Find would call null an unknown
  // object.
  if (!handle) {
    Error(std::string(who) + ": null " + KindName(kind));
    return nullptr;
  }
  Object* o = Find(handle, who);
  if (o && o->kind != kind) {
    Error(std::string(who) + ": " + Describe(o) + " is not a " + KindName(kind));
    return nullptr;
  }
  return o;
}

Object* FindControl(HostObject handle, const char* who) {
  Object* o = FindKind(handle, KindInstance, who);
  // The class index is still valid here: classes are forgotten only at Reset, and Find refuses
  // objects from before it.
  if (o && !ClassList()[o->classIndex].isControl) {
    Error(std::string(who) + ": " + Describe(o) + " is not a control");
    return nullptr;
  }
  return o;
}

void AddReference(HostObject handle, const char* who) {
  if (!handle) return;
  if (Object* o = Find(handle, who)) o->refs++;
}

void DropReference(HostObject handle, const char* who) {
  if (!handle) return;
  Object* o = Find(handle, who);
  if (!o) return;
  // An object not yet freed has a count of zero only while Free is working on it, so this catches
  // an unlock too many from its destructor.
  if (o->refs <= 0) {
    Error(std::string(who) + ": " + Describe(o) + " unlocked below zero");
    return;
  }
  Release(o);
}

// The single reference of a new control belongs to its window, which gives it up on closing; that
// of any other instance belongs to the caller. Returns null if the data is too large or memory
// runs out.
Object* CreateInstance(int classIndex, Object* window, int left, int top, int width, int height) {
  const ClassInfo& c = ClassList()[classIndex];
  if (c.dataSize > kLargestInstance) {
    Error(c.name + ": instance data of " + std::to_string(c.dataSize) + " bytes refused");
    return nullptr;
  }
  Object* o = NewObject(KindInstance, c.dataSize);
  if (!o) return nullptr;
  o->classIndex = classIndex;
  // NewObject could not know the class, and until this runs the checks by tag do not accept the
  // instance.
  Retag(o, Tag(o->session, KindInstance, classIndex));
  o->label = c.name;
  std::memset(o->Data(), kGarbage, c.dataSize);
  if (window) {
    o->window = window;
    o->left = left;
    o->top = top;
    o->width = width;
    o->height = height;
    // Done before the callback below, so that a control being initialised already has its window
    // and bounds and can ask for its graphics.
    window->controls.push_back(o);
  }
  const ClassCode& code = ClassCodes()[classIndex];
  // A control is set up by its initialise callback alone; a constructor registered for its class
  // is not called here.
  if (!c.isControl && code.constructor) {
    reinterpret_cast<ConstructorFn>(code.constructor)(o->Handle());
  } else if (c.isControl) {
    CallBehaviour(o, BehaviourInitialise);
  }
  return o;
}

// Retires the objects under the old session number, before it is raised. Their records stay in the
// index, so a handle kept by a script is reported as being from before Reset.
void Reset(const Profile& profile) {
  State& s = S();
  while (!s.alive.empty()) Retire(s.alive.begin()->second);
  s.windows.clear();
  s.actions.clear();
  s.errors.clear();
  s.warnings.clear();
  s.fills.clear();
  // Must follow the loop above, which counts every retired object as buried.
  s.buriedInSession = 0;
  s.session++;
  // The inline checks read this copy, so the two numbers must change together.
  gSession.number = s.session;
  s.profile = profile;
  Watch(Watchers());
  ForgetAllHandlers();
  ForgetClasses();
}

// Objects for scripts.

namespace {

// An object made for the script, which holds the reference it came with.
HostObject ForScript(Object* o, int references) {
  if (!o) return nullptr;
  o->madeForScript = true;
  // Only says how many of the object's references are the script's; refs itself is not raised,
  // because the reference was already counted.
  o->scriptRefs += references;
  return o->Handle();
}

}  // namespace

void GiveToScript(HostObject object) {
  if (Object* o = Recall(object)) ForScript(o, 1);
}

HostObject NewInstance(const std::string& className, const char* file, int line) {
  ScriptAccess access("NewInstance", nullptr, nullptr, &className, file, line);
  int index = ClassIndex(className);
  if (index < 0) {
    Error("NewInstance: no class named " + className);
    return nullptr;
  }
  access.Leave();  // the constructor is the module's
  return ForScript(CreateInstance(index, nullptr, 0, 0, 0, 0), 1);
}

// Records nothing, and also answers for a freed instance still in quarantine, whose data is then
// poison unless Reset retired it.
void* InstanceData(HostObject instance) {
  Object* o = Recall(instance);
  return o && o->kind == KindInstance ? o->Data() : nullptr;
}

void Lock(HostObject object, const char* file, int line) {
  ScriptAccess access("Lock", object, nullptr, nullptr, file, line);
  if (!object) return;
  if (Object* o = Find(object, "Lock")) {
    // Both counts rise together, so that Unlock can tell the script's references from those of
    // other holders.
    o->refs++;
    o->scriptRefs++;
  }
}

void Unlock(HostObject object, const char* file, int line) {
  ScriptAccess access("Unlock", object, nullptr, nullptr, file, line);
  Object* o = object ? Find(object, "Unlock") : nullptr;
  if (!o) return;
  // Told now, in the script's words: the holder whose reference this takes
  // would only find out when it lets go of it. Only for objects made for the
  // script: what the module's host functions give, a test acting as the
  // module may hold and release.
  if (o->madeForScript && o->scriptRefs <= 0) {
    // Take a new picture whose graphics object also holds it, with 2 references, 1 of them the
    // script's. The first Unlock leaves 1 and 0; the second is recorded here and still drops the
    // reference, which frees the picture.
    Error("Unlock: " + Describe(o) +
          " holds no reference of the script's: this Unlock drops one its other holders own");
  } else {
    // For objects not made for the script this may fall below zero, which is not reported.
    o->scriptRefs--;
  }
  if (o->refs == 1) access.Leave();  // the last reference frees it: a destructor is the module's
  DropReference(object, "Unlock");
}

// Records nothing: unknown, freed and earlier-session objects all give 0.
int RefCount(HostObject object) {
  const Object* o = Recall(object);
  if (!o || o->session != S().session) return 0;
  return o->freed ? 0 : o->refs;
}

bool IsAlive(HostObject object) { return RefCount(object) > 0; }

HostObject NewPicture(int width, int height) {
  return ForScript(NewPictureObject(width, height, 32), 1);
}

void SetPicturePixel(HostObject picture, int x, int y, uint32_t rgb) {
  if (Object* o = FindKind(picture, KindPicture, "SetPicturePixel")) {
    FillPixels(o->pixels, x, y, 1, 1, rgb);
  }
}

uint32_t PicturePixel(HostObject picture, int x, int y) {
  Object* o = FindKind(picture, KindPicture, "PicturePixel");
  return o ? PixelAt(o->pixels, x, y) : 0;
}

void FillPicture(HostObject picture, int x, int y, int width, int height, uint32_t rgb) {
  if (Object* o = FindKind(picture, KindPicture, "FillPicture")) {
    FillPixels(o->pixels, x, y, width, height, rgb);
  }
}

HostObject NewWindow(int width, int height) {
  Object* o = NewObject(KindWindow, 0);
  if (!o) return nullptr;
  o->hwnd = NewMessageWindow();
  if (!o->hwnd || !MakePixels(o->pixels, width, height, 0)) {
    Error("NewWindow: cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
          " window");
    // Copes with either failure: a message window already made is destroyed, and missing pixels
    // are skipped.
    Retire(o);
    return nullptr;
  }
  S().windows[o->hwnd] = o;
  return ForScript(o, 1);
}

HostObject AddControl(HostObject window, const std::string& className, int left, int top, int width,
                      int height, const char* file, int line) {
  ScriptAccess access("AddControl", nullptr, nullptr, &className, file, line);
  Object* w = FindWindowObject(window, "AddControl");
  if (!w) return nullptr;
  int index = ClassIndex(className);
  if (index < 0 || !ClassList()[index].isControl) {
    Error("AddControl: no control named " + className);
    return nullptr;
  }
  access.Leave();
  // Zero script references: the one the control was created with is its window's, so a script that
  // wants to keep the control longer must call Lock.
  return ForScript(CreateInstance(index, w, left, top, width, height), 0);
}

void OpenWindow(HostObject window) {
  Object* w = FindWindowObject(window, "OpenWindow");
  if (!w) return;
  w->everOpened = true;
  // A copy, because open callbacks may add or close controls. One closed meanwhile has lost its
  // window and is skipped below; its record can still be read, since freeing only moves it to
  // quarantine.
  std::vector<Object*> controls = w->controls;
  for (Object* c : controls) {
    if (c->window == w) OpenControl(c);
  }
}

void CloseWindow(HostObject window) {
  if (Object* w = FindWindowObject(window, "CloseWindow")) CloseControls(w);
}

// Runs the close callbacks but leaves the controls on the window with their references, so
// OpenWindow can open them again.
void HideWindow(HostObject window) {
  Object* w = FindWindowObject(window, "HideWindow");
  if (!w) return;
  std::vector<Object*> controls = w->controls;
  for (Object* c : controls) {
    if (c->window == w) CloseControlCallback(c);
  }
}

void CloseControl(HostObject control) {
  Object* c = FindControl(control, "CloseControl");
  if (!c) return;
  if (!c->window) {
    Error("CloseControl: " + Describe(c) + " is on no window");
    return;
  }
  CloseControlCallback(c);
  std::vector<Object*>& list = c->window->controls;
  // The control leaves the list before its reference is released, as that may free it and the
  // window must not go on listing a freed control.
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  c->window = nullptr;
  Release(c);
}

void RedrawControl(HostObject control) {
  Object* c = FindControl(control, "RedrawControl");
  if (!c) return;
  if (!c->window) {
    Error("RedrawControl: " + Describe(c) + " is on no window");
    return;
  }
  void* redraw = ClassCodes()[c->classIndex].behaviour.slots[BehaviourRedraw];
  if (!redraw) return;
  // Made for this one call, it also holds the window while the callback runs. If the module locked
  // it, it outlives the Release below.
  Object* g = NewGraphics(c->window);
  if (!g) return;
  reinterpret_cast<RedrawFn>(redraw)(c->Handle(), g->Handle());
  Release(g);
}

void SetControlBounds(HostObject control, int left, int top, int width, int height) {
  if (Object* c = FindControl(control, "SetControlBounds")) {
    c->left = left;
    c->top = top;
    c->width = width;
    c->height = height;
  }
}

namespace {

HostRect BoundsOf(const Object& c) {
  // The far edges wrap in the rectangle's 16-bit words, also where the
  // 32-bit sum would overflow.
  HostRect rect = {};
  // A top of 32760 with height 20 gives 32780, which wraps to a bottom of -32756. The sum is made
  // unsigned because signed overflow would be undefined.
  rect.top = static_cast<int16_t>(c.top);
  rect.left = static_cast<int16_t>(c.left);
  rect.bottom = static_cast<int16_t>(static_cast<uint32_t>(c.top) + c.height);
  rect.right = static_cast<int16_t>(static_cast<uint32_t>(c.left) + c.width);
  return rect;
}

}  // namespace

HostRect ControlBounds(HostObject control) {
  const Object* c = FindControl(control, "ControlBounds");
  return c ? BoundsOf(*c) : HostRect{};
}

uint32_t FramebufferPixel(HostObject window, int x, int y) {
  Object* w = FindWindowObject(window, "FramebufferPixel");
  return w ? PixelAt(w->pixels, x, y) : 0;
}

int FramebufferWidth(HostObject window) {
  Object* w = FindWindowObject(window, "FramebufferWidth");
  return w ? w->pixels.width : 0;
}

int FramebufferHeight(HostObject window) {
  Object* w = FindWindowObject(window, "FramebufferHeight");
  return w ? w->pixels.height : 0;
}

std::vector<uint32_t> ReadFramebuffer(HostObject window) {
  Object* w = FindWindowObject(window, "ReadFramebuffer");
  if (!w) return {};
  Flush();
  // Rows from the top, so pixel (x, y) is at y * width + x. The top byte is cleared below, to give
  // the same values as FramebufferPixel.
  std::vector<uint32_t> pixels(
      w->pixels.bits, w->pixels.bits + static_cast<size_t>(w->pixels.width) * w->pixels.height);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Unlike the FillRect handed to the module, this does not add to FillLog.
void FillOnGraphics(HostObject graphics, int x, int y, int width, int height, uint32_t rgb) {
  if (Object* g = FindKind(graphics, KindGraphics, "FillOnGraphics")) {
    FillPixels(g->target->pixels, x, y, width, height, rgb);
  }
}

const std::vector<FillCall>& FillLog() { return S().fills; }

void PostAction(HostObject window, std::function<void()> action) {
  Object* w = FindWindowObject(window, "PostAction");
  if (!w) return;
  State& s = S();
  WPARAM id = s.nextAction++;
  // Stored before posting, so the entry exists whenever the message arrives. It runs when the
  // window's messages are dispatched, as by PumpMessages.
  s.actions[id] = {window, std::move(action)};
  if (!PostMessageA(w->hwnd, kActionMessage, id, 0)) {
    // With no message to fetch it, the entry would otherwise stay until the window is freed or
    // Reset runs.
    s.actions.erase(id);
    Error("PostAction: the message could not be posted");
  }
}

void PostClose(HostObject window) {
  Object* w = FindWindowObject(window, "PostClose");
  if (w && !PostMessageA(w->hwnd, WM_CLOSE, 0, 0)) {
    Error("PostClose: the message could not be posted");
  }
}

// Serves every window of the calling thread. Messages posted by an action are handled in the same
// call, so an action that always posts another keeps it from returning.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::vector<std::string> LedgerErrors() {
  State& s = S();
  // Works on a copy: damage found below is added to the result alone, so calling this repeatedly
  // does not pile up the same findings.
  std::vector<std::string> errors = s.errors;
  std::vector<const Object*> checked;
  for (const auto& entry : s.alive) checked.push_back(entry.second);
  // Only this session's objects, which were freed last: a script that runs
  // many sessions checks as fast as one that runs a single one.
  const size_t recent = std::min(s.buriedInSession, s.quarantine.size());
  for (auto it = s.quarantine.end() - static_cast<std::ptrdiff_t>(recent); it != s.quarantine.end();
       ++it) {
    if ((*it)->session == s.session) checked.push_back(*it);
  }
  for (const Object* o : checked) {
    if (!HeaderIntact(o)) errors.push_back(Describe(o) + ": host header or guard overwritten");
    // Free filled the data with poison, so any other byte means that someone wrote through a stale
    // reference.
    if (o->kind == KindInstance && o->freed) {
      const uint8_t* data = o->Data();
      if (!std::all_of(data, data + o->dataSize, [](uint8_t b) { return b == kPoison; })) {
        errors.push_back(Describe(o) + ": instance data written after it was freed");
      }
    }
    // Freed pictures are left out because Free already recorded their open locks.
    if (o->kind == KindPicture && !o->freed && o->descriptionLocks) {
      errors.push_back(Describe(o) + ": description locked " + std::to_string(o->descriptionLocks) +
                       " times without unlock");
    }
  }
  return errors;
}

int LiveObjects() { return static_cast<int>(S().alive.size()); }

std::vector<std::string> LiveObjectReport() {
  std::vector<std::string> report;
  for (const auto& entry : S().alive) report.push_back(Describe(entry.second));
  return report;
}

std::vector<std::string> ScriptObjectReport() {
  std::vector<std::string> report;
  for (const auto& entry : S().alive) {
    if (entry.second->madeForScript) report.push_back(Describe(entry.second));
  }
  return report;
}

std::vector<std::string> Warnings() { return S().warnings; }

// Host functions.

void HostLockObject(HostObject object) { AddReference(object, "QORALockObject"); }
void HostUnlockObject(HostObject object) { DropReference(object, "QORAUnlockObject"); }

void HostLockPictureDescription(HostObject picture, PictureDescription* description) {
  Object* p = FindKind(picture, KindPicture, "lockPictureDescription");
  if (!p) return;
  if (!description) {
    Error("lockPictureDescription: null description");
    return;
  }
  // Only the width and height depend on the picture; the other words are constants.
  const int32_t words[6] = {1, 0, p->pixels.width, p->pixels.height, 32, 0};
  std::memcpy(description->words, words, sizeof words);
  p->descriptionLocks++;
}

void HostUnlockPictureDescription(HostObject picture) {
  Object* p = FindKind(picture, KindPicture, "unlockPictureDescription");
  if (!p) return;
  if (p->descriptionLocks == 0) {
    Error("unlockPictureDescription: " + Describe(p) + " is not locked");
    return;
  }
  p->descriptionLocks--;
}

void HostDrawPicturePrimitive(HDC dc, HostObject picture, HostRect* rect, int32_t) {
  Object* p = FindKind(picture, KindPicture, "drawPicturePrimitive");
  if (!p) return;
  if (!rect || !dc) {
    Error("drawPicturePrimitive: null device context or rectangle");
    return;
  }
  // Nothing is scaled: a 64x64 picture drawn into a 100x50 rectangle copies its top left 64x50
  // pixels.
  int width = std::min(rect->right - rect->left, p->pixels.width);
  int height = std::min(rect->bottom - rect->top, p->pixels.height);
  if (width <= 0 || height <= 0) return;
  HostBlit(dc, rect->left, rect->top, width, height, p->pixels.dc, 0, 0, SRCCOPY);
}

void HostGetControlBounds(HostObject control, HostRect* rect) {
  if (!rect) {
    Error("GetControlBounds: null rectangle");
    return;
  }
  // On an error the caller's rectangle keeps what it held.
  if (const Object* c = FindControl(control, "GetControlBounds")) *rect = BoundsOf(*c);
}

HostObject HostGetControlGraphics(HostObject control) {
  Object* c = FindControl(control, "QORAGetControlGraphics");
  // A control on no window gives null without an error. Otherwise the caller receives the graphics
  // object's only reference and must unlock it.
  if (!c || !c->window) return nullptr;
  Object* g = NewGraphics(c->window);
  return g ? g->Handle() : nullptr;
}

HDC HostGraphicsDC(HostObject graphics) {
  // The plug-in asks for the context of a graphics object it could not get.
  if (!graphics) return nullptr;
  Object* g = FindKind(graphics, KindGraphics, "QORAGraphicsDC");
  // The context belongs to the target and is only lent: it goes when the target's pixels are
  // released, so the caller must not delete it.
  return g ? g->target->pixels.dc : nullptr;
}

HostObject HostPluginNewInstance(const char* className) {
  // An unregistered class is an answer, not a breach: the plug-in copes with null.
  int index = className ? ClassIndex(className) : -1;
  if (index < 0) return nullptr;
  Object* o = CreateInstance(index, nullptr, 0, 0, 0, 0);
  return o ? o->Handle() : nullptr;
}

void HostCtlPosSetter(HostObject control, int32_t which, int32_t value) {
  Object* c = FindControl(control, "ctlPosSetter");
  if (!c) return;
  switch (which) {
    case 0:
      c->left = value;
      break;
    case 1:
      c->top = value;
      break;
    case 2:
      c->width = value;
      break;
    case 3:
      c->height = value;
      break;
    default:
      Error("ctlPosSetter: no position number " + std::to_string(which));
  }
}

HostObject HostPictureGraphicsGetter(HostObject picture) {
  Object* p = FindKind(picture, KindPicture, "pluginPictureGraphicsGetter");
  if (!p) return nullptr;
  Object* g = NewGraphics(p);
  return g ? g->Handle() : nullptr;
}

HostObject HostNewPicture(int32_t width, int32_t height, int32_t depth) {
  Object* o = NewPictureObject(width, height, depth);
  return o ? o->Handle() : nullptr;
}

namespace {

// HostLoadObjectMethod compares it character by character, so a different spacing or parameter
// name is not found.
const char kFillRectDeclaration[] =
    "FillRect( x as integer, y as integer, w as integer, h as integer)";

void GraphicsFillRect(HostObject graphics, int32_t x, int32_t y, int32_t width, int32_t height) {
  Object* g = FindKind(graphics, KindGraphics, "FillRect");
  if (!g) return;
  // Logged as asked for, before any cutting, so fills that are empty or wholly outside the target
  // appear too.
  S().fills.push_back({graphics, x, y, width, height, g->foreColor});
  FillPixels(g->target->pixels, x, y, width, height, g->foreColor);
}

}  // namespace

void* HostLoadObjectMethod(HostObject object, const char* declaration) {
  Object* o = Find(object, "QORALoadObjectMethod");
  if (!o || o->kind != KindGraphics || !declaration) return nullptr;
  // An unknown declaration answers null and records nothing; only an unusable handle is an error.
  if (std::strcmp(declaration, kFillRectDeclaration) != 0) return nullptr;
  // The typed pointer makes the compiler check the function's signature before the cast below
  // discards it.
  FillRectMethod method = &GraphicsFillRect;
  return reinterpret_cast<void*>(method);
}

void HostSetPropValueInt(HostObject object, const char* name, int32_t value) {
  Object* g = FindKind(object, KindGraphics, "QORASetPropValueInt");
  if (!g) return;
  if (!name || std::strcmp(name, "ForeColor") != 0) {
    Error(std::string("QORASetPropValueInt: graphics objects have no property ") +
          (name ? name : "(null)"));
    return;
  }
  // Applies to later FillRect calls on this graphics object; the top byte of the value is dropped.
  g->foreColor = static_cast<uint32_t>(value) & 0xFFFFFF;
}

}  // namespace host
