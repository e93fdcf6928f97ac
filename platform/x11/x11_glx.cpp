// x11_glx.cpp -- pixel formats, rendering contexts and buffer swaps on GLX.
//
// The pixel formats of a screen are its GLX framebuffer configurations that
// can render with OpenGL to an X window of a TrueColor or palette visual, in
// the order GLX lists them; format n is the n-th of them.  Mesa offers no
// colour-index configuration, so a colour-index request gets the closest
// RGBA format and its description says RGBA.
//
// A window is drawn to through a GLX window made on it when its format is
// set, and destroyed when its X window goes.  GLX would take the X window
// itself, but the GL dispatch library then records each X window it is
// handed, for good, as it cannot learn that the window went: a process
// that makes widgets without end would grow by that record each time.
//
// The layer notes the pair it made current, and binds again only when
// asked for another pair or when GLX no longer has that pair current: a
// program may bind a context of its own with GLX directly (offscreen
// rendering, another library), or release with glXMakeCurrent(display,
// None, NULL), and the widget's next make-current must still bind the
// widget's context.  GLX answers what is current from the calling thread's
// own state, without a request to the server, so the check costs the
// redraw path next to nothing.  What wglGetCurrentContext and
// wglGetCurrentDC report is checked the same way.

#include <tkInt.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "x11_internal.h"

