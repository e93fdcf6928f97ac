// The widget spine: package, option table, creation, configuration and
// realization, against the real Tk, X server and Mesa.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/extensions/Xfixes.h>
#include <tkInt.h>

#include <string>
#include <vector>

#include "support/census.h"
#include "support/gl_window.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

// Takes widgets through creation, configuration, rebuild, failure and destruction, and checks that
// the Kanv record outlives the native window it currently owns. A configure that changes a visual
// field replaces window, pixel format and context while the Tk path and the record stay, so tests
// keep the record pointer across a rebuild but ask for the X window id again. Pixels are read
// after a render and an XSync. Notices of destroyed windows arrive through the event loop, so a
// test pumps before it takes a census of live native objects. Failures are forced through
// kwin::seam, and those that end the process run in a child.
class Spine : public WidgetTest {};

// One expected row of configure. Rows are matched by position, so the order of kOptions is itself
// part of what is checked.
struct OptionRow {
    const char* name;
    const char* db_name;
    const char* db_class;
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
};

// A display callback: clears the widget to the colour its user data points
// at (three floats) and shows it.
void clear_to(Kanv* k)
{
    // The pointer is read again at each redraw, so the three floats must stay valid for as long as
    // the widget can draw. Callers set it through Kanv_DefaultUserData before they create the
    // widget.
    auto* rgb = static_cast<float*>(Kanv_UserData(k));
    glViewport(0, 0, Kanv_Width(k), Kanv_Height(k));
    glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Going through the widget lets one callback serve both kinds of buffering, as
    // Kanv_SwapBuffers flushes a single-buffered widget and swaps a double-buffered one. glFinish
    // then waits for the drawing to complete, so that a pixel read afterwards finds the colour.
    Kanv_SwapBuffers(k);
    glFinish();
}

}  // namespace

TEST_F(Spine, InitProvidesThePackageAndTheCommand)
{
    EXPECT_EQ(eval("package present Kanv"), "1.5");
    EXPECT_EQ(eval("info commands kanv"), "kanv");
    std::string result;
    EXPECT_EQ(eval_code("kanv", &result), TCL_ERROR);
    EXPECT_EQ(result, "wrong # args: should be \"pathName read filename\"");
    EXPECT_EQ(eval("info commands kanv"), "kanv") << "the command stays";
    // A second Kanv_Init in the same interpreter is fine; another version is not.
    EXPECT_EQ(Kanv_Init(interp), TCL_OK);
    // After the forget, 2.0 can be provided without complaint, and the mismatch with the version
    // Kanv_Init provides surfaces in Kanv_Init itself.
    eval("package forget Kanv; package provide Kanv 2.0");
    EXPECT_EQ(Kanv_Init(interp), TCL_ERROR);
}

TEST_F(Spine, OptionTableInOrderWithDatabaseNamesAndDefaults)
{
    eval("kanv .top.w");
    Tcl_Obj* list = Tcl_NewStringObj(eval(".top.w configure").c_str(), -1);
    // The reference keeps the list and its rows alive during the loop; the row and element
    // pointers fetched there are borrowed and are not released one by one.
    Tcl_IncrRefCount(list);
    int n = 0;
    ASSERT_EQ(Tcl_ListObjLength(interp, list, &n), TCL_OK);
    ASSERT_EQ(n, 28);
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
    EXPECT_STREQ(Kanv_Ident(k), "");
    EXPECT_EQ(k->share_list, nullptr) << "-sharelist stays null until given";
    EXPECT_EQ(k->share_context, nullptr);
    EXPECT_EQ(k->cursor, nullptr) << "an empty -cursor is no cursor";
    eval(".top.w configure -sharelist a -sharecontext b -indirect true -ident me");
    EXPECT_STREQ(k->share_list, "a");
    EXPECT_STREQ(k->share_context, "b");
    EXPECT_EQ(k->indirect_flag, 1);
    EXPECT_STREQ(Kanv_Ident(k), "me");
}

