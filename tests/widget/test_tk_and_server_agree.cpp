// What Tk records of a widget's window and what the X server has agree at
// every step: the mapped state, a top-level's colormap windows, the
// widget's Tk children across any number of rebuilds, and the visual, depth
// and colormap of widgets on screens of other depths and on a display's
// second screen.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <tkInt.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/census.h"
#include "support/private_xvfb.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class TkAndServerAgree : public WidgetTest {
protected:
    bool server_mapped(Window xid)
    {
        XWindowAttributes atts;
        if (!XGetWindowAttributes(display, xid, &atts)) return false;
        return atts.map_state != IsUnmapped;
    }
    // The X windows a top-level's WM_COLORMAP_WINDOWS names (on its wrapper).
    std::vector<Window> colormap_windows(const char* toplevel)
    {
        Window root, wrapper, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(display, Tk_WindowId(window(toplevel)), &root, &wrapper, &children, &n);
        if (children) XFree(children);
        Window* list = nullptr;
        int count = 0;
        std::vector<Window> result;
        if (XGetWMColormapWindows(display, wrapper, &list, &count)) {
            result.assign(list, list + count);
            XFree(list);
        }
        return result;
    }
};

// The X protocol errors of a display other than the fixture's, as text:
// the handler is Tk's last for that display and takes every error.
std::string other_display_errors;
int on_other_display_error(ClientData, XErrorEvent* e)
{
    other_display_errors += "request " + std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
                            ", error " + std::to_string(e->error_code) + "; ";
    return 0;
}

// Watches |d| for X errors, once per display (Tk keeps a display open for
// the process, and its handlers with it).
void watch_errors(Display* d)
{
    static std::vector<Display*> watched;
    if (std::find(watched.begin(), watched.end(), d) != watched.end()) return;
    Tk_CreateErrorHandler(d, -1, -1, -1, on_other_display_error, nullptr);
    watched.push_back(d);
}

void fill_blue(Kanv* k)
{
    glViewport(0, 0, Kanv_Width(k), Kanv_Height(k));
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Kanv_SwapBuffers(k);
    glFinish();
}

}  // namespace

TEST_F(TkAndServerAgree, TheNativeWindowIsShownExactlyWhenTkShowsTheWidget)
{
    eval("kanv .top.w -width 50 -height 40");
    struct Step {
        const char* script;
        bool mapped;
    };
    const std::vector<Step> steps = {
        {"", false},                                // new: waits for a geometry manager
        {"update", false},                          // events change nothing
        {"place .top.w -x 0 -y 0; update", true},   // placed: Tk maps it
        {".top.w configure -double true", true},    // a rebuild of a shown widget shows at once
        {"place forget .top.w; update", false},     // forgotten: Tk unmaps it
        {".top.w configure -double false", false},  // a rebuild of a hidden one stays hidden
        {"update", false},
        {"place .top.w -x 5 -y 5; update", true},
    };
    for (const Step& step : steps) {
        eval(step.script);
        XSync(display, False);
        EXPECT_EQ(Tk_IsMapped(window(".top.w")) != 0, step.mapped) << step.script;
        EXPECT_EQ(server_mapped(xid(".top.w")), step.mapped) << step.script;
    }
}

TEST_F(TkAndServerAgree, AColourIndexWidgetLeavesItsToplevelsColormapWindowsWithIt)
{
    eval("toplevel .t2; kanv .t2.w -rgba false -privatecmap true -width 40 -height 40; pack .t2.w; update");
    Window w = xid(".t2.w");
    std::vector<Window> listed = colormap_windows(".t2");
    EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << "its own colormap is installed with it";
    eval(".t2.w configure -double true; update");
    Window rebuilt = xid(".t2.w");
    listed = colormap_windows(".t2");
    EXPECT_NE(std::find(listed.begin(), listed.end(), rebuilt), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), w), listed.end()) << "the replaced window is taken out";
    eval("destroy .t2.w; update");
    listed = colormap_windows(".t2");

    EXPECT_EQ(std::find(listed.begin(), listed.end(), rebuilt), listed.end()) << "taken out when it goes";
    EXPECT_EQ(std::find(listed.begin(), listed.end(), w), listed.end());
    EXPECT_EQ(eval("winfo exists .t2"), "1");
}

