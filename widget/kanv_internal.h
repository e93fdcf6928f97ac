// kanv_internal.h -- what the files of the widget core share: the
// process-wide state, creation and configuration, the widget command and the
// event, redisplay, timer and teardown procedures.  The layers below never
// include it; what they need of a widget comes to them as arguments.

#ifndef KANV_WIDGET_KANV_INTERNAL_H
#define KANV_WIDGET_KANV_INTERNAL_H

#include "kanv.h"

// The events the widget's Tk event handler takes: ExposureMask | StructureNotifyMask.
constexpr long KANV_EVENT_MASK = ExposureMask | StructureNotifyMask;  // 0x28000

// The seven process-wide default slots, copied by every new record.
struct KanvDefaults {
    Kanv_Callback create;
    Kanv_Callback display;
    Kanv_Callback reshape;
    Kanv_Callback destroy;
    Kanv_Callback overlay_display;
    Kanv_Callback timer;
    void* user_data;
};

// ---------------------------------------------------------------------------
// The option table (widget/kanv_options.cpp)

extern const Tk_ConfigSpec kanv_config_specs[];

// A specFlags bit of the table: a change of the option's value rebuilds the
// native window and its context (kanv_apply_options).  Tk leaves the bits
// from TK_CONFIG_USER_BIT on to its clients; the option code selects rows
// by them only when a call's flags carry them, which no call here does.
constexpr int KANV_REBUILDS = TK_CONFIG_USER_BIT;

// ---------------------------------------------------------------------------
// State beyond one widget (widget/kanv_state.cpp)
//
// The default slots and the list of live widgets are the process's: the
// classic interface sets the defaults with no interpreter to name, and the
// list holds every live widget, whatever its interpreter.  Each interpreter
// with the package has its own table of user-defined subcommands.

extern KanvDefaults kanv_defaults;
extern Kanv* kanv_widget_list;

// Gives |interp| an empty table of user-defined subcommands: a new one the
// first time, the same one emptied after that.  The table goes with the
// interpreter.
void kanv_start_interp_state(Tcl_Interp* interp);
// The user-defined subcommands of |interp|, null where Kanv_Init never ran.
Tcl_HashTable* kanv_subcommands_of(Tcl_Interp* interp);
// Registers |proc| under |name| in every interpreter that has the package,
// replacing the procedure a name had.
void kanv_add_subcommand_everywhere(const char* name, Kanv_CmdProc proc);

void kanv_list_add(Kanv* kanv);
void kanv_list_remove(Kanv* kanv);

// ---------------------------------------------------------------------------
// Creation and configuration (widget/kanv_create.cpp)

int kanv_create_cmd(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
int kanv_apply_options(Tcl_Interp* interp, Kanv* kanv, int argc, const char* argv[], int flags);

// Widget command (widget/kanv_command.cpp)
int kanv_widget_cmd(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]);
// The widget whose path command |path| is in |interp|; null when it is not
// a Kanv widget's.
Kanv* kanv_widget_named(Tcl_Interp* interp, const char* path);

// Events, redisplay, timer, teardown (widget/kanv_events.cpp)
void kanv_on_event(ClientData data, XEvent* event);
void kanv_redraw(ClientData data);
void kanv_on_timer(ClientData data);
void kanv_arm_timer(Kanv* kanv);
void kanv_on_cmd_deleted(ClientData data);
void kanv_release(char* data);

#endif
