// kanv_current_and_swap.cpp -- making a widget's context current, showing
// what was drawn, and the result check both go through.

#include <GL/gl.h>

#include "native/kanv_native.h"

using namespace kwin;

// Makes the widget's context current.  A widget without a live context (its
// realization failed, or it is dying) is left alone.
void Kanv_MakeContextCurrent(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return;
    BOOL res = wglMakeCurrent(kanv->hdc, kanv->hglrc);
    KANV_RESULT_CHECK(res);
}

// Swaps a widget created with -double true, flushes any other.  A widget
// without a live context, or that is dying, shows nothing.
void Kanv_SwapBuffers(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return;
    if (kanv->double_flag) {
        BOOL res = SwapBuffers(kanv->hdc);
        KANV_RESULT_CHECK(res);
    } else {
        glFlush();
    }
}

// The standard assertion failure, in every build: the report names the
// expression and the source file "kanv" whatever file the check is in, so
// the C library's own assertion routine is called with those texts.  That
// routine is the C library's (glibc's __assert_fail, or the Windows C
// runtime's _assert); this is the one place that names it.
#undef NDEBUG
#include <assert.h>
#include <stdlib.h>

void kanv_result_check_failed(unsigned line, const char* function)
{
#if defined(_WIN32)
    // The runtime reports to stderr, not in a message box that would wait
    // for a click, and ends the process.
    _set_error_mode(_OUT_TO_STDERR);
    _assert("res == TRUE", "kanv", line);
    abort();  // _assert ends the process, but is not declared to
#else
    __assert_fail("res == TRUE", "kanv", line, function);
#endif
}
