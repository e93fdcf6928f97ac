// bench.cpp -- the widget against plain GLX and bare Tcl, measured side by
// side in one run.
//
// Method.  Every figure compares two sides that run in alternating blocks
// in one process: pair i times one block of each side, the side that goes
// first alternating from pair to pair, after one untimed warm-up block of
// each.  Each pair gives one value (the ratio of its two blocks' times, or
// their difference per frame), and a figure is the median of those values:
// neighbouring blocks see the same load on the machine, so drifting load
// falls on both sides alike and single slow blocks do not move it.  Each
// figure prints as "name: median" followed by "name_spread: q3 - q1", the
// interquartile range of the same per-pair values in the figure's unit: how
// far single pairs scatter, not how far the median would move in another
// run (with n pairs, that is several times smaller).  The lines ending in
// _fps and _us without a spread give each side's median block, for scale.
//
//   frame_ratio_400, frame_ratio_1024, frame_ratio_16: time of a block of
//     frames of a widget drawing through its own redisplay path (post; Tcl's
//     idle processing runs the redraw, which makes the context current and
//     calls the display callback; the callback draws a clear and 300
//     triangles and swaps through Kanv_SwapBuffers) over that of a plain GLX
//     loop doing the same drawing in a window of the same size beside it.
//     At 16 x 16 filling costs next to nothing, so the widget's own cost per
//     frame shows most there.
//   frame_ratio: the larger of frame_ratio_400 and frame_ratio_1024.
//   widget_overhead_us: the widget's own cost per frame in microseconds.
//     Both sides use one 1 x 1 widget, its window and its context, so they
//     pay the very same swap of one pixel and the same Tcl idle dispatch.
//     The widget side posts a redisplay and lets Tcl's idle processing run
//     the redraw, whose display callback only calls Kanv_SwapBuffers.  The
//     baseline schedules a bare Tcl idle callback that calls glXSwapBuffers
//     on the drawable the context is bound to (the GLX window the layer
//     made on the widget's window), with the context left current.  The difference per
//     frame is what the widget adds: the post's checks, the redraw's
//     bookkeeping and make-current, the callback call and the swap wrapper.
//     The swap (tens of microseconds, a round trip to the server) varies
//     from frame to frame by far more than the difference, the same on both
//     sides: short blocks keep the two sides' blocks close together in time,
//     and the median over a thousand pairs leaves that variation out.
//     That figure is measured with a double-buffered widget; the same
//     measurement on a single-buffered widget, where the swap wrapper's
//     other branch flushes (glFlush on both sides, which costs next to
//     nothing with nothing drawn), is widget_overhead_us: there the noise
//     of the server's swap does not hide a fraction of a microsecond.  The
//     double-buffered one prints as widget_overhead_swap_us.  Beside each,
//     tk_floor_overhead_us and tk_floor_overhead_swap_us, the same
//     measurement of the Tk floor's redraw (see tk_floor_frame_ratio), which
//     makes its context current with glXMakeCurrent before the flush or
//     swap; and widget_over_tk_floor_us and widget_over_tk_floor_swap_us,
//     the widget's blocks against the floor's, side by side: what the
//     widget adds to what a hand-made GL widget on Tk costs.
//   event_loop_frame_ratio_400: as frame_ratio_400, but each widget frame
//     waits for its redraw in full rounds of Tcl's event loop (the notifier
//     polls the X connection and checks the timers) while the plain loop
//     goes through none; the excess is Tcl's, the same with or without the
//     widget.
//   mainloop_frame_ratio: a program's whole loop.  A 1024 x 1024 widget
//     created with -time 1, whose timer callback posts a redisplay, runs in
//     Tcl_DoOneEvent(0) rounds; against it, a raw loop on a connection of its
//     own drains X events with XPending/XNextEvent and draws and swaps.  Both
//     draw the frame_ratio scene with its triangles four times over, so that
//     a frame takes well over the 1 ms period: the timer is always due when a
//     redraw ends and never paces the loop.  A frame then costs the drawing
//     plus the loop's own work.  mainloop_difference_us is the difference per
//     frame on the clock, mainloop_cpu_difference_us the difference in the
//     main thread's CPU time, which waiting and other programs' load leave
//     alone.  Apart from widget_overhead_us and the timer callback's post,
//     the difference is Tcl's notifier: each frame takes a timer round and an
//     idle round of Tcl_DoOneEvent, and in each round Tcl 8.6's threaded
//     notifier hands the poll of the X connection to its own thread (a pipe
//     write, a wait on a condition variable), and Tk's event source flushes
//     the connection, where Xlib also tries to read events and finds none.
//     strace of the main thread counts per frame 2 pipe writes, 3 more futex
//     calls and 6 more failed reads than the raw loop; here (Xvfb, llvmpipe,
//     two shared cores) that is 50 to 70 us of CPU a frame, about 2% of
//     frames of 2.5 to 3.5 ms.
//   create_destroy_ratio: time to create a 400 x 400 double-buffered widget,
//     place it in the top-level, wait for its first expose, let its display
//     callback clear and swap, and destroy it, over that of a plain X window
//     (with a colormap of the visual and a GLX context) of the same size
//     created, mapped, drawn (the same clear and swap) after its expose, and
//     destroyed.
//   msaa_frame_ratio: frame_ratio_400 with a widget of -samples 4, against
//     the plain loop in a window of the same 4-sample GLX configuration.
//   core_create_ratio: create_destroy_ratio with a widget of -glversion 3.3
//     -profile core, against a plain window whose context is made with
//     glXCreateContextAttribsARB for 3.3 core.
//   rebuild_ratio: time of a rebuild of a placed 400 x 400 double-buffered
//     widget (a configure of -depth) until its display callback has cleared
//     and swapped, over that of a plain replacement: a new X window and a
//     GLX context sharing the old one's lists, the old pair destroyed, the
//     new one drawn (the same clear and swap) after its expose.
//   tk_floor_frame_ratio_16, tk_floor_frame_ratio_400: the widget's frames
//     against the Tk floor: a plain Tk frame with a GLX context made on it by
//     hand, whose idle callback makes the context current, draws and swaps,
//     what any Tk widget that draws with OpenGL costs before it does
//     anything of its own.  Both draw the frame_ratio scene and are redrawn
//     at idle in the same Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)
//     rounds, so Tcl's notifier costs both sides alike and the figure is
//     what the widget adds.  tk_floor_frame_ratio is the larger of the two;
//     tk_floor_cpu_difference_us_N the difference per frame in the main
//     thread's CPU time.
//   tk_floor_create_ratio: create_destroy_ratio's widget cycle against the
//     floor's: the frame created and placed, its window and a context made,
//     its first expose waited for, a clear and a swap, the context and the
//     frame destroyed.
//   resize_storm_ratio: 200 resizes of a top-level the widget fills, each
//     step a new "wm geometry" as soon as the widget has the size of the
//     last (as fast as the event loop takes them), until the last size is
//     drawn, against raw GLX on a connection of its own resizing its window
//     step by step and redrawing on each ConfigureNotify.
//     resize_storm_frames_per_step is the widget's frames per step.
//
// Before any timing each side draws one frame in a colour no earlier frame
// used, with the window and context of its timed frames (the widget through
// its redisplay path, the baseline through its idle callback), and the
// window is read back from the server: a side bound to the wrong window or
// context stops the run instead of producing a figure.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xutil.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>
#include <utility>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kwin.h"
#include "bench/bench_support.h"
#include "kanv.h"

