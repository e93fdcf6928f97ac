// What a widget does with input at the edges and with an application that
// ends under it: sizes and periods no one should give, option values that
// would overflow, the main window gone, and reading options back with cget.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <string>
#include <vector>

#include "support/census.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class BadInputAndLifecycle : public WidgetTest {};

// The number of colormaps the server holds for this connection (X-Resource).
int server_colormaps(Display* display, Window one_of_ours)
{
    int clients = 0;
    XResClient* list = nullptr;
    if (!XResQueryClients(display, &clients, &list)) return -1;
    XID base = 0;
    for (int i = 0; i < clients; ++i)
        if ((one_of_ours & ~list[i].resource_mask) == list[i].resource_base) base = list[i].resource_base;
    XFree(list);
    int types = 0;
    XResType* counts = nullptr;
    if (!XResQueryClientResources(display, base, &types, &counts)) return -1;
    Atom colormap = XInternAtom(display, "COLORMAP", False);
    int n = 0;
    for (int i = 0; i < types; ++i)
        if (counts[i].resource_type == colormap) n = static_cast<int>(counts[i].count);
    XFree(counts);
    return n;
}

int ticks = 0;
void count_tick(Kanv*) { ++ticks; }

}  // namespace

TEST_F(BadInputAndLifecycle, SizesAreCombinedWithoutOverflowAndTakeTheirLowByte)
{
    // The sanitizer build fails on any signed overflow while the request is
    // built; the request itself carries the low 8 bits of each sum.
    struct Case {
        const char* options;
        int color, alpha, accum, depth, stencil, aux;
    };
    const char* max = "2147483647";
    const std::string all_max = std::string("-redsize ") + max + " -greensize " + max + " -bluesize " + max +
                                " -alpha true -alphasize " + max + " -accum true -accumredsize " + max +
                                " -accumgreensize " + max + " -accumbluesize " + max + " -accumalphasize " + max +
                                " -depth true -depthsize " + max + " -stencil true -stencilsize " + max +
                                " -auxbuffers " + max;
    const std::vector<Case> cases = {
        // 3 * (2^31 - 1) = 0x17FFFFFFD, 4 * (2^31 - 1) = 0x1FFFFFFFC.
        {all_max.c_str(), 0xFD, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF},
        {"-redsize -2147483648 -greensize -2147483648 -bluesize -1 -alpha true -alphasize -1 -depth true "
         "-depthsize -8 -accum true -accumredsize -2147483648 -accumgreensize -2147483648 -accumbluesize "
         "-2147483648 -accumalphasize -2147483648",
         0xFF, 0xFF, 0x00, 0xF8, 0, 0},
        {"-redsize 300 -greensize 0 -bluesize 0 -depth true -depthsize 256", 300 & 0xFF, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string script = std::string("kanv .top.w ") + c.options;
        ASSERT_EQ(eval_code(script), TCL_OK) << c.options;
        const kwin::PIXELFORMATDESCRIPTOR& rq = kwin::seam::LastPixelFormatRequest();
        EXPECT_EQ(rq.cColorBits, c.color) << c.options;
        EXPECT_EQ(rq.cAlphaBits, c.alpha) << c.options;
        EXPECT_EQ(rq.cAccumBits, c.accum) << c.options;
        EXPECT_EQ(rq.cDepthBits, c.depth) << c.options;
        EXPECT_EQ(rq.cStencilBits, c.stencil) << c.options;
        EXPECT_EQ(rq.cAuxBuffers, c.aux) << c.options;
        eval(".top.w render; destroy .top.w");
    }
}

TEST_F(BadInputAndLifecycle, SizesTheServerCannotHoldAreRefused)
{
    struct Case {
        const char* options;
        const char* message;
    };
    const std::vector<Case> refused = {
        {"-width 32768", "Kanv: -width 32768 is not a size the X server can hold (0 to 32767 pixels)"},
        {"-height 2147483647", "Kanv: -height 2147483647 is not a size the X server can hold (0 to 32767 pixels)"},
        {"-width -1", "Kanv: -width -1 is not a size the X server can hold (0 to 32767 pixels)"},
    };
    for (const Case& c : refused) {
        std::string result;
        EXPECT_EQ(eval_code(std::string("kanv .top.w ") + c.options, &result), TCL_ERROR) << c.options;
        EXPECT_EQ(result, c.message);
        EXPECT_EQ(eval("winfo exists .top.w"), "0") << "a refused creation leaves nothing";
    }
    // The largest size and zero are sizes: zero makes the smallest native
    // window the server holds, which the record reports, and Tk, which
    // requests at least 1 pixel, gives the widget that once it is placed.
    eval("kanv .top.w -width 32767 -height 0");
    Kanv* k = record(".top.w");
    EXPECT_EQ(k->width, 32767);
    EXPECT_EQ(k->height, 1);
    EXPECT_EQ(eval(".top.w cget -height"), "0");
    XWindowAttributes atts;
    ASSERT_TRUE(XGetWindowAttributes(display, xid(".top.w"), &atts));
    EXPECT_EQ(atts.height, 1);
    eval("place .top.w -x 0 -y 0; update");
    ASSERT_TRUE(XGetWindowAttributes(display, xid(".top.w"), &atts));
    EXPECT_EQ(k->height, atts.height);
    EXPECT_EQ(Tk_Height(window(".top.w")), atts.height);
    eval(".top.w render; .top.w swapbuffers");
    std::string result;
    EXPECT_EQ(eval_code(".top.w configure -width 99999", &result), TCL_ERROR);
    EXPECT_EQ(eval(".top.w cget -width"), "32767") << "the value before is put back";
}

// Tk's integer parse takes anything up to 2^32 - 1 and wraps it into the
// int: 2147483648 would become a negative period, -3000000000 a positive
// one.  The widget refuses every period outside 0 to 2^31 - 1 as written.
TEST_F(BadInputAndLifecycle, PeriodsOutsideWhatATimerHoldsAreRefused)
{
    Kanv_TimerFunc(count_tick);
    struct Case {
        const char* options;
        const char* message;
    };
    const char* tail = " is not a timer period (0 to 2147483647 milliseconds)";
    const std::vector<Case> refused = {
        {"-time 2147483648", "2147483648"},       {"-time 3000000000", "3000000000"},
        {"-t 4294967295", "4294967295"},          {"-time -1", "-1"},
        {"-time -2147483648", "-2147483648"},     {"-time -3000000000", "-3000000000"},
        {"-time 5 -ti 0x80000000", "0x80000000"},
    };
    for (const Case& c : refused) {
        const std::string message = std::string("Kanv: -time ") + c.message + tail;
        std::string result;
        EXPECT_EQ(eval_code(std::string("kanv .top.w ") + c.options, &result), TCL_ERROR) << c.options;
        EXPECT_EQ(result, message) << c.options;
        EXPECT_EQ(eval("winfo exists .top.w"), "0") << "a refused creation leaves nothing";
        eval("kanv .top.w -time 7");
        EXPECT_EQ(eval_code(std::string(".top.w configure -width 60 ") + c.options, &result), TCL_ERROR);
        EXPECT_EQ(result, message) << c.options;
        EXPECT_EQ(eval(".top.w cget -time"), "7") << c.options << ": the period before is kept";
        EXPECT_EQ(eval(".top.w cget -width"), "60") << c.options << ": the other options are taken";
        eval("destroy .top.w");
    }
    // From the option database, as from the command line.
    eval("option add *Kanv.time 2147483648");
    std::string result;
    EXPECT_EQ(eval_code("kanv .top.w", &result), TCL_ERROR);
    EXPECT_EQ(result, std::string("Kanv: -time 2147483648") + tail);
    eval("option clear");
    // The ends of the range are periods; the longest one never ticks here.
    for (const char* period : {"0", "2147483647"}) {
        EXPECT_EQ(eval_code(std::string("kanv .top.w -time ") + period, &result), TCL_OK) << result;
        EXPECT_EQ(eval(".top.w cget -time"), period);
        eval("destroy .top.w");
    }
}

// -time 0: each tick waits for the redraw it posted, and comes 1 ms after
// it, so redraws keep pace with ticks, other timers run, and the event
// loop goes idle between frames, where "update" returns.  (A period of 0
// taken as it stands kept a timer always due: tens of thousands of ticks a
// second, no redraw, and an "update" that never returned.)
TEST_F(BadInputAndLifecycle, AZeroPeriodAnimatesWithoutStarvingRedrawsOrUpdate)
{
    static int redraws;
    redraws = 0;
    ticks = 0;
    Kanv_TimerFunc([](Kanv* k) {
        ++ticks;
        Kanv_PostRedisplay(k);
    });
    Kanv_DisplayFunc([](Kanv* k) {
        ++redraws;
        glClear(GL_COLOR_BUFFER_BIT);
        Kanv_SwapBuffers(k);
    });
    eval("kanv .top.w -time 0 -double true -width 64 -height 64; place .top.w -x 0 -y 0");
    eval("set ::fired 0; after 50 {set ::fired 1}");
    EXPECT_TRUE(pump_until([&] { return eval("set ::fired") == "1" && redraws >= 20; }));
    EXPECT_GE(redraws, ticks - 1) << "every tick's redraw ran before the next tick";
    EXPECT_LE(redraws, ticks + 2) << "and the ticks drive the redraws";
    // What "update" does, bounded: serve events until none is ready.
    bool idle = false;
    for (int i = 0; i < 100000 && !idle; ++i) idle = Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0;
    EXPECT_TRUE(idle) << "the event loop goes idle between frames";
    eval("destroy .top.w");
}

TEST_F(BadInputAndLifecycle, CreationAfterTheMainWindowIsGoneIsAnError)
{
    eval("kanv .w");
    eval("destroy .");
    std::string result;
    EXPECT_EQ(eval_code("kanv .x", &result), TCL_ERROR);
    EXPECT_EQ(result, "this isn't a Tk application");
    EXPECT_EQ(eval_code("kanv .x -double true", &result), TCL_ERROR);
    // The package initialised again in the same interpreter gives the same.
    EXPECT_EQ(Kanv_Init(interp), TCL_OK);
    EXPECT_EQ(eval_code("kanv .y", &result), TCL_ERROR);
    EXPECT_EQ(result, "this isn't a Tk application");
}

TEST_F(BadInputAndLifecycle, CgetReadsOneOptionBack)
{
    eval("kanv .top.w -double true -width 123 -ident hello");
    struct Case {
        const char* script;
        int code;
        const char* result;
    };
    const std::vector<Case> cases = {
        {".top.w cget -double", TCL_OK, "1"},
        {".top.w cget -width", TCL_OK, "123"},
        {".top.w cget -ident", TCL_OK, "hello"},
        {".top.w cg -time", TCL_OK, "1"},
        {".top.w cget", TCL_ERROR, "wrong # args: should be \".top.w cget option\""},
        {".top.w cget -width -height", TCL_ERROR, "wrong # args: should be \".top.w cget option\""},
        {".top.w cget -bogus", TCL_ERROR, "unknown option \"-bogus\""},
        {".top.w c -width", TCL_OK, "-width width Width 400 123"},  // "c" still selects configure
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(eval_code(c.script, &result), c.code) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
}

TEST_F(BadInputAndLifecycle, APrivateColormapGoesWithItsWidgetAndItsWindow)
{
    int before = server_colormaps(display, top_xid());
    eval("kanv .top.w -rgba false -privatecmap true; update");
    int colormaps = server_colormaps(display, top_xid());
    ASSERT_GT(colormaps, before);
    kwin::seam::Census census = kwin::seam::LiveObjects();
    for (int i = 0; i < 10; ++i) eval(std::string(".top.w configure -double ") + (i % 2 ? "false" : "true"));
    XSync(display, False);
    EXPECT_EQ(census_change(census), "") << "each rebuild frees the palette it replaces";
    EXPECT_EQ(server_colormaps(display, top_xid()), colormaps) << "and its X colormap";
    for (int i = 0; i < 10; ++i) eval("kanv .top.p" + std::to_string(i) + " -rgba false -privatecmap true");
    eval("destroy .top.w; for {set i 0} {$i < 10} {incr i} {destroy .top.p$i}; update");
    kwin::seam::Census now = kwin::seam::LiveObjects();
    EXPECT_EQ(now.palettes, census_at_setup.palettes) << "every widget's palette went with it";
    EXPECT_EQ(server_colormaps(display, top_xid()), before) << "every widget's X colormaps went with it";
    // The shared default colormap's record stays for the widgets to come.
    eval("kanv .top.s -rgba false; destroy .top.s; kanv .top.s -rgba false; update");
    Kanv* k = record(".top.s");
    ASSERT_NE(k, nullptr);
    EXPECT_NE(kwin::TkWinColormapRecord(display, Kanv_GetColormap(k)), nullptr);
}
