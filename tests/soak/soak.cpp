// soak.cpp -- the leak soak: long runs of everything a widget goes through,
// run by ./run soak under valgrind's memcheck (for errors and lost blocks)
// and on its own (for resident memory, which valgrind's own bookkeeping
// would swamp).
//
// Phases, each over one Tcl interpreter with Tk:
//   cycles    create, configure (without and with a rebuild), render and
//             destroy, over a table of option sets: RGBA, colour index on
//             the shared colormap (a colour allocated and freed) and on a
//             private one (a colour set), double, depth, stencil,
//             accumulation; resident memory and the C heap in use are
//             printed after each block of --cycles cycles, and their growth
//             per 1000 cycles over the blocks after the first (the warm-up)
//   rebuilds  a widget with Tk children (a frame, a button and a widget of
//             its own) rebuilt by turns of -double
//   fonts     bitmap fonts loaded and unloaded, the built-in selectors and
//             a Tk font description in turn
//   dumps     EPS dumps, colour and grey in turn, into a temporary folder
//
//   kanv_soak [--cycles N] [--blocks N] [--rebuilds N] [--fonts N] [--dumps N]
//             [--max-growth-kb K]
//
// Prints "name: value" lines.  Exits 1 when resident memory grows by more
// than K kilobytes per 1000 cycles after the warm-up (given --max-growth-kb),
// or when a Tcl command fails.

#include <GL/gl.h>
#include <malloc.h>
#include <tk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "kanv.h"

namespace {

struct Settings {
    int cycles = 1000;  // per block
    int blocks = 1;     // the first is the warm-up
    int rebuilds = 100;
    int fonts = 100;
    int dumps = 100;
    long max_growth_kb = -1;  // per 1000 cycles after the warm-up; -1: not checked
};

// The option sets the cycles go through, in turn.
constexpr const char* kOptionSets[] = {
    "",
    "-rgba false",
    "-rgba false -privatecmap true",
    "-double true",
    "-depth true -depthsize 16",
    "-stencil true -stencilsize 8",
    "-accum true -accumredsize 8 -accumgreensize 8 -accumbluesize 8 -accumalphasize 8",
    "-double true -depth true -depthsize 24 -stencil true -alpha true",
};

Tcl_Interp* interp = nullptr;
std::string temp_folder;

long resident_kb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long pages = 0, resident = 0;
    int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void eval(const std::string& script)
{
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
        std::fprintf(stderr, "kanv_soak: %s: %s\n", script.c_str(), Tcl_GetStringResult(interp));
        std::exit(1);
    }
}

// Resident memory once the process has settled: the least of a few readings
// a little apart, each after an update, so that a buffer the renderer holds
// for a moment (its worker threads' scratch space) is not counted as kept.
long settled_resident_kb()
{
    long least = resident_kb();
    for (int i = 0; i < 5; ++i) {
        usleep(20000);
        eval("update");
        long now = resident_kb();
        if (now >= 0 && now < least) least = now;
    }
    return least;
}

// Bytes the C heap holds in use (glibc's count, in kilobytes).
long heap_in_use_kb()
{
    struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Colour-index widgets hold a colour from their creation to their end:
// allocated on the shared colormap (its index + 1 kept as the user data, and
// given back by soak_free_colour before the widget goes), or set in a
// private palette.
void on_create(Kanv* k)
{
    if (k->rgba_flag) return;
    if (k->private_cmap_flag) {
        Kanv_SetColor(k, 3, 0.25f, 0.5f, 0.75f);
    } else {
        auto index = Kanv_AllocColor(k, 0.25f, 0.5f, 0.75f);
        Kanv_SetUserData(k, reinterpret_cast<void*>(index + 1));
    }
}

void on_display(Kanv* k)
{
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
    Kanv_SwapBuffers(k);
}

void on_reshape(Kanv* k) { glViewport(0, 0, k->width, k->height); }

// "soak_free_colour PATH": gives back the colour the widget at PATH holds.
int free_colour_cmd(ClientData, Tcl_Interp* ip, int argc, const char* argv[])
{
    Tcl_CmdInfo info;
    if (argc != 2 || !Tcl_GetCommandInfo(ip, argv[1], &info)) return TCL_OK;
    auto* k = static_cast<Kanv*>(info.clientData);
    if (k->user_data != nullptr) {
        Kanv_FreeColor(k, reinterpret_cast<unsigned long>(k->user_data) - 1);
        Kanv_SetUserData(k, nullptr);
    }
    return TCL_OK;
}

Kanv* record_of(const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info)) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