TEST_F(Spine, OptionDatabaseEntriesOfClassKanvApply)
{
    // Both patterns name the widget class, not a path, and have to be present before creation,
    // when Tk looks up first values. The text 7 ends up as an integer in the record.
    eval("option add *Kanv.ident fromdb; option add *Kanv.time 7");
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    EXPECT_STREQ(k->ident, "fromdb");
    EXPECT_EQ(k->time, 7);
    EXPECT_EQ(eval("winfo class .top.w"), "Kanv");
}

TEST_F(Spine, CreationWithDefaultsRealizesOnceAt400By400)
{
    install_logging_defaults();
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
    EXPECT_EQ(realizations(), 1);
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(kanv_widget_list, k) << "in the list after creation";
    // No event loop has run since the command returned, so the device context and the rendering
    // context must have been made within kanv itself and not by a later idle handler.
    EXPECT_NE(k->hdc, nullptr);
    EXPECT_NE(k->hglrc, nullptr);
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc) << "the context is current after creation";
    XWindowAttributes atts;
    ASSERT_TRUE(XGetWindowAttributes(display, xid(".top.w"), &atts));
    EXPECT_EQ(atts.width, 400);
    EXPECT_EQ(atts.height, 400);
    EXPECT_EQ(atts.map_state != IsUnmapped, true) << "realization maps it";
    EXPECT_EQ(kwin::Tk_GetHWND(xid(".top.w")), k->hwnd) << "the native window is the Tk window's X window";
    EXPECT_EQ(callback_log, (std::vector<std::string>{"create", "reshape 400x400"}))
        << "create then reshape, no display at creation";
}

TEST_F(Spine, CreationWithAVisualOptionRealizesOnceInsideOptionParsing)
{
    struct Case {
        const char* options;
        kwin::DWORD flags;
        // Sizes are requested only if their switch is on: -depthsize 24 alone leaves depth at 0,
        // and with -depth true it becomes 24. Accum is the sum of its four sizes, 1 + 1 + 1 + 1 =
        // 4. Colour leaves alpha out, so sizes of 8 throughout give 24 and a separate 8, and as a
        // byte it wraps: 301 becomes 45.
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
        EXPECT_EQ(realizations() - before, 1) << c.options;
        // This is the latest request made by any widget, so it has to be examined before the next
        // case creates one.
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
        EXPECT_EQ(Tk_ReqWidth(window(path.c_str())), c.width) << "the size is requested from Tk";
        EXPECT_EQ(Tk_ReqHeight(window(path.c_str())), c.height);
        eval("destroy " + path);
    }
}

TEST_F(Spine, RebuildOnlyWhenAVisualFieldChanges)
{
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    struct Step {
        const char* options;
        int rebuilds;
    };
    // The steps act on one widget, so their order matters. Double goes from false to true and
    // rebuilds; repeating it changes nothing. -stereo and -privatecmap are stored without a
    // rebuild of their own. -depthsize 16 differs from the stored 1 and rebuilds, while
    // -accumredsize 1 equals its default and does not.
    const std::vector<Step> steps = {
        {"-double true", 1},  {"-double true", 0}, {"-width 200", 0},   {"-stereo true", 0},
        {"-privatecmap true", 0}, {"-time 5 -ident x", 0}, {"-cursor crosshair", 0}, {"-depth true", 1},
        {"-depthsize 16", 1}, {"-accumredsize 1", 0},
    };
    for (const Step& s : steps) {
        int before = realizations();
        eval(std::string(".top.w configure ") + s.options);
        EXPECT_EQ(realizations() - before, s.rebuilds) << s.options;
    }
    // The last request here was made by the -depthsize 16 step, well after -stereo was stored.
    EXPECT_TRUE(kwin::seam::LastPixelFormatRequest().dwFlags & kwin::PFD_STEREO)
        << "a stored -stereo takes effect at the next rebuild";
    EXPECT_EQ(Tk_ReqWidth(window(".top.w")), 200);
    EXPECT_EQ(Tk_ReqHeight(window(".top.w")), 400);
    EXPECT_EQ(k->time, 5);
}

