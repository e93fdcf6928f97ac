// win32_context.cpp -- formats and contexts beyond the classic descriptor on
// WGL: the formats wglChoosePixelFormatARB lists, read back with
// wglGetPixelFormatAttribivARB and ranked by the one scorer; contexts of a
// version, profile and flags through wglCreateContextAttribsARB, made
// sharing with another context from their creation on; the swap interval
// (WGL_EXT_swap_control); and function lookup.
//
// The ARB functions are found with wglGetProcAddress, which answers only
// while a context is current: the first request makes a dummy window with a
// classic format and context, current just long enough to find them, then
// gone again (the standard two steps).  The dummy format is picked with
// DescribePixelFormat, not ChoosePixelFormat, so that the dummy is no
// pixel-format request of the widget's.

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstring>
#include <string>
#include <vector>

#include "../kwin_seam.h"
#include "../pixel_format.h"
#include "win32_internal.h"

namespace kwin {

namespace {

struct WglArb {
    bool found = false;
    bool multisample = false;  // WGL_ARB_multisample
    bool srgb = false;         // WGL_ARB_framebuffer_sRGB or WGL_EXT_framebuffer_sRGB
    bool profiles = false;     // WGL_ARB_create_context_profile
    PFNWGLCHOOSEPIXELFORMATARBPROC choose = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC attributes = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
};
WglArb arb;

bool has_word(const char* list, const char* word)
{
    if (list == nullptr) return false;
    std::size_t n = std::strlen(word);
    for (const char* p = std::strstr(list, word); p != nullptr; p = std::strstr(p + 1, word))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Finds the ARB functions once, through a dummy context; false when they
// cannot be had (no such extension, or a dummy that could not be made, in
// which case the next request tries again).
bool find_arb_functions()
{
    if (arb.found) return true;
    HWND window = ::CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return false;
    HDC dc = ::GetDC(window);
    int format = 0;
    PIXELFORMATDESCRIPTOR pfd;
    int count = dc != nullptr ? ::DescribePixelFormat(dc, 1, sizeof pfd, &pfd) : 0;
    for (int i = 1; i <= count && format == 0; ++i) {
        ::DescribePixelFormat(dc, i, sizeof pfd, &pfd);
        DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        if ((pfd.dwFlags & needed) == needed && pfd.iPixelType == PFD_TYPE_RGBA && pfd.cColorBits >= 15) format = i;
    }
    HGLRC context = nullptr;
    if (format != 0 && ::SetPixelFormat(dc, format, &pfd)) context = ::wglCreateContext(dc);
    HGLRC previous = ::wglGetCurrentContext();
    HDC previous_dc = ::wglGetCurrentDC();
    if (context != nullptr && ::wglMakeCurrent(dc, context)) {
        auto extensions_of = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
            reinterpret_cast<void*>(::wglGetProcAddress("wglGetExtensionsStringARB")));
        const char* list = extensions_of != nullptr ? extensions_of(dc) : nullptr;
        arb.multisample = has_word(list, "WGL_ARB_multisample");
        arb.srgb = has_word(list, "WGL_ARB_framebuffer_sRGB") || has_word(list, "WGL_EXT_framebuffer_sRGB");
        arb.profiles = has_word(list, "WGL_ARB_create_context_profile");
        if (has_word(list, "WGL_ARB_pixel_format")) {
            arb.choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
                reinterpret_cast<void*>(::wglGetProcAddress("wglChoosePixelFormatARB")));
            arb.attributes = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
                reinterpret_cast<void*>(::wglGetProcAddress("wglGetPixelFormatAttribivARB")));
        }
        if (has_word(list, "WGL_ARB_create_context"))
            arb.create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
                reinterpret_cast<void*>(::wglGetProcAddress("wglCreateContextAttribsARB")));
        arb.found = arb.choose != nullptr && arb.attributes != nullptr;
    }
    ::wglMakeCurrent(previous_dc, previous);
    if (context != nullptr) ::wglDeleteContext(context);
    if (dc != nullptr) ::ReleaseDC(window, dc);
    ::DestroyWindow(window);
    return arb.found;
}

