// kanv_create.cpp -- package registration, the creation command "kanv" and
// the option parsing that creation and "configure" share.

#include <GL/gl.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "native/kanv_native.h"
#include "boundary/kanv_boundary.h"
#include "widget/kanv_internal.h"

namespace {

// The text of a string option, "" for none.
std::string text_of(const char* value) { return value != nullptr ? value : ""; }

// The value of the option |spec| describes, as text: the integer of an
// integer, boolean or pixel field, a string field's text, what a custom
// option's print procedure gives.  Two texts differ where the values do.
std::string option_value_text(const Tk_ConfigSpec& spec, Kanv* kanv)
{
    char* record = reinterpret_cast<char*>(kanv);
    switch (spec.type) {
    case TK_CONFIG_INT:
    case TK_CONFIG_BOOLEAN:
    case TK_CONFIG_PIXELS:
        return std::to_string(*reinterpret_cast<const int*>(record + spec.offset));
    case TK_CONFIG_STRING:
        return text_of(*reinterpret_cast<char* const*>(record + spec.offset));
    case TK_CONFIG_CUSTOM: {
        Tcl_FreeProc* free_text = nullptr;
        const char* printed =
            spec.customPtr->printProc(spec.customPtr->clientData, kanv->tkwin, record, spec.offset, &free_text);
        std::string text = text_of(printed);
        if (free_text == TCL_DYNAMIC) {
            ckfree(const_cast<char*>(printed));
        } else if (free_text != nullptr && free_text != TCL_STATIC && free_text != TCL_VOLATILE) {
            free_text(const_cast<char*>(printed));
        }
        return text;
    }
    default:
        // No option of another type is marked KANV_REBUILDS.
        return "";
    }
}

// The values of the options marked KANV_REBUILDS in the option table, in
// its order: a change of any of them rebuilds the native window and its
// context.
std::vector<std::string> rebuild_values_of(Kanv* kanv)
{
    std::vector<std::string> values;
    for (const Tk_ConfigSpec* spec = kanv_config_specs; spec->type != TK_CONFIG_END; ++spec) {
        if (spec->specFlags & KANV_REBUILDS) values.push_back(option_value_text(*spec, kanv));
    }
    return values;
}

// Puts |previous| back into a string option Tk has just set; Tk's option
// code frees the field's string with ckfree.
void put_back_string(char** field, const char* previous, bool had_value)
{
    if (*field != nullptr) ckfree(*field);
    *field = nullptr;
    if (!had_value) return;
    *field = static_cast<char*>(static_cast<void*>(ckalloc(static_cast<unsigned>(std::strlen(previous) + 1))));
    std::strcpy(*field, previous);
}

// Checks a -sharelist or -sharecontext value: empty, or the path of a Kanv
// widget with a context to share (this widget itself included: a rebuild
// shares with its own context).  False, with the message, otherwise.
bool share_name_is_good(Tcl_Interp* interp, Kanv* kanv, const char* option, const char* value)
{
    if (value == nullptr || value[0] == '\0') return true;
    const char* problem = nullptr;
    Kanv* other = kanv_widget_named(interp, value);
    if (other == nullptr) {
        problem = "\" is not a Kanv widget";
    } else if (other != kanv && (!other->context_ready || other->tkwin == nullptr)) {
        problem = "\" has no OpenGL context to share";
    }
    if (problem == nullptr) return true;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Kanv: ", option, " \"", value, problem, nullptr);
    return false;
}

// The widget the share options name now (-sharecontext first), for the
// realization: null for none, and for a name that is no Kanv widget's any
// more (the names were checked when they were set; the widget may have gone
// since).
Kanv* share_widget(Kanv* kanv)
{
    const char* name =
        kanv->share_context != nullptr && kanv->share_context[0] != '\0' ? kanv->share_context : kanv->share_list;
    if (name == nullptr || name[0] == '\0') return nullptr;
    return kanv_widget_named(kanv->interp, name);
}

// Destroys the Tk window of a creation that failed, so that the normal
// teardown deletes the path command and releases the record, while the
// interpreter result keeps the message of the failure.
int abandon_creation(Tcl_Interp* interp, Kanv* kanv)
{
    if (kanv->tkwin != nullptr) {
        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_ERROR);
        Tk_DestroyWindow(kanv->tkwin);
        Tcl_RestoreInterpState(interp, state);
    }
    Tcl_Release(kanv);
    return TCL_ERROR;
}

