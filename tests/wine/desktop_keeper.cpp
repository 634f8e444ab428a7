// Keeps Wine's desktop process alive for a whole test run. Without it,
// every test program that makes a window while the desktop process is not
// running starts one itself, under Wine's time limit, racing the other
// programs of a parallel run; the losers get no window. This program makes
// a window (message-only, as the host's, which needs no display), prints
// "ready" once it has one, and waits until it is killed.
#include <windows.h>

#include <cstdio>

int main() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "DesktopKeeper";
  RegisterClassA(&windowClass);
  HWND window = nullptr;
  // The first window starts the desktop process, which a busy machine may
  // make slow: a few attempts before giving up.
  for (int attempt = 0; attempt < 5 && !window; attempt++) {
    if (attempt) Sleep(1000);
    window = CreateWindowExA(0, windowClass.lpszClassName, "desktop keeper", 0, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  }
  if (!window) {
    std::fprintf(stderr, "desktop_keeper: cannot make a window (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
