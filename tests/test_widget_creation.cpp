// Creating a widget, against the real Tk, X server and Mesa: the package and
// the kanv command, the option table and the option database, the one
// realization inside creation and the pixel-format request its options
// make, creations that fail, and the command's result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/census.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

// Runs kanv scripts through the fixture's interpreter and compares three views of the outcome: the
// text Tcl returns, the fields of the Kanv record, and what Tk and the X server report for the
// window. The configure output is checked row by row against one ordered table, so the position of
// a row matters. Where a test makes several widgets, realizations() is read before and after and
// the difference is what counts. Faults are forced by switching on an operation in kwin::seam
// before the script runs and clearing it before the outcome is examined. Default callbacks have to
// be set before kanv runs, because the create and reshape callbacks are called inside the command.
class WidgetCreation : public WidgetTest {};

// A row of "configure" with no options: name, database name and class, and
// default.
struct OptionRow {
    // These four are the leading elements of a configure row. The row has a fifth, the current
    // value, as in "-width width Width 400 400"; it is not part of the table.
    const char* name;
    // Option database lookups are case sensitive, so the inner capital counts: the switch
    // -privatecmap is looked up as privateCmap, and an entry written with the wrong case would
    // silently not apply.
    const char* db_name;
    const char* db_class;
    // Compared as text, so a boolean default spelt 1 would not match "true" although it means the
    // same. An empty string is how configure shows an option without a value; the record may hold
    // null for it.
    const char* default_value;
};

// The options in the order "configure" lists them.
const std::vector<OptionRow> kOptions = {
    {"-height", "height", "Height", "400"},
    {"-width", "width", "Width", "400"},
    {"-rgba", "rgba", "Rgba", "true"},
    {"-redsize", "redsize", "RedSize", "1"},
    {"-greensize", "greensize", "GreenSize", "1"},
    {"-bluesize", "bluesize", "BlueSize", "1"},
    {"-double", "double", "Double", "false"},
    {"-depth", "depth", "Depth", "false"},
    {"-depthsize", "depthsize", "DepthSize", "1"},
    {"-accum", "accum", "Accum", "false"},
    {"-accumredsize", "accumredsize", "AccumRedSize", "1"},
    {"-accumgreensize", "accumgreensize", "AccumGreenSize", "1"},
    {"-accumbluesize", "accumbluesize", "AccumBlueSize", "1"},
    {"-accumalphasize", "accumalphasize", "AccumAlphaSize", "1"},
    {"-alpha", "alpha", "Alpha", "false"},
    {"-alphasize", "alphasize", "AlphaSize", "1"},
    {"-stencil", "stencil", "Stencil", "false"},
    {"-stencilsize", "stencilsize", "StencilSize", "1"},
    {"-auxbuffers", "auxbuffers", "AuxBuffers", "0"},
    {"-privatecmap", "privateCmap", "PrivateCmap", "false"},
    {"-overlay", "overlay", "Overlay", "false"},
    {"-stereo", "stereo", "Stereo", "false"},
    {"-cursor", "cursor", "Cursor", ""},
    {"-time", "time", "Time", "1"},
    {"-sharelist", "sharelist", "ShareList", ""},
    {"-sharecontext", "sharecontext", "ShareContext", ""},
    {"-ident", "ident", "Ident", ""},
    {"-indirect", "indirect", "Indirect", "false"},
    // The context options come after the 28.
    {"-samples", "samples", "Samples", "0"},
    {"-srgb", "srgb", "Srgb", "false"},
    {"-glversion", "glVersion", "GlVersion", ""},
    {"-profile", "profile", "Profile", "any"},
    {"-debug", "debug", "Debug", "false"},
    {"-forwardcompat", "forwardCompat", "ForwardCompat", "false"},
    {"-swapinterval", "swapInterval", "SwapInterval", ""},
};

}  // namespace