namespace {

using namespace kanv_bench;

// --- the scene ---------------------------------------------------------------------

constexpr int kTriangles = 300;
std::vector<float> vertices;

// Scatters the triangles over the window, the same every run.
void build_scene()
{
    for (int i = 0; i < kTriangles; ++i) {
        float a = static_cast<float>(i) * 0.37f;
        float x = std::cos(a) * 0.8f, y = std::sin(a * 1.3f) * 0.8f;
        float v[6] = {x, y, x + 0.1f, y, x, y + 0.1f};
        vertices.insert(vertices.end(), v, v + 6);
    }
}

// A clear and |passes| times the triangles.
void draw_scene(int frame, int passes = 1)
{
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(static_cast<float>(frame % 100) / 100.0f, 0.6f, 0.3f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    for (int i = 0; i < passes; ++i) glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// --- checking what a side drew ------------------------------------------------------

struct Rgb {
    int r, g, b;  // 0..255
};

// A colour that no earlier check used, so that a window still showing an
// earlier check's frame (a new window shows what lay beneath it) cannot pass.
Rgb next_check_colour()
{
    static int n = 0;
    ++n;
    return Rgb{40 + (37 * n) % 200, 40 + (71 * n) % 200, 40 + (113 * n) % 200};
}

// Clears the colour buffer of the current context to |c|.
void clear_to(Rgb c)
{
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// One channel of a pixel, scaled to 0..255 from the visual's mask.
int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Reads the centre pixel of |window| back from the server and ends the run
// when it is not |expected|: that side did not draw where it should.
void expect_pixel(Display* display, Window window, int width, int height, Rgb expected, const char* side)
{
    XImage* image = XGetImage(display, window, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "kanv_bench: %s: the window cannot be read back\n", side);
        std::exit(1);
    }
    unsigned long pixel = XGetPixel(image, 0, 0);
    Rgb got{channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)};
    XDestroyImage(image);
    if (std::abs(got.r - expected.r) > 2 || std::abs(got.g - expected.g) > 2 || std::abs(got.b - expected.b) > 2) {
        std::fprintf(stderr, "kanv_bench: %s drew %d,%d,%d where %d,%d,%d was expected\n", side, got.r, got.g, got.b,
                     expected.r, expected.g, expected.b);
        std::exit(1);
    }
}

// --- the application ----------------------------------------------------------------

struct App {
    Tcl_Interp* interp;
    Display* display;  // Tk's connection
    Window parent;     // X window of the top-level .top
};

// Starts Tcl, Tk and the package, and opens the top-level .top at the
// screen's corner; the main window stays withdrawn.
App open_app(char** argv)
{
    App app;
    Tcl_FindExecutable(argv[0]);
    app.interp = Tcl_CreateInterp();
    if (Tcl_Init(app.interp) != TCL_OK || Tk_Init(app.interp) != TCL_OK || Kanv_Init(app.interp) != TCL_OK) {
        std::fprintf(stderr, "kanv_bench: %s\n", Tcl_GetStringResult(app.interp));
        std::exit(1);
    }
    Tcl_Eval(app.interp, "wm withdraw .; toplevel .top; wm geometry .top 2100x1100+0+0; update");
    Tk_Window top = Tk_NameToWindow(app.interp, ".top", Tk_MainWindow(app.interp));
    app.display = Tk_Display(top);
    app.parent = Tk_WindowId(top);
    return app;
}

// Evaluates a script the benchmark cannot do without; a failure ends the run.
void eval_or_die(App& app, const std::string& script)
{
    if (Tcl_Eval(app.interp, script.c_str()) != TCL_OK) {
        std::fprintf(stderr, "kanv_bench: %s: %s\n", script.c_str(), Tcl_GetStringResult(app.interp));
        std::exit(1);
    }
}

// Handles what the server has sent and runs the idle callbacks.  Timers
// are left alone: a widget's 1 ms timer whose redraw takes longer than that
// would keep Tcl's queue from ever running dry.
void drain(App& app)
{
    XSync(app.display, False);
    while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
    }
}

// The plain sides bind their own contexts with glXMakeCurrent, behind the
// layer's back, while the layer may keep its own record of which context is
// current and skip GLX when the widget's pair is already bound.  So every
// plain block ends, outside its timing, by unbinding its context (itself:
// the layer's error traps know only Tk's connections, and the raw loop's
// is not one) and telling the layer that no context is current; the
// widget's next make-current then binds its own context for real.  This
// runs at block boundaries only, never per frame, so neither side's timed
// frames pay for it.
void release_direct_binding(Display* display)
{
    glXMakeCurrent(display, None, nullptr);
    kwin::wglMakeCurrent(nullptr, nullptr);
}

// --- plain GLX ------------------------------------------------------------------

struct PlainWindow {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
};

// The first RGBA window configuration GLX offers, single or double
// buffered.
GLXFBConfig plain_config(Display* display, bool double_buffer)
{
    int attributes[] = {GLX_DRAWABLE_TYPE,
                        GLX_WINDOW_BIT,
                        GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_RED_SIZE,
                        1,
                        GLX_GREEN_SIZE,
                        1,
                        GLX_BLUE_SIZE,
                        1,
                        GLX_DOUBLEBUFFER,
                        double_buffer ? True : False,
                        None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &n);
    if (configs == nullptr || n == 0) {
        std::fprintf(stderr, "kanv_bench: no GLX configuration for the plain side\n");
        std::exit(1);
    }
    GLXFBConfig c = configs[0];
    XFree(configs);
    return c;
}

// A mapped window of |config|'s visual at (x, 0) in |parent| (an X id of any
// connection), with its context current.
PlainWindow plain_create(Display* display, Window parent, GLXFBConfig config, int x, int w, int h,
                         GLXContext share = nullptr, const int* context_attributes = nullptr)
{
    PlainWindow p;
    p.display = display;
    XVisualInfo* vi = glXGetVisualFromFBConfig(display, config);
    p.colormap = XCreateColormap(display, parent, vi->visual, AllocNone);
    XSetWindowAttributes atts;
    atts.colormap = p.colormap;
    atts.background_pixmap = None;
    atts.border_pixel = 0;
    atts.event_mask = StructureNotifyMask | ExposureMask;
    p.window = XCreateWindow(display, parent, x, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, vi->depth,
                             InputOutput, vi->visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask, &atts);
    XFree(vi);
    if (context_attributes != nullptr) {
        auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        p.context = create != nullptr ? create(display, config, share, True, context_attributes) : nullptr;
    } else {
        p.context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
    }
    if (p.context == nullptr) {
        std::fprintf(stderr, "kanv_bench: the plain side's context cannot be made\n");
        std::exit(1);
    }
    XMapWindow(display, p.window);
    glXMakeCurrent(display, p.window, p.context);
    return p;
}

// Unbinds and frees the plain window's context, window and colormap.
void plain_destroy(PlainWindow& p)
{
    glXMakeCurrent(p.display, None, nullptr);
    glXDestroyContext(p.display, p.context);
    XDestroyWindow(p.display, p.window);
    XFreeColormap(p.display, p.colormap);
}

// XIfEvent's predicate: an expose of |window|.
Bool is_expose_of(Display*, XEvent* event, XPointer window)
{
    return event->type == Expose && event->xexpose.window == reinterpret_cast<Window>(window);
}

// Waits for the server's first expose of the plain window, as a plain
// program waits before it draws; other events stay queued for Tk.
void wait_for_expose(PlainWindow& p)
{
    XEvent event;
    XIfEvent(p.display, &event, is_expose_of, reinterpret_cast<XPointer>(p.window));
}

// One frame of the plain side in a fresh colour, read back.
void check_plain_draws(PlainWindow& p, int w, int h)
{
    glXMakeCurrent(p.display, p.window, p.context);
    glViewport(0, 0, w, h);
    Rgb c = next_check_colour();
    clear_to(c);
    glXSwapBuffers(p.display, p.window);
    expect_pixel(p.display, p.window, w, h, c, "the plain side");
    release_direct_binding(p.display);
}

// --- the widget -----------------------------------------------------------------

int widget_frame = 0;  // frames drawn by widget_display

// The frame_ratio widgets' display callback: the scene, then the swap.
void widget_display(Kanv* k)
{
    draw_scene(widget_frame++);
    Kanv_SwapBuffers(k);
}

// Keeps the viewport on the whole window.
void widget_reshape(Kanv* k) { glViewport(0, 0, Kanv_Width(k), Kanv_Height(k)); }

// The record of widget |path|, the path command's client data.
Kanv* widget_record(App& app, const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(app.interp, path, &info)) {
        std::fprintf(stderr, "kanv_bench: no widget %s\n", path);
        std::exit(1);
    }
    return static_cast<Kanv*>(info.clientData);
}

