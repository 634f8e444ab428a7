// The virtual clock of headless runs (clock.h).
#include "host/clock.h"

#include "host/host.h"
#include "host/internal.h"
#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace host {

#ifdef _WIN32
namespace {

DWORD sTicks = kVirtualClockStart;

DWORD WINAPI VirtualTickCount() {
  const DWORD now = sTicks;
  sTicks += 1;  // wraps like the real 49.7-day counter
  return now;
}

}  // namespace
#endif

void UseVirtualClock() {
#ifdef _WIN32
  void* real =
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"));
  void* virtualClock = reinterpret_cast<void*>(&VirtualTickCount);
  if (HMODULE module = GetModuleHandleA(ModulePath().c_str()))
    RedirectImports(module, real, virtualClock);
  RedirectImports(nullptr, real, virtualClock);
#else
  StandInSetTickCount(kVirtualClockStart);
  StandInSetTickStep(1);
#endif
}

}  // namespace host
