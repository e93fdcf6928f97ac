// gl_calls_stubs.cpp -- the C side of gl_calls.ml: the same GL calls made
// from C, the clock, and the figures printed as every benchmark prints them.

#define CAML_NAME_SPACE
#include <GL/gl.h>
#include <GL/glx.h>

#include <caml/alloc.h>
#include <caml/bigarray.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

#include <cstdio>

#include "bench/bench_support.h"

namespace {

double now() { return std::chrono::duration<double>(kanv_bench::Clock::now().time_since_epoch()).count(); }

using BufferSubData = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, const void*);

}  // namespace

// kanv_gl_bench_now : unit -> float.
extern "C" value kanv_gl_bench_now(value) { return caml_copy_double(now()); }

// kanv_gl_bench_c_normals : int -> float.  |n| glNormal3f calls between
// glBegin and glEnd; the seconds they took.
extern "C" value kanv_gl_bench_c_normals(value n)
{
    long count = Long_val(n);
    glBegin(GL_POINTS);
    double start = now();
    for (long i = 0; i < count; ++i) glNormal3f(static_cast<GLfloat>(i), 1.0f, 2.0f);
    double seconds = now() - start;
    glEnd();
    return caml_copy_double(seconds);
}

// kanv_gl_bench_c_uploads : int -> bigarray -> float.  |n| glBufferSubData
// of the whole bigarray into the bound array buffer, then glFinish; the
// seconds they took.
extern "C" value kanv_gl_bench_c_uploads(value n, value data)
{
    auto sub_data =
        reinterpret_cast<BufferSubData>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glBufferSubData")));
    long count = Long_val(n);
    const void* bytes = Caml_ba_data_val(data);
    GLsizeiptr size = static_cast<GLsizeiptr>(caml_ba_byte_size(Caml_ba_array_val(data)));
    double start = now();
    for (long i = 0; i < count; ++i) sub_data(GL_ARRAY_BUFFER, 0, size, bytes);
    glFinish();
    return caml_copy_double(now() - start);
}

// kanv_gl_bench_print_ratio : string -> float array -> float array -> unit.
extern "C" value kanv_gl_bench_print_ratio(value name, value measured, value baseline)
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
