// kanv_realize.cpp -- realization: the native child window of class
// "Kanv Class", its pixel format, its OpenGL context and its colormap,
// handed to Tk in place of the window Tk would make for the widget.

#include <tkInt.h>

#include <cstring>
#include <string>

#include "fonts/kanv_fonts.h"
#include "native/kanv_native.h"
#include "palette/kanv_palette.h"
#include "boundary/kanv_boundary.h"

using namespace kwin;

int kanv_class_registered = 0;

namespace {

constexpr const char* kClassName = "Kanv Class";
constexpr const char* kOverlayWarning = "Warning: couldn't setup overlay.\n";

// What one realization builds before it becomes the record's: the record
// keeps the previous native window's handles until that window is dropped,
// so that its WM_DESTROY releases those and nothing of the new window.
struct NewNative {
    HWND window = nullptr;
    HDC hdc = nullptr;
    HGLRC hglrc = nullptr;
    bool context_tried = false;   // hglrc is the result of wglCreateContext
    int share_group = 0;          // hglrc's share group
    PIXELFORMATDESCRIPTOR pfd{};  // the request, then the chosen format's description
};

TkWindow* tk_record(Kanv* kanv) { return reinterpret_cast<TkWindow*>(kanv->tkwin); }

BYTE low8(long v) { return static_cast<BYTE>(static_cast<unsigned long>(v) & 0xff); }

// The request the visual options make.  Sizes are added in a long, so no
// option value can overflow the sum; each field takes the low 8 bits.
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
    pfd.cColorBits = low8(static_cast<long>(k->red_size) + k->green_size + k->blue_size);
    pfd.cAlphaBits = k->alpha_flag ? low8(k->alpha_size) : 0;
    pfd.cAccumBits = k->accum_flag ? low8(static_cast<long>(k->accum_red_size) + k->accum_green_size +
                                          k->accum_blue_size + k->accum_alpha_size)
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

// Moves the X windows of the widget's Tk children into |window|: they live
// inside the native window, and the server destroys an X window's children
// with it.  Top-levels have windows of their own elsewhere.
void move_tk_children(Kanv* kanv, HWND window)
{
    for (TkWindow* child = tk_record(kanv)->childList; child != nullptr; child = child->nextPtr) {
        if (child->window == None || (child->flags & TK_TOP_HIERARCHY)) continue;
        SetParent(GetHWNDOnDisplay(child->display, child->window), window);
    }
}

// Holds Tcl's service mode at "none" for its lifetime: Tcl_ServiceAll in
// the window procedure then runs nothing.
struct TclWorkDeferred {
    int previous = Tcl_SetServiceMode(TCL_SERVICE_NONE);
    TclWorkDeferred() = default;
    TclWorkDeferred(const TclWorkDeferred&) = delete;
    TclWorkDeferred& operator=(const TclWorkDeferred&) = delete;
    ~TclWorkDeferred() { Tcl_SetServiceMode(previous); }
};

// Step: the native window the widget had goes, with whatever window Tk had
// for it; its WM_DESTROY releases the record's context and device context.
// The old id leaves Tk's window table and its top-level's colormap windows,
// so nothing of it reaches the widget or the window manager.
void drop_old_window(Kanv* kanv)
{
    TkWindow* winPtr = tk_record(kanv);
    kanv->context_ready = 0;
    if (kanv->hwnd != nullptr && !kanv->attached) DestroyWindow(kanv->hwnd);
    if (winPtr->window != None) {
        if (winPtr->flags & TK_WM_COLORMAP_WINDOW) {
            kwin::TkWmRemoveFromColormapWindows(winPtr);
            winPtr->flags &= ~static_cast<unsigned>(TK_WM_COLORMAP_WINDOW);
        }
        Window old = winPtr->window;
        if (Tcl_HashEntry* entry = Tcl_FindHashEntry(&winPtr->dispPtr->winTable, reinterpret_cast<char*>(old)))
            Tcl_DeleteHashEntry(entry);
        winPtr->window = None;
        kwin::XDestroyWindow(winPtr->display, old);
        // Should Tk make the window itself later (after a rebuild that
        // failed), it makes it with the visual it holds, which need not be
        // the parent's: with that visual's colormap and a border pixel, as
        // Tk_SetWindowVisual asked before the attach dropped the changes.
        winPtr->dirtyAtts |= CWColormap | CWBorderPixel;
    }
    kanv->attached = 0;
}

// Step, in a rebuild of a widget on the screen: the new window is shown
// where the old one is, directly below it, before the old one goes, so
// that its going leaves nothing of the parent exposed.  Otherwise the
// parent would redraw (a Tk frame redraws all of itself, whatever part was
// exposed) and the screen would show its background there until the
// widget's first frame; this way the old picture stays until that frame.
void show_below_old(Kanv* kanv, const NewNative& n)
{
    if (n.window == nullptr || kanv->hwnd == nullptr || !kanv->attached || kanv->tkwin == nullptr ||
        !Tk_IsMapped(kanv->tkwin) || Tk_IsTopLevel(kanv->tkwin))
        return;
    SetWindowPos(n.window, kanv->hwnd, Tk_X(kanv->tkwin), Tk_Y(kanv->tkwin), 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Step: the new native window becomes the record's.  The old one goes first
// (its Tk children moved into the new one), then the new handles are stored.
void adopt(Kanv* kanv, const NewNative& n)
{
    if (n.window != nullptr) move_tk_children(kanv, n.window);
    drop_old_window(kanv);
    if (n.window != nullptr) kanv->hwnd = n.window;
    if (n.hdc != nullptr) kanv->hdc = n.hdc;
    if (n.context_tried) {
        kanv->hglrc = n.hglrc;
        kanv->share_group = n.share_group;
    }
}

// Ends a realization that failed: what was built stays, the old window goes
// as it would have, and the message is the whole interpreter result.
int fail_with(Kanv* kanv, const NewNative& n, const char* message)
{
    adopt(kanv, n);
    Tcl_ResetResult(kanv->interp);
    Tcl_AppendResult(kanv->interp, message, nullptr);
    Tcl_SetErrorCode(kanv->interp, "KANV", "REALIZE", nullptr);
    return TCL_ERROR;
}

int ended_while_realized(Kanv* kanv)
{
    Tcl_ResetResult(kanv->interp);
    Tcl_AppendResult(kanv->interp, "Kanv: widget destroyed while it was being realized", nullptr);
    Tcl_SetErrorCode(kanv->interp, "KANV", "DESTROYED", nullptr);
    return TCL_ERROR;
}

// Step: the parent's handle: the parent Tk window's window (made first when
// it has none), or the root for a top-level.  The same test as Tk's.  Null
// when making the parent's window ended the widget: Tk delivers the
// parent's pending ConfigureNotify as it makes the window, and a binding may
// destroy the parent, or the widget.
HWND choose_parent(Kanv* kanv)
{
    TkWindow* winPtr = tk_record(kanv);
    if (winPtr->parentPtr != nullptr && !(winPtr->flags & TK_TOP_HIERARCHY)) {
        if (winPtr->parentPtr->window == None) {
            Tk_MakeWindowExist(reinterpret_cast<Tk_Window>(winPtr->parentPtr));
            if (kanv->tkwin == nullptr) return nullptr;
        }
        return GetHWNDOnDisplay(winPtr->display, winPtr->parentPtr->window);
    }
    return GetHWNDOnDisplay(winPtr->display, kwin::XRootWindow(winPtr->display, winPtr->screenNum));
}

// Step: registers "Kanv Class" once per process; false when that failed.
bool register_class_once()
{
    if (kanv_class_registered) return true;
    kanv_class_registered = 1;
    WNDCLASS wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = kanv_window_proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = sizeof(LONG_PTR);  // word 0: the record's address
    wc.hInstance = kwin::Tk_GetHINSTANCE();
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc) != 0;
}

// Step: a hidden child window of the class at the top of its siblings, of
// the widget's current size, linked to the record, and its device context;
// false when none was made.  The record takes the size the platform really
// gave (the X server holds no 0-pixel window; Windows does).
bool create_window(Kanv* kanv, HWND parent, NewNative* n)
{
    n->window = CreateWindowExA(0, kClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, kanv->width,
                                kanv->height, parent, nullptr, kwin::Tk_GetHINSTANCE(), nullptr);
    if (n->window == nullptr) return false;
    RECT client;
    if (GetClientRect(n->window, &client)) {
        kanv->width = static_cast<int>(client.right);
        kanv->height = static_cast<int>(client.bottom);
    }
    SetWindowLongA(n->window, 0, reinterpret_cast<LONG_PTR>(kanv));
    SetWindowPos(n->window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    n->hdc = GetDC(n->window);
    return true;
}

// Step: chooses and sets the closest format to the options' request and
// keeps its description in n->pfd; false when either fails.
bool set_pixel_format(Kanv* kanv, NewNative* n)
{
    n->pfd = pixel_format_request(kanv);
    int format = 0;
    if (kanv_asks_beyond_classic(kanv)) {
        FormatRequest request = kanv_format_request(kanv, n->pfd);
        format = ChooseFormat(n->hdc, &request);
    } else {
        format = ChoosePixelFormat(n->hdc, &n->pfd);
    }
    if (format == 0 || SetPixelFormat(n->hdc, format, &n->pfd) == FALSE) return false;
    DescribePixelFormat(n->hdc, format, sizeof n->pfd, &n->pfd);
    return true;
}

// The message of a realization that found no format: the platform's words,
// and the reason when the screen has no format for a window at all (an
// 8-bit screen, where the GL offers no visual).
std::string no_format_message(Kanv* kanv, const NewNative& n)
{
    std::string message = "Kanv: couldn't choose pixel format";
    if (n.hdc != nullptr && DescribePixelFormat(n.hdc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr) == 0) {
        message += ": the screen offers no OpenGL visual at depth ";
        message += std::to_string(DefaultDepthOfScreen(Tk_Screen(kanv->tkwin)));
    }
    return message;
}

// The server's answers to the window's format and the context, waited for
// once, after both (one round trip where each step would wait for its own):
// a step it refused fails as if it had failed at once.  A context made for a
// format that was refused goes, and the record's is left as it was
// (context_tried false).  False when either was refused.
bool answered(NewNative* n)
{
    switch (EndDeferredChecks(n->hdc)) {
    case DEFERRED_PIXEL_FORMAT:
        if (n->hglrc != nullptr) wglDeleteContext(n->hglrc);
        n->hglrc = nullptr;
        n->context_tried = false;
        return false;
    case DEFERRED_CONTEXT:
        n->hglrc = nullptr;  // deleted by the layer
        return false;
    case DEFERRED_NONE:
        break;
    }
    return true;
}

// Step: the context, sharing the display lists and textures of the context
// it replaces, which still exists; false when none was made.  When the two
// cannot share, the new context starts empty and context_fresh says so.  A
// context that shares is in the share group of the one it shares with,
// entered before the old context goes, so that the group's bitmap fonts
// live on.
bool create_context(Kanv* kanv, Kanv* share, NewNative* n, std::string* message)
{
    if (kanv_asks_beyond_classic(kanv)) {
        // This path makes, and may make again, its context with checks of
        // its own: the server's answer to the format is waited for first.
        if (!answered(n)) return false;
        bool fresh = true;
        n->hglrc = kanv_create_requested_context(kanv, share, n->hdc, &fresh, &n->share_group, message);
        n->context_tried = true;
        if (n->hglrc == nullptr) return false;
        kanv->context_fresh = fresh;
        kanv_fonts_context_made(n->hglrc, n->share_group, kanv);
        return true;
    }
    // A rebuild makes its context once, sharing from its creation on (on GLX
    // a share can be given only then).  When the two cannot share, or the
    // server refuses the share, the widget gets a context of its own, which
    // starts empty.
    bool rebuild = kanv->context_ready && kanv->hglrc != nullptr;
    n->hglrc = rebuild ? CreateContextSharing(n->hdc, kanv->hglrc, nullptr) : wglCreateContext(n->hdc);
    n->context_tried = true;
    bool answered_ok = answered(n);
    if (!n->context_tried) return false;  // the format was refused
    bool shared = rebuild && answered_ok && n->hglrc != nullptr;
    if (rebuild && !shared) n->hglrc = wglCreateContext(n->hdc);
    if (n->hglrc == nullptr || (!rebuild && !answered_ok)) return false;
    kanv->context_fresh = !shared;
    n->share_group = shared ? kanv->share_group : kanv_new_share_group();
    kanv_fonts_context_made(n->hglrc, n->share_group, kanv);
    return true;
}

// The visual and depth of the widget's window on its own screen, as the
// system made the window for its pixel format.
struct WindowVisual {
    Visual* visual;
    int depth;
};

// Step: the visual and depth Tk is to record for the window: the window's
// own where the platform has one per window (on X11 a format's visual may
// be of another depth than the screen's default, and the widget may be on
// any screen of its display), else its screen's.  Tk makes the widget's Tk
// children with them.
WindowVisual window_visual(Kanv* kanv)
{
    Screen* screen = Tk_Screen(kanv->tkwin);
    WindowVisual v{DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen)};
    GetWindowVisual(kanv->hdc, &v.visual, &v.depth);
    return v;
}

// Step: the colormap Tk gets for the window, of the window's visual on its
// screen: a palette of the format's ramp when the format needs one, a
// private colour-index palette when asked for, else the shared colormap of
// the visual (the screen's default for its default visual);
// ci_colormap_size and the float maps follow the mode.  *made says whether
// the colormap was made for this widget.
Colormap choose_colormap(Kanv* kanv, const PIXELFORMATDESCRIPTOR& pfd, Visual* visual, bool* made)
{
    Display* display = kanv->display;
    int screen = Tk_ScreenNumber(kanv->tkwin);
    TkWinColormap* record = nullptr;
    if (kanv->rgba_flag) {
        if (pfd.dwFlags & PFD_NEED_PALETTE) record = kanv_make_rgb_palette(pfd);
        kanv_free_float_maps(kanv);
    } else {
        kanv->ci_colormap_size = pfd.cColorBits >= 12 ? 4096 : 1 << pfd.cColorBits;
        if (kanv->private_cmap_flag) record = kanv_make_ci_palette(kanv);
    }
    *made = false;
    Colormap colormap = None;
    if (record != nullptr) colormap = TkWinColormapHandle(display, screen, visual, record);
    if (colormap != None) {
        *made = true;
        return colormap;
    }
    if (record != nullptr) kanv_free_palette_record(record);  // the server had no colormap for it
    return VisualColormap(display, screen, visual);
}

// Gives the Tk descendants of |winPtr| that hold |old| (each inherited it
// when it was made) the shared colormap of its own visual, so that nothing
// Tk makes or draws in them later names a colormap that is gone.
// Top-levels have colormaps of their own.
void let_descendants_go_of(TkWindow* winPtr, Colormap old)
{
    for (TkWindow* child = winPtr->childList; child != nullptr; child = child->nextPtr) {
        if (child->flags & TK_TOP_HIERARCHY) continue;
        if (child->atts.colormap == old)
            Tk_SetWindowColormap(reinterpret_cast<Tk_Window>(child),
                                 VisualColormap(child->display, child->screenNum, child->visual));
        let_descendants_go_of(child, old);
    }
}

// Step: the colormap made for the previous window, if any, goes once Tk has
// the new one (and the widget's Tk children, which inherited it, another);
// the new one, if made for this widget, is the widget's.
void replace_own_colormap(Kanv* kanv, Colormap colormap, bool made)
{
    if (kanv->own_colormap != None) {
        let_descendants_go_of(tk_record(kanv), kanv->own_colormap);
        kwin::XFreeColormap(kanv->display, kanv->own_colormap);
    }
    kanv->own_colormap = made ? colormap : static_cast<Colormap>(None);
}

// Step: Tk's visual, depth and colormap for the window, and the colormap's
// palette in the device context.  The depth is the window's in pixels: on
// X11 bits_per_rgb counts bits per component.  Should the server refuse the
// visual's colormap, Tk gets its screen's defaults, as a window of the
// default visual would.
void give_tk_the_visual(Kanv* kanv, const WindowVisual& v, Colormap colormap)
{
    if (colormap == None) {
        Screen* screen = Tk_Screen(kanv->tkwin);
        Tk_SetWindowVisual(kanv->tkwin, DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen),
                           DefaultColormapOfScreen(screen));
        return;
    }
    Tk_SetWindowVisual(kanv->tkwin, v.visual, v.depth, colormap);
    if (TkWinColormap* record = TkWinColormapRecord(kanv->display, colormap)) {
        SelectPalette(kanv->hdc, record->palette, TRUE);
        RealizePalette(kanv->hdc);
    }
}

// Step: the native window becomes the Tk window's X window, entered in the
// display's window table; changes queued while Tk had no window are
// dropped.  Then it is stacked as Tk stacks a new window (below the first
// following sibling with a window) and, with a colormap of its own, entered
// in its top-level's colormap windows, flagged so that Tk takes it out
// again when it destroys the window.
void attach_to_tk(Kanv* kanv)
{
    TkWindow* winPtr = tk_record(kanv);
    Window id = kwin::Tk_AttachHWND(kanv->tkwin, kanv->hwnd);
    winPtr->window = id;
    kanv->attached = 1;
    int is_new = 0;
    Tcl_HashEntry* entry = Tcl_CreateHashEntry(&winPtr->dispPtr->winTable, reinterpret_cast<char*>(id), &is_new);
    Tcl_SetHashValue(entry, winPtr);
    kanv_defer_input_context(winPtr);
    winPtr->dirtyAtts = 0;
    winPtr->dirtyChanges = 0;
    if (winPtr->flags & TK_TOP_HIERARCHY) return;
    for (TkWindow* sibling = winPtr->nextPtr; sibling != nullptr; sibling = sibling->nextPtr) {
        if (sibling->window == None || (sibling->flags & (TK_TOP_HIERARCHY | TK_REPARENTED))) continue;
        XWindowChanges changes;
        std::memset(&changes, 0, sizeof changes);
        changes.sibling = sibling->window;
        changes.stack_mode = Below;
        kwin::XConfigureWindow(winPtr->display, id, CWSibling | CWStackMode, &changes);
        break;
    }
    if (winPtr->parentPtr != nullptr && winPtr->atts.colormap != winPtr->parentPtr->atts.colormap) {
        kwin::TkWmAddToColormapWindows(winPtr);
        winPtr->flags |= TK_WM_COLORMAP_WINDOW;
    }
}

// Step: a ConfigureNotify Tk held back while the window did not exist.  Its
// handlers may end the widget; false when they did.
bool deliver_pending_configure(Kanv* kanv)
{
    TkWindow* winPtr = tk_record(kanv);
    if (!(winPtr->flags & TK_NEED_CONFIG_NOTIFY) || (winPtr->flags & TK_ALREADY_DEAD)) return true;
    winPtr->flags &= ~static_cast<unsigned>(TK_NEED_CONFIG_NOTIFY);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.serial = LastKnownRequestProcessed(winPtr->display);
    event.xconfigure.send_event = False;
    event.xconfigure.display = winPtr->display;
    event.xconfigure.event = winPtr->window;
    event.xconfigure.window = winPtr->window;
    event.xconfigure.x = winPtr->changes.x;
    event.xconfigure.y = winPtr->changes.y;
    event.xconfigure.width = winPtr->changes.width;
    event.xconfigure.height = winPtr->changes.height;
    event.xconfigure.border_width = winPtr->changes.border_width;
    event.xconfigure.above = winPtr->changes.stack_mode == Above ? winPtr->changes.sibling : static_cast<Window>(None);
    event.xconfigure.override_redirect = winPtr->atts.override_redirect;
    Tcl_Preserve(kanv);
    Tk_HandleEvent(&event);
    bool alive = kanv->tkwin != nullptr;
    Tcl_Release(kanv);  // the callers hold the record too
    return alive;
}

// Step: in colour-index mode the float colour maps have ci_colormap_size
// entries (zeroed when their size changes, kept otherwise).
void size_float_maps(Kanv* kanv)
{
    if (kanv->rgba_flag || kanv->map_size == kanv->ci_colormap_size) return;
    kanv_free_float_maps(kanv);
    kanv->map_size = kanv->ci_colormap_size;
    kanv->red_map = zeroed_floats(kanv->ci_colormap_size);
    kanv->green_map = zeroed_floats(kanv->ci_colormap_size);
    kanv->blue_map = zeroed_floats(kanv->ci_colormap_size);
}

}  // namespace

