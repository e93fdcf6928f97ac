// kanv_state.cpp -- the state of the widget core that outlives a widget:
// the default callbacks and the list of live widgets, which are the
// process's, and the table of user-defined subcommands, which each
// interpreter with the package has for itself.

#include "widget/kanv_internal.h"

KanvDefaults kanv_defaults = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
Kanv* kanv_widget_list = nullptr;

namespace {

// The key of the package's state in an interpreter's associated data.
constexpr const char* kAssocKey = "Kanv";

// What one interpreter with the package keeps.  Every such interpreter is
// also in a process list, so that Kanv_AddSubcommand, which names no
// interpreter, reaches them all.
struct KanvInterpState {
    Tcl_Interp* interp;
    Tcl_HashTable subcommands;  // name -> Kanv_CmdProc, string keys
    KanvInterpState* next;      // the next interpreter with the package
};

KanvInterpState* kanv_interps = nullptr;

KanvInterpState* state_of(Tcl_Interp* interp)
{
    return static_cast<KanvInterpState*>(Tcl_GetAssocData(interp, kAssocKey, nullptr));
}

// The interpreter is being deleted: its table goes, and it leaves the list.
void forget_interp(ClientData data, Tcl_Interp*)
{
    auto* state = static_cast<KanvInterpState*>(data);
    for (KanvInterpState** link = &kanv_interps; *link != nullptr; link = &(*link)->next) {
        if (*link == state) {
            *link = state->next;
            break;
        }
    }
    Tcl_DeleteHashTable(&state->subcommands);
    ckfree(state);
}

}  // namespace

void kanv_start_interp_state(Tcl_Interp* interp)
{
    if (KanvInterpState* state = state_of(interp)) {
        Tcl_DeleteHashTable(&state->subcommands);
        Tcl_InitHashTable(&state->subcommands, TCL_STRING_KEYS);
        return;
    }
    auto* state = static_cast<KanvInterpState*>(static_cast<void*>(ckalloc(sizeof(KanvInterpState))));
    state->interp = interp;
    Tcl_InitHashTable(&state->subcommands, TCL_STRING_KEYS);
    state->next = kanv_interps;
    kanv_interps = state;
    Tcl_SetAssocData(interp, kAssocKey, forget_interp, state);
}

Tcl_HashTable* kanv_subcommands_of(Tcl_Interp* interp)
{
    KanvInterpState* state = interp != nullptr ? state_of(interp) : nullptr;
    return state != nullptr ? &state->subcommands : nullptr;
}

void kanv_add_subcommand_everywhere(const char* name, Kanv_CmdProc proc)
{
    for (KanvInterpState* state = kanv_interps; state != nullptr; state = state->next) {
        int is_new = 0;
        Tcl_HashEntry* entry = Tcl_CreateHashEntry(&state->subcommands, name, &is_new);
        Tcl_SetHashValue(entry, reinterpret_cast<ClientData>(proc));
    }
}

// Makes |kanv| the head of the list of live widgets.
void kanv_list_add(Kanv* kanv)
{
    kanv->next = kanv_widget_list;
    kanv_widget_list = kanv;
}

// Unlinks the first record equal to |kanv|; a record not in the list leaves
// it unchanged.  The record's own next is left as it was.
void kanv_list_remove(Kanv* kanv)
{
    Kanv* previous = nullptr;
    for (Kanv* k = kanv_widget_list; k != nullptr; previous = k, k = k->next) {
        if (k != kanv) continue;
        if (previous == nullptr)
            kanv_widget_list = k->next;
        else
            previous->next = k->next;
        return;
    }
}