Rgb widget_check_colour;  // what check_display clears to

// The display callback of a widget's checked frame.
void check_display(Kanv* k)
{
    clear_to(widget_check_colour);
    Kanv_SwapBuffers(k);
}

// One frame of the widget through its redisplay path in a fresh colour, read
// back; then |display| is the widget's display callback again.
void check_widget_draws(Kanv* k, Kanv_Callback display)
{
    widget_check_colour = next_check_colour();
    Kanv_WidgetDisplayFunc(k, check_display);
    Kanv_PostRedisplay(k);
    while (k->redisplay_pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
    Kanv_WidgetDisplayFunc(k, display);
    Tk_Window tkwin = Kanv_GetTkWindow(k);
    expect_pixel(Kanv_GetDisplay(k), Tk_WindowId(tkwin), Kanv_Width(k), Kanv_Height(k), widget_check_colour,
                 "the widget side");
}

// Creates widget |path| of |size| placed at (x, 0) in .top, with its
// events handled.
Kanv* place_widget(App& app, const char* path, int size, int x, const std::string& options)
{
    std::string s = std::to_string(size);
    eval_or_die(app, std::string("kanv ") + path + " -double true -width " + s + " -height " + s + " " + options +
                         "; place " + path + " -x " + std::to_string(x) + " -y 0");
    Kanv* k = widget_record(app, path);
    drain(app);
    return k;
}

// The GLX configuration of a widget's window: the first whose visual,
// buffers and samples are those its format describes.
GLXFBConfig config_of_widget(App& app, Kanv* k)
{
    kwin::FormatDesc d;
    if (!kwin::DescribeFormat(k->hdc, kwin::GetPixelFormat(k->hdc), &d)) {
        std::fprintf(stderr, "kanv_bench: the widget's format cannot be described\n");
        std::exit(1);
    }
    XWindowAttributes atts;
    XGetWindowAttributes(app.display, Tk_WindowId(Kanv_GetTkWindow(k)), &atts);
    int n = 0;
    GLXFBConfig* configs = glXGetFBConfigs(app.display, DefaultScreen(app.display), &n);
    auto attribute = [&](GLXFBConfig c, int name) {
        int value = 0;
        glXGetFBConfigAttrib(app.display, c, name, &value);
        return value;
    };
    for (int i = 0; i < n; ++i) {
        GLXFBConfig c = configs[i];
        if (static_cast<VisualID>(attribute(c, GLX_VISUAL_ID)) == XVisualIDFromVisual(atts.visual) &&
            attribute(c, GLX_SAMPLES) == d.samples && (attribute(c, GLX_DOUBLEBUFFER) != 0) == d.double_buffer &&
            attribute(c, GLX_DEPTH_SIZE) == d.depth_bits && attribute(c, GLX_STENCIL_SIZE) == d.stencil_bits &&
            attribute(c, GLX_ALPHA_SIZE) == d.alpha_bits && attribute(c, GLX_ACCUM_RED_SIZE) == d.accum_red &&
            (attribute(c, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB) != 0) == d.srgb) {
            XFree(configs);
            return c;
        }
    }
    std::fprintf(stderr, "kanv_bench: no GLX configuration matches the widget's format\n");
    std::exit(1);
}

// --- frames ---------------------------------------------------------------------

// The two sides live side by side in one top-level and draw in alternating
// blocks of |frames| frames.  A widget frame is a post, then Tcl's idle
// processing runs the redraw; with |idle_only| false the widget instead
// waits for it in full rounds of Tcl's event loop.  Prints the frames per
// second of each side's median block; returns the ratio figure.
Figure frame_ratio(App& app, int size, int frames, int pairs, bool idle_only, const char* label,
                   const std::string& widget_options = "")
{
    // With options of its own the widget's format may be any: it is made
    // first, and the plain side takes the same configuration.
    Kanv_DisplayFunc(widget_display);
    Kanv_ReshapeFunc(widget_reshape);
    Kanv* k = widget_options.empty() ? nullptr : place_widget(app, ".top.w", size, size + 8, widget_options);
    GLXFBConfig config = k == nullptr ? plain_config(app.display, true) : config_of_widget(app, k);
    PlainWindow p = plain_create(app.display, app.parent, config, 0, size, size);
    wait_for_expose(p);
    check_plain_draws(p, size, size);
    if (k == nullptr) k = place_widget(app, ".top.w", size, size + 8, "");
    check_widget_draws(k, widget_display);
    int flags = idle_only ? TCL_IDLE_EVENTS | TCL_DONT_WAIT : TCL_ALL_EVENTS | TCL_DONT_WAIT;

    auto plain_block = [&] {
        glXMakeCurrent(p.display, p.window, p.context);
        glViewport(0, 0, size, size);
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            draw_scene(i);
            glXSwapBuffers(p.display, p.window);
        }
        glFinish();
        BlockTime t = watch.stop();
        release_direct_binding(p.display);
        return t;
    };
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(k);
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            Kanv_PostRedisplay(k);
            while (k->redisplay_pending) Tcl_DoOneEvent(flags);
        }
        glFinish();
        return watch.stop();
    };
    Pairs pairs_run = run_side_by_side(pairs, plain_block, widget_block);
    eval_or_die(app, "destroy .top.w");
    Kanv_ResetDefaultCallbacks();
    plain_destroy(p);
    drain(app);
    std::printf("%s_plain_fps_%d: %.1f\n%s_widget_fps_%d: %.1f\n", label, size, frames / median_wall(pairs_run.plain),
                label, size, frames / median_wall(pairs_run.widget));
    return ratio_figure(pairs_run);
}

