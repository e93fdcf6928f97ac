// The widget command, against the real Tk, X server and Mesa: how it
// matches subcommands, the user's subcommands, "configure -extensions", and
// makecurrent and swapbuffers.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

// Runs the widget command by script and checks its return code, its result and how often the
// display callback and the user procedures ran. Procedures given to Kanv_AddSubcommand are kept in
// a hash table per interpreter, and Kanv_Init starts that interpreter's table empty, so a
// registration has to follow it to last. The procedures below report through the interpreter
// result or the shared user_calls counter, which the table-driven case resets before each command.
// Cases that end the process or need a fresh one run in a child.
class WidgetCommand : public WidgetTest {};

// User subcommands: spin makes its first argument, or "spun", the result;
// re does nothing; both count their calls.  failing fails.
int user_calls = 0;
int spin(Kanv* k, int argc, const char* argv[])
{
    ++user_calls;
    // The user's arguments start at argv[2]: ".top.w spin fast" has argc 3 and gives "fast", while
    // a bare ".top.w spin" has argc 2 and gives "spun". TCL_VOLATILE makes Tcl copy the string,
    // since argv belongs to the caller and may not outlive this call.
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
    // A literal lives as long as the program, so Tcl may keep the pointer without a copy.
    Tcl_SetResult(Kanv_GetInterp(k), const_cast<char*>("it failed"), TCL_STATIC);
    return TCL_ERROR;
}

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
    // Built-in names match by prefix, so "conf" selects configure; a user's name has to be given
    // whole, so "spi" fails although "spin" is registered. "configures" is longer than the
    // built-in name and fails too, as does the empty word.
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
        // Cleared for each row, so the counts checked below belong to this one command.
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
    // The message lists the names in the hash table's iteration order, which need not be the order
    // of registration, so the expected text is built by walking the same table.
    for (Tcl_HashEntry* e = Tcl_FirstHashEntry(table, &search); e; e = Tcl_NextHashEntry(&search))
        listed += std::string("  ") + static_cast<const char*>(Tcl_GetHashKey(table, e)) + "\n";
    EXPECT_EQ(result, "Kanv: Unknown option: foo\nTry: configure or render\nor one of the user-defined commands:\n" +
                          listed);
    EXPECT_NE(listed.find("  spin\n"), std::string::npos);
    EXPECT_NE(listed.find("  zoom\n"), std::string::npos);
}

TEST_F(WidgetCommand, UserSubcommandsReplaceFailAndAreForgottenByInit)
{
    eval("kanv .top.w");
    Kanv_AddSubcommand("spin", failing);
    Kanv_AddSubcommand("spin", spin);
    // Registering a name again replaces its procedure: two calls for "spin" leave one entry.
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
    // glGetString answers for the context current on this thread, so the comparison relies on the
    // widget's context still being current after the command.
    EXPECT_EQ(extensions, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    EXPECT_NE(extensions.find("GL_"), std::string::npos);
}

TEST_F(WidgetCommand, MakeCurrentFailingOnALiveContextEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    eval("kanv .top.w");
    // The failure is switched on inside the statement, which runs in the child alone, so the
    // parent can still create the second widget below. The threadsafe style runs the test again
    // from its start in that child.
    EXPECT_DEATH(
        {
            kwin::seam::SetFailing(kwin::seam::OP_MAKE_CURRENT, true);
            Tcl_Eval(interp, ".top.w makecurrent");
        },
        "kanv:[0-9]+: .*Assertion `res == TRUE' failed");
    // The swap case needs a double-buffered widget, because a single-buffered one never reaches
    // SwapBuffers.
    eval("kanv .top.d -double true");
    EXPECT_DEATH(
        {
            kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
            Tcl_Eval(interp, ".top.d swapbuffers");
        },
        "kanv:[0-9]+: .*Assertion `res == TRUE' failed");
}

TEST_F(WidgetCommand, SwapFollowsTheDoubleOption)
{
    eval("kanv .top.s; kanv .top.d -double true");
    kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
    // Single-buffered: glFlush, never SwapBuffers, so the failing swap is not reached.
    eval(".top.s swapbuffers");
    // Has to come before the next command: the double-buffered widget does reach SwapBuffers, and
    // a failing swap there ends the process.
    kwin::seam::ClearFailing();
    eval(".top.d swapbuffers");
}

TEST(WidgetCommandInAFreshProcess, SubcommandBeforeTheFirstInitIsHarmless)
{
    // Needs a process where Kanv_Init never ran: the registration has no
    // interpreter to go to, and the first Kanv_Init starts with none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit status 0 carries two results out of the child: Tcl, Tk and the package all started, and
    // the early registrations left 0 entries in the new table.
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
    // Made before the second interpreter exists, so this registration reaches the first one alone.
    Kanv_AddSubcommand("spin", spin);
    eval("kanv .top.w");
    Tcl_Interp* second = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(second), TCL_OK) << Tcl_GetStringResult(second);
    ASSERT_EQ(Tk_Init(second), TCL_OK) << Tcl_GetStringResult(second);
    ASSERT_EQ(Kanv_Init(second), TCL_OK);
    // Copies the result at once, because the next command in that interpreter replaces the string.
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
    // The three are spin, zoom and late; neither the second interpreter's Kanv_Init calls nor its
    // deletion removed one from this table.
    EXPECT_EQ(kanv_subcommands_of(interp)->numEntries, 3);
}
