// frame_ratio_stubs.cpp -- the C side of the OCaml frame benchmark: the
// same drawing as the OCaml display closure, as a C display callback, the
// frame loop of a widget that uses it, and the clock both sides are timed by.

#include <GL/gl.h>

#include <chrono>
#include <cmath>

#include "widget/kanv.h"

// After the X and Tk headers: OCaml defines Atom as a macro.
#define CAML_NAME_SPACE
#include <caml/alloc.h>
#include <caml/mlvalues.h>

namespace {

constexpr int kTriangles = 300;
int c_frame = 0;

// The frame frame_ratio.ml draws, call for call.
void draw_scene(int frame)
{
    glClearColor(0.1, 0.1, 0.2, 1.0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3d(static_cast<double>(frame % 100) / 100.0, 0.6, 0.3);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < kTriangles; ++i) {
        double a = static_cast<double>(i) * 0.37;
        double x = std::cos(a) * 0.8, y = std::sin(a * 1.3) * 0.8;
        glVertex2d(x, y);
        glVertex2d(x + 0.1, y);
        glVertex2d(x, y + 0.1);
    }
    glEnd();
}

void c_display(Kanv* k)
{
    draw_scene(c_frame++);
    Kanv_SwapBuffers(k);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

// kanv_bench_c_attach : handle -> unit.  The widget draws with the C callback.
extern "C" value kanv_bench_c_attach(value handle)
{
    Kanv_WidgetDisplayFunc(reinterpret_cast<Kanv*>(handle), c_display);
    return Val_unit;
}

// kanv_bench_c_frames : handle -> int -> float.  Seconds for |frames| rounds
// of the widget's redisplay path: post, then Tcl's idle processing runs the
// redraw; the last frame is finished.
extern "C" value kanv_bench_c_frames(value handle, value frames)
{
    auto* k = reinterpret_cast<Kanv*>(handle);
    Kanv_MakeContextCurrent(k);
    double start = now();
    for (long i = 0; i < Long_val(frames); ++i) {
        Kanv_PostRedisplay(k);
        while (k->redisplay_pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
    }
    glFinish();
    return caml_copy_double(now() - start);
}

// kanv_bench_now : unit -> float.  The clock of both sides, in seconds.
extern "C" value kanv_bench_now(value) { return caml_copy_double(now()); }