// --- the widget's own cost per frame ---------------------------------------------

// The baseline's idle callback: the swap, and nothing of the widget.
struct BareSwap {
    Display* display;
    GLXDrawable drawable;  // what GLX has bound the widget's context to
    bool double_buffered;  // swap, else flush
    bool pending;          // scheduled and not yet run
    bool check;            // clear to check_colour first
    Rgb check_colour;
};

// Runs at idle time like the widget's redraw, and only swaps (after the
// clear of a checked frame).
void bare_swap(ClientData data)
{
    auto* b = static_cast<BareSwap*>(data);
    if (b->check) clear_to(b->check_colour);
    if (b->double_buffered)
        glXSwapBuffers(b->display, b->drawable);
    else
        glFlush();
    b->pending = false;
}

// The Tk floor's version: a hand-made GL widget's redraw makes its context
// current (here the same pair, already current) before it swaps.
GLXContext floor_context = nullptr;
void floor_swap(ClientData data)
{
    auto* b = static_cast<BareSwap*>(data);
    glXMakeCurrent(b->display, b->drawable, floor_context);
    bare_swap(data);
}

// The overhead widget's display callback: nothing but the swap wrapper.
void swap_only_display(Kanv* k) { Kanv_SwapBuffers(k); }

// Both sides in one 1 x 1 widget (see the file's header).  Prints the frames
// per second of each side's median block; returns the difference figure.
Figure widget_overhead_us(App& app, int frames, int pairs, bool double_buffered)
{
    Kanv_DisplayFunc(swap_only_display);
    Kanv* k = place_widget(app, ".top.o", 1, 0, double_buffered ? "" : "-double false");
    Display* display = Kanv_GetDisplay(k);
    Window window = Tk_WindowId(Kanv_GetTkWindow(k));
    // The layer binds the context to a GLX window made on the X window; a
    // plain program swaps the drawable it bound.
    Kanv_MakeContextCurrent(k);
    BareSwap bare{display, glXGetCurrentDrawable(), double_buffered, false, false, Rgb{}};

    // The baseline's context is the widget's, bound through the layer, so
    // the layer's record of the current context stays true on both sides.
    auto post_bare = [&] {
        Tcl_DoWhenIdle(bare_swap, &bare);
        bare.pending = true;
        while (bare.pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
    };
    Kanv_MakeContextCurrent(k);
    bare.check = true;
    bare.check_colour = next_check_colour();
    post_bare();
    bare.check = false;
    expect_pixel(display, window, 1, 1, bare.check_colour, "the bare idle callback");
    check_widget_draws(k, swap_only_display);

    // A block of frames, each run by |redraw| as an idle callback.
    auto idle_block = [&](Tcl_IdleProc* redraw) {
        Kanv_MakeContextCurrent(k);
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            Tcl_DoWhenIdle(redraw, &bare);
            bare.pending = true;
            while (bare.pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
        }
        glFinish();
        return watch.stop();
    };
    auto bare_block = [&] { return idle_block(bare_swap); };
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(k);
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            Kanv_PostRedisplay(k);
            while (k->redisplay_pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
        }
        glFinish();
        return watch.stop();
    };
    Pairs pairs_run = run_side_by_side(pairs, bare_block, widget_block);
    // The same against the Tk floor's redraw, for the floor's own share, and
    // the widget against the floor, for what the widget adds to it.
    Kanv_MakeContextCurrent(k);
    floor_context = glXGetCurrentContext();
    auto floor_block = [&] { return idle_block(floor_swap); };
    const std::string suffix = double_buffered ? "_swap_us" : "_us";
    print_figure(("tk_floor_overhead" + suffix).c_str(),
                 difference_us_figure(run_side_by_side(pairs, bare_block, floor_block), frames));
    print_figure(("widget_over_tk_floor" + suffix).c_str(),
                 difference_us_figure(run_side_by_side(pairs, floor_block, widget_block), frames));
    eval_or_die(app, "destroy .top.o");
    Kanv_ResetDefaultCallbacks();
    drain(app);
    const char* kind = double_buffered ? "swap" : "flush";
    std::printf("overhead_%s_bare_fps: %.1f\noverhead_%s_widget_fps: %.1f\n", kind,
                frames / median_wall(pairs_run.plain), kind, frames / median_wall(pairs_run.widget));
    return difference_us_figure(pairs_run, frames);
}

