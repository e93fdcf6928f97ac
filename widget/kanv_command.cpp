// kanv_command.cpp -- the widget's path command: configure, render,
// swapbuffers, makecurrent, cget, timer, format, generation, procaddress,
// sharegroup, and the user-defined subcommands.

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

#include "native/kanv_native.h"
#include "boundary/kanv_boundary.h"
#include "widget/kanv_internal.h"

namespace {

// True when |word| selects |name|: its first n characters, n being the
// word's length (1 for the empty word), equal the name's.
bool selects(const char* word, const char* name)
{
    std::size_t n = std::strlen(word);
    if (n == 0) n = 1;
    return std::strncmp(word, name, n) == 0;
}

int configure(Kanv* kanv, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc == 2)
        return Tk_ConfigureInfo(interp, kanv->tkwin, kanv_config_specs, reinterpret_cast<char*>(kanv), nullptr, 0);
    if (argc == 3) {
        if (std::strcmp(argv[2], "-extensions") == 0) {
            // The string of whichever context is current; GL keeps it.
            const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            Tcl_SetResult(interp, const_cast<char*>(extensions ? extensions : ""), TCL_STATIC);
            return TCL_OK;
        }
        return Tk_ConfigureInfo(interp, kanv->tkwin, kanv_config_specs, reinterpret_cast<char*>(kanv), argv[2], 0);
    }
    return kanv_apply_options(interp, kanv, argc - 2, argv + 2, TK_CONFIG_ARGV_ONLY);
}

// "timer": 1 while the widget's timer runs, 0 when it is stopped or the
// widget has none; "timer stop" and "timer start" pause and resume it.
int timer(Kanv* kanv, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc == 2) {
        bool running = kanv->timer_proc != nullptr && !kanv->timer_stopped;
        Tcl_SetObjResult(interp, Tcl_NewIntObj(running ? 1 : 0));
        return TCL_OK;
    }
    if (argc != 3) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " timer ?start|stop?\"", nullptr);
        Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
        return TCL_ERROR;
    }
    if (std::strcmp(argv[2], "stop") == 0) {
        Kanv_StopTimer(kanv);
        return TCL_OK;
    }
    if (std::strcmp(argv[2], "start") == 0) {
        if (Kanv_StartTimer(kanv)) return TCL_OK;
        Tcl_AppendResult(interp, "Kanv: ", argv[0],
                         " has no timer: a widget gets one when a timer callback is set at its creation", nullptr);
        Tcl_SetErrorCode(interp, "KANV", "NOTIMER", nullptr);
        return TCL_ERROR;
    }
    Tcl_AppendResult(interp, "bad timer option \"", argv[2], "\": must be start or stop", nullptr);
    Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "timer option", argv[2], nullptr);
    return TCL_ERROR;
}

int dispatch(Kanv* kanv, Tcl_Interp* interp, int argc, const char* argv[])
{
    const char* word = argv[1];
    if (selects(word, "configure")) return configure(kanv, interp, argc, argv);
    if (selects(word, "render")) {
        // A redraw queued earlier would run again after this one.
        if (kanv->redisplay_pending) Tcl_CancelIdleCall(kanv_redraw, kanv);
        kanv_redraw(kanv);
        return TCL_OK;
    }
    if (selects(word, "swapbuffers")) {
        Kanv_SwapBuffers(kanv);
        return TCL_OK;
    }
    if (selects(word, "makecurrent")) {
        Kanv_MakeContextCurrent(kanv);
        return TCL_OK;
    }
    if (selects(word, "cget")) {
        if (argc != 3) {
            Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " cget option\"", nullptr);
            Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
            return TCL_ERROR;
        }
        return Tk_ConfigureValue(interp, kanv->tkwin, kanv_config_specs, reinterpret_cast<char*>(kanv), argv[2], 0);
    }
    if (selects(word, "timer")) return timer(kanv, interp, argc, argv);
    // The subcommands that came after the first five are taken by their
    // whole names only, so that they take no abbreviation a user-defined
    // subcommand may already answer to.
    if (std::strcmp(word, "format") == 0) {
        if (argc != 2) {
            Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " format\"", nullptr);
            Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
            return TCL_ERROR;
        }
        return kanv_format_info(kanv, interp);
    }
    if (std::strcmp(word, "generation") == 0) {
        if (argc != 2) {
            Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " generation\"", nullptr);
            Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_NewIntObj(Kanv_ContextGeneration(kanv)));
        return TCL_OK;
    }
    if (std::strcmp(word, "sharegroup") == 0) {
        if (argc != 2) {
            Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " sharegroup\"", nullptr);
            Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_NewIntObj(kanv->share_group));
        return TCL_OK;
    }
    if (std::strcmp(word, "procaddress") == 0) {
        if (argc != 3) {
            Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " procaddress name\"", nullptr);
            Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
            return TCL_ERROR;
        }
        // The address as an unsigned integer, 0 when there is none.
        auto address = reinterpret_cast<std::uintptr_t>(Kanv_GetProcAddress(kanv, argv[2]));
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(address)));
        return TCL_OK;
    }
    Tcl_HashTable* subcommands = kanv_subcommands_of(interp);
    if (subcommands != nullptr) {
        if (Tcl_HashEntry* entry = Tcl_FindHashEntry(subcommands, word)) {
            auto proc = reinterpret_cast<Kanv_CmdProc>(Tcl_GetHashValue(entry));
            return kanv_call_subcommand(proc, kanv, argc, argv);
        }
    }
    // The message is the system's own text, kept as users' scripts know it,
    // though it names only two of the four built-in subcommands.
    Tcl_AppendResult(interp, "Kanv: Unknown option: ", word, "\n", "Try: configure or render\n",
                     "or one of the user-defined commands:\n", nullptr);
    if (subcommands != nullptr) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry* e = Tcl_FirstHashEntry(subcommands, &search); e != nullptr;
             e = Tcl_NextHashEntry(&search)) {
            Tcl_AppendResult(interp, "  ", static_cast<const char*>(Tcl_GetHashKey(subcommands, e)), "\n", nullptr);
        }
    }
    // Tcl's own code for a subcommand that is not there.
    Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "SUBCOMMAND", word, nullptr);
    return TCL_ERROR;
}

}  // namespace

// The path command.  The record is held for the whole run, so a widget that
// one of its callbacks destroys is freed only when the command returns.
int kanv_widget_cmd(ClientData data, Tcl_Interp* interp, int argc, const char* argv[])
{
    auto* kanv = static_cast<Kanv*>(data);
    if (argc < 2) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " ?options?\"", nullptr);
        Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
        return TCL_ERROR;
    }
    Tcl_Preserve(kanv);
    int code = dispatch(kanv, interp, argc, argv);
    Tcl_Release(kanv);
    return code;
}

Kanv* kanv_widget_named(Tcl_Interp* interp, const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info) || info.proc != kanv_widget_cmd) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}