TEST_F(TkAndServerAgree, TkChildrenSurviveRebuildsAndDrawInside)
{
    Kanv_DisplayFunc(fill_blue);
    kwin::seam::Census census = kwin::seam::LiveObjects();
    eval(
        "kanv .top.w -width 200 -height 150; place .top.w -x 0 -y 0;"
        "frame .top.w.f -width 30 -height 20 -background red; place .top.w.f -x 10 -y 10;"
        "button .top.w.b -text Hi; place .top.w.b -x 60 -y 10;"
        "kanv .top.w.k -width 40 -height 30; place .top.w.k -x 120 -y 90; update");
    const std::vector<std::string> rebuilds = {"-double true", "-depth true", "-double false", "-stencil true"};
    for (const std::string& options : rebuilds) {
        eval(".top.w configure " + options);
        eval("update");
        for (const char* child : {".top.w.f", ".top.w.b", ".top.w.k"}) {
            Window root, parent, *children = nullptr;
            unsigned int n = 0;
            ASSERT_TRUE(XQueryTree(display, xid(child), &root, &parent, &children, &n)) << child << " " << options;
            if (children) XFree(children);
            EXPECT_EQ(parent, xid(".top.w")) << child << " lives in the new native window after " << options;
            EXPECT_TRUE(server_mapped(xid(child))) << child;
        }
        // All of them draw: the child kanv with its own context, the frame
        // and the button through Tk.
        eval(".top.w.k render; .top.w.b configure -text " + std::to_string(options.size()) +
             "; .top.w.f configure -background #00ff00; update idletasks");
        eval(".top.w render");
        XSync(display, False);
        EXPECT_EQ(read_window_pixel(display, xid(".top.w.k"), 20, 15), 0x0000FFul) << options;
        EXPECT_EQ(read_window_pixel(display, xid(".top.w.f"), 15, 10), 0x00FF00ul) << options;
        eval(".top.w.f configure -background red; update idletasks");
    }
    // Resized, and a rebuild of the child kanv inside, then the whole lot goes.
    eval("place .top.w -width 220 -height 160; .top.w.k configure -double true; update");
    eval(".top.w.k render");
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w.k"), 20, 15), 0x0000FFul);
    eval("destroy .top.w; update");
    EXPECT_EQ(eval("winfo exists .top.w.k"), "0");
    EXPECT_EQ(kanv_widget_list, nullptr);
    EXPECT_EQ(census_change(census), "") << "nothing of the widgets is left";
}

TEST_F(TkAndServerAgree, AWindowDestroyedBehindTksBackIsFreedOnceByTk)
{
    // An X window destroyed by someone else than Tk (here, plain Xlib) while
    // Tk still holds its Tk window: the server's notice must not end the
    // widget a second time when Tk destroys the Tk window later.
    Kanv_DestroyFunc(log_destroy);
    eval(
        "frame .top.f -width 30 -height 30; place .top.f -x 0 -y 0;"
        "kanv .top.w -width 30 -height 30; place .top.w -x 40 -y 0; update");
    Kanv* k = record(".top.w");
    XDestroyWindow(display, xid(".top.f"));
    XDestroyWindow(display, xid(".top.w"));
    pump();
    EXPECT_EQ(eval("winfo exists .top.f"), "1");
    EXPECT_EQ(eval("winfo exists .top.w"), "1");
    EXPECT_EQ(k->context_ready, 0) << "the native window's end released its context";
    eval(".top.w render; .top.w swapbuffers");
    take_x_errors();  // Tk's own requests on the vanished windows
    eval("destroy .top.f .top.w; update");
    take_x_errors();
    EXPECT_EQ(logged("destroy"), 1);
}

