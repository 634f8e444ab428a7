/*
 * Describes a class and a control to the host as static tables, and supplies the callbacks those
 * tables point at. FakeMain stores the resolver, clears the log, refreshes the two records and
 * registers them; after that the callbacks run when the host calls through the tables. They reach
 * the host only through HostFn, which reads the stored resolver, so none of them can work before
 * FakeMain has run. What they observe goes into gFakeLog, and gFake alters how they behave.
 */
#include "tests/host/fake_plugin.h"

#include <cstddef>
#include <cstring>

FakeSwitches gFake;
FakeLog gFakeLog;
HostFunctionResolver gFakeResolver = nullptr;

namespace {

// Erases the function's type for the tables. Naming the type, as in
// Code<IntegerGetterFn>(&GetScaled), lets the compiler check the signature first; plain Code(&Sum)
// accepts any function.
template <typename Fn>
void* Code(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// In a row with this accessor, the number after the two accessor slots is an offset into the data
// block. With a called accessor it is the parameter passed in, such as the 3 of Triple.
void* const kDirect = DIRECT_ACCESSOR;

void Unlock(HostObject object) { HostFn<QORAUnlockObjectFn>("QORAUnlockObject")(object); }
void Lock(HostObject object) { HostFn<QORALockObjectFn>("QORALockObject")(object); }

void ProbeConstructor(HostObject instance) {
  ProbeData* data = ProbeOf(instance);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  // Copied before any write, so the log shows the memory exactly as the host handed it over.
  gFakeLog.constructorSaw.assign(bytes, bytes + sizeof(ProbeData));
  if (gFake.writeAtOffsetZero) data = static_cast<ProbeData*>(instance);
  // Saved because the memset below clears it; leaveFlagUnset then puts the found byte back.
  const uint8_t flag = data->flag;
  std::memset(data, 0, sizeof *data);
  data->number = 7;
  if (gFake.leaveFlagUnset) data->flag = flag;
}

void ProbeDestructor(HostObject instance) {
  ProbeData* data = ProbeOf(instance);
  // The number is logged before any Unlock, while the data is still untouched.
  gFakeLog.destructorSaw.push_back(data->number);
  Unlock(data->picture);
  data->picture = nullptr;
  if (gFake.unlockSelfInDestructor) Unlock(instance);
  if (gFake.relockInDestructor) {
    Lock(instance);
    Unlock(instance);
  }
}

int32_t GetScaled(HostObject instance, int32_t parameter) {
  return ProbeOf(instance)->number * parameter;
}

// Division truncates: with parameter 3, 14 is stored as 4 and reads back as 12. The parameter must
// not be 0.
void SetScaled(HostObject instance, int32_t parameter, int32_t value) {
  ProbeOf(instance)->number = value / parameter;
}

// A called Picture setter that keeps its own reference, as the module's do.
void SetImage(HostObject instance, int32_t, HostObject picture) {
  ProbeData* data = ProbeOf(instance);
  // Lock comes before Unlock so that setting the picture already held is harmless: a count of 1
  // goes to 2 and back, where the other order would drop it to 0 first.
  Lock(picture);
  Unlock(data->picture);
  data->picture = picture;
}

// Each argument has its own weight, so swapped arguments change the result: 1, 10, 100, 1000 gives
// 4321.
int32_t Sum(HostObject, int32_t a, int32_t b, int32_t c, int32_t d) {
  return a + 2 * b + 3 * c + 4 * d;
}

uint8_t IsBig(HostObject, int32_t value) { return value > 100; }

// The caller receives the reference from PluginNewInstance, while the new Probe takes its own on
// the picture through SetImage. A failed creation returns null with the picture untouched.
HostObject Spawn(HostObject, HostObject picture, int32_t number) {
  HostObject made = HostFn<PluginNewInstanceFn>("PluginNewInstance")("Probe");
  if (made) {
    ProbeOf(made)->number = number;
    SetImage(made, 0, picture);
  }
  return made;
}

// Leaves one extra reference on the object, which lasts until something such as Drop releases it.
void Hold(HostObject, HostObject object) { Lock(object); }
void Drop(HostObject, HostObject object) { Unlock(object); }
void Touch(HostObject instance) { ProbeOf(instance)->number++; }

// Triple shares its storage with Number, and Image with Picture, so one field can be reached both
// directly and through a called accessor.
PropertyEntry gProbeProperties[] = {
    {nullptr, "Number", "Integer", 0, kDirect, kDirect, offsetof(ProbeData, number), {}},
    {nullptr, "Flag", "Boolean", 0, kDirect, kDirect, offsetof(ProbeData, flag), {}},
    {nullptr, "Picture", "Picture", 0, kDirect, kDirect, offsetof(ProbeData, picture), {}},
    {nullptr,
     "Triple",
     "Integer",
     0,
     Code<IntegerGetterFn>(&GetScaled),
     Code<IntegerSetterFn>(&SetScaled),
     3,
     {}},
    {nullptr,
     "Image",
     "Picture",
     0,
     kDirect,
     Code<PictureSetterFn>(&SetImage),
     offsetof(ProbeData, picture),
     {}},
};

// Each declaration must match its function's parameters after the instance by hand, since Code has
// erased the types.
MethodEntry gProbeMethods[] = {
    {Code(&Sum), nullptr, "Sum(a as Integer, b as Integer, c As Integer, d AS Integer) as Integer",
     0},
    {Code(&IsBig), nullptr, "IsBig(v as Integer) as Boolean", 0},
    {Code(&Spawn), nullptr, "Spawn(p as Picture, n as Integer) as Sprite", 0},
    {Code(&Hold), nullptr, "Hold(p as Picture)", 0},
    {Code(&Drop), nullptr, "Drop(p as Picture)", 0},
    {Code(&Touch), nullptr, "Touch", 0},
};
MethodEntry12 gProbeMethods12[sizeof gProbeMethods / sizeof gProbeMethods[0]];

void GadgetInitialise(HostObject instance) {
  GadgetData* data = GadgetOf(instance);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  gFakeLog.initialiseSaw.assign(bytes, bytes + sizeof(GadgetData));
  std::memset(data, 0, sizeof *data);
}

// Fills the control's bounds with its colour through the graphics object.
void GadgetRedraw(HostObject instance, HostObject graphics) {
  gFakeLog.callbacks.push_back({"redraw", instance});
  HostRect r;
  HostFn<GetControlBoundsFn>("GetControlBounds")(instance, &r);
  HostFn<QORASetPropValueIntFn>("QORASetPropValueInt")(graphics, "ForeColor",
                                                       GadgetOf(instance)->colour);
  // The method is looked up by its full declaration; if that gives null, nothing is filled, though
  // the redraw is already logged.
  auto fill =
      reinterpret_cast<FillRectMethod>(HostFn<QORALoadObjectMethodFn>("QORALoadObjectMethod")(
          graphics, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
  if (fill) fill(graphics, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void GadgetOpen(HostObject instance) { gFakeLog.callbacks.push_back({"open", instance}); }
void GadgetClose(HostObject instance) { gFakeLog.callbacks.push_back({"close", instance}); }

PropertyEntry gGadgetProperties[] = {
    {"Appearance", "Colour", "Integer", 0, kDirect, kDirect, offsetof(GadgetData, colour), {}},
    {"Behavior", "Flag", "Boolean", 2, kDirect, kDirect, offsetof(GadgetData, flag), {}},
};

MethodEntry gGadgetMethods[] = {
    {Code(&Touch), nullptr, "Poke", 0},
};
// The size here and the method count in gGadgetControl are both written as 1, so a new row in
// gGadgetMethods needs both changed.
MethodEntry12 gGadgetMethods12[1];

EventEntry gGadgetEvents[] = {
    {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", 0},
    {"NextFrame()", 0},
    {"Collision(s1 as Sprite, s2 as Sprite)", 0},
    {"Other(x as Integer)", 0},
};

ControlBehaviourTable gGadgetBehaviour = {};

// Hosts below 5.9 get rows without the last field, copied into oldRows; 5.9 itself gets the full
// rows. If the version function can't be resolved, version stays 0.0 and the old form is used.
void* TableForHost(MethodEntry* rows, MethodEntry12* oldRows, uint32_t count) {
  double version = 0.0;
  if (auto fn = HostFn<QORAGetKXVersionFn>("QORAGetKXVersion")) version = fn();
  if (!(version < 5.9)) return rows;
  for (uint32_t i = 0; i < count; i++) {
    oldRows[i] = {rows[i].function, rows[i].function2, rows[i].declaration};
  }
  return oldRows;
}

}  // namespace

ClassDefinitionRecord gProbeClass = {
    9,
    "Probe",
    nullptr,
    sizeof(ProbeData),
    0,
    Code(&ProbeConstructor),
    nullptr,
    gProbeProperties,
    sizeof gProbeProperties / sizeof gProbeProperties[0],
    gProbeMethods,
    sizeof gProbeMethods / sizeof gProbeMethods[0],
    nullptr,
    0,
    {},
};

ControlDefinitionRecord gGadgetControl = {
    9,
    "Gadget",
    sizeof(GadgetData),
    0,
    0,
    0,
    40,
    30,
    gGadgetProperties,
    sizeof gGadgetProperties / sizeof gGadgetProperties[0],
    gGadgetMethods,
    1,
    gGadgetEvents,
    sizeof gGadgetEvents / sizeof gGadgetEvents[0],
    &gGadgetBehaviour,
    0,
    {},
};

// Reads the offset from the record on each call, so an offset written there after registration
// takes effect. The instance must be a non-null Probe, as nothing is checked.
ProbeData* ProbeOf(HostObject instance) {
  return reinterpret_cast<ProbeData*>(static_cast<uint8_t*>(instance) + gProbeClass.dataOffset);
}

GadgetData* GadgetOf(HostObject instance) {
  return reinterpret_cast<GadgetData*>(static_cast<uint8_t*>(instance) + gGadgetControl.dataOffset);
}

// Can run again for a new session: it resets the log, offsets and event tokens that the last one
// may have changed. The destructor is chosen here, so probeDestructor must be set beforehand; the
// other switches are read when a Probe is constructed or destroyed.
void FakeMain(HostFunctionResolver resolver) {
  gFakeResolver = resolver;
  gFakeLog = FakeLog();
  gGadgetBehaviour.slots[BehaviourInitialise] = Code<InitialiseFn>(&GadgetInitialise);
  gGadgetBehaviour.slots[BehaviourRedraw] = Code<RedrawFn>(&GadgetRedraw);
  gGadgetBehaviour.slots[BehaviourOpen] = Code<OpenFn>(&GadgetOpen);
  gGadgetBehaviour.slots[BehaviourClose] = Code<CloseFn>(&GadgetClose);
  gProbeClass.destructor = gFake.probeDestructor ? Code<DestructorFn>(&ProbeDestructor) : nullptr;
  gProbeClass.dataOffset = 0;
  gGadgetControl.dataOffset = 0;
  for (EventEntry& e : gGadgetEvents) e.token = 0;
  if (auto version = HostFn<RegisterPluginVersionFn>("RegisterPluginVersion")) version(9);
  // The method table must be in the record before the record is registered on the next line.
  gProbeClass.methods = TableForHost(gProbeMethods, gProbeMethods12, gProbeClass.methodCount);
  if (auto fn = HostFn<PluginRegisterClassFn>("PluginRegisterClass")) fn(&gProbeClass);
  gGadgetControl.methods =
      TableForHost(gGadgetMethods, gGadgetMethods12, gGadgetControl.methodCount);
  if (auto fn = HostFn<PluginRegisterControlFn>("PluginRegisterControl")) fn(&gGadgetControl);
}
