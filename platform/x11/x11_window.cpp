// x11_window.cpp -- window classes, child windows, window words, messages,
// device contexts and Tk's windows layer on Xlib and Tk's Unix internals.
//
// A layer window gets its X window when the visual is known: on X11 a
// window's visual is fixed when it is made, while the platform sets a pixel
// format on a window that exists already.  SetPixelFormat makes the X window
// with the format's visual; any other operation that needs an X window
// before that (showing the window, attaching it to Tk, moving it, making it
// a parent) makes one with the default visual, which a later SetPixelFormat
// replaces.  The layer selects StructureNotify on its X windows itself and
// watches Tk's event stream through a generic handler, so it sees a window's
// destruction however it happens and its moves, resizes and restacks.

#include <tkInt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "x11_internal.h"

#include <X11/Xproto.h>

namespace kwin {

namespace x11 {

HandleTable<NativeWindow> windows(TAG_WINDOW);
HandleTable<DeviceContext> device_contexts(TAG_DC);

std::uintptr_t new_handle(HandleTag tag)
{
    static std::uintptr_t serial = 0;
    return (++serial << 3) | tag;
}

namespace {

struct XidKey {
    Display* display;
    Window xid;
    bool operator==(const XidKey& o) const { return display == o.display && xid == o.xid; }
};
struct XidKeyHash {
    std::size_t operator()(const XidKey& k) const
    {
        return std::hash<const void*>()(k.display) ^ (std::hash<unsigned long>()(k.xid) * 31);
    }
};

std::unordered_map<std::string, std::unique_ptr<WindowClass>> classes;
std::unordered_map<XidKey, HWND, XidKeyHash> window_index;
// X windows the layer destroyed itself, whose DestroyNotify is still to
// come; the notice is taken out of Tk's stream (counted: an id may recur).
std::unordered_map<XidKey, int, XidKeyHash> destroyed_by_layer;

// X windows of the layer that are gone, most recent last (a bounded record).
std::vector<XidKey> gone_windows;
constexpr std::size_t kGoneWindowsKept = 1024;

void remember_gone(Display* display, Window xid)
{
    if (gone_windows.size() >= kGoneWindowsKept) gone_windows.erase(gone_windows.begin());
    gone_windows.push_back(XidKey{display, xid});
}

bool is_layer_xid(Display* display, Window xid)
{
    if (window_by_xid(display, xid) != nullptr) return true;
    for (const XidKey& k : gone_windows)
        if (k.display == display && k.xid == xid) return true;
    return false;
}

// --- X errors ---------------------------------------------------------------

// The serial of the last error of a layer call, per display: serials count
// the requests of one connection, so an error on one display says nothing
// of a call on another.
std::unordered_map<Display*, unsigned long> last_error_serials;

int on_layer_x_error(ClientData, XErrorEvent* event)
{
    last_error_serials[event->display] = event->serial;
    note_layer_error(event->display, event->serial);
    return 0;  // handled: never reaches Tk's default handler
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display)
    : display_(display),
      handler_(Tk_CreateErrorHandler(display, -1, -1, -1, on_layer_x_error, nullptr)),
      first_request_(NextRequest(display))
{
    // An error serial at or past the next request belongs to a connection
    // that was closed and whose record a new display took over.
    auto last = last_error_serials.find(display);
    if (last != last_error_serials.end() && last->second >= first_request_) last_error_serials.erase(last);
}

XErrorTrap::~XErrorTrap() { Tk_DeleteErrorHandler(handler_); }

bool XErrorTrap::failed()
{
    XSync(display_, False);
    return failed_so_far();
}

bool XErrorTrap::failed_so_far() const
{
    auto last = last_error_serials.find(display_);
    return last != last_error_serials.end() && last->second >= first_request_;
}

// --- errors of buffer swaps ------------------------------------------------------

// The serial ranges of the last swaps on a display, kept for their errors
// that arrive after the swap returned (a swap waits for the server only
// when the driver does).  A range is of no use once the server has
// processed past it; sixteen cover the swaps any driver has in flight.
constexpr std::size_t kSwapRangesKept = 16;

struct SwapErrors {
    bool active = false;                                                 // a swap is in progress
    unsigned long first = 0;                                             // its first request
    bool failed = false;                                                 // an error of it has been read
    std::pair<unsigned long, unsigned long> done[kSwapRangesKept] = {};  // first and last request; 0: none
    std::size_t next_done = 0;
};

namespace {

std::unordered_map<Display*, std::unique_ptr<SwapErrors>> swap_errors;
// The last display asked for, so that a swap finds its record without a
// search.
Display* last_swap_display = nullptr;
SwapErrors* last_swap_errors = nullptr;

// Tk's handler for the swaps of the display given as client data: 0 (handled)
// for an error of a swap, 1 (not this handler's) for any other, which the
// display's other handlers then see.
int on_swap_error(ClientData data, XErrorEvent* event)
{
    auto it = swap_errors.find(static_cast<Display*>(data));
    if (it == swap_errors.end()) return 1;
    SwapErrors& s = *it->second;
    if (s.active && event->serial >= s.first) {
        s.failed = true;
        return 0;
    }
    for (const auto& range : s.done)
        if (range.first != 0 && event->serial >= range.first && event->serial <= range.second) return 0;
    return 1;
}

void install_presentation_filter(Display* display);

SwapErrors* swap_errors_of(Display* display)
{
    if (display == last_swap_display) return last_swap_errors;
    install_presentation_filter(display);
    auto it = swap_errors.find(display);
    if (it == swap_errors.end()) return nullptr;
    last_swap_display = display;
    last_swap_errors = it->second.get();
    return last_swap_errors;
}

}  // namespace

SwapErrorWatch::SwapErrorWatch(Display* display) : display_(display), errors_(swap_errors_of(display))
{
    if (errors_ == nullptr) return;
    errors_->active = true;
    errors_->failed = false;
    errors_->first = NextRequest(display);
}

SwapErrorWatch::~SwapErrorWatch()
{
    if (errors_ == nullptr) return;
    errors_->active = false;
    errors_->done[errors_->next_done] = {errors_->first, NextRequest(display_) - 1};
    errors_->next_done = (errors_->next_done + 1) % kSwapRangesKept;
}

bool SwapErrorWatch::failed_so_far() const { return errors_ != nullptr && errors_->failed; }

// --- lookups ------------------------------------------------------------------

NativeWindow* window_of(HWND h) { return windows.find(h); }

NativeWindow* window_of_dc(HDC dc)
{
    DeviceContext* d = device_contexts.find(dc);
    return d ? d->native : nullptr;
}

HWND window_by_xid(Display* display, Window xid)
{
    auto it = window_index.find(XidKey{display, xid});
    return it == window_index.end() ? nullptr : it->second;
}

namespace {

// The displays foreign handles name.  X ids of different connections can be
// equal, so a handle made for a window of a known display carries the
// display's place in this list (plus one) above its X id; 0 there stands
// for whichever display has the window.  X ids have 29 bits.
std::vector<Display*> handle_displays;
constexpr unsigned kDisplayShift = 32;
constexpr std::uintptr_t kXidMask = 0x1FFFFFFFu;

std::uintptr_t display_bits(Display* display)
{
    auto it = std::find(handle_displays.begin(), handle_displays.end(), display);
    if (it == handle_displays.end()) it = handle_displays.insert(handle_displays.end(), display);
    return static_cast<std::uintptr_t>(it - handle_displays.begin() + 1) << kDisplayShift;
}

// The display a foreign handle names, when it is still one of Tk's; null
// when the handle names none.
Display* named_display(HWND h)
{
    std::uintptr_t place = handle_bits(h) >> kDisplayShift;
    if (place == 0 || place > handle_displays.size()) return nullptr;
    Display* display = handle_displays[place - 1];
    for (TkDisplay* d = TkGetDisplayList(); d != nullptr; d = d->nextPtr)
        if (d->display == display) return display;
    return nullptr;
}

}  // namespace

Window foreign_xid(HWND h) { return static_cast<Window>((handle_bits(h) >> 3) & kXidMask); }

Display* display_of_foreign(HWND h, int* screen)
{
    Window xid = foreign_xid(h);
    Display* named = named_display(h);
    for (TkDisplay* d = TkGetDisplayList(); d != nullptr; d = d->nextPtr) {
        if (named != nullptr && d->display != named) continue;
        for (int s = 0; s < ScreenCount(d->display); ++s) {
            if (RootWindow(d->display, s) == xid) {
                *screen = s;
                return d->display;
            }
        }
        Tcl_HashEntry* entry = Tcl_FindHashEntry(&d->winTable, reinterpret_cast<char*>(xid));
        if (entry != nullptr) {
            auto* winPtr = static_cast<TkWindow*>(Tcl_GetHashValue(entry));
            *screen = winPtr->screenNum;
            return d->display;
        }
    }
    return nullptr;
}

namespace {

LRESULT send_message(HWND h, UINT message, WPARAM wp, LPARAM lp)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || w->window_class->wc.lpfnWndProc == nullptr) return 0;
    return w->window_class->wc.lpfnWndProc(h, message, wp, lp);
}

void on_attached_structure(ClientData data, XEvent* event);

// Tk no longer dispatches to the layer for |w|: its handler on the Tk window
// goes (unless Tk is destroying the Tk window, which drops its handlers
// itself).
void detach_from_tk(NativeWindow* w, HWND h)
{
    if (w->tkwin == nullptr) return;
    if (!(reinterpret_cast<TkWindow*>(w->tkwin)->flags & TK_ALREADY_DEAD))
        Tk_DeleteEventHandler(w->tkwin, StructureNotifyMask, on_attached_structure, h);
    w->tkwin = nullptr;
}

// Takes the window out of the layer after its WM_DESTROY: its device
// contexts go, its colormap is freed, its handle dies.
void forget_window(HWND h)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr) return;
    detach_from_tk(w, h);
    if (w->xid != 0) {
        window_index.erase(XidKey{w->display, w->xid});
        remember_gone(w->display, w->xid);
        forget_drawable(w->display, w->xid);
        forget_glx_window(w);
    }
    if (w->own_colormap != 0) {
        XErrorTrap trap(w->display);
        ::XFreeColormap(w->display, w->own_colormap);
    }
    // Device contexts die with their window, as the platform's do.
    device_contexts.erase_if([h](const DeviceContext& dc) { return dc.window == h; });
    windows.take(h);
}

