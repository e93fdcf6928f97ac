// kanv_exports.cpp -- the export stubs for OCaml (ml_Kanv_Init is with the
// binding runtime).  Each decodes its arguments, calls one operation of
// the library, and encodes the result or raises instead.
//
// Argument words: a widget is the record's address, passed unchanged; an
// int or a bool is shifted right by one bit, keeping its sign; a string is
// the address of its NUL-terminated bytes; a layer tag or a font choice is
// matched against the words the compiler gives their constructors.

#include <climits>
#include <cstdint>
#include <cstring>

#include "ocaml/lib/kanv_ocaml.h"

#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>

namespace {

Kanv* widget_of(value handle) { return reinterpret_cast<Kanv*>(handle); }

// The built-in font constructors and their selectors; any other constant
// constructor (or immediate) is the fixed font.
struct FontWord {
    value word;
    int selector;
};
constexpr FontWord kFontWords[] = {
    {kanv_constructor_word(0x4a3d1c5bu), KANV_FONT_8X13},          // `Fixed_8x13
    {kanv_constructor_word(0x4b8f899du), KANV_FONT_9X15},          // `Fixed_9x15
    {kanv_constructor_word(0xb70bba31u), KANV_FONT_TIMES_10},      // `Times_10
    {kanv_constructor_word(0xb70bbbf7u), KANV_FONT_TIMES_24},      // `Times_24
    {kanv_constructor_word(0xaae66f5bu), KANV_FONT_HELVETICA_10},  // `Helvetica_10
    {kanv_constructor_word(0xaae66f5fu), KANV_FONT_HELVETICA_12},  // `Helvetica_12
    {kanv_constructor_word(0xaae66f6bu), KANV_FONT_HELVETICA_18},  // `Helvetica_18
};

int font_selector(value word)
{
    for (const FontWord& font : kFontWords) {
        if (font.word == word) return font.selector;
    }
    return KANV_FONT_FIXED;
}

// The longest file name the dump copies onto the stack; a longer one is
// copied to the heap.
constexpr std::size_t kStackPathBytes = 4096;

}  // namespace

// Default callbacks: each routes one process default to its trampoline,
// after looking for the "kanv_callbacks" block (found or not).  Only widgets
// created afterwards take the new default.
extern "C" value ml_Kanv_CreateFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_CreateFunc(kanv_ml_create);
    return Val_unit;
}

extern "C" value ml_Kanv_DisplayFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_DisplayFunc(kanv_ml_display);
    return Val_unit;
}

extern "C" value ml_Kanv_ReshapeFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_ReshapeFunc(kanv_ml_reshape);
    return Val_unit;
}

extern "C" value ml_Kanv_DestroyFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_DestroyFunc(kanv_ml_destroy);
    return Val_unit;
}

extern "C" value ml_Kanv_TimerFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_TimerFunc(kanv_ml_timer);
    return Val_unit;
}

extern "C" value ml_Kanv_OverlayDisplayFunc(value)
{
    kanv_lookup_callbacks();
    Kanv_OverlayDisplayFunc(kanv_ml_overlay_display);
    return Val_unit;
}

// Empties the seven default slots, user data included.
extern "C" value ml_Kanv_ResetDefaultCallbacks(value)
{
    Kanv_ResetDefaultCallbacks();
    return Val_unit;
}

extern "C" value ml_Kanv_PostRedisplay(value widget)
{
    Kanv_PostRedisplay(widget_of(widget));
    return Val_unit;
}

extern "C" value ml_Kanv_SwapBuffers(value widget)
{
    Kanv_SwapBuffers(widget_of(widget));
    return Val_unit;
}

// A copy of -ident; "" once the options are released (in the destroy
// callback), where the record no longer holds the text.
extern "C" value ml_Kanv_Ident(value widget) { return caml_copy_string(Kanv_Ident(widget_of(widget))); }

extern "C" value ml_Kanv_Width(value widget) { return Val_long(Kanv_Width(widget_of(widget))); }

extern "C" value ml_Kanv_Height(value widget) { return Val_long(Kanv_Height(widget_of(widget))); }

