// The widget's life after creation: the widget command, exposes and resizes
// from the real server, idle redisplay, the timer, every way a widget ends,
// and the programming interface.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/census.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class Life : public WidgetTest {};

// Callbacks that log their kind and, when their kind is the one chosen,
// evaluate a script (to end their own widget, say).
std::string kill_kind;
// Script that `act` runs in the widget's own interpreter. The teardown tests put the command that
// ends the widget here.
std::string kill_script;
int timer_ticks = 0;

// The kind is logged before the script runs, so the log keeps the order of events: a teardown
// started by the script adds its own entries after this one.
void act(Kanv* k, const std::string& kind)
{
    callback_log.push_back(kind);
    if (kind == kill_kind) {
        // Cleared before the script runs, so the script fires once. A callback of the same kind
        // that arrives during or after the teardown only logs.
        kill_kind.clear();
        Tcl_Eval(Kanv_GetInterp(k), kill_script.c_str());
    }
}
void on_create(Kanv* k) { act(k, "create"); }
void on_display(Kanv* k) { act(k, "display"); }
void on_reshape(Kanv* k) { act(k, "reshape"); }
void on_timer(Kanv* k)
{
    ++timer_ticks;
    act(k, "timer");
}

// What the destroy callback saw. The values are copied out while the record can still be read,
// because the test checks them only after the widget is gone.
struct DestroySeen {
    int calls = 0;
    bool strings_null = false;
    bool tkwin_null = false;
    bool context_current = false;
    bool display_kept = false;
    bool screen_null = false;
    bool screen_number_none = false;
    bool colormap_none = false;
    std::string ident;
};
DestroySeen destroy_seen;

void on_destroy(Kanv* k)
{
    ++destroy_seen.calls;
    // Reads the fields directly, so null here means the option strings were already released when
    // the callback ran.
    destroy_seen.strings_null = k->ident == nullptr && k->share_list == nullptr && k->share_context == nullptr;
    destroy_seen.tkwin_null = Kanv_GetTkWindow(k) == nullptr;
    // The null check matters: with no current context, `wglGetCurrentContext` returns null, which
    // would equal a null `hglrc` and pass by accident.
    destroy_seen.context_current = k->hglrc != nullptr && kwin::wglGetCurrentContext() == k->hglrc;
    destroy_seen.display_kept = Kanv_GetDisplay(k) == k->display && k->display != nullptr;
    destroy_seen.screen_null = Kanv_GetScreen(k) == nullptr;
    destroy_seen.screen_number_none = Kanv_GetScreenNumber(k) == -1;
    destroy_seen.colormap_none = Kanv_GetColormap(k) == None;
    // The `ident` field is expected to be null by now, and a `std::string` cannot be built from a
    // null pointer, so this line relies on the accessor giving an empty string instead.
    destroy_seen.ident = Kanv_Ident(k);
    callback_log.push_back("destroy");
}

// These are defaults, which a widget picks up when it is created, so this must run before the
// `kanv` command. The destroy callback only records and logs; it does not go through `act` and so
// never runs the script.
void install_acting_defaults(bool with_timer)
{
    Kanv_CreateFunc(on_create);
    Kanv_DisplayFunc(on_display);
    Kanv_ReshapeFunc(on_reshape);
    Kanv_DestroyFunc(on_destroy);
    // Null takes out any timer callback installed earlier, so ticks cannot mix with the other
    // kinds under test.
    Kanv_TimerFunc(with_timer ? on_timer : nullptr);
}

// Leaves `callback_log` alone. A test that counts entries from a certain point clears the log
// itself.
void reset_acting()
{
    kill_kind.clear();
    kill_script.clear();
    timer_ticks = 0;
    destroy_seen = DestroySeen{};
}

