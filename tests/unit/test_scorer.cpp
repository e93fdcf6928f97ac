// The pixel-format scorer over synthesized configurations.

#include <gtest/gtest.h>

#include <vector>

#include "platform/pixel_format.h"
#include "support/pixel_formats.h"

using namespace kwin;
using kanv_test::kWindowGL;
using kanv_test::request;

namespace {

// A neutral description of a window configuration for OpenGL: |rgb_each|
// bits for each of red, green and blue (red highest), and the other sizes.
FormatDesc config(bool dbl, int rgb_each, int alpha = 0, int accum_each = 0, int depth = 0, int stencil = 0)
{
    FormatDesc f;
    f.draw_to_window = true;
    f.support_opengl = true;
    f.double_buffer = dbl;
    f.red_bits = f.green_bits = f.blue_bits = rgb_each;
    // Blue sits lowest and keeps the default shift. With 5 bits each, green starts at bit 5 and
    // red at bit 10.
    f.red_shift = 2 * rgb_each;
    f.green_shift = rgb_each;
    // Alpha is left out of the total: 8 bits each with 8 of alpha still makes 24.
    f.color_bits = 3 * rgb_each;
    f.alpha_bits = alpha;
    // The size goes to all four accumulation channels, so 16 here means 64 bits in total.
    f.accum_red = f.accum_green = f.accum_blue = f.accum_alpha = accum_each;
    f.depth_bits = depth;
    f.stencil_bits = stencil;
    return f;
}

// A colour-index configuration of |bits| bits that needs a palette.
FormatDesc colour_index(int bits)
{
    // config() with 0 bits per component sets color_bits to 0, so the real count has to be
    // assigned after the call.
    FormatDesc f = config(false, 0);
    f.rgba = false;
    f.need_palette = true;
    f.color_bits = bits;
    return f;
}

}  // namespace

TEST(Scorer, NothingDrawableGivesZero)
{
    // Each of the two lacks exactly one of the capabilities that kWindowGL asks for. Results are
    // 1-based positions in the list, which leaves 0 free to mean that no format qualifies, as it
    // also does for an empty list.
    FormatDesc offscreen = config(false, 8);
    offscreen.draw_to_window = false;
    FormatDesc no_gl = config(false, 8);
    no_gl.support_opengl = false;
    EXPECT_EQ(kwin_choose_format(request(kWindowGL, 24), {}), 0);
    EXPECT_EQ(kwin_choose_format(request(kWindowGL, 24), {offscreen, no_gl}), 0);
    // Without the flags in the request, the same configurations are fine.
    EXPECT_EQ(kwin_choose_format(request(0, 24), {offscreen}), 1);
}

