// Windows, the thread's message queue and the keyboard of the stand-in.
// Everything runs on one thread, as the host's user interface does, so one
// queue serves the whole process.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/stand_in/internal.h"

// An HWND is a pointer to one of these. CreateWindowExA allocates it and lists it in sWindows; it
// is deleted when it leaves that list. The procedure is copied from the class at creation.
struct StandInWindow {
  WNDPROC procedure;
  HWND parent;
  // Set when DestroyWindow starts, so a window procedure that calls it again from WM_DESTROY gets
  // FALSE instead of a second teardown and delete.
  bool destroying;
};

namespace {

struct WindowClass {
  std::string name;
  WNDPROC procedure;
  ATOM atom;
};

struct QueuedMessage {
  MSG msg;
  bool keyInput;  // came from StandInKeyInput: moves the keyboard state when removed
};

std::vector<WindowClass> sClasses;
ATOM sNextAtom = 0xC000;  // where Windows numbers registered classes from
// The live windows. A handle counts as valid while it is listed here, so functions look it up
// before they read through it.
std::vector<StandInWindow*> sWindows;
std::deque<QueuedMessage> sQueue;
BYTE sKeyboard[256];
// Keys as they are down right now. This can run ahead of sKeyboard, which changes when a key
// message is taken off the queue.
bool sAsyncDown[256];
void (*sInputSource)() = nullptr;

bool SameName(const std::string& a, LPCSTR b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The result points into sClasses, so it holds until the next registration, which may move the
// elements. CreateWindowExA therefore copies the procedure out before it calls any window code.
const WindowClass* FindClass(LPCSTR name) {
  // A value below 0x10000 is a class atom rather than a name.
  uintptr_t atom = reinterpret_cast<uintptr_t>(name);
  for (const WindowClass& c : sClasses) {
    if (atom < 0x10000 ? c.atom == atom : SameName(c.name, name)) return &c;
  }
  return nullptr;
}

// Compares addresses without reading through the handle, so a handle to a deleted window can be
// asked about.
bool IsLiveWindow(HWND window) {
  return std::find(sWindows.begin(), sWindows.end(), window) != sWindows.end();
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  // (HWND)-1 asks for the messages posted to no window.
  if (window == reinterpret_cast<HWND>(-1)) {
    if (msg.hwnd) return false;
  } else if (window && msg.hwnd != window) {
    return false;
  }
  // Two zeros mean no filter, so WM_NULL cannot be asked for alone. Otherwise both ends are
  // included: 0x0100 to 0x0101 takes WM_KEYDOWN and WM_KEYUP.
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

void TakeKeyInput(const MSG& msg) {
  BYTE& key = sKeyboard[msg.wParam & 0xFF];
  if (msg.message == WM_KEYDOWN) {
    // Bit 0x80 is "down", bit 0x01 the toggle. From 0x00 a press gives 0x81, a repeated press
    // leaves 0x81, the release gives 0x01, and the next press gives 0x80.
    if (!(key & 0x80)) key ^= 0x01;  // the toggle flips on each press
    key |= 0x80;
  } else {
    key &= ~0x80;
  }
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool keyInput) {
  // CurrentTicks rather than GetTickCount, so that stamping a message does not advance a stepped
  // virtual clock.
  MSG msg = {window, message, wParam, lParam, CurrentTicks(), {0, 0}};
  sQueue.push_back({msg, keyInput});
}

}  // namespace

// Windows, classes, the next atom and the input source survive this; only the queue and both key
// tables are emptied.
void ResetUserState() {
  sQueue.clear();
  std::memset(sKeyboard, 0, sizeof sKeyboard);
  std::memset(sAsyncDown, 0, sizeof sAsyncDown);
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
  // FindClass would take so small a value for an atom, and copying it into a string would read
  // from that address.
  if (reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000) return 0;
  if (FindClass(windowClass->lpszClassName)) return 0;  // the class already exists
  sClasses.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, sNextAtom});
  return sNextAtom++;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (!className) return nullptr;
  const WindowClass* windowClass = FindClass(className);
  if (!windowClass) return nullptr;
  if (parent && parent != HWND_MESSAGE && !IsLiveWindow(parent)) return nullptr;
  HWND window = new StandInWindow{windowClass->procedure, parent, false};
  // Listed before the first message goes out, so that the procedure can already use the handle,
  // for example to post to itself, while it handles WM_NCCREATE.
  sWindows.push_back(window);
  CREATESTRUCTA create = {
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  if (!window->procedure(window, WM_NCCREATE, 0, createParam)) {
    window->procedure(window, WM_NCDESTROY, 0, 0);
    sWindows.erase(std::find(sWindows.begin(), sWindows.end(), window));
    delete window;
    return nullptr;
  }
  // By now the window counts as created, so refusing it takes the full teardown, with WM_DESTROY,
  // children and queued messages.
  if (window->procedure(window, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  // The order matters: the flag is read only once the handle is known to be live.
  if (!IsLiveWindow(window) || window->destroying) return FALSE;
  window->destroying = true;
  window->procedure(window, WM_DESTROY, 0, 0);
  // Children go with their parent, after it has seen WM_DESTROY.
  std::vector<HWND> children;
  // Collected first because each nested DestroyWindow erases from sWindows, which would invalidate
  // this loop's iterator.
  for (HWND w : sWindows) {
    if (w->parent == window) children.push_back(w);
  }
  for (HWND child : children) DestroyWindow(child);
  window->procedure(window, WM_NCDESTROY, 0, 0);
  sWindows.erase(std::find(sWindows.begin(), sWindows.end(), window));
  // Done after WM_NCDESTROY so that messages posted during the teardown go too, and PeekMessageA
  // hands out none for the deleted window.
  sQueue.erase(std::remove_if(sQueue.begin(), sQueue.end(),
                              [window](const QueuedMessage& q) { return q.msg.hwnd == window; }),
               sQueue.end());
  delete window;
  return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    // CreateWindowExA gives up on a zero answer, so a procedure that passes this message on
    // depends on TRUE here.
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the thread, as PostThreadMessage would.
  if (window && !IsLiveWindow(window)) return FALSE;
  Post(window, message, wParam, lParam, false);
  return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  // Runs before the search, so input that the source queues can be returned by this same call.
  if (sInputSource) sInputSource();
  if (window && window != reinterpret_cast<HWND>(-1) && !IsLiveWindow(window)) return FALSE;
  for (auto it = sQueue.begin(); it != sQueue.end(); ++it) {
    if (!Matches(it->msg, window, filterMin, filterMax)) continue;
    *msg = it->msg;
    // Without PM_REMOVE the message stays queued and the keyboard state stays as it was, so the
    // same peek finds it again.
    if (removeFlags & PM_REMOVE) {
      if (it->keyInput) TakeKeyInput(it->msg);
      sQueue.erase(it);
    }
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Key messages count as translated; no character messages are made, as the
  // stand-in has no keyboard layout.
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages posted to no window end here as well, since null is not in sWindows.
  if (!msg || !IsLiveWindow(msg->hwnd)) return 0;
  return msg->hwnd->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  return sAsyncDown[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE* keyState) {
  // The null check comes first, so such a call does not use up an armed fault.
  if (!keyState || ShouldFail(FaultGetKeyboardState)) return FALSE;
  std::memcpy(keyState, sKeyboard, sizeof sKeyboard);
  return TRUE;
}

BOOL SetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  std::memcpy(sKeyboard, keyState, sizeof sKeyboard);
  return TRUE;
}

void StandInSetAsyncKey(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey <= 255) sAsyncDown[virtualKey] = down;
}

void StandInSetInputSource(void (*source)()) { sInputSource = source; }

// The asynchronous state changes at once, while GetKeyboardState shows the key only after
// PeekMessageA has removed the message. It is posted to no window, so a peek for one particular
// window passes over it.
void StandInKeyInput(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  sAsyncDown[virtualKey] = down;
  Post(nullptr, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), 0, true);
}
