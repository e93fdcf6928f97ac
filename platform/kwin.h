// kwin.h -- the platform operations the widget is written against.
//
// The widget code calls the window, pixel-format, context, palette and font
// operations of the Win32/WGL platform and of Tk's Windows layer, under their
// platform names and with the platform's published constants and record
// layouts.  Everything lives in namespace kwin so that none of it clashes with
// Xlib, GLX or Tk, whose own names (XDestroyWindow, TkWmAddToColormapWindows)
// some of these operations share.
//
// This header is the whole interface, the same for every backend.  Each
// backend implements it in its own folder (platform/x11 for Xlib + GLX +
// Tk's Unix internals, platform/win32 for Windows) and includes what it
// needs there; backend state is private to the backend.  On Windows the
// Win32, WGL and GDI operations are the system's own functions (see
// KWIN_SYSTEM below), and platform/win32 implements the rest through Tk's
// stubs tables.  Every operation below is documented by the effect its
// callers rely on, and, where it matters, by when window messages arrive.
//
// Handles (HWND, HDC, HGLRC, HPALETTE, HFONT) are opaque values that are never
// reused within a process: an operation given a handle that was released
// fails (returns its failure value) instead of touching freed memory.

#ifndef KANV_PLATFORM_KWIN_H
#define KANV_PLATFORM_KWIN_H

// Tk first: on Windows, Tk's Xlib header needs the C runtime's types that
// tcl.h brings.
#include <tk.h>
#include <X11/Xlib.h>

#include "kwin_format.h"
#include "kwin_types.h"

struct TkWindow;  // Tk's internal window record (tkInt.h)

// KWIN_SYSTEM and KWIN_API mark the operations that on Windows are the
// system's own functions: declared with the system's linkage and calling
// convention, these declarations and <windows.h>'s name the same
// functions, so a call through either is the same call.  Elsewhere they are
// the backend's functions of this namespace.
#if defined(_WIN32)
#define KWIN_SYSTEM extern "C" __declspec(dllimport)
#define KWIN_API __stdcall
// Window word 0 holds a record's address.  SetWindowLongA and
// GetWindowLongA keep 32 bits on 64-bit Windows; there the names stand for
// the pointer-sized functions, as <windows.h> makes the pointer-sized names
// stand for the 32-bit functions on 32-bit Windows.
#ifdef _WIN64
#define SetWindowLongA SetWindowLongPtrA
#define GetWindowLongA GetWindowLongPtrA
#endif
// Tk's Windows headers name its Windows layer and its Xlib as macros over
// its stubs tables; here those names are this interface's functions (the
// ones the X11 backend implements too), which platform/win32 implements
// through the same tables.
#undef Tk_GetHWND
#undef Tk_GetHINSTANCE
#undef Tk_AttachHWND
#undef TkWinChildProc
#undef XDestroyWindow
#undef XMapWindow
#undef XUnmapWindow
#undef XResizeWindow
#undef XConfigureWindow
#undef XRootWindow
#undef XFreeColormap
#else
#define KWIN_SYSTEM
#define KWIN_API
#endif

namespace kwin {

// ---------------------------------------------------------------------------
// Window classes, windows and messages

// Registers a class once per name.  Returns a nonzero atom, or 0 when the
// name is already registered, the description is incomplete, or the test
// seam says so.
KWIN_SYSTEM ATOM KWIN_API RegisterClassA(const WNDCLASS* wc);

// Creates a hidden (unless WS_VISIBLE) child window of |parent| and returns
// its handle, or null when the class is unknown, the parent is not a window,
// the X window cannot be made, or the test seam says so.  The window is a
// real X window inside the parent's X window from the start, created with
// the screen's default visual and colormap; SetPixelFormat gives it the
// visual of the chosen format.  The window procedure receives WM_CREATE
// before this returns (word 0 still 0 then).
KWIN_SYSTEM HWND KWIN_API CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                          void* param);

