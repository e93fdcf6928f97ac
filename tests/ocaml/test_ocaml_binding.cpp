// The OCaml binding where a labltk program cannot reach: the stub
// library's symbols and dependencies, the runtime without "tkerror",
// without "kanv_callbacks" and without "cltclinterp", and the exact words
// the exports take and give.  No test in this program registers
// "kanv_callbacks", so the callbacks cell stays empty here.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "fonts/kanv_fonts.h"
#include "ocaml/lib/kanv_ocaml.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

extern "C" {
// The tests call these exports directly, so each argument must already be an OCaml word: Val_unit,
// Val_long of an int, a layer tag, or a record's address from handle_of.
value ml_Kanv_DisplayFunc(value);
value ml_Kanv_CreateFunc(value);
value ml_Kanv_ResetDefaultCallbacks(value);
value ml_Kanv_Width(value);
value ml_Kanv_Height(value);
value ml_Kanv_UnloadBitmapFont(value, value);
value ml_Kanv_UseLayer(value, value);
}

using namespace kanv_test;
namespace fs = std::filesystem;

namespace {

// The standard output of a shell command.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A command that cannot be started gives "", and the exit status from pclose is dropped, so
    // callers judge by the text alone. Only standard output is read; a caller that wants the
    // errors too adds 2>&1.
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Splits at newlines and drops them. A final newline adds no empty line, and empty text gives no
// lines, so a loop over the result then checks nothing.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compared as a whole set with what nm lists, so a missing name and an additional one both fail. A
// new export has to be added here and to the count of 22 in the test.
const std::set<std::string> kExports = {
    "ml_Kanv_Init",
    "ml_Kanv_CreateFunc",
    "ml_Kanv_DisplayFunc",
    "ml_Kanv_ReshapeFunc",
    "ml_Kanv_DestroyFunc",
    "ml_Kanv_TimerFunc",
    "ml_Kanv_OverlayDisplayFunc",
    "ml_Kanv_ResetDefaultCallbacks",
    "ml_Kanv_PostRedisplay",
    "ml_Kanv_SwapBuffers",
    "ml_Kanv_Ident",
    "ml_Kanv_Width",
    "ml_Kanv_Height",
    "ml_Kanv_LoadBitmapFont",
    "ml_Kanv_UnloadBitmapFont",
    "ml_Kanv_UseLayer",
    "ml_Kanv_ShowOverlay",
    "ml_Kanv_HideOverlay",
    "ml_Kanv_PostOverlayRedisplay",
    "ml_Kanv_ExistsOverlay",
    "ml_Kanv_GetOverlayTransparentValue",
    "ml_Kanv_DumpToEpsFile",
};

// The word passed for a widget is the bare address of its record, with no OCaml block around it.
value handle_of(Kanv* k) { return reinterpret_cast<value>(k); }

class OcamlBinding : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        ocaml_install_printer();
        ocaml_take_messages();
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("kanv-binding-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure instead of throwing, so the base
        // TearDown still runs.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        WidgetTest::TearDown();
    }

    // Creates and shows .top.w with |options|; returns its record.
    Kanv* widget(const std::string& options = "")
    {
        // |options| follow the default size, and the later of two equal options wins: "-width 400"
        // after "-width 40" gives 400.
        eval("kanv .top.w -width 40 -height 30 " + options + "; place .top.w -x 0 -y 0");
        // A widget that is not mapped in time is a non-fatal failure, so the record is still
        // looked up; callers check it for null themselves.
        EXPECT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; }));
        pump();
        return record(".top.w");
    }

    fs::path dir;
};

}  // namespace

// --- the stub library ---------------------------------------------------------

TEST(StubLibrary, DefinesExactlyTheTwentyTwoExportsInItsDynamicSymbols)
{
    std::set<std::string> names;
    // A good line has three fields: address, type and name. Errors from nm are folded in by 2>&1,
    // so they fail the checks below instead of passing unseen.
    for (const std::string& line : lines_of(command_output("nm -D --defined-only " KANV_DLLKANV " 2>&1"))) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        ASSERT_FALSE(name.empty()) << "unexpected nm line: " << line;
        // "T" is a global symbol in the code section; exported data or a weak symbol has another
        // letter and fails.
        EXPECT_EQ(type, "T") << name;
        names.insert(name);
    }
    EXPECT_EQ(names, kExports);
    EXPECT_EQ(names.size(), 22u);
}

