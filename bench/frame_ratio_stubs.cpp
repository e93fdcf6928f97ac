// frame_ratio_stubs.cpp -- the C side of the OCaml frame benchmark: the
// same drawing as the OCaml display closure, as a C display callback, the
// frame loop of a widget that uses it, the clock both sides are timed by,
// a pixel of a widget's window as the server shows it, and the figure,
// computed and printed as every benchmark program does (bench_support).

#include <GL/gl.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "bench/bench_support.h"
#include "kanv.h"

// After the X and Tk headers: OCaml defines Atom as a macro.
#define CAML_NAME_SPACE
#include <caml/alloc.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

namespace {

constexpr int kTriangles = 300;
int c_frame = 0;
// The clear colour; the check before timing changes it.
double clear_rgb[3] = {0.1, 0.1, 0.2};

// The frame frame_ratio.ml draws, call for call.
void draw_scene(int frame)
{
    glClearColor(clear_rgb[0], clear_rgb[1], clear_rgb[2], 1.0);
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

// kanv_bench_c_clear : float -> float -> float -> unit.  The C side's clear colour.
extern "C" value kanv_bench_c_clear(value r, value g, value b)
{
    clear_rgb[0] = Double_val(r);
    clear_rgb[1] = Double_val(g);
    clear_rgb[2] = Double_val(b);
    return Val_unit;
}

// kanv_bench_window_pixel : handle -> int -> int -> int.  The pixel at
// (x, y) of the widget's window as the server has it, as 0xRRGGBB
// (24-bit TrueColor); -1 when the server gives no image.
extern "C" value kanv_bench_window_pixel(value handle, value x, value y)
{
    auto* k = reinterpret_cast<Kanv*>(handle);
    Display* display = Tk_Display(Kanv_GetTkWindow(k));
    XSync(display, False);
    XImage* image =
        XGetImage(display, Tk_WindowId(Kanv_GetTkWindow(k)), Int_val(x), Int_val(y), 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return Val_long(-1);
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return Val_long(static_cast<long>(pixel));
}

// kanv_bench_print_ratio : string -> float array -> float array -> unit.
// Prints the figure of the measured blocks over the baseline blocks, pair
// by pair, and its spread.
extern "C" value kanv_bench_print_ratio(value name, value measured, value baseline)
{
    CAMLparam3(name, measured, baseline);
    kanv_bench::Pairs pairs;
    for (mlsize_t i = 0; i < Wosize_val(baseline) / Double_wosize; ++i) {
        pairs.plain.push_back(kanv_bench::BlockTime{Double_flat_field(baseline, i), 0.0});
        pairs.widget.push_back(kanv_bench::BlockTime{Double_flat_field(measured, i), 0.0});
    }
    std::fflush(stdout);
    kanv_bench::print_figure(String_val(name), kanv_bench::ratio_figure(pairs));
    std::fflush(stdout);
    CAMLreturn(Val_unit);
}