TEST_F(Spine, OptionErrorsKeepEarlierOptionsAndRebuildNothing)
{
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    int before = realizations();
    std::string result;
    // Options are taken from left to right, so -double is already in the record when -bogus is
    // met, and the error does not undo it.
    EXPECT_EQ(eval_code(".top.w configure -double true -bogus 1", &result), TCL_ERROR);
    EXPECT_EQ(result, "unknown option \"-bogus\"");
    EXPECT_EQ(k->double_flag, 1) << "applied before the failing one";
    EXPECT_EQ(realizations(), before) << "no rebuild after an option error";
    EXPECT_EQ(eval_code(".top.w configure -width", &result), TCL_OK);
}

TEST_F(Spine, FailedCreationLeavesNothingBehind)
{
    install_logging_defaults();
    struct Case {
        const char* what;
        const char* options;
        kwin::seam::Op failing;
        const char* message;
    };
    // The first three cases fail on the options themselves. The next four fail in realization, one
    // stage further each time: window, choice of format, setting the format, context. Choosing and
    // setting share one message. The last case repeats the format failure with a visual option,
    // which moves realization into option parsing and so tests clean-up from there.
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
        kwin::seam::ClearFailing();
        EXPECT_EQ(result, c.message) << c.what;
        pump();
        EXPECT_EQ(eval("winfo exists .top.w"), "0") << c.what;
        EXPECT_EQ(eval("info commands .top.w"), "") << c.what;
        EXPECT_EQ(eval("info commands kanv"), "kanv") << c.what << ": kanv stays";
        // Only destroy is logged: creation failed before the create callback was due, but the
        // widget is still taken down through its destroy callback.
        EXPECT_EQ(callback_log, (std::vector<std::string>{"destroy"})) << c.what;
        EXPECT_EQ(kanv_widget_list, nullptr) << c.what;
        EXPECT_EQ(census_change(census_at_setup), "") << c.what;
    }
    // And "kanv" still works.
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
}

TEST_F(Spine, ExistingPathFailsWithTksMessage)
{
    // A path can be refused for two reasons, a name already taken under its parent or a parent
    // that does not exist. The errors are Tk's and neither may stop a later creation under a good
    // path.
    eval("frame .top.f");
    std::string result;
    EXPECT_EQ(eval_code("kanv .top.f", &result), TCL_ERROR);
    EXPECT_EQ(result, "window name \"f\" already exists in parent");
    EXPECT_EQ(eval_code("kanv .nosuch.w", &result), TCL_ERROR);
    EXPECT_EQ(result, "bad window path name \".nosuch\"");
    EXPECT_EQ(eval("kanv .top.w"), ".top.w");
}