TEST(StubLibrary, LinksWhatItNeedsAndLeavesOnlyTheOcamlRuntimeUndefined)
{
    std::set<std::string> needed;
    for (const std::string& line : lines_of(command_output("readelf -d " KANV_DLLKANV))) {
        auto open = line.find("Shared library: [");
        if (open == std::string::npos) continue;
        // 17 is the length of "Shared library: [". The name runs to the closing bracket and is
        // then cut at ".so", so "libX11.so.6" is kept as "libX11" and the version does not matter.
        auto start = open + 17;
        std::string lib = line.substr(start, line.find(']', start) - start);
        needed.insert(lib.substr(0, lib.find(".so")));
    }
    // Only presence is checked; other libraries in the list are allowed.
    for (const char* lib : {"libtk8.6", "libtcl8.6", "libOpenGL", "libGLX", "libX11", "libfontconfig", "libfreetype"})
        EXPECT_EQ(needed.count(lib), 1u) << lib;
    int undefined = 0;
    // With -r, ldd carries out the relocations and reports each symbol that no loaded library
    // defines.
    for (const std::string& line : lines_of(command_output("ldd -r " KANV_DLLKANV " 2>&1"))) {
        auto at = line.find("undefined symbol: ");
        if (at == std::string::npos) continue;
        ++undefined;
        // 18 is the length of "undefined symbol: ". The name ends at a tab, space or parenthesis;
        // with none of them, substr stops at the end of the line.
        std::string symbol = line.substr(at + 18, line.find_first_of("\t (", at + 18) - (at + 18));
        EXPECT_EQ(symbol.rfind("caml_", 0), 0u) << symbol << " is left to the loading program";
    }
    // Keeps the loop above from passing on no evidence: if ldd printed nothing, no symbol would
    // have been checked.
    EXPECT_GT(undefined, 0) << "the OCaml runtime's functions come from the program";
}

// --- the runtime without the Tk binding's named values ------------------------

