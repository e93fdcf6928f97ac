// ocaml_runtime.cpp -- the C side of the tests' OCaml unit.

#include "support/ocaml_runtime.h"

#include <tcl.h>

#include "ocaml/lib/kanv_ocaml.h"
#include "widget/kanv_internal.h"

// After the X and Tk headers: OCaml defines Atom as a macro.
#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

namespace {

Tcl_Interp* eval_interp = nullptr;

value call(const char* name, value arg)
{
    // The lookup gives null for a name not registered, and it is dereferenced unchecked, so
    // ocaml_start must have run the unit that registers |name|.
    const value* closure = caml_named_value(name);
    return caml_callback(*closure, arg);
}

}  // namespace

extern "C" value kanv_test_report(value message)
{
    kanv_ml_report(String_val(message), KANV_REPORT_FROM_CALL);
    return Val_unit;
}

extern "C" value kanv_test_tcl_eval(value script)
{
    CAMLparam1(script);
    // The return code is dropped: a script's error message comes back just as a result would. The
    // interpreter must have been set with ocaml_set_interp.
    Tcl_Eval(eval_interp, String_val(script));
    CAMLreturn(caml_copy_string(Tcl_GetStringResult(eval_interp)));
}

namespace kanv_test {

void ocaml_start(char** argv) { caml_startup(argv); }
void ocaml_install_binding_reporter() { kanv_ml_install_reporter(); }

void ocaml_install_printer()
{
    call("kanv_test_install_printer", Val_unit);
    kanv_ml_install_reporter();
}
void ocaml_install_raising_printer() { call("kanv_test_install_raising_printer", Val_unit); }

std::vector<std::string> ocaml_take_messages()
{
    CAMLparam0();
    CAMLlocal1(messages);
    messages = call("kanv_test_take_messages", Val_unit);
    std::vector<std::string> result;
    // The size of the block is the number of messages. Each string is copied out of the OCaml
    // heap, so the result stays valid after later collections.
    for (mlsize_t i = 0; i < Wosize_val(messages); ++i) result.emplace_back(String_val(Field(messages, i)));
    // Unregisters the local roots on the way out; a plain return would leave the runtime pointing
    // into a dead stack frame.
    CAMLreturnT(std::vector<std::string>, result);
}

std::string ocaml_report(const std::string& message)
{
    // The returned string is copied before anything else allocates in OCaml, so it needs no root.
    // A message ends at its first NUL byte, because it passes through c_str().
    return String_val(call("kanv_test_report", caml_copy_string(message.c_str())));
}

std::string ocaml_tcl_eval(const std::string& script)
{
    return String_val(call("kanv_test_tcl_eval", caml_copy_string(script.c_str())));
}

void ocaml_set_interp(void* interp) { eval_interp = static_cast<Tcl_Interp*>(interp); }

std::string ocaml_ml_init() { return String_val(call("kanv_test_ml_init", Val_unit)); }

std::string ocaml_ml_dump(void* widget, const std::string& file_name, bool colour)
{
    // The handle is no OCaml heap value: the string's allocation cannot move it.
    value name = caml_copy_string(file_name.c_str());
    // The lookup allocates nothing in the OCaml heap, so |name| is still valid when it is passed
    // on without a root.
    const value* closure = caml_named_value("kanv_test_ml_dump");
    return String_val(caml_callback3(*closure, reinterpret_cast<value>(widget), name, Val_bool(colour)));
}

std::string ocaml_ml_use_layer_int(void* widget, long tag_as_int)
{
    const value* closure = caml_named_value("kanv_test_ml_use_layer_int");
    // The handle passes as its bare bits, while the integer is tagged: 3 arrives as the word 7.
    return String_val(caml_callback2(*closure, reinterpret_cast<value>(widget), Val_long(tag_as_int)));
}

void ocaml_register_interp(void* interp)
{
    // Boxed because an OCaml int is one bit short of a machine word and could not hold every
    // pointer.
    call("kanv_test_register_interp", caml_copy_nativeint(reinterpret_cast<intnat>(interp)));
}

// The field is returned as the raw word, tag bit included, without Long_val. |which| is not
// checked and must be 0 or 1.
long ocaml_layer_tag(int which) { return Field(*caml_named_value("kanv_test_layer_tags"), which); }

}  // namespace kanv_test