TEST_F(Spine, FailedRebuildLeavesAWidgetThatMakeCurrentAndSwapLeaveAlone)
{
    float green[3] = {0.0f, 1.0f, 0.0f};
    Kanv_DefaultUserData(green);
    eval("kanv .top.w -double true; pack .top.w");
    Kanv* k = record(".top.w");
    int flip = 0;
    for (kwin::seam::Op op : {kwin::seam::OP_CHOOSE_PIXEL_FORMAT, kwin::seam::OP_SET_PIXEL_FORMAT,
                              kwin::seam::OP_CREATE_CONTEXT}) {
        kwin::seam::SetFailing(op, true);
        std::string result;
        // Alternates so that each configure really changes the flag and attempts a rebuild. The
        // widget starts as true, and flip values 0, 1 and 2 give false, true and false. Repeating
        // a value would change nothing and never reach the forced failure.
        std::string value = flip++ % 2 ? "true" : "false";
        EXPECT_EQ(eval_code(".top.w configure -double " + value, &result), TCL_ERROR) << op;
        kwin::seam::ClearFailing();
        EXPECT_EQ(result, op == kwin::seam::OP_CREATE_CONTEXT ? "could not create rendering context"
                                                               : "Kanv: couldn't choose pixel format");
        EXPECT_EQ(Tk_WindowId(window(".top.w")), 0u) << "no window attached after a failed rebuild";
        // Neither ends the process.
        eval(".top.w makecurrent; .top.w swapbuffers; .top.w render");
        // The C entry points get the same check as the Tcl commands above. Without a live context
        // they must return quietly; on a live one a failing make-current ends the process.
        Kanv_MakeContextCurrent(k);
        Kanv_SwapBuffers(k);
        pump();
    }
    // A later rebuild brings it back.
    eval(std::string(".top.w configure -double ") + (k->double_flag ? "false" : "true") + "; pack .top.w");
    pump();
    ASSERT_NE(xid(".top.w"), 0u);
    // Set only after the recovery, so clear_to issues no GL calls while the widget is without a
    // context.
    Kanv_WidgetDisplayFunc(k, clear_to);
    eval(".top.w render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 5, 5), 0x00FF00ul);
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(census_change(census_at_setup), "") << "orphans of failed rebuilds are gone";
}

TEST_F(Spine, AfterARebuildTheOldWindowsDestructionDoesNotEndTheWidget)
{
    float blue[3] = {0.0f, 0.0f, 1.0f};
    Kanv_DefaultUserData(blue);
    Kanv_DestroyFunc(log_destroy);
    eval("kanv .top.w -width 80 -height 60; pack .top.w");
    pump();
    Window old = xid(".top.w");
    eval(".top.w configure -double true");
    EXPECT_NE(xid(".top.w"), old);
    // The first pump handles what is already queued, the sync brings in the server's notices about
    // the old window, and the second pump delivers them. Taken for the end of the current window,
    // such a notice would destroy the widget, which the checks below would show.
    pump();
    XSync(display, False);
    pump();
    EXPECT_EQ(eval("winfo exists .top.w"), "1");
    EXPECT_EQ(logged("destroy"), 0);
    Kanv* k = record(".top.w");
    ASSERT_NE(k, nullptr);
    Kanv_WidgetDisplayFunc(k, clear_to);
    eval(".top.w render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 5, 5), 0x0000FFul);
}

TEST_F(Spine, AWindowThatIsNotTheRecordsCurrentOneReleasesNothingOfIt)
{
    float blue[3] = {0.0f, 0.0f, 1.0f};
    Kanv_DefaultUserData(blue);
    Kanv_DisplayFunc(clear_to);
    eval("kanv .top.w -width 60 -height 60; place .top.w -x 0 -y 0; update");
    Kanv* k = record(".top.w");
    // Another native window of the class that still names the record, as a
    // window left from an earlier realization would.
    kwin::HWND stale = child_window("Kanv Class", kwin::Tk_GetHWND(top_xid()), 10, 10, kwin::WS_CHILD);
    ASSERT_NE(stale, nullptr);
    // From here two windows name the same record, but only the one in k->hwnd is its own.
    // Destroying the other must not release anything through that pointer.
    kwin::SetWindowLongA(stale, 0, reinterpret_cast<kwin::LONG_PTR>(k));
    // Taken once the stale window exists, so its destruction should show as exactly one window
    // fewer. Any other entry in the difference would be something released from the widget.
    kwin::seam::Census before = kwin::seam::LiveObjects();
    kwin::DestroyWindow(stale);
    EXPECT_EQ(census_change(before), "windows -1") << "the record's context belongs to its current window";
    EXPECT_EQ(k->context_ready, 1);
    eval(".top.w render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 30), 0x0000FFul);
}

TEST_F(Spine, OverlayIsRefusedWithOneWarning)
{
    ocaml_install_printer();
    // Discards messages collected so far, so that the comparison below sees those of this widget
    // alone.
    ocaml_take_messages();
    eval("kanv .top.w -overlay true");
    Kanv* k = record(".top.w");
    EXPECT_EQ(k->overlay_flag, 0);
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n"}));
    eval(".top.w configure -overlay true");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{})) << "stored until the next rebuild";
    // -overlay does not rebuild by itself, so an unrelated visual change is used to bring the
    // stored value into effect. The rebuild refuses it, warns, and leaves the flag at 0.
    eval(".top.w configure -double true");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n"}));
    EXPECT_EQ(k->overlay_flag, 0);
}

TEST_F(Spine, PendingConfigureNotifyIsDeliveredOnce)
{
    eval("kanv .top.w -width 120 -height 90; place .top.w -x 3 -y 4; update");
    eval("set ::configures {}; bind .top.w <Configure> {lappend ::configures %x %y %w %h}");
    // The pending flag lives in Tk's internal window structure, which is why tkInt.h is included
    // and the public window handle is cast.
    auto* winPtr = reinterpret_cast<TkWindow*>(window(".top.w"));
    eval(".top.w configure -double true");
    EXPECT_EQ(eval("set ::configures"), "") << "none when none was pending";
    // Set by hand to imitate a window to which Tk still owes a Configure event. The rebuild must
    // send the event and clear the flag, otherwise the same notice would remain due.
    winPtr->flags |= TK_NEED_CONFIG_NOTIFY;
    eval(".top.w configure -double false");
    // The binding appends four values per event, so one delivery gives the placed position 3 4 and
    // the size 120 90. A second delivery would make the list eight long.
    EXPECT_EQ(eval("set ::configures"), "3 4 120 90");
    EXPECT_FALSE(winPtr->flags & TK_NEED_CONFIG_NOTIFY);
}

TEST_F(Spine, RebuiltWidgetStacksBelowTheFirstFollowingSiblingWithAWindow)
{
    // The creation order a, w, b, c is also Tk's sibling order. .top.c is not placed, so .top.b is
    // the sibling that the rebuilt window has to be stacked against.
    eval("frame .top.a -width 50 -height 50; kanv .top.w -width 50 -height 50;"
         "frame .top.b -width 50 -height 50; frame .top.c -width 50 -height 50;"
         "place .top.a -x 0 -y 0; place .top.w -x 0 -y 0; place .top.b -x 0 -y 0; update");
    auto index_of = [&](const std::vector<Window>& v, Window w) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == w) return static_cast<int>(i);
        return -1;
    };
    // Just created, it was the last child: at the top of its siblings then.
    eval(".top.w configure -double true");
    std::vector<Window> v = x_children(display, top_xid());
    int w = index_of(v, xid(".top.w"));
    int b = index_of(v, xid(".top.b"));
    // Both windows must be found before positions are compared: index_of gives -1 for a missing
    // one, and with .top.b at index 0 the sum -1 + 1 would pass as "directly below".
    ASSERT_GE(w, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(w + 1, b) << "directly below .top.b, the first following sibling with a window";
    EXPECT_LT(index_of(v, xid(".top.a")), w);
}

