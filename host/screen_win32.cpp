// Host windows on the screen, for the win32 target: a shown window's
// message-only handle is replaced by a visible top-level window of the same
// host window. It paints the framebuffer on WM_PAINT and asks to be painted
// sixty times a second by a timer, so that the cells the engine copies show
// as the run loop dispatches messages; keys and mouse reach the thread's
// queue and keyboard state through the system, as for any window.
#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "host/internal.h"
#include "host/screen.h"

namespace host {
namespace {

const char kScreenClass[] = "KXSubstituteHostForm";
const UINT_PTR kPresentTimer = 1;
const UINT kPresentPeriod = 15;  // milliseconds
const DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// What the screen draws over each shown window, by window handle.
std::map<HWND, ScreenOverlay> sOverlays;

// Under Wine a window shown on X holds its X window in this property. An X
// window destroyed by another client takes the property away and leaves the
// Win32 window shown on nothing, taking no input, for ever.
const char kWineXWindow[] = "__wine_x11_whole_window";
std::set<HWND> sOnX;  // shown windows seen with an X window
std::string sLost;    // what took a window away; empty while none has gone

Object* WindowOf(HWND hwnd) {
  return reinterpret_cast<Object*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// The framebuffer with the window's overlay drawn over a copy of it.
void PaintOverlaid(HDC dc, const Object* w, const ScreenOverlay& overlay) {
  GdiFlush();
  const int width = w->pixels.width, height = w->pixels.height;
  std::vector<uint32_t> copy(w->pixels.bits, w->pixels.bits + static_cast<size_t>(width) * height);
  overlay(copy, width, height);
  const BITMAPINFO info = TopDown32(width, height);
  SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, copy.data(), &info, DIB_RGB_COLORS);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  const Object* w = WindowOf(hwnd);
  auto overlay = sOverlays.find(hwnd);
  if (dc && w && w->pixels.dc && overlay != sOverlays.end())
    PaintOverlaid(dc, w, overlay->second);
  else if (dc && w && w->pixels.dc)
    BitBlt(dc, 0, 0, w->pixels.width, w->pixels.height, w->pixels.dc, 0, 0, SRCCOPY);
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK ScreenProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kPresentTimer) break;
      if (GetPropA(hwnd, kWineXWindow)) {
        sOnX.insert(hwnd);
      } else if (sOnX.erase(hwnd)) {
        if (sLost.empty()) sLost = "its X window was destroyed by another program";
        PostMessageA(hwnd, WM_CLOSE, 0, 0);  // as its close button would
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the framebuffer covers the whole client area
    case WM_SYSCOMMAND:
      // Alt alone would enter the system menu's modal loop and stall the
      // game; Alt+F4 and the close button still close.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);  // then the host closes the controls
      break;
    case WM_DESTROY:
      sOverlays.erase(hwnd);
      sOnX.erase(hwnd);
      break;
    default:
      break;
  }
  return WindowProcedure(hwnd, message, wParam, lParam);
}

bool RegisterScreenClass(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &ScreenProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kScreenClass;
  registered = RegisterClassA(&windowClass) != 0;
  return registered;
}

std::string LastError(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

}  // namespace

bool ShowOnScreen(HostObject window, const std::string& title, std::string& error) {
  Object* w = FindKind(window, KindWindow, "ShowOnScreen");
  if (!w) {
    error = "not a window";
    return false;
  }
  if (GetWindowLongPtrA(w->hwnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(w)) return true;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterScreenClass(instance)) {
    error = LastError("RegisterClass");
    return false;
  }
  RECT frame = {0, 0, w->pixels.width, w->pixels.height};
  AdjustWindowRect(&frame, kStyle, FALSE);
  HWND hwnd = CreateWindowExA(0, kScreenClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              instance, nullptr);
  if (!hwnd) {
    // Under Wine without an X display the window cannot be made.
    error = LastError("CreateWindow") + " (no display: set DISPLAY or run under xvfb-run)";
    return false;
  }
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  MoveWindowHandle(w, hwnd);
  SetTimer(hwnd, kPresentTimer, kPresentPeriod, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  UpdateWindow(hwnd);
  return true;
}

bool ScreenLost(std::string& reason) {
  reason = sLost;
  return !sLost.empty();
}

bool ScreenPosition(HostObject window, int& x, int& y) {
  Object* w = FindKind(window, KindWindow, "ScreenPosition");
  if (!w || WindowOf(w->hwnd) != w || !IsWindowVisible(w->hwnd)) return false;
  POINT origin = {0, 0};
  ClientToScreen(w->hwnd, &origin);
  x = origin.x;
  y = origin.y;
  return true;
}

void DrawOnScreen(HostObject window, ScreenOverlay overlay) {
  Object* w = FindKind(window, KindWindow, "DrawOnScreen");
  if (!w || WindowOf(w->hwnd) != w) return;
  if (overlay)
    sOverlays[w->hwnd] = std::move(overlay);
  else
    sOverlays.erase(w->hwnd);
  InvalidateRect(w->hwnd, nullptr, FALSE);
}

}  // namespace host