// Tk destroys an attached window itself (Tk_DestroyWindow): it announces
// the destruction to the Tk window's handlers, the widget's first, and then
// destroys the X window.  The window procedure gets WM_DESTROY here, after
// the widget's own handler and before the X window goes, as it does on the
// platform, where Tk's destruction of the window destroys it at once.  The
// server's notice, later, finds nothing of the window.
void on_attached_structure(ClientData data, XEvent* event)
{
    if (event->type != DestroyNotify) return;
    auto h = static_cast<HWND>(data);
    NativeWindow* w = windows.find(h);
    if (w == nullptr || w->destroying || w->xid != event->xdestroywindow.window) return;
    auto* winPtr = reinterpret_cast<TkWindow*>(w->tkwin);
    if (!(winPtr->flags & TK_ALREADY_DEAD)) return;
    w->destroying = true;
    send_message(h, WM_DESTROY, 0, 0);
    forget_window(h);
}

// Destroys the X window of a layer window without telling its procedure
// (a visual change replaces it).  Its DestroyNotify is dropped later.
void destroy_x_window_quietly(NativeWindow* w)
{
    if (w->xid == 0) return;
    window_index.erase(XidKey{w->display, w->xid});
    remember_gone(w->display, w->xid);
    forget_drawable(w->display, w->xid);
    forget_glx_window(w);
    ++destroyed_by_layer[XidKey{w->display, w->xid}];
    XErrorTrap trap(w->display);
    ::XDestroyWindow(w->display, w->xid);
    w->xid = 0;
    if (w->own_colormap != 0) {
        ::XFreeColormap(w->display, w->own_colormap);
        w->own_colormap = 0;
    }
}

