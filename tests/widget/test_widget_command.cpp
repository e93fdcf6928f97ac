// The widget command, against the real Tk, X server and Mesa: how it
// matches subcommands, the user's subcommands, "configure -extensions", and
// makecurrent and swapbuffers, with a context of the program's own bound
// in between and with the platform refusing them.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "support/gl_window.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class WidgetCommand : public WidgetTest {};

// User subcommands: spin makes its first argument, or "spun", the result;
// re does nothing; both count their calls.  failing fails.
int user_calls = 0;
int spin(Kanv* k, int argc, const char* argv[])
{
    ++user_calls;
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
    Tcl_SetResult(Kanv_GetInterp(k), const_cast<char*>("it failed"), TCL_STATIC);
    return TCL_ERROR;
}

// A display callback that notes the point size of the context current when
// it runs (the tests mark the widget's context by its point size).
float point_size_drawn = -1.0f;
void note_point_size(Kanv*) { point_size_drawn = current_point_size(); }

}  // namespace

TEST_F(WidgetCommand, SubcommandMatching)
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

TEST_F(WidgetCommand, UnknownSubcommandListsTheUserDefinedOnes)
{
    eval("kanv .top.w");
    std::string result;
    EXPECT_EQ(eval_code(".top.w foo", &result), TCL_ERROR);
    EXPECT_EQ(result, "Kanv: Unknown option: foo\nTry: configure or render\nor one of the user-defined commands:\n");
    Kanv_AddSubcommand("spin", spin);
    Kanv_AddSubcommand("zoom", spin);
    EXPECT_EQ(eval_code(".top.w foo", &result), TCL_ERROR);
    std::string listed;
    Tcl_HashTable* table = kanv_subcommands_of(interp);
    ASSERT_NE(table, nullptr);
    Tcl_HashSearch search;
    for (Tcl_HashEntry* e = Tcl_FirstHashEntry(table, &search); e; e = Tcl_NextHashEntry(&search))
        listed += std::string("  ") + static_cast<const char*>(Tcl_GetHashKey(table, e)) + "\n";
    EXPECT_EQ(result,
              "Kanv: Unknown option: foo\nTry: configure or render\nor one of the user-defined commands:\n" + listed);
    EXPECT_NE(listed.find("  spin\n"), std::string::npos);
    EXPECT_NE(listed.find("  zoom\n"), std::string::npos);
}

TEST_F(WidgetCommand, UserSubcommandsReplaceFailAndAreForgottenByInit)
{
    eval("kanv .top.w");
    Kanv_AddSubcommand("spin", failing);
    Kanv_AddSubcommand("spin", spin);
    EXPECT_EQ(kanv_subcommands_of(interp)->numEntries, 1);
    EXPECT_EQ(eval(".top.w spin"), "spun") << "the second procedure";
    Kanv_AddSubcommand("bad", failing);
    std::string result;
    EXPECT_EQ(eval_code(".top.w bad", &result), TCL_ERROR);
    EXPECT_EQ(result, "it failed");
    ASSERT_EQ(Kanv_Init(interp), TCL_OK);
    EXPECT_EQ(eval_code(".top.w spin", &result), TCL_ERROR) << "forgotten by a later Kanv_Init";
}

TEST_F(WidgetCommand, ConfigureExtensionsIsTheCurrentContextsString)
{
    eval("kanv .top.w");
    std::string extensions = eval(".top.w configure -extensions");
    EXPECT_EQ(extensions, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    EXPECT_NE(extensions.find("GL_"), std::string::npos);
}

TEST_F(WidgetCommand, EveryMakeCurrentBindsTheWidgetsContextAfterTheProgramBoundItsOwnOrNone)
{
    ForeignGLX own;
    ASSERT_TRUE(open_foreign_glx(&own, display));
    Kanv_DisplayFunc(note_point_size);
    eval("kanv .top.w -width 20 -height 20; place .top.w -x 0 -y 0; update");
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    Kanv_MakeContextCurrent(k);
    const float mark = 5.0f;
    glPointSize(mark);
    struct Binding {
        const char* what;
        std::function<void()> bind;
        float point_size;  // what the thread has current after it
    };
    const std::vector<Binding> bindings = {
        {"the program's own context", [&] { ASSERT_TRUE(bind_foreign_glx(own)); }, 1.0f},
        {"no context", [&] { release_with_glx(display); }, 0.0f},
    };
    struct Path {
        const char* what;
        std::function<void()> run;
        bool in_display_callback;  // the mark is read there, else afterwards
    };
    const std::vector<Path> paths = {
        {"Kanv_MakeContextCurrent", [&] { Kanv_MakeContextCurrent(k); }, false},
        {".top.w makecurrent", [&] { eval(".top.w makecurrent"); }, false},
        {".top.w render", [&] { eval(".top.w render"); }, true},
        {"the idle redraw",
         [&] {
             Kanv_PostRedisplay(k);
             pump();
         },
         true},
    };
    for (const Binding& b : bindings) {
        for (const Path& p : paths) {
            b.bind();
            ASSERT_EQ(current_point_size(), b.point_size) << b.what;
            EXPECT_EQ(kwin::wglGetCurrentContext(), nullptr) << b.what << ": not the layer's";
            point_size_drawn = -1.0f;
            p.run();
            EXPECT_EQ(p.in_display_callback ? point_size_drawn : current_point_size(), mark)
                << p.what << " after the program bound " << b.what;
            EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc) << p.what << " after " << b.what;
        }
    }
    close_foreign_glx(&own);
}