// Destroys a window of the layer: its procedure receives WM_DESTROY while the
// window still exists, synchronously, then the X window is destroyed.
// FALSE for a handle that is not a live window of the layer.
KWIN_SYSTEM BOOL KWIN_API DestroyWindow(HWND window);

// TRUE while |window| is a live window of the layer.
KWIN_SYSTEM BOOL KWIN_API IsWindow(HWND window);

// Window words: |index| is a byte offset into the class's cbWndExtra bytes;
// each word is LONG_PTR-sized.  SetWindowLongA returns the previous value,
// both return 0 for a bad handle or index.
KWIN_SYSTEM LONG_PTR KWIN_API SetWindowLongA(HWND window, int index, LONG_PTR value);
KWIN_SYSTEM LONG_PTR KWIN_API GetWindowLongA(HWND window, int index);

// Stacking (HWND_TOP, HWND_BOTTOM, or directly below |insertAfter|) and,
// without SWP_NOMOVE / SWP_NOSIZE, position and size; SWP_SHOWWINDOW shows
// the window too.  The X server reports the change back; the window
// procedure then receives WM_WINDOWPOSCHANGED.
KWIN_SYSTEM BOOL KWIN_API SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// The window's size as the system has it now: left and top 0, right and
// bottom its width and height.  FALSE for a bad handle.
KWIN_SYSTEM BOOL KWIN_API GetClientRect(HWND window, RECT* rect);

// Makes |parent| (a window of the layer, or a Tk window's handle) the parent
// of |child| (either kind), keeping the child's position and mapped state.
// Returns the previous parent, null on failure.
KWIN_SYSTEM HWND KWIN_API SetParent(HWND child, HWND parent);

// The window's device context, until ReleaseDC.  Null for a bad handle.
KWIN_SYSTEM HDC KWIN_API GetDC(HWND window);
// The window of a device context GetDC gave, null once it is released.
KWIN_SYSTEM HWND KWIN_API WindowFromDC(HDC dc);
// Returns 1 when the device context was released, 0 otherwise.
KWIN_SYSTEM int KWIN_API ReleaseDC(HWND window, HDC dc);

// Default message handling: 0 for every message.
KWIN_SYSTEM LRESULT KWIN_API DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// When messages arrive at a window procedure:
//   WM_CREATE           inside CreateWindowExA, before it returns.
//   WM_DESTROY          inside DestroyWindow or kwin::XDestroyWindow, before
//                       the X window goes; or, when Tk or the X server
//                       destroyed the window (for example with an ancestor),
//                       when Tk's event loop reads the server's DestroyNotify,
//                       after the X window is gone.  Exactly once per window.
//                       (Tk announces its own destructions to its handlers
//                       with a DestroyNotify before it destroys the window;
//                       that one is not taken for the destruction.)
//   WM_WINDOWPOSCHANGED when a ConfigureNotify of the window passes through
//                       Tk's event dispatch: it was moved, resized or
//                       restacked.  One change may bring it more than once.
// After WM_DESTROY the handle is dead.
//
// What the layer keeps from Tk, because on the platform Tk never hears of it:
// the server's DestroyNotify of a window the layer destroyed itself, and the
// server's ConfigureNotify of an attached window when it contradicts Tk's
// record of that window's geometry (as for a window no geometry manager has
// placed yet).

// ---------------------------------------------------------------------------
// Pixel formats and OpenGL contexts

// The closest format (1-based index) for |request| among the configurations
// that can draw to the device context's window with OpenGL; 0 only when none
// can, or when the test seam says so.  The ranking is documented with the
// scorer (platform/pixel_format.h).
KWIN_SYSTEM int KWIN_API ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);

// Sets the format of the device context's window, once: a second call with
// another format fails.  The window gets the format's visual (its X window is
// recreated if the visual differs; it is not attached to Tk yet at that
// point in the widget's order).  FALSE on failure.
KWIN_SYSTEM BOOL KWIN_API SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);