// The live Tk window whose X window is |xid|, through the display's window
// table (which holds live Tk windows only), or null.
TkWindow* tk_window_of(Display* display, Window xid)
{
    TkDisplay* dispPtr = TkGetDisplay(display);
    if (dispPtr == nullptr) return nullptr;
    Tcl_HashEntry* entry = Tcl_FindHashEntry(&dispPtr->winTable, reinterpret_cast<char*>(xid));
    if (entry == nullptr) return nullptr;
    auto* winPtr = static_cast<TkWindow*>(Tcl_GetHashValue(entry));
    return winPtr->window == xid ? winPtr : nullptr;
}

// True for the DestroyNotify Tk sends its handlers itself while it destroys
// a Tk window: the window is still in Tk's table then, marked as dying, and
// its X window still exists.  The server's notice comes after Tk has taken
// the window out of its table.
bool announced_by_tk(const XDestroyWindowEvent& e)
{
    TkWindow* winPtr = tk_window_of(e.display, e.window);
    return winPtr != nullptr && (winPtr->flags & TK_ALREADY_DEAD);
}

// True when a ConfigureNotify of a window attached to Tk reports another
// geometry than Tk's record of that window.
bool disagrees_with_tk(const XConfigureEvent& e)
{
    TkWindow* winPtr = tk_window_of(e.display, e.window);
    return winPtr != nullptr && (winPtr->changes.x != e.x || winPtr->changes.y != e.y ||
                                 winPtr->changes.width != e.width || winPtr->changes.height != e.height);
}

