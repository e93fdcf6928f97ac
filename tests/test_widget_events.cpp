// What reaches a realized widget from the server and the event loop,
// against the real Tk, X server and Mesa: exposes coalesced into one idle
// redraw, posted redraws, resizes and the reshape callback, the timer, and
// the idle work a WM_WINDOWPOSCHANGED runs.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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

// A widget's timer pauses and resumes, from C and from Tcl, the widget and
// its callback staying as they are; a tick may stop its own timer.
TEST_F(WidgetEvents, TheTimerStopsAndStartsAgainWithoutTheWidgetGoing)
{
    reset_acting();
    Kanv_TimerFunc(on_timer);
    eval("kanv .top.w -time 2");
    Kanv* k = record(".top.w");
    ASSERT_TRUE(pump_until([] { return timer_ticks >= 3; }));
    auto ticks_while = [&](double seconds) {
        int before = timer_ticks;
        pump_until([] { return false; }, seconds);
        return timer_ticks - before;
    };
    struct Way {
        const char* what;
        std::function<void()> stop, start;
    };
    const std::vector<Way> ways = {
        {"C", [&] { Kanv_StopTimer(k); }, [&] { EXPECT_EQ(Kanv_StartTimer(k), 1); }},
        {"Tcl", [&] { eval(".top.w timer stop"); }, [&] { eval(".top.w timer start"); }},
        {"Tcl, from the tick", [&] { kill_kind = "timer"; kill_script = ".top.w timer stop"; },
         [&] { eval(".top.w t start"); }},
    };
    for (const Way& way : ways) {
        way.stop();
        pump_until([] { return false; }, 0.05);  // a stop from the tick waits for one
        EXPECT_EQ(eval(".top.w timer"), "0") << way.what;
        EXPECT_EQ(ticks_while(0.1), 0) << way.what << ": stopped";
        way.stop();  // stopping a stopped timer changes nothing
        kill_kind.clear();
        way.start();
        way.start();  // nor does starting a running one: still one timer
        EXPECT_EQ(eval(".top.w timer"), "1") << way.what;
        int ticks = ticks_while(0.1);
        EXPECT_GT(ticks, 0) << way.what << ": running again";
        EXPECT_LE(ticks, 51) << way.what << ": one timer, at most one tick per 2 ms";
    }
    // Stopped, the widget goes as usual.
    Kanv_StopTimer(k);
    eval("destroy .top.w");

    // A widget made without a timer callback has no timer to start.
    Kanv_TimerFunc(nullptr);
    eval("kanv .top.p");
    struct Case {
        const char* script;
        int code;
        const char* result;
    };
    const std::vector<Case> cases = {
        {".top.p timer", TCL_OK, "0"},
        {".top.p timer stop", TCL_OK, ""},
        {".top.p timer start", TCL_ERROR,
         "Kanv: .top.p has no timer: a widget gets one when a timer callback is set at its creation"},
        {".top.p timer pause", TCL_ERROR, "bad timer option \"pause\": must be start or stop"},
        {".top.p timer start now", TCL_ERROR, "wrong # args: should be \".top.p timer ?start|stop?\""},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(eval_code(c.script, &result), c.code) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
    EXPECT_EQ(Kanv_StartTimer(record(".top.p")), 0);
}

// With -time 0 a stop drops the tick that waits for a redraw.
TEST_F(WidgetEvents, AStopDropsAZeroPeriodTickWaitingForItsRedraw)
{
    reset_acting();
    Kanv_TimerFunc([](Kanv* k) {
        ++timer_ticks;
        Kanv_PostRedisplay(k);
    });
    eval("kanv .top.w -time 0");
    Kanv* k = record(".top.w");
    ASSERT_TRUE(pump_until([] { return timer_ticks >= 1; }));
    // Timers only, idle work held back: the next tick posts its redraw and
    // then waits for it, with no timer armed.
    for (int i = 0; i < 5000 && !k->redisplay_pending; ++i)
        if (!Tcl_DoOneEvent(TCL_TIMER_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(k->redisplay_pending, 1);
    EXPECT_EQ(k->timer_token, nullptr);
    Kanv_StopTimer(k);
    int at_stop = timer_ticks;
    pump_until([] { return false; }, 0.05);
    EXPECT_EQ(k->redisplay_pending, 0) << "the redraw ran";
    EXPECT_EQ(timer_ticks, at_stop) << "and no tick followed it";
    EXPECT_EQ(Kanv_StartTimer(k), 1);
    EXPECT_TRUE(pump_until([&] { return timer_ticks > at_stop; }));
    eval("destroy .top.w");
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
