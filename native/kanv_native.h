// kanv_native.h -- the native side of a widget: realization, the window
// procedure, the release of the native handles and the result check.

#ifndef KANV_NATIVE_KANV_NATIVE_H
#define KANV_NATIVE_KANV_NATIVE_H

#include <string>

#include "platform/kwin.h"
#include "widget/kanv.h"

// The native window class has been registered (set before the first try,
// never cleared: a registration that failed is not tried again).
extern int kanv_class_registered;

// What the platform can refuse a widget: each kind is reported the first
// time for each widget (bits of the record's refusals_reported).
enum KanvRefusal : int {
    KANV_REFUSED_MAKE_CURRENT = 1,
    KANV_REFUSED_SWAP = 2,
};

// The result check of every make-current and swap: true when |res| is TRUE.
// A refusal is reported through kanv_report_error the first time the widget
// meets that kind, and the widget goes on; the process never ends here
// (native/kanv_current_and_swap.cpp).
bool kanv_result_check(Kanv* kanv, kwin::BOOL res, KanvRefusal what);
// Makes the widget's context current, as Kanv_MakeContextCurrent does;
// false when the widget has no live context or the platform refused.
bool kanv_make_current(Kanv* kanv);

// Gives the widget a native window, pixel format, context and colormap in
// place of the window Tk would make (native/kanv_realize.cpp).
int kanv_realize_window(Kanv* kanv);
kwin::LRESULT kanv_window_proc(kwin::HWND window, kwin::UINT message, kwin::WPARAM wParam, kwin::LPARAM lParam);
// Contexts beyond the classic descriptor (native/kanv_context.cpp).
//
// Whether the widget asks for more than the 28 options say (multisampling,
// sRGB, a version, profile or flags, or sharing with another widget): its
// realization then takes the format and context requests below.
bool kanv_asks_beyond_classic(const Kanv* kanv);
// The format the widget's options ask for, for the platform's ChooseFormat.
kwin::FormatRequest kanv_format_request(const Kanv* kanv, const kwin::PIXELFORMATDESCRIPTOR& pfd);
// Makes the context the options ask for on |dc| (its format set), sharing
// with the context the widget shares with: its own old one, kept through a
// rebuild, or the one of the widget -sharecontext or -sharelist names.
// Null, with the message in *message, when it cannot be made; *fresh says
// whether the new context holds none of the widget's objects, *group which
// share group it is in (the one it shares with, else a new one).
kwin::HGLRC kanv_create_requested_context(Kanv* kanv, kwin::HDC dc, bool* fresh, int* group, std::string* message);
// A share group no context has had: for a context that shares with none.
int kanv_new_share_group();
// Sets the -swapinterval asked for on the widget's context, made current
// (nothing when none was asked for, or the platform has no swap control).
void kanv_apply_swap_interval(Kanv* kanv);
// "pathName format": what the widget's context and framebuffer have, as a
// dictionary in the interpreter result.
int kanv_format_info(Kanv* kanv, Tcl_Interp* interp);

// Gives up the native window's context and device context, as its
// WM_DESTROY does, and unlinks the window from the record.
void kanv_release_native(Kanv* kanv);

#endif