// --- a program's main loop ------------------------------------------------------

// The main-loop widget's timer callback, as an animating program has it.
void post_from_timer(Kanv* k) { Kanv_PostRedisplay(k); }

// Passes of the triangles in a main-loop frame: enough that a frame takes
// well over the timer's 1 ms, so that the timer is always due when a redraw
// ends and never paces the loop.
constexpr int kMainloopPasses = 4;

// The main-loop widget's display callback: the heavier scene, the swap.
void mainloop_display(Kanv* k)
{
    draw_scene(widget_frame++, kMainloopPasses);
    Kanv_SwapBuffers(k);
}

// The widget in Tk's main loop against a raw X loop (see the file's header).
// Prints the frames per second of each side's median block and the
// difference per frame; returns the ratio figure.
Figure mainloop_frame_ratio(App& app, int size, int frames, int pairs)
{
    // The raw loop's own connection, as a plain program has: its event
    // queue is its own, and it never takes Tk's events.
    Display* raw = XOpenDisplay(DisplayString(app.display));
    if (raw == nullptr) {
        std::fprintf(stderr, "kanv_bench: cannot open a second connection\n");
        std::exit(1);
    }
    PlainWindow p = plain_create(raw, app.parent, plain_config(raw, true), 0, size, size);
    wait_for_expose(p);
    check_plain_draws(p, size, size);

    Kanv_DisplayFunc(mainloop_display);
    Kanv_ReshapeFunc(widget_reshape);
    Kanv_TimerFunc(post_from_timer);
    Kanv* k = place_widget(app, ".top.m", size, size + 8, "-time 1");
    check_widget_draws(k, mainloop_display);

    auto raw_block = [&] {
        glXMakeCurrent(raw, p.window, p.context);
        glViewport(0, 0, size, size);
        XEvent event;
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            while (XPending(raw)) XNextEvent(raw, &event);
            draw_scene(i, kMainloopPasses);
            glXSwapBuffers(raw, p.window);
        }
        glFinish();
        BlockTime t = watch.stop();
        release_direct_binding(p.display);
        return t;
    };
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(k);
        int last = widget_frame + frames;
        Stopwatch watch;
        while (widget_frame < last) Tcl_DoOneEvent(0);
        glFinish();
        return watch.stop();
    };
    Pairs pairs_run = run_side_by_side(pairs, raw_block, widget_block);
    eval_or_die(app, "destroy .top.m");
    Kanv_ResetDefaultCallbacks();
    plain_destroy(p);
    XCloseDisplay(raw);
    drain(app);
    double widget_frame_ms = median_wall(pairs_run.widget) / frames * 1e3;
    if (widget_frame_ms < 1.5)
        std::fprintf(stderr, "kanv_bench: mainloop frames take %.2f ms, near the 1 ms timer, which may pace them\n",
                     widget_frame_ms);
    std::printf("mainloop_raw_fps: %.1f\nmainloop_widget_fps: %.1f\n", frames / median_wall(pairs_run.plain),
                frames / median_wall(pairs_run.widget));
    print_figure("mainloop_difference_us", difference_us_figure(pairs_run, frames));
    print_figure("mainloop_cpu_difference_us", difference_us_figure(pairs_run, frames, true));
    return ratio_figure(pairs_run);
}

// --- creation and destruction ---------------------------------------------------

// The colour a created window's first frame clears to: the scene's clear
// colour, or for a checked cycle a fresh colour that is read back.
Rgb first_frame_colour(bool check) { return check ? next_check_colour() : Rgb{26, 26, 51}; }

int cycle_draws = 0;  // first frames drawn by cycle_display
Rgb cycle_colour;     // what cycle_display clears to

// The created widget's display callback: the first frame's clear and swap.
void cycle_display(Kanv* k)
{
    ++cycle_draws;
    clear_to(cycle_colour);
    Kanv_SwapBuffers(k);
}

// One created widget's cycle, the widget side of the creation figures: a
// 400 x 400 double-buffered widget (with |options|) created and placed in
// the top-level, until its display callback has drawn its first frame,
// then destroyed; the frame is read back when |check|.
BlockTime widget_create_cycle(App& app, bool check, const std::string& options)
{
    constexpr int kSize = 400;
    cycle_colour = first_frame_colour(check);
    int before = cycle_draws;
    Stopwatch watch;
    eval_or_die(app, "kanv .top.c -double true -width 400 -height 400 " + options + "; place .top.c -x 0 -y 0");
    while (cycle_draws == before) Tcl_DoOneEvent(0);
    if (check) {
        Kanv* k = widget_record(app, ".top.c");
        expect_pixel(app.display, Tk_WindowId(Kanv_GetTkWindow(k)), kSize, kSize, cycle_colour, "the widget cycle");
    }
    eval_or_die(app, "destroy .top.c");
    drain(app);
    return watch.stop();
}