TEST(Scorer, RankingRules)
{
    struct Case {
        const char* what;
        PIXELFORMATDESCRIPTOR rq;
        std::vector<FormatDesc> formats;
        int expected;
    };
    // The expected winner mostly stands after its rivals, so that picking the first entry would
    // fail; the don't-care and tie rows want the first on purpose. For the colour total, 3 bits
    // are asked and the formats have 24, 15 and 12, so the third wins with an excess of 9. For
    // accumulation, 4 bits are asked against totals of 0, 64 and 32: the first falls short and the
    // third exceeds by 28 rather than 60. In the stencil row, 8 missing stencil bits lose to 8
    // surplus depth bits.
    const std::vector<Case> cases = {
        {"single buffering as asked beats a closer depth",
         request(kWindowGL, 24, 0, 0, 24),
         {config(true, 8, 0, 0, 24), config(false, 8, 0, 0, 16)},
         2},
        {"double buffering as asked",
         request(kWindowGL | PFD_DOUBLEBUFFER, 24),
         {config(false, 8), config(true, 8)},
         2},
        {"double buffering don't-care keeps the first",
         request(kWindowGL | PFD_DOUBLEBUFFER_DONTCARE, 24),
         {config(true, 8), config(false, 8)},
         1},
        {"colour bits compared as a total, least excess",
         request(kWindowGL, 3),
         {config(false, 8), config(false, 5), config(false, 4)},
         3},
        {"a shortfall is worse than any excess", request(kWindowGL, 24), {config(false, 5), config(false, 10)}, 2},
        {"requested 0 alpha prefers none", request(kWindowGL, 24), {config(false, 8, 8), config(false, 8, 0)}, 2},
        {"alpha asked gets alpha", request(kWindowGL, 24, 1), {config(false, 8, 0), config(false, 8, 8)}, 2},
        {"accumulation compared as a total",
         request(kWindowGL, 24, 0, 4),
         {config(false, 8), config(false, 8, 0, 16), config(false, 8, 0, 8)},
         3},
        {"depth met with least excess",
         request(kWindowGL, 24, 0, 0, 16),
         {config(false, 8, 0, 0, 32), config(false, 8, 0, 0, 24), config(false, 8, 0, 0, 16)},
         3},
        {"requested 0 depth prefers none", request(kWindowGL, 24), {config(false, 8, 0, 0, 24), config(false, 8)}, 2},
        {"stencil shortfall outweighs depth excess",
         request(kWindowGL, 24, 0, 0, 16, 8),
         {config(false, 8, 0, 0, 16, 0), config(false, 8, 0, 0, 24, 8)},
         2},
        {"colour-index request prefers a colour-index configuration",
         request(kWindowGL, 8, 0, 0, 0, 0, PFD_TYPE_COLORINDEX),
         {config(false, 8), colour_index(8)},
         2},
        {"without one, the RGBA closest in colour bits",
         request(kWindowGL, 8, 0, 0, 0, 0, PFD_TYPE_COLORINDEX),
         {config(false, 8), config(false, 4)},
         2},
        {"ties go to the lowest index", request(kWindowGL, 24), {config(false, 8), config(false, 8)}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kwin_choose_format(c.rq, c.formats), c.expected) << c.what;
    }
}

TEST(Scorer, StereoAndMultisampling)
{
    // All three are double-buffered with the same sizes, so only stereo or the sample count can
    // separate them. The format that should win comes second in each pair, because a tie would go
    // to the first. Stereo and samples that were not asked for therefore count against a format,
    // while missing stereo does not rule one out.
    FormatDesc stereo = config(true, 8);
    stereo.stereo = true;
    FormatDesc mono = config(true, 8);
    FormatDesc multisampled = config(true, 8);
    multisampled.samples = 4;
    EXPECT_EQ(kwin_choose_format(request(kWindowGL | PFD_DOUBLEBUFFER | PFD_STEREO, 24), {mono, stereo}), 2);
    EXPECT_EQ(kwin_choose_format(request(kWindowGL | PFD_DOUBLEBUFFER, 24), {stereo, mono}), 2);
    // Stereo asked where none exists still gives a format.
    EXPECT_EQ(kwin_choose_format(request(kWindowGL | PFD_DOUBLEBUFFER | PFD_STEREO, 24), {mono}), 1);
    EXPECT_EQ(kwin_choose_format(request(kWindowGL | PFD_DOUBLEBUFFER, 24), {multisampled, mono}), 2);
}

