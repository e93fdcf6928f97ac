// bench.cpp -- the widget against plain GLX, measured side by side in one run.
//
//   frame_ratio_400, frame_ratio_1024: frames per second of a plain GLX loop
//     divided by those of a widget doing the same drawing through its own
//     redisplay path (post, idle redraw, display callback, swap);
//   frame_ratio: the larger of the two;
//   create_destroy_ratio: time to create, realize, map and destroy a widget
//     divided by that of a plain X window + GLX context create, map, bind and
//     destroy cycle.
// Rounds of the two sides alternate and each side's best round is used, so that
// load on the machine falls on both alike.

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
    Tcl_Eval(app.interp, "wm withdraw .; toplevel .top; wm geometry .top 1100x1100+0+0; update");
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

double plain_fps(App& app, GLXFBConfig config, int size, int frames)
{
    PlainWindow p = plain_create(app, config, size, size);
    drain(app);
    glViewport(0, 0, size, size);
    for (int i = 0; i < 10; ++i) {
        draw_scene(i);
        glXSwapBuffers(app.display, p.window);
    }
    glFinish();
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        draw_scene(i);
        glXSwapBuffers(app.display, p.window);
    }
    glFinish();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    plain_destroy(app, p);
    drain(app);
    return frames / seconds;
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

// idle_only: the redisplay path alone (post, idle redraw); otherwise each
// frame also goes through a full pass of Tcl's event loop, as an
// application's main loop does (its cost is Tcl's, the same with or
// without the widget).
double widget_fps(App& app, int size, int frames, bool idle_only)
{
    Kanv_DisplayFunc(widget_display);
    Kanv_ReshapeFunc(widget_reshape);
    std::string s = std::to_string(size);
    Tcl_Eval(app.interp, ("kanv .top.w -double true -width " + s + " -height " + s + "; place .top.w -x 0 -y 0").c_str());
    Kanv* k = widget_record(app, ".top.w");
    drain(app);
    auto one_frame = [&] {
        Kanv_PostRedisplay(k);
        while (k->redisplay_pending) Tcl_DoOneEvent(idle_only ? TCL_IDLE_EVENTS | TCL_DONT_WAIT : TCL_ALL_EVENTS | TCL_DONT_WAIT);
    };
    for (int i = 0; i < 10; ++i) one_frame();
    glFinish();
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) one_frame();
    glFinish();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Tcl_Eval(app.interp, "destroy .top.w");
    Kanv_ResetDefaultCallbacks();
    drain(app);
    return frames / seconds;
}

// The best of several alternating rounds on each side: load on the machine
// only ever slows a round down.
double frame_ratio(App& app, int size, int frames, int rounds, bool idle_only, const char* label)
{
    GLXFBConfig config = plain_config(app.display, true);
    double plain = 0, widget = 0;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            plain = std::max(plain, plain_fps(app, config, size, frames));
            widget = std::max(widget, widget_fps(app, size, frames, idle_only));
        } else {
            widget = std::max(widget, widget_fps(app, size, frames, idle_only));
            plain = std::max(plain, plain_fps(app, config, size, frames));
        }
    }
    std::printf("%s_plain_fps_%d: %.1f\n%s_widget_fps_%d: %.1f\n", label, size, plain, label, size, widget);
    return plain / widget;
}

double create_destroy_ratio(App& app, int cycles, int rounds)
{
    GLXFBConfig config = plain_config(app.display, false);
    std::vector<double> plain, widget;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < cycles; ++i) {
            PlainWindow p = plain_create(app, config, 400, 400);
            XSync(app.display, False);
            plain_destroy(app, p);
            drain(app);
        }
        plain.push_back(std::chrono::duration<double>(Clock::now() - start).count() / cycles);
        start = Clock::now();
        for (int i = 0; i < cycles; ++i) {
            Tcl_Eval(app.interp, "kanv .top.c; destroy .top.c");
            drain(app);
        }
        widget.push_back(std::chrono::duration<double>(Clock::now() - start).count() / cycles);
    }
    double p = *std::min_element(plain.begin(), plain.end()), w = *std::min_element(widget.begin(), widget.end());
    std::printf("plain_create_destroy_us: %.1f\nwidget_create_destroy_us: %.1f\n", p * 1e6, w * 1e6);
    return w / p;
}

}  // namespace

int main(int argc, char** argv)
{
    caml_startup(argv);
    build_scene();
    App app = open_app(argv);
    double r400 = frame_ratio(app, 400, 200, 9, true, "frame");
    double r1024 = frame_ratio(app, 1024, 60, 9, true, "frame");
    double e400 = frame_ratio(app, 400, 200, 5, false, "event_loop");
    std::printf("frame_ratio_400: %.3f\nframe_ratio_1024: %.3f\n", r400, r1024);
    std::printf("frame_ratio: %.3f\n", std::max(r400, r1024));
    std::printf("event_loop_frame_ratio_400: %.3f\n", e400);
    std::printf("create_destroy_ratio: %.3f\n", create_destroy_ratio(app, 30, 7));
    Tcl_Eval(app.interp, "destroy .");
    return 0;
}