TEST(OcamlBindingAlone, InitWithNoInterpreterAndNoTkerrorRaisesFailureWithTheSameText)
{
    // A fresh process: "cltclinterp" and "tkerror" are not registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test program anew for the child instead of forking this one's
    // state. The comparison comes back as the exit code, 0 for equal.
    EXPECT_EXIT(
        {
            std::exit(ocaml_ml_init() == "Failure: Kanv_Init failed: Tk is not open: call Tk.openTk before Kanv.init"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OcamlBinding, InitReadsTheInterpreterOfCltclinterpAtEveryCall)
{
    ocaml_register_interp(nullptr);
    EXPECT_EQ(ocaml_ml_init(), "Failure: Kanv_Init failed: Tk is not open: call Tk.openTk before Kanv.init")
        << "holding 0, without \"tkerror\"";
    // With the command deleted, finding it again below proves that this call of init worked on the
    // interpreter just registered.
    eval("rename kanv {}");
    ocaml_register_interp(interp);
    EXPECT_EQ(ocaml_ml_init(), "returned");
    EXPECT_EQ(eval("info commands kanv"), "kanv");
    ocaml_register_interp(nullptr);
    EXPECT_EQ(ocaml_ml_init(), "Failure: Kanv_Init failed: Tk is not open: call Tk.openTk before Kanv.init")
        << "nothing of the interpreter is kept";
}

TEST_F(OcamlBinding, EveryFailedDumpRaisesFailureWhenTkerrorIsMissing)
{
    // Result 1: a size no pixel buffer can have.
    Kanv fake{};
    // Only the mode and the size are set and the rest is zero: there is no window or context here,
    // so the dump has to refuse on the size.
    fake.rgba_flag = 1;
    fake.width = -1;
    fake.height = 4;
    std::string never = (dir / "never.eps").string();
    // Result 1 gives the bare sentence; result 2 below adds the path and the system's reason.
    EXPECT_EQ(ocaml_ml_dump(&fake, never, true), "Failure: Dump to EPS file failed");
    EXPECT_FALSE(fs::exists(never));
    // Result 2: a file that cannot be opened.
    Kanv* k = widget();
    ASSERT_NE(k, nullptr);
    Kanv_MakeContextCurrent(k);
    // The folder "missing" is not created, so opening the file fails with ENOENT.
    std::string missing = (dir / "missing" / "x.eps").string();
    EXPECT_EQ(ocaml_ml_dump(k, missing, true),
              "Failure: Dump to EPS file failed: " + missing + ": No such file or directory");
    // A dump that works returns; the render trampoline found no block and did nothing.
    std::string written = (dir / "written.eps").string();
    EXPECT_EQ(ocaml_ml_dump(k, written, false), "returned");
    EXPECT_TRUE(fs::exists(written));
    EXPECT_EQ(kanv_callbacks_cell, nullptr);
}

// A report that no printer takes, from inside a realization that the "kanv"
// command runs under Tcl: the creation fails through the library's own
// failure path, with the report's text as its Tcl error, instead of an
// exception that would leave the command, the record and Tcl's evaluation
// half done.  The interpreter goes on working afterwards.
TEST_F(WidgetTest, AReportWithoutAPrinterFailsTheRealizationAndLeavesNothingHalfDone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if every condition in ok holds. In the second result, "0 {}" means
    // that neither the window nor its command is left, and "kanv .top.p" that the command remains
    // and can create another widget. The empty pattern accepts any stderr, so the printed line
    // serves only to explain a failure.
    EXPECT_EXIT(
        {
            // A fresh process: no printer.  The binding's initialisation
            // installs its reporter.
            install_acting_defaults(false);
            ocaml_register_interp(interp);
            ocaml_set_interp(interp);
            bool ok = ocaml_ml_init() == "returned";
            std::string outcome = ocaml_tcl_eval("kanv .top.o -overlay true");
            std::string after =
                ocaml_tcl_eval("list [winfo exists .top.o] [info commands .top.o] [info commands kanv] [kanv .top.p]");
            std::fprintf(stderr, "outcome {%s} after {%s} destroy callbacks %d widgets listed %d\n", outcome.c_str(),
                         after.c_str(), destroy_seen.calls, kanv_widget_list != nullptr);
            ok = ok && outcome == "Warning: couldn't setup overlay." && after == "0 {} kanv .top.p" &&
                 destroy_seen.calls == 1 && logged("create") == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- the callbacks cell, never filled in this program --------------------------

TEST_F(OcamlBinding, TrampolinesWithAnEmptyCellDoNothing)
{
    ASSERT_EQ(kanv_callbacks_cell, nullptr);
    ml_Kanv_CreateFunc(Val_unit);
    ml_Kanv_DisplayFunc(Val_unit);
    EXPECT_EQ(kanv_callbacks_cell, nullptr) << "\"kanv_callbacks\" is not registered";
    EXPECT_EQ(kanv_defaults.display, &kanv_ml_display) << "the trampoline is installed all the same";
    // Created after the trampolines became defaults, so the record takes them over, as create_proc
    // shows.
    Kanv* k = widget();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->create_proc, &kanv_ml_create);
    eval(".top.w render");
    // Calls all seven directly, including those not installed above. kanv_ml_destroy is only the
    // callback, so the widget must still exist afterwards.
    for (Kanv_Callback trampoline : {kanv_ml_create, kanv_ml_display, kanv_ml_reshape, kanv_ml_destroy, kanv_ml_timer,
                                     kanv_ml_overlay_display, kanv_ml_eps_render})
        trampoline(k);
    EXPECT_EQ(eval("winfo exists .top.w"), "1");
    // The defaults outlive the widget, so they are cleared here, which also tests the reset.
    ml_Kanv_ResetDefaultCallbacks(Val_unit);
    EXPECT_EQ(kanv_defaults.display, nullptr);
    EXPECT_EQ(kanv_defaults.create, nullptr);
}

// --- words ---------------------------------------------------------------------

TEST_F(OcamlBinding, SizesComeBackAsTheWordsTwoNPlusOne)
{
    Kanv* k = widget("-width 400 -height 300");
    ASSERT_NE(k, nullptr);
    // OCaml stores an int n as the word 2n + 1: 400 becomes 801 and 300 becomes 601. A bare 400
    // would be even, which the runtime takes for a pointer.
    EXPECT_EQ(ml_Kanv_Width(handle_of(k)), static_cast<value>(801));
    EXPECT_EQ(ml_Kanv_Height(handle_of(k)), static_cast<value>(601));
}

TEST_F(OcamlBinding, LayerTagsOfTheRealConstructorsAndNoOther)
{
    value normal = ocaml_layer_tag(0), overlay = ocaml_layer_tag(1);
    EXPECT_EQ(kanv_layer_from_tag(normal), KANV_LAYER_MAIN);
    EXPECT_EQ(kanv_layer_from_tag(overlay), KANV_LAYER_OVERLAY);
    EXPECT_EQ(normal, kanv_constructor_word(0x60d2e44fu));
    EXPECT_EQ(overlay, kanv_constructor_word(0x52208721u));
    Kanv* k = widget();
    ASSERT_NE(k, nullptr);
    // Small ints are not layer tags, so numbering the layers 0 and 1 must be refused too.
    for (long tag : {0L, 1L, 2L, -1L})
        EXPECT_EQ(ocaml_ml_use_layer_int(k, tag), "Invalid_argument: Unknown Kanv tag") << tag;
}

TEST_F(OcamlBinding, UseLayerSwitchesContextsForARecordWithAnOverlay)
{
    Kanv* k = widget();
    ASSERT_NE(k, nullptr);
    // The overlay is made by hand, from a plain X window and a second context, and planted in the
    // record, so that only the switching is under test.
    Window overlay_xid = XCreateSimpleWindow(display, top_xid(), 0, 0, 30, 20, 0, 0, 0);
    XMapWindow(display, overlay_xid);
    XSync(display, False);
    kwin::HGLRC overlay_context = kwin::wglCreateContext(k->hdc);
    ASSERT_NE(overlay_context, nullptr);
    k->overlay_window = overlay_xid;
    k->overlay_hglrc = overlay_context;
    ml_Kanv_UseLayer(handle_of(k), ocaml_layer_tag(1));
    EXPECT_EQ(kwin::wglGetCurrentContext(), overlay_context);
    ml_Kanv_UseLayer(handle_of(k), ocaml_layer_tag(0));
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc);
    // Goes back to the overlay first: if the bad tag 0 were taken for the main layer, the current
    // context would change and show it.
    ml_Kanv_UseLayer(handle_of(k), ocaml_layer_tag(1));
    EXPECT_EQ(ocaml_ml_use_layer_int(k, 0), "Invalid_argument: Unknown Kanv tag");
    EXPECT_EQ(kwin::wglGetCurrentContext(), overlay_context) << "a bad tag touches nothing";
    // The record must forget the overlay before it is destroyed, or its own clean-up could meet
    // dead handles. The main context is made current so that the deleted one is not in use.
    k->overlay_window = None;
    k->overlay_hglrc = nullptr;
    Kanv_MakeContextCurrent(k);
    kwin::wglDeleteContext(overlay_context);
    XDestroyWindow(display, overlay_xid);
}

TEST_F(OcamlBinding, UnloadDecodesTheIntWithItsSignAndIgnoresIntsNoBaseCanBe)
{
    Kanv* k = widget();
    ASSERT_NE(k, nullptr);
    KanvFontSlot* minus_one = nullptr;
    KanvFontSlot* five = nullptr;
    // A list_base of 0 marks a free slot. The first two free ones are borrowed, so that fonts
    // already registered are left alone.
    for (KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base != 0) continue;
        if (minus_one == nullptr) {
            minus_one = &slot;
        } else {
            five = &slot;
            break;
        }
    }
    // Checking the second is enough, since it is only looked for once the first is found.
    ASSERT_NE(five, nullptr);
    *minus_one = KanvFontSlot{-1, 0};
    *five = KanvFontSlot{5, 0};
    ml_Kanv_UnloadBitmapFont(handle_of(k), Val_long(-1));
    EXPECT_EQ(minus_one->list_base, 0) << "the OCaml int -1 is the base -1";
    // 2^32 + 5 is 5 in 32 bits, but names no base.
    ml_Kanv_UnloadBitmapFont(handle_of(k), Val_long((1L << 32) + 5));
    // Cutting the int to 32 bits would have matched base 5 and emptied this slot.
    EXPECT_EQ(five->list_base, 5);
    // The plain 5 does match, which also returns the second borrowed slot to the registry.
    ml_Kanv_UnloadBitmapFont(handle_of(k), Val_long(5));
    EXPECT_EQ(five->list_base, 0);
}
