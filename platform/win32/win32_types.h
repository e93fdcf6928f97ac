// win32_types.h -- the Win32 and Tk-for-Windows types, constants and record
// layouts of namespace kwin, taken from the system's headers and Tk's.
//
// <windows.h> declares the types, the records (PIXELFORMATDESCRIPTOR,
// WNDCLASSA, LOGPALETTE, PALETTEENTRY, TEXTMETRICA) and the constants, the
// last as macros, which need no namespace.  Tk's Windows header gives its
// colormap record.  The names code writes with a kwin:: prefix are brought
// into the namespace here.

#ifndef KANV_PLATFORM_WIN32_TYPES_H
#define KANV_PLATFORM_WIN32_TYPES_H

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

using ::BOOL;
using ::BYTE;
using ::WORD;
using ::DWORD;
using ::UINT;
using ::LONG;
using ::ATOM;
using ::COLORREF;
using ::LONG_PTR;
using ::WPARAM;
using ::LPARAM;
using ::LRESULT;
using ::LPCSTR;
using ::SIZE_T;
using ::TRUE;
using ::FALSE;

using ::HWND;
using ::HDC;
using ::HGLRC;
using ::HPALETTE;
using ::HFONT;
using ::HGDIOBJ;
using ::HINSTANCE;
using ::HICON;
using ::HCURSOR;
using ::HBRUSH;
using ::HMENU;
using ::HLOCAL;
using ::WNDPROC;

using ::WNDCLASS;
using ::RECT;
using ::PIXELFORMATDESCRIPTOR;
using ::PALETTEENTRY;
using ::LOGPALETTE;
using ::TEXTMETRICA;

using ::TkWinColormap;

}  // namespace kwin

#endif
