// Kernel services of the stand-in and the test hooks that belong to no
// other part: clock, debugger output, module handles, fault injection.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/stand_in/internal.h"

struct StandInModule {};

namespace {

// The clock follows real time, as on Windows, until a test sets it; from
// then on it is virtual and moves only by its step.
bool sVirtualClock = false;
DWORD sTicks = 0;
DWORD sTickStep = 0;
std::string sDebugOutput;
int sFailCountdown[FaultGetDIBits + 1] = {};
StandInModule sProcessModule;

// Milliseconds of the monotonic clock, wrapping like the real 49.7-day counter.
DWORD RealTicks() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                            static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

bool ShouldFail(StandInFault kind) {
  int& countdown = sFailCountdown[kind];
  if (countdown <= 0) return false;
  return --countdown == 0;
}

DWORD CurrentTicks() { return sVirtualClock ? sTicks : RealTicks(); }

DWORD GetTickCount(void) {
  if (!sVirtualClock) return RealTicks();
  DWORD now = sTicks;
  sTicks += sTickStep;  // wraps like the real 49.7-day counter
  return now;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  sDebugOutput += text;
  if (std::getenv("KX_DEBUG_OUTPUT")) std::fputs(text, stderr);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return &sProcessModule;
  // Windows adds ".dll" to a name without an extension; here the shared
  // library suffix takes its place. No reference is kept, as on Windows.
  std::string file = name;
  const char* base = std::strrchr(name, '/');
  if (!std::strchr(base ? base : name, '.')) file += ".so";
  void* library = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  dlclose(library);
  return reinterpret_cast<HMODULE>(library);
}

void StandInReset() {
  sVirtualClock = true;
  sTicks = 0;
  sTickStep = 0;
  sDebugOutput.clear();
  for (int& countdown : sFailCountdown) countdown = 0;
  ResetUserState();
}

void StandInSetTickCount(DWORD ticks) {
  sVirtualClock = true;
  sTicks = ticks;
}

void StandInSetTickStep(DWORD step) {
  sVirtualClock = true;
  sTickStep = step;
}

void StandInUseRealClock() { sVirtualClock = false; }

std::string StandInDebugOutput() { return sDebugOutput; }
void StandInClearDebugOutput() { sDebugOutput.clear(); }

void StandInFailNth(StandInFault kind, int n) { sFailCountdown[kind] = n; }
