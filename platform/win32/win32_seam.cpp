// win32_seam.cpp -- the test seams on Windows: operations made to fail, the
// last pixel-format request, and the census of live objects.
//
// The library calls the system's functions through its import table, one
// slot per function.  When the DLL is loaded, the slots of the operations
// the seams watch are pointed at the hooks below, each of which calls the
// function the slot held: so every call of the library still reaches the
// system, and the calls Tk makes itself (from tk86.dll) are not seen.  That
// is why windows and palettes are counted by asking the system whether the
// ones the library made still exist: Tk destroys the widget's windows and
// frees its palettes (XDestroyWindow, XFreeColormap) in its own DLL.  Device
// contexts and rendering contexts are given up only by the library, and are
// counted call by call.  The layer makes no font handles here, Tk does: the
// census counts none.

#include <algorithm>
#include <cstring>
#include <vector>

#include "../kwin_seam.h"
#include "win32_internal.h"

// The import table's slots, by the names mingw-w64's import libraries give
// them.
extern "C" {
extern void* __imp_RegisterClassA;
extern void* __imp_CreateWindowExA;
extern void* __imp_GetDC;
extern void* __imp_ReleaseDC;
extern void* __imp_ChoosePixelFormat;
extern void* __imp_SetPixelFormat;
extern void* __imp_SwapBuffers;
extern void* __imp_CreatePalette;
extern void* __imp_wglCreateContext;
extern void* __imp_wglDeleteContext;
extern void* __imp_wglMakeCurrent;
extern void* __imp_wglShareLists;
}

namespace kwin {

namespace {

bool failing_ops[seam::OP_COUNT];
PIXELFORMATDESCRIPTOR last_request;
int request_count = 0;

std::vector<HWND> made_windows;
std::vector<HPALETTE> made_palettes;
int live_dcs = 0;
int live_contexts = 0;
int context_creations = 0;

// What each slot held before its hook: the system's function.
decltype(&::RegisterClassA) real_RegisterClassA;
decltype(&::CreateWindowExA) real_CreateWindowExA;
decltype(&::GetDC) real_GetDC;
decltype(&::ReleaseDC) real_ReleaseDC;
decltype(&::ChoosePixelFormat) real_ChoosePixelFormat;
decltype(&::SetPixelFormat) real_SetPixelFormat;
decltype(&::SwapBuffers) real_SwapBuffers;
decltype(&::CreatePalette) real_CreatePalette;
decltype(&::wglCreateContext) real_wglCreateContext;
decltype(&::wglDeleteContext) real_wglDeleteContext;
decltype(&::wglMakeCurrent) real_wglMakeCurrent;
decltype(&::wglShareLists) real_wglShareLists;

template <class Handle>
void note_made(std::vector<Handle>& made, Handle h)
{
    // A handle value the system gave out again stands for the new object.
    made.erase(std::remove(made.begin(), made.end(), h), made.end());
    made.push_back(h);
}

ATOM WINAPI hook_RegisterClassA(const WNDCLASSA* wc)
{
    return failing_ops[seam::OP_REGISTER_CLASS] ? 0 : real_RegisterClassA(wc);
}

HWND WINAPI hook_CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (failing_ops[seam::OP_CREATE_WINDOW]) return nullptr;
    HWND h =
        real_CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param);
    if (h != nullptr) note_made(made_windows, h);
    return h;
}

HDC WINAPI hook_GetDC(HWND window)
{
    HDC dc = real_GetDC(window);
    if (dc != nullptr) ++live_dcs;
    return dc;
}

int WINAPI hook_ReleaseDC(HWND window, HDC dc)
{
    int released = real_ReleaseDC(window, dc);
    if (released == 1) --live_dcs;
    return released;
}

int WINAPI hook_ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request)
{
    if (request != nullptr) {
        last_request = *request;
        ++request_count;
    }
    return failing_ops[seam::OP_CHOOSE_PIXEL_FORMAT] ? 0 : real_ChoosePixelFormat(dc, request);
}

BOOL WINAPI hook_SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request)
{
    return failing_ops[seam::OP_SET_PIXEL_FORMAT] ? FALSE : real_SetPixelFormat(dc, format, request);
}

BOOL WINAPI hook_SwapBuffers(HDC dc) { return failing_ops[seam::OP_SWAP_BUFFERS] ? FALSE : real_SwapBuffers(dc); }

