// Realizing a widget and realizing it again, against the real Tk, X server
// and Mesa: which option changes rebuild it, a rebuild that fails and the
// one after it, windows an earlier realization leaves behind, the overlay
// every realization refuses, the geometry and stacking a rebuilt window
// keeps, and the float maps and private colormap of colour-index widgets.

#include <gtest/gtest.h>

#include <tkInt.h>

#include <string>
#include <vector>

#include "support/census.h"
#include "support/gl_window.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class WidgetRealization : public WidgetTest {};

}  // namespace

TEST_F(WidgetRealization, RebuildOnlyWhenAVisualFieldChanges)
{
    eval("kanv .top.w");
    Kanv* k = record(".top.w");
    struct Step {
        const char* options;
        int rebuilds;
    };
    const std::vector<Step> steps = {
        {"-double true", 1},      {"-double true", 0},     {"-width 200", 0},        {"-stereo true", 0},
        {"-privatecmap true", 0}, {"-time 5 -ident x", 0}, {"-cursor crosshair", 0}, {"-depth true", 1},
        {"-depthsize 16", 1},     {"-accumredsize 1", 0},
    };
    for (const Step& s : steps) {
        int before = realizations();
        eval(std::string(".top.w configure ") + s.options);
        EXPECT_EQ(realizations() - before, s.rebuilds) << s.options;
    }
    EXPECT_TRUE(kwin::seam::LastPixelFormatRequest().dwFlags & kwin::PFD_STEREO)
        << "a stored -stereo takes effect at the next rebuild";
    EXPECT_EQ(Tk_ReqWidth(window(".top.w")), 200);
    EXPECT_EQ(Tk_ReqHeight(window(".top.w")), 400);
    EXPECT_EQ(k->time, 5);
}

// Each option changed alone on a widget of its own: those the pixel format
// and the context are made from, and the sharing ones, rebuild once; the
// others never.  A rebuild whose format or context cannot be had still
// asks for a format.
TEST_F(WidgetRealization, EachOptionThatRebuildsDoesAndNoOtherDoes)
{
    struct Change {
        const char* option;
        const char* value;
        int rebuilds;
    };
    const std::vector<Change> changes = {
        {"-height", "300", 0},       {"-width", "300", 0},
        {"-rgba", "false", 1},       {"-redsize", "2", 1},
        {"-greensize", "2", 1},      {"-bluesize", "2", 1},
        {"-double", "true", 1},      {"-depth", "true", 1},
        {"-depthsize", "2", 1},      {"-accum", "true", 1},
        {"-accumredsize", "2", 1},   {"-accumgreensize", "2", 1},
        {"-accumbluesize", "2", 1},  {"-accumalphasize", "2", 1},
        {"-alpha", "true", 1},       {"-alphasize", "2", 1},
        {"-stencil", "true", 1},     {"-stencilsize", "2", 1},
        {"-auxbuffers", "1", 1},     {"-privatecmap", "true", 0},
        {"-overlay", "true", 0},     {"-stereo", "true", 0},
        {"-cursor", "crosshair", 0}, {"-time", "5", 0},
        {"-sharelist", "SELF", 1},   {"-sharecontext", "SELF", 1},
        {"-ident", "x", 0},          {"-indirect", "true", 0},
        {"-samples", "2", 1},        {"-srgb", "true", 1},
        {"-glversion", "2.1", 1},    {"-profile", "compatibility", 1},
        {"-debug", "true", 1},       {"-forwardcompat", "true", 1},
        {"-swapinterval", "1", 0},
    };
    int n = 0;
    for (const Change& c : changes) {
        std::string path = ".top.w" + std::to_string(n++);
        eval("kanv " + path);
        std::string value = std::string(c.value) == "SELF" ? path : c.value;
        int before = realizations();
        eval_code(path + " configure " + c.option + " {" + value + "}");
        EXPECT_EQ(realizations() - before, c.rebuilds) << c.option << " " << value;
        eval("destroy " + path);
    }
}