TEST_F(Spine, AWidgetNoGeometryManagerPlacedKeepsItsSizeThroughARebuild)
{
    // The rebuilt window is restacked below .top.b; the server's notice of
    // that must not pass for a resize to Tk's unplaced 1 x 1.
    install_logging_defaults();
    // The placed frame has a window of its own and follows .top.w, so the rebuild has something to
    // restack against. That restacking is what makes the server send the notice in question.
    eval("kanv .top.w; frame .top.b -width 30 -height 30; place .top.b -x 0 -y 0");
    pump();
    Kanv* k = record(".top.w");
    callback_log.clear();
    eval(".top.w configure -double true");
    pump();
    EXPECT_EQ(k->width, 400);
    EXPECT_EQ(k->height, 400);
    EXPECT_EQ(logged("reshape 1x1"), 0);
    XWindowAttributes atts;
    ASSERT_TRUE(XGetWindowAttributes(display, xid(".top.w"), &atts));
    EXPECT_EQ(atts.width, 400);
    // Placed later, it takes the geometry manager's size as usual.
    eval("place .top.w -x 0 -y 0 -width 90 -height 70");
    // The new size reaches the widget through events, so the test waits for the callback instead
    // of checking at once.
    ASSERT_TRUE(pump_until([&] { return logged("reshape 90x70") == 1; }));
}

