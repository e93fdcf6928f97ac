/* camltk_prims.c -- the C primitives that labltk's OCaml library calls.
 *
 * Debian ships labltk's OCaml side compiled (labltk.cma, portable bytecode)
 * but its C side only as a Linux library, so the Windows test programs need
 * the primitives of their own: the ones labltk.cma names, with the types its
 * compiled code gives them, written on Tcl and Tk's public C API.  The same
 * file builds on Linux as dlllabltk.so, where the test programs run over it
 * in place of Debian's library, and as dlllabltk.dll for the Windows
 * runtime.
 *
 * The protocol with labltk's OCaml side:
 *   - "tkerror" is the exception TkError: every Tcl failure raises it with
 *     Tcl's message, and every call before opentk with "Tcl/Tk not
 *     initialised";
 *   - "cltclinterp" is a reference to a boxed native integer, set to the
 *     interpreter's address by opentk (other stub libraries read it);
 *   - "camlcb" is the dispatcher, called with a callback id and a string
 *     list: the Tcl command camlcb (bindings, widget commands), variable
 *     traces, timers and file handlers all end there;
 *   - OCaml strings are in the system encoding, Tcl's are UTF-8: every
 *     string crossing over is converted (Tcl_ExternalToUtfDString with the
 *     system encoding), as labltk does on every platform.
 */

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <tcl.h>
#include <tk.h>

#define CAML_NAME_SPACE
#include <caml/alloc.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>
#include <caml/signals.h>

#ifdef _WIN32
#define CAMLTK_PRIM __declspec(dllexport) value
#else
#define CAMLTK_PRIM __attribute__((visibility("default"))) value
#endif

/* The interpreter opentk made; NULL before it and after finalize. */
static Tcl_Interp *camltk_interp;
/* Set once finalize has run: Tcl is not started a second time. */
static int camltk_finalized;

/* Raises TkError with the message (Failure if labltk's OCaml side has not
   registered it, which only a program without Protocol can see). */
static void camltk_raise(const char *message)
{
    const value *tkerror = caml_named_value("tkerror");
    if (tkerror == NULL) caml_failwith(message);
    caml_raise_with_string(*tkerror, message);
}

/* Raises unless opentk has run. */
static void camltk_check_open(void)
{
    if (camltk_interp == NULL) camltk_raise("Tcl/Tk not initialised");
}

/* Raises TkError with the interpreter's result (copied into the exception
   before anything else runs). */
static void camltk_raise_result(void)
{
    camltk_raise(Tcl_GetStringResult(camltk_interp));
}

/* Sets "cltclinterp" to the interpreter's address (0 for none). */
static void camltk_publish_interp(Tcl_Interp *interp)
{
    const value *interp_ref = caml_named_value("cltclinterp");
    if (interp_ref == NULL) return;
    /* Allocated first: the reference may move while the box is allocated. */
    value address = caml_copy_nativeint((intnat)interp);
    caml_modify(&Field(*interp_ref, 0), address);
}

/* --- strings -------------------------------------------------------------- */

/* The OCaml string as Tcl's UTF-8, in ds, which the caller frees.  It
   ends at its first NUL byte, as labltk's C strings do. */
static const char *camltk_to_tcl(value string, Tcl_DString *ds)
{
    return Tcl_ExternalToUtfDString(NULL, String_val(string), -1, ds);
}

/* Tcl's UTF-8 string as a new OCaml string in the system encoding. */
static value camltk_from_tcl(const char *string)
{
    Tcl_DString ds;
    Tcl_UtfToExternalDString(NULL, string, -1, &ds);
    value result = caml_alloc_initialized_string((mlsize_t)Tcl_DStringLength(&ds), Tcl_DStringValue(&ds));
    Tcl_DStringFree(&ds);
    return result;
}

/* The words as an OCaml string list, in order. */
static value camltk_string_list(int count, const char *const *words)
{
    CAMLparam0();
    CAMLlocal3(list, cell, word);
    list = Val_emptylist;
    for (int i = count - 1; i >= 0; i--) {
        word = camltk_from_tcl(words[i]);
        cell = caml_alloc_small(2, Tag_cons);
        Field(cell, 0) = word;
        Field(cell, 1) = list;
        list = cell;
    }
    CAMLreturn(list);
}