TEST_F(TkAndServerAgree, TkChildrenOfWidgetsOnOtherDepthsAndScreensGetTheWidgetsVisual)
{
    // Screen 0, the display's default, is 16-bit, where the only formats
    // with alpha have a 32-bit visual; screen 1 is a second screen.
    const std::string two =
        private_xvfb({"-screen", "0", "320x240x16", "-screen", "1", "320x240x24", "+extension", "COMPOSITE"});
    ASSERT_NE(two, "") << "no private Xvfb";
    eval("toplevel .s0 -screen " + two + ".0 -width 300 -height 200; toplevel .s1 -screen " + two +
         ".1 -width 300 -height 200; update");
    Display* other = Tk_Display(window(".s0"));
    ASSERT_EQ(Tk_Display(window(".s1")), other) << "one connection for both screens";
    ASSERT_EQ(DefaultScreen(other), 0);
    ASSERT_EQ(Tk_ScreenNumber(window(".s1")), 1);
    watch_errors(other);
    other_display_errors.clear();

    struct Case {
        const char* top;
        const char* options;  // at creation
        const char* rebuild;  // then, with a Tk child inside
        int depth;            // of the window at creation, 0: either
        int rebuilt_depth;
    };
    const std::vector<Case> cases = {
        {".s0", "-alpha true", "-alpha false", 32, 16},
        {".s0", "", "-alpha true", 16, 32},
        {".s1", "", "-double true", 24, 24},
        {".s1", "-alpha true", "-alpha false", 0, 24},
        {".s1", "-rgba false -privatecmap true", "-double true", 24, 24},
    };
    auto server_depth = [&](const std::string& path) {
        XWindowAttributes atts;
        if (!XGetWindowAttributes(other, Tk_WindowId(window(path.c_str())), &atts)) return -1;
        EXPECT_EQ(XVisualIDFromVisual(atts.visual), XVisualIDFromVisual(Tk_Visual(window(path.c_str()))))
            << path << ": Tk's visual is the server's";
        EXPECT_EQ(atts.depth, Tk_Depth(window(path.c_str()))) << path << ": Tk's depth is the server's";
        return atts.depth;
    };
    for (const Case& c : cases) {
        const std::string k = std::string(c.top) + ".k", what = k + " " + c.options;
        eval("kanv " + k + " -width 80 -height 60 " + c.options + "; place " + k + " -x 0 -y 0; update");
        int depth = server_depth(k);
        if (c.depth != 0) {
            EXPECT_EQ(depth, c.depth) << what;
        }
        eval("frame " + k + ".f -width 20 -height 20 -background red; place " + k + ".f -x 5 -y 5; update");
        EXPECT_EQ(server_depth(k + ".f"), depth) << what << ": a child of the widget's depth";
        eval(k + " configure " + c.rebuild + "; update");
        EXPECT_EQ(server_depth(k), c.rebuilt_depth) << what << ", then " << c.rebuild;
        eval("frame " + k + ".g -width 20 -height 20 -background blue; place " + k +
             ".g -x 30 -y 5;"
             "frame " +
             k + ".f.h -width 5 -height 5; place " + k + ".f.h -x 0 -y 0; update");
        EXPECT_EQ(server_depth(k + ".g"), c.rebuilt_depth) << what << ", then " << c.rebuild;
        EXPECT_EQ(server_depth(k + ".f.h"), depth) << what << ": inside the earlier child";
        eval("destroy " + k + "; update");
        XSync(other, False);
        pump();
        EXPECT_EQ(other_display_errors, "") << what << ", then " << c.rebuild;
        other_display_errors.clear();
    }

    // On an 8-bit screen the GL has no visual at all.
    const std::string eight = private_xvfb({"-screen", "0", "320x240x8"});
    ASSERT_NE(eight, "") << "no private Xvfb";
    eval("toplevel .s8 -screen " + eight + " -width 100 -height 100; update");
    watch_errors(Tk_Display(window(".s8")));
    std::string result;
    EXPECT_EQ(eval_code("kanv .s8.k", &result), TCL_ERROR);
    EXPECT_EQ(result, "Kanv: couldn't choose pixel format: the screen offers no OpenGL visual at depth 8");
    EXPECT_EQ(eval("winfo exists .s8.k"), "0");
    eval("destroy .s0 .s1 .s8; update");
    XSync(Tk_Display(window(".")), False);
    pump();
    EXPECT_EQ(other_display_errors, "");
}
