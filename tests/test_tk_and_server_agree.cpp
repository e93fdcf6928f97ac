// What Tk records of a widget's window and what the X server has agree at
// every step: the mapped state, a top-level's colormap windows, and the
// widget's Tk children across any number of rebuilds.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <tkInt.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/census.h"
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
        {"", false},                                       // new: waits for a geometry manager
        {"update", false},                                 // events change nothing
        {"place .top.w -x 0 -y 0; update", true},          // placed: Tk maps it
        {".top.w configure -double true", true},           // a rebuild of a shown widget shows at once
        {"place forget .top.w; update", false},            // forgotten: Tk unmaps it
        {".top.w configure -double false", false},         // a rebuild of a hidden one stays hidden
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
    eval("kanv .top.w -width 200 -height 150; place .top.w -x 0 -y 0;"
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
    eval("frame .top.f -width 30 -height 30; place .top.f -x 0 -y 0;"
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
