// win32_report_error.cpp -- where library messages without an interpreter
// result go on Windows.
//
// The Linux build hands them to the OCaml printer (ocaml/kanv_report.cpp);
// this build has no OCaml binding, so they go to Tcl's standard error
// channel, the application's console or its redirected stderr, and the
// reporting code goes on, as it does after a printer returns.

#include <tcl.h>

#include "ocaml/kanv_ocaml.h"

void kanv_report_error(const char* message)
{
    Tcl_Channel channel = Tcl_GetStdChannel(TCL_STDERR);
    if (channel == nullptr) return;
    Tcl_WriteChars(channel, message, -1);
    Tcl_Flush(channel);
}