TEST_F(WidgetCommand, ARefusedMakeCurrentOrSwapIsReportedOncePerWidgetAndTheWidgetGoesOn)
{
    ocaml_install_printer();
    Kanv_DisplayFunc(log_display);
    eval("kanv .top.w; kanv .top.d -double true; place .top.w -x 0 -y 0; place .top.d -x 0 -y 20; update");
    ocaml_take_messages();
    callback_log.clear();
    kwin::seam::SetFailing(kwin::seam::OP_MAKE_CURRENT, true);
    eval(".top.w makecurrent; .top.w makecurrent; .top.d makecurrent");
    Kanv_MakeContextCurrent(record(".top.w"));
    // A redraw whose context cannot be made current does not draw into
    // whatever context is current.
    eval(".top.w render");
    Kanv_PostRedisplay(record(".top.d"));
    pump();
    EXPECT_EQ(logged("display"), 0);
    // A rebuild goes through to the end.
    eval(".top.w configure -depth true");
    EXPECT_EQ(ocaml_take_messages(),
              (std::vector<std::string>{"Kanv: couldn't make the OpenGL context of .top.w current\n",
                                        "Kanv: couldn't make the OpenGL context of .top.d current\n"}));
    kwin::seam::ClearFailing();
    kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
    eval(".top.d swapbuffers; .top.d swapbuffers; .top.w swapbuffers");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Kanv: couldn't swap the buffers of .top.d\n"}))
        << "a single-buffered widget flushes and never swaps";
    kwin::seam::ClearFailing();
    // Both go on as before.
    eval(".top.w makecurrent");
    EXPECT_EQ(kwin::wglGetCurrentContext(), record(".top.w")->hglrc);
    eval(".top.d render; .top.d swapbuffers");
    EXPECT_EQ(logged("display"), 1);
    EXPECT_EQ(eval("winfo exists .top.w; winfo exists .top.d"), "1");
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
}

TEST_F(WidgetCommand, SwapFollowsTheDoubleOption)
{
    eval("kanv .top.s; kanv .top.d -double true");
    kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
    // Single-buffered: glFlush, never SwapBuffers, so the failing swap is not reached.
    eval(".top.s swapbuffers");
    kwin::seam::ClearFailing();
    eval(".top.d swapbuffers");
}

TEST(WidgetCommandInAFreshProcess, SubcommandBeforeTheFirstInitIsHarmless)
{
    // Needs a process where Kanv_Init never ran: the registration has no
    // interpreter to go to, and the first Kanv_Init starts with none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Kanv_AddSubcommand("early", spin);
            Kanv_AddSubcommand("early", re);
            Tcl_Interp* in = Tcl_CreateInterp();
            bool ok = Tcl_Init(in) == TCL_OK && Tk_Init(in) == TCL_OK && Kanv_Init(in) == TCL_OK;
            Tcl_HashTable* table = kanv_subcommands_of(in);
            bool forgotten = table != nullptr && table->numEntries == 0;
            std::exit(ok && forgotten ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A second interpreter with the package: each keeps its own subcommands,
// a Kanv_Init in one leaves the other's alone, a registration reaches every
// interpreter that has the package, and one going leaves the other working.
TEST_F(WidgetCommand, EachInterpreterKeepsItsOwnSubcommands)
{
    Kanv_AddSubcommand("spin", spin);
    eval("kanv .top.w");
    Tcl_Interp* second = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(second), TCL_OK) << Tcl_GetStringResult(second);
    ASSERT_EQ(Tk_Init(second), TCL_OK) << Tcl_GetStringResult(second);
    ASSERT_EQ(Kanv_Init(second), TCL_OK);
    auto in_second = [&](const char* script, std::string* result) {
        int code = Tcl_Eval(second, script);
        *result = Tcl_GetStringResult(second);
        return code;
    };
    std::string result;
    ASSERT_EQ(in_second("wm withdraw .; kanv .w -width 20 -height 20", &result), TCL_OK) << result;
    EXPECT_EQ(eval(".top.w spin"), "spun") << "the first interpreter keeps its subcommand";
    EXPECT_EQ(in_second(".w spin", &result), TCL_ERROR) << "the second starts with none";
    EXPECT_EQ(result, "Kanv: Unknown option: spin\nTry: configure or render\nor one of the user-defined commands:\n");

    Kanv_AddSubcommand("zoom", spin);
    EXPECT_EQ(eval(".top.w zoom in"), "in");
    EXPECT_EQ(in_second(".w zoom out", &result), TCL_OK) << result;
    EXPECT_EQ(result, "out") << "a registration reaches both";

    ASSERT_EQ(Kanv_Init(second), TCL_OK);
    EXPECT_EQ(in_second(".w zoom", &result), TCL_ERROR) << "a Kanv_Init again starts its own table afresh";
    EXPECT_EQ(eval(".top.w zoom"), "spun") << "and not the other's";

    Tcl_DeleteInterp(second);
    pump();
    Kanv_AddSubcommand("late", spin);
    EXPECT_EQ(eval(".top.w late"), "spun") << "a registration after the second interpreter went";
    EXPECT_EQ(kanv_subcommands_of(interp)->numEntries, 3);
}