int user_calls = 0;
int spin(Kanv* k, int argc, const char* argv[])
{
    ++user_calls;
    // `argv[0]` is the widget command and `argv[1]` the subcommand, so `.top.w spin fast` has argc
    // 3 and answers "fast", while `.top.w spin` has argc 2 and answers "spun". TCL_VOLATILE makes
    // Tcl copy the string, since the argument belongs to the caller.
    Tcl_SetResult(Kanv_GetInterp(k), const_cast<char*>(argc >= 3 ? argv[2] : "spun"), TCL_VOLATILE);
    return TCL_OK;
}
int re(Kanv*, int, const char**)
{
    ++user_calls;
    return TCL_OK;
}
int failing(Kanv* k, int, const char**)
{
    // A literal outlives the interpreter, so TCL_STATIC lets Tcl keep the pointer without copying.
    Tcl_SetResult(Kanv_GetInterp(k), const_cast<char*>("it failed"), TCL_STATIC);
    return TCL_ERROR;
}
// Ends the widget from inside its own command. `argv[0]` holds the path name, so the same
// procedure works for whichever widget it is called on.
int self_destroying(Kanv* k, int argc, const char* argv[])
{
    std::string script = std::string("destroy ") + argv[0];
    Tcl_Eval(Kanv_GetInterp(k), script.c_str());
    // The record is still allocated while the widget command runs.
    Kanv_SetUserData(k, nullptr);
    return TCL_OK;
}

}  // namespace

TEST_F(Life, SubcommandMatching)
{
    reset_acting();
    Kanv_DisplayFunc(on_display);
    Kanv_AddSubcommand("re", re);
    Kanv_AddSubcommand("spin", spin);
    eval("kanv .top.w");
    struct Case {
        const char* command;
        int code;
        const char* result;  // null: not checked
        int displays, user;
    };
    // The built-in names accept prefixes (`c`, `conf`, `r`), but a longer word such as
    // `configures` fails. User-defined names must match in full: `spin` works and `spi` does not.
    // `s` and `m` succeed with an empty result and reach neither the display callback nor `spin`.
    const std::vector<Case> cases = {
        {".top.w c -width", TCL_OK, "-width width Width 400 400", 0, 0},
        {".top.w conf -width", TCL_OK, "-width width Width 400 400", 0, 0},
        {".top.w configure -width", TCL_OK, "-width width Width 400 400", 0, 0},
        {".top.w r", TCL_OK, "", 1, 0},
        {".top.w re", TCL_OK, "", 1, 0},  // "re" selects render: the user's "re" is never reached
        {".top.w render extra args", TCL_OK, "", 1, 0},
        {".top.w s", TCL_OK, "", 0, 0},
        {".top.w m", TCL_OK, "", 0, 0},
        {".top.w spin", TCL_OK, "spun", 0, 1},
        {".top.w spin fast", TCL_OK, "fast", 0, 1},
        {".top.w spi", TCL_ERROR, nullptr, 0, 0},
        {".top.w configures", TCL_ERROR, nullptr, 0, 0},
        {".top.w {}", TCL_ERROR, nullptr, 0, 0},
        {".top.w", TCL_ERROR, "wrong # args: should be \".top.w ?options?\"", 0, 0},
        {".top.w configure -ext", TCL_ERROR, "unknown option \"-ext\"", 0, 0},
    };
    for (const Case& c : cases) {
        // Log and counter restart for each case because all cases share one widget. The loop does
        // not pump, so the counts cover what the command itself ran.
        callback_log.clear();
        user_calls = 0;
        std::string result;
        EXPECT_EQ(eval_code(c.command, &result), c.code) << c.command;
        if (c.result != nullptr) {
            EXPECT_EQ(result, c.result) << c.command;
        }
        EXPECT_EQ(logged("display"), c.displays) << c.command;
        EXPECT_EQ(user_calls, c.user) << c.command;
    }
}

// With no subcommand registered the message must stop right after its heading line, so the first
// check depends on an empty table.
TEST_F(Life, UnknownSubcommandListsTheUserDefinedOnes)
{
    eval("kanv .top.w");
    std::string result;
    EXPECT_EQ(eval_code(".top.w foo", &result), TCL_ERROR);
    EXPECT_EQ(result, "Kanv: Unknown option: foo\nTry: configure or render\nor one of the user-defined commands:\n");
    Kanv_AddSubcommand("spin", spin);
    Kanv_AddSubcommand("zoom", spin);
    EXPECT_EQ(eval_code(".top.w foo", &result), TCL_ERROR);
    std::string listed;
    Tcl_HashSearch search;
    // A Tcl hash table promises no order, so the expected list is built by walking the same table
    // the message is compared against. The two `find` checks below then prove that both names were
    // really in it.
    for (Tcl_HashEntry* e = Tcl_FirstHashEntry(&kanv_subcommands, &search); e; e = Tcl_NextHashEntry(&search))
        listed += std::string("  ") + static_cast<const char*>(Tcl_GetHashKey(&kanv_subcommands, e)) + "\n";
    EXPECT_EQ(result, "Kanv: Unknown option: foo\nTry: configure or render\nor one of the user-defined commands:\n" +
                          listed);
    EXPECT_NE(listed.find("  spin\n"), std::string::npos);
    EXPECT_NE(listed.find("  zoom\n"), std::string::npos);
}

