// kanv_ocaml.h -- the OCaml binding as the rest of the library calls it.

#ifndef KANV_OCAML_KANV_OCAML_H
#define KANV_OCAML_KANV_OCAML_H

// Hands |message| to the OCaml printer "kanv_prerr", or raises Failure with
// it when no printer is registered (then it does not return).
void kanv_report_error(const char* message);

#endif