TEST_F(WidgetRealization, FailedRebuildLeavesAWidgetThatMakeCurrentAndSwapLeaveAlone)
{
    float green[3] = {0.0f, 1.0f, 0.0f};
    Kanv_DefaultUserData(green);
    eval("kanv .top.w -double true; pack .top.w");
    Kanv* k = record(".top.w");
    int flip = 0;
    for (kwin::seam::Op op :
         {kwin::seam::OP_CHOOSE_PIXEL_FORMAT, kwin::seam::OP_SET_PIXEL_FORMAT, kwin::seam::OP_CREATE_CONTEXT,
          kwin::seam::OP_SERVER_REFUSES_FORMAT_WINDOW, kwin::seam::OP_SERVER_REFUSES_CONTEXT}) {
        const bool context_step = op == kwin::seam::OP_CREATE_CONTEXT || op == kwin::seam::OP_SERVER_REFUSES_CONTEXT;
        kwin::seam::SetFailing(op, true);
        std::string result;
        std::string value = flip++ % 2 ? "true" : "false";
        EXPECT_EQ(eval_code(".top.w configure -double " + value, &result), TCL_ERROR) << op;
        kwin::seam::ClearFailing();
        EXPECT_EQ(result, context_step ? "could not create rendering context" : "Kanv: couldn't choose pixel format")
            << op;
        EXPECT_EQ(Tk_WindowId(window(".top.w")), 0u) << "no window attached after a failed rebuild";
        EXPECT_EQ(k->hglrc, nullptr) << op << ": no released context stays in the record";
        EXPECT_EQ(kwin::GetPixelFormat(k->hdc) != 0, context_step) << op << ": the device context is the new window's";
        // Neither ends the process.
        eval(".top.w makecurrent; .top.w swapbuffers; .top.w render");
        Kanv_MakeContextCurrent(k);
        Kanv_SwapBuffers(k);
        pump();
    }
    // A later rebuild brings it back.
    eval(std::string(".top.w configure -double ") + (k->double_flag ? "false" : "true") + "; pack .top.w");
    pump();
    ASSERT_NE(xid(".top.w"), 0u);
    Kanv_WidgetDisplayFunc(k, clear_to);
    eval(".top.w render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 5, 5), 0x00FF00ul);
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(census_change(census_at_setup), "") << "orphans of failed rebuilds are gone";
}

TEST_F(WidgetRealization, AfterARebuildTheOldWindowsDestructionDoesNotEndTheWidget)
{
    float blue[3] = {0.0f, 0.0f, 1.0f};
    Kanv_DefaultUserData(blue);
    Kanv_DestroyFunc(log_destroy);
    eval("kanv .top.w -width 80 -height 60; pack .top.w");
    pump();
    Window old = xid(".top.w");
    eval(".top.w configure -double true");
    EXPECT_NE(xid(".top.w"), old);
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

TEST_F(WidgetRealization, AWindowThatIsNotTheRecordsCurrentOneReleasesNothingOfIt)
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
    kwin::SetWindowLongA(stale, 0, reinterpret_cast<kwin::LONG_PTR>(k));
    kwin::seam::Census before = kwin::seam::LiveObjects();
    kwin::DestroyWindow(stale);
    EXPECT_EQ(census_change(before), "windows -1") << "the record's context belongs to its current window";
    EXPECT_EQ(k->context_ready, 1);
    eval(".top.w render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 30), 0x0000FFul);
}

TEST_F(WidgetRealization, OverlayIsRefusedWithOneWarning)
{
    ocaml_install_printer();
    ocaml_take_messages();
    eval("kanv .top.w -overlay true");
    Kanv* k = record(".top.w");
    EXPECT_EQ(k->overlay_flag, 0);
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n"}));
    eval(".top.w configure -overlay true");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{})) << "stored until the next rebuild";
    eval(".top.w configure -double true");
    EXPECT_EQ(ocaml_take_messages(), (std::vector<std::string>{"Warning: couldn't setup overlay.\n"}));
    EXPECT_EQ(k->overlay_flag, 0);
}

TEST_F(WidgetRealization, PendingConfigureNotifyIsDeliveredOnce)
{
    eval("kanv .top.w -width 120 -height 90; place .top.w -x 3 -y 4; update");
    eval("set ::configures {}; bind .top.w <Configure> {lappend ::configures %x %y %w %h}");
    auto* winPtr = reinterpret_cast<TkWindow*>(window(".top.w"));
    eval(".top.w configure -double true");
    EXPECT_EQ(eval("set ::configures"), "") << "none when none was pending";
    winPtr->flags |= TK_NEED_CONFIG_NOTIFY;
    eval(".top.w configure -double false");
    EXPECT_EQ(eval("set ::configures"), "3 4 120 90");
    EXPECT_FALSE(winPtr->flags & TK_NEED_CONFIG_NOTIFY);
}

