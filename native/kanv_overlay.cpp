// kanv_overlay.cpp -- the overlay layer: choosing the layer to draw into,
// hiding the overlay, its idle redraw and the questions about it.
//
// This platform makes no overlay (realization refuses -overlay with a
// warning), so overlay_window stays None and every operation takes its
// "no overlay window" way: nothing happens, and the readers say there is no
// overlay.  The ways for a widget that has an overlay window are the
// contract wherever one exists.  A dying widget (tkwin null) gets no context
// change and no scheduled work from any of them.

#include "native/kanv_native.h"
#include "boundary/kanv_boundary.h"

using namespace kwin;

namespace {

// The widget can still switch contexts: it is not dying and its native
// window's device context and contexts are live.
bool can_make_current(const Kanv* kanv) { return kanv->tkwin != nullptr && kanv->context_ready; }

}  // namespace

// Makes the overlay's or the main context current, for a widget with an
// overlay window.  Without one nothing happens for any layer: in particular
// KANV_LAYER_MAIN does not make the main context current then.  A failing
// switch ends the process through the result check.
void Kanv_UseLayer(Kanv* kanv, int layer)
{
    if (kanv->overlay_window == None || !can_make_current(kanv)) return;
    if (layer == KANV_LAYER_OVERLAY) {
        kanv_result_check(kanv, wglMakeCurrent(kanv->hdc, kanv->overlay_hglrc), KANV_REFUSED_MAKE_CURRENT);
    } else if (layer == KANV_LAYER_MAIN) {
        kanv_result_check(kanv, wglMakeCurrent(kanv->hdc, kanv->hglrc), KANV_REFUSED_MAKE_CURRENT);
    }
}

// Unmaps the overlay window when it is mapped.  A dying widget's overlay
// window goes with the widget's own; it is left alone.
void Kanv_HideOverlay(Kanv* kanv)
{
    if (kanv->overlay_window == None || !kanv->overlay_is_mapped || kanv->tkwin == nullptr) return;
    kwin::XUnmapWindow(Tk_Display(kanv->tkwin), kanv->overlay_window);
    kanv->overlay_is_mapped = 0;
}

// Schedules kanv_redraw_overlay once.  The record is held until the redraw
// has run, so that a widget ended in between is released only after it: the
// redraw then sees a dying widget and calls nothing.
void Kanv_PostOverlayRedisplay(Kanv* kanv)
{
    if (kanv->overlay_redisplay_pending || kanv->overlay_window == None || kanv->overlay_display_proc == nullptr ||
        kanv->tkwin == nullptr)
        return;
    Tcl_Preserve(kanv);
    Tcl_DoWhenIdle(kanv_redraw_overlay, kanv);
    kanv->overlay_redisplay_pending = 1;
}

// Runs the overlay display callback with the main context current, for a
// widget with -overlay set that is not dying.  Lets go of the hold the post
// took, which may release the record.
void kanv_redraw_overlay(ClientData data)
{
    auto* kanv = static_cast<Kanv*>(data);
    if (kanv->overlay_flag && kanv->overlay_display_proc != nullptr && can_make_current(kanv) &&
        kanv_result_check(kanv, wglMakeCurrent(kanv->hdc, kanv->hglrc), KANV_REFUSED_MAKE_CURRENT))
        kanv_call(kanv->overlay_display_proc, kanv, "overlay display");
    kanv->overlay_redisplay_pending = 0;
    Tcl_Release(kanv);
}

int Kanv_ExistsOverlay(Kanv* kanv) { return kanv->overlay_flag; }

int Kanv_GetOverlayTransparentValue(Kanv* kanv) { return kanv->overlay_transparent_pixel; }

int Kanv_OverlayIsMapped(Kanv* kanv) { return kanv->overlay_flag && kanv->overlay_is_mapped ? 1 : 0; }
