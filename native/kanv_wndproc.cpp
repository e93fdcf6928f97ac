// kanv_wndproc.cpp -- the window procedure of "Kanv Class" and the release
// of a widget's native handles.

#include <tcl.h>

#include "fonts/kanv_fonts.h"
#include "native/kanv_native.h"

using namespace kwin;

// WM_DESTROY gives up the context and device context of the record's current
// native window and clears them from the record, so that no released handle
// stays there (the platform reuses handle values); a window that is not the
// record's current one (a window a later realization replaced) releases
// nothing of the record.
// WM_WINDOWPOSCHANGED lets pending Tcl work run; everything else is Tk's.
LRESULT kanv_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* kanv = reinterpret_cast<Kanv*>(GetWindowLongA(window, 0));
    switch (message) {
    case WM_DESTROY: {
        if (kanv != nullptr && kanv->hwnd == window) {
            if (kanv->hglrc != nullptr) {
                kanv_fonts_context_gone(kanv->hglrc);
                wglDeleteContext(kanv->hglrc);
            }
            if (kanv->hdc != nullptr) ReleaseDC(window, kanv->hdc);
            kanv->hglrc = nullptr;
            kanv->share_group = 0;
            kanv->hdc = nullptr;
            kanv->hwnd = nullptr;
            kanv->context_ready = 0;
            kanv->attached = 0;
        }
        LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        Tcl_ServiceAll();
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        Tcl_ServiceAll();
        return result;
    }
    default:
        return kwin::TkWinChildProc(window, message, wParam, lParam);
    }
}

// Gives up the native window for good (the record is being released): its
// context and device context go, its word no longer names the record, and a
// window that was never handed to Tk is destroyed here, since Tk will not.
void kanv_release_native(Kanv* kanv)
{
    // The record is about to go: no live-context entry may name it, even
    // one of a context a failed realization left behind.
    kanv_fonts_widget_gone(kanv);
    kanv->share_group = 0;
    HWND window = kanv->hwnd;
    if (window == nullptr) return;
    if (kanv->context_ready) {
        kanv_fonts_context_gone(kanv->hglrc);
        wglDeleteContext(kanv->hglrc);
        ReleaseDC(window, kanv->hdc);
    } else if (kanv->hdc != nullptr) {
        // A realization that failed after GetDC left the window's device
        // context with the record, and the platform does not release it
        // with the window; ReleaseDC takes only a device context of this
        // window, so a stale one from an earlier window is left alone.
        ReleaseDC(window, kanv->hdc);
    }
    SetWindowLongA(window, 0, 0);
    kanv->hwnd = nullptr;
    kanv->context_ready = 0;
    if (!kanv->attached) DestroyWindow(window);
    kanv->attached = 0;
}
