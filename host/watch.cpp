// The watchers of a runner: frames, copies onto windows and script errors.
#include "host/internal.h"

#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace host {

namespace {

Watchers& W() {
  static Watchers* watchers = new Watchers;
  return *watchers;
}

ScriptAccess* sAccess = nullptr;  // the innermost script's call being checked
bool sHostBlit = false;           // the host's own BitBlt is running

// Every BitBlt and SetDIBitsToDevice of the process ends here once done.
void Blitted(HDC dest, int x, int y, int width, int height) {
  if (sHostBlit || !W().screenCopy) return;
  HostObject window = WindowOfDC(dest);
  if (!window) return;
  // A copy of the watcher, which may replace itself.
  std::function<void(const ScreenCopy&)> watcher = W().screenCopy;
  watcher(ScreenCopy{window, x, y, width, height});
}

#ifdef _WIN32
typedef BOOL(WINAPI* BitBltFn)(HDC, int, int, int, int, HDC, int, int, DWORD);

BitBltFn RealBitBlt() {
  static BitBltFn real = reinterpret_cast<BitBltFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "BitBlt")));
  return real;
}

BOOL WINAPI WatchedBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                          DWORD rop) {
  BOOL done = RealBitBlt()(dest, x, y, width, height, source, sx, sy, rop);
  Blitted(dest, x, y, width, height);
  return done;
}

typedef int(WINAPI* SetDIBitsToDeviceFn)(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT,
                                         const void*, const BITMAPINFO*, UINT);

SetDIBitsToDeviceFn RealSetDIBitsToDevice() {
  static SetDIBitsToDeviceFn real = reinterpret_cast<SetDIBitsToDeviceFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "SetDIBitsToDevice")));
  return real;
}

int WINAPI WatchedSetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sx,
                                    int sy, UINT start, UINT lines, const void* bits,
                                    const BITMAPINFO* info, UINT usage) {
  int done =
      RealSetDIBitsToDevice()(dest, x, y, width, height, sx, sy, start, lines, bits, info, usage);
  Blitted(dest, x, y, static_cast<int>(width), static_cast<int>(height));
  return done;
}
#else
void UpdateStandInWatcher() { StandInWatchBlits(W().screenCopy ? &Blitted : nullptr); }
#endif

}  // namespace

void Watch(const Watchers& watchers) {
  W() = watchers;
  gSession.watchesFrames = WatchesFrames();
#ifndef _WIN32
  UpdateStandInWatcher();
#endif
}

const Watchers& CurrentWatchers() { return W(); }

bool WatchesFrames() { return W().frameBegins || W().frameScriptDone; }

#ifdef _WIN32
void RedirectImports(void* module, void* real, void* replacement) {
  uint8_t* base = static_cast<uint8_t*>(module ? module : GetModuleHandleA(nullptr));
  if (!base || !real) return;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return;
  auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; library->Name; library++) {
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; slot->u1.Function; slot++) {
      if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(real)) continue;
      DWORD protection;
      if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) continue;
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(slot, sizeof *slot, protection, &protection);
    }
  }
}
#endif

void WatchCopies(void* module) {
#ifdef _WIN32
  // Every slot of the module's import table that holds gdi32's BitBlt or
  // SetDIBitsToDevice is pointed at ours. A module linked into the program
  // is the program.
  RedirectImports(module, reinterpret_cast<void*>(RealBitBlt()),
                  reinterpret_cast<void*>(&WatchedBitBlt));
  RedirectImports(module, reinterpret_cast<void*>(RealSetDIBitsToDevice()),
                  reinterpret_cast<void*>(&WatchedSetDIBitsToDevice));
#else
  // The stand-in sees every copy of the process.
  (void)module;
  UpdateStandInWatcher();
#endif
}

BOOL HostBlit(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
              DWORD rop) {
  sHostBlit = true;
  BOOL done = BitBlt(dest, x, y, width, height, source, sx, sy, rop);
  sHostBlit = false;
  return done;
}

ScriptAccess::ScriptAccess(const char* operation, HostObject instance, const std::string* member,
                           const std::string* className, const char* file, int line)
    : operation_(operation),
      instance_(instance),
      member_(member),
      className_(className),
      file_(file),
      line_(line),
      outer_(sAccess) {
  sAccess = this;
}

void ScriptAccess::Leave() {
  if (!active_) return;
  active_ = false;
  sAccess = outer_;
}

void ScriptAccess::Report(const std::string& text) {
  if (!sAccess || !W().scriptError) return;
  const ScriptAccess& a = *sAccess;
  ScriptError error;
  error.operation = a.operation_;
  error.className = a.className_ ? *a.className_ : a.instance_ ? ClassOf(a.instance_) : "";
  if (a.member_) error.member = *a.member_;
  error.text = text;
  if (a.file_) error.file = a.file_;
  error.line = a.line_;
  if (a.suggestion_) error.suggestion = *a.suggestion_;
  std::function<void(const ScriptError&)> watcher = W().scriptError;
  watcher(error);
}

std::string ScriptAccess::Place() {
  if (!sAccess || !sAccess->file_) return "";
  return std::string(sAccess->file_) + ":" + std::to_string(sAccess->line_);
}

}  // namespace host
