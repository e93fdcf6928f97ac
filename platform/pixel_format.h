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

// What a configuration offers, in the platform's terms.
struct FormatDesc {
    bool draw_to_window = false;
    bool support_opengl = false;
    bool double_buffer = false;
    bool stereo = false;
    bool rgba = true;           // false: colour-index
    bool need_palette = false;  // palette-based visual
    int red_bits = 0, red_shift = 0;
    int green_bits = 0, green_shift = 0;
    int blue_bits = 0, blue_shift = 0;
    int alpha_bits = 0, alpha_shift = 0;
    int color_bits = 0;  // red + green + blue (colour-index: the index bits); no alpha
    int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
    int depth_bits = 0;
    int stencil_bits = 0;
    int aux_buffers = 0;
    int samples = 0;     // multisampling: never asked for by the descriptor
    bool slow = false;   // the configuration carries a "slow" caveat
};

// Ranking, in order of importance (earlier keys decide):
//   hard:  PFD_DRAW_TO_WINDOW and PFD_SUPPORT_OPENGL, when requested, must be
//          offered; a configuration without them is never chosen.
//   shortfalls, compared in this order:
//          double buffering set/unset as asked (unless PFD_DOUBLEBUFFER_DONTCARE),
//          stereo set/unset as asked (unless PFD_STEREO_DONTCARE),
//          the pixel type as asked,
//          then the bits missing below the request for colour (cColorBits
//          compared as a total), alpha, accumulation (total), depth,
//          stencil and the auxiliary-buffer count;
//   excess, compared in the same order: the bits beyond the request for
//          colour, alpha, accumulation, depth, stencil, auxiliary buffers
//          (so a requested 0 prefers none), then multisampling (none
//          preferred), then no "slow" caveat;
//   ties:  the lowest index.
// Returns the 1-based index of the best configuration, 0 when none passes
// the hard constraints.
int kwin_choose_format(const PIXELFORMATDESCRIPTOR& request, const std::vector<FormatDesc>& formats);

// The descriptor of |format|: flags, pixel type, colour bits without alpha,
// component bits and shifts, accumulation, depth, stencil and aux counts.
PIXELFORMATDESCRIPTOR kwin_describe_format(const FormatDesc& format);

}  // namespace kwin

#endif