TEST_F(WidgetCreation, InitProvidesThePackageAndTheCommand)
{
    EXPECT_EQ(eval("package present Kanv"), "1.5");
    EXPECT_EQ(eval("info commands kanv"), "kanv");
    std::string result;
    EXPECT_EQ(eval_code("kanv", &result), TCL_ERROR);
    EXPECT_EQ(result, "wrong # args: should be \"pathName read filename\"");
    EXPECT_EQ(eval("info commands kanv"), "kanv") << "the command stays";
    // A second Kanv_Init in the same interpreter is fine; another version is not.
    EXPECT_EQ(Kanv_Init(interp), TCL_OK);
    // Tcl lets a package be provided again only at the version it already has. The forget comes
    // first because providing 2.0 over 1.5 would fail in this script, before Kanv_Init is reached;
    // this way the clash arises inside Kanv_Init.
    eval("package forget Kanv; package provide Kanv 2.0");
    EXPECT_EQ(Kanv_Init(interp), TCL_ERROR);
}

TEST_F(WidgetCreation, OptionTableInOrderWithDatabaseNamesAndDefaults)
{
    eval("kanv .top.w");
    // The output is parsed back into a Tcl list so that rows are compared element by element.
    // Tcl_ListObjIndex hands out borrowed pointers, so the reference taken on the list must be
    // held until the last row has been compared.
    Tcl_Obj* list = Tcl_NewStringObj(eval(".top.w configure").c_str(), -1);
    Tcl_IncrRefCount(list);
    int n = 0;
    ASSERT_EQ(Tcl_ListObjLength(interp, list, &n), TCL_OK);
    // Both checks stop the test on failure, because the loop indexes kOptions by position and a
    // longer list would read past its end. The literal 35, 28 options plus 7 context options, also
    // catches a row added to the widget and the table alike.
    ASSERT_EQ(n, static_cast<int>(kOptions.size()));
    ASSERT_EQ(n, 35);
    for (int i = 0; i < n; ++i) {
        Tcl_Obj* row;
        Tcl_ListObjIndex(interp, list, i, &row);
        Tcl_Obj *name, *db_name, *db_class, *def;
        Tcl_ListObjIndex(interp, row, 0, &name);
        Tcl_ListObjIndex(interp, row, 1, &db_name);
        Tcl_ListObjIndex(interp, row, 2, &db_class);
        Tcl_ListObjIndex(interp, row, 3, &def);
        const OptionRow& want = kOptions[static_cast<std::size_t>(i)];
        EXPECT_STREQ(Tcl_GetString(name), want.name) << "row " << i;
        EXPECT_STREQ(Tcl_GetString(db_name), want.db_name) << want.name;
        EXPECT_STREQ(Tcl_GetString(db_class), want.db_class) << want.name;
        EXPECT_STREQ(Tcl_GetString(def), want.default_value) << want.name;
    }
    Tcl_DecrRefCount(list);
    EXPECT_EQ(eval(".top.w configure -width"), "-width width Width 400 400");
    EXPECT_EQ(eval(".top.w configure -ident"), "-ident ident Ident {} {}");
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    // Empty defaults are held in two ways: ident is an empty string that can be read directly,
    // while the share fields and the cursor are null and must be tested before use.
    EXPECT_STREQ(Kanv_Ident(k), "");
    EXPECT_EQ(k->share_list, nullptr) << "-sharelist stays null until given";
    EXPECT_EQ(k->share_context, nullptr);
    EXPECT_EQ(k->cursor, nullptr) << "an empty -cursor is no cursor";
    // The share options name Kanv widgets.
    eval("kanv .top.a -width 10 -height 10; kanv .top.b -width 10 -height 10");
    // The two named widgets have to exist before this line. The record keeps the path names as
    // strings, which is what the comparisons below read.
    eval(".top.w configure -sharelist .top.a -sharecontext .top.b -indirect true -ident me");
    EXPECT_STREQ(k->share_list, ".top.a");
    EXPECT_STREQ(k->share_context, ".top.b");
    EXPECT_EQ(k->indirect_flag, 1);
    EXPECT_STREQ(Kanv_Ident(k), "me");
}