// Describes format |format| into |out| (when |out| is non-null and |bytes|
// is at least 40).  Returns the number of formats, 0 for a bad index.
KWIN_SYSTEM int KWIN_API DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* out);

// The format set on the device context's window, 0 when none.
KWIN_SYSTEM int KWIN_API GetPixelFormat(HDC dc);

KWIN_SYSTEM HGLRC KWIN_API wglCreateContext(HDC dc);        // null on failure
KWIN_SYSTEM BOOL KWIN_API wglDeleteContext(HGLRC context);  // makes no context current first if it was current
// Makes |context| current on the device context's window for this thread;
// with a null context, makes no context current.  TRUE on success.  It
// binds even when the same pair was made current last, if a context was
// bound (or none) with GLX directly since.
KWIN_SYSTEM BOOL KWIN_API wglMakeCurrent(HDC dc, HGLRC context);
// The context wglMakeCurrent made current, while GLX still has it current
// on this thread; null when none is, or one the layer did not bind is.
KWIN_SYSTEM HGLRC KWIN_API wglGetCurrentContext();
// The device context it was made current on, null when none (as above).
KWIN_SYSTEM HDC KWIN_API wglGetCurrentDC();
// Makes |target| share the display lists and textures of |source| (and of
// every context that shares them).  |target| must never have been current;
// FALSE when it has, when the two cannot share (another display or
// screen, formats the driver will not share between) or when the test seam
// says so, and then |target| is unchanged.
KWIN_SYSTEM BOOL KWIN_API wglShareLists(HGLRC source, HGLRC target);
KWIN_SYSTEM BOOL KWIN_API SwapBuffers(HDC dc);  // TRUE on success

// The server's answers to a window's pixel format and its context, waited
// for once.  Between BeginDeferredChecks and EndDeferredChecks on a device
// context, SetPixelFormat and wglCreateContext on it do not wait for the X
// server to say whether their requests failed: they fail at once only for
// what the client side knows, and otherwise return as if they succeeded.
// EndDeferredChecks waits once and returns the first of them the server
// refused (DEFERRED_PIXEL_FORMAT or DEFERRED_CONTEXT), or DEFERRED_NONE.  A
// refused SetPixelFormat is undone (the window has no format and no X window
// again); a refused context is deleted, its handle dead.  A context made on
// a window whose format was refused is the caller's to delete.
enum DeferredFailure {
    DEFERRED_NONE,
    DEFERRED_PIXEL_FORMAT,
    DEFERRED_CONTEXT
};
void BeginDeferredChecks(HDC dc);
DeferredFailure EndDeferredChecks(HDC dc);

// ---------------------------------------------------------------------------
// GDI logical palettes and local memory

KWIN_SYSTEM HPALETTE KWIN_API CreatePalette(const LOGPALETTE* description);  // null for a bad description
KWIN_SYSTEM BOOL KWIN_API DeleteObject(HGDIOBJ object);                      // palettes (fonts are Tk's)
// Grows or shrinks the palette; new entries are black with flags 0.
KWIN_SYSTEM BOOL KWIN_API ResizePalette(HPALETTE palette, UINT entries);
// Both return the number of entries handled (clipped to the palette's size),
// 0 on failure.  GetPaletteEntries with a null |out| returns the palette's size.
KWIN_SYSTEM UINT KWIN_API GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
KWIN_SYSTEM UINT KWIN_API SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in);
// The index of the entry closest to |colour| (squared RGB distance, lowest
// index on a tie); CLR_INVALID for a bad palette.
KWIN_SYSTEM UINT KWIN_API GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
// Selects |palette| into the device context and returns the palette selected
// before (null when none, or on failure).
KWIN_SYSTEM HPALETTE KWIN_API SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Maps the selected palette; returns the number of entries, GDI_ERROR when
// the device context is bad.  A true-colour screen needs no mapping.
KWIN_SYSTEM UINT KWIN_API RealizePalette(HDC dc);

