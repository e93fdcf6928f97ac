// bench.cpp -- the widget against plain GLX, measured side by side in one run.
//
//   frame_ratio_400, frame_ratio_1024: frames per second of a plain GLX loop
//     divided by those of a widget doing the same drawing through its own
//     redisplay path (post, idle redraw, display callback, swap);
//   frame_ratio: the larger of the two;
//   create_destroy_ratio: time to create, realize, map and destroy a widget
//     divided by that of a plain X window + GLX context create, map, bind and
//     destroy cycle.
// The two sides run alternately in one process, and each side's best
// measurement counts, so that load on the machine falls on both alike.

#include <GL/gl.h>
#include <GL/glx.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "widget/kanv.h"

extern "C" void caml_startup(char** argv);

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs |pairs| pairs of timed runs of the two sides, alternating which goes
// first, after one warm-up run each.  The ratio is the median of the ratios
// of neighbouring runs, so that drifting load on the machine falls on both
// sides alike and single slow runs do not count.
struct Comparison {
    double plain_seconds;   // median run of the plain side
    double widget_seconds;  // median run of the widget side
    double ratio;           // median of widget / plain over the pairs
};

template <class Plain, class Widget>
Comparison compare(int pairs, Plain plain_run, Widget widget_run)
{
    plain_run();
    widget_run();
    std::vector<double> plain, widget, ratios;
    for (int i = 0; i < pairs; ++i) {
        double pt, wt;
        if (i % 2 == 0) {
            pt = plain_run();
            wt = widget_run();
        } else {
            wt = widget_run();
            pt = plain_run();
        }
        plain.push_back(pt);
        widget.push_back(wt);
        ratios.push_back(wt / pt);
    }
    return Comparison{median(plain), median(widget), median(ratios)};
}

constexpr int kTriangles = 300;
std::vector<float> vertices;

void build_scene()
{
    for (int i = 0; i < kTriangles; ++i) {
        float a = static_cast<float>(i) * 0.37f;
        float x = std::cos(a) * 0.8f, y = std::sin(a * 1.3f) * 0.8f;
        float v[6] = {x, y, x + 0.1f, y, x, y + 0.1f};
        vertices.insert(vertices.end(), v, v + 6);
    }
}

void draw_scene(int frame)
{
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(static_cast<float>(frame % 100) / 100.0f, 0.6f, 0.3f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_VERTEX_ARRAY);
}

struct App {
    Tcl_Interp* interp;
    Display* display;
    Window parent;
};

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

void drain(App& app)
{
    XSync(app.display, False);
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

// --- plain GLX ------------------------------------------------------------------

struct PlainWindow {
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
};

GLXFBConfig plain_config(Display* display, bool double_buffer)
{
    int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 1,
                        GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER, double_buffer ? True : False, None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &n);
    GLXFBConfig c = configs[0];
    XFree(configs);
    return c;
}

PlainWindow plain_create(App& app, GLXFBConfig config, int w, int h)
{
    PlainWindow p;
    XVisualInfo* vi = glXGetVisualFromFBConfig(app.display, config);
    p.colormap = XCreateColormap(app.display, app.parent, vi->visual, AllocNone);
    XSetWindowAttributes atts;
    atts.colormap = p.colormap;
    atts.background_pixmap = None;
    atts.border_pixel = 0;
    atts.event_mask = StructureNotifyMask | ExposureMask;
    p.window = XCreateWindow(app.display, app.parent, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                             vi->depth, InputOutput, vi->visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask,
                             &atts);
    XFree(vi);
    p.context = glXCreateNewContext(app.display, config, GLX_RGBA_TYPE, nullptr, True);
    XMapWindow(app.display, p.window);
    glXMakeCurrent(app.display, p.window, p.context);
    return p;
}

void plain_destroy(App& app, PlainWindow& p)
{
    glXMakeCurrent(app.display, None, nullptr);
    glXDestroyContext(app.display, p.context);
    XDestroyWindow(app.display, p.window);
    XFreeColormap(app.display, p.colormap);
}

// --- the widget -----------------------------------------------------------------

