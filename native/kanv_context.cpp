// kanv_context.cpp -- what a widget asks of its context beyond the classic
// descriptor: the format and context requests its options make, the context
// they give (sharing with its own old context or another widget's), the
// swap interval, the "format" report and function lookup.

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fonts/kanv_fonts.h"
#include "native/kanv_native.h"
#include "platform/pixel_format.h"

using namespace kwin;

namespace {

// The queries of GL 3.0 and 3.2 that gl.h (1.1 on Windows) lacks.
constexpr GLenum kGlContextFlags = 0x821E;
constexpr GLenum kGlContextProfileMask = 0x9126;
constexpr GLint kGlContextFlagForwardCompatible = 0x1;
constexpr GLint kGlContextFlagDebug = 0x2;
constexpr GLint kGlContextCoreProfile = 0x1;

bool asks_attributes(const Kanv* k)
{
    return k->gl_major > 0 || k->profile != PROFILE_ANY || k->debug_flag || k->forward_compat_flag;
}

// The name the share options give (-sharecontext first), for messages;
// null or empty for none.
const char* share_name(const Kanv* kanv)
{
    return kanv->share_context != nullptr && kanv->share_context[0] != '\0' ? kanv->share_context : kanv->share_list;
}

ContextRequest context_request(const Kanv* k)
{
    ContextRequest rq{};
    rq.attributes = asks_attributes(k);
    rq.major = k->gl_major;
    rq.minor = k->gl_minor;
    rq.profile = static_cast<ContextProfile>(k->profile);
    rq.debug = k->debug_flag != 0;
    rq.forward_compatible = k->forward_compat_flag != 0;
    return rq;
}

// "a debug OpenGL 4.6 core profile context", as a message names a request.
std::string describe_request(const ContextRequest& rq)
{
    std::string text = rq.debug ? "a debug " : "an ";
    if (rq.forward_compatible) text += "forward-compatible ";
    text += "OpenGL";
    if (rq.major > 0) text += " " + std::to_string(rq.major) + "." + std::to_string(rq.minor);
    if (rq.profile == PROFILE_CORE) text += " core profile";
    if (rq.profile == PROFILE_COMPATIBILITY) text += " compatibility profile";
    return text + " context";
}

// The version the driver gives for the request's profile when no version
// is asked for (the highest it has, as drivers answer): made, made current
// on |dc| to read GL_VERSION, and deleted again; the context current before
// comes back.  "" when the driver makes none.
std::string version_offered(HDC dc, const ContextRequest& asked)
{
    ContextRequest probe = asked;
    probe.major = probe.minor = 0;
    probe.debug = probe.forward_compatible = false;
    probe.attributes = probe.profile != PROFILE_ANY;
    HGLRC context = CreateContextSharing(dc, nullptr, &probe);
    if (context == nullptr) return "";
    HGLRC previous = wglGetCurrentContext();
    HDC previous_dc = wglGetCurrentDC();
    std::string version;
    if (wglMakeCurrent(dc, context)) {
        const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (text != nullptr) version = text;
    }
    wglMakeCurrent(previous_dc, previous);
    wglDeleteContext(context);
    return version;
}

// The last share group handed out; groups are never handed out twice, so
// that a group number outlives no group.
int last_share_group = 0;

}  // namespace

int kanv_new_share_group() { return ++last_share_group; }

bool kanv_asks_beyond_classic(const Kanv* k)
{
    bool shares = (k->share_list != nullptr && k->share_list[0] != '\0') ||
                  (k->share_context != nullptr && k->share_context[0] != '\0');
    return k->samples > 0 || k->srgb_flag || asks_attributes(k) || shares;
}

FormatRequest kanv_format_request(const Kanv* k, const PIXELFORMATDESCRIPTOR& pfd)
{
    return FormatRequest{pfd, k->samples, k->srgb_flag ? SRGB_WANTED : SRGB_NOT_WANTED};
}

