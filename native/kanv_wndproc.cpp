// kanv_wndproc.cpp -- the window procedure of "Kanv Class", making a
// widget's context current, and showing what was drawn.

#include <GL/gl.h>
#include <tcl.h>

#include "widget/kanv.h"

using namespace kwin;

// WM_DESTROY gives up the context and device context of the record's current
// native window; a window that is not the record's current one (a window a
// later realization replaced) releases nothing of the record.
// WM_WINDOWPOSCHANGED lets pending Tcl work run; everything else is Tk's.
LRESULT kanv_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* kanv = reinterpret_cast<Kanv*>(GetWindowLongA(window, 0));
    switch (message) {
    case WM_DESTROY: {
        if (kanv != nullptr && kanv->hwnd == window) {
            if (kanv->hglrc != nullptr) wglDeleteContext(kanv->hglrc);
            if (kanv->hdc != nullptr) ReleaseDC(window, kanv->hdc);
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
        return TkWinChildProc(window, message, wParam, lParam);
    }
}

// Gives up the native window for good (the record is being released): its
// context and device context go, its word no longer names the record, and a
// window that was never handed to Tk is destroyed here, since Tk will not.
void kanv_release_native(Kanv* kanv)
{
    HWND window = kanv->hwnd;
    if (window == nullptr) return;
    if (kanv->context_ready) {
        wglDeleteContext(kanv->hglrc);
        ReleaseDC(window, kanv->hdc);
    }
    SetWindowLongA(window, 0, 0);
    kanv->hwnd = nullptr;
    kanv->context_ready = 0;
    if (!kanv->attached) DestroyWindow(window);
    kanv->attached = 0;
}

// Makes the widget's context current.  A widget without a live context (its
// realization failed, or it is dying) is left alone.
void Kanv_MakeContextCurrent(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return;
    BOOL res = wglMakeCurrent(kanv->hdc, kanv->hglrc);
    KANV_RESULT_CHECK(res);
}

// Swaps a widget created with -double true, flushes any other.  A widget
// without a live context, or that is dying, shows nothing.
void Kanv_SwapBuffers(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return;
    if (kanv->double_flag) {
        BOOL res = SwapBuffers(kanv->hdc);
        KANV_RESULT_CHECK(res);
    } else {
        glFlush();
    }
}

// The standard assertion failure, in every build.
#undef NDEBUG
#include <assert.h>

void kanv_result_check_failed(unsigned line, const char* function)
{
    __assert_fail("res == TRUE", "kanv", line, function);
}
