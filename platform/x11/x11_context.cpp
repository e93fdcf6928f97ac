// x11_context.cpp -- formats and contexts beyond the classic descriptor on
// GLX: multisampled and sRGB-capable framebuffer configurations through the
// one scorer, contexts of a version, profile and flags through
// GLX_ARB_create_context(_profile), made sharing with another context from
// their creation on, the swap interval, and function lookup.

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "x11_internal.h"

namespace kwin {

namespace x11 {

namespace {

// Whether |name| is among the screen's GLX extensions (whole words).
bool has_glx_extension(Display* display, int screen, const char* name)
{
    const char* list = glXQueryExtensionsString(display, screen);
    if (list == nullptr) return false;
    std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// The GLX attribute list of a context request.
std::vector<int> context_attributes(const ContextRequest& rq)
{
    std::vector<int> a;
    int major = rq.major, minor = rq.minor;
    // A core profile exists from 3.2 on.
    if (major == 0 && rq.profile == PROFILE_CORE) major = 3, minor = 2;
    // Forward compatibility means something from 3.0 on.
    if (rq.forward_compatible && major < 3) major = 3, minor = 0;
    if (major > 0) {
        a.insert(a.end(), {GLX_CONTEXT_MAJOR_VERSION_ARB, major, GLX_CONTEXT_MINOR_VERSION_ARB, minor});
    }
    if (rq.profile == PROFILE_CORE) a.insert(a.end(), {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB});
    if (rq.profile == PROFILE_COMPATIBILITY)
        a.insert(a.end(), {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB});
    int flags = (rq.debug ? GLX_CONTEXT_DEBUG_BIT_ARB : 0) |
                (rq.forward_compatible ? GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0);
    if (flags != 0) a.insert(a.end(), {GLX_CONTEXT_FLAGS_ARB, flags});
    a.push_back(None);
    return a;
}

// What GLX binds for a layer window.
GLXDrawable drawable_of(const NativeWindow* w) { return w->glx_window != 0 ? w->glx_window : w->xid; }

}  // namespace

}  // namespace x11

using namespace x11;

int ChooseFormat(HDC dc, const FormatRequest* request)
{
    if (request != nullptr) note_pixel_format_request(request->pfd);
    if (seam::IsFailing(seam::OP_CHOOSE_PIXEL_FORMAT)) return 0;
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || request == nullptr) return 0;
    std::vector<FormatDesc> descs;
    for (const FormatConfig& f : formats_of(w->display, w->screen)) descs.push_back(f.desc);
    return kwin_choose_format(*request, descs);
}

BOOL DescribeFormat(HDC dc, int format, FormatDesc* out)
{
    NativeWindow* w = window_of_dc(dc);
    const FormatConfig* f = w ? format_at(w->display, w->screen, format) : nullptr;
    if (f == nullptr || out == nullptr) return FALSE;
    *out = f->desc;
    return TRUE;
}

HGLRC CreateContextSharing(HDC dc, HGLRC share, const ContextRequest* request)
{
    if (seam::IsFailing(seam::OP_CREATE_CONTEXT)) return nullptr;
    if (share != nullptr && seam::IsFailing(seam::OP_SHARE_LISTS)) return nullptr;
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->pixel_format == 0) return nullptr;
    const FormatConfig* f = format_at(w->display, w->screen, w->pixel_format);
    if (f == nullptr) return nullptr;
    GLXContext share_glx = nullptr;
    if (share != nullptr) {
        RenderContext* from = render_contexts.find(share);
        if (from == nullptr || from->display != w->display || from->screen != w->screen) return nullptr;
        share_glx = from->glx;
    }
    // GLX shares from creation only: one glXCreateNewContext with the share.
    if (request == nullptr || !request->attributes) return classic_context(dc, share_glx);
    if (!has_glx_extension(w->display, w->screen, "GLX_ARB_create_context")) return nullptr;
    if (request->profile != PROFILE_ANY && !has_glx_extension(w->display, w->screen, "GLX_ARB_create_context_profile"))
        return nullptr;
    auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create == nullptr) return nullptr;
    std::vector<int> attributes = context_attributes(*request);
    XErrorTrap trap(w->display);
    // A version or profile the driver does not have is a GLXBadFBConfig or
    // BadMatch error, which the trap takes.
    GLXContext glx = create(w->display, f->config, share_glx, True, attributes.data());
    if (glx != nullptr) note_context_creation();
    if (trap.failed() || glx == nullptr) {
        if (glx != nullptr) glXDestroyContext(w->display, glx);
        return nullptr;
    }
    return context_handle(w, glx);
}

BOOL SetSwapInterval(HDC dc, int interval)
{
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->pixel_format == 0) return FALSE;
    if (has_glx_extension(w->display, w->screen, "GLX_EXT_swap_control")) {
        auto set = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (set == nullptr) return FALSE;
        XErrorTrap trap(w->display);
        set(w->display, drawable_of(w), interval);
        return trap.failed() ? FALSE : TRUE;
    }
    if (has_glx_extension(w->display, w->screen, "GLX_MESA_swap_control")) {
        using SetMesa = int (*)(unsigned int);
        auto set =
            reinterpret_cast<SetMesa>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        return set != nullptr && set(static_cast<unsigned>(interval)) == 0 ? TRUE : FALSE;
    }
    return FALSE;
}

int GetSwapInterval(HDC dc)
{
    NativeWindow* w = window_of_dc(dc);
    if (w == nullptr || w->pixel_format == 0) return -1;
    if (has_glx_extension(w->display, w->screen, "GLX_EXT_swap_control")) {
        unsigned int value = 0;
        XErrorTrap trap(w->display);
        glXQueryDrawable(w->display, drawable_of(w), GLX_SWAP_INTERVAL_EXT, &value);
        return trap.failed() ? -1 : static_cast<int>(value);
    }
    if (has_glx_extension(w->display, w->screen, "GLX_MESA_swap_control")) {
        using GetMesa = int (*)();
        auto get =
            reinterpret_cast<GetMesa>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSwapIntervalMESA")));
        return get != nullptr ? get() : -1;
    }
    return -1;
}

void* GetGLProcAddress(const char* name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    // GLX hands out an address for any name at all (a dispatch stub made on
    // demand), so absence is judged by the GL library's own exports, which
    // name every function its dispatch knows; the address returned is
    // GLX's, which is the one for the context's driver.
    static void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    void* exported = library != nullptr ? dlsym(library, name) : dlsym(RTLD_DEFAULT, name);
    if (exported == nullptr) return nullptr;
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace kwin
