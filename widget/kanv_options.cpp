// kanv_options.cpp -- the option table: the 28 options, their database
// names and classes, their defaults and the record fields they write, then
// the context options after them, with the parsers of those that Tk's
// plain types cannot check.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kwin.h"
#include "widget/kanv_internal.h"

namespace {

// A refused value: Tk's style of message, the field left as it was.
int refuse(Tcl_Interp* interp, const char* option, const char* value, const char* must)
{
    if (interp != nullptr) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "bad ", option, " \"", value, "\": must be ", must, nullptr);
    }
    return TCL_ERROR;
}

// A short text for a print procedure; Tk copies it before the next call.
char print_buffer[32];

// -samples: a count of 0 or more.
int parse_samples(ClientData, Tcl_Interp* interp, Tk_Window, const char* value, char* record, int offset)
{
    int n = 0;
    if (Tcl_GetInt(interp, value, &n) != TCL_OK) return TCL_ERROR;
    if (n < 0) return refuse(interp, "samples", value, "0 or more");
    *reinterpret_cast<int*>(record + offset) = n;
    return TCL_OK;
}

const char* print_int(ClientData, Tk_Window, char* record, int offset, Tcl_FreeProc**)
{
    std::snprintf(print_buffer, sizeof print_buffer, "%d", *reinterpret_cast<int*>(record + offset));
    return print_buffer;
}

// -swapinterval: empty (the platform's own interval) or 0 or more.
int parse_swap_interval(ClientData, Tcl_Interp* interp, Tk_Window, const char* value, char* record, int offset)
{
    int n = -1;
    if (value[0] != '\0') {
        if (Tcl_GetInt(interp, value, &n) != TCL_OK) return TCL_ERROR;
        if (n < 0) return refuse(interp, "swapinterval", value, "0 or more, or empty");
    }
    *reinterpret_cast<int*>(record + offset) = n;
    return TCL_OK;
}

const char* print_swap_interval(ClientData, Tk_Window, char* record, int offset, Tcl_FreeProc**)
{
    int n = *reinterpret_cast<int*>(record + offset);
    if (n < 0) return "";
    std::snprintf(print_buffer, sizeof print_buffer, "%d", n);
    return print_buffer;
}

// -glversion: empty (none asked for) or "major.minor", both decimal, the
// major from 1.  The minor is the int after the major in the record.
int parse_gl_version(ClientData, Tcl_Interp* interp, Tk_Window, const char* value, char* record, int offset)
{
    int major = 0, minor = 0;
    if (value[0] != '\0') {
        const char* p = value;
        auto number = [&p](int* out) {
            if (*p < '0' || *p > '9') return false;
            long n = 0;
            while (*p >= '0' && *p <= '9' && n < 1000) n = n * 10 + (*p++ - '0');
            *out = static_cast<int>(n);
            return n < 1000;
        };
        if (!number(&major) || *p++ != '.' || !number(&minor) || *p != '\0' || major < 1)
            return refuse(interp, "glversion", value, "major.minor, as in 3.3, or empty");
    }
    auto* fields = reinterpret_cast<int*>(record + offset);
    fields[0] = major;
    fields[1] = minor;
    return TCL_OK;
}

const char* print_gl_version(ClientData, Tk_Window, char* record, int offset, Tcl_FreeProc**)
{
    const auto* fields = reinterpret_cast<const int*>(record + offset);
    if (fields[0] == 0) return "";
    std::snprintf(print_buffer, sizeof print_buffer, "%d.%d", fields[0], fields[1]);
    return print_buffer;
}

// -profile: the names of kwin::ContextProfile, in its order.
constexpr const char* kProfileNames[] = {"any", "core", "compatibility"};

int parse_profile(ClientData, Tcl_Interp* interp, Tk_Window, const char* value, char* record, int offset)
{
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(value, kProfileNames[i]) == 0) {
            *reinterpret_cast<int*>(record + offset) = i;
            return TCL_OK;
        }
    }
    return refuse(interp, "profile", value, "any, compatibility, or core");
}

const char* print_profile(ClientData, Tk_Window, char* record, int offset, Tcl_FreeProc**)
{
    int i = *reinterpret_cast<int*>(record + offset);
    return i >= 0 && i < 3 ? kProfileNames[i] : "any";
}

Tk_CustomOption samples_option = {parse_samples, print_int, nullptr};
Tk_CustomOption swap_interval_option = {parse_swap_interval, print_swap_interval, nullptr};
Tk_CustomOption gl_version_option = {parse_gl_version, print_gl_version, nullptr};
Tk_CustomOption profile_option = {parse_profile, print_profile, nullptr};

static_assert(offsetof(Kanv, gl_minor) == offsetof(Kanv, gl_major) + sizeof(int),
              "-glversion writes the minor right after the major");
static_assert(kwin::PROFILE_ANY == 0 && kwin::PROFILE_CORE == 1 && kwin::PROFILE_COMPATIBILITY == 2,
              "the profile names follow the enumeration");

}  // namespace

