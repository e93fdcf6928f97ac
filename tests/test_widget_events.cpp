// What reaches a realized widget from the server and the event loop,
// against the real Tk, X server and Mesa: exposes coalesced into one idle
// redraw, posted redraws, resizes and the reshape callback, the timer, and
// the idle work a WM_WINDOWPOSCHANGED runs.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class WidgetEvents : public WidgetTest {};

}  // namespace

TEST_F(WidgetEvents, ExposesCoalesceIntoOneIdleRedraw)
{
    reset_acting();
    Kanv_DisplayFunc(on_display);
    eval("kanv .top.w -width 100 -height 100; place .top.w -x 0 -y 0");
    pump();
    callback_log.clear();
    Window w = xid(".top.w");
    for (int i = 0; i < 5; ++i) XClearArea(display, w, i, i, 10, 10, True);
    XSync(display, False);
    // Read the events but hold back idle handlers: the redraw waits for idle time.
    while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_EQ(logged("display"), 0) << "not before idle time";
    EXPECT_EQ(record(".top.w")->redisplay_pending, 1);
    pump();
    EXPECT_EQ(logged("display"), 1);

    // Counts above zero and other windows' exposes are ignored.
    callback_log.clear();
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xexpose.type = Expose;
    e.xexpose.display = display;
    e.xexpose.window = w;
    e.xexpose.count = 2;
    kanv_on_event(record(".top.w"), &e);
    e.xexpose.count = 0;
    e.xexpose.window = top_xid();
    kanv_on_event(record(".top.w"), &e);
    pump();
    EXPECT_EQ(logged("display"), 0);
}

TEST_F(WidgetEvents, PostsFromTheDisplayCallbackAreDroppedAndRenderCancelsAQueuedRedraw)
{
    reset_acting();
    static int posts_left;
    posts_left = 3;
    Kanv_DisplayFunc([](Kanv* k) {
        callback_log.push_back("display");
        if (posts_left-- > 0) Kanv_PostRedisplay(k);
    });
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    pump();
    callback_log.clear();
    Kanv_PostRedisplay(k);
    pump();
    EXPECT_EQ(logged("display"), 1) << "the post from inside an idle redraw is dropped";

    posts_left = 0;
    callback_log.clear();
    Kanv_PostRedisplay(k);
    eval(".top.w render");
    EXPECT_EQ(k->redisplay_pending, 0);
    pump();
    EXPECT_EQ(logged("display"), 1) << "the queued redraw does not run after render";

    Kanv_WidgetDisplayFunc(k, nullptr);
    Kanv_PostRedisplay(k);
    pump();
    EXPECT_EQ(k->redisplay_pending, 0) << "without a display callback a redraw only clears the flag";
}

TEST_F(WidgetEvents, ResizeCallsReshapeOnceWithTheNewSize)
{
    install_logging_defaults();
    eval("kanv .top.w -width 100 -height 80; place .top.w -x 0 -y 0");
    pump();
    callback_log.clear();
    eval("place .top.w -x 0 -y 0 -width 150 -height 120");
    ASSERT_TRUE(pump_until([&] { return logged("reshape 150x120") == 1; }));
    pump();
    int reshapes = 0;
    for (const std::string& e : callback_log) reshapes += e.rfind("reshape", 0) == 0;
    EXPECT_EQ(reshapes, 1) << "once; the grown area's expose may add a display";
    // The options keep the size asked for; the record has the window's.
    EXPECT_EQ(eval(".top.w configure -width"), "-width width Width 400 100");
    EXPECT_EQ(eval(".top.w configure -height"), "-height height Height 400 80");
    Kanv* k = record(".top.w");
    EXPECT_EQ(Kanv_Width(k), 150);
    EXPECT_EQ(Kanv_Height(k), 120);
    XWindowAttributes atts;
    XGetWindowAttributes(display, xid(".top.w"), &atts);
    EXPECT_EQ(atts.width, 150);
    EXPECT_EQ(atts.height, 120);
    // Configuring an unrelated option requests the size asked for again.
    eval(".top.w configure -ident x");
    EXPECT_EQ(Tk_ReqWidth(window(".top.w")), 100);
    // A granted size equal to the one held calls nothing.
    callback_log.clear();
    eval("place .top.w -x 10 -y 10 -width 150 -height 120");
    pump();
    EXPECT_EQ(logged("reshape 150x120"), 0);
}

TEST_F(WidgetEvents, ResizeWithoutReshapeSetsTheViewport)
{
    eval("kanv .top.w -width 100 -height 80; place .top.w -x 0 -y 0");
    pump();
    eval("place .top.w -x 0 -y 0 -width 130 -height 70");
    Kanv* k = record(".top.w");
    ASSERT_TRUE(pump_until([&] { return k->width == 130 && k->height == 70; }));
    Kanv_MakeContextCurrent(k);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 130);
    EXPECT_EQ(viewport[3], 70);
}

