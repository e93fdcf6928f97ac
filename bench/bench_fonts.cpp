// bench_fonts.cpp -- loading a bitmap font against building the same lists
// from glyph bitmaps already in memory, side by side in one run.
//
//   font_load_us: one Kanv_LoadBitmapFont of KANV_FONT_HELVETICA_18 (224
//     glyph lists) into a widget's context, with the unload after it;
//   font_direct_us: glGenLists, then glNewList + glBitmap + glEndList for the
//     same 224 glyphs from bitmaps of their sizes prepared beforehand, and
//     glDeleteLists;
//   font_load_ratio: the median, over neighbouring runs, of load / direct.
//   font_first_load_us: the first load of the font in the process, which
//     also resolves the font and draws its glyphs once.

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "kanv.h"

namespace {

using namespace kanv_bench;

constexpr const char* kHelvetica18 = "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1";

// One glyph as glBitmap takes it.
struct Glyph {
    int width, height;
    float xorig, yorig, xmove;
    std::vector<GLubyte> bits;
};

// Bitmaps of the sizes and placements of the font's glyphs 32 to 255, with
// a pattern for their bits: what the direct side compiles.
std::vector<Glyph> prepared_glyphs(Display* display)
{
    std::vector<Glyph> glyphs;
    XFontStruct* fs = XLoadQueryFont(display, kHelvetica18);
    if (fs == nullptr) {
        std::fprintf(stderr, "kanv_bench_fonts: the X server has no font %s\n", kHelvetica18);
        std::exit(1);
    }
    for (unsigned code = 32; code < 256; ++code) {
        XCharStruct cs = fs->max_bounds;
        if (fs->per_char != nullptr && code >= fs->min_char_or_byte2 && code <= fs->max_char_or_byte2)
            cs = fs->per_char[code - fs->min_char_or_byte2];
        Glyph g;
        g.width = std::max(0, cs.rbearing - cs.lbearing);
        g.height = std::max(0, cs.ascent + cs.descent);
        g.xorig = static_cast<float>(-cs.lbearing);
        g.yorig = static_cast<float>(cs.descent);
        g.xmove = static_cast<float>(cs.width);
        g.bits.resize(static_cast<std::size_t>((g.width + 7) / 8 * g.height) + 1);
        for (std::size_t i = 0; i < g.bits.size(); ++i) g.bits[i] = static_cast<GLubyte>(0x5a ^ (i * 37 + code));
        glyphs.push_back(std::move(g));
    }
    XFreeFont(display, fs);
    return glyphs;
}

Kanv* widget_record(Tcl_Interp* interp, const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info)) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

}  // namespace

int main(int argc, char** argv)
{
    (void)argc;
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Kanv_Init(interp) != TCL_OK ||
        Tcl_Eval(interp, "wm withdraw .; toplevel .top; kanv .top.w -width 200 -height 100; pack .top.w; update") !=
            TCL_OK) {
        std::fprintf(stderr, "kanv_bench_fonts: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Kanv* k = widget_record(interp, ".top.w");
    Kanv_MakeContextCurrent(k);
    const char* helvetica_18 = reinterpret_cast<const char*>(static_cast<std::intptr_t>(KANV_FONT_HELVETICA_18));

    int first = 0;
    double first_seconds = timed([&] {
                               first = Kanv_LoadBitmapFont(k, helvetica_18);
                               glFinish();
                           }).wall;
    if (first == 0) {
        std::fprintf(stderr, "kanv_bench_fonts: the font did not load\n");
        return 1;
    }
    Kanv_UnloadBitmapFont(k, first);

    std::vector<Glyph> glyphs = prepared_glyphs(Kanv_GetDisplay(k));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    constexpr int kRepeats = 20;  // loads per run
    auto load_run = [&] {
        Stopwatch watch;
        for (int i = 0; i < kRepeats; ++i) {
            int base = Kanv_LoadBitmapFont(k, helvetica_18);
            if (base == 0) {
                std::fprintf(stderr, "kanv_bench_fonts: a load failed\n");
                std::exit(1);
            }
            Kanv_UnloadBitmapFont(k, base);
        }
        glFinish();
        return watch.stop();
    };
    auto direct_run = [&] {
        Stopwatch watch;
        for (int i = 0; i < kRepeats; ++i) {
            GLuint base = glGenLists(256);
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                const Glyph& glyph = glyphs[g];
                glNewList(base + 32 + static_cast<GLuint>(g), GL_COMPILE);
                glBitmap(glyph.width, glyph.height, glyph.xorig, glyph.yorig, glyph.xmove, 0.0f, glyph.bits.data());
                glEndList();
            }
            glDeleteLists(base, 256);
        }
        glFinish();
        return watch.stop();
    };
    Pairs c = run_side_by_side(31, direct_run, load_run);
    std::printf("font_first_load_us: %.1f\n", first_seconds * 1e6);
    std::printf("font_load_us: %.1f\n", median_wall(c.widget) / kRepeats * 1e6);
    std::printf("font_direct_us: %.1f\n", median_wall(c.plain) / kRepeats * 1e6);
    print_figure("font_load_ratio", ratio_figure(c));
    Tcl_Eval(interp, "destroy .");
    return 0;
}
