// kanv_api.cpp -- the operations offered to code linked with the library:
// default and per-widget callbacks, user data, user-defined subcommands and
// accessors.

#include "widget/kanv_internal.h"

void Kanv_CreateFunc(Kanv_Callback proc) { kanv_defaults.create = proc; }
void Kanv_DisplayFunc(Kanv_Callback proc) { kanv_defaults.display = proc; }
void Kanv_ReshapeFunc(Kanv_Callback proc) { kanv_defaults.reshape = proc; }
void Kanv_DestroyFunc(Kanv_Callback proc) { kanv_defaults.destroy = proc; }
void Kanv_TimerFunc(Kanv_Callback proc) { kanv_defaults.timer = proc; }
void Kanv_OverlayDisplayFunc(Kanv_Callback proc) { kanv_defaults.overlay_display = proc; }
void Kanv_DefaultUserData(void* data) { kanv_defaults.user_data = data; }

void Kanv_ResetDefaultCallbacks()
{
    kanv_defaults = KanvDefaults{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

void Kanv_WidgetCreateFunc(Kanv* kanv, Kanv_Callback proc) { kanv->create_proc = proc; }
void Kanv_WidgetDisplayFunc(Kanv* kanv, Kanv_Callback proc) { kanv->display_proc = proc; }
void Kanv_WidgetReshapeFunc(Kanv* kanv, Kanv_Callback proc) { kanv->reshape_proc = proc; }
void Kanv_WidgetDestroyFunc(Kanv* kanv, Kanv_Callback proc) { kanv->destroy_proc = proc; }
void Kanv_SetUserData(Kanv* kanv, void* data) { kanv->user_data = data; }

// Registers |proc| under |name| for the widgets of every interpreter that
// has the package at this call; a second registration of a name replaces
// its procedure.  The call names no interpreter, so none can be chosen: an
// interpreter where Kanv_Init runs later, or runs again, starts with none,
// and with one interpreter this is exactly "register for its widgets until
// the next Kanv_Init".
void Kanv_AddSubcommand(const char* name, Kanv_CmdProc proc)
{
    if (name == nullptr) return;
    kanv_add_subcommand_everywhere(name, proc);
}

// -ident; once the options are released (in the destroy callback) an empty text.
char* Kanv_Ident(Kanv* kanv)
{
    static char empty[] = "";
    return kanv->ident != nullptr ? kanv->ident : empty;
}

int Kanv_Width(Kanv* kanv) { return kanv->width; }
int Kanv_Height(Kanv* kanv) { return kanv->height; }
Tcl_Interp* Kanv_GetInterp(Kanv* kanv) { return kanv->interp; }
Tk_Window Kanv_GetTkWindow(Kanv* kanv) { return kanv->tkwin; }
void* Kanv_UserData(Kanv* kanv) { return kanv->user_data; }

// The readers below go through the Tk window; once it is gone they answer
// from the record where it knows (the display) and with "none" otherwise.
Display* Kanv_GetDisplay(Kanv* kanv) { return kanv->tkwin != nullptr ? Tk_Display(kanv->tkwin) : kanv->display; }
Screen* Kanv_GetScreen(Kanv* kanv) { return kanv->tkwin != nullptr ? Tk_Screen(kanv->tkwin) : nullptr; }
int Kanv_GetScreenNumber(Kanv* kanv) { return kanv->tkwin != nullptr ? Tk_ScreenNumber(kanv->tkwin) : -1; }
Colormap Kanv_GetColormap(Kanv* kanv)
{
    return kanv->tkwin != nullptr ? Tk_Colormap(kanv->tkwin) : static_cast<Colormap>(None);
}
