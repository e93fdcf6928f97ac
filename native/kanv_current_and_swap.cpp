// kanv_current_and_swap.cpp -- making a widget's context current, showing
// what was drawn, and the result check both go through.

#include <GL/gl.h>

#include <string>

#include "native/kanv_native.h"
#include "boundary/kanv_boundary.h"

using namespace kwin;

namespace {

// The report of a refusal, named after the widget's path.
std::string refusal_message(const Kanv* kanv, KanvRefusal what)
{
    const char* path = kanv->tkwin != nullptr ? Tk_PathName(kanv->tkwin) : "";
    if (what == KANV_REFUSED_SWAP) return std::string("Kanv: couldn't swap the buffers of ") + path + "\n";
    return std::string("Kanv: couldn't make the OpenGL context of ") + path + " current\n";
}

}  // namespace

// A platform refusal of a live context (under Wine a SwapBuffers can fail,
// for one) must not take the application down with it: it is reported once
// per widget and kind, so that a widget refused on every frame does not
// flood the reporter, and the caller goes on.  The flag is set before the
// report, which may not return (the OCaml reporter raises without a
// printer).
bool kanv_result_check(Kanv* kanv, BOOL res, KanvRefusal what)
{
    if (res == TRUE) return true;
    if (kanv->refusals_reported & what) return false;
    kanv->refusals_reported |= what;
    kanv_report_error(refusal_message(kanv, what).c_str());
    return false;
}

bool kanv_make_current(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return false;
    return kanv_result_check(kanv, wglMakeCurrent(kanv->hdc, kanv->hglrc), KANV_REFUSED_MAKE_CURRENT);
}

// Makes the widget's context current.  A widget without a live context (its
// realization failed, or it is dying) is left alone.
void Kanv_MakeContextCurrent(Kanv* kanv) { kanv_make_current(kanv); }

// Swaps a widget created with -double true, flushes any other.  A widget
// without a live context, or that is dying, shows nothing.
void Kanv_SwapBuffers(Kanv* kanv)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) return;
    if (kanv->double_flag) {
        kanv_result_check(kanv, SwapBuffers(kanv->hdc), KANV_REFUSED_SWAP);
    } else {
        glFlush();
    }
}