// A rebuilt widget goes on drawing its scene: its new context shares the
// old one's display lists and textures, and, as after a resize, the reshape
// callback sets the projection again and a redraw is posted.  Where the new
// context could not share (the widget had no live context, or the two
// formats cannot share), it starts empty, as at creation, and the create
// callback runs first to build the application's lists again.  The new
// context is current on entry; the callbacks may end the widget.
void after_rebuild(Kanv* kanv)
{
    if (kanv->context_fresh && kanv->create_proc != nullptr) kanv_call(kanv->create_proc, kanv, "create");
    if (kanv->tkwin == nullptr) return;
    Kanv_MakeContextCurrent(kanv);
    if (kanv->reshape_proc != nullptr) {
        kanv_call(kanv->reshape_proc, kanv, "reshape");
    } else {
        glViewport(0, 0, kanv->width, kanv->height);
    }
    if (kanv->tkwin != nullptr) Kanv_PostRedisplay(kanv);
}

}  // namespace

// The oldest Tk whose private records have the layout the library reads
// (TkDisplay's window table moved in 8.6.8).
constexpr const char* kOldestTk = "8.6.8";

// Provides the package "Kanv" 1.5 and the command "kanv", and starts the
// interpreter's table of user-defined subcommands afresh; the tables of
// other interpreters are left alone.  Loaded as an extension, this is where
// the library finds Tcl's and Tk's stubs tables.  A Tk older than
// kOldestTk, or one the platform layer does not know, is refused with a
// Tcl error before anything is created.
extern "C" int Kanv_Init(Tcl_Interp* interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
    const char* tk = Tk_InitStubs(interp, kOldestTk, 0);
    if (tk == nullptr) {
        std::string text = std::string("Kanv 1.5 needs Tk ") + kOldestTk + " or later: " + Tcl_GetStringResult(interp);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
        return TCL_ERROR;
    }
    if (kwin::InitForInterp(interp, tk) != TCL_OK) return TCL_ERROR;
    if (Tcl_PkgProvide(interp, "Kanv", "1.5") != TCL_OK) return TCL_ERROR;
    Tcl_CreateCommand(interp, "kanv", kanv_create_cmd, Tk_MainWindow(interp), nullptr);
    kanv_start_interp_state(interp);
    return TCL_OK;
}

// A safe interpreter gets no widget: the widget reaches the display's
// native windows and OpenGL directly, which no safe policy covers.
extern "C" int Kanv_SafeInit(Tcl_Interp* interp)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Kanv: the package cannot be loaded into a safe interpreter", -1));
    return TCL_ERROR;
}

// The largest size a widget's window can have: X geometry is 16-bit, and so
// is that of Tk's X emulation on Windows.
constexpr int kLargestSize = 32767;

#if defined(_WIN32)
constexpr const char* kSizeHolder = "a window";
#else
constexpr const char* kSizeHolder = "the X server";
#endif

// Refuses a -width or -height the window system cannot hold (or a negative
// one), putting back the value the record had.  Zero is a size: the native
// window is then the smallest the system holds, 1 pixel.
bool size_is_held(Tcl_Interp* interp, const char* option, int* field, int previous)
{
    if (*field >= 0 && *field <= kLargestSize) return true;
    std::string text = "Kanv: " + std::string(option) + " " + std::to_string(*field) + " is not a size " + kSizeHolder +
                       " can hold (0 to " + std::to_string(kLargestSize) + " pixels)";
    *field = previous;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    Tcl_SetErrorCode(interp, "KANV", "VALUE", option, nullptr);
    return false;
}

