// pixel_formats.cpp -- the tests' pixel-format descriptors.

#include "support/pixel_formats.h"

#include <cstring>

namespace kanv_test {

// Builds descriptors by value: one function zeroes the structure and fills the common fields, the
// other starts from its result and adds the component layout, so both share the same size, version
// and zeroed remainder.
kwin::PIXELFORMATDESCRIPTOR request(kwin::DWORD flags, kwin::BYTE color, kwin::BYTE alpha, kwin::BYTE accum,
                                    kwin::BYTE depth, kwin::BYTE stencil, kwin::BYTE type, kwin::BYTE aux)
{
    kwin::PIXELFORMATDESCRIPTOR r;
    std::memset(&r, 0, sizeof r);
    r.nSize = sizeof r;
    r.nVersion = 1;
    r.dwFlags = flags;
    r.iPixelType = type;
    r.cColorBits = color;
    r.cAlphaBits = alpha;
    r.cAccumBits = accum;
    r.cDepthBits = depth;
    r.cStencilBits = stencil;
    r.cAuxBuffers = aux;
    return r;
}

kwin::PIXELFORMATDESCRIPTOR palette_format(int color, int red_bits, int red_shift, int green_bits, int green_shift,
                                           int blue_bits, int blue_shift)
{
    // Only flags and colour size are passed, so alpha, accumulation, depth and stencil stay 0 and
    // the pixel type is the declared default. The casts keep the low 8 bits: 256 would become 0.
    kwin::PIXELFORMATDESCRIPTOR d = request(kWindowGL | kwin::PFD_NEED_PALETTE, static_cast<kwin::BYTE>(color));
    d.cRedBits = static_cast<kwin::BYTE>(red_bits);
    d.cRedShift = static_cast<kwin::BYTE>(red_shift);
    d.cGreenBits = static_cast<kwin::BYTE>(green_bits);
    d.cGreenShift = static_cast<kwin::BYTE>(green_shift);
    d.cBlueBits = static_cast<kwin::BYTE>(blue_bits);
    d.cBlueShift = static_cast<kwin::BYTE>(blue_shift);
    return d;
}

}  // namespace kanv_test
