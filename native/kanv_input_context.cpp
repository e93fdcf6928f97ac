// kanv_input_context.cpp -- the X input context of a widget's window: made
// when the widget takes the keyboard focus, not when it is created.
//
// Tk makes an input context (XCreateIC, with requests to the input method
// and the X server) for every Tk window, the first time the window gets an
// event of any kind: for a widget, as soon as it is placed.  Only the window
// that has the keyboard focus ever uses one: key events go to the focus
// window, and Tk filters them and reads their text through the focus
// window's context.  A GL widget that never takes the focus needs none, and
// one that does gets Tk's own, made when the focus arrives: a generic
// handler runs before Tk's handling of the FocusIn, which then makes the
// context and gives it the focus, as for any Tk window.

#include <tkInt.h>

#include "native/kanv_native.h"

namespace {

#ifdef TK_USE_INPUT_METHODS

// Lets Tk make the input context of a widget's window that is getting the
// focus.  A window whose context Tk tried and failed to make (the input
// method refused it) is tried again, once per focus change.
int kanv_on_focus_in(ClientData, XEvent* event)
{
    if (event->type != FocusIn) return 0;
    auto* winPtr = reinterpret_cast<TkWindow*>(Tk_IdToWindow(event->xany.display, event->xany.window));
    if (winPtr == nullptr || winPtr->classUid != Tk_GetUid("Kanv")) return 0;
    if ((winPtr->flags & TK_CHECKED_IC) && winPtr->inputContext == nullptr)
        winPtr->flags &= ~static_cast<unsigned>(TK_CHECKED_IC);
    return 0;
}

#endif

}  // namespace

// Tk is told the window's input context has been seen to (and that none
// was made), unless the widget has the focus already, when Tk makes it at
// the next event.  A context made for the window the widget had before (a
// rebuild) goes: its client window no longer exists.
void kanv_defer_input_context(TkWindow* winPtr)
{
#ifdef TK_USE_INPUT_METHODS
    TkDisplay* dispPtr = winPtr->dispPtr;
    if (winPtr->inputContext != nullptr) {
        if (winPtr->ximGeneration == dispPtr->ximGeneration) XDestroyIC(winPtr->inputContext);
        winPtr->inputContext = nullptr;
    }
    if (dispPtr->focusPtr == winPtr) {
        winPtr->flags &= ~static_cast<unsigned>(TK_CHECKED_IC);
    } else {
        winPtr->flags |= TK_CHECKED_IC;
        winPtr->ximGeneration = dispPtr->ximGeneration;
    }
    // Tk drops its generic handlers when its last main window goes: the
    // handler is put back (once) for every window.
    Tk_DeleteGenericHandler(kanv_on_focus_in, nullptr);
    Tk_CreateGenericHandler(kanv_on_focus_in, nullptr);
#else
    (void)winPtr;
#endif
}
