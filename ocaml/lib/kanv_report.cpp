// kanv_report.cpp -- the binding's error reporter: library messages go to
// the OCaml printer "kanv_prerr", or become Failure when there is none.

// Before the OCaml headers: they define Atom as a macro, which X uses as a type.
#include "ocaml/lib/kanv_ocaml.h"
#include "kanv.h"

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/mlvalues.h>

// The copy is a plain local until the printer is applied: the lookup in
// between does not allocate, so no garbage-collector root is needed.  An
// exception of the printer is captured and dropped.
//
// Without a printer, Failure may only leave from a report that an operation
// the program called made at a point where it holds nothing.  From inside
// the library's work under Tcl (realization) an exception would skip the
// rest of that work and Tcl's own bookkeeping of the command: the record
// held for ever, the widget half made, Tcl's evaluation left mid-way.  That
// work fails instead, with the report's text as its Tcl error.
int kanv_ml_report(const char* message, int how)
{
    const value* printer = caml_named_value("kanv_prerr");
    if (printer == nullptr) {
        if (how == KANV_REPORT_FROM_CALL) {
            kanv_before_raise();
            caml_failwith(message);
        }
        return 1;
    }
    value text = caml_copy_string(message);
    caml_callback_exn(*printer, text);
    return 0;
}

void kanv_ml_install_reporter() { Kanv_SetErrorReporter(kanv_ml_report); }