// Single cycles of the two sides alternate (see run_side_by_side); one
// cycle of each side is checked first, untimed.
Figure create_destroy_ratio(App& app, int pairs, const std::string& widget_options = "",
                            const int* context_attributes = nullptr)
{
    constexpr int kSize = 400;
    GLXFBConfig config = plain_config(app.display, true);
    Kanv_DisplayFunc(cycle_display);

    auto plain_cycle = [&](bool check) {
        Rgb colour = first_frame_colour(check);
        Stopwatch watch;
        PlainWindow p = plain_create(app.display, app.parent, config, 0, kSize, kSize, nullptr, context_attributes);
        wait_for_expose(p);
        clear_to(colour);
        glXSwapBuffers(app.display, p.window);
        if (check) expect_pixel(app.display, p.window, kSize, kSize, colour, "the plain cycle");
        plain_destroy(p);
        drain(app);
        BlockTime t = watch.stop();
        release_direct_binding(app.display);
        return t;
    };
    auto widget_cycle = [&](bool check) { return widget_create_cycle(app, check, widget_options); };
    plain_cycle(true);
    widget_cycle(true);
    Pairs pairs_run = run_side_by_side(
        pairs, [&] { return plain_cycle(false); }, [&] { return widget_cycle(false); });
    Kanv_ResetDefaultCallbacks();
    const char* label = context_attributes != nullptr ? "core_create" : "create_destroy";
    std::printf("plain_%s_us: %.1f\nwidget_%s_us: %.1f\n", label, median_wall(pairs_run.plain) * 1e6, label,
                median_wall(pairs_run.widget) * 1e6);
    return ratio_figure(pairs_run);
}

// --- rebuilds ---------------------------------------------------------------------

// Single rebuilds of the two sides alternate; one of each is checked
// first, untimed.  The widget toggles -depth, which each time gives it a
// new native window and a context sharing the old one's lists.
Figure rebuild_ratio(App& app, int pairs)
{
    constexpr int kSize = 400;
    GLXFBConfig config = plain_config(app.display, true);
    Kanv_DisplayFunc(cycle_display);

    PlainWindow current = plain_create(app.display, app.parent, config, kSize + 8, kSize, kSize);
    wait_for_expose(current);
    release_direct_binding(app.display);
    auto plain_rebuild = [&](bool check) {
        Rgb colour = first_frame_colour(check);
        Stopwatch watch;
        PlainWindow next = plain_create(app.display, app.parent, config, kSize + 8, kSize, kSize, current.context);
        plain_destroy(current);
        glXMakeCurrent(next.display, next.window, next.context);
        current = next;
        wait_for_expose(current);
        clear_to(colour);
        glXSwapBuffers(app.display, current.window);
        if (check) expect_pixel(app.display, current.window, kSize, kSize, colour, "the plain rebuild");
        drain(app);
        BlockTime t = watch.stop();
        release_direct_binding(app.display);
        return t;
    };

    eval_or_die(app, "kanv .top.r -double true -width 400 -height 400; place .top.r -x 0 -y 0");
    while (cycle_draws == 0) Tcl_DoOneEvent(0);
    drain(app);
    bool depth = false;
    auto widget_rebuild = [&](bool check) {
        cycle_colour = first_frame_colour(check);
        int before = cycle_draws;
        depth = !depth;
        Stopwatch watch;
        eval_or_die(app, depth ? ".top.r configure -depth true" : ".top.r configure -depth false");
        while (cycle_draws == before) Tcl_DoOneEvent(0);
        if (check) {
            Kanv* k = widget_record(app, ".top.r");
            expect_pixel(app.display, Tk_WindowId(Kanv_GetTkWindow(k)), kSize, kSize, cycle_colour,
                         "the widget rebuild");
        }
        drain(app);
        return watch.stop();
    };
    plain_rebuild(true);
    widget_rebuild(true);
    Pairs pairs_run = run_side_by_side(
        pairs, [&] { return plain_rebuild(false); }, [&] { return widget_rebuild(false); });
    eval_or_die(app, "destroy .top.r");
    plain_destroy(current);
    drain(app);
    Kanv_ResetDefaultCallbacks();
    std::printf("plain_rebuild_us: %.1f\nwidget_rebuild_us: %.1f\n", median_wall(pairs_run.plain) * 1e6,
                median_wall(pairs_run.widget) * 1e6);
    return ratio_figure(pairs_run);
}

// --- the Tk floor ------------------------------------------------------------------

// A plain Tk frame with a GLX context made on it by hand: what any Tk
// widget that draws with OpenGL costs before it does anything of its own.
// The frame has the visual of the plain sides' configuration (and a
// colormap of its own when that is not the screen's default visual).
struct Floor {
    Display* display;
    GLXFBConfig config;
    Tk_Window frame = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    bool pending = false;  // a redraw is scheduled
    bool exposed = false;  // the frame has had an expose
    int frames = 0;
    bool check = false;  // clear to check_colour instead of the scene
    Rgb check_colour{};
};

// The floor's idle redraw, as a hand-made GL widget has it: make its
// context current on the frame, draw, swap.
void floor_redraw(ClientData data)
{
    auto* f = static_cast<Floor*>(data);
    glXMakeCurrent(f->display, f->window, f->context);
    if (f->check)
        clear_to(f->check_colour);
    else
        draw_scene(f->frames);
    glXSwapBuffers(f->display, f->window);
    ++f->frames;
    f->pending = false;
}

void floor_on_expose(ClientData data, XEvent* event)
{
    if (event->type == Expose && event->xexpose.count == 0) static_cast<Floor*>(data)->exposed = true;
}

// The frame's options for the configuration's visual.
std::string floor_visual_options(Display* display, GLXFBConfig config)
{
    XVisualInfo* vi = glXGetVisualFromFBConfig(display, config);
    std::string options = " -visual " + std::to_string(vi->visualid);
    if (vi->visualid != XVisualIDFromVisual(DefaultVisual(display, vi->screen))) options += " -colormap new";
    XFree(vi);
    return options;
}

