// kanv_realize.cpp -- realization: the native child window of class
// "Kanv Class", its pixel format, its OpenGL context and its colormap,
// handed to Tk in place of the window Tk would make for the widget.

#include <tkInt.h>

#include <cstring>

#include "native/kanv_native.h"
#include "ocaml/kanv_ocaml.h"
#include "palette/kanv_palette.h"
#include "widget/kanv_internal.h"

using namespace kwin;

int kanv_class_registered = 0;

namespace {

constexpr const char* kClassName = "Kanv Class";

int fail_with(Kanv* kanv, const char* message)
{
    Tcl_ResetResult(kanv->interp);
    Tcl_AppendResult(kanv->interp, message, nullptr);
    return TCL_ERROR;
}

BYTE low8(int v) { return static_cast<BYTE>(v & 0xff); }

PIXELFORMATDESCRIPTOR pixel_format_request(const Kanv* k)
{
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (k->double_flag) pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (k->stereo_flag) pfd.dwFlags |= PFD_STEREO;
    pfd.iPixelType = k->rgba_flag ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    pfd.cColorBits = low8(k->red_size + k->green_size + k->blue_size);
    pfd.cAlphaBits = k->alpha_flag ? low8(k->alpha_size) : 0;
    pfd.cAccumBits = k->accum_flag
                         ? low8(k->accum_red_size + k->accum_green_size + k->accum_blue_size + k->accum_alpha_size)
                         : 0;
    pfd.cDepthBits = k->depth_flag ? low8(k->depth_size) : 0;
    pfd.cStencilBits = k->stencil_flag ? low8(k->stencil_size) : 0;
    pfd.cAuxBuffers = low8(k->aux_buffers);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

float* zeroed_floats(int n)
{
    auto* map = reinterpret_cast<float*>(ckalloc(sizeof(float) * static_cast<unsigned>(n)));
    std::memset(map, 0, sizeof(float) * static_cast<unsigned>(n));
    return map;
}

}  // namespace

// Builds the widget's native side, in this order: drop the old native window;
// choose the parent; register the class once; create the window and link it
// to the record; take its device context; choose, set and describe the pixel
// format; create the context; choose the colormap and give Tk the visual;
// select the palette; attach the window to Tk; restack it; refuse an overlay;
// deliver a pending ConfigureNotify; map it; make the context current; size
// the float colour maps.  On failure the interpreter result holds the message
// and what was done stays done.
int kanv_realize_window(Kanv* kanv)
{
    auto* winPtr = reinterpret_cast<TkWindow*>(kanv->tkwin);
    Display* display = Tk_Display(kanv->tkwin);

    // 1. Drop the old native window.  Its WM_DESTROY gives up the context and
    // device context.  A window left unattached by a failed realization goes
    // too, and the old id leaves Tk's window table, so that nothing of the
    // old window can reach the widget later.
    kanv->context_ready = 0;
    if (kanv->hwnd != nullptr && !kanv->attached) DestroyWindow(kanv->hwnd);
    if (winPtr->window != None) {
        Window old = winPtr->window;
        if (Tcl_HashEntry* entry = Tcl_FindHashEntry(&winPtr->dispPtr->winTable, reinterpret_cast<char*>(old)))
            Tcl_DeleteHashEntry(entry);
        kwin::XDestroyWindow(display, old);
        winPtr->window = None;
    }
    kanv->attached = 0;

    // 2. The parent: the parent Tk window's window, or the root.
    Window parent_id;
    if (winPtr->parentPtr != nullptr && !(winPtr->flags & TK_TOP_LEVEL)) {
        if (winPtr->parentPtr->window == None) Tk_MakeWindowExist(reinterpret_cast<Tk_Window>(winPtr->parentPtr));
        parent_id = winPtr->parentPtr->window;
    } else {
        parent_id = kwin::XRootWindow(display, winPtr->screenNum);
    }
    HWND parent = Tk_GetHWND(parent_id);

    // 3, 4. The module instance and the class, registered once per process.
    HINSTANCE instance = Tk_GetHINSTANCE();
    if (!kanv_class_registered) {
        kanv_class_registered = 1;
        WNDCLASS wc;
        std::memset(&wc, 0, sizeof wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = kanv_window_proc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = sizeof(LONG_PTR);  // word 0: the record's address
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        if (RegisterClassA(&wc) == 0) return fail_with(kanv, "unable register Kanv window class");
    }

    // 5-8. The window, linked to the record, at the top, and its device context.
    HWND window = CreateWindowExA(0, kClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  kanv->width, kanv->height, parent, nullptr, instance, nullptr);
    if (window == nullptr) return fail_with(kanv, "Kanv: couldn't create native window");
    SetWindowLongA(window, 0, reinterpret_cast<LONG_PTR>(kanv));
    kanv->hwnd = window;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    kanv->hdc = GetDC(window);

    // 9-13. The pixel format and the context.
    PIXELFORMATDESCRIPTOR pfd = pixel_format_request(kanv);
    int format = ChoosePixelFormat(kanv->hdc, &pfd);
    if (format == 0) return fail_with(kanv, "Kanv: couldn't choose pixel format");
    if (SetPixelFormat(kanv->hdc, format, &pfd) == FALSE) return fail_with(kanv, "Kanv: couldn't choose pixel format");
    DescribePixelFormat(kanv->hdc, format, sizeof pfd, &pfd);
    kanv->hglrc = wglCreateContext(kanv->hdc);
    if (kanv->hglrc == nullptr) return fail_with(kanv, "could not create rendering context");
    kanv->context_ready = 1;

    // 14. The colormap.  The depth handed to Tk is the root visual's depth:
    // on X11 bits_per_rgb counts bits per component, not per pixel.
    Screen* screen = DefaultScreenOfDisplay(display);
    Visual* visual = DefaultVisualOfScreen(screen);
    int depth = DefaultDepthOfScreen(screen);
    Colormap colormap = DefaultColormapOfScreen(screen);
    if (kanv->rgba_flag) {
        if (pfd.dwFlags & PFD_NEED_PALETTE)
            colormap = TkWinColormapHandle(display, DefaultScreen(display), kanv_make_rgb_palette(pfd));
        kanv_free_float_maps(kanv);
    } else {
        kanv->ci_colormap_size = pfd.cColorBits >= 12 ? 4096 : 1 << pfd.cColorBits;
        if (kanv->private_cmap_flag)
            colormap = TkWinColormapHandle(display, DefaultScreen(display), kanv_make_ci_palette(kanv));
    }

    // 15, 16. Tk's visual for the window, and the palette in the device context.
    Tk_SetWindowVisual(kanv->tkwin, visual, depth, colormap);
    if (TkWinColormap* record = TkWinColormapRecord(display, colormap)) {
        SelectPalette(kanv->hdc, record->palette, TRUE);
        RealizePalette(kanv->hdc);
    }

    // 17, 18. Hand the window to Tk; changes queued while Tk had no window
    // are dropped.
    Window id = Tk_AttachHWND(kanv->tkwin, window);
    winPtr->window = id;
    kanv->attached = 1;
    int is_new = 0;
    Tcl_HashEntry* entry = Tcl_CreateHashEntry(&winPtr->dispPtr->winTable, reinterpret_cast<char*>(id), &is_new);
    Tcl_SetHashValue(entry, winPtr);
    winPtr->dirtyAtts = 0;
    winPtr->dirtyChanges = 0;

    // 19. Stack below the first following sibling that has a window, and let
    // the top-level install the colormap.
    if (!(winPtr->flags & TK_TOP_LEVEL)) {
        for (TkWindow* sibling = winPtr->nextPtr; sibling != nullptr; sibling = sibling->nextPtr) {
            if (sibling->window == None || (sibling->flags & TK_TOP_LEVEL)) continue;
            XWindowChanges changes;
            std::memset(&changes, 0, sizeof changes);
            changes.sibling = sibling->window;
            changes.stack_mode = Below;
            kwin::XConfigureWindow(display, id, CWSibling | CWStackMode, &changes);
            break;
        }
        if (winPtr->parentPtr != nullptr && winPtr->atts.colormap != winPtr->parentPtr->atts.colormap)
            kwin::TkWmAddToColormapWindows(winPtr);
    }

    // 20. No overlay can be made here.
    if (kanv->overlay_flag) {
        kanv_report_error("Warning: couldn't setup overlay.\n");
        kanv->overlay_flag = 0;
    }

    // 21. A ConfigureNotify Tk held back while the window did not exist.  Its
    // handlers may end the widget, so the record is held meanwhile.
    if ((winPtr->flags & TK_NEED_CONFIG_NOTIFY) && !(winPtr->flags & TK_ALREADY_DEAD)) {
        winPtr->flags &= ~static_cast<unsigned>(TK_NEED_CONFIG_NOTIFY);
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.serial = LastKnownRequestProcessed(display);
        event.xconfigure.send_event = False;
        event.xconfigure.display = display;
        event.xconfigure.event = id;
        event.xconfigure.window = id;
        event.xconfigure.x = winPtr->changes.x;
        event.xconfigure.y = winPtr->changes.y;
        event.xconfigure.width = winPtr->changes.width;
        event.xconfigure.height = winPtr->changes.height;
        event.xconfigure.border_width = winPtr->changes.border_width;
        event.xconfigure.above = winPtr->changes.stack_mode == Above ? winPtr->changes.sibling : None;
        event.xconfigure.override_redirect = winPtr->atts.override_redirect;
        Tcl_Preserve(kanv);
        Tk_HandleEvent(&event);
        bool ended = kanv->tkwin == nullptr;
        if (ended) fail_with(kanv, "Kanv: widget destroyed while it was being realized");
        Tcl_Release(kanv);  // the callers hold the record too
        if (ended) return TCL_ERROR;
    }

    // 22, 23. Map it and make its context current.
    kwin::XMapWindow(display, id);
    kwin::BOOL res = wglMakeCurrent(kanv->hdc, kanv->hglrc);
    KANV_RESULT_CHECK(res);

    // 24. The float colour maps follow ci_colormap_size.
    if (!kanv->rgba_flag && kanv->map_size != kanv->ci_colormap_size) {
        kanv_free_float_maps(kanv);
        kanv->map_size = kanv->ci_colormap_size;
        kanv->red_map = zeroed_floats(kanv->ci_colormap_size);
        kanv->green_map = zeroed_floats(kanv->ci_colormap_size);
        kanv->blue_map = zeroed_floats(kanv->ci_colormap_size);
    }
    return TCL_OK;
}