// The 28 options, in the order "configure" lists them, then the context
// options.  Tk parses them straight into the record; defaults are strings
// Tk converts, and a null default leaves the field as creation set it.
// KANV_REBUILDS marks the options a change of which rebuilds the native
// window and its context: those the pixel format and the context are made
// from, and the sharing ones.
// -width and -height hold the size asked for, not the window's: the
// record's width and height follow the native window, whatever sized it.
const Tk_ConfigSpec kanv_config_specs[] = {
    {TK_CONFIG_PIXELS, "-height", "height", "Height", "400", offsetof(Kanv, requested_height), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "400", offsetof(Kanv, requested_width), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-rgba", "rgba", "Rgba", "true", offsetof(Kanv, rgba_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-redsize", "redsize", "RedSize", "1", offsetof(Kanv, red_size), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-greensize", "greensize", "GreenSize", "1", offsetof(Kanv, green_size), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-bluesize", "bluesize", "BlueSize", "1", offsetof(Kanv, blue_size), KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-double", "double", "Double", "false", offsetof(Kanv, double_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-depth", "depth", "Depth", "false", offsetof(Kanv, depth_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-depthsize", "depthsize", "DepthSize", "1", offsetof(Kanv, depth_size), KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-accum", "accum", "Accum", "false", offsetof(Kanv, accum_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-accumredsize", "accumredsize", "AccumRedSize", "1", offsetof(Kanv, accum_red_size), KANV_REBUILDS,
     nullptr},
    {TK_CONFIG_INT, "-accumgreensize", "accumgreensize", "AccumGreenSize", "1", offsetof(Kanv, accum_green_size),
     KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-accumbluesize", "accumbluesize", "AccumBlueSize", "1", offsetof(Kanv, accum_blue_size),
     KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-accumalphasize", "accumalphasize", "AccumAlphaSize", "1", offsetof(Kanv, accum_alpha_size),
     KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-alpha", "alpha", "Alpha", "false", offsetof(Kanv, alpha_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_INT, "-alphasize", "alphasize", "AlphaSize", "1", offsetof(Kanv, alpha_size), KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-stencil", "stencil", "Stencil", "false", offsetof(Kanv, stencil_flag), KANV_REBUILDS,
     nullptr},
    {TK_CONFIG_INT, "-stencilsize", "stencilsize", "StencilSize", "1", offsetof(Kanv, stencil_size), KANV_REBUILDS,
     nullptr},
    {TK_CONFIG_INT, "-auxbuffers", "auxbuffers", "AuxBuffers", "0", offsetof(Kanv, aux_buffers), KANV_REBUILDS,
     nullptr},
    {TK_CONFIG_BOOLEAN, "-privatecmap", "privateCmap", "PrivateCmap", "false", offsetof(Kanv, private_cmap_flag), 0,
     nullptr},
    {TK_CONFIG_BOOLEAN, "-overlay", "overlay", "Overlay", "false", offsetof(Kanv, overlay_flag), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stereo", "stereo", "Stereo", "false", offsetof(Kanv, stereo_flag), 0, nullptr},
    {TK_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", offsetof(Kanv, cursor), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_INT, "-time", "time", "Time", "1", offsetof(Kanv, time), 0, nullptr},
    {TK_CONFIG_STRING, "-sharelist", "sharelist", "ShareList", nullptr, offsetof(Kanv, share_list), KANV_REBUILDS,
     nullptr},
    {TK_CONFIG_STRING, "-sharecontext", "sharecontext", "ShareContext", nullptr, offsetof(Kanv, share_context),
     KANV_REBUILDS, nullptr},
    {TK_CONFIG_STRING, "-ident", "ident", "Ident", "", offsetof(Kanv, ident), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-indirect", "indirect", "Indirect", "false", offsetof(Kanv, indirect_flag), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-samples", "samples", "Samples", "0", offsetof(Kanv, samples), KANV_REBUILDS, &samples_option},
    {TK_CONFIG_BOOLEAN, "-srgb", "srgb", "Srgb", "false", offsetof(Kanv, srgb_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_CUSTOM, "-glversion", "glVersion", "GlVersion", "", offsetof(Kanv, gl_major), KANV_REBUILDS,
     &gl_version_option},
    {TK_CONFIG_CUSTOM, "-profile", "profile", "Profile", "any", offsetof(Kanv, profile), KANV_REBUILDS,
     &profile_option},
    {TK_CONFIG_BOOLEAN, "-debug", "debug", "Debug", "false", offsetof(Kanv, debug_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_BOOLEAN, "-forwardcompat", "forwardCompat", "ForwardCompat", "false",
     offsetof(Kanv, forward_compat_flag), KANV_REBUILDS, nullptr},
    {TK_CONFIG_CUSTOM, "-swapinterval", "swapInterval", "SwapInterval", "", offsetof(Kanv, swap_interval), 0,
     &swap_interval_option},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};