/* --- callbacks ------------------------------------------------------------ */

/* Calls the dispatcher "camlcb" with the id and the words (Tcl objects).
   The dispatcher catches what the callback raises; anything it lets through
   unwinds to the OCaml code that entered Tcl, as in labltk. */
static void camltk_dispatch(intnat id, int count, Tcl_Obj *const *words)
{
    CAMLparam0();
    CAMLlocal3(args, cell, word);
    static const value *dispatcher;
    if (dispatcher == NULL) dispatcher = caml_named_value("camlcb");
    if (dispatcher == NULL) CAMLreturn0;
    args = Val_emptylist;
    for (int i = count - 1; i >= 0; i--) {
        word = camltk_from_tcl(Tcl_GetString(words[i]));
        cell = caml_alloc_small(2, Tag_cons);
        Field(cell, 0) = word;
        Field(cell, 1) = args;
        args = cell;
    }
    caml_callback2(*dispatcher, Val_long(id), args);
    CAMLreturn0;
}

/* The Tcl command "camlcb ID ARG...": bindings and widget options call
   OCaml closures through it. */
static int camltk_callback_command(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void)data;
    Tcl_WideInt id;
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "id ?arg ...?");
        return TCL_ERROR;
    }
    if (Tcl_GetWideIntFromObj(interp, objv[1], &id) != TCL_OK) return TCL_ERROR;
    /* The callback's result is what it hands to camltk_return, or empty. */
    Tcl_ResetResult(interp);
    camltk_dispatch((intnat)id, objc - 2, objv + 2);
    return TCL_OK;
}

/* --- opening and closing -------------------------------------------------- */

/* camltk_init : unit -> unit.  Called when Protocol is initialised; there is
   nothing to set up before opentk. */
CAMLTK_PRIM camltk_init(value unit)
{
    (void)unit;
    return Val_unit;
}

/* Frees the words of camltk_argv. */
static void camltk_free_words(int count, char **words)
{
    for (int i = 0; i < count; i++) Tcl_Free(words[i]);
    Tcl_Free((char *)words);
}

/* camltk_opentk : string list -> unit.  The list is argv0 followed by Tk's
   command-line options (-display, -name...): a new interpreter with Tcl and
   Tk initialised, the camlcb command, and "cltclinterp" pointing at it.  A
   second call makes a second application, as labltk does (the first one
   stays, with its main window). */