namespace {

// The text Tk read -time from in this parse: the value of the last pair
// whose option word selects -time (Tk takes any unique prefix, "-t" being
// one), else, at creation, the option database's value; null when neither
// gave one (the table's default is in range).
const char* period_text(Tk_Window tkwin, int argc, const char* argv[], int flags)
{
    const char* text = nullptr;
    for (int i = 0; i + 1 < argc; i += 2) {
        std::size_t n = std::strlen(argv[i]);
        if (n >= 2 && std::strncmp(argv[i], "-time", n) == 0) text = argv[i + 1];
    }
    if (text == nullptr && !(flags & TK_CONFIG_ARGV_ONLY)) text = Tk_GetOption(tkwin, "time", "Time");
    return text;
}

// Refuses a -time outside 0 to INT_MAX milliseconds, putting back the value
// the record had.  The text is judged, not the field: Tk's integer parse
// wraps values up to 2^32 - 1 into the int, so 3000000000 would arrive
// negative and -3000000000 as a valid-looking period.  A text Tk could not
// parse has failed already with Tk's message.  The refusal's message goes
// to |interp|, unless that is null.
bool period_is_held(Tcl_Interp* interp, const char* text, int* field, int previous)
{
    if (text == nullptr) return true;
    Tcl_Obj* value = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(value);
    Tcl_WideInt period = 0;
    bool held = Tcl_GetWideIntFromObj(nullptr, value, &period) != TCL_OK || (period >= 0 && period <= INT_MAX);
    Tcl_DecrRefCount(value);
    if (held) return true;
    *field = previous;
    if (interp == nullptr) return false;
    std::string message = "Kanv: -time " + std::string(text) + " is not a timer period (0 to " +
                          std::to_string(INT_MAX) + " milliseconds)";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    Tcl_SetErrorCode(interp, "KANV", "VALUE", "-time", nullptr);
    return false;
}

}  // namespace

// Parses option-value pairs into the record, requests the widget's size and
// rebuilds the native window when an option marked KANV_REBUILDS changed.
//
// A configure that fails part-way keeps what Tk stored before the failure,
// as Tk's classic widgets do, and the native window follows it (a rebuild
// included), so that the record and the window always agree; the result is
// the failure's message.  A size the server cannot hold, or a period out of
// range, is put back.
int kanv_apply_options(Tcl_Interp* interp, Kanv* kanv, int argc, const char* argv[], int flags)
{
    std::vector<std::string> before = rebuild_values_of(kanv);
    std::string share_list = text_of(kanv->share_list), share_context = text_of(kanv->share_context);
    bool had_share_list = kanv->share_list != nullptr, had_share_context = kanv->share_context != nullptr;
    int swap_interval = kanv->swap_interval;
    int width = kanv->requested_width, height = kanv->requested_height, time = kanv->time;
    int code =
        Tk_ConfigureWidget(interp, kanv->tkwin, kanv_config_specs, argc, argv, reinterpret_cast<char*>(kanv), flags);
    if (!size_is_held(interp, "-width", &kanv->requested_width, width)) code = TCL_ERROR;
    if (!size_is_held(interp, "-height", &kanv->requested_height, height)) code = TCL_ERROR;
    // After another failure its message stands.
    if (!period_is_held(code == TCL_OK ? interp : nullptr, period_text(kanv->tkwin, argc, argv, flags), &kanv->time,
                        time))
        code = TCL_ERROR;
    // A share name that names no Kanv widget is put back, as a bad value
    // of Tk's own types is.
    if (!share_name_is_good(interp, kanv, "-sharelist", kanv->share_list)) {
        put_back_string(&kanv->share_list, share_list.c_str(), had_share_list);
        code = TCL_ERROR;
    }
    if (!share_name_is_good(interp, kanv, "-sharecontext", kanv->share_context)) {
        put_back_string(&kanv->share_context, share_context.c_str(), had_share_context);
        code = TCL_ERROR;
    }
    bool share_changed = share_list != text_of(kanv->share_list) || share_context != text_of(kanv->share_context);
    Tk_GeometryRequest(kanv->tkwin, kanv->requested_width, kanv->requested_height);
    // The first native window is made at the size asked for; from then on
    // the record's size is the window's, which the geometry manager decides.
    if (kanv->realizations == 0) {
        kanv->width = kanv->requested_width;
        kanv->height = kanv->requested_height;
    }
    bool rebuild = kanv->realizations > 0;
    bool changed = rebuild_values_of(kanv) != before;
    if (share_changed) kanv->share_changed = 1;
    // A new interval applies to the context there is; a rebuild sets it on
    // the new one.
    if (!changed && rebuild && kanv->swap_interval != swap_interval) kanv_apply_swap_interval(kanv);
    // A creation that fails here is abandoned: nothing to realize for it.
    if (!changed || (code != TCL_OK && !rebuild)) return code;
    // The failure's message outlives a rebuild that succeeds.
    Tcl_InterpState failure = code == TCL_OK ? nullptr : Tcl_SaveInterpState(interp, code);
    int realized = kanv_realize_window(kanv, share_widget(kanv));
    if (realized == TCL_OK && rebuild) after_rebuild(kanv);
    if (failure != nullptr) {
        if (realized == TCL_OK) return Tcl_RestoreInterpState(interp, failure);
        Tcl_DiscardInterpState(failure);
    }
    return realized;
}