TEST_F(WidgetCreation, OptionDatabaseEntriesOfClassKanvApply)
{
    // The entries must be in the database before the widget is made, since Tk consults it when the
    // options get their first values. They match by the class Kanv, and 7 takes the place of the
    // table's default of 1 for -time.
    eval("option add *Kanv.ident fromdb; option add *Kanv.time 7");
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    EXPECT_STREQ(k->ident, "fromdb");
    EXPECT_EQ(k->time, 7);
    EXPECT_EQ(eval("winfo class .top.w"), "Kanv");
}

TEST_F(WidgetCreation, CreationWithDefaultsRealizesOnceAt400By400)
{
    install_logging_defaults();
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
    EXPECT_EQ(realizations(), 1);
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(kanv_widget_list, k) << "in the list after creation";
    EXPECT_NE(k->hdc, nullptr);
    EXPECT_NE(k->hglrc, nullptr);
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc) << "the context is current after creation";
    XWindowAttributes atts;
    // Asks the server itself, so a size that had been recorded by Tk or the widget but not given
    // to the real window would show here.
    ASSERT_TRUE(XGetWindowAttributes(display, xid(".top.w"), &atts));
    EXPECT_EQ(atts.width, 400);
    EXPECT_EQ(atts.height, 400);
    EXPECT_EQ(atts.map_state, IsUnmapped) << "not shown before a geometry manager maps it";
    EXPECT_EQ(Tk_IsMapped(window(".top.w")), 0);
    EXPECT_EQ(kwin::Tk_GetHWND(xid(".top.w")), k->hwnd) << "the native window is the Tk window's X window";
    EXPECT_EQ(callback_log, (std::vector<std::string>{"create", "reshape 400x400"}))
        << "create then reshape, no display at creation";
}

TEST_F(WidgetCreation, CreationWithAVisualOptionRealizesOnceInsideOptionParsing)
{
    struct Case {
        const char* options;
        // The base 0x24 is PFD_SUPPORT_OPENGL (0x20) with PFD_DRAW_TO_WINDOW (0x04). -double adds
        // PFD_DOUBLEBUFFER (0x01), giving 0x25, and -stereo adds PFD_STEREO (0x02), giving 0x27.
        kwin::DWORD flags;
        // Colour is the sum of the red, green and blue sizes without alpha: the defaults give 1 +
        // 1 + 1 = 3, and three sizes of 8 give 24. The field is one byte, so 200 + 100 + 1 = 301
        // arrives as 301 - 256 = 45. Accum adds four sizes, hence 4. A size counts only when its
        // switch is on: -depthsize 24 without -depth requests 0 depth bits.
        int color, alpha, accum, depth, stencil, aux;
        kwin::BYTE type;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"", 0x24, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-double true", 0x25, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-double true -stereo true", 0x27, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-accum true", 0x24, 3, 0, 4, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-depthsize 24", 0x24, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-depth true -depthsize 24 -stencil true -stencilsize 8", 0x24, 3, 0, 0, 24, 8, 0, kwin::PFD_TYPE_RGBA, 400,
         400},
        {"-alpha true -alphasize 8 -redsize 8 -greensize 8 -bluesize 8", 0x24, 24, 8, 0, 0, 0, 0,
         kwin::PFD_TYPE_RGBA, 400, 400},
        {"-rgba false", 0x24, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_COLORINDEX, 400, 400},
        {"-auxbuffers 2", 0x24, 3, 0, 0, 0, 0, 2, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-redsize 200 -greensize 100", 0x24, (200 + 100 + 1) & 0xff, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 400, 400},
        {"-width 100 -height 50", 0x24, 3, 0, 0, 0, 0, 0, kwin::PFD_TYPE_RGBA, 100, 50},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = ".top.w" + std::to_string(n++);
        int before = realizations();
        eval("kanv " + path + " " + c.options);
        // A visual option already realizes the widget while the options are parsed, so the end of
        // creation must not do it again; a difference of 2 would mean a second window and context
        // had been built.
        EXPECT_EQ(realizations() - before, 1) << c.options;
        const kwin::PIXELFORMATDESCRIPTOR& rq = kwin::seam::LastPixelFormatRequest();
        EXPECT_EQ(rq.nSize, 40);
        EXPECT_EQ(rq.nVersion, 1);
        EXPECT_EQ(rq.dwFlags, c.flags) << c.options;
        EXPECT_EQ(rq.iPixelType, c.type) << c.options;
        EXPECT_EQ(rq.cColorBits, c.color) << c.options;
        EXPECT_EQ(rq.cAlphaBits, c.alpha) << c.options;
        EXPECT_EQ(rq.cAccumBits, c.accum) << c.options;
        EXPECT_EQ(rq.cDepthBits, c.depth) << c.options;
        EXPECT_EQ(rq.cStencilBits, c.stencil) << c.options;
        EXPECT_EQ(rq.cAuxBuffers, c.aux) << c.options;
        EXPECT_EQ(rq.iLayerType, 0);
        XWindowAttributes atts;
        ASSERT_TRUE(XGetWindowAttributes(display, xid(path.c_str()), &atts));
        EXPECT_EQ(atts.width, c.width) << c.options;
        EXPECT_EQ(atts.height, c.height) << c.options;
        // The server's size above is what the window has, and this is what Tk would ask of a
        // geometry manager. No manager is involved here, so both equal the options.
        EXPECT_EQ(Tk_ReqWidth(window(path.c_str())), c.width) << "the size is requested from Tk";
        EXPECT_EQ(Tk_ReqHeight(window(path.c_str())), c.height);
        eval("destroy " + path);
    }
}