CAMLTK_PRIM camltk_opentk(value argv)
{
    CAMLparam1(argv);
    if (camltk_finalized) camltk_raise("Tcl/Tk was finalized and cannot be opened again");
    if (argv == Val_emptylist) caml_invalid_argument("camltk_opentk: no program name");

    /* Tcl's encodings exist once it knows the executable: before any
       conversion. */
    Tcl_FindExecutable(String_val(Field(argv, 0)));

    /* The words, converted while no Tcl call can raise. */
    int count = 0;
    for (value l = argv; l != Val_emptylist; l = Field(l, 1)) count++;
    char **words = (char **)Tcl_Alloc(sizeof(char *) * (unsigned)count);
    int i = 0;
    for (value l = argv; l != Val_emptylist; l = Field(l, 1), i++) {
        Tcl_DString ds;
        const char *utf = camltk_to_tcl(Field(l, 0), &ds);
        words[i] = Tcl_Alloc((unsigned)strlen(utf) + 1);
        strcpy(words[i], utf);
        Tcl_DStringFree(&ds);
    }

    Tcl_Interp *interp = Tcl_CreateInterp();
    char *args = Tcl_Merge(count - 1, (const char *const *)(words + 1));
    char argc_text[32];
    snprintf(argc_text, sizeof argc_text, "%d", count - 1);
    Tcl_SetVar(interp, "argv0", words[0], TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv", args, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argc", argc_text, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
    Tcl_Free(args);
    camltk_free_words(count, words);

    /* Tk_Init reads its options from argv. */
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        CAMLlocal1(message);
        message = caml_copy_string(Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        const value *tkerror = caml_named_value("tkerror");
        if (tkerror == NULL) caml_failwith(String_val(message));
        caml_raise_with_arg(*tkerror, message);
    }
    Tcl_CreateObjCommand(interp, "camlcb", camltk_callback_command, NULL, NULL);
    camltk_interp = interp;
    camltk_publish_interp(interp);
    CAMLreturn(Val_unit);
}

/* camltk_finalize : unit -> unit.  Tcl's exit handlers destroy Tk's
   windows and close its displays; "cltclinterp" goes back to 0.  Runs once;
   labltk also calls it at exit. */
CAMLTK_PRIM camltk_finalize(value unit)
{
    (void)unit;
    if (camltk_interp == NULL) return Val_unit;
    camltk_publish_interp(NULL);
    camltk_interp = NULL;
    camltk_finalized = 1;
    Tcl_Finalize();
    return Val_unit;
}

/* --- evaluation ----------------------------------------------------------- */

/* The OCaml result of a Tcl evaluation: its result, or TkError. */
static value camltk_result(int code)
{
    switch (code) {
    case TCL_OK:
        return camltk_from_tcl(Tcl_GetStringResult(camltk_interp));
    case TCL_ERROR:
        camltk_raise_result();
        break;
    default:
        camltk_raise("bad tcl result");
    }
    return Val_unit;
}

/* camltk_tcl_eval : string -> string.  The script is evaluated at the
   current level (inside a callback, the callback's). */
CAMLTK_PRIM camltk_tcl_eval(value script)
{
    CAMLparam1(script);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(script, &ds);
    Tcl_ResetResult(camltk_interp);
    int code = Tcl_EvalEx(camltk_interp, utf, -1, 0);
    Tcl_DStringFree(&ds);
    CAMLreturn(camltk_result(code));
}

/* The words a tkArgs value stands for, appended to the list: TkToken s is
   one word, TkTokenList l the words of each element in turn, TkQuote a one
   word, the Tcl list of a's words. */
static void camltk_append_words(value arg, Tcl_Obj *words)
{
    switch (Tag_val(arg)) {
    case 0: { /* TkToken of string */
        Tcl_DString ds;
        const char *utf = camltk_to_tcl(Field(arg, 0), &ds);
        Tcl_ListObjAppendElement(NULL, words, Tcl_NewStringObj(utf, Tcl_DStringLength(&ds)));
        Tcl_DStringFree(&ds);
        break;
    }
    case 1: /* TkTokenList of tkArgs list */
        for (value l = Field(arg, 0); l != Val_emptylist; l = Field(l, 1)) camltk_append_words(Field(l, 0), words);
        break;
    case 2: { /* TkQuote of tkArgs */
        Tcl_Obj *quoted = Tcl_NewListObj(0, NULL);
        camltk_append_words(Field(arg, 0), quoted);
        Tcl_ListObjAppendElement(NULL, words, quoted);
        break;
    }
    }
}

/* camltk_tcl_direct_eval : tkArgs array -> string.  The words are one
   command, called without a second round of substitution. */
CAMLTK_PRIM camltk_tcl_direct_eval(value args)
{
    CAMLparam1(args);
    camltk_check_open();
    Tcl_Obj *words = Tcl_NewListObj(0, NULL);
    Tcl_IncrRefCount(words);
    for (mlsize_t i = 0; i < Wosize_val(args); i++) camltk_append_words(Field(args, i), words);
    int count;
    Tcl_Obj **objv;
    Tcl_ListObjGetElements(NULL, words, &count, &objv);
    Tcl_ResetResult(camltk_interp);
    int code = TCL_OK;
    Tcl_CmdInfo info;
    if (count == 0) {
    } else if (Tcl_GetCommandInfo(camltk_interp, Tcl_GetString(objv[0]), &info) && info.objProc != NULL) {
        /* The command's own procedure, as Tcl documents it may be called:
           its result code comes back as it is, where Tcl_EvalObjv would turn
           a break or a return at the top level into an error. */
        code = info.objProc(info.objClientData, camltk_interp, count, objv);
    } else {
        /* Not a command: Tcl's "unknown" and its message. */
        code = Tcl_EvalObjv(camltk_interp, count, objv, 0);
    }
    Tcl_DecrRefCount(words);
    CAMLreturn(camltk_result(code));
}

/* camltk_return : string -> unit.  The result of the Tcl command that
   called the running callback. */
CAMLTK_PRIM camltk_return(value result)
{
    CAMLparam1(result);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(result, &ds);
    Tcl_SetObjResult(camltk_interp, Tcl_NewStringObj(utf, Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    CAMLreturn(Val_unit);
}

/* camltk_splitlist : string -> string list, or TkError with Tcl's message. */
CAMLTK_PRIM camltk_splitlist(value list)
{
    CAMLparam1(list);
    CAMLlocal1(result);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(list, &ds);
    int count;
    const char **words;
    int code = Tcl_SplitList(camltk_interp, utf, &count, &words);
    Tcl_DStringFree(&ds);
    if (code != TCL_OK) camltk_raise_result();
    result = camltk_string_list(count, words);
    Tcl_Free((char *)words);
    CAMLreturn(result);
}

/* --- the event loop ------------------------------------------------------- */

/* camltk_dooneevent : event_flag list -> bool.  The flags, in the order of
   Protocol.event_flag: DONT_WAIT, X_EVENTS, FILE_EVENTS, TIMER_EVENTS,
   IDLE_EVENTS, ALL_EVENTS.  True if an event was handled. */
CAMLTK_PRIM camltk_dooneevent(value flags)
{
    static const int tcl_flags[] = {TCL_DONT_WAIT,    TCL_WINDOW_EVENTS, TCL_FILE_EVENTS,
                                    TCL_TIMER_EVENTS, TCL_IDLE_EVENTS,   TCL_ALL_EVENTS};
    camltk_check_open();
    int mask = 0;
    for (value l = flags; l != Val_emptylist; l = Field(l, 1)) {
        intnat flag = Long_val(Field(l, 0));
        if (flag >= 0 && flag < (intnat)(sizeof tcl_flags / sizeof tcl_flags[0])) mask |= tcl_flags[flag];
    }
    return Val_bool(Tcl_DoOneEvent(mask));
}

/* camltk_tk_mainloop : unit -> unit.  Handles events until no Tk main
   window is left; OCaml's pending signals are handled after each event. */
CAMLTK_PRIM camltk_tk_mainloop(value unit)
{
    (void)unit;
    camltk_check_open();
    while (camltk_interp != NULL && Tk_GetNumMainWindows() > 0) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        caml_process_pending_actions();
    }
    return Val_unit;
}

/* --- variables ------------------------------------------------------------ */

/* camltk_getvar : string -> string.  A global variable's value. */
CAMLTK_PRIM camltk_getvar(value name)
{
    CAMLparam1(name);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(name, &ds);
    const char *text = Tcl_GetVar(camltk_interp, utf, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    Tcl_DStringFree(&ds);
    if (text == NULL) camltk_raise_result();
    CAMLreturn(camltk_from_tcl(text));
}

/* camltk_setvar : string -> string -> unit.  Sets a global variable. */
CAMLTK_PRIM camltk_setvar(value name, value text)
{
    CAMLparam2(name, text);
    camltk_check_open();
    Tcl_DString name_ds, text_ds;
    const char *utf_name = camltk_to_tcl(name, &name_ds);
    const char *utf_text = camltk_to_tcl(text, &text_ds);
    const char *set = Tcl_SetVar(camltk_interp, utf_name, utf_text, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    Tcl_DStringFree(&name_ds);
    Tcl_DStringFree(&text_ds);
    if (set == NULL) camltk_raise_result();
    CAMLreturn(Val_unit);
}

static const int camltk_trace_flags = TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_GLOBAL_ONLY;

/* A trace's callback: the first write or unset calls the id's closure with
   no words, once (labltk's handlers are one-shot: the OCaml side clears
   the id when it runs, and sets a new trace for the next change). */
static char *camltk_trace_proc(ClientData data, Tcl_Interp *interp, const char *name1, const char *name2, int flags)
{
    if (flags & TCL_INTERP_DESTROYED) return NULL;
    Tcl_UntraceVar2(interp, name1, name2, camltk_trace_flags, camltk_trace_proc, data);
    camltk_dispatch((intnat)data, 0, NULL);
    return NULL;
}

/* camltk_trace_var : string -> int -> unit.  The closure of callback id
   runs when the global variable is written or unset. */
CAMLTK_PRIM camltk_trace_var(value name, value id)
{
    CAMLparam2(name, id);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(name, &ds);
    int code = Tcl_TraceVar2(camltk_interp, utf, NULL, camltk_trace_flags | TCL_LEAVE_ERR_MSG, camltk_trace_proc,
                             (ClientData)Long_val(id));
    Tcl_DStringFree(&ds);
    if (code != TCL_OK) camltk_raise_result();
    CAMLreturn(Val_unit);
}

/* camltk_untrace_var : string -> int -> unit.  Removes that trace, if any. */
CAMLTK_PRIM camltk_untrace_var(value name, value id)
{
    CAMLparam2(name, id);
    camltk_check_open();
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(name, &ds);
    Tcl_UntraceVar2(camltk_interp, utf, NULL, camltk_trace_flags, camltk_trace_proc, (ClientData)Long_val(id));
    Tcl_DStringFree(&ds);
    CAMLreturn(Val_unit);
}

/* --- timers --------------------------------------------------------------- */

static void camltk_timer_proc(ClientData data)
{
    camltk_dispatch((intnat)data, 0, NULL);
}

/* camltk_add_timer : int -> int -> timer.  The closure of callback id runs
   once after the milliseconds; the timer is Tcl's token, boxed. */
CAMLTK_PRIM camltk_add_timer(value milliseconds, value id)
{
    camltk_check_open();
    intnat ms = Long_val(milliseconds);
    if (ms < 0) ms = 0;
    if (ms > INT_MAX) ms = INT_MAX;
    Tcl_TimerToken token = Tcl_CreateTimerHandler((int)ms, camltk_timer_proc, (ClientData)Long_val(id));
    return caml_copy_nativeint((intnat)token);
}

/* camltk_rem_timer : timer -> unit.  A timer that has fired or was removed
   is ignored, as Tcl does. */
CAMLTK_PRIM camltk_rem_timer(value timer)
{
    camltk_check_open();
    Tcl_DeleteTimerHandler((Tcl_TimerToken)Nativeint_val(timer));
    return Val_unit;
}

/* --- file handlers -------------------------------------------------------- */

#ifdef _WIN32
/* Tcl on Windows has no file handlers (its notifier waits on channels and
   window messages, not on descriptors). */
static value camltk_no_file_events(void)
{
    camltk_raise("Fileevent: file handlers are not available on Windows");
    return Val_unit;
}
CAMLTK_PRIM camltk_add_file_input(value fd, value id)
{
    (void)fd, (void)id;
    return camltk_no_file_events();
}
CAMLTK_PRIM camltk_rem_file_input(value fd, value id)
{
    (void)fd, (void)id;
    return camltk_no_file_events();
}
CAMLTK_PRIM camltk_add_file_output(value fd, value id)
{
    (void)fd, (void)id;
    return camltk_no_file_events();
}
CAMLTK_PRIM camltk_rem_file_output(value fd, value id)
{
    (void)fd, (void)id;
    return camltk_no_file_events();
}
#else
static void camltk_file_proc(ClientData data, int mask)
{
    (void)mask;
    camltk_dispatch((intnat)data, 0, NULL);
}

/* camltk_add_file_input : Unix.file_descr -> int -> unit, and the same for
   output: the closure of callback id runs while the descriptor is readable
   (writable).  Tcl keeps one handler per descriptor. */
CAMLTK_PRIM camltk_add_file_input(value fd, value id)
{
    camltk_check_open();
    Tcl_CreateFileHandler(Int_val(fd), TCL_READABLE, camltk_file_proc, (ClientData)Long_val(id));
    return Val_unit;
}

CAMLTK_PRIM camltk_add_file_output(value fd, value id)
{
    camltk_check_open();
    Tcl_CreateFileHandler(Int_val(fd), TCL_WRITABLE, camltk_file_proc, (ClientData)Long_val(id));
    return Val_unit;
}

/* camltk_rem_file_input : Unix.file_descr -> int -> unit, and for output. */
CAMLTK_PRIM camltk_rem_file_input(value fd, value id)
{
    (void)id;
    camltk_check_open();
    Tcl_DeleteFileHandler(Int_val(fd));
    return Val_unit;
}

CAMLTK_PRIM camltk_rem_file_output(value fd, value id)
{
    (void)id;
    camltk_check_open();
    Tcl_DeleteFileHandler(Int_val(fd));
    return Val_unit;
}
#endif

/* --- photo images --------------------------------------------------------- */

/* The photo image of that name, or TkError. */
static Tk_PhotoHandle camltk_photo(value name)
{
    Tcl_DString ds;
    const char *utf = camltk_to_tcl(name, &ds);
    Tk_PhotoHandle photo = Tk_FindPhoto(camltk_interp, utf);
    Tcl_DStringFree(&ds);
    if (photo == NULL) camltk_raise("no such image");
    return photo;
}

/* camltk_getimgdata : string -> bytes.  The photo's pixels, 3 bytes each
   (red, green, blue), row after row. */
CAMLTK_PRIM camltk_getimgdata(value name)
{
    CAMLparam1(name);
    CAMLlocal1(data);
    camltk_check_open();
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(camltk_photo(name), &block);
    data = caml_alloc_string((mlsize_t)block.width * (mlsize_t)block.height * 3);
    unsigned char *out = Bytes_val(data);
    for (int y = 0; y < block.height; y++)
        for (int x = 0; x < block.width; x++) {
            const unsigned char *pixel = block.pixelPtr + y * block.pitch + x * block.pixelSize;
            *out++ = pixel[block.offset[0]];
            *out++ = pixel[block.offset[1]];
            *out++ = pixel[block.offset[2]];
        }
    CAMLreturn(data);
}

/* camltk_setimgdata : string -> bytes -> int -> int -> int -> int -> unit.
   The first width x height pixels of the data (3 bytes each, rows of
   width pixels) put into the photo at x, y. */
static value camltk_setimgdata(value name, value data, value x, value y, value width, value height)
{
    CAMLparam2(name, data);
    camltk_check_open();
    intnat w = Long_val(width), h = Long_val(height);
    if (w < 0 || h < 0 || Long_val(x) < 0 || Long_val(y) < 0) caml_invalid_argument("Pixmap: negative argument");
    if (w > INT_MAX / 3 || h > INT_MAX / 3 || (uintnat)(w * h * 3) > caml_string_length(data))
        caml_invalid_argument("Pixmap: data too short");
    Tk_PhotoHandle photo = camltk_photo(name);
    Tk_PhotoImageBlock block;
    block.pixelPtr = (unsigned char *)Bytes_val(data);
    block.width = (int)w;
    block.height = (int)h;
    block.pitch = (int)w * 3;
    block.pixelSize = 3;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3; /* past the pixel: no alpha, every pixel opaque */
    if (Tk_PhotoPutBlock(camltk_interp, photo, &block, (int)Long_val(x), (int)Long_val(y), (int)w, (int)h,
                         TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        camltk_raise_result();
    CAMLreturn(Val_unit);
}

CAMLTK_PRIM camltk_setimgdata_bytecode(value *argv, int argn)
{
    (void)argn;
    return camltk_setimgdata(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
}

CAMLTK_PRIM camltk_setimgdata_native(value name, value data, value x, value y, value width, value height)
{
    return camltk_setimgdata(name, data, x, y, width, height);
}
