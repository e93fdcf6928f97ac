// kanv_native.h -- the native side of a widget: realization, the window
// procedure, the release of the native handles and the result check.

#ifndef KANV_NATIVE_KANV_NATIVE_H
#define KANV_NATIVE_KANV_NATIVE_H

#include "platform/kwin.h"
#include "widget/kanv.h"

// The native window class has been registered (set before the first try,
// never cleared: a registration that failed is not tried again).
extern int kanv_class_registered;

// The result check of every make-current and swap, active in every build:
// a platform call that did not return TRUE ends the process with the
// standard assertion report naming "res == TRUE" and the source file kanv.
#define KANV_RESULT_CHECK(res) \
    ((res) == kwin::TRUE ? static_cast<void>(0) : kanv_result_check_failed(__LINE__, __func__))
[[noreturn]] void kanv_result_check_failed(unsigned line, const char* function);

// Gives the widget a native window, pixel format, context and colormap in
// place of the window Tk would make (native/kanv_realize.cpp).
int kanv_realize_window(Kanv* kanv);
kwin::LRESULT kanv_window_proc(kwin::HWND window, kwin::UINT message, kwin::WPARAM wParam, kwin::LPARAM lParam);
// Gives up the native window's context and device context, as its
// WM_DESTROY does, and unlinks the window from the record.
void kanv_release_native(Kanv* kanv);

#endif
