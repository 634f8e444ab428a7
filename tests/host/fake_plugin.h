// A tiny plug-in linked into the host's tests: a class "Probe" and a control
// "Gadget", registered the way the real module registers its classes, with
// switches that make it break the host's contract on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "module/binding/abi.h"

struct ProbeData {
  int32_t number;
  uint8_t flag;
  uint8_t spare[3];
  HostObject picture;
};

struct GadgetData {
  int32_t colour;
  uint8_t flag;
  uint8_t spare[3];
};

struct FakeSwitches {
  bool writeAtOffsetZero = false;  // the constructor ignores the data offset
  bool leaveFlagUnset = false;     // the constructor leaves the Boolean byte as found
  bool unlockSelfInDestructor = false;
  bool relockInDestructor = false;  // the destructor takes and drops a reference to itself
  bool probeDestructor = true;
};

struct FakeLog {
  std::vector<uint8_t> constructorSaw;  // Probe data as the constructor found it
  std::vector<uint8_t> initialiseSaw;   // Gadget data as initialise found it
  std::vector<int32_t> destructorSaw;   // number of each Probe destroyed
  std::vector<std::pair<std::string, HostObject>> callbacks;  // "open"/"close"/"redraw"
};

extern FakeSwitches gFake;
extern FakeLog gFakeLog;
extern ClassDefinitionRecord gProbeClass;
extern ControlDefinitionRecord gGadgetControl;
extern HostFunctionResolver gFakeResolver;

// The fake's entry point: registers Probe, then Gadget.
void FakeMain(HostFunctionResolver resolver);

ProbeData* ProbeOf(HostObject instance);
GadgetData* GadgetOf(HostObject instance);

// A host function of the running host, by its calling form.
template <typename Fn>
Fn HostFn(const char* name) {
  return reinterpret_cast<Fn>(gFakeResolver(name));
}
