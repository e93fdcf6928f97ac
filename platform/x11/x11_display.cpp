// x11_display.cpp -- what the backend keeps per display, and the one hook
// that lets it go when the display closes.

#include "x11_internal.h"

#include <unordered_set>

// For XESetCloseDisplay; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kwin::x11 {

namespace {

std::unordered_set<Display*> watched_displays;

// Runs while the connection is still open, so the caches can close what
// they hold on it.
int on_display_closed(Display* display, XExtCodes*)
{
    forget_formats(display);
    forget_fonts(display);
    forget_visual_colormaps(display);
    forget_display_filters(display);
    watched_displays.erase(display);
    return 0;
}

}  // namespace

void watch_display(Display* display)
{
    if (!watched_displays.insert(display).second) return;
    XExtCodes* codes = XAddExtension(display);
    if (codes != nullptr) XESetCloseDisplay(display, codes->extension, on_display_closed);
}

}  // namespace kwin::x11

namespace kwin {

// Tk's private records this backend reads have one layout from 8.6.8 on,
// the oldest Tk Kanv_Init accepts: nothing more to check.
int InitForInterp(Tcl_Interp*, const char*) { return TCL_OK; }

}  // namespace kwin