namespace kwin {

namespace x11 {

HandleTable<RenderContext> render_contexts(TAG_CONTEXT);

namespace {

// What the layer made current: the context, the device context it was
// made current on, the display and X window it is bound to (0 when none),
// and the GLX context and drawable GLX was given for them.
HGLRC current_context = nullptr;
HDC current_dc = nullptr;
Display* current_display = nullptr;
Window current_drawable = 0;
GLXContext current_glx = nullptr;
GLXDrawable current_glx_drawable = 0;

void note_current(HGLRC context, HDC dc, Display* display, Window drawable, GLXContext glx = nullptr,
                  GLXDrawable glx_drawable = 0)
{
    current_context = context;
    current_dc = dc;
    current_display = display;
    current_drawable = drawable;
    current_glx = glx;
    current_glx_drawable = glx_drawable;
}

// True while GLX still has the noted pair current on this thread: nothing
// bound another context, or none, behind the layer's back since.
// One query, of the context: each GLX query costs the redraw path about
// half a microsecond here, since the GL dispatch library checks on every
// GLX call whether the process has forked (a getpid system call).  The
// context tells what a program can change behind the layer's back: binding
// a context of its own or none changes it; a context belongs to the one
// display it was made on; and the layer alone binds its contexts to
// drawables (a program that took one from glXGetCurrentContext and bound
// it elsewhere itself would not be seen).
bool noted_pair_is_current() { return current_context != nullptr && glXGetCurrentContext() == current_glx; }

// Makes no context current on |display|.  A context bound behind the
// layer's back may belong to a connection Tk does not know, where Tk can
// catch no error: it is let go without a trap.
void release_current(Display* display)
{
    if (TkGetDisplay(display) == nullptr) {
        glXMakeCurrent(display, None, nullptr);
    } else {
        XErrorTrap trap(display);
        glXMakeCurrent(display, None, nullptr);
    }
    note_current(nullptr, nullptr, nullptr, 0);
}

std::map<std::pair<Display*, int>, std::vector<FormatConfig>> format_cache;

// The answers to the latest requests, per display and screen, newest first:
// a program makes its widgets with a few sets of options, and ranking every
// format again costs tens of microseconds a creation.  Dropped with the
// formats, which they index.
struct ChosenFormat {
    PIXELFORMATDESCRIPTOR request;
    int format;
};
constexpr std::size_t kChosenKept = 8;
std::map<std::pair<Display*, int>, std::vector<ChosenFormat>> chosen_cache;

int glx_attrib(Display* display, GLXFBConfig config, int attribute)
{
    int value = 0;
    if (glXGetFBConfigAttrib(display, config, attribute, &value) != Success) return 0;
    return value;
}

void mask_bits(unsigned long mask, int* bits, int* shift)
{
    *bits = 0;
    *shift = 0;
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

std::vector<FormatConfig> read_formats(Display* display, int screen)
{
    std::vector<FormatConfig> result;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
    if (configs == nullptr) return result;
    for (int i = 0; i < count; ++i) {
        GLXFBConfig c = configs[i];
        if (!(glx_attrib(display, c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT)) continue;
        if (!(glx_attrib(display, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT)) continue;
        if (!glx_attrib(display, c, GLX_X_RENDERABLE)) continue;
        XVisualInfo* vi = glXGetVisualFromFBConfig(display, c);
        if (vi == nullptr) continue;
        // A DirectColor visual's colormap starts undefined; its windows would
        // show garbage through Tk's colours.  TrueColor covers the same formats.
        bool usable = vi->c_class == TrueColor || vi->c_class == PseudoColor || vi->c_class == StaticColor ||
                      vi->c_class == GrayScale || vi->c_class == StaticGray;
        if (!usable) {
            XFree(vi);
            continue;
        }
        FormatConfig fc;
        fc.config = c;
        fc.visual_id = vi->visualid;
        FormatDesc& d = fc.desc;
        d.draw_to_window = true;
        d.support_opengl = true;
        d.double_buffer = glx_attrib(display, c, GLX_DOUBLEBUFFER) != 0;
        d.stereo = glx_attrib(display, c, GLX_STEREO) != 0;
        d.rgba = true;
        d.need_palette = vi->c_class != TrueColor;
        if (vi->c_class == TrueColor) {
            mask_bits(vi->red_mask, &d.red_bits, &d.red_shift);
            mask_bits(vi->green_mask, &d.green_bits, &d.green_shift);
            mask_bits(vi->blue_mask, &d.blue_bits, &d.blue_shift);
        } else {
            d.red_bits = glx_attrib(display, c, GLX_RED_SIZE);
            d.green_bits = glx_attrib(display, c, GLX_GREEN_SIZE);
            d.blue_bits = glx_attrib(display, c, GLX_BLUE_SIZE);
        }
        d.alpha_bits = glx_attrib(display, c, GLX_ALPHA_SIZE);
        if (d.alpha_bits > 0) {
            int top = 0;
            top = std::max(top, d.red_shift + d.red_bits);
            top = std::max(top, d.green_shift + d.green_bits);
            top = std::max(top, d.blue_shift + d.blue_bits);
            d.alpha_shift = top;
        }
        d.color_bits = d.red_bits + d.green_bits + d.blue_bits;
        d.accum_red = glx_attrib(display, c, GLX_ACCUM_RED_SIZE);
        d.accum_green = glx_attrib(display, c, GLX_ACCUM_GREEN_SIZE);
        d.accum_blue = glx_attrib(display, c, GLX_ACCUM_BLUE_SIZE);
        d.accum_alpha = glx_attrib(display, c, GLX_ACCUM_ALPHA_SIZE);
        d.depth_bits = glx_attrib(display, c, GLX_DEPTH_SIZE);
        d.stencil_bits = glx_attrib(display, c, GLX_STENCIL_SIZE);
        d.aux_buffers = glx_attrib(display, c, GLX_AUX_BUFFERS);
        d.samples = glx_attrib(display, c, GLX_SAMPLES);
        d.srgb = glx_attrib(display, c, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB) != 0;
        d.slow = glx_attrib(display, c, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG ||
                 glx_attrib(display, c, GLX_CONFIG_CAVEAT) == GLX_NON_CONFORMANT_CONFIG;
        XFree(vi);
        result.push_back(fc);
    }
    XFree(configs);
    return result;
}

}  // namespace

const FormatConfig* format_at(Display* display, int screen, int index)
{
    const std::vector<FormatConfig>& formats = formats_of(display, screen);
    if (index < 1 || index > static_cast<int>(formats.size())) return nullptr;
    return &formats[static_cast<std::size_t>(index - 1)];
}

const std::vector<FormatConfig>& formats_of(Display* display, int screen)
{
    auto key = std::make_pair(display, screen);
    auto it = format_cache.find(key);
    if (it != format_cache.end()) return it->second;
    watch_display(display);
    return format_cache.emplace(key, read_formats(display, screen)).first->second;
}

void forget_formats(Display* display)
{
    erase_entries_of(chosen_cache, display);
    erase_entries_of(format_cache, display);
}

void forget_drawable(Display* display, Window xid)
{
    if (xid == 0 || current_drawable != xid || current_display != display) return;
    // A context the program bound itself since stays current.
    if (noted_pair_is_current())
        release_current(display);
    else
        note_current(nullptr, nullptr, nullptr, 0);
}

void forget_glx_window(NativeWindow* w)
{
    if (w->glx_window == 0) return;
    forget_drawable(w->display, w->xid);
    // Once the X window is gone the server has freed the GLX window with
    // it, and the request fails; the trap takes that error.
    XErrorTrap trap(w->display);
    glXDestroyWindow(w->display, w->glx_window);
    w->glx_window = 0;
}

namespace {

// The requests of one step whose failure the server tells later, while
// checks are deferred: a window made for a pixel format, its GLX window
// (whose refusal is no failure: the X window is drawn to), a context.
enum class DeferredStep {
    FORMAT_WINDOW,
    GLX_DRAWABLE,
    CONTEXT
};

struct DeferredRequests {
    DeferredStep step;
    unsigned long first, last;  // serials of the step's requests
    HWND window;                // FORMAT_WINDOW, GLX_DRAWABLE
    HGLRC context;              // CONTEXT
};

// The deferred checks open on a display (null: none).
struct Deferred {
    Display* display = nullptr;
    std::vector<DeferredRequests> steps;
    std::vector<unsigned long> errors;  // serials of the errors the layer's traps took
};
Deferred deferred;

// Notes the requests a step made since |first|, when checks are deferred.
void note_deferred_step(Display* display, DeferredStep step, unsigned long first, HWND window, HGLRC context)
{
    if (!checks_deferred(display)) return;
    deferred.steps.push_back(DeferredRequests{step, first, NextRequest(display) - 1, window, context});
}

// Whether the requests a trap watches failed: at once, or, while checks are
// deferred, as far as the errors read so far tell.
bool refused(Display* display, XErrorTrap& trap)
{
    return checks_deferred(display) ? trap.failed_so_far() : trap.failed();
}

}  // namespace

bool checks_deferred(Display* display) { return display != nullptr && deferred.display == display; }

void note_layer_error(Display* display, unsigned long serial)
{
    if (checks_deferred(display)) deferred.errors.push_back(serial);
}

namespace {

// What GLX draws to for the window.
GLXDrawable drawable_of(const NativeWindow* w) { return w->glx_window != 0 ? w->glx_window : w->xid; }

}  // namespace

// A classic context (glXCreateNewContext's) for the device context's
// window, which shares with |share| from its creation on (null: none).
// While checks are deferred, the server's answer is left to
// EndDeferredChecks.
HGLRC classic_context(HDC dc, GLXContext share)
{
    if (seam::IsFailing(seam::OP_CREATE_CONTEXT)) return nullptr;
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->pixel_format == 0) return nullptr;
    const FormatConfig* f = format_at(w->display, w->screen, w->pixel_format);
    if (f == nullptr) return nullptr;
    XErrorTrap trap(w->display);
    unsigned long first = NextRequest(w->display);
    GLXContext glx = glXCreateNewContext(w->display, f->config, GLX_RGBA_TYPE, share, True);
    if (glx != nullptr) note_context_creation();
    // The seam's refusal: a request of the step that the server answers
    // with an error (BadColor for a window id given as a colormap).
    if (seam::IsFailing(seam::OP_SERVER_REFUSES_CONTEXT)) ::XFreeColormap(w->display, w->xid);
    if (refused(w->display, trap) || glx == nullptr) {
        if (glx != nullptr) glXDestroyContext(w->display, glx);
        return nullptr;
    }
    HGLRC context = context_handle(w, glx);
    note_deferred_step(w->display, DeferredStep::CONTEXT, first, nullptr, context);
    return context;
}

HGLRC context_handle(const NativeWindow* w, GLXContext glx)
{
    auto rc = std::make_unique<RenderContext>();
    rc->display = w->display;
    rc->glx = glx;
    rc->screen = w->screen;
    rc->pixel_format = w->pixel_format;
    return reinterpret_cast<HGLRC>(render_contexts.add(std::move(rc)));
}

}  // namespace x11

using namespace x11;

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request)
{
    if (request != nullptr) note_pixel_format_request(*request);
    if (seam::IsFailing(seam::OP_CHOOSE_PIXEL_FORMAT)) return 0;
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || request == nullptr) return 0;
    const std::vector<FormatConfig>& formats = formats_of(w->display, w->screen);
    std::vector<ChosenFormat>& chosen = chosen_cache[std::make_pair(w->display, w->screen)];
    for (const ChosenFormat& c : chosen) {
        if (std::memcmp(&c.request, request, sizeof *request) == 0) return c.format;
    }
    std::vector<FormatDesc> descs;
    descs.reserve(formats.size());
    for (const FormatConfig& f : formats) descs.push_back(f.desc);
    int format = kwin_choose_format(*request, descs);
    if (chosen.size() == kChosenKept) chosen.pop_back();
    chosen.insert(chosen.begin(), ChosenFormat{*request, format});
    return format;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    if (seam::IsFailing(seam::OP_SET_PIXEL_FORMAT)) return FALSE;
    DeviceContext* d = device_contexts.find(dc);
    NativeWindow* w = d ? window_of(d->window) : nullptr;
    if (w == nullptr) return FALSE;
    if (w->pixel_format != 0) return w->pixel_format == format ? TRUE : FALSE;
    const FormatConfig* f = format_at(w->display, w->screen, format);
    if (f == nullptr) return FALSE;
    XVisualInfo* vi = glXGetVisualFromFBConfig(w->display, f->config);
    if (vi == nullptr) return FALSE;
    unsigned long first = NextRequest(w->display);
    bool ok = give_window_visual(w, d->window, vi->visual, vi->depth);
    XFree(vi);
    if (!ok) return FALSE;
    note_deferred_step(w->display, DeferredStep::FORMAT_WINDOW, first, d->window, nullptr);
    w->pixel_format = format;
    XErrorTrap trap(w->display);
    first = NextRequest(w->display);
    GLXWindow glx_window = glXCreateWindow(w->display, f->config, w->xid, nullptr);
    // Without one the X window itself is drawn to.
    w->glx_window = refused(w->display, trap) ? 0 : glx_window;
    note_deferred_step(w->display, DeferredStep::GLX_DRAWABLE, first, d->window, nullptr);
    return TRUE;
}

int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* out)
{
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr) return 0;
    const std::vector<FormatConfig>& formats = formats_of(w->display, w->screen);
    const FormatConfig* f = format_at(w->display, w->screen, format);
    if (f == nullptr) return 0;
    if (out != nullptr && bytes >= sizeof(PIXELFORMATDESCRIPTOR)) *out = kwin_describe_format(f->desc);
    return static_cast<int>(formats.size());
}

