// win32_ops.h -- the operations of namespace kwin on Windows: the system's
// and Tk's own, under their platform names.  Included by platform/kwin.h.
//
// The Win32 and WGL operations are the system's functions themselves,
// brought into the namespace.  Tk's Windows layer is reached through Tk's
// stubs tables, as every call of this library into Tcl and Tk is: Tk's
// headers name its functions as macros over those tables, which serve the
// unqualified calls (Tk_GetHWND, Tk_AttachHWND, Tk_GetHINSTANCE,
// TkWinChildProc) as they stand.  The ones the widget code writes with a
// kwin:: prefix are functions of the namespace that call through the same
// tables.  The test seams (kwin_seam.h) sit on the library's own import
// table, in platform/win32/win32_seam.cpp; the system's functions are
// called directly all the same.

#ifndef KANV_PLATFORM_WIN32_OPS_H
#define KANV_PLATFORM_WIN32_OPS_H

#if !defined(USE_TCL_STUBS) || !defined(USE_TK_STUBS)
#error "the Windows library reaches Tcl and Tk through their stubs tables"
#endif

// Window word 0 holds the record's address.  SetWindowLongA and
// GetWindowLongA keep 32 bits on 64-bit Windows; there the names stand for
// the pointer-sized functions, as <windows.h> makes the pointer-sized names
// stand for the 32-bit functions on 32-bit Windows.
#ifdef _WIN64
#define SetWindowLongA SetWindowLongPtrA
#define GetWindowLongA GetWindowLongPtrA
#endif

namespace kwin {

// ---------------------------------------------------------------------------
// Window classes, windows, messages and device contexts

using ::RegisterClassA;
using ::CreateWindowExA;
using ::DestroyWindow;
using ::IsWindow;
using ::SetWindowLongA;
using ::GetWindowLongA;
using ::SetWindowPos;
using ::WindowFromDC;
using ::GetClientRect;
using ::SetParent;
using ::GetDC;
using ::ReleaseDC;
using ::DefWindowProcA;

// ---------------------------------------------------------------------------
// Pixel formats and OpenGL contexts

using ::ChoosePixelFormat;
using ::SetPixelFormat;
using ::DescribePixelFormat;
using ::GetPixelFormat;
using ::wglCreateContext;
using ::wglDeleteContext;
using ::wglMakeCurrent;
using ::wglGetCurrentContext;
using ::wglGetCurrentDC;
using ::wglShareLists;
using ::SwapBuffers;

// ---------------------------------------------------------------------------
// GDI logical palettes, local memory and fonts

using ::CreatePalette;
using ::DeleteObject;
using ::ResizePalette;
using ::GetPaletteEntries;
using ::SetPaletteEntries;
using ::GetNearestPaletteIndex;
using ::SelectPalette;
using ::RealizePalette;
using ::LocalAlloc;
using ::LocalFree;
using ::SelectObject;
using ::GetTextMetricsA;
using ::wglUseFontBitmapsA;

// ---------------------------------------------------------------------------
// Tk's Windows layer, through Tk's stubs tables

#undef TkWmAddToColormapWindows
#undef TkWmRemoveFromColormapWindows
#undef XDestroyWindow
#undef XMapWindow
#undef XUnmapWindow
#undef XResizeWindow
#undef XConfigureWindow
#undef XRootWindow
#undef XFreeColormap

inline void TkWmAddToColormapWindows(TkWindow* winPtr) { tkIntStubsPtr->tkWmAddToColormapWindows(winPtr); }
inline void TkWmRemoveFromColormapWindows(TkWindow* winPtr)
{
    tkIntStubsPtr->tkWmRemoveFromColormapWindows(winPtr);
}
inline int XDestroyWindow(Display* display, Window window)
{
    return tkIntXlibStubsPtr->xDestroyWindow(display, window);
}
inline int XMapWindow(Display* display, Window window) { return tkIntXlibStubsPtr->xMapWindow(display, window); }
inline int XUnmapWindow(Display* display, Window window)
{
    return tkIntXlibStubsPtr->xUnmapWindow(display, window);
}
inline int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height)
{
    return tkIntXlibStubsPtr->xResizeWindow(display, window, width, height);
}
inline int XConfigureWindow(Display* display, Window window, unsigned int mask, XWindowChanges* changes)
{
    return tkIntXlibStubsPtr->xConfigureWindow(display, window, mask, changes);
}
inline Window XRootWindow(Display* display, int screen) { return tkIntXlibStubsPtr->xRootWindow(display, screen); }

// Window handles on Windows are the system's, one space for the process.
inline HWND GetHWNDOnDisplay(Display*, Window window) { return Tk_GetHWND(window); }

// Tk on Windows gives every window of a screen the screen's one visual and
// depth, whatever the pixel format: nothing to tell it.
inline BOOL GetWindowVisual(HDC, Visual**, int*) { return FALSE; }

// A Tk Colormap on Windows is the address of its TkWinColormap record; a
// window that needs no palette shares the screen's default one.
inline Colormap TkWinColormapHandle(Display*, int, Visual*, TkWinColormap* record)
{
    return reinterpret_cast<Colormap>(record);
}
inline Colormap VisualColormap(Display* display, int screen, Visual*) { return DefaultColormap(display, screen); }
inline TkWinColormap* TkWinColormapRecord(Display*, Colormap colormap)
{
    return reinterpret_cast<TkWinColormap*>(colormap);
}
// Tk's own: deletes the palette (Tk panics when it is still selected into
// a device context) and frees the record, which was made with ckalloc.
inline int XFreeColormap(Display* display, Colormap colormap)
{
    return tkIntXlibStubsPtr->xFreeColormap(display, colormap);
}

// The native font handle Tk keeps for a Tk font: the base font of Tk's
// Windows font record (platform/win32/win32_font.cpp).  Null when the Tk
// running is not the one whose record layout this build reads.
HFONT TkFontHFONT(Tk_Font font);

// Checks that the Tk found (patch level |tk_version|; Kanv_Init has found
// the stubs tables) is one whose private records have the layout this
// build reads; otherwise TCL_ERROR with a message
// (platform/win32/win32_init.cpp).
int InitForInterp(Tcl_Interp* interp, const char* tk_version);

}  // namespace kwin

#endif
