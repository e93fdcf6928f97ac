// The error reporter: the hook and its default, the binding's reporter
// through the real OCaml runtime; callbacks that throw; the widget list.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"
#include "ocaml/lib/kanv_ocaml.h"
#include "boundary/kanv_boundary.h"
#include "widget/kanv_internal.h"

using namespace kanv_test;

TEST(ReportError, WithoutAPrinterRaisesFailureWithTheMessage)
{
    // No printer is ever registered in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for this statement, so a printer that
    // another test installed in this process is not there. The child's exit code carries the
    // result back: 0 when the text matches, 1 when it differs.
    EXPECT_EXIT({ std::exit(ocaml_report("Error: no printer.\n") == "Failure: Error: no printer.\n" ? 0 : 1); },
                ::testing::ExitedWithCode(0), "");
}

TEST(ReportError, APrinterReceivesExactlyTheMessageAndTheCallerGoesOn)
{
    ocaml_install_printer();
    // Drops what earlier tests left recorded, since the comparison below expects exactly two
    // messages.
    ocaml_take_messages();
    EXPECT_EQ(ocaml_report("Warning: couldn't setup overlay.\n"), "returned");
    EXPECT_EQ(ocaml_report("second\n"), "returned");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n", "second\n"}));
    ocaml_install_raising_printer();
    EXPECT_EQ(ocaml_report("dropped\n"), "returned") << "the printer's exception is captured and dropped";
    // The printer stays registered for the whole process, so the raising one is replaced before
    // later tests run.
    ocaml_install_printer();
}

namespace {

// Each report in the order it came, with the kind of call that made it; the strings are copies and
// outlive the caller's buffer.
std::vector<std::pair<std::string, int>> reports;
// What recording_reporter answers: 1 makes kanv_report_error return true and so fails the work, 0
// lets the work go on.
int reporter_verdict = 0;

int recording_reporter(const char* message, int how)
{
    reports.emplace_back(message, how);
    return reporter_verdict;
}

// Installs the recording reporter for one test and puts back the one before.
class Reporting : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        reports.clear();
        reporter_verdict = 0;
        previous = Kanv_SetErrorReporter(recording_reporter);
    }
    // The earlier reporter goes back before the base class tears the widgets down, so reports made
    // during that teardown don't reach the recorder.
    void TearDown() override
    {
        Kanv_SetErrorReporter(previous);
        WidgetTest::TearDown();
    }
    Kanv_ErrorReporter previous = nullptr;
};

// A file that can't be opened reads as an empty string, so the caller's comparison reports the
// failure.
std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ErrorReporter, TheDefaultWritesToTclsStandardErrorChannelAndLetsTheCallerGoOn)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // file.
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("kanv-stderr-" + std::to_string(getpid()));
    Tcl_Channel saved = Tcl_GetStdChannel(TCL_STDERR);
    Tcl_Channel channel = Tcl_OpenFileChannel(nullptr, file.c_str(), "w", 0600);
    ASSERT_NE(channel, nullptr);
    Tcl_SetStdChannel(channel, TCL_STDERR);
    Kanv_ErrorReporter before = Kanv_SetErrorReporter(nullptr);
    EXPECT_FALSE(kanv_report_error("Warning: couldn't setup overlay.\n")) << "the default never fails the work";
    kanv_report_refusal("Error: second.\n");
    // Tcl gets its own channel back before this one is closed, so its standard error never names a
    // closed channel. The close writes out what is still buffered, so the file is read only
    // afterwards.
    Tcl_SetStdChannel(saved, TCL_STDERR);
    Tcl_Close(nullptr, channel);
    Kanv_SetErrorReporter(before);
    EXPECT_EQ(file_text(file), "Warning: couldn't setup overlay.\nError: second.\n");
    std::filesystem::remove(file);
}

TEST(ErrorReporter, SettingReturnsTheReporterReplacedAndNullPutsBackTheDefault)
{
    Kanv_ErrorReporter original = Kanv_SetErrorReporter(recording_reporter);
    EXPECT_EQ(Kanv_SetErrorReporter(nullptr), &recording_reporter);
    // Putting the original back returns what null had installed, which shows that the default is
    // itself a real reporter and not a null pointer.
    Kanv_ErrorReporter the_default = Kanv_SetErrorReporter(original);
    EXPECT_NE(the_default, nullptr);
    EXPECT_NE(the_default, &recording_reporter);
    // This test doesn't use the Reporting fixture, so it clears the shared record itself and sets
    // the verdict back to 0 before it ends.
    reports.clear();
    Kanv_SetErrorReporter(recording_reporter);
    reporter_verdict = 1;
    EXPECT_TRUE(kanv_report_error("a\n"));
    kanv_report_refusal("b\n");
    reporter_verdict = 0;
    EXPECT_FALSE(kanv_report_error("c\n"));
    Kanv_SetErrorReporter(original);
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::string, int>>{
                  {"a\n", KANV_REPORT_IN_WORK}, {"b\n", KANV_REPORT_FROM_CALL}, {"c\n", KANV_REPORT_IN_WORK}}));
}

