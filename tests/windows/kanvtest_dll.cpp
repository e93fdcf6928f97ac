// kanvtest_dll.cpp -- the test host as a Tcl extension for wish86.exe:
// "load kanvtest.dll Kanvtest" provides Kanv, from the test host's own copy
// of the library (the one its seams watch), and Kanvtest.

#include "tcl/kanvtest.h"

#include <tk.h>

#include "kanv.h"

void kanvtest_add_bench_commands(Tcl_Interp* interp);  // kanvtest_bench.cpp

extern "C" __declspec(dllexport) int Kanvtest_Init(Tcl_Interp* interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr || Tk_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
    if (Kanv_Init(interp) != TCL_OK) return TCL_ERROR;
    kanvtest_add_commands(interp);
    kanvtest_add_bench_commands(interp);
    return Tcl_PkgProvide(interp, "Kanvtest", "1.0");
}