int on_generic_event(ClientData, XEvent* event)
{
    if (event->type == DestroyNotify) {
        XidKey key{event->xdestroywindow.display, event->xdestroywindow.window};
        auto pending = destroyed_by_layer.find(key);
        if (pending != destroyed_by_layer.end()) {
            // Workaround: the server reports the destruction of a window the
            // layer already destroyed some time later.  Tk may still map the
            // id to the Tk window that owned it and would tear that window
            // down; the notice is of no use to anyone, so it is dropped.
            if (--pending->second == 0) destroyed_by_layer.erase(pending);
            return 1;
        }
        // Tk announces its own destructions to the window's handlers with a
        // DestroyNotify of its own; the layer's handler on an attached window
        // takes that one (on_attached_structure).
        if (announced_by_tk(event->xdestroywindow)) return 0;
        HWND h = window_by_xid(key.display, key.xid);
        if (h != nullptr) {
            NativeWindow* w = windows.find(h);
            if (!w->destroying) {
                w->destroying = true;
                send_message(h, WM_DESTROY, 0, 0);
                forget_window(h);
            }
        }
        // A window that Tk still holds was destroyed behind its back (with an
        // X ancestor that was not Tk's to destroy).  Tk destroys the Tk
        // window later and frees its widget then; handed this notice, the
        // widget's handler would free it now as well.
        if (TkWindow* winPtr = tk_window_of(key.display, key.xid)) {
            if (!(winPtr->flags & (TK_ALREADY_DEAD | TK_CONTAINER | TK_EMBEDDED))) return 1;
        }
        return 0;
    }
    if (event->type == ConfigureNotify) {
        HWND h = window_by_xid(event->xconfigure.display, event->xconfigure.window);
        if (h != nullptr) {
            NativeWindow* w = windows.find(h);
            w->x = event->xconfigure.x;
            w->y = event->xconfigure.y;
            w->width = event->xconfigure.width;
            w->height = event->xconfigure.height;
            bool disagrees = disagrees_with_tk(event->xconfigure);
            send_message(h, WM_WINDOWPOSCHANGED, 0, 0);
            // Workaround: the server reports the native window's geometry,
            // which Tk did not make for a window no geometry manager has
            // placed yet (Tk keeps it at 1 x 1 until then).  Tk's handlers
            // would take Tk's stale size for a resize.  On the platform Tk
            // never hears of the native window's own changes, so a notice
            // that contradicts Tk's record of the window is kept from it;
            // Tk's own notices always match its record and pass.
            if (disagrees) return 1;
        }
    }
    return 0;
}

// Workaround: Mesa presents what was drawn in a window with MIT-SHM or core
// PutImage requests of its own, outside any layer call, when the
// application flushes or finishes.  For a window that is already gone they
// fail with BadDrawable, which Tk's default handler would turn into the end
// of the process.  Such an error about a window of the layer is dropped.
int on_presentation_error(ClientData, XErrorEvent* event)
{
    return is_layer_xid(event->display, event->resourceid) ? 0 : 1;
}

std::unordered_set<Display*> filtered_displays;

void install_presentation_filter(Display* display)
{
    if (!filtered_displays.insert(display).second) return;
    // Tk's handlers go with the display: a display opened later at the same
    // address needs the filter again.
    watch_display(display);
    int major = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(display, "MIT-SHM", &major, &first_event, &first_error))
        Tk_CreateErrorHandler(display, BadDrawable, major, -1, on_presentation_error, nullptr);
    Tk_CreateErrorHandler(display, BadDrawable, X_PutImage, -1, on_presentation_error, nullptr);
    Tk_CreateErrorHandler(display, BadDrawable, X_CopyArea, -1, on_presentation_error, nullptr);
    Tk_CreateErrorHandler(display, BadDrawable, X_GetGeometry, -1, on_presentation_error, nullptr);
    swap_errors[display] = std::make_unique<SwapErrors>();
    Tk_CreateErrorHandler(display, -1, -1, -1, on_swap_error, display);
}

// Tk drops its generic handlers when its last main window goes, so the
// handler is put back (once) whenever a window is made.
void install_generic_handler()
{
    Tk_DeleteGenericHandler(on_generic_event, nullptr);
    Tk_CreateGenericHandler(on_generic_event, nullptr);
}

constexpr long kLayerEventMask = StructureNotifyMask;