// The neutral description of format |format|, read attribute by attribute
// group: an attribute the driver does not know fails its whole query, so
// samples and sRGB are asked apart, and only where their extensions are.
bool read_format(HDC dc, int format, FormatDesc* d)
{
    const int names[] = {
        WGL_DRAW_TO_WINDOW_ARB,   WGL_SUPPORT_OPENGL_ARB,  WGL_DOUBLE_BUFFER_ARB,    WGL_STEREO_ARB,
        WGL_PIXEL_TYPE_ARB,       WGL_NEED_PALETTE_ARB,    WGL_COLOR_BITS_ARB,       WGL_RED_BITS_ARB,
        WGL_RED_SHIFT_ARB,        WGL_GREEN_BITS_ARB,      WGL_GREEN_SHIFT_ARB,      WGL_BLUE_BITS_ARB,
        WGL_BLUE_SHIFT_ARB,       WGL_ALPHA_BITS_ARB,      WGL_ALPHA_SHIFT_ARB,      WGL_ACCUM_RED_BITS_ARB,
        WGL_ACCUM_GREEN_BITS_ARB, WGL_ACCUM_BLUE_BITS_ARB, WGL_ACCUM_ALPHA_BITS_ARB, WGL_DEPTH_BITS_ARB,
        WGL_STENCIL_BITS_ARB,     WGL_AUX_BUFFERS_ARB,     WGL_ACCELERATION_ARB};
    constexpr UINT kNames = sizeof names / sizeof names[0];
    int v[kNames] = {};
    if (!arb.attributes(dc, format, 0, kNames, names, v)) return false;
    int i = 0;
    d->draw_to_window = v[i++] != 0;
    d->support_opengl = v[i++] != 0;
    d->double_buffer = v[i++] != 0;
    d->stereo = v[i++] != 0;
    d->rgba = v[i++] != WGL_TYPE_COLORINDEX_ARB;
    d->need_palette = v[i++] != 0;
    d->color_bits = v[i++];
    d->red_bits = v[i++];
    d->red_shift = v[i++];
    d->green_bits = v[i++];
    d->green_shift = v[i++];
    d->blue_bits = v[i++];
    d->blue_shift = v[i++];
    d->alpha_bits = v[i++];
    d->alpha_shift = v[i++];
    d->accum_red = v[i++];
    d->accum_green = v[i++];
    d->accum_blue = v[i++];
    d->accum_alpha = v[i++];
    d->depth_bits = v[i++];
    d->stencil_bits = v[i++];
    d->aux_buffers = v[i++];
    d->slow = v[i++] == WGL_NO_ACCELERATION_ARB;
    int value = 0;
    const int samples = WGL_SAMPLES_ARB, srgb = WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB;
    d->samples = arb.multisample && arb.attributes(dc, format, 0, 1, &samples, &value) ? value : 0;
    value = 0;
    d->srgb = arb.srgb && arb.attributes(dc, format, 0, 1, &srgb, &value) && value != 0;
    return true;
}

std::vector<int> context_attributes(const ContextRequest& rq)
{
    std::vector<int> a;
    int major = rq.major, minor = rq.minor;
    if (major == 0 && rq.profile == PROFILE_CORE) major = 3, minor = 2;
    if (rq.forward_compatible && major < 3) major = 3, minor = 0;
    if (major > 0) a.insert(a.end(), {WGL_CONTEXT_MAJOR_VERSION_ARB, major, WGL_CONTEXT_MINOR_VERSION_ARB, minor});
    if (rq.profile == PROFILE_CORE) a.insert(a.end(), {WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB});
    if (rq.profile == PROFILE_COMPATIBILITY)
        a.insert(a.end(), {WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB});
    int flags = (rq.debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0) |
                (rq.forward_compatible ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0);
    if (flags != 0) a.insert(a.end(), {WGL_CONTEXT_FLAGS_ARB, flags});
    a.push_back(0);
    return a;
}

}  // namespace

int ChooseFormat(HDC dc, const FormatRequest* request)
{
    if (request != nullptr) win32::note_pixel_format_request(request->pfd);
    if (win32::seam_failing(seam::OP_CHOOSE_PIXEL_FORMAT) || request == nullptr || dc == nullptr) return 0;
    if (!find_arb_functions()) return 0;
    // Every format that can draw to a window with OpenGL, of the pixel type
    // asked for; the scorer does the rest (wglChoosePixelFormatARB's own
    // order leaves out what it ignores, accumulation among it).
    const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB,
                          TRUE,
                          WGL_SUPPORT_OPENGL_ARB,
                          TRUE,
                          WGL_PIXEL_TYPE_ARB,
                          request->pfd.iPixelType == PFD_TYPE_RGBA ? WGL_TYPE_RGBA_ARB : WGL_TYPE_COLORINDEX_ARB,
                          0};
    const int number_of_formats = WGL_NUMBER_PIXEL_FORMATS_ARB;
    int total = 0;
    if (!arb.attributes(dc, 0, 0, 1, &number_of_formats, &total) || total <= 0) return 0;
    std::vector<int> candidates(static_cast<std::size_t>(total));
    UINT count = 0;
    if (!arb.choose(dc, wanted, nullptr, static_cast<UINT>(total), candidates.data(), &count) || count == 0) return 0;
    candidates.resize(count);
    std::vector<FormatDesc> descs;
    std::vector<int> indices;
    for (int format : candidates) {
        FormatDesc d;
        if (!read_format(dc, format, &d)) continue;
        descs.push_back(d);
        indices.push_back(format);
    }
    int best = kwin_choose_format(*request, descs);
    return best == 0 ? 0 : indices[static_cast<std::size_t>(best - 1)];
}

