// kwin_seam.h -- test seams of the platform layer: make chosen operations
// fail, read the last pixel-format request and count the live objects of the
// layer.  A failing operation returns its failure value without side
// effects.  Unused, they cost one load each.

#ifndef KANV_PLATFORM_KWIN_SEAM_H
#define KANV_PLATFORM_KWIN_SEAM_H

#include "kwin_types.h"

namespace kwin::seam {

enum Op {
    OP_REGISTER_CLASS,
    OP_CREATE_WINDOW,
    OP_CHOOSE_PIXEL_FORMAT,
    OP_SET_PIXEL_FORMAT,
    OP_CREATE_CONTEXT,
    OP_MAKE_CURRENT,
    OP_SWAP_BUFFERS,
    OP_SHARE_LISTS,
    // The X server refuses (a protocol error, read when the layer next
    // waits for it) the window SetPixelFormat makes, or the request of a
    // context wglCreateContext makes; X11 only.
    OP_SERVER_REFUSES_FORMAT_WINDOW,
    OP_SERVER_REFUSES_CONTEXT,
    OP_COUNT
};

void SetFailing(Op op, bool failing);
void ClearFailing();
bool IsFailing(Op op);

// The last request ChoosePixelFormat received and how many it received.
const PIXELFORMATDESCRIPTOR& LastPixelFormatRequest();
int PixelFormatRequestCount();
struct Census {
    int windows;   // live windows of the layer
    int dcs;       // device contexts not released
    int contexts;  // rendering contexts not deleted
    int palettes;  // palettes not deleted
    int fonts;     // native font handles made for Tk fonts
};
Census LiveObjects();
// How many rendering contexts the system has made for the layer since the
// program started (a context made again, to share, counts again).
int ContextCreations();

}  // namespace kwin::seam

#endif