TEST(Scorer, DescriptionOfAConfiguration)
{
    FormatDesc f = config(true, 8, 8, 16, 24, 8);
    f.red_shift = 16;
    f.green_shift = 8;
    f.blue_shift = 0;
    f.alpha_shift = 24;
    f.aux_buffers = 2;
    PIXELFORMATDESCRIPTOR d = kwin_describe_format(f);
    EXPECT_EQ(d.nSize, 40);
    EXPECT_EQ(d.nVersion, 1);
    // Compared for equality, so a stray flag fails too; PFD_NEED_PALETTE may appear only once
    // need_palette is set below.
    EXPECT_EQ(d.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    EXPECT_EQ(d.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(d.cColorBits, 24);  // alpha excluded
    EXPECT_EQ(d.cRedBits, 8);
    EXPECT_EQ(d.cRedShift, 16);
    EXPECT_EQ(d.cGreenShift, 8);
    EXPECT_EQ(d.cBlueShift, 0);
    EXPECT_EQ(d.cAlphaBits, 8);
    EXPECT_EQ(d.cAlphaShift, 24);
    // The total over four channels of 16 bits each.
    EXPECT_EQ(d.cAccumBits, 64);
    EXPECT_EQ(d.cAccumRedBits, 16);
    EXPECT_EQ(d.cDepthBits, 24);
    EXPECT_EQ(d.cStencilBits, 8);
    EXPECT_EQ(d.cAuxBuffers, 2);
    f.need_palette = true;
    f.rgba = false;
    d = kwin_describe_format(f);
    EXPECT_TRUE(d.dwFlags & PFD_NEED_PALETTE);
    EXPECT_EQ(d.iPixelType, PFD_TYPE_COLORINDEX);
}

// Samples and sRGB as keys of a FormatRequest: at least the samples asked
// for, else the next larger count before any smaller; sRGB as asked; both
// after every size shortfall, and the bare descriptor ranks as before.
TEST(Scorer, SamplesAndSrgbOfAFormatRequest)
{
    // Double-buffered 24-bit colour throughout, so the formats differ only in samples, sRGB and
    // depth.
    auto with = [](int samples, bool srgb, int depth = 24) {
        FormatDesc f = config(true, 8, 0, 0, depth);
        f.samples = samples;
        f.srgb = srgb;
        return f;
    };
    // Positions count from 1, and the rows below rely on this order. The sixth has the most
    // samples but only 16 depth bits, which sets sample count against depth.
    const std::vector<FormatDesc> formats = {with(0, true), with(0, false), with(4, false),
                                             with(4, true), with(8, false), with(16, false, 16)};
    struct Case {
        const char* what;
        int samples;
        SrgbWish srgb;
        int depth;
        int expected;
    };
    // With 6 samples asked, the fifth format's 8 beats the 4 of the third, which falls short. With
    // 32 asked at depth 24, the sixth format's 16 samples are closer, but it lacks 8 depth bits,
    // so the fifth wins; at depth 16 that shortfall is gone and the sixth wins. In the last row
    // the sixth fits the depth exactly but has no sRGB, so the first wins despite 8 surplus depth
    // bits.
    const Case cases[] = {
        {"no samples, no sRGB preference: the first", 0, SRGB_NO_PREFERENCE, 24, 1},
        {"no samples, no sRGB", 0, SRGB_NOT_WANTED, 24, 2},
        {"no samples, sRGB", 0, SRGB_WANTED, 24, 1},
        {"4 samples", 4, SRGB_NOT_WANTED, 24, 3},
        {"4 samples and sRGB", 4, SRGB_WANTED, 24, 4},
        {"2 samples: the next larger count, not none", 2, SRGB_NOT_WANTED, 24, 3},
        {"6 samples: 8", 6, SRGB_NOT_WANTED, 24, 5},
        {"32 samples: the most there are, among those with the depth asked for", 32, SRGB_NOT_WANTED, 24, 5},
        {"32 samples with a 16-bit depth: 16 samples", 32, SRGB_NOT_WANTED, 16, 6},
        {"a missing sRGB ranks before any excess size: the sRGB one, with 8 depth bits too many", 0, SRGB_WANTED, 16,
         1},
    };
    for (const Case& c : cases) {
        FormatRequest rq{request(kWindowGL | PFD_DOUBLEBUFFER, 24, 0, 0, static_cast<BYTE>(c.depth)), c.samples,
                         c.srgb};
        EXPECT_EQ(kwin_choose_format(rq, formats), c.expected) << c.what;
    }
    // A platform with no multisampled format gives a single-sample one.
    EXPECT_EQ(
        kwin_choose_format(FormatRequest{request(kWindowGL, 24), 4, SRGB_NOT_WANTED}, {with(0, false), with(0, true)}),
        1);
    // The bare descriptor ranks as the request {descriptor, 0, no preference}
    // on every request of a table and the same list.
    for (BYTE depth : {0, 16, 24, 32}) {
        // The depths cover none asked, an exact match for the sixth format, an exact match for the
        // others, and 32, which every format falls short of.
        PIXELFORMATDESCRIPTOR pfd = request(kWindowGL | PFD_DOUBLEBUFFER, 24, 0, 0, depth);
        // The two overloads are compared with each other, not with a fixed position, so a change
        // in ranking that reaches both still passes here. The message casts depth to int because a
        // BYTE would print as a character.
        EXPECT_EQ(kwin_choose_format(pfd, formats),
                  kwin_choose_format(FormatRequest{pfd, 0, SRGB_NO_PREFERENCE}, formats))
            << "depth " << int(depth);
    }
}