KWIN_SYSTEM HLOCAL KWIN_API LocalAlloc(UINT flags, SIZE_T bytes);
KWIN_SYSTEM HLOCAL KWIN_API LocalFree(HLOCAL memory);  // null on success

// ---------------------------------------------------------------------------
// Fonts

// Selects a font (or palette) into the device context; returns the object
// selected before (null when none, or on failure).
KWIN_SYSTEM HGDIOBJ KWIN_API SelectObject(HDC dc, HGDIOBJ object);
// Metrics of the font selected into the device context; FALSE when none is.
KWIN_SYSTEM BOOL KWIN_API GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Makes display list |listBase| + i hold the bitmap of character code
// |first| + i of the selected font, for i below |count|, in the current
// OpenGL context (glBitmap lists that advance the raster position).
KWIN_SYSTEM BOOL KWIN_API wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase);

// ---------------------------------------------------------------------------
// Tk's Windows layer

// The handle of the window with X id |window|: a window of the layer, or a
// handle standing for a Tk or root window that can be a parent.
HWND Tk_GetHWND(Window window);
// The same for a window of |display|: X ids of different connections can
// be equal, and a process may have Tk windows on several displays.
HWND GetHWNDOnDisplay(Display* display, Window window);
HINSTANCE Tk_GetHINSTANCE();
// Makes the layer window |window| the X window of |tkwin| and returns its X
// id.  Afterwards Tk's event mask and cursor of |tkwin| apply to it; the
// caller enters it in the display's window table, after which Tk dispatches
// its events like those of any Tk window.
Window Tk_AttachHWND(Tk_Window tkwin, HWND window);
// Tk's handling of a child window's messages.  On X11 Tk receives the X
// events of the window itself, so nothing is left to do here: 0.
LRESULT TkWinChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The visual and depth the device context's window was made with for its
// pixel format: what Tk is to record for the Tk window it is attached to,
// so that Tk makes that window's children to match it (a child of another
// depth fails with BadMatch).  FALSE, and nothing set, when the window has
// no X window yet.
BOOL GetWindowVisual(HDC dc, Visual** visual, int* depth);
// Lets the top-level install the window's colormap when it needs to.  (A
// build through Tk's stubs tables has macros of Tk's names for these two.)
#undef TkWmAddToColormapWindows
#undef TkWmRemoveFromColormapWindows
void TkWmAddToColormapWindows(TkWindow* winPtr);
// Takes the window out of its top-level's colormap windows again.
void TkWmRemoveFromColormapWindows(TkWindow* winPtr);

// Xlib calls as the widget uses them.  XDestroyWindow on a layer window is
// DestroyWindow (synchronous WM_DESTROY); on any other window it is Xlib's.
// X protocol errors of these calls are caught and never reach Tk's handler.
// Nor do the errors Mesa's own presentation requests raise when an
// application flushes into a layer window that is already gone.
int XDestroyWindow(Display* display, Window window);
int XMapWindow(Display* display, Window window);
int XUnmapWindow(Display* display, Window window);
int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height);
int XConfigureWindow(Display* display, Window window, unsigned int mask, XWindowChanges* changes);
Window XRootWindow(Display* display, int screen);

// A Colormap the layer hands out is a real X colormap, valid for whatever Tk
// does with it, and stands for one TkWinColormap record.
// A real X colormap of |visual| (|screen|'s root visual when null) on
// |screen| standing for |record|; the same colormap for the same record.
// The record stays the caller's.
Colormap TkWinColormapHandle(Display* display, int screen, Visual* visual, TkWinColormap* record);
// The colormap for windows of |visual| on |screen| that need no palette of
// their own: the screen's default colormap for its default visual; for any
// other visual the layer's one colormap of that visual, made on first use
// and kept until the display closes.  None when the server refuses one.
Colormap VisualColormap(Display* display, int screen, Visual* visual);
// The record of a colormap the layer handed out, or of a screen's default
// colormap (a record made on first use, whose palette holds the 20 reserved
// system colours, each with a reference count of one), which a
// VisualColormap of the screen shares; null for any other colormap.
TkWinColormap* TkWinColormapRecord(Display* display, Colormap colormap);