TEST_F(Reporting, TheOverlayWarningComesFromWorkAndTheColourRefusalsFromCalls)
{
    // The verdict is 0 here, so the warning is recorded and the creation still succeeds; the next
    // line needs the widget's record.
    eval("kanv .top.o -overlay true");
    Kanv_AllocColor(record(".top.o"), 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{
                           {"Warning: couldn't setup overlay.\n", KANV_REPORT_IN_WORK},
                           {"Error: Kanv_AllocColor illegal in RGBA mode.\n", KANV_REPORT_FROM_CALL}}));
}

// A reporter that makes the warning an error: the creation fails through
// its ordinary path, the rebuild of a live widget fails with the text and
// leaves the widget working.
TEST_F(Reporting, AReporterThatFailsTheWorkFailsTheRealizationAndNothingIsLeftHalfDone)
{
    // Installed before the creation, so that the log shows a destroy callback for a widget whose
    // create callback never ran.
    install_logging_defaults();
    reporter_verdict = 1;
    std::string message;
    EXPECT_EQ(eval_code("kanv .top.o -overlay true", &message), TCL_ERROR);
    EXPECT_EQ(message, "Warning: couldn't setup overlay.");
    EXPECT_EQ(eval("winfo exists .top.o"), "0");
    EXPECT_EQ(eval("info commands .top.o"), "");
    EXPECT_EQ(logged("destroy"), 1) << "released through the normal teardown";
    EXPECT_EQ(logged("create"), 0);

    // Made without an overlay, so nothing is reported and the creation succeeds although the
    // verdict is still 1.
    eval("kanv .top.w -width 20 -height 20; place .top.w -x 0 -y 0");
    ASSERT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; }));
    EXPECT_EQ(eval_code(".top.w configure -overlay true -double true", &message), TCL_ERROR);
    EXPECT_EQ(message, "Warning: couldn't setup overlay.");
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->context_ready);
    // The failed configure is not undone as a whole: -double keeps its new value while the overlay
    // flag is 0, and the context is ready with these settings.
    EXPECT_EQ(k->double_flag, 1);
    EXPECT_EQ(k->overlay_flag, 0);
    EXPECT_NE(Tk_IsMapped(window(".top.w")), 0);
    // Also drops the destroy entry of .top.o, so the count of 1 at the end belongs to .top.w.
    callback_log.clear();
    eval(".top.w render");
    EXPECT_EQ(logged("display"), 1);
    eval("destroy .top.w");
    EXPECT_EQ(logged("destroy"), 1);
}

// --- callbacks that throw -------------------------------------------------------

namespace {

int throws_left = 0;
// Logs before it throws, so a run that throws is counted too.
void throwing_display(Kanv* k)
{
    log_display(k);
    if (throws_left > 0) {
        --throws_left;
        throw std::runtime_error("display broke");
    }
}
// An int carries no what() text, so the message expected for it ends without a detail.
void throwing_create(Kanv*) { throw 42; }
int throwing_subcommand(Kanv*, int, const char**) { throw std::logic_error("no such thing"); }

}  // namespace

TEST_F(WidgetTest, AnExceptionOfACallbackBecomesABackgroundErrorAndTheWidgetGoesOn)
{
    eval("set errors {}; proc bgerror {message} { lappend ::errors $message }");
    Kanv_DisplayFunc(throwing_display);
    eval("kanv .top.w -width 20 -height 20 -double true; place .top.w -x 0 -y 0");
    ASSERT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; }));
    // Lets the redraws of the creation and the mapping finish before the throw is armed, so that
    // it falls to the render below.
    pump();
    throws_left = 1;
    callback_log.clear();
    eval(".top.w render");
    // Tcl calls bgerror from the event loop, so the errors list is filled only once events are
    // pumped.
    pump();
    EXPECT_EQ(eval("set errors"), "{Kanv: the display callback threw a C++ exception: display broke}");
    // The widget goes on: a redraw posted afterwards runs.
    Kanv_PostRedisplay(record(".top.w"));
    pump();
    // One run is the render that threw, the other the redraw posted after it.
    EXPECT_EQ(logged("display"), 2);
    EXPECT_FALSE(record(".top.w")->redisplay_pending);

    // A creation whose create callback throws still creates the widget.
    Kanv_CreateFunc(throwing_create);
    EXPECT_EQ(eval("kanv .top.c -width 10 -height 10"), ".top.c");
    pump();
    EXPECT_EQ(eval("lindex $errors end"), "Kanv: the create callback threw a C++ exception");
    EXPECT_NE(record(".top.c"), nullptr);

    // A subcommand's exception is the command's error.
    Kanv_AddSubcommand("broken", throwing_subcommand);
    std::string message;
    EXPECT_EQ(eval_code(".top.w broken", &message), TCL_ERROR);
    EXPECT_EQ(message, "Kanv: the subcommand broken threw a C++ exception: no such thing");
    EXPECT_EQ(eval("winfo exists .top.w"), "1");
    eval("destroy .top.w .top.c");
}

