// What reaches a realized widget from the server and the event loop,
// against the real Tk, X server and Mesa: exposes coalesced into one idle
// redraw, posted redraws, resizes and the reshape callback, the timer, and
// the idle work a WM_WINDOWPOSCHANGED runs.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>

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
    EXPECT_EQ(eval(".top.w configure -width"), "-width width Width 400 150");
    EXPECT_EQ(eval(".top.w configure -height"), "-height height Height 400 120");
    XWindowAttributes atts;
    XGetWindowAttributes(display, xid(".top.w"), &atts);
    EXPECT_EQ(atts.width, 150);
    EXPECT_EQ(atts.height, 120);
    // Configuring an unrelated option requests the current size again.
    eval(".top.w configure -ident x");
    EXPECT_EQ(Tk_ReqWidth(window(".top.w")), 150);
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
