// kanv_events.cpp -- Tk events, idle redisplay, the timer and teardown.
//
// Teardown, however it starts, ends the same way: tkwin to null, the path
// command gone, the timer and any scheduled redraw cancelled, and the record
// handed to Tcl_EventuallyFree.  The release gives up the native window's
// context and device context itself and unlinks the window from the record,
// so the window's WM_DESTROY, which Tk's destruction of the window brings
// later, never reads a released record.

#include <GL/gl.h>

#include <chrono>
#include <cmath>

#include "native/kanv_native.h"
#include "palette/kanv_palette.h"
#include "boundary/kanv_boundary.h"
#include "widget/kanv_internal.h"

namespace {

// While the window's size keeps changing (a user dragging the top-level's
// border sends a resize every few milliseconds), redraws run at most once
// per this many milliseconds: each frame then shows the size of that
// moment, and the intermediate sizes nobody would see are not drawn.  One
// refresh of a 60 Hz display: drawing more often than the screen shows
// frames gains nothing, and waiting longer makes the picture lag the border.
constexpr double kResizeRedrawIntervalMs = 16.0;

double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How long a redraw posted now waits: none unless the size changed since
// the last redraw began less than an interval ago.
double resize_redraw_wait_ms(const Kanv* kanv)
{
    if (!kanv->resized_since_redraw || kanv->last_redraw_ms == 0) return 0;
    double since = now_ms() - kanv->last_redraw_ms;
    return since >= kResizeRedrawIntervalMs ? 0 : kResizeRedrawIntervalMs - since;
}

// A redraw held back by resizing is due: it runs at the next idle time,
// after the layout the latest resize brought.
void kanv_on_resize_redraw_due(ClientData data)
{
    auto* kanv = static_cast<Kanv*>(data);
    kanv->resize_redraw_timer = nullptr;
    Tcl_DoWhenIdle(kanv_redraw, kanv);
}

void cancel_resize_redraw(Kanv* kanv)
{
    if (kanv->resize_redraw_timer == nullptr) return;
    Tcl_DeleteTimerHandler(kanv->resize_redraw_timer);
    kanv->resize_redraw_timer = nullptr;
}

// Cancels what would call back into the record later.
void cancel_pending_calls(Kanv* kanv)
{
    if (kanv->timer_proc != nullptr && kanv->timer_token != nullptr) {
        Tcl_DeleteTimerHandler(kanv->timer_token);
        kanv->timer_token = nullptr;
    }
    kanv->timer_after_redraw = 0;
    // Cancelled whatever the flag says: a "render" may have cleared it while
    // an earlier redraw is still queued.
    Tcl_CancelIdleCall(kanv_redraw, kanv);
    cancel_resize_redraw(kanv);
    kanv->redisplay_pending = 0;
}

}  // namespace

// Expose schedules a redraw, ConfigureNotify follows a size change,
// DestroyNotify ends the widget.
void kanv_on_event(ClientData data, XEvent* event)
{
    auto* kanv = static_cast<Kanv*>(data);
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0 && !kanv->redisplay_pending && kanv->tkwin != nullptr &&
            event->xexpose.window == Tk_WindowId(kanv->tkwin))
            Kanv_PostRedisplay(kanv);
        break;
    case ConfigureNotify:
        if (kanv->tkwin == nullptr) break;
        if (Tk_Width(kanv->tkwin) == kanv->width && Tk_Height(kanv->tkwin) == kanv->height) break;
        kanv->width = Tk_Width(kanv->tkwin);
        kanv->height = Tk_Height(kanv->tkwin);
        kanv->resized_since_redraw = 1;
        // Tk has resized the window itself when this is its notice of that;
        // the X11 layer then sends no request.
        kwin::XResizeWindow(Tk_Display(kanv->tkwin), Tk_WindowId(kanv->tkwin), static_cast<unsigned>(kanv->width),
                            static_cast<unsigned>(kanv->height));
        Kanv_MakeContextCurrent(kanv);
        if (kanv->reshape_proc != nullptr) {
            kanv_call(kanv->reshape_proc, kanv, "reshape");
        } else if (kanv->context_ready) {
            glViewport(0, 0, kanv->width, kanv->height);
        }
        break;
    case DestroyNotify:
        if (kanv->tkwin != nullptr) {
            kanv->tkwin = nullptr;
            Tcl_DeleteCommandFromToken(kanv->interp, kanv->widget_cmd);
        }
        cancel_pending_calls(kanv);
        Tcl_EventuallyFree(kanv, kanv_release);
        break;
    default:
        break;
    }
}

// Schedules one redraw at idle time; further posts before it runs add
// nothing.  While the window is being resized, the redraw waits until an
// interval has passed since the last one began (see kResizeRedrawIntervalMs);
// a post with no resize since the last redraw is never held back.  A dying
// widget (a post from its destroy callback, say) gets none: the redraw would
// run on a released record.
void Kanv_PostRedisplay(Kanv* kanv)
{
    if (kanv->redisplay_pending || kanv->tkwin == nullptr) return;
    kanv->redisplay_pending = 1;
    double wait = resize_redraw_wait_ms(kanv);
    // A post from inside a redraw (its pending flag is cleared after the
    // display callback) may find a held-back redraw already waiting: one
    // timer at most, or the older one, its token lost, would outlive the
    // record.
    cancel_resize_redraw(kanv);
    if (wait > 0)
        kanv->resize_redraw_timer =
            Tcl_CreateTimerHandler(static_cast<int>(std::ceil(wait)), kanv_on_resize_redraw_due, kanv);
    else
        Tcl_DoWhenIdle(kanv_redraw, kanv);
}

