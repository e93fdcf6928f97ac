// kanv_state.cpp -- the process-wide state of the widget core: the default
// callbacks, the list of live widgets and the table of user-defined
// subcommands.

#include "widget/kanv_internal.h"

KanvDefaults kanv_defaults = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
Kanv* kanv_widget_list = nullptr;
Tcl_HashTable kanv_subcommands;
int kanv_subcommands_ready = 0;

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
