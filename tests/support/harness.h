// harness.h -- the fixture for tests against the real X server, Tk and Mesa,
// and what such tests read back from the server.
//
// TkTest gives each test a fresh Tcl interpreter with Tk on $DISPLAY and a
// mapped top-level ".top" (400 x 400).  It installs an X error handler on the
// display that records every protocol error no other handler took; a test
// that caused one fails in TearDown with the error's request, code and
// serial.

#ifndef KANV_TESTS_SUPPORT_HARNESS_H
#define KANV_TESTS_SUPPORT_HARNESS_H

#include <functional>
#include <string>
#include <vector>

// gtest first: X11 defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <tk.h>

namespace kanv_test {

class TkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Evaluates |script|; the test fails when it does not return TCL_OK.
    std::string eval(const std::string& script);
    // Evaluates |script| and returns its code; the result goes to |result|.
    int eval_code(const std::string& script, std::string* result = nullptr);

    // Processes every pending X event, Tcl event and idle handler.
    void pump();
    // Pumps until |done| holds or about |seconds| have passed; returns |done|.
    bool pump_until(const std::function<bool()>& done, double seconds = 5.0);

    Tk_Window window(const char* path);
    Window top_xid();  // X id of ".top"

    Tcl_Interp* interp = nullptr;
    Tk_Window main_window = nullptr;
    Display* display = nullptr;
};

// The X protocol errors that reached the fixture's handler (those no other
// handler took) since the last call, as text ("" if none).
std::string take_x_errors();

// Reads one pixel of X window |xid| from the server as 0xRRGGBB; 0xFFFFFFFF
// when the server gives no image.
unsigned long read_window_pixel(Display* display, Window xid, int x, int y);

// The child windows of X window |parent|, bottom of the stacking order first.
std::vector<Window> x_children(Display* display, Window parent);

}  // namespace kanv_test

#endif