// Creates the X window of |w| inside its parent with |visual| and |depth|;
// with |own_colormap| it gets a colormap of its own for that visual, else
// the screen's default colormap (the default visual's).  One round trip
// tells whether it worked.
bool create_x_window(NativeWindow* w, Visual* visual, int depth, bool own_colormap)
{
    XSetWindowAttributes atts;
    std::memset(&atts, 0, sizeof atts);
    // No background: the server never paints the window, so a resize does
    // not flash a cleared area before the application redraws.
    atts.background_pixmap = None;
    atts.border_pixel = 0;
    atts.event_mask = kLayerEventMask;
    XErrorTrap trap(w->display);
    Colormap colormap = own_colormap ? XCreateColormap(w->display, w->parent_xid, visual, AllocNone)
                                     : DefaultColormap(w->display, w->screen);
    // The seam's refusal: a window id where the colormap goes (BadColor).
    atts.colormap = seam::IsFailing(seam::OP_SERVER_REFUSES_FORMAT_WINDOW) ? w->parent_xid : colormap;
    Window xid = XCreateWindow(w->display, w->parent_xid, w->x, w->y, static_cast<unsigned>(w->width),
                               static_cast<unsigned>(w->height), 0, depth, InputOutput, visual,
                               CWBackPixmap | CWBorderPixel | CWEventMask | CWColormap, &atts);
    bool refused = checks_deferred(w->display) ? trap.failed_so_far() : trap.failed();
    if (refused || xid == 0) {
        if (own_colormap) ::XFreeColormap(w->display, colormap);
        return false;
    }
    w->xid = xid;
    w->visual_id = XVisualIDFromVisual(visual);
    w->visual = visual;
    w->depth = depth;
    w->own_colormap = own_colormap ? colormap : 0;
    return true;
}

}  // namespace

void undo_refused_format(HWND h)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || w->xid == 0) return;
    window_index.erase(XidKey{w->display, w->xid});
    remember_gone(w->display, w->xid);
    forget_glx_window(w);
    // An error among the requests that make the window means the window was
    // not made (a refused colormap fails the window made with it); the
    // colormap may have been, and goes.
    XErrorTrap trap(w->display);
    if (w->own_colormap != 0) ::XFreeColormap(w->display, w->own_colormap);
    w->xid = 0;
    w->own_colormap = 0;
    w->visual_id = 0;
    w->visual = nullptr;
    w->depth = 0;
    w->pixel_format = 0;
}

namespace {

// Makes the X window of |h| with the default visual if it has none yet, for
// the operations that need one before a pixel format is set.
bool ensure_x_window(NativeWindow* w, HWND h)
{
    if (w->xid != 0) return true;
    if (!create_x_window(w, DefaultVisual(w->display, w->screen), DefaultDepth(w->display, w->screen), false))
        return false;
    window_index[XidKey{w->display, w->xid}] = h;
    return true;
}

}  // namespace

void forget_display_filters(Display* display)
{
    filtered_displays.erase(display);
    last_error_serials.erase(display);
    swap_errors.erase(display);
    if (last_swap_display == display) {
        last_swap_display = nullptr;
        last_swap_errors = nullptr;
    }
}

// Called by x11_glx.cpp when SetPixelFormat gives a window its visual: the X
// window is made now, or made anew when it exists with another visual.
bool give_window_visual(NativeWindow* w, HWND h, Visual* visual, int depth)
{
    if (w->xid == 0) {
        if (!create_x_window(w, visual, depth,
                             XVisualIDFromVisual(visual) != XVisualIDFromVisual(DefaultVisual(w->display, w->screen))))
            return false;
        window_index[XidKey{w->display, w->xid}] = h;
        if (w->mapped) {
            XErrorTrap trap(w->display);
            ::XMapWindow(w->display, w->xid);
        }
        return true;
    }
    if (XVisualIDFromVisual(visual) == w->visual_id && depth == w->depth) return true;
    bool mapped = w->mapped;
    if (w->tkwin != nullptr) {
        // Tk maps the windows it was given itself.
        XErrorTrap trap(w->display);
        XWindowAttributes current;
        if (XGetWindowAttributes(w->display, w->xid, &current) && !trap.failed_so_far())
            mapped = current.map_state != IsUnmapped;
    }
    NativeWindow fresh = *w;
    if (!create_x_window(&fresh, visual, depth, true)) return false;
    destroy_x_window_quietly(w);
    w->xid = fresh.xid;
    w->visual_id = fresh.visual_id;
    w->visual = fresh.visual;
    w->depth = fresh.depth;
    w->own_colormap = fresh.own_colormap;
    window_index[XidKey{w->display, w->xid}] = h;
    if (mapped) {
        XErrorTrap trap(w->display);
        ::XMapWindow(w->display, w->xid);
    }
    return true;
}

}  // namespace x11

using namespace x11;

// --- window classes -----------------------------------------------------------

ATOM RegisterClassA(const WNDCLASS* wc)
{
    if (seam::IsFailing(seam::OP_REGISTER_CLASS)) return 0;
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr || wc->cbWndExtra < 0) return 0;
    std::string name = wc->lpszClassName;
    if (classes.count(name)) return 0;
    auto cls = std::make_unique<WindowClass>();
    cls->wc = *wc;
    cls->name = name;
    cls->wc.lpszClassName = cls->name.c_str();
    classes.emplace(name, std::move(cls));
    return static_cast<ATOM>(0xC000 + classes.size());
}

