/*
 * Lets the module call the host by name through typed wrappers. The entry point's resolver is
 * stored first; each wrapper then looks its function up through BOUND and Bind, keeps the pointer
 * in a shared table of slots and forwards its arguments. Until a resolver is set, the wrappers
 * take the same path as for a function the host does not offer.
 */
#include "module/binding/host_functions.h"

namespace {

HostFunctionResolver sResolver = nullptr;

// The cast to Fn is unchecked, so the slot's type must match the host's calling form exactly.
// Taking the slot by reference is what makes a found pointer stay for later calls.
template <typename Fn>
Fn Bind(Fn& slot, const char* name) {
  if (!slot && sResolver) slot = reinterpret_cast<Fn>(sResolver(name));
  return slot;
}

// One slot per host function; a null answer leaves the slot empty so that
// the next call asks again.
struct Slots {
  // Field names double as lookup names, so renaming one changes what the host is asked for.
  PluginRegisterClassFn PluginRegisterClass;
  PluginRegisterControlFn PluginRegisterControl;
  QORAGetKXVersionFn QORAGetKXVersion;
  QORAinRuntimeFn QORAinRuntime;
  QORALockObjectFn QORALockObject;
  QORAUnlockObjectFn QORAUnlockObject;
  lockPictureDescriptionFn lockPictureDescription;
  unlockPictureDescriptionFn unlockPictureDescription;
  drawPicturePrimitiveFn drawPicturePrimitive;
  GetEventInstanceFn GetEventInstance;
  GetControlBoundsFn GetControlBounds;
  QORAGetControlGraphicsFn QORAGetControlGraphics;
  QORAGraphicsDCFn QORAGraphicsDC;
  PluginNewInstanceFn PluginNewInstance;
  ctlPosSetterFn ctlPosSetter;
  pluginPictureGraphicsGetterFn pluginPictureGraphicsGetter;
  newPictureFn newPicture;
  QORALoadObjectMethodFn QORALoadObjectMethod;
  QORASetPropValueIntFn QORASetPropValueInt;
};
Slots sSlots;

}  // namespace

// BOUND(newPicture) becomes Bind(sSlots.newPicture, "newPicture").
#define BOUND(name) Bind(sSlots.name, #name)

// A new resolver forgets every binding: a host started afresh in the same
// process may offer other functions than the last one.
void SetHostResolver(HostFunctionResolver resolver) {
  sResolver = resolver;
  // Value-initialisation nulls every slot; otherwise Bind, which asks only for empty slots, would
  // keep returning the previous host's pointers.
  sSlots = Slots();
}

HostFunctionResolver HostResolver() { return sResolver; }

bool HasPluginRegisterClass() { return BOUND(PluginRegisterClass) != nullptr; }
bool HasPluginRegisterControl() { return BOUND(PluginRegisterControl) != nullptr; }

bool HasRequiredFunctions() {
  // The test stops at the first missing name; the names after it stay unbound until their own
  // first use.
  return BOUND(QORALockObject) && BOUND(QORAUnlockObject) && BOUND(lockPictureDescription) &&
         BOUND(unlockPictureDescription);
}

void PluginRegisterClass(ClassDefinitionRecord* record) {
  if (auto fn = BOUND(PluginRegisterClass)) fn(record);
}

void PluginRegisterControl(ControlDefinitionRecord* record) {
  if (auto fn = BOUND(PluginRegisterControl)) fn(record);
}

double QORAGetKXVersion() {
  auto fn = BOUND(QORAGetKXVersion);
  return fn ? fn() : 0.0;
}

bool QORAinRuntime() {
  auto fn = BOUND(QORAinRuntime);
  // Any nonzero byte counts as true. With the function missing, SurfaceRedraw takes its plain fill
  // branch and SurfaceOpen builds nothing.
  return fn ? fn() != 0 : false;
}

void QORALockObject(HostObject object) {
  if (auto fn = BOUND(QORALockObject)) fn(object);
}

void QORAUnlockObject(HostObject object) {
  if (auto fn = BOUND(QORAUnlockObject)) fn(object);
}

void lockPictureDescription(HostObject picture, PictureDescription* description) {
  // Without the host function the description is left as the caller passed it.
  if (auto fn = BOUND(lockPictureDescription)) fn(picture, description);
}

void unlockPictureDescription(HostObject picture) {
  if (auto fn = BOUND(unlockPictureDescription)) fn(picture);
}

void drawPicturePrimitive(HDC dc, HostObject picture, HostRect* rect, int32_t flags) {
  if (auto fn = BOUND(drawPicturePrimitive)) fn(dc, picture, rect, flags);
}

void* GetEventInstance(HostObject control, uint32_t token) {
  auto fn = BOUND(GetEventInstance);
  return fn ? fn(control, token) : nullptr;
}

void GetControlBounds(HostObject control, HostRect* rect) {
  // A missing function leaves rect untouched, so callers zero it first; GetBounds then reports 0
  // for every part.
  if (auto fn = BOUND(GetControlBounds)) fn(control, rect);
}

HostObject QORAGetControlGraphics(HostObject control) {
  auto fn = BOUND(QORAGetControlGraphics);
  return fn ? fn(control) : nullptr;
}

HDC QORAGraphicsDC(HostObject graphics) {
  auto fn = BOUND(QORAGraphicsDC);
  return fn ? fn(graphics) : nullptr;
}

HostObject PluginNewInstance(const char* className) {
  auto fn = BOUND(PluginNewInstance);
  return fn ? fn(className) : nullptr;
}

void ctlPosSetter(HostObject control, int32_t which, int32_t value) {
  if (auto fn = BOUND(ctlPosSetter)) fn(control, which, value);
}

HostObject pluginPictureGraphicsGetter(HostObject picture) {
  auto fn = BOUND(pluginPictureGraphicsGetter);
  return fn ? fn(picture) : nullptr;
}

HostObject newPicture(int32_t width, int32_t height, int32_t depth) {
  auto fn = BOUND(newPicture);
  return fn ? fn(width, height, depth) : nullptr;
}

void* QORALoadObjectMethod(HostObject object, const char* declaration) {
  auto fn = BOUND(QORALoadObjectMethod);
  // Null also stands for a missing lookup function, so SurfaceRedraw tests the result before
  // calling it.
  return fn ? fn(object, declaration) : nullptr;
}

void QORASetPropValueInt(HostObject object, const char* name, int32_t value) {
  if (auto fn = BOUND(QORASetPropValueInt)) fn(object, name, value);
}
