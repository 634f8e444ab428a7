// The substitute host: loads the plug-in, answers its host functions by
// name, owns every instance and host object, counts references in a ledger
// and lets scripts written in C++ drive instances by property, method and
// event name, as a script of the real host would.
//
// There is one host per process; Reset starts it afresh.
//
// Host functions and script calls check every object they are given: null
// (where an object is required), unknown, freed, of the wrong kind, or made
// before the last Reset. Each such use is recorded in the ledger and has no
// effect; nothing crashes. QORALockObject, QORAUnlockObject and
// QORAGraphicsDC accept null (the last answers null).
//
// The script's calls (Get, Set, Call, Lock, Unlock, NewInstance, AddControl
// and the On* handlers) take the caller's file and line, by default the C++
// line of the call; an interpreter passes its script's. Script errors carry
// them (ScriptError in host/watch.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "module/binding/abi.h"

enum class Key : int32_t;  // the host's key codes, in host/keys.h

namespace host {

// What the host offers the plug-in.
struct Profile {
  bool runtime = true;               // QORAinRuntime: built application (true) or design time
  bool hasVersion = true;            // whether QORAGetKXVersion is offered at all
  double version = 9.0;              // what QORAGetKXVersion reports
  std::vector<std::string> missing;  // host functions the resolver answers with null
};

// Forgets every object, handler and registration and applies the profile.
// A loaded module stays loaded; call LoadModule or StartModule again to
// register its classes with the new host. Objects of the old host release
// their GDI resources but keep their memory, so that a reference the module
// kept across Reset is reported as such, not mistaken for a new object. No
// callback of the module runs (no destructor, no close).
void Reset(const Profile& profile = Profile());
void* Resolve(const char* name);            // the resolver handed to the plug-in
int ResolveCount(const std::string& name);  // how often the plug-in asked for name

// Loads the module file (dlopen / LoadLibrary) and calls its entry point.
bool LoadModule(const std::string& path);
// The module file of this build, found next to the running executable.
std::string ModulePath();
// Calls a plug-in entry point linked into the test binary.
void StartModule(PluginMainFunction pluginMain);
int RegisteredInterfaceVersion();  // value given to RegisterPluginVersion, -1 if none

// Registration writes the data offset (the size of the host's header in
// front of the instance data) into each record and a distinct non-zero token
// into each event row. Method rows are read as 12-byte rows when the version
// the plug-in was told is below 5.9 (0.0 when QORAGetKXVersion is withheld),
// else as 16-byte rows. Registering a name twice is a ledger error; the
// second record replaces the first.

// Registration as the host read it.
struct MethodInfo {
  void* function;
  void* function2;
  std::string declaration;
  uint32_t flags;  // 0 for 12-byte rows
};
struct EventInfo {
  std::string declaration;
  uint32_t token;  // the token the host gave the row
};
struct ClassInfo {
  std::string name;
  bool isControl;
  uint32_t dataSize;
  uint32_t dataOffset;                           // the offset the host wrote into the record
  const ClassDefinitionRecord* classRecord;      // null for a control
  const ControlDefinitionRecord* controlRecord;  // null for a class
  int methodRowSize;                             // 16 or 12, by the version the host reported
  const void* methodTable;                       // the table the record pointed to when registered
  std::vector<PropertyEntry> properties;
  std::vector<MethodInfo> methods;
  std::vector<EventInfo> events;
};
const std::vector<ClassInfo>& Classes();  // in registration order
const ClassInfo* FindClass(const std::string& name);

// A registered declaration, "Name(a as T, ...) as R", "Name as R" or "Name",
// in its parts; type names as written, empty when a part is absent. valid is
// false when the text has no such form: an unclosed "(", text after ")"
// other than " as R", a parameter without a name or a type.
struct Declaration {
  std::string name;
  std::vector<std::string> parameterTypes;
  std::string resultType;
  bool valid = true;
};
Declaration ParseDeclaration(const std::string& declaration);

// A script value: an integer, a Boolean or an object reference. A C++ bool
// is a Boolean, a Key an Integer.
struct Value {
  enum Kind { Integer, Boolean, Object };
  Kind kind = Integer;
  int32_t i = 0;
  HostObject o = nullptr;
  Value() = default;
  Value(int32_t v) : kind(Integer), i(v) {}
  Value(Key key) : kind(Integer), i(static_cast<int32_t>(key)) {}
  template <typename B, typename = std::enable_if_t<std::is_same<B, bool>::value>>
  Value(B v) : kind(Boolean), i(v ? 1 : 0) {}
  Value(HostObject v) : kind(Object), o(v) {}
  Value(std::nullptr_t) : kind(Object), o(nullptr) {}
  static Value Bool(bool v) {
    Value r;
    r.kind = Boolean;
    r.i = v ? 1 : 0;
    return r;
  }
  bool b() const { return i != 0; }
};

// What an object of a declared type must be: Picture null or a live picture,
// Sprite null or a live instance of the class Sprite (of any class while none
// is named so), Graphics a live graphics object.
enum class ObjectType { None, Picture, Sprite, Graphics };

// Property and method access through the registered rows, by name (any case).
// An unknown name (the error suggests the member named most nearly so), a
// value of the wrong kind (Integer and Boolean are apart), an object other
// than its type admits or a wrong argument count is a script error: it is
// recorded in the ledger and nothing is called.
// Direct rows: the host reads or writes the field itself; a direct Picture
// field holds the host's reference (the new value is locked, the old one
// unlocked); a direct Boolean byte that reads neither 0 nor 1 is a ledger
// error. Accessor rows: the accessor is called by the row's type; an object
// from a Picture getter is returned without a reference for the caller.
// Call parses "Name(a as T, ...) as R" (T, R: Integer, Boolean, Picture,
// Sprite, Graphics; up to four parameters). An object result (NewSprite)
// carries one reference that belongs to the caller.
// A direct object field that holds anything else than its type admits is a
// ledger error, and reads as null.
Value Get(HostObject instance, const std::string& property, const char* file = __builtin_FILE(),
          int line = __builtin_LINE());
void Set(HostObject instance, const std::string& property, Value value,
         const char* file = __builtin_FILE(), int line = __builtin_LINE());
Value Call(HostObject instance, const std::string& method, std::vector<Value> args = {},
           const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Handles: a property or method of a class found once by name, as a compiled
// script binds its member accesses once. Using one checks the instance (alive,
// of the handle's class, of this session) and then does what the row says,
// with the checks and ledger errors of the by-name calls above, and no name
// look-up: a direct row is a field access at its offset, an accessor or method
// row a call. A name the class lacks, an unknown class or a declaration that
// cannot be called gives a handle with a problem; each use of it records the
// problem as a script error and has no effect, as a by-name call would. A
// handle found before Reset, or used on an instance of another class, is a
// script error too. Handles are plain records: copy them freely.
struct Property {
  std::string name;                   // as looked up
  std::string problem;                // why it cannot be used; empty when it can
  std::string suggestion;             // with a problem: a member named nearly so, or empty
  int classIndex = -1;                // its class, in Classes()
  int session = 0;                    // the host session it was found in
  PropertyEntry row = {};             // the registered row
  Value::Kind type = Value::Integer;  // the row's type
  ObjectType objectType = ObjectType::None;
};
struct Method {
  std::string name;
  std::string problem;
  std::string suggestion;
  int classIndex = -1;
  int session = 0;
  MethodInfo row = {};
  std::vector<Value::Kind> parameters;  // as declared
  std::vector<ObjectType> objectTypes;  // of each parameter
  bool hasResult = false;
  Value::Kind result = Value::Integer;
};
// By the class's name, or by the class of a live instance (a null, freed or
// unknown instance is recorded at once and gives a handle with a problem).
Property FindProperty(const std::string& className, const std::string& property);
Property FindProperty(HostObject instance, const std::string& property);
Method FindMethod(const std::string& className, const std::string& method);
Method FindMethod(HostObject instance, const std::string& method);
Value Get(HostObject instance, const Property& property, const char* file = __builtin_FILE(),
          int line = __builtin_LINE());
void Set(HostObject instance, const Property& property, Value value,
         const char* file = __builtin_FILE(), int line = __builtin_LINE());
Value Call(HostObject instance, const Method& method, std::vector<Value> args = {},
           const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Objects. Every New* call gives the caller one reference. Instance data is
// filled with 0xA5 bytes before the constructor or initialise callback runs,
// and with 0xDD when the instance is freed (after its destructor, if any).
// Freed objects stay in quarantine (the latest 100000): their memory is not
// reused meanwhile, so that a late use is reported, never mistaken for a new object.
// An Unlock of an object made for the script (by New*, AddControl or as a
// method's result) that the script holds no reference to (it got none, or
// gave them all back) is a script error when it happens, and still drops the
// reference: the holder it belonged to finds it gone.
HostObject NewInstance(const std::string& className,  // garbage-filled, then constructed
                       const char* file = __builtin_FILE(), int line = __builtin_LINE());
void* InstanceData(HostObject instance);  // the block at the registered data offset
void Lock(HostObject object, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void Unlock(HostObject object, const char* file = __builtin_FILE(), int line = __builtin_LINE());
int RefCount(HostObject object);  // 0 once freed
bool IsAlive(HostObject object);

// Pictures hold 32-bit pixels, white when new; colours are 0xRRGGBB. Pixels
// outside a picture or framebuffer read 0 and are not written.
HostObject NewPicture(int width, int height);
void SetPicturePixel(HostObject picture, int x, int y, uint32_t rgb);
uint32_t PicturePixel(HostObject picture, int x, int y);
void FillPicture(HostObject picture, int x, int y, int width, int height, uint32_t rgb);

// Windows hold a 32-bit framebuffer, black when new, and controls placed in
// window coordinates. AddControl creates the instance and initialises it.
// The window holds the control's only reference: AddControl gives the caller
// none, and the control is freed when the window drops it (CloseWindow,
// CloseControl, or the window's own end) unless the script locked it.
// Graphics objects hold a reference on the picture or window they draw
// into; those of a control (QORAGetControlGraphics, RedrawControl) draw into
// the window's framebuffer in window coordinates, as GetControlBounds gives
// them. A closed control has no graphics (null).
HostObject NewWindow(int width, int height);
HostObject AddControl(HostObject window, const std::string& className, int left, int top, int width,
                      int height, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void OpenWindow(HostObject window);   // the open callback of every control
void CloseWindow(HostObject window);  // the close callback of every control; controls released
// The close callback of every control, which stay on the window: a form
// hidden and shown again, whose OpenWindow opens the same controls again.
void HideWindow(HostObject window);
void CloseControl(HostObject control);   // the close callback; the window drops the control
void RedrawControl(HostObject control);  // the redraw callback with a graphics object
void SetControlBounds(HostObject control, int left, int top, int width, int height);
HostRect ControlBounds(HostObject control);
uint32_t FramebufferPixel(HostObject window, int x, int y);
int FramebufferWidth(HostObject window);
int FramebufferHeight(HostObject window);
// The whole framebuffer, rows top first, as 0xRRGGBB; empty for no window.
std::vector<uint32_t> ReadFramebuffer(HostObject window);

// Graphics objects: fills that scripts make, and a log of the FillRect
// method calls the plug-in made through QORALoadObjectMethod.
void FillOnGraphics(HostObject graphics, int x, int y, int width, int height, uint32_t rgb);
struct FillCall {
  HostObject graphics;
  int32_t x, y, width, height;
  uint32_t colour;  // ForeColor at the call
};
const std::vector<FillCall>& FillLog();

// Script event handlers on a control instance; an empty function removes it.
// The host checks what the plug-in raises an event with (a live graphics
// object, null or live sprites): anything else is a ledger error and the
// handler is not called. A surface looks for its Collision handler when it
// opens: one set on an open surface that opened without one is a warning.
void OnNextFrame(HostObject control, std::function<void()> handler,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE());
void OnPaintTile(HostObject control,
                 std::function<void(HostObject graphics, int column, int row)> handler,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE());
void OnCollision(HostObject control, std::function<void(HostObject s1, HostObject s2)> handler,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Window messages: PostAction queues a message to the window whose dispatch
// runs action; PostClose queues a close that closes the window's controls.
// PumpMessages dispatches what is queued, as the host's own loop does.
void PostAction(HostObject window, std::function<void()> action);
void PostClose(HostObject window);
void PumpMessages();

// The ledger: every contract breach seen since Reset (unlock of a freed or
// unknown object, unlock below zero, use of a freed object, instance data
// written after free, corrupted instance headers, unknown names).
std::vector<std::string> LedgerErrors();
int LiveObjects();  // objects not yet freed
// Objects still alive, described, for failure messages.
std::vector<std::string> LiveObjectReport();
// Those of them the script made (New*, AddControl, a method's object result):
// at the end of a game, what it never released.
std::vector<std::string> ScriptObjectReport();
// Mistakes since Reset that break no contract but make a quietly wrong game,
// each with the place of the script's call when one was under way: a
// Collision handler set after its surface opened, a surface that runs on a
// window never opened.
std::vector<std::string> Warnings();

// Pictures from files, graphics methods and text, as a script of the host
// has them: LoadPicture("ship.png"); a Picture's Width, Height and Graphics;
// a Graphics object's ForeColor, FillRect, DrawPicture, DrawString, Pixel
// and TextSize. Each is checked as the script calls above are: a null,
// freed or wrong object, or a file that cannot be used, is a script error
// in the ledger, named by the call (Graphics.FillRect ...), and has no
// effect. Coordinates are those of the graphics object's target (a
// picture's own, or the window's for a control's); drawing is cut to it.

// A picture from a PNG or BMP file, 32-bit like NewPicture's, with one
// reference for the caller; null after a script error naming the path and
// why (missing or unreadable, empty, not PNG or BMP, truncated, failing a
// PNG checksum, undecodable, no pixels, or larger than kLargestLoadedSide a
// side or kLargestLoadedPixels in all). A relative path is taken from the
// folder of the running program (where ModulePath looks). Transparency: a
// pixel of alpha below 128 becomes white, which sprites leave transparent;
// any other keeps its colour, opaque (so pure white in the file is
// transparent in a sprite too). Grey, palette and 16-bit files give their
// colours as 8-bit RGB.
constexpr int kLargestLoadedSide = 32767;
constexpr int kLargestLoadedPixels = 1 << 24;
HostObject LoadPicture(const std::string& path);
int PictureWidth(HostObject picture);   // 0 after a script error
int PictureHeight(HostObject picture);  // 0 after a script error
// A new graphics object drawing into the picture, with one reference for
// the caller (drop it with Unlock; it holds the picture meanwhile).
HostObject PictureGraphics(HostObject picture);

// Graphics objects: ForeColor starts black. FillRect fills with ForeColor
// (FillOnGraphics takes the colour instead); DrawPicture copies every pixel
// of the picture, white too, with its top left at (x, y); Pixel reads 0 and
// SetPixel writes nothing outside the target.
void SetForeColor(HostObject graphics, uint32_t rgb);
uint32_t ForeColor(HostObject graphics);
void FillRect(HostObject graphics, int x, int y, int width, int height);
void DrawPicture(HostObject graphics, HostObject picture, int x, int y);
uint32_t Pixel(HostObject graphics, int x, int y);
void SetPixel(HostObject graphics, int x, int y, uint32_t rgb);

// Text, in DejaVu Sans Mono, one line, y the baseline. The size is the
// font's em in pixels (kSmallestTextSize to kLargestTextSize; others are a
// script error), every character as wide as the others (a whole number of
// pixels). Coverage is cut to quarters: each pixel of a glyph becomes the
// colour, or a 1/4, 1/2 or 3/4 mix of it with the pixel beneath, computed in
// integers, so that both targets give the same pixels and a text adds at
// most three shades per background colour. Text is UTF-8; characters the
// font lacks show its missing-glyph box.
constexpr int kDefaultTextSize = 12;
constexpr int kSmallestTextSize = 4;
constexpr int kLargestTextSize = 256;
struct TextMetrics {
  int width;   // the advance of the whole text, held to the range of int
  int height;  // ascent and descent: the height of a line
  int ascent;  // from the top of a line to its baseline
};
TextMetrics MeasureText(const std::string& text, int size = kDefaultTextSize);
// Draws into a picture or a graphics object, in that colour.
void DrawText(HostObject pictureOrGraphics, const std::string& text, int x, int y, uint32_t rgb,
              int size = kDefaultTextSize);
// Graphics.DrawString: DrawText in the graphics object's ForeColor and TextSize.
void DrawString(HostObject graphics, const std::string& text, int x, int y);
void SetTextSize(HostObject graphics, int size);  // kDefaultTextSize when new
int TextSize(HostObject graphics);
// The font file for all text until the next call, a relative path taken
// from the program's folder. By default (an empty path) DejaVuSansMono.ttf
// beside the program, else where Debian's fonts-dejavu-core puts it. False after a script error
// saying why the file cannot be used; text then draws nothing, each call a script error, until a
// font loads.
bool SetFont(const std::string& path);

}  // namespace host
