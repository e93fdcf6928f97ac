// kanv_boundary.h -- where the library meets application code: the error
// channel every layer reports through, and the calls of application
// callbacks, which keep a C++ exception from crossing Tcl and Tk.
//
// It depends on nothing but the public header, so that every layer of the
// library may include it.

#ifndef KANV_BOUNDARY_KANV_BOUNDARY_H
#define KANV_BOUNDARY_KANV_BOUNDARY_H

#include "kanv.h"

// Reports |message| (a complete text, trailing newline included) from the
// library's own work, which Tcl or Tk is running (realization, say).  The
// reporter returns; true when it asks that work to fail, which the caller
// then does through its ordinary failure path.
bool kanv_report_error(const char* message);

// Reports |message| from a Kanv_ operation that the application called and
// that holds nothing at this point and refuses afterwards.  The reporter may
// leave without returning (the OCaml binding raises Failure here).
void kanv_report_refusal(const char* message);

// Calls an application callback of the widget.  A C++ exception that leaves
// it is caught here: it becomes a Tcl background error of the widget's
// interpreter (the library's error channel once that interpreter is being
// deleted), and the caller goes on as after a callback that returned.
// |what| names the callback in the message ("display", "create", ...).
void kanv_call(Kanv_Callback proc, Kanv* kanv, const char* what);

// Calls a user-defined subcommand.  A C++ exception that leaves it becomes
// the command's Tcl error.
int kanv_call_subcommand(Kanv_CmdProc proc, Kanv* kanv, int argc, const char* argv[]);

#endif