// Runs the display callback with the widget's context current.  A widget
// that is dying, whose context is gone, or whose context the platform
// refused to make current, draws nothing (it would draw into whatever
// context is current).
void kanv_redraw(ClientData data)
{
    auto* kanv = static_cast<Kanv*>(data);
    Tcl_Preserve(kanv);
    // A "render" draws now what a held-back redraw would have drawn.
    cancel_resize_redraw(kanv);
    kanv->resized_since_redraw = 0;
    kanv->last_redraw_ms = now_ms();
    if (kanv->display_proc != nullptr && kanv->tkwin != nullptr && kanv->context_ready && kanv_make_current(kanv))
        kanv_call(kanv->display_proc, kanv, "display");
    kanv->redisplay_pending = 0;
    // A -time 0 tick that waited for this redraw comes next.
    if (kanv->timer_after_redraw) {
        kanv->timer_after_redraw = 0;
        if (kanv->tkwin != nullptr) kanv_arm_timer(kanv);
    }
    Tcl_Release(kanv);
}

// Runs the timer callback and re-arms with the current -time, unless the
// callback ended the widget or stopped its timer.
void kanv_on_timer(ClientData data)
{
    auto* kanv = static_cast<Kanv*>(data);
    kanv->timer_token = nullptr;
    Tcl_Preserve(kanv);
    kanv_call(kanv->timer_proc, kanv, "timer");
    if (kanv->tkwin != nullptr) kanv_arm_timer(kanv);
    Tcl_Release(kanv);
}

// Arms the timer for one period of -time milliseconds, unless it is
// stopped or armed already (a callback that stopped and started it again).
//
// A period of 0 is "as fast as frames are drawn": the next tick waits for
// the redraw the last one posted, if one is pending, and comes 1 ms after
// it (or after the tick, when none is).  A timer due at once would starve
// the event loop: Tcl serves due timers before idle work, where redraws
// run, and "update" returns only once nothing is due, so a zero-period
// timer re-armed by its own tick keeps both from ever running.
void kanv_arm_timer(Kanv* kanv)
{
    if (kanv->timer_proc == nullptr || kanv->timer_stopped || kanv->timer_token != nullptr) return;
    if (kanv->time <= 0 && kanv->redisplay_pending) {
        kanv->timer_after_redraw = 1;
        return;
    }
    kanv->timer_after_redraw = 0;
    kanv->timer_token = Tcl_CreateTimerHandler(kanv->time > 0 ? kanv->time : 1, kanv_on_timer, kanv);
}

// Pauses the timer until Kanv_StartTimer: the armed tick, or the one that
// waits for a redraw, is dropped.
void Kanv_StopTimer(Kanv* kanv)
{
    if (kanv->timer_proc == nullptr) return;
    kanv->timer_stopped = 1;
    kanv->timer_after_redraw = 0;
    if (kanv->timer_token != nullptr) {
        Tcl_DeleteTimerHandler(kanv->timer_token);
        kanv->timer_token = nullptr;
    }
}

// Resumes a stopped timer, the next tick -time ms from now; a running one
// goes on as it was.  A dying widget gets no timer: it would tick on a
// released record.
int Kanv_StartTimer(Kanv* kanv)
{
    if (kanv->timer_proc == nullptr || kanv->tkwin == nullptr) return 0;
    if (!kanv->timer_stopped) return 1;
    kanv->timer_stopped = 0;
    kanv_arm_timer(kanv);
    return 1;
}

// The path command was deleted (renamed to "", or the interpreter is going)
// while the window exists: end the widget as DestroyNotify would, then
// destroy its window.
void kanv_on_cmd_deleted(ClientData data)
{
    auto* kanv = static_cast<Kanv*>(data);
    if (kanv->tkwin == nullptr) return;
    Tk_Window window = kanv->tkwin;
    Tk_DeleteEventHandler(window, KANV_EVENT_MASK, kanv_on_event, kanv);
    kanv->tkwin = nullptr;
    cancel_pending_calls(kanv);
    // Released before the window goes, so that the destroy callback still
    // finds the native window and its context.  The callback may destroy
    // the window itself (or its parent): Tk frees a window through
    // Tcl_EventuallyFree, so the hold keeps the record readable until the
    // destruction below, which then finds it dead already and does nothing.
    Tcl_Preserve(window);
    Tcl_EventuallyFree(kanv, kanv_release);
    Tk_DestroyWindow(window);
    Tcl_Release(window);
}

// The deferred free: options, destroy callback (with the widget's context
// current where the native window still exists), native handles, list, record.
void kanv_release(char* data)
{
    auto* kanv = reinterpret_cast<Kanv*>(data);
    Tk_FreeOptions(kanv_config_specs, reinterpret_cast<char*>(kanv), kanv->display, 0);
    // The context is ready exactly while the native window exists: the
    // window's WM_DESTROY, which comes when Tk destroys it, releases the
    // context, making none current if it was.  No result check: a failure
    // only means the callback runs without it.
    if (kanv->context_ready) kwin::wglMakeCurrent(kanv->hdc, kanv->hglrc);
    if (kanv->destroy_proc != nullptr) kanv_call(kanv->destroy_proc, kanv, "destroy");
    kanv_release_native(kanv);
    if (kanv->own_colormap != None) kwin::XFreeColormap(kanv->display, kanv->own_colormap);
    kanv_list_remove(kanv);
    kanv_free_float_maps(kanv);
    ckfree(kanv);
}