// A failing configure is not rolled back: options are applied from left to right and those before
// the bad one stay. The window then has to be brought in line with the record even though the
// command returns an error.
TEST_F(WidgetCreation, OptionErrorsKeepEarlierOptionsAndTheWindowFollowsThem)
{
    eval("kanv .top.w -double true");
    Kanv* k = record(".top.w");
    // Reads the format actually set on the widget's device context instead of double_flag, so a
    // record that changed without its window being rebuilt is noticed.
    auto window_is_double = [&] {
        kwin::PIXELFORMATDESCRIPTOR pfd{};
        kwin::DescribePixelFormat(k->hdc, kwin::GetPixelFormat(k->hdc), sizeof pfd, &pfd);
        return (pfd.dwFlags & kwin::PFD_DOUBLEBUFFER) != 0;
    };
    struct Case {
        const char* options;
        const char* message;
        int double_flag;  // the record after the failure
        int width;
        // Counted against the state the preceding case left, since one widget runs through them in
        // order. It starts double buffered; the first case makes it single (1), the second double
        // again (1), the third touches only the width (0), and the last makes it single once more
        // (1).
        int rebuilds;
    };
    const std::vector<Case> cases = {
        {"-double 0 -width bogus", "bad screen distance \"bogus\"", 0, 400, 1},
        {"-double true -bogus 1", "unknown option \"-bogus\"", 1, 400, 1},
        {"-width 120 -bogus 1", "unknown option \"-bogus\"", 1, 120, 0},
        {"-double 0 -height 40000", "Kanv: -height 40000 is not a size the X server can hold (0 to 32767 pixels)", 0,
         120, 1},
    };
    for (const Case& c : cases) {
        int before = realizations();
        std::string result;
        EXPECT_EQ(eval_code(std::string(".top.w configure ") + c.options, &result), TCL_ERROR) << c.options;
        EXPECT_EQ(result, c.message) << c.options;
        EXPECT_EQ(k->double_flag, c.double_flag) << c.options << ": applied before the failing one";
        EXPECT_EQ(window_is_double(), c.double_flag == 1) << c.options << ": the window follows the record";
        EXPECT_EQ(k->requested_width, c.width) << c.options;
        EXPECT_EQ(Tk_ReqWidth(window(".top.w")), c.width) << c.options;
        EXPECT_EQ(k->width, 400) << c.options << ": the unmanaged window keeps its size";
        EXPECT_EQ(realizations(), before + c.rebuilds) << c.options;
        // In the last case 40000 is rejected and the height returns to 400, while -double 0 from
        // the same command stays applied. The width of 120 there is left over from the third case.
        EXPECT_EQ(k->requested_height, 400) << c.options << ": a size the server cannot hold is put back";
    }
    std::string result;
    // With an option name alone, configure is a query and succeeds; the same lone -width given to
    // kanv at creation fails for want of a value.
    EXPECT_EQ(eval_code(".top.w configure -width", &result), TCL_OK);
}