// Builds the widget's native side: a new window with the options' pixel
// format and a context that shares the old context's display lists, then
// the old window goes (its Tk children move to the new one), the colormap
// and visual, the hand-over to Tk, the refused overlay, a pending
// ConfigureNotify, the window shown if Tk shows the widget, the context
// made current, the float colour maps sized.  Returns TCL_OK, or TCL_ERROR
// with the message as the interpreter result; then the old window is gone
// and what was built stays, hidden and unattached, except when the error
// reporter made the overlay warning an error: then the widget is complete.
int kanv_realize_window(Kanv* kanv, Kanv* share)
{
    // The native windows' messages service Tcl where the service mode allows
    // it (Tk's modal loops on Windows set it).  Work that ended the widget
    // in the middle would find Tk's record between two windows, and Tk would
    // make a window of its own for it with the old window's colormap
    // (BadMatch on X11): such work waits until the realization is done.
    TclWorkDeferred deferred;
    NewNative n;
    ++kanv->realizations;
    HWND parent = choose_parent(kanv);
    if (kanv->tkwin == nullptr) return ended_while_realized(kanv);
    // "unable register" is the system's own message, kept as it stands.
    if (!register_class_once()) return fail_with(kanv, n, "unable register Kanv window class");
    if (!create_window(kanv, parent, &n)) return fail_with(kanv, n, "Kanv: couldn't create native window");
    BeginDeferredChecks(n.hdc);
    if (!set_pixel_format(kanv, &n)) {
        EndDeferredChecks(n.hdc);
        return fail_with(kanv, n, no_format_message(kanv, n).c_str());
    }
    std::string context_message = "could not create rendering context";
    if (!create_context(kanv, share, &n, &context_message))
        return fail_with(kanv, n, n.context_tried ? context_message.c_str() : no_format_message(kanv, n).c_str());
    ++kanv->context_generation;
    kanv->share_changed = 0;
    show_below_old(kanv, n);
    adopt(kanv, n);
    // The new handles are live and the window's own from here on, whatever
    // follows: the release gives them up only for a ready context.
    kanv->context_ready = 1;
    // No Tcl work runs in the steps above (see the top); the check stays for
    // what a platform's messages may still bring.
    if (kanv->tkwin == nullptr) return ended_while_realized(kanv);

    bool made = false;
    WindowVisual visual = window_visual(kanv);
    Colormap colormap = choose_colormap(kanv, n.pfd, visual.visual, &made);
    give_tk_the_visual(kanv, visual, colormap);
    replace_own_colormap(kanv, colormap, made);
    attach_to_tk(kanv);

    // No overlay can be made here.  A reporter that makes the warning an
    // error fails the realization with its text, once the widget is as
    // complete as it would be otherwise.
    bool overlay_refused = false;
    if (kanv->overlay_flag) {
        overlay_refused = kanv_report_error(kOverlayWarning);
        kanv->overlay_flag = 0;
    }
    if (!deliver_pending_configure(kanv)) return ended_while_realized(kanv);
    // Shown only when Tk shows the widget: a new widget waits for its
    // geometry manager, whose map reaches the attached window.
    if (Tk_IsMapped(kanv->tkwin)) kwin::XMapWindow(kanv->display, Tk_WindowId(kanv->tkwin));
    kanv_result_check(kanv, wglMakeCurrent(kanv->hdc, kanv->hglrc), KANV_REFUSED_MAKE_CURRENT);
    if (kanv->swap_interval >= 0) kanv_apply_swap_interval(kanv);
    size_float_maps(kanv);
    if (overlay_refused) {
        std::string text(kOverlayWarning);
        text.pop_back();  // a Tcl error has no newline of its own
        Tcl_ResetResult(kanv->interp);
        Tcl_AppendResult(kanv->interp, text.c_str(), nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}