// Creates the floor's frame |path| of |size| at (x, 0) in .top, its X
// window and its context (not yet current).
void floor_create(App& app, Floor* f, const char* path, int size, int x)
{
    std::string s = std::to_string(size);
    eval_or_die(app, std::string("frame ") + path + " -width " + s + " -height " + s +
                         floor_visual_options(app.display, f->config) + "; place " + path + " -x " + std::to_string(x) +
                         " -y 0");
    f->frame = Tk_NameToWindow(app.interp, path, Tk_MainWindow(app.interp));
    f->exposed = false;
    Tk_CreateEventHandler(f->frame, ExposureMask, floor_on_expose, f);
    Tk_MakeWindowExist(f->frame);
    f->window = Tk_WindowId(f->frame);
    f->context = glXCreateNewContext(app.display, f->config, GLX_RGBA_TYPE, nullptr, True);
}

// Lets go of the floor's context and destroys its frame.
void floor_destroy(App& app, Floor* f, const char* path)
{
    release_direct_binding(app.display);
    glXDestroyContext(app.display, f->context);
    Tk_DeleteEventHandler(f->frame, ExposureMask, floor_on_expose, f);
    eval_or_die(app, std::string("destroy ") + path);
    f->frame = nullptr;
}

// The widget against the floor, side by side in one top-level, both redrawn
// at idle in the same Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) rounds:
// a widget frame is a post, the floor's a Tcl_DoWhenIdle of its redraw.
// Both draw the frame_ratio scene.  Returns the ratio figure.
Figure tk_floor_frame_ratio(App& app, int size, int frames, int pairs)
{
    Floor f{app.display, plain_config(app.display, true)};
    floor_create(app, &f, ".top.f", size, 0);
    while (!f.exposed) Tcl_DoOneEvent(0);
    auto floor_frame = [&] {
        Tcl_DoWhenIdle(floor_redraw, &f);
        f.pending = true;
        while (f.pending) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
    };
    f.check = true;
    f.check_colour = next_check_colour();
    floor_frame();
    f.check = false;
    expect_pixel(app.display, f.window, size, size, f.check_colour, "the Tk floor");
    release_direct_binding(app.display);

    Kanv_DisplayFunc(widget_display);
    Kanv_ReshapeFunc(widget_reshape);
    Kanv* k = place_widget(app, ".top.w", size, size + 8, "");
    check_widget_draws(k, widget_display);

    auto floor_block = [&] {
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) floor_frame();
        glFinish();
        BlockTime t = watch.stop();
        release_direct_binding(app.display);
        return t;
    };
    auto widget_block = [&] {
        Stopwatch watch;
        for (int i = 0; i < frames; ++i) {
            Kanv_PostRedisplay(k);
            while (k->redisplay_pending) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
        }
        glFinish();
        return watch.stop();
    };
    Pairs pairs_run = run_side_by_side(pairs, floor_block, widget_block);
    eval_or_die(app, "destroy .top.w");
    Kanv_ResetDefaultCallbacks();
    floor_destroy(app, &f, ".top.f");
    drain(app);
    std::printf("tk_floor_fps_%d: %.1f\ntk_floor_widget_fps_%d: %.1f\n", size, frames / median_wall(pairs_run.plain),
                size, frames / median_wall(pairs_run.widget));
    print_figure(("tk_floor_cpu_difference_us_" + std::to_string(size)).c_str(),
                 difference_us_figure(pairs_run, frames, true));
    return ratio_figure(pairs_run);
}

// Creation and destruction against the floor: the widget's cycle of
// create_destroy_ratio against a frame of the same size created and placed,
// its window and a context made, its first expose waited for, a clear and a
// swap, and the context and frame destroyed.
Figure tk_floor_create_ratio(App& app, int pairs)
{
    constexpr int kSize = 400;
    Floor f{app.display, plain_config(app.display, true)};
    Kanv_DisplayFunc(cycle_display);
    auto floor_cycle = [&](bool check) {
        Rgb colour = first_frame_colour(check);
        Stopwatch watch;
        floor_create(app, &f, ".top.c", kSize, 0);
        while (!f.exposed) Tcl_DoOneEvent(0);
        f.check = true;
        f.check_colour = colour;
        floor_redraw(&f);
        if (check) expect_pixel(app.display, f.window, kSize, kSize, colour, "the Tk floor's cycle");
        floor_destroy(app, &f, ".top.c");
        drain(app);
        return watch.stop();
    };
    auto widget_cycle = [&](bool check) { return widget_create_cycle(app, check, ""); };
    floor_cycle(true);
    widget_cycle(true);
    Pairs pairs_run = run_side_by_side(
        pairs, [&] { return floor_cycle(false); }, [&] { return widget_cycle(false); });
    Kanv_ResetDefaultCallbacks();
    std::printf("tk_floor_create_destroy_us: %.1f\n", median_wall(pairs_run.plain) * 1e6);
    return ratio_figure(pairs_run);
}

// --- the resize storm -----------------------------------------------------------

int storm_frames = 0;                               // frames the storm widget drew
int storm_drawn_width = 0, storm_drawn_height = 0;  // the size of its last frame

void storm_display(Kanv* k)
{
    ++storm_frames;
    storm_drawn_width = Kanv_Width(k);
    storm_drawn_height = Kanv_Height(k);
    draw_scene(storm_frames);
    Kanv_SwapBuffers(k);
}

// The size of step |i| of a storm of |steps|, going up when |up|.
std::pair<int, int> storm_size(int i, int steps, bool up)
{
    int n = up ? i : steps - i;
    return {300 + 2 * n, 240 + 2 * n};
}