TEST_F(Spine, CursorGivenAtCreationShowsOnTheNativeWindow)
{
    int event_base, error_base;
    ASSERT_TRUE(XFixesQueryExtension(display, &event_base, &error_base));
    // A plain Tk frame with the same cursor gives the reference name, so the widget is compared
    // with what Tk itself shows.
    eval("frame .top.ref -width 100 -height 100 -cursor watch; place .top.ref -x 0 -y 0");
    eval("kanv .top.w -width 100 -height 100 -cursor watch; place .top.w -x 200 -y 200; update");
    // The server names the cursor it shows (Xlib's cursor loader names them).
    auto cursor_at = [&](Window w, int x, int y) {
        // The server shows the cursor of the window under the pointer, so the pointer is moved
        // into the window, and the sync and pump let that take effect before the image is fetched.
        XWarpPointer(display, None, w, 0, 0, 0, 0, x, y);
        XSync(display, False);
        pump();
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        // The name is copied into a string because it must outlast the image, which is freed next.
        // A missing image or name becomes an empty string.
        std::string name = image != nullptr && image->name != nullptr ? image->name : "";
        if (image != nullptr) XFree(image);
        return name;
    };
    std::string reference = cursor_at(xid(".top.ref"), 50, 50);
    ASSERT_EQ(reference, "watch");
    // Guards against a false pass in which one cursor shows everywhere. The point 150, 50 lies
    // between the frame, which ends at 100, and the widget, which starts at 200.
    ASSERT_NE(cursor_at(top_xid(), 150, 50), reference) << "elsewhere in the top-level another cursor shows";
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), reference);
    eval(".top.w configure -cursor crosshair");
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), "crosshair") << "a later -cursor applies at once";
    eval(".top.w configure -double true");
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), "crosshair") << "and survives a rebuild";
}

TEST_F(Spine, NativeWindowHasNoBackgroundTheServerPaints)
{
    float red[3] = {1.0f, 0.0f, 0.0f};
    Kanv_DefaultUserData(red);
    Kanv_DisplayFunc(clear_to);
    eval("kanv .top.w -width 60 -height 60; place .top.w -x 0 -y 0; update; .top.w render");
    XSync(display, False);
    ASSERT_EQ(read_window_pixel(display, xid(".top.w"), 30, 30), 0xFF0000ul);
    // A window with a background would be cleared to it here.
    XClearArea(display, xid(".top.w"), 0, 0, 0, 0, False);
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 30), 0xFF0000ul);
}

TEST_F(Spine, ColourIndexWidgetSizesItsFloatMaps)
{
    eval("kanv .top.w -rgba false");
    Kanv* k = record(".top.w");
    // This platform gives the closest RGBA format, of 24 colour bits: maps
    // of the most entries a colour-index widget has, 4096.
    EXPECT_EQ(k->ci_colormap_size, 4096);
    // Stops the test if the size is wrong, since the lines below index the maps up to entry 4095.
    ASSERT_EQ(k->map_size, 4096);
    ASSERT_NE(k->red_map, nullptr);
    EXPECT_EQ(k->red_map[4095] + k->green_map[0] + k->blue_map[100], 0.0f);
    // A marker in one entry: if the rebuild allocated new maps, the value would be lost. Switching
    // to RGBA afterwards must drop the three maps and reset the size with them.
    k->red_map[7] = 0.5f;
    eval(".top.w configure -double true");
    EXPECT_EQ(k->map_size, 4096);
    EXPECT_EQ(k->red_map[7], 0.5f) << "same size: the maps and their colours stay";
    eval(".top.w configure -rgba true");
    EXPECT_EQ(k->map_size, 0);
    EXPECT_EQ(k->red_map, nullptr);
    EXPECT_EQ(k->green_map, nullptr);
    EXPECT_EQ(k->blue_map, nullptr);
}

TEST_F(Spine, PrivateColourIndexPaletteBecomesTheWindowsColormap)
{
    eval("kanv .top.w -rgba false -privatecmap true");
    Kanv* k = record(".top.w");
    Colormap cmap = Tk_Colormap(window(".top.w"));
    EXPECT_NE(cmap, DefaultColormap(display, DefaultScreen(display)));
    // The colormap has to lead back to a palette as large as the widget's own map.
    // GetPaletteEntries with a null buffer copies nothing and returns the number of entries, which
    // gives the second count to compare.
    kwin::TkWinColormap* rec = kwin::TkWinColormapRecord(display, cmap);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->size, static_cast<kwin::UINT>(k->ci_colormap_size));
    EXPECT_EQ(kwin::GetPaletteEntries(rec->palette, 0, 0, nullptr), rec->size);
    eval("kanv .top.v -rgba false");
    // Without -privatecmap a colour-index widget stays on the screen's default colormap.
    EXPECT_EQ(Tk_Colormap(window(".top.v")), DefaultColormap(display, DefaultScreen(display)));
}