// Frees a colormap the layer handed out, as Tk's XFreeColormap does on the
// platform: the X colormap, and the record with its palette and counts
// (a record allocated with ckalloc).  A screen's default colormap stays: 0.
int XFreeColormap(Display* display, Colormap colormap);

// The native font handle of a Tk font, as Tk keeps one for each font: valid
// for as long as the process runs.  Core X fonts ("fixed", "8x13", X logical
// font descriptions the server has) are drawn from the server's bitmaps; any
// other font from the face Tk resolves for it.
HFONT TkFontHFONT(Tk_Font font);

// Checks that the Tk the package is initialised in (patch level
// |tk_version|, 8.6.8 or later; Kanv_Init has found the stubs tables) is one
// whose private records have the layout this backend reads; otherwise
// TCL_ERROR with a message.  On X11 they have one layout from 8.6.8 on.
int InitForInterp(Tcl_Interp* interp, const char* tk_version);
}  // namespace kwin

// Both backends.
namespace kwin {

// ---------------------------------------------------------------------------
// Formats and contexts beyond the classic descriptor (platform/kwin_format.h).
// These are the layer's own operations, the same on both backends; each
// backend implements them with its system's extensions (GLX on X11, the WGL
// ARB and EXT extensions on Windows, reached through a dummy context there).

// The closest format (1-based index, the index SetPixelFormat and
// DescribePixelFormat take) for |request| among the formats that can draw
// to the device context's window with OpenGL, ranked by the one scorer
// (platform/pixel_format.h) with multisampling and sRGB as real keys; 0
// when none can, when the platform cannot list its formats, or when the
// test seam fails ChoosePixelFormat.  The request's descriptor is noted as
// ChoosePixelFormat notes its own.
int ChooseFormat(HDC dc, const FormatRequest* request);

// The full description of format |format| of the device context's window,
// multisampling and sRGB included; FALSE for a bad index.
BOOL DescribeFormat(HDC dc, int format, FormatDesc* out);

// A new context for the device context's window (its format set) that
// shares display lists, textures, buffers and shader objects with |share|
// (null: none) from its creation on, made as |request| says (null: a
// classic context).  Null when the context cannot be made (no such
// version or profile), when the two cannot share, or when the test seam
// fails wglCreateContext or, with a share, wglShareLists.  A context made
// here is deleted with wglDeleteContext.
HGLRC CreateContextSharing(HDC dc, HGLRC share, const ContextRequest* request);

// The swap interval of the context current on the device context's window:
// TRUE when the platform has swap control (GLX_EXT_swap_control,
// GLX_MESA_swap_control, WGL_EXT_swap_control) and took it.
BOOL SetSwapInterval(HDC dc, int interval);
// The interval in effect there, -1 when the platform has no swap control.
int GetSwapInterval(HDC dc);

// The address of an OpenGL function for the current context, null when the
// platform does not have it.  On Windows the address belongs to the
// current context (wglGetProcAddress), and the 1.1 functions opengl32
// exports are found there too.
void* GetGLProcAddress(const char* name);

// The twenty colours the platform reserves in every system palette: the
// first ten and the last ten entries of the default palette, in order.
inline constexpr PALETTEENTRY SYSTEM_PALETTE_COLOURS[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Fills a colormap record as Tk makes one: |palette| with |size| entries in
// use, not stale, no colour allocated yet.
inline void InitColormapRecord(TkWinColormap* record, HPALETTE palette, UINT size)
{
    record->palette = palette;
    record->size = size;
    record->stale = 0;
    Tcl_InitHashTable(&record->refCounts, TCL_ONE_WORD_KEYS);
}

}  // namespace kwin

#endif
