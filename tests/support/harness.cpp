// harness.cpp -- the Tk fixture, the X error watch and the test program's main.

#include "support/harness.h"
#include "support/ocaml_runtime.h"
#include "support/test_display.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace kanv_test {

namespace {

std::ostringstream x_errors;

// Last in Tk's chain of error handlers for the display: whatever no layer
// call caught ends up here, and fails the running test.
int on_unexpected_x_error(ClientData, XErrorEvent* e)
{
    x_errors << "X protocol error: request " << static_cast<int>(e->request_code) << "."
             << static_cast<int>(e->minor_code) << ", error " << static_cast<int>(e->error_code) << ", serial "
             << e->serial << "; ";
    return 0;
}

Display* watched_display = nullptr;

}  // namespace

std::string take_x_errors()
{
    std::string s = x_errors.str();
    x_errors.str("");
    return s;
}

void TkTest::SetUp()
{
    // Listing the tests needs no display; running one of these does.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: DISPLAY is not set (ctest starts a private Xvfb)";
    interp = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    main_window = Tk_MainWindow(interp);
    display = Tk_Display(main_window);
    if (watched_display != display) {
        // Installed once per display and never removed: it is the oldest
        // handler, so Tk consults it only after every more specific one.
        Tk_CreateErrorHandler(display, -1, -1, -1, on_unexpected_x_error, nullptr);
        watched_display = display;
    }
    take_x_errors();
    eval("wm withdraw .; toplevel .top -width 400 -height 400; wm geometry .top 400x400+0+0");
    ASSERT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top")) != 0; }));
    pump();
}

void TkTest::TearDown()
{
    if (interp == nullptr) return;
    pump();
    if (!Tcl_InterpDeleted(interp)) {
        Tcl_Eval(interp, "destroy .");
    }
    Tcl_DeleteInterp(interp);
    interp = nullptr;
    if (display != nullptr) {
        XSync(display, False);
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
    }
    std::string errors = take_x_errors();
    EXPECT_EQ(errors, "") << "the test caused X protocol errors";
}

std::string TkTest::eval(const std::string& script)
{
    std::string result;
    int code = eval_code(script, &result);
    EXPECT_EQ(code, TCL_OK) << script << " -> " << result;
    return result;
}

int TkTest::eval_code(const std::string& script, std::string* result)
{
    int code = Tcl_Eval(interp, script.c_str());
    if (result != nullptr) *result = Tcl_GetStringResult(interp);
    return code;
}

void TkTest::pump()
{
    for (int round = 0; round < 3; ++round) {
        if (display != nullptr) XSync(display, False);
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
    }
}

bool TkTest::pump_until(const std::function<bool()>& done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (display != nullptr) XSync(display, False);
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Tk_Window TkTest::window(const char* path) { return Tk_NameToWindow(interp, path, main_window); }

Window TkTest::top_xid() { return Tk_WindowId(window(".top")); }

unsigned long read_window_pixel(Display* display, Window xid, int x, int y)
{
    XImage* image = XGetImage(display, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFFul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

std::vector<Window> x_children(Display* display, Window parent)
{
    Window root, parent_of_parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, parent, &root, &parent_of_parent, &children, &n)) return {};
    std::vector<Window> v(children, children + n);
    if (children) XFree(children);
    return v;
}

}  // namespace kanv_test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery, when the program is built)
    // starts neither Tcl nor OCaml: the sanitizer build's leak check would
    // count what they keep to the end.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    Tcl_FindExecutable(argv[0]);
    kanv_test::ocaml_start(argv);
    kanv_test::use_test_display();
    return RUN_ALL_TESTS();
}
