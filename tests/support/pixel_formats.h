// pixel_formats.h -- pixel-format descriptors the tests write by hand: the
// requests they hand to ChoosePixelFormat and the scorer, and descriptions
// of formats that need a palette.

#ifndef KANV_TESTS_SUPPORT_PIXEL_FORMATS_H
#define KANV_TESTS_SUPPORT_PIXEL_FORMATS_H

#include "platform/kwin_types.h"

namespace kanv_test {

// The flags of every request for a format that OpenGL draws in a window.
constexpr kwin::DWORD kWindowGL = kwin::PFD_DRAW_TO_WINDOW | kwin::PFD_SUPPORT_OPENGL;

// A request in the platform's 40-byte layout with exactly |flags| and the
// given sizes in bits; every field not named is zero.
kwin::PIXELFORMATDESCRIPTOR request(kwin::DWORD flags, kwin::BYTE color, kwin::BYTE alpha = 0, kwin::BYTE accum = 0,
                                    kwin::BYTE depth = 0, kwin::BYTE stencil = 0, kwin::BYTE type = kwin::PFD_TYPE_RGBA,
                                    kwin::BYTE aux = 0);

// The description of an RGBA window format that needs a palette: |color|
// bits in all, and each component's size and shift in bits.
kwin::PIXELFORMATDESCRIPTOR palette_format(int color, int red_bits, int red_shift, int green_bits, int green_shift,
                                           int blue_bits, int blue_shift);

}  // namespace kanv_test

#endif
