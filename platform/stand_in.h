// What tests and the host control and observe in the software stand-in,
// which Windows does not offer: the clock, the mouse buttons, the input
// source, copies, the debugger output, live object counts, call counts and
// fault injection. Only on the native target.
#pragma once

#ifndef _WIN32
#include <string>

#include "platform/win32_api.h"

// Puts key and mouse state, message queue, debugger output and faults back
// to their starting state, and the clock on the virtual clock at 0, standing
// still. Live objects are kept and stay counted; the input source stays.
STAND_IN_API void StandInReset();

// GetTickCount follows real time (milliseconds of the monotonic clock) until
// one of these is called: from then on the clock is virtual, and each read
// returns the current value, then adds the step (0 by default).
STAND_IN_API void StandInSetTickCount(DWORD ticks);
STAND_IN_API void StandInSetTickStep(DWORD step);
// Back to real time.
STAND_IN_API void StandInUseRealClock();

// The state GetAsyncKeyState reports for a virtual key (mouse buttons included).
STAND_IN_API void StandInSetAsyncKey(int virtualKey, bool down);

// A key going down or up as input: GetAsyncKeyState sees it at once, the
// thread's queue gets WM_KEYDOWN or WM_KEYUP (for no window), and
// GetKeyboardState sees the change once PeekMessageA has removed that message.
STAND_IN_API void StandInKeyInput(int virtualKey, bool down);

// Called after every BitBlt and SetDIBitsToDevice, done or refused, with its
// destination and the rectangle it asked for; null stops the calls. StandInReset keeps it: it
// belongs to whoever watches (the host), not to a test's starting state.
typedef void (*StandInBlitWatcher)(HDC dest, int x, int y, int width, int height);
STAND_IN_API void StandInWatchBlits(StandInBlitWatcher watcher);

// Called by PeekMessageA before it looks at the queue, as a desktop moves
// its devices' input into the thread's queue: a window shown on a real
// screen hands on its keys, mouse buttons and close requests here, through
// StandInKeyInput, StandInSetAsyncKey and PostMessageA. Null removes it.
STAND_IN_API void StandInSetInputSource(void (*source)());

// Everything written with OutputDebugStringA since the last clear.
STAND_IN_API std::string StandInDebugOutput();
STAND_IN_API void StandInClearDebugOutput();

// Live memory device contexts and GDI objects (bitmaps, brushes); stock
// objects such as a context's default bitmap are not counted.
STAND_IN_API int StandInLiveDCs();
STAND_IN_API int StandInLiveGdiObjects();
// The contexts that hold a brush (a new context holds the stock white one).
STAND_IN_API int StandInBrushHolders(HBRUSH brush);

// Bytes of pixel storage held by live bitmaps, and the most held at once
// since the last StandInReset. Bitmaps hold at most 1 GiB together, as in a
// 32-bit process: past that a new one is refused.
STAND_IN_API long long StandInBitmapBytes();
STAND_IN_API long long StandInPeakBitmapBytes();

// GDI calls made since the process started, whether they succeeded or not:
// what a frame costs on Windows, where each call costs far more than here.
struct StandInGdiCalls {
  long long contextsMade;  // CreateCompatibleDC
  long long blits;         // BitBlt
  long long pixelReads;    // GetPixel
  long long blitPixels;    // the pixels BitBlt calls reached, cut to both bitmaps
  long long dibCopies;     // SetDIBitsToDevice
  long long dibPixels;     // the pixels SetDIBitsToDevice calls reached, cut likewise
};
STAND_IN_API StandInGdiCalls StandInGdiCallCounts();

enum StandInFault {
  FaultCreateCompatibleDC,
  FaultCreateDIBSection,
  FaultCreateBitmap,
  FaultGetKeyboardState,
  FaultGetDIBits,
};
// Makes the n-th call from now (1 = the next one) of that kind fail; 0 disarms.
STAND_IN_API void StandInFailNth(StandInFault kind, int n);
// Makes the n-th call from now and every later one fail, until disarmed
// (by either function with 0, or StandInReset).
STAND_IN_API void StandInFailFrom(StandInFault kind, int n);
// Calls of that kind since the last StandInReset, failed ones included.
STAND_IN_API long long StandInCallCount(StandInFault kind);

#endif
