// kwin_format.h -- the neutral records of pixel formats and contexts: what a
// configuration offers, and what a widget asks for beyond the 40-byte
// descriptor (multisampling, sRGB, a context of a given version, profile and
// flags).
//
// The descriptor cannot say those things and is the platform's own layout,
// so it stays as it is and these records sit beside it: a widget that asks
// for nothing new hands the platform a descriptor as before, and one that
// does hands it a FormatRequest (the descriptor plus the new keys) and a
// ContextRequest.  Both backends take the same records: the X11 one turns
// them into GLX fbconfig attributes and glXCreateContextAttribsARB, the
// Windows one into wglChoosePixelFormatARB attributes and
// wglCreateContextAttribsARB.

#ifndef KANV_PLATFORM_KWIN_FORMAT_H
#define KANV_PLATFORM_KWIN_FORMAT_H

#include "kwin_types.h"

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
    int samples = 0;    // samples per pixel of a multisampled buffer; 0: none
    bool srgb = false;  // the colour buffer can encode sRGB (GL_FRAMEBUFFER_SRGB)
    bool slow = false;  // the configuration carries a "slow" caveat
};

// sRGB as a request sees it.
enum SrgbWish {
    SRGB_NO_PREFERENCE = -1,
    SRGB_NOT_WANTED = 0,
    SRGB_WANTED = 1
};

// A pixel-format request with the keys the descriptor lacks.  The
// descriptor alone is {pfd, 0, SRGB_NO_PREFERENCE}: the scorer ranks that
// exactly as it ranks the bare descriptor.
struct FormatRequest {
    PIXELFORMATDESCRIPTOR pfd;
    int samples;  // at least this many samples; 0: a single-sample buffer
    SrgbWish srgb;
};

enum ContextProfile {
    PROFILE_ANY = 0,
    PROFILE_CORE = 1,
    PROFILE_COMPATIBILITY = 2
};

// The context a widget asks for.  Without attributes it is the platform's
// classic context (wglCreateContext's, glXCreateNewContext's): the driver's
// default version and profile.  With them it is made through the platform's
// create-context-with-attributes extension; a version of 0.0 asks for none
// (the lowest of the profile: 3.2 for core, 1.0 otherwise), and PROFILE_ANY
// leaves the profile to the driver.
struct ContextRequest {
    bool attributes;
    int major, minor;
    ContextProfile profile;
    bool debug;
    bool forward_compatible;
};

}  // namespace kwin

#endif
