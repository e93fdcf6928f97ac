// test_tcl_suite.cpp -- the Tcl-level widget suite of tests/windows, which
// the Windows build runs in wish86.exe under Wine, run here on the X11
// backend: the same file, the same test host commands, in this program's
// interpreter (Tk, the package, and the OCaml printer for the library's
// messages, which kanvtest::reported hands to the suite).

#include <string>

#include "support/harness.h"
#include "support/ocaml_runtime.h"
#include "kanv.h"
#include "tcl/kanvtest.h"

namespace kanv_test {
namespace {

// kanvtest::reported: the messages the printer received since the last call.
int reported(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    std::string text;
    for (const std::string& m : ocaml_take_messages()) text += m;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

class TclSuite : public TkTest {};

TEST_F(TclSuite, EveryCaseOfTheSharedWidgetSuiteHolds)
{
    ocaml_install_printer();
    ASSERT_EQ(Kanv_Init(interp), TCL_OK);
    kanvtest_add_commands(interp);
    Tcl_CreateObjCommand(interp, "kanvtest::reported", reported, nullptr, nullptr);
    // The suite puts its widgets in the main window.
    eval("destroy .top; wm deiconify .; wm geometry . 700x500+0+0; update");
    const std::string dir = KANV_TCL_SUITE_DIR;
    std::string result;
    int code = eval_code("source {" + dir + "/harness.tcl}; source {" + dir + "/widget_suite.tcl}", &result);
    ASSERT_EQ(code, TCL_OK) << result;
    Tcl_Obj* failures = Tcl_GetVar2Ex(interp, "::check::failures", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** items = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(interp, failures, &count, &items), TCL_OK);
    for (int i = 0; i < count; ++i) ADD_FAILURE() << Tcl_GetString(items[i]);
    Kanv_ResetDefaultCallbacks();
}

}  // namespace
}  // namespace kanv_test
