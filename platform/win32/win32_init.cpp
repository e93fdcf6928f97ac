// win32_init.cpp -- the Tk releases whose private records this backend and
// realization read and write, checked when the package is initialised.
//
// Tk on Windows keeps the records these operations use in its private
// headers: the window record (tkInt.h), the display record with its window
// table (tkInt.h), the Windows colormap record (tkWinInt.h) and the font
// record whose subfonts hold the HFONT (win/tkWinFont.c).  This build is
// compiled against Tk 8.6.13's headers.  The layouts are the same from Tk
// 8.6.8 to 8.6.13: the display record's window table moved in 8.6.8
// (offset 2096 before, 2104 from 8.6.8 on, in a 64-bit build), and the
// font record has one layout from 8.6.7 on.  Any other Tk is refused before
// anything is written into its records.

#include <tkWinInt.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "win32_internal.h"

namespace kwin {

namespace win32 {
bool tk_records_known = false;
}  // namespace win32

namespace {

// The headers this build is compiled against have the layout the releases
// below share.
static_assert(sizeof(void*) != 8 || offsetof(TkDisplay, winTable) == 2104,
              "TkDisplay.winTable is not where Tk 8.6.8 to 8.6.13 keep it");

constexpr const char* kKnownTk[] = {"8.6.8", "8.6.9", "8.6.10", "8.6.11", "8.6.12", "8.6.13"};

}  // namespace

// Called by Kanv_Init once Tcl's and Tk's stubs tables are found, with the
// patch level of the Tk found: TCL_OK for a Tk whose records have the
// layout this build reads; otherwise TCL_ERROR with a message, and nothing
// is made.
int InitForInterp(Tcl_Interp* interp, const char* tk)
{
    for (const char* known : kKnownTk) {
        if (std::strcmp(tk, known) == 0) {
            win32::tk_records_known = true;
            return TCL_OK;
        }
    }
    std::string text =
        std::string("Kanv 1.5 works with Tk 8.6.8 to 8.6.13 on Windows, whose private window, display, ") +
        "colormap and font records it uses; this is Tk " + tk;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

}  // namespace kwin