// The font choice is a constant constructor (a selector) or a block whose
// field 0 is the font's name.  A name with a NUL inside is no font: passed
// on, it would name a different font, its prefix.  Returns the list base,
// 0 when no font was loaded.
extern "C" value ml_Kanv_LoadBitmapFont(value widget, value font)
{
    const char* choice;
    if (Is_block(font)) {
        value name = Field(font, 0);
        if (!caml_string_is_c_safe(name)) return Val_long(0);
        choice = String_val(name);
    } else {
        choice = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(font_selector(font)));
    }
    return Val_long(Kanv_LoadBitmapFont(widget_of(widget), choice));
}

// An OCaml int beyond the range of a list base cannot name a loaded font;
// truncated, it could name another one.
extern "C" value ml_Kanv_UnloadBitmapFont(value widget, value list_base)
{
    intnat base = Long_val(list_base);
    if (base >= INT_MIN && base <= INT_MAX) Kanv_UnloadBitmapFont(widget_of(widget), static_cast<int>(base));
    return Val_unit;
}

// The tag is decoded before the widget is touched: a bad tag leaves the
// current context as it was.
extern "C" value ml_Kanv_UseLayer(value widget, value layer)
{
    int number = kanv_layer_from_tag(layer);
    Kanv_UseLayer(widget_of(widget), number);
    return Val_unit;
}

// No overlay can be shown on this platform.
extern "C" value ml_Kanv_ShowOverlay(value)
{
    kanv_before_raise();
    caml_invalid_argument("Kanv_ShowOverlay: not implemented");
}

extern "C" value ml_Kanv_HideOverlay(value widget)
{
    Kanv_HideOverlay(widget_of(widget));
    return Val_unit;
}

extern "C" value ml_Kanv_PostOverlayRedisplay(value widget)
{
    Kanv_PostOverlayRedisplay(widget_of(widget));
    return Val_unit;
}

extern "C" value ml_Kanv_ExistsOverlay(value widget) { return Val_long(Kanv_ExistsOverlay(widget_of(widget))); }

extern "C" value ml_Kanv_GetOverlayTransparentValue(value widget)
{
    return Val_long(Kanv_GetOverlayTransparentValue(widget_of(widget)));
}

// Dumps the widget's framebuffer to an EPS file, the render closure (field 6
// of "kanv_callbacks") drawing first.  Every failed dump raises "tkerror"
// with the dump's message, "Dump to EPS file failed: PATH: REASON": no
// memory for the pixels, and just as well a file that could not be opened,
// written or closed.
//
// The name is copied before the dump: the render closure runs OCaml code,
// whose collections may move the string the argument points to.  A name
// with a NUL inside would write a different file, its prefix; it is refused
// before anything runs.  The copy is on the stack unless the name is long,
// so that an exception of the render closure leaves nothing allocated.
extern "C" value ml_Kanv_DumpToEpsFile(value widget, value file_name, value colour)
{
    kanv_lookup_callbacks();
    if (!caml_string_is_c_safe(file_name))
        kanv_raise_tkerror("Dump to EPS file failed: the file name holds a NUL byte");
    std::size_t length = caml_string_length(file_name);
    char stack_copy[kStackPathBytes];
    char* path = length < sizeof stack_copy ? stack_copy : caml_stat_strdup(String_val(file_name));
    if (path == stack_copy) std::memcpy(stack_copy, String_val(file_name), length + 1);
    Kanv* kanv = widget_of(widget);
    Tcl_Interp* interp = kanv->interp;  // where a failure's message is left
    int result = Kanv_DumpToEpsFile(kanv, path, Int_val(colour), kanv_ml_eps_render);
    if (path != stack_copy) caml_stat_free(path);
    if (result != 0) {
        // A record made by hand, with no interpreter, has no message either.
        // The copy needs no root: nothing allocates before the raise, which
        // roots its argument itself.
        value message = caml_copy_string(interp != nullptr ? Tcl_GetStringResult(interp) : "Dump to EPS file failed");
        if (interp != nullptr) Tcl_ResetResult(interp);
        const value* tkerror = caml_named_value("tkerror");
        if (tkerror == nullptr) caml_failwith_value(message);
        caml_raise_with_arg(*tkerror, message);
    }
    return Val_unit;
}
