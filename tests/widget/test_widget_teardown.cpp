// How a widget ends, against the real Tk, X server and Mesa: destroyed,
// renamed away, with its top-level or its interpreter, from inside each of
// its callbacks; what the destroy callback sees, what the widget releases,
// and that nothing runs or reaches the server after the end.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "support/census.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class WidgetTeardown : public WidgetTest {};

// A user subcommand that destroys its own widget.
int self_destroying(Kanv* k, int argc, const char* argv[])
{
    std::string script = std::string("destroy ") + argv[0];
    Tcl_Eval(Kanv_GetInterp(k), script.c_str());
    // The record is still allocated while the widget command runs.
    Kanv_SetUserData(k, nullptr);
    return TCL_OK;
}

}  // namespace

TEST_F(WidgetTeardown, DestroyBeforeTheFirstTickCancelsTheTimer)
{
    reset_acting();
    Kanv_TimerFunc(on_timer);
    eval("kanv .top.w -time 50; destroy .top.w");
    pump_until([] { return false; }, 0.2);
    EXPECT_EQ(timer_ticks, 0);
}

TEST_F(WidgetTeardown, DestroyCallbackSeesReleasedOptionsAndItsContext)
{
    reset_acting();
    Kanv_DestroyFunc(on_destroy);
    // The share options name a widget, which must exist.
    eval("kanv .top.a -width 10 -height 10");
    eval("kanv .top.w -ident name -sharelist .top.a -sharecontext .top.a; pack .top.w");
    pump();
    kwin::seam::Census before = kwin::seam::LiveObjects();
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(destroy_seen.calls, 1);
    EXPECT_TRUE(destroy_seen.strings_null);
    EXPECT_TRUE(destroy_seen.tkwin_null);
    EXPECT_TRUE(destroy_seen.context_current) << "the widget's context is current in the destroy callback";
    EXPECT_TRUE(destroy_seen.display_kept);
    EXPECT_TRUE(destroy_seen.screen_null);
    EXPECT_TRUE(destroy_seen.screen_number_none);
    EXPECT_TRUE(destroy_seen.colormap_none);
    EXPECT_EQ(destroy_seen.ident, "");
    EXPECT_EQ(census_change(before), "windows -1, dcs -1, contexts -1") << "the context is deleted once";
    EXPECT_EQ(kwin::wglGetCurrentContext(), nullptr);
}

// Every way a widget ends, crossed with every callback that can end it.
TEST_F(WidgetTeardown, EveryTeardownPathFromEveryCallback)
{
    const std::vector<std::string> paths = {"destroy .top.w", "rename .top.w {}", "destroy .top"};
    const std::vector<std::string> kinds = {"none", "create", "reshape", "display", "render", "timer", "subcommand"};
    Kanv_AddSubcommand("selfdestroy", self_destroying);
    for (const std::string& path : paths) {
        for (const std::string& kind : kinds) {
            if (kind == "subcommand" && path != "destroy .top.w") continue;
            std::string what = path + " from " + kind;
            reset_acting();
            callback_log.clear();
            install_acting_defaults(kind == "timer");
            eval("if {![winfo exists .top]} {toplevel .top; wm geometry .top 300x300+0+0}");
            kill_script = path;
            kill_kind = kind == "render" ? "display" : kind;
            if (kind == "none" || kind == "subcommand") kill_kind.clear();
            kwin::seam::Census before = kwin::seam::LiveObjects();
            std::string result;
            int code = eval_code("kanv .top.w -time 1; place .top.w -x 0 -y 0", &result);
            if (kind == "create" || kind == "reshape") {
                EXPECT_EQ(code, TCL_ERROR) << what << ": place finds no window";
            } else {
                EXPECT_EQ(code, TCL_OK) << what << ": " << result;
            }
            if (kind == "display") {
                pump();
                if (Kanv* k = record(".top.w")) Kanv_PostRedisplay(k);
                pump();
            } else if (kind == "render") {
                eval_code(".top.w render", &result);
            } else if (kind == "timer") {
                pump_until([] { return timer_ticks > 0; });
            } else if (kind == "subcommand") {
                EXPECT_EQ(eval_code(".top.w selfdestroy", &result), TCL_OK) << what;
            } else if (kind == "none") {
                pump();
                eval_code(path, &result);
            }
            pump();
            EXPECT_EQ(eval("winfo exists .top.w"), "0") << what;
            EXPECT_EQ(eval("info commands .top.w"), "") << what;
            EXPECT_EQ(destroy_seen.calls, 1) << what;
            EXPECT_EQ(kanv_widget_list, nullptr) << what;
            // Nothing calls back after the end.
            std::size_t entries = callback_log.size();
            int ticks = timer_ticks;
            pump_until([] { return false; }, 0.02);
            EXPECT_EQ(callback_log.size(), entries) << what;
            EXPECT_EQ(timer_ticks, ticks) << what;
            ASSERT_EQ(callback_log.back(), "destroy") << what;
            EXPECT_EQ(census_change(before), "") << what;
        }
    }
}