// --- windows --------------------------------------------------------------------

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD style, int x, int y, int width, int height, HWND parent,
                     HMENU, HINSTANCE, void*)
{
    if (seam::IsFailing(seam::OP_CREATE_WINDOW)) return nullptr;
    if (className == nullptr) return nullptr;
    auto cls = classes.find(className);
    if (cls == classes.end()) return nullptr;

    auto w = std::make_unique<NativeWindow>();
    w->window_class = cls->second.get();
    w->style = style;
    w->x = x;
    w->y = y;
    w->width = width > 0 ? width : 1;
    w->height = height > 0 ? height : 1;
    w->extra.assign(static_cast<std::size_t>(cls->second->wc.cbWndExtra), 0);

    if (handle_tag(parent) == TAG_FOREIGN_WINDOW) {
        w->parent_xid = foreign_xid(parent);
        w->display = display_of_foreign(parent, &w->screen);
    } else if (NativeWindow* p = windows.find(parent)) {
        w->parent_xid = p->xid;
        w->display = p->display;
        w->screen = p->screen;
    }
    if (w->display == nullptr) return nullptr;

    install_generic_handler();
    install_presentation_filter(w->display);
    // A shown window needs its X window now; a hidden one waits for its
    // pixel format.
    NativeWindow* raw = w.get();
    HWND h = reinterpret_cast<HWND>(windows.add(std::move(w)));
    if ((style & WS_VISIBLE) && !ensure_x_window(raw, h)) {
        windows.take(h);
        return nullptr;
    }
    send_message(h, WM_CREATE, 0, 0);
    if (NativeWindow* alive = windows.find(h); alive != nullptr && (style & WS_VISIBLE)) {
        XErrorTrap trap(alive->display);
        ::XMapWindow(alive->display, alive->xid);
        alive->mapped = true;
    }
    return h;
}

BOOL DestroyWindow(HWND h)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || w->destroying) return FALSE;
    w->destroying = true;
    send_message(h, WM_DESTROY, 0, 0);
    w = windows.find(h);
    if (w == nullptr) return TRUE;
    Display* display = w->display;
    Window xid = w->xid;
    forget_window(h);
    if (xid != 0) {
        ++destroyed_by_layer[XidKey{display, xid}];
        XErrorTrap trap(display);
        ::XDestroyWindow(display, xid);
    }
    return TRUE;
}

BOOL IsWindow(HWND h) { return windows.find(h) != nullptr && !windows.find(h)->destroying; }

LONG_PTR SetWindowLongA(HWND h, int index, LONG_PTR value)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    LONG_PTR previous;
    std::memcpy(&previous, &w->extra[static_cast<std::size_t>(index)], sizeof previous);
    std::memcpy(&w->extra[static_cast<std::size_t>(index)], &value, sizeof value);
    return previous;
}

LONG_PTR GetWindowLongA(HWND h, int index)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    LONG_PTR value;
    std::memcpy(&value, &w->extra[static_cast<std::size_t>(index)], sizeof value);
    return value;
}

BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr) return FALSE;
    XWindowChanges changes;
    std::memset(&changes, 0, sizeof changes);
    unsigned int mask = 0;
    if (!(flags & SWP_NOMOVE)) {
        changes.x = x;
        changes.y = y;
        mask |= CWX | CWY;
    }
    if (!(flags & SWP_NOSIZE)) {
        changes.width = width > 0 ? width : 1;
        changes.height = height > 0 ? height : 1;
        mask |= CWWidth | CWHeight;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOP) {
            changes.stack_mode = Above;
        } else if (insertAfter == HWND_BOTTOM) {
            changes.stack_mode = Below;
        } else {
            NativeWindow* after = windows.find(insertAfter);
            Window sibling =
                after ? after->xid : (handle_tag(insertAfter) == TAG_FOREIGN_WINDOW ? foreign_xid(insertAfter) : 0);
            if (sibling == 0) return FALSE;
            changes.sibling = sibling;
            changes.stack_mode = Below;
            mask |= CWSibling;
        }
        mask |= CWStackMode;
    }
    bool show = (flags & SWP_SHOWWINDOW) != 0;
    if (mask == 0 && !show) return TRUE;
    if (w->xid == 0) {
        // An X window is made at the top of its siblings: a window that has
        // none yet only needs to note where it goes.
        if (mask == CWStackMode && changes.stack_mode == Above && !show) return TRUE;
        if (mask & CWX) {
            w->x = changes.x;
            w->y = changes.y;
        }
        if (mask & CWWidth) {
            w->width = changes.width;
            w->height = changes.height;
        }
        if ((mask & ~(CWX | CWY | CWWidth | CWHeight)) == 0 && !show) return TRUE;
        if (!ensure_x_window(w, h)) return FALSE;
    }
    // Errors are caught but not waited for: restacking a live window of the
    // layer fails only with a bad sibling, which the check above excludes.
    XErrorTrap trap(w->display);
    if (mask != 0) ::XConfigureWindow(w->display, w->xid, mask, &changes);
    if (mask & CWWidth) {
        w->width = changes.width;
        w->height = changes.height;
    }
    if (show) {
        w->mapped = true;
        ::XMapWindow(w->display, w->xid);
    }
    return TRUE;
}

