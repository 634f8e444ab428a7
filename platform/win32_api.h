// The Win32 subset that the module and the host call, by its Windows names.
// On Windows it comes from <windows.h>; elsewhere from these declarations,
// implemented by the software stand-in in platform/stand_in.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define WINGDIAPI

typedef uint8_t BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits because long has 64 bits on many other targets; the header structures and the
// wrap of GetTickCount depend on this width.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int16_t SHORT;
typedef uint32_t UINT;
typedef int BOOL;
typedef uint16_t ATOM;
typedef uint32_t COLORREF;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

struct StandInDC;
struct StandInGdiObject;
struct StandInWindow;
struct StandInModule;
typedef StandInDC* HDC;
// Bitmaps and brushes share one record type, so the compiler can't tell HBITMAP from HBRUSH. Calls
// check kind at run time: FillRect returns 0 when given a bitmap.
typedef StandInGdiObject* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HBRUSH;
typedef StandInWindow* HWND;
typedef StandInModule* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HMENU;
typedef void* HICON;
typedef void* HCURSOR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Red sits in the low byte: RGB(1, 2, 3) is 0x00030201. That is the reverse of RGBQUAD's byte
// order, so convert between them field by field.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))

// RGB leaves the top byte zero, so no colour built with it equals this value.
#define CLR_INVALID 0xFFFFFFFFu

// Bits 16 to 23 are a truth table. With source as 0xCC and destination as 0xAA, SRCAND is 0xCC &
// 0xAA = 0x88 and SRCPAINT is 0xCC | 0xAA = 0xEE.
#define SRCCOPY 0x00CC0020u
#define NOTSRCCOPY 0x00330008u
#define SRCAND 0x008800C6u
#define SRCPAINT 0x00EE0086u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define BI_RGB 0
#define DIB_RGB_COLORS 0

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_TIMER 0x0113u
#define WM_LBUTTONDOWN 0x0201u
#define WM_USER 0x0400u

// A marker to compare with, not a window to dereference; intptr_t widens -3 to the size of a
// pointer.
#define HWND_MESSAGE ((HWND)(intptr_t)-3)

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  // Also locates the colour table, which starts biSize bytes after the start of the header.
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: 480 is bottom-up, -480 is top-down with the same 480 rows.
  // CreateDIBSection refuses 0.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // For 8-bit sections 0 means a full table of 256 entries, and a larger count than 256 is
  // refused.
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Room for one entry only. An 8-bit table needs 40 + 256 * 4 = 1064 bytes in all, and GetDIBits
  // writes all 256 entries whatever biClrUsed says.
  RGBQUAD bmiColors[1];
};

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, so positional initialisers must follow that order.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// The stand-in is a shared library, as gdi32 and user32 are on Windows.
#define STAND_IN_API __attribute__((visibility("default")))

// GDI
STAND_IN_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                      HANDLE section, DWORD offset);
// Rows in bits are padded to 16 bits: a width of 17 takes 4 bytes a row.
STAND_IN_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                  const void* bits);
STAND_IN_API HDC CreateCompatibleDC(HDC dc);
// Returns the object replaced; select it back before deleting the new one, as DeleteObject refuses
// an object still selected.
STAND_IN_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
STAND_IN_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                         DWORD rop);
STAND_IN_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy,
                                   UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                                   UINT usage);
STAND_IN_API COLORREF GetPixel(HDC dc, int x, int y);
// The bitmap must be out of every context. With null bits it still fills the colour table and
// returns the line count.
STAND_IN_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                           BITMAPINFO* info, UINT usage);
// Returns the colour as stored: in a 5-5-5 bitmap green 100 becomes 12, which reads back as 99.
STAND_IN_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
STAND_IN_API COLORREF SetBkColor(HDC dc, COLORREF colour);
STAND_IN_API COLORREF GetBkColor(HDC dc);
STAND_IN_API COLORREF SetTextColor(HDC dc, COLORREF colour);
STAND_IN_API COLORREF GetTextColor(HDC dc);
STAND_IN_API HBRUSH CreateSolidBrush(COLORREF colour);
STAND_IN_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Releases the selected bitmap and brush without deleting them.
STAND_IN_API BOOL DeleteDC(HDC dc);
STAND_IN_API BOOL DeleteObject(HGDIOBJ object);
STAND_IN_API BOOL GdiFlush(void);

// Kernel
STAND_IN_API DWORD GetTickCount(void);
STAND_IN_API void OutputDebugStringA(LPCSTR text);
// Finds only libraries already loaded and adds no reference, so the handle doesn't keep one
// loaded.
STAND_IN_API HMODULE GetModuleHandleA(LPCSTR name);

// User: windows and the thread's message queue
STAND_IN_API ATOM RegisterClassA(const WNDCLASSA* windowClass);
STAND_IN_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID param);
STAND_IN_API BOOL DestroyWindow(HWND window);
STAND_IN_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
STAND_IN_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
STAND_IN_API BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax,
                               UINT removeFlags);
STAND_IN_API BOOL TranslateMessage(const MSG* msg);
STAND_IN_API LRESULT DispatchMessageA(const MSG* msg);

// User: keyboard and mouse
STAND_IN_API SHORT GetAsyncKeyState(int virtualKey);
STAND_IN_API BOOL GetKeyboardState(BYTE* keyState);
STAND_IN_API BOOL SetKeyboardState(BYTE* keyState);

#endif