TEST_F(WidgetTeardown, DrawingAfterTheWidgetEndedItselfIsHarmless)
{
    // A display callback run by "render" ends its widget, then goes on
    // drawing and showing; the destroy callback, deferred until the widget
    // command returns, draws too.  Nothing may reach Tk's error handler.
    for (const char* options : {"", "-double true"}) {
        reset_acting();
        static int destroy_drew;
        destroy_drew = 0;
        eval(std::string("kanv .top.w ") + options + "; pack .top.w");
        pump();
        Kanv* k = record(".top.w");
        Kanv_WidgetDisplayFunc(k, [](Kanv* k) {
            Tcl_Eval(Kanv_GetInterp(k), "destroy .top.w");
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            Kanv_SwapBuffers(k);
            glFlush();
            glFinish();
        });
        Kanv_WidgetDestroyFunc(k, [](Kanv*) {
            ++destroy_drew;
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
        });
        eval(".top.w render");
        XSync(display, False);
        pump();
        EXPECT_EQ(destroy_drew, 1) << options;
        EXPECT_EQ(eval("winfo exists .top.w"), "0");
        EXPECT_EQ(take_x_errors(), "") << options;
    }
}

TEST_F(WidgetTeardown, APostFromTheDestroyCallbackSchedulesNothing)
{
    reset_acting();
    static int displays_after;
    displays_after = 0;
    Kanv_DisplayFunc([](Kanv*) { ++displays_after; });
    Kanv_DestroyFunc([](Kanv* k) { Kanv_PostRedisplay(k); });
    eval("kanv .top.w; pack .top.w");
    pump();
    displays_after = 0;
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(displays_after, 0);
}

TEST_F(WidgetTeardown, InterpreterDeletionEndsItsWidgets)
{
    reset_acting();
    install_acting_defaults(true);
    kwin::seam::Census before = kwin::seam::LiveObjects();
    eval("kanv .top.a; kanv .top.b -double true; pack .top.a .top.b");
    pump_until([] { return timer_ticks > 2; });
    Tcl_DeleteInterp(interp);
    interp = nullptr;
    Tcl_Interp* fresh = Tcl_CreateInterp();
    pump_until([] { return false; }, 0.02);
    EXPECT_EQ(destroy_seen.calls, 2);
    EXPECT_EQ(kanv_widget_list, nullptr);
    EXPECT_EQ(census_change(before), "");
    Tcl_DeleteInterp(fresh);
}

TEST_F(WidgetTeardown, ManyCreateDestroyCyclesLeaveNothingAlive)
{
    install_logging_defaults();
    for (int i = 0; i < 200; ++i) {
        eval(i % 2 ? "kanv .top.w -double true -depth true; pack .top.w" : "kanv .top.w -width 50 -height 40");
        if (i % 50 == 0) pump();
        eval("destroy .top.w");
    }
    pump();
    EXPECT_EQ(census_change(census_at_setup), "");
    EXPECT_EQ(logged("create"), 200);
    EXPECT_EQ(logged("destroy"), 200);
    EXPECT_EQ(kanv_widget_list, nullptr);
}

// The destroy callback of a widget whose path command is deleted runs before
// the widget's Tk window goes, and may destroy that window itself, or its
// parent, and build new windows where the freed ones were (their memory
// reused).  The window the deletion goes on to destroy must be the widget's,
// if it still exists, and never another.
TEST_F(WidgetTeardown, ADestroyCallbackThatEndsTheWindowsUnderARenamedWidget)
{
    const std::string rebuilt = "toplevel .top; frame .top.a; frame .top.b; frame .top.c; frame .top.d";
    const std::vector<std::string> callbacks = {
        "destroy .top.w",
        "destroy .top",
        "destroy .top; " + rebuilt,
        "destroy .top.w; frame .top.a; frame .top.b; frame .top.c; frame .top.d",
    };
    static std::string script;
    for (const std::string& callback : callbacks) {
        // From the widget's own destroy callback, and from a child widget's,
        // run while the renamed parent destroys its children.
        for (bool child : {false, true}) {
            std::string what = callback + (child ? " (from a child widget)" : "");
            script = callback;
            reset_acting();
            eval("if {![winfo exists .top]} {toplevel .top; wm geometry .top 300x300+0+0}");
            eval("kanv .top.w; pack .top.w");
            if (child) eval("kanv .top.w.c -width 20 -height 20; place .top.w.c -x 0 -y 0");
            Kanv_WidgetDestroyFunc(record(child ? ".top.w.c" : ".top.w"),
                                   [](Kanv* k) { Tcl_Eval(Kanv_GetInterp(k), script.c_str()); });
            pump();
            std::string result;
            EXPECT_EQ(eval_code("rename .top.w {}", &result), TCL_OK) << what << ": " << result;
            pump();
            EXPECT_EQ(eval("winfo exists .top.w"), "0") << what;
            EXPECT_EQ(eval("info commands .top.w*"), "") << what;
            bool built = callback.find("frame .top.a") != std::string::npos;
            EXPECT_EQ(eval("lmap w {.top.a .top.b .top.c .top.d} {winfo exists $w}"), built ? "1 1 1 1" : "0 0 0 0")
                << what << ": the windows the callback made are all there";
            EXPECT_EQ(kanv_widget_list, nullptr) << what;
            EXPECT_EQ(take_x_errors(), "") << what;
            eval("destroy .top");
        }
    }
}
