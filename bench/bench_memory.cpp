// bench_memory.cpp -- what widget lifecycles leave behind in the process.
//
// Each figure is the growth of resident memory, in kilobytes, over a run of
// cycles, measured after a warm-up run of a fifth as many so that caches
// that fill once (Mesa's, Tk's, the layer's) do not count.  A run without
// event processing leaves a backlog (the X events and notices queued until
// the event loop reads them, which the update at its end drains); the
// memory it took stays in the allocator for reuse, so the "_again" figure,
// a second run of the same size, tells a backlog (about 0) from a leak:
//   rss_create_destroy_no_events_kb   create and destroy with no event
//                                     processing in between, then one update
//   rss_create_destroy_update_kb      the same with an update after each
//   rss_rebuild_no_events_kb          rebuilds of one widget, no events
//   rss_private_colormap_kb           colour-index widgets with a private
//                                     colormap, created and destroyed
// The cycle count is the first argument (default 5000).

#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kanv.h"

namespace {

long resident_kb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long pages = 0, resident = 0;
    int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * 4 : -1;
}

void eval(Tcl_Interp* interp, const std::string& script)
{
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
        std::fprintf(stderr, "kanv_bench_memory: %s: %s\n", script.c_str(), Tcl_GetStringResult(interp));
        std::exit(1);
    }
}

struct Growth {
    long first;  // over the run after the warm-up
    long again;  // over a second run of the same size
};

// Growth over runs of |cycles| loops of |body| (one Tcl loop each).
Growth growth(Tcl_Interp* interp, int cycles, const std::string& setup, const std::string& body,
              const std::string& teardown)
{
    auto run = [&](int n) {
        eval(interp, setup);
        eval(interp, "for {set i 0} {$i < " + std::to_string(n) + "} {incr i} {" + body + "}");
        eval(interp, teardown + "; update");
    };
    run(cycles / 5 + 1);
    long start = resident_kb();
    run(cycles);
    long middle = resident_kb();
    run(cycles);
    return Growth{middle - start, resident_kb() - middle};
}

void print(const char* name, Growth g) { std::printf("%s: %ld\n%s_again: %ld\n", name, g.first, name, g.again); }

}  // namespace

int main(int argc, char** argv)
{
    int cycles = argc > 1 ? std::atoi(argv[1]) : 5000;
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Kanv_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "kanv_bench_memory: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    eval(interp, "wm withdraw .; toplevel .top; wm geometry .top 300x300+0+0; update");
    print("rss_create_destroy_no_events_kb",
          growth(interp, cycles, "", "kanv .top.w -width 64 -height 64; destroy .top.w", ""));
    print("rss_create_destroy_update_kb",
          growth(interp, cycles, "", "kanv .top.w -width 64 -height 64; update; destroy .top.w", ""));
    print("rss_rebuild_no_events_kb", growth(interp, cycles, "kanv .top.w -width 64 -height 64",
                                             ".top.w configure -double [expr {$i % 2}]", "destroy .top.w"));
    print("rss_private_colormap_kb",
          growth(interp, cycles, "", "kanv .top.w -width 64 -height 64 -rgba false -privatecmap true; destroy .top.w",
                 ""));
    std::printf("cycles: %d\n", cycles);
    Tcl_DeleteInterp(interp);
    return 0;
}