TEST_F(WidgetCreation, FailedCreationLeavesNothingBehind)
{
    install_logging_defaults();
    struct Case {
        const char* what;
        const char* options;
        // OP_COUNT serves as "no forced failure": in those cases the options themselves cause the
        // error.
        kwin::seam::Op failing;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown option", "-bogus 1", kwin::seam::OP_COUNT, "unknown option \"-bogus\""},
        {"missing value", "-width", kwin::seam::OP_COUNT, "value for \"-width\" missing"},
        {"bad value", "-double maybe", kwin::seam::OP_COUNT, "expected boolean value but got \"maybe\""},
        {"no native window", "", kwin::seam::OP_CREATE_WINDOW, "Kanv: couldn't create native window"},
        {"no pixel format", "", kwin::seam::OP_CHOOSE_PIXEL_FORMAT, "Kanv: couldn't choose pixel format"},
        {"format not set", "", kwin::seam::OP_SET_PIXEL_FORMAT, "Kanv: couldn't choose pixel format"},
        {"no context", "", kwin::seam::OP_CREATE_CONTEXT, "could not create rendering context"},
        {"no pixel format in option parsing", "-double true", kwin::seam::OP_CHOOSE_PIXEL_FORMAT,
         "Kanv: couldn't choose pixel format"},
    };
    for (const Case& c : cases) {
        callback_log.clear();
        if (c.failing != kwin::seam::OP_COUNT) kwin::seam::SetFailing(c.failing, true);
        std::string result;
        EXPECT_EQ(eval_code(std::string("kanv .top.w ") + c.options, &result), TCL_ERROR) << c.what;
        // Cleared before the checks, so that they and the next case run with working operations.
        kwin::seam::ClearFailing();
        EXPECT_EQ(result, c.message) << c.what;
        pump();
        EXPECT_EQ(eval("winfo exists .top.w"), "0") << c.what;
        EXPECT_EQ(eval("info commands .top.w"), "") << c.what;
        EXPECT_EQ(eval("info commands kanv"), "kanv") << c.what << ": kanv stays";
        // The create callback has not run when creation fails, yet the destroy callback has, so a
        // destroy callback must cope with a widget its create callback never saw.
        EXPECT_EQ(callback_log, (std::vector<std::string>{"destroy"})) << c.what;
        EXPECT_EQ(kanv_widget_list, nullptr) << c.what;
        // The cases share one path, and a remnant of one would upset the next. The census compares
        // native objects alive now with those at setup and expects no difference.
        EXPECT_EQ(census_change(census_at_setup), "") << c.what;
    }
    // And "kanv" still works.
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
}

TEST_F(WidgetCreation, ExistingPathFailsWithTksMessage)
{
    eval("frame .top.f");
    std::string result;
    EXPECT_EQ(eval_code("kanv .top.f", &result), TCL_ERROR);
    EXPECT_EQ(result, "window name \"f\" already exists in parent");
    EXPECT_EQ(eval_code("kanv .nosuch.w", &result), TCL_ERROR);
    EXPECT_EQ(result, "bad window path name \".nosuch\"");
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
}

TEST_F(WidgetCreation, CallbacksThatEvaluateTclLeaveThePathNameAsTheResult)
{
    Kanv_CreateFunc([](Kanv* k) { Tcl_Eval(Kanv_GetInterp(k), "set ::seen created"); });
    // Callbacks evaluate in the interpreter that is running kanv, so this one leaves 42 as its
    // result. The command has to put the path name there after its callbacks, or the caller would
    // receive 42.
    Kanv_ReshapeFunc([](Kanv* k) { Tcl_Eval(Kanv_GetInterp(k), "expr {6 * 7}"); });
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
    EXPECT_EQ(eval("set ::seen"), "created");
}
