// win32_tk.cpp -- the operations of the platform interface that are Tk's
// own on Windows, reached through Tk's stubs tables as every call of this
// library into Tcl and Tk is, and the small ones this backend answers
// itself.  The Win32, WGL and GDI operations are the system's functions
// (platform/kwin.h); the test seams (kwin_seam.h) sit on the library's own
// import table, in platform/win32/win32_seam.cpp.

#include "win32_internal.h"

#if !defined(USE_TCL_STUBS) || !defined(USE_TK_STUBS)
#error "the Windows library reaches Tcl and Tk through their stubs tables"
#endif

namespace kwin {

// ---------------------------------------------------------------------------
// Tk's Windows layer

HWND Tk_GetHWND(Window window) { return tkPlatStubsPtr->tk_GetHWND(window); }

HINSTANCE Tk_GetHINSTANCE() { return tkPlatStubsPtr->tk_GetHINSTANCE(); }

Window Tk_AttachHWND(Tk_Window tkwin, HWND window) { return tkPlatStubsPtr->tk_AttachHWND(tkwin, window); }

LRESULT TkWinChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return tkIntPlatStubsPtr->tkWinChildProc(window, message, wParam, lParam);
}

void TkWmAddToColormapWindows(TkWindow* winPtr) { tkIntStubsPtr->tkWmAddToColormapWindows(winPtr); }

void TkWmRemoveFromColormapWindows(TkWindow* winPtr) { tkIntStubsPtr->tkWmRemoveFromColormapWindows(winPtr); }

// ---------------------------------------------------------------------------
// Tk's Xlib on Windows

int XDestroyWindow(Display* display, Window window) { return tkIntXlibStubsPtr->xDestroyWindow(display, window); }

int XMapWindow(Display* display, Window window) { return tkIntXlibStubsPtr->xMapWindow(display, window); }

int XUnmapWindow(Display* display, Window window) { return tkIntXlibStubsPtr->xUnmapWindow(display, window); }

int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height)
{
    return tkIntXlibStubsPtr->xResizeWindow(display, window, width, height);
}

int XConfigureWindow(Display* display, Window window, unsigned int mask, XWindowChanges* changes)
{
    return tkIntXlibStubsPtr->xConfigureWindow(display, window, mask, changes);
}

Window XRootWindow(Display* display, int screen) { return tkIntXlibStubsPtr->xRootWindow(display, screen); }

// Tk's own: deletes the palette (Tk panics when it is still selected into
// a device context) and frees the record, which was made with ckalloc.
int XFreeColormap(Display* display, Colormap colormap) { return tkIntXlibStubsPtr->xFreeColormap(display, colormap); }

// ---------------------------------------------------------------------------
// What this backend answers itself

// Window handles on Windows are the system's, one space for the process.
HWND GetHWNDOnDisplay(Display*, Window window) { return Tk_GetHWND(window); }

// WGL answers every call before it returns: nothing is deferred.
void BeginDeferredChecks(HDC) {}
DeferredFailure EndDeferredChecks(HDC) { return DEFERRED_NONE; }

// Tk on Windows gives every window of a screen the screen's one visual and
// depth, whatever the pixel format: nothing to tell it.
BOOL GetWindowVisual(HDC, Visual**, int*) { return FALSE; }

// A Tk Colormap on Windows is the address of its TkWinColormap record; a
// window that needs no palette shares the screen's default one.
Colormap TkWinColormapHandle(Display*, int, Visual*, TkWinColormap* record)
{
    return reinterpret_cast<Colormap>(record);
}

Colormap VisualColormap(Display* display, int screen, Visual*) { return DefaultColormap(display, screen); }

TkWinColormap* TkWinColormapRecord(Display*, Colormap colormap) { return reinterpret_cast<TkWinColormap*>(colormap); }

}  // namespace kwin