// The context shares with the widget's own old context when it still lives
// and the share options did not change: that context already shares with
// whatever the widget was told to share with, so one share keeps both the
// widget's own objects and the other widget's.  Otherwise it shares with
// the named widget's context, and holds none of the widget's own objects.
// When a context cannot share with the widget's own old one, it starts
// empty, as a classic rebuild does; one that cannot share with a named
// widget is an error.  A context that shares joins the share group of the
// one it shares with.
HGLRC kanv_create_requested_context(Kanv* kanv, Kanv* other, HDC dc, bool* fresh, int* group, std::string* message)
{
    ContextRequest request = context_request(kanv);
    const char* name = share_name(kanv);
    bool own = kanv->context_ready && kanv->hglrc != nullptr && (!kanv->share_changed || other == kanv);
    HGLRC share = nullptr;
    int share_group = 0;
    if (own) {
        share = kanv->hglrc;
        share_group = kanv->share_group;
    } else if (other != nullptr && other != kanv && other->context_ready && other->tkwin != nullptr) {
        share = other->hglrc;
        share_group = other->share_group;
    } else if (name != nullptr && name[0] != '\0' && other != kanv) {
        *message = std::string("Kanv: can't share with \"") + name + "\": it has no OpenGL context";
        return nullptr;
    }
    HGLRC context = CreateContextSharing(dc, share, &request);
    *fresh = !own || context == nullptr;
    if (context != nullptr) {
        *group = share != nullptr ? share_group : kanv_new_share_group();
        return context;
    }
    if (share != nullptr) {
        context = CreateContextSharing(dc, nullptr, &request);
        if (context != nullptr && own) {
            *group = kanv_new_share_group();
            return context;  // a fresh start, as a classic rebuild
        }
        if (context != nullptr) {
            wglDeleteContext(context);
            *message = std::string("Kanv: couldn't make a context that shares with \"") + name +
                       "\": the two widgets' formats or contexts cannot share";
            return nullptr;
        }
    }
    if (!request.attributes) {
        *message = "could not create rendering context";
        return nullptr;
    }
    std::string offered = version_offered(dc, request);
    *message = "Kanv: couldn't create " + describe_request(request) + "; the driver offers " +
               (offered.empty() ? std::string("no context of that profile") : "OpenGL " + offered);
    return nullptr;
}

void kanv_apply_swap_interval(Kanv* kanv)
{
    if (kanv->swap_interval < 0 || !kanv->context_ready || kanv->tkwin == nullptr) return;
    Kanv_MakeContextCurrent(kanv);
    SetSwapInterval(kanv->hdc, kanv->swap_interval);
}

int kanv_format_info(Kanv* kanv, Tcl_Interp* interp)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("Kanv: the widget has no OpenGL context", -1));
        return TCL_ERROR;
    }
    Kanv_MakeContextCurrent(kanv);
    FormatDesc f;
    if (!DescribeFormat(kanv->hdc, GetPixelFormat(kanv->hdc), &f)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("Kanv: the widget's window has no pixel format", -1));
        return TCL_ERROR;
    }
    auto text = [](GLenum name) {
        const char* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s != nullptr ? s : "");
    };
    std::string version = text(GL_VERSION);
    int major = 0, minor = 0;
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    // Profiles and context flags exist from 3.2 and 3.0 on; an older
    // context is a compatibility one without flags.
    GLint flags = 0, mask = 0;
    if (major >= 3) glGetIntegerv(kGlContextFlags, &flags);
    if (major > 3 || (major == 3 && minor >= 2)) glGetIntegerv(kGlContextProfileMask, &mask);
    const char* profile = (mask & kGlContextCoreProfile) ? "core" : "compatibility";

    Tcl_Obj* dict = Tcl_NewDictObj();
    auto put = [&](const char* key, Tcl_Obj* value) {
        Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1), value);
    };
    auto put_int = [&](const char* key, long value) { put(key, Tcl_NewLongObj(value)); };
    put_int("samples", f.samples);
    put_int("srgb", f.srgb);
    put("version", Tcl_NewStringObj(version.c_str(), -1));
    put_int("major", major);
    put_int("minor", minor);
    put("profile", Tcl_NewStringObj(profile, -1));
    put_int("debug", (flags & kGlContextFlagDebug) != 0);
    put_int("forwardcompat", (flags & kGlContextFlagForwardCompatible) != 0);
    put_int("double", f.double_buffer);
    put_int("red", f.red_bits);
    put_int("green", f.green_bits);
    put_int("blue", f.blue_bits);
    put_int("alpha", f.alpha_bits);
    put_int("depth", f.depth_bits);
    put_int("stencil", f.stencil_bits);
    put_int("accumred", f.accum_red);
    put_int("accumgreen", f.accum_green);
    put_int("accumblue", f.accum_blue);
    put_int("accumalpha", f.accum_alpha);
    put_int("auxbuffers", f.aux_buffers);
    put_int("swapinterval", GetSwapInterval(kanv->hdc));
    put("renderer", Tcl_NewStringObj(text(GL_RENDERER).c_str(), -1));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

void* Kanv_GetProcAddress(Kanv* kanv, const char* name)
{
    if (!kanv->context_ready || kanv->tkwin == nullptr || name == nullptr) return nullptr;
    Kanv_MakeContextCurrent(kanv);
    return GetGLProcAddress(name);
}

int Kanv_ContextGeneration(Kanv* kanv) { return kanv->context_generation; }