BOOL DescribeFormat(HDC dc, int format, FormatDesc* out)
{
    if (out == nullptr || format <= 0) return FALSE;
    if (find_arb_functions()) return read_format(dc, format, out) ? TRUE : FALSE;
    // Without the ARB functions: what the classic descriptor says.
    PIXELFORMATDESCRIPTOR pfd;
    if (::DescribePixelFormat(dc, format, sizeof pfd, &pfd) == 0) return FALSE;
    FormatDesc d;
    d.draw_to_window = (pfd.dwFlags & PFD_DRAW_TO_WINDOW) != 0;
    d.support_opengl = (pfd.dwFlags & PFD_SUPPORT_OPENGL) != 0;
    d.double_buffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
    d.stereo = (pfd.dwFlags & PFD_STEREO) != 0;
    d.rgba = pfd.iPixelType == PFD_TYPE_RGBA;
    d.need_palette = (pfd.dwFlags & PFD_NEED_PALETTE) != 0;
    d.color_bits = pfd.cColorBits;
    d.red_bits = pfd.cRedBits;
    d.green_bits = pfd.cGreenBits;
    d.blue_bits = pfd.cBlueBits;
    d.alpha_bits = pfd.cAlphaBits;
    d.accum_red = pfd.cAccumRedBits;
    d.accum_green = pfd.cAccumGreenBits;
    d.accum_blue = pfd.cAccumBlueBits;
    d.accum_alpha = pfd.cAccumAlphaBits;
    d.depth_bits = pfd.cDepthBits;
    d.stencil_bits = pfd.cStencilBits;
    d.aux_buffers = pfd.cAuxBuffers;
    *out = d;
    return TRUE;
}

HGLRC CreateContextSharing(HDC dc, HGLRC share, const ContextRequest* request)
{
    if (win32::seam_failing(seam::OP_CREATE_CONTEXT)) return nullptr;
    if (share != nullptr && win32::seam_failing(seam::OP_SHARE_LISTS)) return nullptr;
    if (request == nullptr || !request->attributes) {
        // A classic context, made to share before it is ever current: WGL
        // shares only into a context that has not been used yet.
        HGLRC context = kwin::wglCreateContext(dc);
        if (context == nullptr) return nullptr;
        if (share != nullptr && !kwin::wglShareLists(share, context)) {
            kwin::wglDeleteContext(context);
            return nullptr;
        }
        return context;
    }
    if (!find_arb_functions() || arb.create == nullptr) return nullptr;
    if (request->profile != PROFILE_ANY && !arb.profiles) return nullptr;
    std::vector<int> attributes = context_attributes(*request);
    HGLRC context = arb.create(dc, share, attributes.data());
    if (context != nullptr) win32::note_context_made();
    return context;
}

BOOL SetSwapInterval(HDC, int interval)
{
    // The function of the context current now, the widget's.
    auto set =
        reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(reinterpret_cast<void*>(::wglGetProcAddress("wglSwapIntervalEXT")));
    return set != nullptr && set(interval) ? TRUE : FALSE;
}

int GetSwapInterval(HDC)
{
    auto get = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(
        reinterpret_cast<void*>(::wglGetProcAddress("wglGetSwapIntervalEXT")));
    return get != nullptr ? get() : -1;
}

void* GetGLProcAddress(const char* name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    auto address = reinterpret_cast<void*>(::wglGetProcAddress(name));
    // Some drivers answer 1, 2, 3 or -1 for "none"; the 1.1 functions are
    // opengl32's own exports, which wglGetProcAddress does not give.
    auto bits = reinterpret_cast<std::intptr_t>(address);
    if (bits >= -1 && bits <= 3) {
        HMODULE opengl = ::GetModuleHandleA("opengl32.dll");
        address = opengl != nullptr ? reinterpret_cast<void*>(::GetProcAddress(opengl, name)) : nullptr;
    }
    return address;
}

}  // namespace kwin
