// ocaml_runtime.h -- calls into the OCaml runtime the tests embed.

#ifndef KANV_TESTS_SUPPORT_OCAML_RUNTIME_H
#define KANV_TESTS_SUPPORT_OCAML_RUNTIME_H

#include <string>
#include <vector>

namespace kanv_test {

// Starts the runtime and runs the tests' OCaml unit, which registers its
// calls; once, before any other call here.
void ocaml_start(char** argv);
// Makes the binding's reporter the library's error reporter, as
// ml_Kanv_Init does.
void ocaml_install_binding_reporter();
// Registers "kanv_prerr": a printer that keeps the messages it receives,
// and installs the binding's reporter, which hands it the library's.
void ocaml_install_printer();
// Registers "kanv_prerr" as a printer that raises.
void ocaml_install_raising_printer();
// The messages the printer received since the last call.
std::vector<std::string> ocaml_take_messages();
// Calls the binding's reporter from OCaml, as an operation the program
// called reports: "returned", or "Failure: <message>".
std::string ocaml_report(const std::string& message);
// Evaluates a Tcl script from OCaml: its result, or "Failure: <message>"
// when the library raised Failure inside it.
std::string ocaml_tcl_eval(const std::string& script);
// The interpreter ocaml_tcl_eval uses.
void ocaml_set_interp(void* interp);

// The binding's exports called from OCaml, as "returned", "Failure: <message>"
// or "Invalid_argument: <message>".  The widget is passed as its handle.
std::string ocaml_ml_init();
std::string ocaml_ml_dump(void* widget, const std::string& file_name, bool colour);
std::string ocaml_ml_use_layer_int(void* widget, long tag_as_int);
// Registers "cltclinterp": a reference to |interp| as a boxed native integer.
void ocaml_register_interp(void* interp);
// The words of the layer constructors `normal (0) and `overlay (1), as the
// OCaml compiler made them.
long ocaml_layer_tag(int which);

}  // namespace kanv_test

#endif