// "kanv pathName ?option value ...?": creates a widget and returns its path.
//
// A creation that fails at option parsing or realization leaves nothing
// behind: the Tk window is destroyed, which deletes the path command and
// releases the record (running the destroy callback once); "kanv" stays.
int kanv_create_cmd(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc <= 1) {
        Tcl_ResetResult(interp);
        Tcl_SetResult(interp, const_cast<char*>("wrong # args: should be \"pathName read filename\""), TCL_STATIC);
        Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
        return TCL_ERROR;
    }
    // The main window of the moment: the one "kanv" was made with may be gone.
    Tk_Window main = Tk_MainWindow(interp);
    if (main == nullptr) return TCL_ERROR;  // Tk's message is the result
    Tk_Window window = Tk_CreateWindowFromPath(interp, main, argv[1], nullptr);
    if (window == nullptr) return TCL_ERROR;
    Tk_SetClass(window, "Kanv");

    auto* kanv = static_cast<Kanv*>(static_cast<void*>(attemptckalloc(sizeof(Kanv))));
    if (kanv == nullptr) return TCL_ERROR;
    std::memset(kanv, 0, sizeof *kanv);
    kanv->display = Tk_Display(window);
    kanv->tkwin = window;
    kanv->interp = interp;
    kanv->rgba_flag = 1;
    kanv->red_size = kanv->green_size = kanv->blue_size = 1;
    kanv->depth_size = 1;
    kanv->accum_red_size = kanv->accum_green_size = kanv->accum_blue_size = kanv->accum_alpha_size = 1;
    kanv->alpha_size = 1;
    kanv->stencil_size = 1;
    kanv->user_data = kanv_defaults.user_data;
    kanv->create_proc = kanv_defaults.create;
    kanv->display_proc = kanv_defaults.display;
    kanv->reshape_proc = kanv_defaults.reshape;
    kanv->destroy_proc = kanv_defaults.destroy;
    kanv->timer_proc = kanv_defaults.timer;
    kanv->overlay_display_proc = kanv_defaults.overlay_display;

    // Held until creation is done with it: option parsing, realization and
    // the callbacks may all end the widget.
    Tcl_Preserve(kanv);
    kanv->widget_cmd = Tcl_CreateCommand(interp, Tk_PathName(window), kanv_widget_cmd, kanv, kanv_on_cmd_deleted);
    Tk_CreateEventHandler(window, KANV_EVENT_MASK, kanv_on_event, kanv);

    if (kanv_apply_options(interp, kanv, argc - 2, argv + 2, 0) != TCL_OK) return abandon_creation(interp, kanv);
    if (kanv->realizations == 0 && kanv_realize_window(kanv, share_widget(kanv)) != TCL_OK)
        return abandon_creation(interp, kanv);

    // A widget that its create or reshape callback ended is not carried on.
    std::string path = Tk_PathName(window);
    if (kanv->create_proc != nullptr) kanv_call(kanv->create_proc, kanv, "create");
    if (kanv->tkwin != nullptr && kanv->reshape_proc != nullptr) kanv_call(kanv->reshape_proc, kanv, "reshape");
    if (kanv->tkwin != nullptr) {
        if (kanv->timer_proc != nullptr) kanv_arm_timer(kanv);
        kanv_list_add(kanv);
    }
    Tcl_Release(kanv);
    // The path name, whatever Tcl code the callbacks evaluated left behind.
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, path.c_str(), nullptr);
    return TCL_OK;
}