int GetPixelFormat(HDC dc)
{
    NativeWindow* w = window_of_dc(dc);
    return w ? w->pixel_format : 0;
}

HGLRC wglCreateContext(HDC dc) { return classic_context(dc, nullptr); }

void BeginDeferredChecks(HDC dc)
{
    NativeWindow* w = window_of_dc(dc);
    deferred = Deferred{};
    if (w != nullptr) deferred.display = w->display;
}

// One wait for the server; then each error the layer's traps took is laid
// to the step whose requests it answers, and the refused steps are undone.
DeferredFailure EndDeferredChecks(HDC)
{
    Display* display = deferred.display;
    if (display == nullptr) return DEFERRED_NONE;
    XSync(display, False);
    Deferred done = std::move(deferred);
    deferred = Deferred{};
    DeferredFailure first = DEFERRED_NONE;
    unsigned long first_serial = 0;
    for (const DeferredRequests& step : done.steps) {
        bool failed = false;
        unsigned long serial = 0;
        for (unsigned long e : done.errors) {
            if (e < step.first || e > step.last || (failed && e >= serial)) continue;
            failed = true;
            serial = e;
        }
        if (!failed) continue;
        DeferredFailure failure = DEFERRED_NONE;
        switch (step.step) {
        case DeferredStep::GLX_DRAWABLE:
            if (NativeWindow* w = window_of(step.window)) {
                forget_glx_window(w);
            }
            break;
        case DeferredStep::FORMAT_WINDOW:
            undo_refused_format(step.window);
            failure = DEFERRED_PIXEL_FORMAT;
            break;
        case DeferredStep::CONTEXT:
            wglDeleteContext(step.context);
            failure = DEFERRED_CONTEXT;
            break;
        }
        if (failure != DEFERRED_NONE && (first == DEFERRED_NONE || serial < first_serial)) {
            first = failure;
            first_serial = serial;
        }
    }
    return first;
}

