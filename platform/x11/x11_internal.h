// x11_internal.h -- state shared by the files of the X11 backend.
//
// Handles are tagged serial numbers, never reused: the low three bits say
// what kind of object a handle names, the rest is a process-wide counter.
// A handle of a released object is simply not found.  The one exception is
// a foreign window handle (a Tk or root window used as a parent), which
// carries its X id in place of a serial and needs no table entry.

#ifndef KANV_PLATFORM_X11_INTERNAL_H
#define KANV_PLATFORM_X11_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include "../kwin.h"
#include "../kwin_seam.h"
#include "../pixel_format.h"

namespace kwin::x11 {

enum HandleTag : std::uintptr_t {
    TAG_WINDOW = 1,
    TAG_DC = 2,
    TAG_CONTEXT = 3,
    TAG_PALETTE = 4,
    TAG_FONT = 5,
    TAG_FOREIGN_WINDOW = 6,
};

inline std::uintptr_t handle_bits(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }
inline HandleTag handle_tag(const void* h) { return static_cast<HandleTag>(handle_bits(h) & 7u); }

// A new handle value of the given kind.
std::uintptr_t new_handle(HandleTag tag);

template <class T>
class HandleTable {
public:
    explicit HandleTable(HandleTag tag) : tag_(tag) {}
    std::uintptr_t add(std::unique_ptr<T> object)
    {
        std::uintptr_t h = new_handle(tag_);
        objects_.emplace(h, std::move(object));
        return h;
    }
    // A widget's frames ask for the same few handles again and again: the
    // last one found answers without a search of the table.
    T* find(const void* handle) const
    {
        if (handle_tag(handle) != tag_) return nullptr;
        std::uintptr_t h = handle_bits(handle);
        if (h == last_handle_) return last_object_;
        auto it = objects_.find(h);
        if (it == objects_.end()) return nullptr;
        last_handle_ = h;
        last_object_ = it->second.get();
        return last_object_;
    }
    std::unique_ptr<T> take(const void* handle)
    {
        auto it = objects_.find(handle_bits(handle));
        if (it == objects_.end()) return nullptr;
        forget_last();
        std::unique_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }
    int size() const { return static_cast<int>(objects_.size()); }
    template <class Pred>
    void erase_if(Pred pred)
    {
        forget_last();
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (pred(*it->second))
                it = objects_.erase(it);
            else
                ++it;
        }
    }

private:
    void forget_last()
    {
        last_handle_ = 0;
        last_object_ = nullptr;
    }

    HandleTag tag_;
    std::unordered_map<std::uintptr_t, std::unique_ptr<T>> objects_;
    // Handle values are never given twice, and 0 is none.
    mutable std::uintptr_t last_handle_ = 0;
    mutable T* last_object_ = nullptr;
};

struct WindowClass {
    WNDCLASS wc;
    std::string name;
};

struct NativeWindow {
    const WindowClass* window_class = nullptr;
    Display* display = nullptr;
    int screen = 0;
    Window xid = 0;  // current X window
    Window parent_xid = 0;
    DWORD style = 0;
    int x = 0, y = 0, width = 1, height = 1;
    std::vector<unsigned char> extra;  // window words
    int pixel_format = 0;              // 0 until SetPixelFormat
    VisualID visual_id = 0;            // visual of the X window
    Visual* visual = nullptr;          // the same visual, as Xlib describes it
    int depth = 0;                     // depth of the X window
    bool mapped = false;               // mapped through the layer
    Colormap own_colormap = 0;         // made for the format's visual, freed with the window
    XID glx_window = 0;                // the GLX window made on xid with its format; 0: none, xid is drawn to
    Tk_Window tkwin = nullptr;         // set by Tk_AttachHWND
    bool destroying = false;
};

struct DeviceContext {
    HWND window = nullptr;
    NativeWindow* native = nullptr;  // the window's record: device contexts go before their window
    HPALETTE palette = nullptr;
    HGDIOBJ font = nullptr;
};

struct RenderContext {
    Display* display = nullptr;
    GLXContext glx = nullptr;
    int screen = 0;
    int pixel_format = 0;
    bool used = false;  // has been current: may hold display lists and textures
};

struct Palette {
    std::vector<PALETTEENTRY> entries;
};

// One GLX framebuffer configuration that can draw to a window with OpenGL,
// with its neutral description (the format index is position + 1).
struct FormatConfig {
    GLXFBConfig config;
    VisualID visual_id;
    FormatDesc desc;
};

// Object tables (x11_window.cpp, x11_glx.cpp, x11_gdi.cpp).
extern HandleTable<NativeWindow> windows;
extern HandleTable<DeviceContext> device_contexts;
extern HandleTable<RenderContext> render_contexts;
extern HandleTable<Palette> palettes;

