// win32_init.cpp -- reaching Tcl and Tk from a DLL loaded into an
// interpreter: their stubs tables, and the version of Tk found.

#include <cstring>
#include <string>

#include "widget/kanv_boundary.h"
#include "win32_internal.h"

namespace kwin {

namespace win32 {
bool tk_font_record_known = false;
}  // namespace win32

// Called by Kanv_Init once Tcl's and Tk's stubs tables are found, with
// the patch level of the Tk found.  A Tk other than the one this build read
// its font record from keeps the widget, without bitmap fonts, and says so.
int InitForInterp(Tcl_Interp* interp, const char* tk)
{
    win32::tk_font_record_known = std::strcmp(tk, win32::kTkPatchLevel) == 0;
    if (!win32::tk_font_record_known) {
        std::string text = std::string("Warning: Kanv reads the font records of Tk ") + win32::kTkPatchLevel +
                           ", not of Tk " + tk + ": bitmap fonts will not load.\n";
        kanv_report_refusal(text.c_str());
    }
    return TCL_OK;
}

}  // namespace kwin