// A callback that ends its own widget and then throws: the exception is
// reported through the interpreter the widget had, whichever callback it
// was and whatever ran it (a resize's ConfigureNotify, the idle redraw,
// the timer, "render").
TEST_F(WidgetTest, ACallbackThatEndsItsWidgetAndThrowsIsReported)
{
    struct Case {
        const char* kind;
        const char* trigger;
    };
    // The width 31 differs from the 20 given at creation and so causes a resize. The timer needs
    // no script, because -time 50 makes it fire while events are pumped.
    const std::vector<Case> cases = {
        {"reshape", ".top.w configure -width 31"},
        {"display", ".top.w render"},
        {"timer", ""},
    };
    static std::string kind;
    // Blocks of the record's size, taken and scribbled on once the record
    // is released: Tcl's allocator hands the released block out again.
    static std::vector<void*> scribbled;
    // It captures nothing, so it converts to a plain callback pointer, and it reaches the block
    // list because that is static. After the destroy it no longer touches k, whose record may be
    // released by then.
    auto ending_and_throwing = [](Kanv* k) {
        Tcl_Eval(Kanv_GetInterp(k), "destroy .top.w");
        // The blocks are held until the end of the test, so the pattern stays in place: a late
        // read of the released record would find 0xa5 bytes rather than its old, plausible values.
        for (int i = 0; i < 4; ++i) {
            scribbled.push_back(ckalloc(sizeof(Kanv)));
            std::memset(scribbled.back(), 0xa5, sizeof(Kanv));
        }
        throw std::runtime_error("ended");
    };
    eval("proc bgerror {message} { lappend ::errors $message }");
    for (const Case& c : cases) {
        kind = c.kind;
        eval("set errors {}");
        // The plus turns the lambda into a function pointer, so both arms have a common type. The
        // other cases get null, so that no timer ends their widget before the trigger.
        Kanv_TimerFunc(kind == "timer" ? +ending_and_throwing : nullptr);
        eval("kanv .top.w -width 20 -height 20 -time 50; place .top.w -x 0 -y 0");
        ASSERT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; })) << c.kind;
        pump();
        Kanv* k = record(".top.w");
        // Set on this widget after it is mapped and settled, so that the reshape and redraw of its
        // creation don't end it early.
        if (kind == "reshape") Kanv_WidgetReshapeFunc(k, ending_and_throwing);
        if (kind == "display") Kanv_WidgetDisplayFunc(k, ending_and_throwing);
        eval(c.trigger);
        pump_until([&] { return eval("set errors") != ""; }, 2.0);
        EXPECT_EQ(eval("set errors"), std::string("{Kanv: the ") + c.kind + " callback threw a C++ exception: ended}");
        EXPECT_EQ(eval("winfo exists .top.w"), "0") << c.kind;
    }
    Kanv_TimerFunc(nullptr);
    for (void* block : scribbled) ckfree(block);
    scribbled.clear();
}

TEST(WidgetList, AddAndRemove)
{
    // Bare records, zeroed and never realized: the list functions are tried on their links alone.
    Kanv a, b, c, stranger;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    std::memset(&c, 0, sizeof c);
    std::memset(&stranger, 0, sizeof stranger);
    // The real list is set aside so the expected orders hold only these records, and it is put
    // back at the end, before the records on the stack go away.
    Kanv* saved = kanv_widget_list;
    kanv_widget_list = nullptr;
    kanv_list_add(&a);
    kanv_list_add(&b);
    kanv_list_add(&c);
    auto order = [] {
        std::vector<Kanv*> v;
        for (Kanv* k = kanv_widget_list; k != nullptr; k = k->next) v.push_back(k);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &b, &a})) << "inserted at the head";
    kanv_list_remove(&stranger);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &b, &a})) << "a record not in the list changes nothing";
    kanv_list_remove(&b);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&c, &a}));
    // A loop standing on the removed record can therefore still step on to the one after it.
    EXPECT_EQ(b.next, &a) << "the removed record's next is left as it was";
    kanv_list_remove(&c);
    EXPECT_EQ(order(), (std::vector<Kanv*>{&a})) << "the successor of the head becomes the head";
    kanv_list_remove(&a);
    EXPECT_EQ(kanv_widget_list, nullptr);
    kanv_widget_list = saved;
}