TEST_F(WidgetRealization, RebuiltWidgetStacksBelowTheFirstFollowingSiblingWithAWindow)
{
    eval(
        "frame .top.a -width 50 -height 50; kanv .top.w -width 50 -height 50;"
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
    ASSERT_GE(w, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(w + 1, b) << "directly below .top.b, the first following sibling with a window";
    EXPECT_LT(index_of(v, xid(".top.a")), w);
}

TEST_F(WidgetRealization, ARebuildOnTheScreenExposesNothingOfTheParentAndKeepsThePictureUntilTheNextFrame)
{
    // The parent's background is red: while a rebuild left any of it
    // exposed, the screen would show red there, and the parent would get an
    // Expose (a Tk frame then redraws all of itself).
    float colours[3][3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    const unsigned long pixels[3] = {0x00FF00ul, 0x0000FFul, 0xFFFFFFul};
    eval(
        "frame .top.f -width 120 -height 100 -background #ff0000; place .top.f -x 0 -y 0;"
        "kanv .top.f.w -width 80 -height 60; place .top.f.w -x 10 -y 10; update");
    Kanv* k = record(".top.f.w");
    Kanv_WidgetDisplayFunc(k, clear_to);
    Kanv_SetUserData(k, colours[0]);
    eval(".top.f.w render");
    XSync(display, False);
    ASSERT_EQ(read_window_pixel(display, xid(".top.f.w"), 40, 30), pixels[0]);
    pump();  // the parent's exposes of its own mapping
    eval("set ::parent_exposes 0; bind .top.f <Expose> {incr ::parent_exposes}");
    const std::vector<std::string> rebuilds = {"-double true", "-depth true", "-double false -depth false"};
    for (std::size_t i = 0; i < rebuilds.size(); ++i) {
        Kanv_SetUserData(k, colours[(i + 1) % 3]);
        eval(".top.f.w configure " + rebuilds[i]);
        XSync(display, False);
        EXPECT_EQ(read_window_pixel(display, xid(".top.f.w"), 40, 30), pixels[i % 3])
            << rebuilds[i] << ": the last frame stays on the screen until the next one";
        pump();
        EXPECT_EQ(read_window_pixel(display, xid(".top.f.w"), 40, 30), pixels[(i + 1) % 3])
            << rebuilds[i] << ": the redraw after the rebuild drew";
        EXPECT_EQ(eval("set ::parent_exposes"), "0") << rebuilds[i];
    }
}

TEST_F(WidgetRealization, AWidgetNoGeometryManagerPlacedKeepsItsSizeThroughARebuild)
{
    // The rebuilt window is restacked below .top.b; the server's notice of
    // that must not pass for a resize to Tk's unplaced 1 x 1.
    install_logging_defaults();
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
    ASSERT_TRUE(pump_until([&] { return logged("reshape 90x70") == 1; }));
}

TEST_F(WidgetRealization, ColourIndexWidgetSizesItsFloatMaps)
{
    eval("kanv .top.w -rgba false");
    Kanv* k = record(".top.w");
    // This platform gives the closest RGBA format, of 24 colour bits: maps
    // of the most entries a colour-index widget has, 4096.
    EXPECT_EQ(k->ci_colormap_size, 4096);
    ASSERT_EQ(k->map_size, 4096);
    ASSERT_NE(k->red_map, nullptr);
    EXPECT_EQ(k->red_map[4095] + k->green_map[0] + k->blue_map[100], 0.0f);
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

TEST_F(WidgetRealization, PrivateColourIndexPaletteBecomesTheWindowsColormap)
{
    eval("kanv .top.w -rgba false -privatecmap true");
    Kanv* k = record(".top.w");
    Colormap cmap = Tk_Colormap(window(".top.w"));
    EXPECT_NE(cmap, DefaultColormap(display, DefaultScreen(display)));
    kwin::TkWinColormap* rec = kwin::TkWinColormapRecord(display, cmap);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->size, static_cast<kwin::UINT>(k->ci_colormap_size));
    EXPECT_EQ(kwin::GetPaletteEntries(rec->palette, 0, 0, nullptr), rec->size);
    eval("kanv .top.v -rgba false");
    // Without a private colormap the widget shares the screen's palette: the
    // screen's default colormap, or, where the format's visual is another
    // than the screen's default, the colormap of that visual that stands
    // for the same shared palette.
    Colormap shared = Tk_Colormap(window(".top.v"));
    if (Tk_Visual(window(".top.v")) == DefaultVisual(display, DefaultScreen(display))) {
        EXPECT_EQ(shared, DefaultColormap(display, DefaultScreen(display)));
    }
    EXPECT_EQ(kwin::TkWinColormapRecord(display, shared),
              kwin::TkWinColormapRecord(display, DefaultColormap(display, DefaultScreen(display))));
}

// A widget made inside a frame that has no X window yet makes the frame's
// window first; Tk then delivers the frame's pending ConfigureNotify at once,
// and a <Configure> binding may destroy the frame, and the new widget with
// it.  The creation fails with the message that says so, and leaves nothing.
TEST_F(WidgetRealization, AParentWhoseWindowTheCreationMakesMayEndTheWidget)
{
    for (const char* binding : {"destroy .top.f", "destroy .top.f.w", "rename .top.f.w {}"}) {
        eval("wm withdraw .top; frame .top.f; place .top.f -x 0 -y 0 -width 40 -height 40; update idletasks");
        ASSERT_EQ(Tk_WindowId(window(".top.f")), static_cast<Window>(None)) << "the frame has no window yet";
        eval(std::string("bind .top.f <Configure> {") + binding + "}");
        kwin::seam::Census before = kwin::seam::LiveObjects();
        std::string result;
        EXPECT_EQ(eval_code("kanv .top.f.w -width 20 -height 20", &result), TCL_ERROR) << binding;
        EXPECT_EQ(result, "Kanv: widget destroyed while it was being realized") << binding;
        EXPECT_EQ(eval("info commands .top.f.w"), "") << binding;
        EXPECT_EQ(eval("winfo exists .top.f.w"), "0") << binding;
        pump();
        EXPECT_EQ(census_change(before), "") << binding;
        EXPECT_EQ(kanv_widget_list, nullptr) << binding;
        EXPECT_EQ(take_x_errors(), "") << binding;
        eval("destroy .top.f; wm deiconify .top");
    }
}
