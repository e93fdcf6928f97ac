// kanvtest.h -- the test host of the Tcl-level widget suite: the commands of
// namespace kanvtest that let a Tcl script give widgets callbacks, read
// back what they drew, watch the platform layer and run the C-level checks.
//
// The same source serves both platforms: on Windows it is kanvtest.dll,
// loaded into wish86.exe beside kanv.dll (Kanvtest_Init); on Linux the
// GoogleTest program adds the commands to its interpreter
// (tests/test_tcl_suite.cpp).

#ifndef KANV_TESTS_WINDOWS_KANVTEST_H
#define KANV_TESTS_WINDOWS_KANVTEST_H

#include <string>

#include <tcl.h>

// Adds the kanvtest commands to |interp|, which runs Tk and has the package
// Kanv initialised.
void kanvtest_add_commands(Tcl_Interp* interp);

// The commands that read what a widget's context was asked for beyond the
// classic descriptor, in pixels (kanvtest_contexts.cpp).
void kanvtest_add_context_commands(Tcl_Interp* interp);

// The C-level checks (kanvtest_checks.cpp), run by "kanvtest::check NAME":
// each returns "" when it holds and a description of what did not
// otherwise.  |path| names a realized widget the check may use.
std::string kanvtest_check(Tcl_Interp* interp, const std::string& name, const std::string& path);
// The names of the checks, in the order the suite runs them.
const char* const* kanvtest_check_names();

#endif