// Asks the server for a window attached to Tk: Tk resizes it itself, and a
// resize may still be in the request queue, which the query sends first.
// Any other window has only the sizes the layer gave it, which its record
// holds (a round trip less in each realization).
BOOL GetClientRect(HWND h, RECT* rect)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || rect == nullptr) return FALSE;
    unsigned width = static_cast<unsigned>(w->width), height = static_cast<unsigned>(w->height);
    if (w->xid != 0 && w->tkwin != nullptr) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned border = 0, depth = 0;
        XErrorTrap trap(w->display);
        if (!::XGetGeometry(w->display, w->xid, &root, &x, &y, &width, &height, &border, &depth)) return FALSE;
    }
    rect->left = 0;
    rect->top = 0;
    rect->right = static_cast<LONG>(width);
    rect->bottom = static_cast<LONG>(height);
    return TRUE;
}

HWND SetParent(HWND child, HWND parent)
{
    Display* display = nullptr;
    Window parent_xid = 0;
    int screen = 0;
    if (NativeWindow* p = windows.find(parent)) {
        if (!ensure_x_window(p, parent)) return nullptr;
        display = p->display;
        parent_xid = p->xid;
    } else if (handle_tag(parent) == TAG_FOREIGN_WINDOW) {
        parent_xid = foreign_xid(parent);
        display = display_of_foreign(parent, &screen);
    }
    if (display == nullptr) return nullptr;

    NativeWindow* c = windows.find(child);
    Window child_xid = c ? c->xid : (handle_tag(child) == TAG_FOREIGN_WINDOW ? foreign_xid(child) : 0);
    if (c == nullptr && child_xid == 0) return nullptr;
    if (c != nullptr && c->display != display) return nullptr;
    Window previous = c ? c->parent_xid : 0;
    if (c == nullptr) {
        Window root = 0, *children = nullptr;
        unsigned int n = 0;
        XErrorTrap trap(display);
        if (!XQueryTree(display, child_xid, &root, &previous, &children, &n) || trap.failed()) return nullptr;
        if (children != nullptr) XFree(children);
    }
    if (child_xid != 0) {
        // The child keeps its place: the layer's own record of it, or Tk's.
        int x = 0, y = 0;
        if (c != nullptr) {
            x = c->x;
            y = c->y;
        } else if (TkWindow* winPtr = tk_window_of(display, child_xid)) {
            x = winPtr->changes.x;
            y = winPtr->changes.y;
        }
        XErrorTrap trap(display);
        ::XReparentWindow(display, child_xid, parent_xid, x, y);
        if (trap.failed()) return nullptr;
    }
    if (c != nullptr) c->parent_xid = parent_xid;
    return Tk_GetHWND(previous);
}

HDC GetDC(HWND h)
{
    if (windows.find(h) == nullptr) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->window = h;
    dc->native = windows.find(h);
    return reinterpret_cast<HDC>(device_contexts.add(std::move(dc)));
}

HWND WindowFromDC(HDC dc)
{
    DeviceContext* d = device_contexts.find(dc);
    return d != nullptr ? d->window : nullptr;
}

int ReleaseDC(HWND h, HDC dc)
{
    DeviceContext* d = device_contexts.find(dc);
    if (d == nullptr || d->window != h) return 0;
    device_contexts.take(dc);
    return 1;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

// --- Tk's windows layer ----------------------------------------------------------

HWND Tk_GetHWND(Window xid)
{
    for (TkDisplay* d = TkGetDisplayList(); d != nullptr; d = d->nextPtr) {
        if (HWND h = window_by_xid(d->display, xid)) return h;
    }
    return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(xid) << 3) | TAG_FOREIGN_WINDOW);
}

