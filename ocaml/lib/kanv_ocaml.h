// kanv_ocaml.h -- the OCaml binding as the rest of the library calls it:
// the error reporter, the trampolines, and the runtime side of the binding
// that the export stubs share (the callbacks cell, the layer tags).

#ifndef KANV_OCAML_LIB_KANV_OCAML_H
#define KANV_OCAML_LIB_KANV_OCAML_H

// The X and Tk headers come first: the OCaml headers define Atom as a
// function-like macro, which X uses as a type name.
#include "kanv.h"

// The binding's error reporter (a Kanv_ErrorReporter), which ml_Kanv_Init
// installs: hands |message| to the OCaml printer "kanv_prerr" and lets the
// reporting code go on.  With no printer registered, a report straight from
// an operation the program called raises Failure with the message (then it
// does not return); one from the library's work under Tcl makes that work
// fail instead, so that the failure comes back through the library and Tcl
// to OCaml (as the Tcl error of the command that ran it) and leaves nothing
// half done on its way.
int kanv_ml_report(const char* message, int how);
// Installs kanv_ml_report as the library's error reporter.
void kanv_ml_install_reporter();

// The seven trampolines: each applies one closure of the "kanv_callbacks"
// block (field number in brackets) to the widget record's address.  An
// exception of the closure is not caught.  While the callbacks cell is
// empty there is no block, and a trampoline does nothing.
void kanv_ml_create(Kanv* kanv);           // [0]
void kanv_ml_display(Kanv* kanv);          // [1]
void kanv_ml_reshape(Kanv* kanv);          // [2]
void kanv_ml_destroy(Kanv* kanv);          // [3]
void kanv_ml_timer(Kanv* kanv);            // [4]
void kanv_ml_overlay_display(Kanv* kanv);  // [5]
void kanv_ml_eps_render(Kanv* kanv);       // [6]

// What needs the OCaml runtime's types; a build for a platform without
// OCaml (Windows) has neither these nor the binding.
#if __has_include(<caml/mlvalues.h>)

// Only the caml_ names: the runtime's older short names (callback, alloc,
// invalid_argument...) are macros that would rewrite ordinary C++ names.
#ifndef CAML_NAME_SPACE
#define CAML_NAME_SPACE
#endif
#include <caml/mlvalues.h>

#include <cstdint>

// Where the OCaml runtime keeps the named value "kanv_callbacks" (the
// runtime's slot, not the block): null until a lookup finds the name, then
// set for the life of the process.  The trampolines read the block through
// it at every call, so a closure replaced in the block takes effect at once.
extern const value* kanv_callbacks_cell;

// Sets kanv_callbacks_cell when it is empty and "kanv_callbacks" is
// registered; an empty cell is tried again at the next call.
void kanv_lookup_callbacks();

// The word a constant constructor of a polymorphic variant has in this
// runtime, from its 32-bit form: the compiler sign-extends the 31-bit hash,
// so 0xb70bba31 is 0xffffffffb70bba31 in a 64-bit value.
constexpr value kanv_constructor_word(std::uint32_t word32)
{
    return static_cast<value>(static_cast<intnat>(static_cast<std::int32_t>(word32)));
}

// The layer number of an OCaml layer tag: `normal gives KANV_LAYER_MAIN,
// `overlay KANV_LAYER_OVERLAY; any other value raises Invalid_argument
// "Unknown Kanv tag".
int kanv_layer_from_tag(value tag);

// Raises the exception registered as "tkerror" with |message|; Failure with
// the same message when no such exception is registered.
[[noreturn]] void kanv_raise_tkerror(const char* message);

// Called right before an OCaml exception is raised from C.  The raise
// leaves the C frames between here and the OCaml handler without their
// epilogues; under AddressSanitizer those frames' stack marks would stay
// and trip later, unrelated frames at the same depth, so they are cleared
// first, as before a longjmp.
void kanv_before_raise();

#endif

#endif
