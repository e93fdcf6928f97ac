// pixel_format.h -- the one pixel-format scorer, over neutral descriptions.
//
// A backend turns each native framebuffer configuration into a FormatDesc;
// kwin_choose_format picks the closest to a PIXELFORMATDESCRIPTOR request and
// kwin_describe_format turns a FormatDesc back into the 40-byte descriptor.
// Nothing here touches a window system, so the ranking is testable alone.

#ifndef KANV_PLATFORM_PIXEL_FORMAT_H
#define KANV_PLATFORM_PIXEL_FORMAT_H

#include <vector>

#include "kwin.h"

namespace kwin {

// Ranking, in order of importance (earlier keys decide):
//   hard:  PFD_DRAW_TO_WINDOW and PFD_SUPPORT_OPENGL, when requested, must be
//          offered; a configuration without them is never chosen.
//   shortfalls, compared in this order:
//          double buffering set/unset as asked (unless PFD_DOUBLEBUFFER_DONTCARE),
//          stereo set/unset as asked (unless PFD_STEREO_DONTCARE),
//          the pixel type as asked,
//          then the bits missing below the request for colour (cColorBits
//          compared as a total), alpha, accumulation (total), depth,
//          stencil and the auxiliary-buffer count, then the samples
//          missing below the request's, then sRGB when it is wanted and
//          not offered;
//   excess, compared in the same order: the bits beyond the request for
//          colour, alpha, accumulation, depth, stencil, auxiliary buffers
//          (so a requested 0 prefers none), then the samples beyond the
//          request's (so 0 prefers none, and a count no configuration has
//          gets the next larger one before any smaller), then sRGB offered
//          when it is not wanted, then no "slow" caveat;
//   ties:  the lowest index.
// Returns the 1-based index of the best configuration, 0 when none passes
// the hard constraints.
int kwin_choose_format(const FormatRequest& request, const std::vector<FormatDesc>& formats);
// The bare descriptor: {request, no samples, no sRGB preference}.
int kwin_choose_format(const PIXELFORMATDESCRIPTOR& request, const std::vector<FormatDesc>& formats);

// The descriptor of |format|: flags, pixel type, colour bits without alpha,
// component bits and shifts, accumulation, depth, stencil and aux counts.
PIXELFORMATDESCRIPTOR kwin_describe_format(const FormatDesc& format);

}  // namespace kwin

#endif
