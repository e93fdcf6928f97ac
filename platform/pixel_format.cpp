// pixel_format.cpp -- ranking configurations against a pixel-format request.

#include "pixel_format.h"

#include <array>
#include <cstring>

namespace kwin {

namespace {

// Ranks pixel-format configurations against a request and converts a chosen one back into the
// 40-byte descriptor. Choosing first drops configurations that lack a required capability, then
// gives each remaining one an array of penalties and keeps the smallest in lexicographic order. An
// earlier key therefore outweighs all later ones together, however large they are. The table of
// sizes drives both the length of the array and the positions in it, and no state is kept between
// calls.
int accum_total(const FormatDesc& f) { return f.accum_red + f.accum_green + f.accum_blue + f.accum_alpha; }

// The sizes compared, in their order of importance: what the request asks
// for and what a configuration offers.  Shortfalls of all of them rank
// before excess of any.
struct SizeKey {
    int (*requested)(const PIXELFORMATDESCRIPTOR&);
    int (*offered)(const FormatDesc&);
};
// A row's position is its rank in the score, so moving a row changes which configuration wins. The
// counts below follow the table's length.
constexpr SizeKey kSizeKeys[] = {
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cColorBits; },
     [](const FormatDesc& f) { return f.color_bits; }},
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cAlphaBits; },
     [](const FormatDesc& f) { return f.alpha_bits; }},
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cAccumBits; }, accum_total},
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cDepthBits; },
     [](const FormatDesc& f) { return f.depth_bits; }},
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cStencilBits; },
     [](const FormatDesc& f) { return f.stencil_bits; }},
    {[](const PIXELFORMATDESCRIPTOR& rq) -> int { return rq.cAuxBuffers; },
     [](const FormatDesc& f) { return f.aux_buffers; }},
};
constexpr int kSizes = sizeof kSizeKeys / sizeof kSizeKeys[0];

// Three mode keys; the shortfalls of the sizes, of samples and of sRGB; the
// excesses of the same; the caveat.
constexpr int kKeys = 3 + 2 * (kSizes + 2) + 1;
using Score = std::array<long, kKeys>;

// Lower is better, compared key by key.
Score score_of(const FormatRequest& request, const FormatDesc& f)
{
    const PIXELFORMATDESCRIPTOR& rq = request.pfd;
    bool want_double = (rq.dwFlags & PFD_DOUBLEBUFFER) != 0;
    bool want_stereo = (rq.dwFlags & PFD_STEREO) != 0;
    bool want_rgba = rq.iPixelType == PFD_TYPE_RGBA;
    Score s{};
    int k = 0;
    // A DONTCARE flag zeroes its key whatever the plain flag says, so both kinds of configuration
    // tie here.
    s[k++] = (rq.dwFlags & PFD_DOUBLEBUFFER_DONTCARE) ? 0 : (want_double != f.double_buffer);
    s[k++] = (rq.dwFlags & PFD_STEREO_DONTCARE) ? 0 : (want_stereo != f.stereo);
    s[k++] = want_rgba != f.rgba;
    constexpr int kExcess = kSizes + 2;  // from a key's shortfall to its excess
    for (const SizeKey& key : kSizeKeys) {
        // Widened to a signed long so that an excess comes out negative. With 24 depth bits
        // requested, 16 offered gives a gap of 8, stored in s[6]; 32 offered gives -8, stored as 8
        // in s[14].
        long gap = static_cast<long>(key.requested(rq)) - key.offered(f);
        s[k] = gap > 0 ? gap : 0;             // shortfall
        s[k + kExcess] = gap < 0 ? -gap : 0;  // excess
        ++k;
    }
    long samples_gap = static_cast<long>(request.samples) - f.samples;
    s[k] = samples_gap > 0 ? samples_gap : 0;
    s[k + kExcess] = samples_gap < 0 ? -samples_gap : 0;
    ++k;
    // At most one of the two sRGB keys is set; with SRGB_NO_PREFERENCE both stay 0 and sRGB does
    // not affect the ranking.
    s[k] = request.srgb == SRGB_WANTED && !f.srgb;
    s[k + kExcess] = request.srgb == SRGB_NOT_WANTED && f.srgb;
    ++k;
    // Steps over the excess half, already filled through the offset: with six sizes k goes from 11
    // to 19, the last slot.
    k += kExcess;
    s[k++] = f.slow;
    return s;
}

