// x11_seam.cpp -- the test seams of the backend: operations made to fail,
// the last pixel-format request, and the census of live objects.

#include "x11_internal.h"

namespace kwin {

namespace {
bool failing_ops[seam::OP_COUNT];
PIXELFORMATDESCRIPTOR last_request;
int request_count = 0;
int context_creations = 0;
}  // namespace

namespace x11 {

void note_pixel_format_request(const PIXELFORMATDESCRIPTOR& request)
{
    last_request = request;
    ++request_count;
}

void note_context_creation() { ++context_creations; }

}  // namespace x11

namespace seam {

void SetFailing(Op op, bool failing) { failing_ops[op] = failing; }

void ClearFailing()
{
    for (bool& f : failing_ops) f = false;
}

bool IsFailing(Op op) { return failing_ops[op]; }

const PIXELFORMATDESCRIPTOR& LastPixelFormatRequest() { return last_request; }
int PixelFormatRequestCount() { return request_count; }
int ContextCreations() { return context_creations; }

Census LiveObjects()
{
    Census c;
    c.windows = x11::windows.size();
    c.dcs = x11::device_contexts.size();
    c.contexts = x11::render_contexts.size();
    c.palettes = x11::palettes.size();
    c.fonts = x11::live_fonts();
    return c;
}

}  // namespace seam

}  // namespace kwin
