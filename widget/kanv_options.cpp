// kanv_options.cpp -- the option table: the 28 options, their database
// names and classes, their defaults and the record fields they write.

#include <cstddef>

#include "widget/kanv_internal.h"

// The 28 options, in the order "configure" lists them.  Tk parses them
// straight into the record; defaults are strings Tk converts, and a null
// default leaves the field as creation set it.  -width and -height hold the
// size asked for, not the window's: the record's width and height follow
// the native window, whatever sized it.
const Tk_ConfigSpec kanv_config_specs[] = {
    {TK_CONFIG_PIXELS, "-height", "height", "Height", "400", offsetof(Kanv, requested_height), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "400", offsetof(Kanv, requested_width), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-rgba", "rgba", "Rgba", "true", offsetof(Kanv, rgba_flag), 0, nullptr},
    {TK_CONFIG_INT, "-redsize", "redsize", "RedSize", "1", offsetof(Kanv, red_size), 0, nullptr},
    {TK_CONFIG_INT, "-greensize", "greensize", "GreenSize", "1", offsetof(Kanv, green_size), 0, nullptr},
    {TK_CONFIG_INT, "-bluesize", "bluesize", "BlueSize", "1", offsetof(Kanv, blue_size), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-double", "double", "Double", "false", offsetof(Kanv, double_flag), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-depth", "depth", "Depth", "false", offsetof(Kanv, depth_flag), 0, nullptr},
    {TK_CONFIG_INT, "-depthsize", "depthsize", "DepthSize", "1", offsetof(Kanv, depth_size), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-accum", "accum", "Accum", "false", offsetof(Kanv, accum_flag), 0, nullptr},
    {TK_CONFIG_INT, "-accumredsize", "accumredsize", "AccumRedSize", "1", offsetof(Kanv, accum_red_size), 0,
     nullptr},
    {TK_CONFIG_INT, "-accumgreensize", "accumgreensize", "AccumGreenSize", "1", offsetof(Kanv, accum_green_size),
     0, nullptr},
    {TK_CONFIG_INT, "-accumbluesize", "accumbluesize", "AccumBlueSize", "1", offsetof(Kanv, accum_blue_size), 0,
     nullptr},
    {TK_CONFIG_INT, "-accumalphasize", "accumalphasize", "AccumAlphaSize", "1", offsetof(Kanv, accum_alpha_size),
     0, nullptr},
    {TK_CONFIG_BOOLEAN, "-alpha", "alpha", "Alpha", "false", offsetof(Kanv, alpha_flag), 0, nullptr},
    {TK_CONFIG_INT, "-alphasize", "alphasize", "AlphaSize", "1", offsetof(Kanv, alpha_size), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stencil", "stencil", "Stencil", "false", offsetof(Kanv, stencil_flag), 0, nullptr},
    {TK_CONFIG_INT, "-stencilsize", "stencilsize", "StencilSize", "1", offsetof(Kanv, stencil_size), 0, nullptr},
    {TK_CONFIG_INT, "-auxbuffers", "auxbuffers", "AuxBuffers", "0", offsetof(Kanv, aux_buffers), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-privatecmap", "privateCmap", "PrivateCmap", "false", offsetof(Kanv, private_cmap_flag), 0,
     nullptr},
    {TK_CONFIG_BOOLEAN, "-overlay", "overlay", "Overlay", "false", offsetof(Kanv, overlay_flag), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stereo", "stereo", "Stereo", "false", offsetof(Kanv, stereo_flag), 0, nullptr},
    {TK_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", offsetof(Kanv, cursor), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_INT, "-time", "time", "Time", "1", offsetof(Kanv, time), 0, nullptr},
    {TK_CONFIG_STRING, "-sharelist", "sharelist", "ShareList", nullptr, offsetof(Kanv, share_list), 0, nullptr},
    {TK_CONFIG_STRING, "-sharecontext", "sharecontext", "ShareContext", nullptr, offsetof(Kanv, share_context), 0,
     nullptr},
    {TK_CONFIG_STRING, "-ident", "ident", "Ident", "", offsetof(Kanv, ident), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-indirect", "indirect", "Indirect", "false", offsetof(Kanv, indirect_flag), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};