// -width and -height only ask the geometry manager; whatever then sizes the
// window (the request granted, a fill, grid weights, place, the top-level's
// geometry, Tk's 1-pixel floor for a size of 0), the record, the reshape
// callback or the default viewport, and the X window agree on the size.
TEST_F(WidgetEvents, EveryChangeOfTheWindowsSizeReachesReshapeOrTheViewport)
{
    struct Step {
        const char* script;
        int width, height;  // the window's size after it
    };
    struct Case {
        const char* manager;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"pack .g.k", {{".g.k configure -width 100", 100, 40}, {".g.k configure -height 70", 100, 70}}},
        {"pack .g.k -fill both -expand 1",
         {{".g.k configure -width 1000 -height 1000", 300, 200}, {"wm geometry .g 260x180", 260, 180}}},
        {"grid .g.k -sticky nsew; grid rowconfigure .g 0 -weight 1; grid columnconfigure .g 0 -weight 1",
         {{".g.k configure -width 120", 300, 200}, {"wm geometry .g 250x150", 250, 150}}},
        {"place .g.k -x 0 -y 0", {{".g.k configure -width 90", 90, 40}, {"place .g.k -width 150 -height 120", 150, 120},
                                 {".g.k configure -width 10", 150, 120}}},
        {"pack .g.k", {{".g.k configure -width 0 -height 0", 1, 1}, {".g.k configure -width 64", 64, 1}}},
    };
    install_logging_defaults();
    for (bool with_reshape : {true, false}) {
        for (const Case& c : cases) {
            eval("toplevel .g; wm geometry .g 300x200+0+0; kanv .g.k -width 50 -height 40");
            Kanv* k = record(".g.k");
            if (!with_reshape) Kanv_WidgetReshapeFunc(k, nullptr);
            eval(std::string(c.manager) + "; update");
            for (const Step& step : c.steps) {
                std::string what = std::string(c.manager) + " / " + step.script + (with_reshape ? "" : " (no reshape)");
                bool changes = Tk_Width(window(".g.k")) != step.width || Tk_Height(window(".g.k")) != step.height;
                callback_log.clear();
                eval(std::string(step.script) + "; update");
                pump();
                EXPECT_EQ(Kanv_Width(k), step.width) << what;
                EXPECT_EQ(Kanv_Height(k), step.height) << what;
                EXPECT_EQ(Tk_Width(window(".g.k")), step.width) << what;
                EXPECT_EQ(Tk_Height(window(".g.k")), step.height) << what;
                XWindowAttributes atts;
                ASSERT_TRUE(XGetWindowAttributes(display, xid(".g.k"), &atts)) << what;
                EXPECT_EQ(atts.width, step.width) << what;
                EXPECT_EQ(atts.height, step.height) << what;
                std::string size = std::to_string(step.width) + "x" + std::to_string(step.height);
                if (with_reshape) {
                    EXPECT_EQ(logged("reshape " + size), changes ? 1 : 0) << what;
                } else {
                    Kanv_MakeContextCurrent(k);
                    GLint viewport[4] = {0, 0, 0, 0};
                    glGetIntegerv(GL_VIEWPORT, viewport);
                    EXPECT_EQ(std::to_string(viewport[2]) + "x" + std::to_string(viewport[3]), size) << what;
                }
            }
            eval("destroy .g");
        }
    }
    // The options report what was asked, not what was given.
    eval("toplevel .g; wm geometry .g 300x200+0+0; kanv .g.k -width 50 -height 40; pack .g.k -fill both -expand 1");
    eval(".g.k configure -width 20000 -height 0; update");
    EXPECT_EQ(eval(".g.k cget -width") + " " + eval(".g.k cget -height"), "20000 0");
    EXPECT_EQ(Kanv_Width(record(".g.k")), 300);
    eval("destroy .g");
}

TEST_F(WidgetEvents, TimerTicksAndANewPeriodAppliesFromTheNextTick)
{
    reset_acting();
    Kanv_TimerFunc(on_timer);
    eval("kanv .top.w -time 2");
    ASSERT_TRUE(pump_until([&] { return timer_ticks >= 5; }));
    eval(".top.w configure -time 600000");
    int at_change = timer_ticks;
    // The tick armed with the old period still comes; none after it.
    ASSERT_TRUE(pump_until([&] { return timer_ticks == at_change + 1; }));
    pump_until([] { return false; }, 0.2);
    EXPECT_EQ(timer_ticks, at_change + 1);
    eval(".top.w configure -time 1");
    // Still waiting for the long period: a new -time waits for the next re-arm.
    pump_until([] { return false; }, 0.1);
    EXPECT_EQ(timer_ticks, at_change + 1);
}

TEST_F(WidgetEvents, WindowPosChangedRunsPendingIdleWork)
{
    reset_acting();
    Kanv_DisplayFunc(on_display);
    eval("kanv .top.w");
    pump();
    callback_log.clear();
    Kanv* k = record(".top.w");
    Kanv_PostRedisplay(k);
    // Tcl services events from inside a message only in a loop that asks it
    // to (Tcl_SetServiceMode), as a modal move or resize loop does.
    int mode = Tcl_SetServiceMode(TCL_SERVICE_ALL);
    kanv_window_proc(k->hwnd, kwin::WM_WINDOWPOSCHANGED, 0, 0);
    Tcl_SetServiceMode(mode);
    EXPECT_EQ(logged("display"), 1);
}
