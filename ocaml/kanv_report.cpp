// kanv_report.cpp -- the error reporter of library code that has no
// interpreter result to fill: the OCaml printer "kanv_prerr", or Failure.

// Before the OCaml headers: they define Atom as a macro, which X uses as a type.
#include "ocaml/kanv_ocaml.h"
#include "widget/kanv.h"

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/mlvalues.h>

// The copy is a plain local until the printer is applied: the lookup in
// between does not allocate, so no garbage-collector root is needed.
void kanv_report_error(const char* message)
{
    value text = caml_copy_string(message);
    const value* printer = caml_named_value("kanv_prerr");
    if (printer == nullptr) caml_failwith(message);
    caml_callback_exn(*printer, text);
}