// A storm of |steps| resizes of a top-level, as a user dragging its border
// makes them: each step (a new "wm geometry") as soon as the widget has the
// size of the last, as fast as the event loop takes them, until the last
// size has been drawn.  The widget fills the top-level .storm.  Against it,
// raw GLX on a connection of its own: a window resized step by step,
// redrawn on each ConfigureNotify.
// Both draw the frame_ratio scene.  Prints resize_storm_frames_per_step;
// returns the ratio figure.
Figure resize_storm_ratio(App& app, int steps, int pairs)
{
    Display* raw = XOpenDisplay(DisplayString(app.display));
    if (raw == nullptr) {
        std::fprintf(stderr, "kanv_bench: cannot open a second connection\n");
        std::exit(1);
    }
    auto [w0, h0] = storm_size(0, steps, true);
    PlainWindow p = plain_create(raw, app.parent, plain_config(raw, true), 0, w0, h0);
    wait_for_expose(p);
    check_plain_draws(p, w0, h0);

    Kanv_DisplayFunc(storm_display);
    Kanv_ReshapeFunc(widget_reshape);
    eval_or_die(app, "toplevel .storm; wm geometry .storm " + std::to_string(w0) + "x" + std::to_string(h0) +
                         "+0+0; kanv .storm.w -double true; pack .storm.w -fill both -expand 1; update");
    Kanv* k = widget_record(app, ".storm.w");
    while (k->width != w0 || k->height != h0) Tcl_DoOneEvent(0);
    drain(app);
    check_widget_draws(k, storm_display);

    bool raw_up = true, widget_up = true;
    auto raw_block = [&] {
        glXMakeCurrent(raw, p.window, p.context);
        Stopwatch watch;
        for (int i = 1; i <= steps; ++i) {
            auto [w, h] = storm_size(i, steps, raw_up);
            XResizeWindow(raw, p.window, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XEvent event;
            do {
                XNextEvent(raw, &event);
            } while (!(event.type == ConfigureNotify && event.xconfigure.window == p.window &&
                       event.xconfigure.width == w && event.xconfigure.height == h));
            glViewport(0, 0, w, h);
            draw_scene(i);
            glXSwapBuffers(raw, p.window);
        }
        glFinish();
        BlockTime t = watch.stop();
        raw_up = !raw_up;
        release_direct_binding(raw);
        return t;
    };
    std::vector<double> frames_per_step;
    char geometry[64];
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(k);
        int frames_before = storm_frames;
        Stopwatch watch;
        int w = 0, h = 0;
        for (int i = 1; i <= steps; ++i) {
            std::tie(w, h) = storm_size(i, steps, widget_up);
            std::snprintf(geometry, sizeof geometry, "wm geometry .storm %dx%d", w, h);
            Tcl_Eval(app.interp, geometry);
            while (k->width != w || k->height != h) Tcl_DoOneEvent(0);
        }
        while (storm_drawn_width != w || storm_drawn_height != h || k->redisplay_pending) Tcl_DoOneEvent(0);
        glFinish();
        BlockTime t = watch.stop();
        frames_per_step.push_back(static_cast<double>(storm_frames - frames_before) / steps);
        widget_up = !widget_up;
        return t;
    };
    Pairs pairs_run = run_side_by_side(pairs, raw_block, widget_block);
    eval_or_die(app, "destroy .storm");
    Kanv_ResetDefaultCallbacks();
    plain_destroy(p);
    XCloseDisplay(raw);
    drain(app);
    std::printf("resize_storm_raw_ms: %.1f\nresize_storm_widget_ms: %.1f\n", median_wall(pairs_run.plain) * 1e3,
                median_wall(pairs_run.widget) * 1e3);
    print_figure("resize_storm_frames_per_step", figure_of(frames_per_step));
    return ratio_figure(pairs_run);
}

// The run has gone on far longer than it ever takes.
void stalled(int)
{
    const char message[] = "kanv_bench: no result after 600 s; a wait for the server never ended\n";
    ssize_t written = write(2, message, sizeof message - 1);
    (void)written;
    _exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    // Every wait above ends on a server event; should one never come, the
    // run ends instead of hanging.
    std::signal(SIGALRM, stalled);
    alarm(600);
    build_scene();
    App app = open_app(argv);
    Figure r400 = frame_ratio(app, 400, 10, 201, true, "frame");
    Figure r1024 = frame_ratio(app, 1024, 4, 151, true, "frame");
    Figure r16 = frame_ratio(app, 16, 200, 41, true, "frame");
    Figure e400 = frame_ratio(app, 400, 10, 101, false, "event_loop");
    Figure overhead = widget_overhead_us(app, 200, 1001, false);
    Figure overhead_swap = widget_overhead_us(app, 50, 1001, true);
    Figure mainloop = mainloop_frame_ratio(app, 1024, 10, 201);
    Figure create_destroy = create_destroy_ratio(app, 151);
    Figure rebuild = rebuild_ratio(app, 101);
    Figure msaa = frame_ratio(app, 400, 10, 201, true, "msaa", "-samples 4");
    const int core_attributes[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB,    3,   GLX_CONTEXT_MINOR_VERSION_ARB, 3, GLX_CONTEXT_PROFILE_MASK_ARB,
        GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    Figure core_create = create_destroy_ratio(app, 151, "-glversion 3.3 -profile core", core_attributes);
    Figure floor16 = tk_floor_frame_ratio(app, 16, 200, 41);
    Figure floor400 = tk_floor_frame_ratio(app, 400, 10, 201);
    Figure floor_create = tk_floor_create_ratio(app, 151);
    Figure storm = resize_storm_ratio(app, 200, 15);
    print_figure("frame_ratio_400", r400);
    print_figure("frame_ratio_1024", r1024);
    print_figure("frame_ratio", r400.median >= r1024.median ? r400 : r1024);
    print_figure("frame_ratio_16", r16);
    print_figure("widget_overhead_us", overhead);
    print_figure("widget_overhead_swap_us", overhead_swap);
    print_figure("event_loop_frame_ratio_400", e400);
    print_figure("mainloop_frame_ratio", mainloop);
    print_figure("create_destroy_ratio", create_destroy);
    print_figure("rebuild_ratio", rebuild);
    print_figure("msaa_frame_ratio", msaa);
    print_figure("core_create_ratio", core_create);
    print_figure("tk_floor_frame_ratio_16", floor16);
    print_figure("tk_floor_frame_ratio_400", floor400);
    print_figure("tk_floor_frame_ratio", floor16.median >= floor400.median ? floor16 : floor400);
    print_figure("tk_floor_create_ratio", floor_create);
    print_figure("resize_storm_ratio", storm);
    Tcl_Eval(app.interp, "destroy .");
    return 0;
}
