// The widget's native window, against the real Tk, X server and Mesa: its
// class, registered once per process, the cursor it shows, and that the
// server paints no background into it.

#include <gtest/gtest.h>

#include <X11/extensions/Xfixes.h>

#include <string>

#include "support/gl_window.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class WidgetNativeWindow : public WidgetTest {};

}  // namespace

TEST_F(WidgetNativeWindow, ClassIsRegisteredOnce)
{
    eval("kanv .top.a");
    EXPECT_EQ(kanv_class_registered, 1);
    // A second registration under the name fails: the widget never asks again.
    kwin::WNDCLASS wc = window_class("Kanv Class", kanv_window_proc);
    EXPECT_EQ(kwin::RegisterClassA(&wc), 0);
    kwin::seam::SetFailing(kwin::seam::OP_REGISTER_CLASS, true);
    EXPECT_EQ(eval("kanv .top.b"), ".top.b") << "registered already: not attempted";
}

TEST_F(WidgetNativeWindow, ClassRegistrationFailureIsReported)
{
    // The class is registered once per process: this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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

TEST_F(WidgetNativeWindow, CursorGivenAtCreationShowsOnTheNativeWindow)
{
    int event_base, error_base;
    ASSERT_TRUE(XFixesQueryExtension(display, &event_base, &error_base));
    eval("frame .top.ref -width 100 -height 100 -cursor watch; place .top.ref -x 0 -y 0");
    eval("kanv .top.w -width 100 -height 100 -cursor watch; place .top.w -x 200 -y 200; update");
    // The server names the cursor it shows (Xlib's cursor loader names them).
    auto cursor_at = [&](Window w, int x, int y) {
        XWarpPointer(display, None, w, 0, 0, 0, 0, x, y);
        XSync(display, False);
        pump();
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        std::string name = image != nullptr && image->name != nullptr ? image->name : "";
        if (image != nullptr) XFree(image);
        return name;
    };
    std::string reference = cursor_at(xid(".top.ref"), 50, 50);
    ASSERT_EQ(reference, "watch");
    ASSERT_NE(cursor_at(top_xid(), 150, 50), reference) << "elsewhere in the top-level another cursor shows";
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), reference);
    eval(".top.w configure -cursor crosshair");
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), "crosshair") << "a later -cursor applies at once";
    eval(".top.w configure -double true");
    EXPECT_EQ(cursor_at(xid(".top.w"), 50, 50), "crosshair") << "and survives a rebuild";
}

TEST_F(WidgetNativeWindow, NativeWindowHasNoBackgroundTheServerPaints)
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