NativeWindow* window_of(HWND h);
NativeWindow* window_of_dc(HDC dc);
// The layer window whose current X window is |xid| on |display|, or null.
HWND window_by_xid(Display* display, Window xid);

// Configurations of a screen, cached until the display closes (x11_glx.cpp).
const std::vector<FormatConfig>& formats_of(Display* display, int screen);
// Format |index| (1-based) of a screen, null when there is none.
const FormatConfig* format_at(Display* display, int screen, int index);
// Gives a window the visual of its pixel format (x11_window.cpp).
bool give_window_visual(NativeWindow* w, HWND h, Visual* visual, int depth);
// Realization's deferred checks (x11_glx.cpp): while they are deferred on
// a display, the calls that would wait for the server to learn whether
// their requests failed take only the errors already read, and the errors
// the layer's traps take are noted for EndDeferredChecks.
bool checks_deferred(Display* display);
void note_layer_error(Display* display, unsigned long serial);
// A classic context for the device context's window, sharing with |share|
// from its creation on (null: none); see x11_glx.cpp.
HGLRC classic_context(HDC dc, GLXContext share);
// The layer's handle of a GLX context made for |w|'s format.
HGLRC context_handle(const NativeWindow* w, GLXContext glx);
// Undoes the X window SetPixelFormat made for |h| when the server refused
// it: the window has no X window and no format again (x11_window.cpp).
void undo_refused_format(HWND h);
// Called when a layer window's X window goes: the context bound to it can
// no longer be current.
void forget_drawable(Display* display, Window xid);
// Destroys the GLX window of a layer window whose X window goes (or went),
// making no context current if it was bound to it (x11_glx.cpp).
void forget_glx_window(NativeWindow* w);

// The Tk display record list holds every display a layer call can see:
// the display and screen of the window a foreign handle stands for, on the
// display the handle names if it names one.  Null when none has it.
Display* display_of_foreign(HWND h, int* screen);
Window foreign_xid(HWND h);

// Catches X protocol errors of the calls made while it lives.  failed()
// waits for the server (XSync) and says whether any of them failed.  Errors
// that arrive after the trap ends are swallowed all the same: no error of a
// layer call reaches Tk's default handler.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    bool failed();               // XSync, then: did a call since the start fail?
    bool failed_so_far() const;  // no round trip: errors already read
private:
    Display* display_;
    Tk_ErrorHandler handler_;
    unsigned long first_request_;
};

// Catches the X protocol errors of one buffer swap, as an XErrorTrap
// would, without making a Tk error handler for it: Tk allocates a record
// for each handler it makes and, on every tenth release, walks the
// display's list and waits for the server (XSync).  The swaps of a display
// share one handler, made once with the display's presentation filters,
// which takes the errors of the swap in progress and those of recent swaps
// that arrive after it ended.  failed_so_far() says, without a round trip,
// whether an error of this swap has been read.
struct SwapErrors;
class SwapErrorWatch {
public:
    explicit SwapErrorWatch(Display* display);
    ~SwapErrorWatch();
    SwapErrorWatch(const SwapErrorWatch&) = delete;
    SwapErrorWatch& operator=(const SwapErrorWatch&) = delete;
    bool failed_so_far() const;

private:
    Display* display_;
    SwapErrors* errors_;
};

// Fonts (x11_font.cpp).
bool is_font(HGDIOBJ object);
BOOL font_metrics(HGDIOBJ font, TEXTMETRICA* metrics);
BOOL font_bitmaps(HGDIOBJ font, Display* display, DWORD first, DWORD count, DWORD list_base);
int live_fonts();

// Displays (x11_display.cpp).  The caches keyed by display are dropped when
// the display closes: watch_display installs the one close hook, once per
// display, which calls forget_formats and forget_fonts.
void watch_display(Display* display);
void forget_formats(Display* display);
void forget_fonts(Display* display);
void forget_visual_colormaps(Display* display);  // x11_gdi.cpp
void forget_display_filters(Display* display);   // x11_window.cpp: the error filters and records

// Drops the entries of a map keyed by (display, ...) that belong to |display|.
template <class Map>
void erase_entries_of(Map& map, Display* display)
{
    for (auto it = map.begin(); it != map.end();) {
        if (it->first.first == display)
            it = map.erase(it);
        else
            ++it;
    }
}

// Test seams (x11_seam.cpp): every pixel-format request is noted, and
// every context GLX made.
void note_pixel_format_request(const PIXELFORMATDESCRIPTOR& request);
void note_context_creation();

}  // namespace kwin::x11

#endif