void cycles(const Settings& s)
{
    long rss_start = 0, heap_start = 0;
    for (int block = 0; block < s.blocks; ++block) {
        for (int i = 0; i < s.cycles; ++i) {
            const char* options = kOptionSets[i % std::size(kOptionSets)];
            eval(std::string("kanv .top.w -width 96 -height 64 ") + options);
            eval("pack .top.w; update");
            eval(".top.w configure -width 120 -height 90 -ident soak");
            eval(".top.w configure -double " + std::string(i % 2 ? "true" : "false"));
            eval(".top.w render; update");
            eval("soak_free_colour .top.w; destroy .top.w; update");
        }
        long rss = settled_resident_kb(), heap = heap_in_use_kb();
        std::printf("rss_after_block_%d_kb: %ld\nheap_in_use_after_block_%d_kb: %ld\n", block + 1, rss, block + 1,
                    heap);
        std::fflush(stdout);
        if (block == 0) {
            rss_start = rss;
            heap_start = heap;
        }
        // The growth per 1000 cycles over the blocks after the warm-up, as a
        // whole: a block's own figure moves by a page or two of the heap's top.
        if (block == s.blocks - 1 && block > 0) {
            long cycles_measured = static_cast<long>(s.cycles) * block;
            long rss_growth = (rss - rss_start) * 1000 / cycles_measured;
            long heap_growth = (heap - heap_start) * 1000 / cycles_measured;
            std::printf("rss_growth_per_1000_cycles_kb: %ld\nheap_growth_per_1000_cycles_kb: %ld\n", rss_growth,
                        heap_growth);
            if (s.max_growth_kb >= 0 && rss_growth > s.max_growth_kb) {
                std::printf(
                    "kanv_soak: resident memory grew by %ld KB per 1000 cycles after the warm-up (at most "
                    "%ld)\n",
                    rss_growth, s.max_growth_kb);
                std::exit(1);
            }
        }
    }
    std::printf("cycles: %d\n", s.cycles * s.blocks);
}

void rebuilds(const Settings& s)
{
    eval("kanv .top.r -width 128 -height 96; pack .top.r");
    eval("frame .top.r.f -width 20 -height 20; button .top.r.b -text b; kanv .top.r.k -width 32 -height 32");
    eval("place .top.r.f -x 2 -y 2; place .top.r.b -x 30 -y 2; place .top.r.k -x 2 -y 40; update");
    for (int i = 0; i < s.rebuilds; ++i) {
        eval(".top.r configure -double " + std::string(i % 2 ? "false" : "true"));
        eval("update");
    }
    eval("destroy .top.r; update");
    std::printf("rebuilds: %d\n", s.rebuilds);
}

void fonts(const Settings& s)
{
    eval("kanv .top.f -width 64 -height 64; pack .top.f; update");
    Kanv* k = record_of(".top.f");
    int loaded = 0;
    for (int i = 0; i < s.fonts; ++i) {
        Kanv_MakeContextCurrent(k);
        int choice = i % 9;
        const char* font =
            choice < 8 ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(choice)) : "Helvetica 14 bold";
        int base = Kanv_LoadBitmapFont(k, font);
        if (base != 0) ++loaded;
        Kanv_UnloadBitmapFont(k, base);
    }
    eval("destroy .top.f; update");
    std::printf("font_loads: %d\nfonts_loaded: %d\n", s.fonts, loaded);
}

void dumps(const Settings& s)
{
    eval("kanv .top.e -width 128 -height 96 -double true; pack .top.e; update");
    Kanv* k = record_of(".top.e");
    std::string file = temp_folder + "/soak.eps";
    int written = 0;
    for (int i = 0; i < s.dumps; ++i) {
        Kanv_MakeContextCurrent(k);
        if (Kanv_DumpToEpsFile(k, file.c_str(), i % 2, on_display) == 0) ++written;
    }
    eval("destroy .top.e; update");
    std::printf("eps_dumps: %d\neps_written: %d\n", s.dumps, written);
}

bool parse(int argc, char** argv, Settings* s)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        long v = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cycles") == 0)
            s->cycles = static_cast<int>(v);
        else if (std::strcmp(argv[i], "--blocks") == 0)
            s->blocks = static_cast<int>(v);
        else if (std::strcmp(argv[i], "--rebuilds") == 0)
            s->rebuilds = static_cast<int>(v);
        else if (std::strcmp(argv[i], "--fonts") == 0)
            s->fonts = static_cast<int>(v);
        else if (std::strcmp(argv[i], "--dumps") == 0)
            s->dumps = static_cast<int>(v);
        else if (std::strcmp(argv[i], "--max-growth-kb") == 0)
            s->max_growth_kb = v;
        else
            return false;
    }
    return argc % 2 == 1 && s->cycles > 0 && s->blocks > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!parse(argc, argv, &settings)) {
        std::fprintf(stderr,
                     "usage: kanv_soak [--cycles N] [--blocks N] [--rebuilds N] [--fonts N] [--dumps N] "
                     "[--max-growth-kb K]\n");
        return 2;
    }
    // Blocks of 128 KB and more always get a mapping of their own, which goes
    // back to the system when they are freed: glibc otherwise raises that
    // threshold after the first large free, and the renderer's large buffers
    // then come and go inside the heap, whose resident size only grows.
    // Resident memory then follows what the process holds.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    Tcl_FindExecutable(argv[0]);
    char folder[] = "/tmp/kanv-soak-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    temp_folder = folder;

    interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Kanv_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "kanv_soak: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Kanv_CreateFunc(on_create);
    Kanv_DisplayFunc(on_display);
    Kanv_ReshapeFunc(on_reshape);
    Tcl_CreateCommand(interp, "soak_free_colour", free_colour_cmd, nullptr, nullptr);
    eval("wm withdraw .; toplevel .top; wm geometry .top 300x300+0+0; update");

    cycles(settings);
    rebuilds(settings);
    fonts(settings);
    dumps(settings);

    eval("destroy .");
    Tcl_DeleteInterp(interp);
    std::remove((temp_folder + "/soak.eps").c_str());
    rmdir(temp_folder.c_str());
    std::fflush(stdout);
    // Tk's exit handlers close the display, and with it go the caches kept
    // per display (Tk's fonts, the layer's fonts and formats): what is left
    // after this is what nothing freed.
    Tcl_Finalize();
    return 0;
}