TEST_F(Spine, ClassIsRegisteredOnce)
{
    eval("kanv .top.a");
    EXPECT_EQ(kanv_class_registered, 1);
    // A second registration under the name fails: the widget never asks again.
    kwin::WNDCLASS wc = window_class("Kanv Class", kanv_window_proc);
    // RegisterClassA returns 0 for a name that is already taken, so asking again for a further
    // widget would look like a failure. The forced failure below shows that the second creation
    // does not ask.
    EXPECT_EQ(kwin::RegisterClassA(&wc), 0);
    kwin::seam::SetFailing(kwin::seam::OP_REGISTER_CLASS, true);
    EXPECT_EQ(eval("kanv .top.b"), ".top.b") << "registered already: not attempted";
}

TEST_F(Spine, ClassRegistrationFailureIsReported)
{
    // The class is registered once per process: this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 if the whole condition holds. The registration
    // flag is set even though registering failed, so the second creation skips that step and stops
    // at the native window instead, which explains the two different messages.
    EXPECT_EXIT(
        {
            kwin::seam::SetFailing(kwin::seam::OP_REGISTER_CLASS, true);
            std::string result;
            int code = eval_code("kanv .top.w", &result);
            kwin::seam::ClearFailing();
            bool gone = eval("winfo exists .top.w") == "0";
            std::string again;
            int second = eval_code("kanv .top.w", &again);
            std::exit(code == TCL_ERROR && result == "unable register Kanv window class" && gone &&
                              kanv_class_registered == 1 && second == TCL_ERROR &&
                              again == "Kanv: couldn't create native window"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Spine, MakeCurrentFailingOnALiveContextEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    eval("kanv .top.w");
    // The statement runs in a child process, so the forced failure ends with it and needs no
    // clearing here. The same command on a widget without a context returns quietly; on a live
    // context the failure trips the assertion.
    EXPECT_DEATH(
        {
            kwin::seam::SetFailing(kwin::seam::OP_MAKE_CURRENT, true);
            Tcl_Eval(interp, ".top.w makecurrent");
        },
        "kanv:[0-9]+: .*Assertion `res == TRUE' failed");
    // Has to be double buffered, because a single-buffered widget is flushed and would not reach
    // the failing swap.
    eval("kanv .top.d -double true");
    EXPECT_DEATH(
        {
            kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
            Tcl_Eval(interp, ".top.d swapbuffers");
        },
        "kanv:[0-9]+: .*Assertion `res == TRUE' failed");
}

TEST_F(Spine, SwapFollowsTheDoubleOption)
{
    eval("kanv .top.s; kanv .top.d -double true");
    kwin::seam::SetFailing(kwin::seam::OP_SWAP_BUFFERS, true);
    // Single-buffered: glFlush, never SwapBuffers, so the failing swap is not reached.
    eval(".top.s swapbuffers");
    // Must come before the double-buffered widget swaps: that call does reach SwapBuffers, and a
    // forced failure there would end the process.
    kwin::seam::ClearFailing();
    eval(".top.d swapbuffers");
}

TEST_F(Spine, ManyCreateDestroyCyclesLeaveNothingAlive)
{
    install_logging_defaults();
    for (int i = 0; i < 200; ++i) {
        // Odd rounds make a packed widget with visual options, which is realized during option
        // parsing; even rounds make a small one that no geometry manager handles.
        eval(i % 2 ? "kanv .top.w -double true -depth true; pack .top.w" : "kanv .top.w -width 50 -height 40");
        // Pumps at rounds 0, 50, 100 and 150 only. In the others the widget is destroyed with its
        // events still undelivered, so the final census also covers notices that arrive after
        // their widget has gone.
        if (i % 50 == 0) pump();
        eval("destroy .top.w");
    }
    pump();
    EXPECT_EQ(census_change(census_at_setup), "");
    EXPECT_EQ(logged("create"), 200);
    EXPECT_EQ(logged("destroy"), 200);
    EXPECT_EQ(kanv_widget_list, nullptr);
}