BOOL wglDeleteContext(HGLRC context)
{
    RenderContext* rc = render_contexts.find(context);
    if (rc == nullptr) return FALSE;
    // GLX keeps a destroyed context alive while it is current: the layer's
    // context is let go first, wherever it is bound; another context the
    // program bound stays current.
    if (glXGetCurrentContext() == rc->glx)
        release_current(rc->display);
    else if (current_context == context)
        note_current(nullptr, nullptr, nullptr, 0);
    XErrorTrap trap(rc->display);
    glXDestroyContext(rc->display, rc->glx);
    render_contexts.take(context);
    return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
    if (seam::IsFailing(seam::OP_MAKE_CURRENT)) return FALSE;
    if (context == nullptr) {
        // Whatever GLX has current, including a context bound behind the
        // layer's back.
        if (Display* display = glXGetCurrentDisplay()) release_current(display);
        note_current(nullptr, nullptr, nullptr, 0);
        return TRUE;
    }
    RenderContext* rc = render_contexts.find(context);
    NativeWindow* w = window_of_dc(dc);
    if (rc == nullptr || w == nullptr || w->destroying || w->display != rc->display ||
        w->pixel_format != rc->pixel_format)
        return FALSE;
    // Switching to the pair already current costs nothing, as long as GLX
    // still has it current.
    if (current_context == context && current_drawable == w->xid && current_display == w->display &&
        noted_pair_is_current()) {
        current_dc = dc;
        return TRUE;
    }
    XErrorTrap trap(w->display);
    // GLX asks the server about a drawable only when it first binds it; an
    // error of that query has arrived by the time the call returns.  A
    // window destroyed behind the layer's back is caught by the next call
    // that reaches the server, and is dead once its notice is read.
    Bool ok = glXMakeCurrent(w->display, drawable_of(w), rc->glx);
    if (!ok || trap.failed_so_far()) {
        // What GLX has current after a failed bind is not known here: the
        // next call binds again.
        note_current(nullptr, nullptr, nullptr, 0);
        return FALSE;
    }
    note_current(context, dc, w->display, w->xid, rc->glx, drawable_of(w));
    rc->used = true;
    return TRUE;
}

