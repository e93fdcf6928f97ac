// kanv_boundary.cpp -- the error reporter hook with its default (Tcl's
// standard error channel), and the guarded calls of application callbacks.

#include "boundary/kanv_boundary.h"

#include <exception>
#include <string>

namespace {

// Writes the message to Tcl's standard error channel, the application's
// console or its redirected stderr, and lets the reporting work go on.
int kanv_default_reporter(const char* message, int)
{
    Tcl_Channel channel = Tcl_GetStdChannel(TCL_STDERR);
    if (channel == nullptr) return 0;
    Tcl_WriteChars(channel, message, -1);
    Tcl_Flush(channel);
    return 0;
}

Kanv_ErrorReporter kanv_reporter = kanv_default_reporter;

// The message of an exception that left application code: |who| is "the
// display callback", say.
std::string exception_text(const std::string& who, const char* detail)
{
    return "Kanv: " + who + " threw a C++ exception" +
           (detail != nullptr && *detail != '\0' ? std::string(": ") + detail : std::string());
}

// A Tcl background error of the widget's interpreter carrying |text|; the
// interpreter's result and options are left as they were, since the
// callback may run in the middle of a command.  An interpreter that is
// being deleted runs no more background errors: the error channel has it.
void report_in_background(Tcl_Interp* interp, const std::string& text)
{
    if (interp == nullptr || Tcl_InterpDeleted(interp)) {
        kanv_report_error((text + "\n").c_str());
        return;
    }
    Tcl_Preserve(interp);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    Tcl_BackgroundException(interp, TCL_ERROR);
    Tcl_RestoreInterpState(interp, state);
    Tcl_Release(interp);
}

}  // namespace

// Installs |reporter| (null: the default) and returns the one it replaces.
extern "C" Kanv_ErrorReporter Kanv_SetErrorReporter(Kanv_ErrorReporter reporter)
{
    Kanv_ErrorReporter previous = kanv_reporter;
    kanv_reporter = reporter != nullptr ? reporter : kanv_default_reporter;
    return previous;
}

bool kanv_report_error(const char* message) { return kanv_reporter(message, KANV_REPORT_IN_WORK) != 0; }

void kanv_report_refusal(const char* message) { kanv_reporter(message, KANV_REPORT_FROM_CALL); }

// The two calls keep no objects of their own on the stack, their handlers'
// work being in the procedures below: an OCaml exception, which leaves a
// callback without unwinding the C++ frames it crosses, then skips nothing
// that would need it (AddressSanitizer's marks of such objects, say).
namespace {

[[gnu::noinline]] void callback_threw(Tcl_Interp* interp, const char* what, const char* detail)
{
    report_in_background(interp, exception_text(std::string("the ") + what + " callback", detail));
}

[[gnu::noinline]] int subcommand_threw(Kanv* kanv, const char* name, const char* detail)
{
    std::string text = exception_text(std::string("the subcommand ") + name, detail);
    Tcl_SetObjResult(kanv->interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

}  // namespace

// The interpreter is read before the call: a callback that ends its widget
// may release the record before it throws.
void kanv_call(Kanv_Callback proc, Kanv* kanv, const char* what)
{
    Tcl_Interp* interp = kanv->interp;
    try {
        proc(kanv);
    } catch (const std::exception& e) {
        callback_threw(interp, what, e.what());
    } catch (...) {
        callback_threw(interp, what, nullptr);
    }
}

int kanv_call_subcommand(Kanv_CmdProc proc, Kanv* kanv, int argc, const char* argv[])
{
    try {
        return proc(kanv, argc, argv);
    } catch (const std::exception& e) {
        return subcommand_threw(kanv, argv[1], e.what());
    } catch (...) {
        return subcommand_threw(kanv, argv[1], nullptr);
    }
}