int widget_frame = 0;


void widget_display(Kanv* k)
{
    draw_scene(widget_frame++);
    Kanv_SwapBuffers(k);
}

void widget_reshape(Kanv* k) { glViewport(0, 0, Kanv_Width(k), Kanv_Height(k)); }

Kanv* widget_record(App& app, const char* path)
{
    Tcl_CmdInfo info;
    Tcl_GetCommandInfo(app.interp, path, &info);
    return static_cast<Kanv*>(info.clientData);
}

// The two sides live side by side in one top-level and draw in alternating
// short blocks, each timed on its own (see compare).  A block of
// the widget is |frames| rounds of its redisplay path: post, then Tcl's idle
// processing runs the redraw (with |idle_only| false, each frame instead
// takes a full round of Tcl's event loop, whose cost is Tcl's, the same
// with or without the widget).
double frame_ratio(App& app, int size, int frames, int blocks, bool idle_only, const char* label)
{
    GLXFBConfig config = plain_config(app.display, true);
    PlainWindow p = plain_create(app, config, size, size);
    glViewport(0, 0, size, size);

    Kanv_DisplayFunc(widget_display);
    Kanv_ReshapeFunc(widget_reshape);
    std::string s = std::to_string(size);
    Tcl_Eval(app.interp, ("kanv .top.w -double true -width " + s + " -height " + s + "; place .top.w -x " +
                          std::to_string(size + 8) + " -y 0")
                             .c_str());
    Kanv* k = widget_record(app, ".top.w");
    drain(app);
    int flags = idle_only ? TCL_IDLE_EVENTS | TCL_DONT_WAIT : TCL_ALL_EVENTS | TCL_DONT_WAIT;

    auto plain_block = [&] {
        glXMakeCurrent(app.display, p.window, p.context);
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            draw_scene(i);
            glXSwapBuffers(app.display, p.window);
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(k);
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            Kanv_PostRedisplay(k);
            while (k->redisplay_pending) Tcl_DoOneEvent(flags);
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    Comparison c = compare(blocks, plain_block, widget_block);
    Tcl_Eval(app.interp, "destroy .top.w");
    Kanv_ResetDefaultCallbacks();
    plain_destroy(app, p);
    drain(app);
    std::printf("%s_plain_fps_%d: %.1f\n%s_widget_fps_%d: %.1f\n", label, size, frames / c.plain_seconds, label, size,
                frames / c.widget_seconds);
    return c.ratio;
}

// Single cycles of the two sides alternate (see compare).
double create_destroy_ratio(App& app, int pairs)
{
    GLXFBConfig config = plain_config(app.display, false);
    auto plain_cycle = [&] {
        auto start = Clock::now();
        PlainWindow p = plain_create(app, config, 400, 400);
        XSync(app.display, False);
        plain_destroy(app, p);
        drain(app);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto widget_cycle = [&] {
        auto start = Clock::now();
        Tcl_Eval(app.interp, "kanv .top.c; destroy .top.c");
        drain(app);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    Comparison c = compare(pairs, plain_cycle, widget_cycle);
    std::printf("plain_create_destroy_us: %.1f\nwidget_create_destroy_us: %.1f\n", c.plain_seconds * 1e6,
                c.widget_seconds * 1e6);
    return c.ratio;
}

}  // namespace

int main(int argc, char** argv)
{
    caml_startup(argv);
    build_scene();
    App app = open_app(argv);
    double r400 = frame_ratio(app, 400, 10, 201, true, "frame");
    double r1024 = frame_ratio(app, 1024, 4, 151, true, "frame");
    double e400 = frame_ratio(app, 400, 10, 101, false, "event_loop");
    std::printf("frame_ratio_400: %.3f\nframe_ratio_1024: %.3f\n", r400, r1024);
    std::printf("frame_ratio: %.3f\n", std::max(r400, r1024));
    std::printf("event_loop_frame_ratio_400: %.3f\n", e400);
    std::printf("create_destroy_ratio: %.3f\n", create_destroy_ratio(app, 151));
    Tcl_Eval(app.interp, "destroy .");
    return 0;
}