// Null while a context the layer did not make current is (or none is).
HGLRC wglGetCurrentContext() { return noted_pair_is_current() ? current_context : nullptr; }
HDC wglGetCurrentDC() { return noted_pair_is_current() ? current_dc : nullptr; }

BOOL wglShareLists(HGLRC source, HGLRC target)
{
    if (seam::IsFailing(seam::OP_SHARE_LISTS)) return FALSE;
    RenderContext* from = render_contexts.find(source);
    RenderContext* to = render_contexts.find(target);
    if (from == nullptr || to == nullptr || from == to || to->used || from->display != to->display ||
        from->screen != to->screen)
        return FALSE;
    const FormatConfig* f = format_at(to->display, to->screen, to->pixel_format);
    if (f == nullptr) return FALSE;
    // GLX shares lists only from a context's creation on: the target, which
    // has never been current and so holds nothing yet, is made again with
    // the source as its share list.
    XErrorTrap trap(to->display);
    GLXContext glx = glXCreateNewContext(to->display, f->config, GLX_RGBA_TYPE, from->glx, True);
    if (glx != nullptr) note_context_creation();
    if (trap.failed() || glx == nullptr) {
        if (glx != nullptr) glXDestroyContext(to->display, glx);
        return FALSE;
    }
    glXDestroyContext(to->display, to->glx);
    to->glx = glx;
    return TRUE;
}

BOOL SwapBuffers(HDC dc)
{
    if (seam::IsFailing(seam::OP_SWAP_BUFFERS)) return FALSE;
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->destroying || w->pixel_format == 0) return FALSE;
    SwapErrorWatch watch(w->display);
    glXSwapBuffers(w->display, drawable_of(w));
    return watch.failed_so_far() ? FALSE : TRUE;
}

}  // namespace kwin
