// kwin_types.h -- the Win32 and Tk-for-Windows types, constants and record
// layouts the widget code is written with.
//
// These are the platform's published values and layouts, defined here
// because this build has no Windows headers.  They are kept in this one
// header so that a build on Windows can replace it with one that takes the
// same names from <windows.h> and Tk's Windows headers; nothing else of the
// platform interface defines a type or a constant of the platform.

#ifndef KANV_PLATFORM_KWIN_TYPES_H
#define KANV_PLATFORM_KWIN_TYPES_H

#if defined(_WIN32)
// On Windows they are the system's and Tk's own.  <windows.h> declares the
// types, the records (PIXELFORMATDESCRIPTOR, WNDCLASSA, LOGPALETTE,
// PALETTEENTRY, TEXTMETRICA) and the constants, the last as macros, which
// need no namespace.  Tk's Windows header gives its colormap record.  The
// names code writes with a kwin:: prefix are brought into the namespace.
#ifndef NOMINMAX
#define NOMINMAX  // the standard library's min and max, not the macros
#endif
#include <windows.h>

#include <tcl.h>
#include <tkWinInt.h>  // TkWinColormap; with tkInt.h and tkWin.h

// TRUE and FALSE are macros of <windows.h>; the widget code also writes
// them as kwin::TRUE, which a macro would turn into "kwin::1".  They become
// constants of the same values, for the global namespace and for kwin.
#undef TRUE
#undef FALSE
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

namespace kwin {

using ::ATOM;
using ::BOOL;
using ::BYTE;
using ::COLORREF;
using ::DWORD;
using ::FALSE;
using ::LONG;
using ::LONG_PTR;
using ::LPARAM;
using ::LPCSTR;
using ::LRESULT;
using ::SIZE_T;
using ::TRUE;
using ::UINT;
using ::WORD;
using ::WPARAM;

using ::HBRUSH;
using ::HCURSOR;
using ::HDC;
using ::HFONT;
using ::HGDIOBJ;
using ::HGLRC;
using ::HICON;
using ::HINSTANCE;
using ::HLOCAL;
using ::HMENU;
using ::HPALETTE;
using ::HWND;
using ::WNDPROC;

using ::LOGPALETTE;
using ::PALETTEENTRY;
using ::PIXELFORMATDESCRIPTOR;
using ::RECT;
using ::TEXTMETRICA;
using ::WNDCLASS;

using ::TkWinColormap;

}  // namespace kwin
#else

#include <cstddef>
#include <cstdint>

#include <tcl.h>

// The handle types the widget record holds are declared outside the
// namespace, as the public header's C declarations name them.
struct HWND__;
struct HDC__;
struct HGLRC__;

namespace kwin {

// ---------------------------------------------------------------------------
// Basic types and handles

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ATOM = std::uint16_t;
using COLORREF = std::uint32_t;
// Pointer-sized integers: a window word holds a record address on this
// 64-bit platform, so it is pointer-sized, as on 64-bit Windows.
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using SIZE_T = std::size_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct HPALETTE__;
struct HFONT__;
struct HGDIOBJ__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;

using HWND = ::HWND__*;
using HDC = ::HDC__*;
using HGLRC = ::HGLRC__*;
using HPALETTE = HPALETTE__*;
using HFONT = HFONT__*;
using HGDIOBJ = HGDIOBJ__*;
using HINSTANCE = HINSTANCE__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HLOCAL = void*;  // local memory is plain memory

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------
// Window classes and messages

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;

inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;  // bytes of window words; word 0 is LONG_PTR-sized
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// ---------------------------------------------------------------------------
// Pixel formats and OpenGL contexts

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr DWORD PFD_SWAP_EXCHANGE = 0x00000200;
constexpr DWORD PFD_SWAP_COPY = 0x00000400;
constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;

constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the platform's 40-byte layout");

// ---------------------------------------------------------------------------
// GDI logical palettes and local memory

// A rectangle in pixels: right and bottom lie just outside it.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT CLR_INVALID = 0xFFFFFFFF;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xff); }

// ---------------------------------------------------------------------------
// Fonts

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
// ---------------------------------------------------------------------------
// Tk's Windows layer

// Tk's colormap record on Windows: its layout is Tk's.
struct TkWinColormap {
    HPALETTE palette;         // the logical palette
    UINT size;                // number of palette entries in use
    int stale;                // 1 when the palette must be realized again
    Tcl_HashTable refCounts;  // PALETTERGB colour -> allocation count
};

}  // namespace kwin

#endif  // !_WIN32

#endif