// Tests one direction only: a capability the request does not ask for never excludes a
// configuration.
bool passes_hard_constraints(const PIXELFORMATDESCRIPTOR& rq, const FormatDesc& f)
{
    if ((rq.dwFlags & PFD_DRAW_TO_WINDOW) && !f.draw_to_window) return false;
    if ((rq.dwFlags & PFD_SUPPORT_OPENGL) && !f.support_opengl) return false;
    return true;
}

// Descriptor fields are one byte wide, so only the low eight bits of a count are kept.
BYTE low_byte(int v) { return static_cast<BYTE>(v & 0xff); }

}  // namespace

int kwin_choose_format(const PIXELFORMATDESCRIPTOR& request, const std::vector<FormatDesc>& formats)
{
    return kwin_choose_format(FormatRequest{request, 0, SRGB_NO_PREFERENCE}, formats);
}

int kwin_choose_format(const FormatRequest& request, const std::vector<FormatDesc>& formats)
{
    // Results are 1-based: 0 means that no configuration passed, or that the list was empty, and
    // doubles as the "nothing chosen yet" mark.
    int best = 0;
    Score best_score{};
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (!passes_hard_constraints(request.pfd, formats[i])) continue;
        Score s = score_of(request, formats[i]);
        // The strict comparison leaves a tie with the earlier configuration, so the order of the
        // list matters.
        if (best == 0 || s < best_score) {
            best = static_cast<int>(i) + 1;
            best_score = s;
        }
    }
    return best;
}

PIXELFORMATDESCRIPTOR kwin_describe_format(const FormatDesc& f)
{
    PIXELFORMATDESCRIPTOR d;
    // Clears the flags before they are OR-ed in, and the layer masks and reserved byte, which are
    // not set below. Samples, sRGB and the slow caveat have no field here and are dropped.
    std::memset(&d, 0, sizeof d);
    d.nSize = sizeof d;
    d.nVersion = 1;
    if (f.draw_to_window) d.dwFlags |= PFD_DRAW_TO_WINDOW;
    if (f.support_opengl) d.dwFlags |= PFD_SUPPORT_OPENGL;
    if (f.double_buffer) d.dwFlags |= PFD_DOUBLEBUFFER;
    if (f.stereo) d.dwFlags |= PFD_STEREO;
    if (f.need_palette) d.dwFlags |= PFD_NEED_PALETTE;
    d.iPixelType = f.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    d.cColorBits = low_byte(f.color_bits);
    d.cRedBits = low_byte(f.red_bits);
    d.cRedShift = low_byte(f.red_shift);
    d.cGreenBits = low_byte(f.green_bits);
    d.cGreenShift = low_byte(f.green_shift);
    d.cBlueBits = low_byte(f.blue_bits);
    d.cBlueShift = low_byte(f.blue_shift);
    d.cAlphaBits = low_byte(f.alpha_bits);
    d.cAlphaShift = low_byte(f.alpha_shift);
    d.cAccumBits = low_byte(accum_total(f));
    d.cAccumRedBits = low_byte(f.accum_red);
    d.cAccumGreenBits = low_byte(f.accum_green);
    d.cAccumBlueBits = low_byte(f.accum_blue);
    d.cAccumAlphaBits = low_byte(f.accum_alpha);
    d.cDepthBits = low_byte(f.depth_bits);
    d.cStencilBits = low_byte(f.stencil_bits);
    d.cAuxBuffers = low_byte(f.aux_buffers);
    d.iLayerType = PFD_MAIN_PLANE;
    return d;
}

}  // namespace kwin