HWND GetHWNDOnDisplay(Display* display, Window xid)
{
    if (HWND h = window_by_xid(display, xid)) return h;
    return reinterpret_cast<HWND>(display_bits(display) | ((static_cast<std::uintptr_t>(xid) & kXidMask) << 3) |
                                  TAG_FOREIGN_WINDOW);
}

HINSTANCE Tk_GetHINSTANCE()
{
    static char module_marker;
    return reinterpret_cast<HINSTANCE>(&module_marker);
}

Window Tk_AttachHWND(Tk_Window tkwin, HWND h)
{
    NativeWindow* w = windows.find(h);
    if (w == nullptr || tkwin == nullptr || !ensure_x_window(w, h)) return None;
    auto* winPtr = reinterpret_cast<TkWindow*>(tkwin);
    detach_from_tk(w, h);
    w->tkwin = tkwin;
    // After the handlers the Tk window has already: the widget's own
    // handler sees Tk's announcement of the destruction first.
    Tk_CreateEventHandler(tkwin, StructureNotifyMask, on_attached_structure, h);
    // Tk selects its handlers' events on its windows; the layer keeps its
    // own StructureNotify in the mask so that Tk's later selections keep it.
    winPtr->atts.event_mask |= kLayerEventMask;
    XErrorTrap trap(w->display);
    XSelectInput(w->display, w->xid, winPtr->atts.event_mask);
    if (winPtr->atts.cursor != None) XDefineCursor(w->display, w->xid, winPtr->atts.cursor);
    return w->xid;
}

LRESULT TkWinChildProc(HWND h, UINT message, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, message, wp, lp); }

BOOL GetWindowVisual(HDC dc, Visual** visual, int* depth)
{
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->xid == 0 || w->visual == nullptr || visual == nullptr || depth == nullptr) return FALSE;
    *visual = w->visual;
    *depth = w->depth;
    return TRUE;
}

// Tk's own two, from its internal stubs table in a build that reaches Tk
// through the stubs tables.
#ifdef USE_TK_STUBS
#define kanv_tk_wm_add_to_colormap_windows (tkIntStubsPtr->tkWmAddToColormapWindows)
#define kanv_tk_wm_remove_from_colormap_windows (tkIntStubsPtr->tkWmRemoveFromColormapWindows)
#else
#define kanv_tk_wm_add_to_colormap_windows ::TkWmAddToColormapWindows
#define kanv_tk_wm_remove_from_colormap_windows ::TkWmRemoveFromColormapWindows
#endif

void TkWmAddToColormapWindows(TkWindow* winPtr)
{
    if (winPtr == nullptr || winPtr->window == None) return;
    XErrorTrap trap(winPtr->display);
    kanv_tk_wm_add_to_colormap_windows(winPtr);
}

void TkWmRemoveFromColormapWindows(TkWindow* winPtr)
{
    if (winPtr == nullptr || winPtr->window == None) return;
    XErrorTrap trap(winPtr->display);
    kanv_tk_wm_remove_from_colormap_windows(winPtr);
}

int XDestroyWindow(Display* display, Window xid)
{
    if (HWND h = window_by_xid(display, xid)) {
        DestroyWindow(h);
        return 1;
    }
    XErrorTrap trap(display);
    return ::XDestroyWindow(display, xid);
}

int XMapWindow(Display* display, Window xid)
{
    if (HWND h = window_by_xid(display, xid)) windows.find(h)->mapped = true;
    XErrorTrap trap(display);
    return ::XMapWindow(display, xid);
}

int XUnmapWindow(Display* display, Window xid)
{
    if (HWND h = window_by_xid(display, xid)) windows.find(h)->mapped = false;
    XErrorTrap trap(display);
    return ::XUnmapWindow(display, xid);
}

// A layer window that has the size asked already, as the server last
// reported it or as the layer last asked, gets no request: Tk resizes an
// attached window itself, and the widget asks for the size of Tk's notice.
int XResizeWindow(Display* display, Window xid, unsigned int width, unsigned int height)
{
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    NativeWindow* w = nullptr;
    if (HWND h = window_by_xid(display, xid)) w = windows.find(h);
    if (w != nullptr) {
        if (static_cast<unsigned>(w->width) == width && static_cast<unsigned>(w->height) == height) return 1;
        w->width = static_cast<int>(width);
        w->height = static_cast<int>(height);
    }
    XErrorTrap trap(display);
    return ::XResizeWindow(display, xid, width, height);
}

int XConfigureWindow(Display* display, Window xid, unsigned int mask, XWindowChanges* changes)
{
    XErrorTrap trap(display);
    return ::XConfigureWindow(display, xid, mask, changes);
}

Window XRootWindow(Display* display, int screen) { return RootWindow(display, screen); }

}  // namespace kwin
