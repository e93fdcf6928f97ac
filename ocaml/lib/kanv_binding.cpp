// kanv_binding.cpp -- the runtime of the OCaml binding: initialisation in
// the interpreter of the OCaml Tk binding, the callback bridge from widget
// callbacks to the closures of "kanv_callbacks", the "tkerror" exception
// and the layer tags.
//
// Named values, as the OCaml side registers them:
//   "cltclinterp"     a reference to a boxed native integer: the Tcl_Interp*
//                     of the Tk binding (0 before it opens Tk);
//   "tkerror"         the Tk binding's exception carrying a string;
//   "kanv_callbacks"  a block of seven closures of one argument, the widget
//                     handle (the record's address, passed as the value).

#include "ocaml/lib/kanv_ocaml.h"

#include <cstdio>

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>

#if defined(__SANITIZE_ADDRESS__)
#define KANV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KANV_ASAN 1
#endif
#endif
#ifdef KANV_ASAN
#include <sanitizer/asan_interface.h>
#endif

const value* kanv_callbacks_cell = nullptr;

namespace {

// Fields of the "kanv_callbacks" block.  Their order is the OCaml side's
// and differs from that of the default slots.
constexpr int kCreateField = 0;
constexpr int kDisplayField = 1;
constexpr int kReshapeField = 2;
constexpr int kDestroyField = 3;
constexpr int kTimerField = 4;
constexpr int kOverlayDisplayField = 5;
constexpr int kEpsRenderField = 6;

// The words of the two layer constructors.
constexpr value kNormalTag = kanv_constructor_word(0x60d2e44fu);   // `normal
constexpr value kOverlayTag = kanv_constructor_word(0x52208721u);  // `overlay

// Applies closure |field| of the block to the record's address, unless no
// block has been found yet.  The block is read at the call, never cached.
// An exception of the closure goes on, raised again from here.
void call_field(Kanv* kanv, int field)
{
    if (kanv_callbacks_cell == nullptr) return;
    value closure = Field(*kanv_callbacks_cell, field);
    value result = caml_callback_exn(closure, reinterpret_cast<value>(kanv));
    if (Is_exception_result(result)) {
        kanv_before_raise();
        caml_raise(Extract_exception(result));
    }
}

}  // namespace

void kanv_lookup_callbacks()
{
    if (kanv_callbacks_cell == nullptr) kanv_callbacks_cell = caml_named_value("kanv_callbacks");
}

void kanv_ml_create(Kanv* kanv) { call_field(kanv, kCreateField); }
void kanv_ml_display(Kanv* kanv) { call_field(kanv, kDisplayField); }
void kanv_ml_reshape(Kanv* kanv) { call_field(kanv, kReshapeField); }
void kanv_ml_destroy(Kanv* kanv) { call_field(kanv, kDestroyField); }
void kanv_ml_timer(Kanv* kanv) { call_field(kanv, kTimerField); }
void kanv_ml_overlay_display(Kanv* kanv) { call_field(kanv, kOverlayDisplayField); }
void kanv_ml_eps_render(Kanv* kanv) { call_field(kanv, kEpsRenderField); }

// Only equality with the two words is tested.
int kanv_layer_from_tag(value tag)
{
    if (tag == kNormalTag) return KANV_LAYER_MAIN;
    if (tag == kOverlayTag) return KANV_LAYER_OVERLAY;
    kanv_before_raise();
    caml_invalid_argument("Unknown Kanv tag");
}

void kanv_before_raise()
{
#ifdef KANV_ASAN
    __asan_handle_no_return();
#endif
}

// The lookup happens at the moment of raising; a program without the Tk
// binding has no "tkerror", and gets Failure with the same text.
void kanv_raise_tkerror(const char* message)
{
    kanv_before_raise();
    const value* tkerror = caml_named_value("tkerror");
    if (tkerror == nullptr) caml_failwith(message);
    caml_raise_with_string(*tkerror, message);
}

// ml_Kanv_Init: unit -> unit.  Installs the binding's error reporter, then
// runs Kanv_Init in the interpreter that "cltclinterp" holds at this call.
// Raises "tkerror" with "Kanv_Init failed", followed by what to do when Tk
// is not open yet (the usual slip: the package initialised before
// Tk.openTk), or by Tcl's message when
// Kanv_Init fails.
extern "C" value ml_Kanv_Init(value)
{
    kanv_ml_install_reporter();
    const value* interp_ref = caml_named_value("cltclinterp");
    auto* interp =
        interp_ref != nullptr ? reinterpret_cast<Tcl_Interp*>(Nativeint_val(Field(*interp_ref, 0))) : nullptr;
    if (interp == nullptr) kanv_raise_tkerror("Kanv_Init failed: Tk is not open: call Tk.openTk before Kanv.init");
    if (Kanv_Init(interp) == TCL_OK) return Val_unit;
    // Tcl's message is copied to the stack, for the raise leaves without
    // running destructors; a longer one is cut.
    char text[512];
    std::snprintf(text, sizeof text, "Kanv_Init failed: %s", Tcl_GetStringResult(interp));
    Tcl_ResetResult(interp);
    kanv_raise_tkerror(text);
}
