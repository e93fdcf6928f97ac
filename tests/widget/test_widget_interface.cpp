// The widget's programming interface, against the real Tk, X server and
// Mesa: process defaults against per-widget settings, and what the record's
// accessors give.

#include <gtest/gtest.h>

#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

// One test creates three widgets in turn and changes the process defaults between creations, so
// each widget shows which defaults were in force when it was made.
class WidgetInterface : public WidgetTest {};

}  // namespace

TEST_F(WidgetInterface, DefaultsAndPerWidgetSettings)
{
    // Only the address of marker is compared; its value is never read.
    static int marker;
    Kanv_DefaultUserData(&marker);
    eval("kanv .top.a");
    EXPECT_EQ(Kanv_UserData(record(".top.a")), &marker);
    Kanv_ResetDefaultCallbacks();
    eval("kanv .top.b");
    EXPECT_EQ(Kanv_UserData(record(".top.b")), nullptr);

    reset_acting();
    Kanv_DisplayFunc(on_display);
    eval(".top.a render");
    EXPECT_EQ(logged("display"), 0) << "a default set later does not reach an existing widget";
    eval("kanv .top.c; .top.c render");
    // The log is not cleared between renders, so the count runs on: 0 after .top.a, 1 after
    // .top.c, then 2 once .top.a has its own callback.
    EXPECT_EQ(logged("display"), 1);
    Kanv* a = record(".top.a");
    Kanv_WidgetDisplayFunc(a, on_display);
    Kanv_WidgetDestroyFunc(a, on_destroy);
    Kanv_SetUserData(a, &marker);
    eval(".top.a render");
    EXPECT_EQ(logged("display"), 2);
    EXPECT_EQ(Kanv_UserData(a), &marker);
    EXPECT_EQ(Kanv_GetInterp(a), interp);
    EXPECT_EQ(Kanv_GetTkWindow(a), window(".top.a"));
    EXPECT_EQ(Kanv_GetDisplay(a), display);
    EXPECT_EQ(Kanv_GetScreen(a), Tk_Screen(window(".top.a")));
    EXPECT_EQ(Kanv_GetScreenNumber(a), DefaultScreen(display));
    EXPECT_EQ(Kanv_GetColormap(a), Tk_Colormap(window(".top.a")));
    EXPECT_EQ(Kanv_Width(a), 400);
    EXPECT_EQ(Kanv_Height(a), 400);
    // No pump() follows, so the destroy callback must have run by the time this returns.
    eval("destroy .top.a");
    EXPECT_EQ(destroy_seen.calls, 1);
}