TEST_F(Life, UserSubcommandsReplaceFailAndAreForgottenByInit)
{
    eval("kanv .top.w");
    Kanv_AddSubcommand("spin", failing);
    Kanv_AddSubcommand("spin", spin);
    // Adding a name again replaces its procedure instead of making a second entry, so two calls
    // leave a count of 1.
    EXPECT_EQ(kanv_subcommands.numEntries, 1);
    EXPECT_EQ(eval(".top.w spin"), "spun") << "the second procedure";
    Kanv_AddSubcommand("bad", failing);
    std::string result;
    EXPECT_EQ(eval_code(".top.w bad", &result), TCL_ERROR);
    EXPECT_EQ(result, "it failed");
    // Runs on the same interpreter with the widget still alive, which shows that an existing
    // widget loses the subcommands too.
    ASSERT_EQ(Kanv_Init(interp), TCL_OK);
    EXPECT_EQ(eval_code(".top.w spin", &result), TCL_ERROR) << "forgotten by a later Kanv_Init";
}

TEST_F(Life, ConfigureExtensionsIsTheCurrentContextsString)
{
    eval("kanv .top.w");
    std::string extensions = eval(".top.w configure -extensions");
    // `glGetString` answers for whichever context is current, so this comparison relies on the
    // widget's context being current at this point.
    EXPECT_EQ(extensions, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    EXPECT_NE(extensions.find("GL_"), std::string::npos);
}

TEST_F(Life, ExposesCoalesceIntoOneIdleRedraw)
{
    reset_acting();
    Kanv_DisplayFunc(on_display);
    eval("kanv .top.w -width 100 -height 100; place .top.w -x 0 -y 0");
    pump();
    callback_log.clear();
    Window w = xid(".top.w");
    // The last argument asks the server to send an Expose for each cleared area. The XSync after
    // the loop waits until all five requests are processed, so their events have arrived before
    // the test reads them.
    for (int i = 0; i < 5; ++i) XClearArea(display, w, i, i, 10, 10, True);
    XSync(display, False);
    // Read the events but hold back idle handlers: the redraw waits for idle time.
    while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_EQ(logged("display"), 0) << "not before idle time";
    // Five exposes leave one pending flag, and that flag is what folds them into a single redraw.
    EXPECT_EQ(record(".top.w")->redisplay_pending, 1);
    pump();
    EXPECT_EQ(logged("display"), 1);

    // Counts above zero and other windows' exposes are ignored.
    callback_log.clear();
    // A hand-made event passed straight to the handler gives exact control over the fields. In X,
    // a nonzero count means more exposes of the same series follow, so only the one with count 0
    // should ask for a redraw.
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xexpose.type = Expose;
    e.xexpose.display = display;
    e.xexpose.window = w;
    e.xexpose.count = 2;
    kanv_on_event(record(".top.w"), &e);
    e.xexpose.count = 0;
    // The count is now acceptable but the window is the toplevel's, so this event tests the window
    // check alone.
    e.xexpose.window = top_xid();
    kanv_on_event(record(".top.w"), &e);
    pump();
    EXPECT_EQ(logged("display"), 0);
}

TEST_F(Life, PostsFromTheDisplayCallbackAreDroppedAndRenderCancelsAQueuedRedraw)
{
    reset_acting();
    // Static because the callback is a plain function pointer: a lambda can become one only if it
    // captures nothing, and it can still use a static local.
    static int posts_left;
    // Three leaves posts over after any redraw caused by creation, so the callback still posts
    // during the measured one. It also puts a limit on the reposts: if they were honoured, the
    // pump would end instead of redrawing for ever.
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

    // From here the callback posts nothing, so the one display counted below can come only from
    // `render` or from the queued redraw. Two would mean the queued one survived.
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

TEST_F(Life, ResizeCallsReshapeOnceWithTheNewSize)
{
    install_logging_defaults();
    eval("kanv .top.w -width 100 -height 80; place .top.w -x 0 -y 0");
    pump();
    callback_log.clear();
    eval("place .top.w -x 0 -y 0 -width 150 -height 120");
    // Waits for the reshape first, because the resize comes back from the server in its own time.
    // The further pump then gives any surplus reshape the chance to show up in the log.
    ASSERT_TRUE(pump_until([&] { return logged("reshape 150x120") == 1; }));
    pump();
    int reshapes = 0;
    // `rfind` with position 0 tests for a prefix, so reshapes of any size are counted. A stop at
    // some size between 100x80 and 150x120 would make the count 2.
    for (const std::string& e : callback_log) reshapes += e.rfind("reshape", 0) == 0;
    EXPECT_EQ(reshapes, 1) << "once; the grown area's expose may add a display";
    // The last two words are the default and the current value: 400 stays, and 150 is the size the
    // window was given, not the 100 it was created with.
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
    // Only the position changes, from 0,0 to 10,10, so the window does get a geometry change but
    // with the same width and height.
    eval("place .top.w -x 10 -y 10 -width 150 -height 120");
    pump();
    EXPECT_EQ(logged("reshape 150x120"), 0);
}

TEST_F(Life, ResizeWithoutReshapeSetsTheViewport)
{
    eval("kanv .top.w -width 100 -height 80; place .top.w -x 0 -y 0");
    pump();
    eval("place .top.w -x 0 -y 0 -width 130 -height 70");
    Kanv* k = record(".top.w");
    ASSERT_TRUE(pump_until([&] { return k->width == 130 && k->height == 70; }));
    // `glGetIntegerv` reads the current context, so the widget's own must be made current before
    // its viewport is queried. Elements 2 and 3 of the viewport are its width and height.
    Kanv_MakeContextCurrent(k);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 130);
    EXPECT_EQ(viewport[3], 70);
}

TEST_F(Life, TimerTicksAndANewPeriodAppliesFromTheNextTick)
{
    reset_acting();
    Kanv_TimerFunc(on_timer);
    eval("kanv .top.w -time 2");
    // Several ticks show that the timer re-arms itself, and not just that it fires once.
    ASSERT_TRUE(pump_until([&] { return timer_ticks >= 5; }));
    eval(".top.w configure -time 600000");
    // Read before the event loop runs again, so the tick already armed with period 2 is not yet
    // counted. That tick brings the total to `at_change + 1`, and its re-arm is the first to use
    // 600000.
    int at_change = timer_ticks;
    // The tick armed with the old period still comes; none after it.
    ASSERT_TRUE(pump_until([&] { return timer_ticks == at_change + 1; }));
    // A condition that never holds keeps the event loop running for the whole time limit, which is
    // how these tests show that nothing more happens.
    pump_until([] { return false; }, 0.2);
    EXPECT_EQ(timer_ticks, at_change + 1);
    eval(".top.w configure -time 1");
    // Still waiting for the long period: a new -time waits for the next re-arm.
    pump_until([] { return false; }, 0.1);
    EXPECT_EQ(timer_ticks, at_change + 1);
}

TEST_F(Life, DestroyBeforeTheFirstTickCancelsTheTimer)
{
    reset_acting();
    Kanv_TimerFunc(on_timer);
    // Creation and destruction share one script, so the event loop gets no turn between them and
    // the timer is still armed when the widget goes.
    eval("kanv .top.w -time 50; destroy .top.w");
    pump_until([] { return false; }, 0.2);
    EXPECT_EQ(timer_ticks, 0);
}

TEST_F(Life, DestroyCallbackSeesReleasedOptionsAndItsContext)
{
    reset_acting();
    Kanv_DestroyFunc(on_destroy);
    // All three strings are set, so finding them null in the callback proves they were released
    // and not merely never filled in.
    eval("kanv .top.w -ident name -sharelist a -sharecontext b; pack .top.w");
    pump();
    // Taken while the widget is alive, so its destruction must show as minus one of each object. A
    // count of minus two contexts would mean one was deleted that belonged to something else.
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
TEST_F(Life, EveryTeardownPathFromEveryCallback)
{
    // The three ends are destroying the window, deleting its command and destroying its parent.
    // With seven starting points each, less the two subcommand pairs skipped below, the loops run
    // 19 combinations.
    const std::vector<std::string> paths = {"destroy .top.w", "rename .top.w {}", "destroy .top"};
    const std::vector<std::string> kinds = {"none", "create", "reshape", "display", "render", "timer", "subcommand"};
    Kanv_AddSubcommand("selfdestroy", self_destroying);
    for (const std::string& path : paths) {
        for (const std::string& kind : kinds) {
            // `self_destroying` builds its own `destroy` script and ignores `kill_script`, so it
            // can stand for one path only.
            if (kind == "subcommand" && path != "destroy .top.w") continue;
            std::string what = path + " from " + kind;
            reset_acting();
            callback_log.clear();
            install_acting_defaults(kind == "timer");
            // The third path takes the toplevel away with the widget, so it is built again
            // whenever it is missing.
            eval("if {![winfo exists .top]} {toplevel .top; wm geometry .top 300x300+0+0}");
            kill_script = path;
            // A render reaches the same display callback as an idle redraw, but from inside the
            // widget command. The kind to wait for is therefore "display", and only the trigger
            // below differs.
            kill_kind = kind == "render" ? "display" : kind;
            if (kind == "none" || kind == "subcommand") kill_kind.clear();
            // Counted after the toplevel exists and before the widget does, so an unchanged census
            // at the end means the widget gave back everything it took.
            kwin::seam::Census before = kwin::seam::LiveObjects();
            std::string result;
            int code = eval_code("kanv .top.w -time 1; place .top.w -x 0 -y 0", &result);
            // These two callbacks run inside the `kanv` command itself, so the widget is already
            // gone when `place` runs in the same script.
            if (kind == "create" || kind == "reshape") {
                EXPECT_EQ(code, TCL_ERROR) << what << ": place finds no window";
            } else {
                EXPECT_EQ(code, TCL_OK) << what << ": " << result;
            }
            if (kind == "display") {
                pump();
                // The first pump may already have run the display callback and ended the widget,
                // so the record is looked up afresh and a redraw is posted only if it is still
                // there.
                if (Kanv* k = record(".top.w")) Kanv_PostRedisplay(k);
                pump();
            } else if (kind == "render") {
                eval_code(".top.w render", &result);
            } else if (kind == "timer") {
                // `on_timer` counts the tick before it runs the script, so the condition becomes
                // true even when that tick ends the widget.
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
            // "destroy" as the last entry shows that no callback of another kind ran after the
            // destroy callback.
            ASSERT_EQ(callback_log.back(), "destroy") << what;
            EXPECT_EQ(census_change(before), "") << what;
        }
    }
}

TEST_F(Life, DrawingAfterTheWidgetEndedItselfIsHarmless)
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
            // After this line the window is gone while the callback is still running, so the calls
            // that follow work on a widget that has already ended.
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
        // X errors arrive asynchronously. The round trip makes the server handle all the drawing
        // sent so far, so an error it caused is in before `take_x_errors` looks.
        XSync(display, False);
        pump();
        EXPECT_EQ(destroy_drew, 1) << options;
        EXPECT_EQ(eval("winfo exists .top.w"), "0");
        EXPECT_EQ(take_x_errors(), "") << options;
    }
}

TEST_F(Life, CallbacksThatEvaluateTclLeaveThePathNameAsTheResult)
{
    Kanv_CreateFunc([](Kanv* k) { Tcl_Eval(Kanv_GetInterp(k), "set ::seen created"); });
    // This leaves 42 in the interpreter's result, which must not show through: the `kanv` command
    // has to set the path name after its callbacks have run.
    Kanv_ReshapeFunc([](Kanv* k) { Tcl_Eval(Kanv_GetInterp(k), "expr {6 * 7}"); });
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
    EXPECT_EQ(eval("set ::seen"), "created");
}

TEST_F(Life, APostFromTheDestroyCallbackSchedulesNothing)
{
    reset_acting();
    static int displays_after;
    displays_after = 0;
    Kanv_DisplayFunc([](Kanv*) { ++displays_after; });
    Kanv_DestroyFunc([](Kanv* k) { Kanv_PostRedisplay(k); });
    eval("kanv .top.w; pack .top.w");
    pump();
    // Drops the redraws that came from creating and packing, so only a display after the destroy
    // can be counted.
    displays_after = 0;
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(displays_after, 0);
}

TEST_F(Life, InterpreterDeletionEndsItsWidgets)
{
    reset_acting();
    install_acting_defaults(true);
    kwin::seam::Census before = kwin::seam::LiveObjects();
    // No script destroys these widgets, so deleting the interpreter has to end both, the
    // double-buffered one included, while their timers are running.
    eval("kanv .top.a; kanv .top.b -double true; pack .top.a .top.b");
    pump_until([] { return timer_ticks > 2; });
    Tcl_DeleteInterp(interp);
    // The pointer is dangling once the interpreter is deleted, so it is cleared to keep later code
    // from using it.
    interp = nullptr;
    Tcl_Interp* fresh = Tcl_CreateInterp();
    pump_until([] { return false; }, 0.02);
    EXPECT_EQ(destroy_seen.calls, 2);
    EXPECT_EQ(kanv_widget_list, nullptr);
    EXPECT_EQ(census_change(before), "");
    Tcl_DeleteInterp(fresh);
}

TEST_F(Life, WindowPosChangedRunsPendingIdleWork)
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
    // The window procedure is called directly and nothing pumps afterwards, so the display logged
    // below must have run while the message was being handled.
    kanv_window_proc(k->hwnd, kwin::WM_WINDOWPOSCHANGED, 0, 0);
    // The service mode is global to the thread, so the old one is put back for whatever runs next.
    Tcl_SetServiceMode(mode);
    EXPECT_EQ(logged("display"), 1);
}