HPALETTE WINAPI hook_CreatePalette(const LOGPALETTE* description)
{
    HPALETTE palette = real_CreatePalette(description);
    if (palette != nullptr) note_made(made_palettes, palette);
    return palette;
}

HGLRC WINAPI hook_wglCreateContext(HDC dc)
{
    if (failing_ops[seam::OP_CREATE_CONTEXT]) return nullptr;
    HGLRC context = real_wglCreateContext(dc);
    if (context != nullptr) {
        ++live_contexts;
        ++context_creations;
    }
    return context;
}

BOOL WINAPI hook_wglDeleteContext(HGLRC context)
{
    BOOL deleted = real_wglDeleteContext(context);
    if (deleted) --live_contexts;
    return deleted;
}

BOOL WINAPI hook_wglMakeCurrent(HDC dc, HGLRC context)
{
    return failing_ops[seam::OP_MAKE_CURRENT] ? FALSE : real_wglMakeCurrent(dc, context);
}

BOOL WINAPI hook_wglShareLists(HGLRC source, HGLRC target)
{
    return failing_ops[seam::OP_SHARE_LISTS] ? FALSE : real_wglShareLists(source, target);
}

// Points one import slot at |hook| and keeps what it held in |*real|.
template <class F>
void hook_slot(void** slot, F hook, F* real)
{
    *real = reinterpret_cast<F>(*slot);
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
    *slot = reinterpret_cast<void*>(hook);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// Before any code of the library runs: the DLL's constructors run when it
// is loaded, after the loader has filled the import table.
struct SlotHooks {
    SlotHooks()
    {
        hook_slot(&__imp_RegisterClassA, &hook_RegisterClassA, &real_RegisterClassA);
        hook_slot(&__imp_CreateWindowExA, &hook_CreateWindowExA, &real_CreateWindowExA);
        hook_slot(&__imp_GetDC, &hook_GetDC, &real_GetDC);
        hook_slot(&__imp_ReleaseDC, &hook_ReleaseDC, &real_ReleaseDC);
        hook_slot(&__imp_ChoosePixelFormat, &hook_ChoosePixelFormat, &real_ChoosePixelFormat);
        hook_slot(&__imp_SetPixelFormat, &hook_SetPixelFormat, &real_SetPixelFormat);
        hook_slot(&__imp_SwapBuffers, &hook_SwapBuffers, &real_SwapBuffers);
        hook_slot(&__imp_CreatePalette, &hook_CreatePalette, &real_CreatePalette);
        hook_slot(&__imp_wglCreateContext, &hook_wglCreateContext, &real_wglCreateContext);
        hook_slot(&__imp_wglDeleteContext, &hook_wglDeleteContext, &real_wglDeleteContext);
        hook_slot(&__imp_wglMakeCurrent, &hook_wglMakeCurrent, &real_wglMakeCurrent);
        hook_slot(&__imp_wglShareLists, &hook_wglShareLists, &real_wglShareLists);
    }
};
const SlotHooks slot_hooks;

// The handles in |made| for which |alive| holds; the others are dropped.
template <class Handle, class Alive>
int count_alive(std::vector<Handle>& made, Alive alive)
{
    made.erase(std::remove_if(made.begin(), made.end(), [&](Handle h) { return !alive(h); }), made.end());
    return static_cast<int>(made.size());
}

}  // namespace

namespace win32 {

void note_pixel_format_request(const PIXELFORMATDESCRIPTOR& request)
{
    last_request = request;
    ++request_count;
}

void note_context_made()
{
    ++live_contexts;
    ++context_creations;
}

}  // namespace win32

namespace seam {

void SetFailing(Op op, bool failing) { failing_ops[op] = failing; }

void ClearFailing()
{
    for (bool& f : failing_ops) f = false;
}

bool IsFailing(Op op) { return failing_ops[op]; }

const PIXELFORMATDESCRIPTOR& LastPixelFormatRequest() { return last_request; }
int PixelFormatRequestCount() { return request_count; }
int ContextCreations() { return context_creations; }

Census LiveObjects()
{
    Census c;
    c.windows = count_alive(made_windows, [](HWND h) { return ::IsWindow(h) != FALSE; });
    c.dcs = live_dcs;
    c.contexts = live_contexts;
    c.palettes =
        count_alive(made_palettes, [](HPALETTE h) { return ::GetObjectType(reinterpret_cast<HGDIOBJ>(h)) == OBJ_PAL; });
    c.fonts = 0;
    return c;
}

}  // namespace seam

}  // namespace kwin
