// Times the calls that absurd script values reach, through the plug-in file
// as a script makes them: controls at the 16-bit edges, large and too large
// for memory, a picture past 16 bits, scrolls by huge distances, a 1 x 1
// backdrop. Each should take well under a second and far less than a
// gigabyte. For each case it prints
//   RESULT case=<name> ms=<time of the call> peak_mb=<the process's peak so far>
//          bitmap_mb=<peak bitmap storage during the call, native only>
//   kx_limits [CASE]    all cases, or the one named (its own process: its peak)
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

#ifdef _WIN32
#define PSAPI_VERSION 2
#include <psapi.h>
#include <windows.h>
#else
#include <sys/resource.h>

#include "platform/stand_in.h"
#endif

namespace {

double PeakMegabytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return counters.PeakWorkingSetSize / 1048576.0;
#else
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
#endif
}

struct Case {
  const char* name;
  int width, height;  // of the control
  // Made before the timed call; the call itself.
  std::function<void(HostObject control)> prepare;
  std::function<void(HostObject control)> call;
};

// A one-line PaintTile handler, as a script would have.
void PaintHandler(HostObject control) {
  host::OnPaintTile(control, [](HostObject g, int c, int r) {
    host::FillOnGraphics(g, 0, 0, 64, 64, static_cast<uint32_t>(c * 40503 + r * 9973) & 0xFFFFFF);
  });
}

// The buffers built with that handler, before the timed call.
void BuildWithHandler(HostObject control) {
  PaintHandler(control);
  host::Call(control, "Update");
}

void BuildWithHandlerAt32(HostObject control) {
  host::Set(control, "Depth", 32);
  BuildWithHandler(control);
}

HostObject gPicture = nullptr;

void Scroll(HostObject control, int32_t dx, int32_t dy) { host::Call(control, "Scroll", {dx, dy}); }

const Case kCases[] = {
    {"control-256x32768-wrapped", 256, 192, [](HostObject c) { host::Call(c, "Update"); },
     [](HostObject c) {
       host::Set(c, "SurfaceTop", -29958);
       host::Set(c, "SurfaceHeight", 32768);
       for (int i = 0; i < 10; i++) host::Call(c, "Update");
     }},
    {"control-32767x32767-depth16", 256, 192,
     [](HostObject c) {
       host::Set(c, "Depth", 16);
       host::Call(c, "Update");
     },
     [](HostObject c) {
       host::Set(c, "SurfaceWidth", 32767);
       host::Set(c, "SurfaceHeight", 32767);
       for (int i = 0; i < 10; i++) host::Call(c, "Update");
     }},
    {"control-4096x4096", 256, 192, BuildWithHandlerAt32,
     [](HostObject c) {
       host::Set(c, "SurfaceWidth", 4096);
       host::Set(c, "SurfaceHeight", 4096);
       host::Call(c, "Update");
     }},
    {"control-7680x4320-8k", 256, 192, BuildWithHandlerAt32,
     [](HostObject c) {
       host::Set(c, "SurfaceWidth", 7680);
       host::Set(c, "SurfaceHeight", 4320);
       host::Call(c, "Update");
     }},
    {"control-32576x32576-no-memory", 256, 192, BuildWithHandlerAt32,
     [](HostObject c) {
       host::Set(c, "SurfaceWidth", 32576);
       host::Set(c, "SurfaceHeight", 32576);
       for (int i = 0; i < 10; i++) host::Call(c, "Update");
     }},
    {"picture-1x100000000", 640, 480,
     [](HostObject c) {
       gPicture = host::NewPicture(1, 100000000);
       host::Call(c, "Update");
     },
     [](HostObject c) {
       HostObject sprite = host::Call(c, "NewSprite", {gPicture, 0, 0}).o;
       host::Set(c, "Backdrop", gPicture);
       host::Call(c, "Update");
       host::Call(sprite, "Close");
       host::Unlock(sprite);
     }},
    {"scroll-2147483647-with-handler", 640, 480, BuildWithHandler,
     [](HostObject c) { Scroll(c, INT_MAX, 0); }},
    {"scroll-100000000-with-handler", 640, 480, BuildWithHandler,
     [](HostObject c) { Scroll(c, 100000000, 0); }},
    {"scroll-int-min-both-with-handler", 640, 480, BuildWithHandler,
     [](HostObject c) { Scroll(c, INT_MIN, INT_MIN); }},
    // The longest scrolls made one shift at a time (2^28 buffer pixels of
    // shifts on each axis), and one past that bound.
    {"scroll-35008-both-546-shifts-640x480", 640, 480, BuildWithHandler,
     [](HostObject c) { Scroll(c, 35008, 35008); }},
    {"scroll-1024-both-15-shifts-4096x4096", 4096, 4096, BuildWithHandlerAt32,
     [](HostObject c) { Scroll(c, 1024, 1024); }},
    {"scroll-512-both-7-shifts-7680x4320", 7680, 4320, BuildWithHandlerAt32,
     [](HostObject c) { Scroll(c, 512, 512); }},
    {"scroll-100000-both-4096x4096", 4096, 4096, BuildWithHandlerAt32,
     [](HostObject c) { Scroll(c, 100000, 100000); }},
    {"backdrop-1x1-640x480", 640, 480,
     [](HostObject c) {
       gPicture = host::NewPicture(1, 1);
       host::Call(c, "Update");
     },
     [](HostObject c) { host::Set(c, "Backdrop", gPicture); }},
};

void RunCase(const Case& c) {
#ifndef _WIN32
  StandInReset();
#endif
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) {
    std::fprintf(stderr, "cannot load %s\n", host::ModulePath().c_str());
    return;
  }
  HostObject window = host::NewWindow(640, 480);
  HostObject control = host::AddControl(window, "SpriteSurface", 0, 0, c.width, c.height);
  host::OpenWindow(window);
  c.prepare(control);
#ifndef _WIN32
  const long long before = StandInBitmapBytes();
  StandInReset();
#endif
  const auto start = std::chrono::steady_clock::now();
  c.call(control);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
#ifndef _WIN32
  const double bitmaps = (StandInPeakBitmapBytes() - before) / 1048576.0;
#else
  const double bitmaps = -1;
#endif
  std::printf("RESULT case=%s ms=%.1f peak_mb=%.0f bitmap_mb=%.1f\n", c.name, ms, PeakMegabytes(),
              bitmaps);
  std::fflush(stdout);
  host::CloseWindow(window);
  host::Unlock(window);
  if (gPicture) host::Unlock(gPicture);
  gPicture = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    if (argc < 2 || std::strcmp(argv[1], c.name) == 0) RunCase(c);
  }
  return 0;
}