TEST_F(Life, DefaultsAndPerWidgetSettings)
{
    static int marker;
    // The address of a static serves as a value that nothing else can supply by chance.
    Kanv_DefaultUserData(&marker);
    eval("kanv .top.a");
    EXPECT_EQ(Kanv_UserData(record(".top.a")), &marker);
    // Resets the default user data along with the callbacks, as the null in `.top.b` shows.
    Kanv_ResetDefaultCallbacks();
    eval("kanv .top.b");
    EXPECT_EQ(Kanv_UserData(record(".top.b")), nullptr);

    reset_acting();
    Kanv_DisplayFunc(on_display);
    eval(".top.a render");
    EXPECT_EQ(logged("display"), 0) << "a default set later does not reach an existing widget";
    eval("kanv .top.c; .top.c render");
    EXPECT_EQ(logged("display"), 1);
    Kanv* a = record(".top.a");
    Kanv_WidgetDisplayFunc(a, on_display);
    Kanv_WidgetDestroyFunc(a, on_destroy);
    Kanv_SetUserData(a, &marker);
    eval(".top.a render");
    // The log is not cleared in between: one display came from `.top.c`, and the second from
    // `.top.a` once it had its own callback.
    EXPECT_EQ(logged("display"), 2);
    EXPECT_EQ(Kanv_UserData(a), &marker);
    EXPECT_EQ(Kanv_GetInterp(a), interp);
    EXPECT_EQ(Kanv_GetTkWindow(a), window(".top.a"));
    EXPECT_EQ(Kanv_GetDisplay(a), display);
    EXPECT_EQ(Kanv_GetScreen(a), Tk_Screen(window(".top.a")));
    EXPECT_EQ(Kanv_GetScreenNumber(a), DefaultScreen(display));
    EXPECT_EQ(Kanv_GetColormap(a), Tk_Colormap(window(".top.a")));
    EXPECT_EQ(Kanv_Width(a), 400);
    EXPECT_EQ(Kanv_Height(a), 400);
    eval("destroy .top.a");
    EXPECT_EQ(destroy_seen.calls, 1);
}

// A plain TEST, because a fixture that sets up the widget command would already have run
// `Kanv_Init`.
TEST(LifeAlone, SubcommandBeforeTheFirstInitIsHarmless)
{
    // Needs a process where Kanv_Init never ran.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so the block begins without
    // the state left by earlier tests. Its exit code carries the verdict: 0 only if adding "early"
    // twice gave one entry, all three initialisations succeeded, and `Kanv_Init` then emptied the
    // table.
    EXPECT_EXIT(
        {
            Kanv_AddSubcommand("early", spin);
            Kanv_AddSubcommand("early", re);
            bool one = kanv_subcommands.numEntries == 1;
            Tcl_Interp* in = Tcl_CreateInterp();
            bool ok = Tcl_Init(in) == TCL_OK && Tk_Init(in) == TCL_OK && Kanv_Init(in) == TCL_OK;
            bool forgotten = kanv_subcommands.numEntries == 0;
            std::exit(one && ok && forgotten ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
