// The overlay layer of real widgets: what it answers when, as always here,
// no overlay exists; and what its operations do for a record that has an
// overlay window and context, which the test gives it.  None of them may
// change the current context or schedule work for a dying widget.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "fonts/kanv_fonts.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

const std::vector<std::string> kWarning = {"Warning: couldn't setup overlay.\n"};

// What the overlay display callback saw.
struct OverlaySeen {
    int calls = 0;
    kwin::HGLRC current = nullptr;  // the context current at the last call
    std::string script;             // evaluated by the callback, when set
    int released_in_script = 0;     // destroy callbacks run by that script
};
OverlaySeen overlay_seen;

void on_overlay_display(Kanv* k)
{
    ++overlay_seen.calls;
    overlay_seen.current = kwin::wglGetCurrentContext();
    if (!overlay_seen.script.empty()) {
        int before = logged("destroy");
        Tcl_Eval(Kanv_GetInterp(k), overlay_seen.script.c_str());
        overlay_seen.released_in_script = logged("destroy") - before;
    }
}

class Overlay : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure()) return;
        ocaml_install_printer();
        ocaml_take_messages();
        overlay_seen = OverlaySeen{};
        Kanv_OverlayDisplayFunc(on_overlay_display);
        install_logging_defaults();
    }

    // Creates and shows .top.w with |options|; returns its record.
    Kanv* widget(const std::string& options = "")
    {
        eval("kanv .top.w -width 80 -height 60 " + options + "; place .top.w -x 0 -y 0");
        EXPECT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; }));
        pump();
        Kanv* k = record(".top.w");
        EXPECT_NE(k, nullptr);
        EXPECT_EQ(k->context_ready, 1);
        return k;
    }

    // Handles every pending event but idle ones, then runs the idle handlers;
    // true when there were none.
    bool idle_queue_empty()
    {
        XSync(display, False);
        while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_FILE_EVENTS | TCL_TIMER_EVENTS | TCL_DONT_WAIT)) {
        }
        return Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT) == 0;
    }
};

// The three readers of a record.
struct Answers {
    int exists, transparent, mapped;
    bool operator==(const Answers& o) const
    {
        return exists == o.exists && transparent == o.transparent && mapped == o.mapped;
    }
};
Answers answers(Kanv* k)
{
    return Answers{Kanv_ExistsOverlay(k), Kanv_GetOverlayTransparentValue(k), Kanv_OverlayIsMapped(k)};
}
std::ostream& operator<<(std::ostream& os, const Answers& a)
{
    return os << "{exists " << a.exists << ", transparent " << a.transparent << ", mapped " << a.mapped << "}";
}

}  // namespace

// --- no overlay window: the way of every widget on this platform ---------------

TEST_F(Overlay, ANewWidgetHasNoOverlayWithOrWithoutTheOption)
{
    struct Case {
        const char* options;
        bool warned;
    };
    for (const Case& c : {Case{"", false}, Case{"-overlay false", false}, Case{"-overlay true", true},
                          Case{"-overlay 1 -double true", true}}) {
        SCOPED_TRACE(c.options);
        Kanv* k = widget(c.options);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(answers(k), (Answers{0, 0, 0}));
        EXPECT_EQ(ocaml_take_messages(), c.warned ? kWarning : std::vector<std::string>{});
        eval("destroy .top.w");
        pump();
    }
}

TEST_F(Overlay, ConfiguringTheOptionSetsTheFlagUntilTheNextRebuild)
{
    Kanv* k = widget();
    eval(".top.w configure -overlay true");
    EXPECT_EQ(answers(k), (Answers{1, 0, 0})) << "no overlay window is mapped";
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
    eval(".top.w configure -width 90");
    EXPECT_EQ(Kanv_ExistsOverlay(k), 1) << "a size is no rebuild";
    eval(".top.w configure -double true");
    EXPECT_EQ(ocaml_take_messages(), kWarning);
    EXPECT_EQ(answers(k), (Answers{0, 0, 0}));
}

TEST_F(Overlay, UseLayerLeavesTheCurrentContextAsItWas)
{
    Kanv* k = widget("-overlay true");
    eval("kanv .top.v -width 40 -height 40; place .top.v -x 100 -y 0");
    pump();
    Kanv* v = record(".top.v");
    ASSERT_NE(v, nullptr);
    eval(".top.w configure -overlay true");
    ASSERT_EQ(k->overlay_flag, 1);

    struct Current {
        const char* name;
        Kanv* widget;  // whose context is current; null for none
    };
    for (const Current& c : {Current{"none", nullptr}, Current{"its own", k}, Current{"another widget's", v}}) {
        SCOPED_TRACE(c.name);
        if (c.widget != nullptr)
            Kanv_MakeContextCurrent(c.widget);
        else
            ASSERT_EQ(kwin::wglMakeCurrent(nullptr, nullptr), kwin::TRUE);
        kwin::HGLRC before = kwin::wglGetCurrentContext();
        for (int layer : std::initializer_list<int>{KANV_LAYER_OVERLAY, KANV_LAYER_MAIN, 7, 0, -1}) {
            Kanv_UseLayer(k, layer);
            EXPECT_EQ(kwin::wglGetCurrentContext(), before) << "layer " << layer;
        }
    }
}

TEST_F(Overlay, PostingARedrawSchedulesNothingAndHideDoesNothing)
{
    Kanv* k = widget();
    eval(".top.w configure -overlay true");
    ASSERT_EQ(k->overlay_display_proc, &on_overlay_display);
    ASSERT_TRUE(idle_queue_empty());

    Kanv_PostOverlayRedisplay(k);
    EXPECT_EQ(k->overlay_redisplay_pending, 0);
    EXPECT_TRUE(idle_queue_empty());
    pump();
    EXPECT_EQ(overlay_seen.calls, 0);

    Kanv_HideOverlay(k);
    EXPECT_EQ(answers(k), (Answers{1, 0, 0}));
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
    EXPECT_TRUE(idle_queue_empty());
}

// --- a record with an overlay window and context ---------------------------------

namespace {

// A widget whose record the test gives an overlay: a mapped X window (a
// child of the top-level, so that it outlives the widget) and a second
// context on the widget's device context.
class WithOverlayWindow : public Overlay {
protected:
    void SetUp() override
    {
        Overlay::SetUp();
        if (HasFatalFailure()) return;
        k = widget();
        ASSERT_NE(k, nullptr);
        overlay_xid = XCreateSimpleWindow(display, top_xid(), 0, 0, 30, 20, 0, 0, 0);
        XMapWindow(display, overlay_xid);
        XSync(display, False);
        overlay_context = kwin::wglCreateContext(k->hdc);
        ASSERT_NE(overlay_context, nullptr);
        k->overlay_window = overlay_xid;
        k->overlay_hglrc = overlay_context;
        k->overlay_is_mapped = 1;
        k->overlay_flag = 1;
    }

    void TearDown() override
    {
        // The widget may be gone; only a live record gives its fields back.
        if (Kanv* live = record(".top.w")) {
            live->overlay_window = None;
            live->overlay_hglrc = nullptr;
        }
        if (overlay_context != nullptr) kwin::wglDeleteContext(overlay_context);
        if (overlay_xid != None) XDestroyWindow(display, overlay_xid);
        Overlay::TearDown();
    }

    int map_state()
    {
        XWindowAttributes atts;
        if (!XGetWindowAttributes(display, overlay_xid, &atts)) return -1;
        return atts.map_state;
    }

    Kanv* k = nullptr;
    Window overlay_xid = None;
    kwin::HGLRC overlay_context = nullptr;
};

// What the destroy callback saw of the overlay operations.
struct DyingSeen {
    int calls = 0;
    bool context_kept = false;
    int pending = -1;
    int is_mapped = -1;
};
DyingSeen dying_seen;

void on_destroy_try_overlay(Kanv* k)
{
    ++dying_seen.calls;
    kwin::HGLRC before = kwin::wglGetCurrentContext();
    Kanv_UseLayer(k, KANV_LAYER_OVERLAY);
    Kanv_UseLayer(k, KANV_LAYER_MAIN);
    dying_seen.context_kept = kwin::wglGetCurrentContext() == before;
    Kanv_PostOverlayRedisplay(k);
    dying_seen.pending = k->overlay_redisplay_pending;
    Kanv_HideOverlay(k);
    dying_seen.is_mapped = k->overlay_is_mapped;
}

}  // namespace

TEST_F(WithOverlayWindow, UseLayerSwitchesBetweenTheTwoContexts)
{
    ASSERT_EQ(kwin::wglMakeCurrent(nullptr, nullptr), kwin::TRUE);
    Kanv_UseLayer(k, KANV_LAYER_OVERLAY);
    EXPECT_EQ(kwin::wglGetCurrentContext(), overlay_context);
    Kanv_UseLayer(k, 7);
    EXPECT_EQ(kwin::wglGetCurrentContext(), overlay_context) << "other numbers are ignored";
    Kanv_UseLayer(k, KANV_LAYER_MAIN);
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc);
    Kanv_UseLayer(k, KANV_LAYER_OVERLAY);
    EXPECT_EQ(kwin::wglGetCurrentContext(), overlay_context);
    // The overlay context draws: the window shows its clear colour.
    glViewport(0, 0, 80, 60);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    XSync(display, False);
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 40, 30), 0x00FF00ul);
}

TEST_F(WithOverlayWindow, HideUnmapsAMappedOverlayOnce)
{
    ASSERT_EQ(map_state(), IsViewable);
    EXPECT_EQ(answers(k), (Answers{1, 0, 1}));
    k->overlay_transparent_pixel = 5;
    EXPECT_EQ(Kanv_GetOverlayTransparentValue(k), 5);

    Kanv_HideOverlay(k);
    EXPECT_EQ(map_state(), IsUnmapped);
    EXPECT_EQ(k->overlay_is_mapped, 0);
    EXPECT_EQ(Kanv_OverlayIsMapped(k), 0);

    // Not marked mapped: a second hide leaves the window alone.
    XMapWindow(display, overlay_xid);
    XSync(display, False);
    Kanv_HideOverlay(k);
    EXPECT_EQ(map_state(), IsViewable);

    // Mapped but without -overlay, the reader says not mapped.
    k->overlay_is_mapped = 1;
    k->overlay_flag = 0;
    EXPECT_EQ(Kanv_OverlayIsMapped(k), 0);
}

TEST_F(WithOverlayWindow, ARedrawPostedTwiceRunsOnceWithTheMainContextCurrent)
{
    ASSERT_EQ(kwin::wglMakeCurrent(nullptr, nullptr), kwin::TRUE);
    Kanv_PostOverlayRedisplay(k);
    EXPECT_EQ(k->overlay_redisplay_pending, 1);
    Kanv_PostOverlayRedisplay(k);
    EXPECT_FALSE(idle_queue_empty()) << "the redraw waits for idle time";
    pump();
    EXPECT_EQ(overlay_seen.calls, 1);
    EXPECT_EQ(overlay_seen.current, k->hglrc);
    EXPECT_EQ(k->overlay_redisplay_pending, 0);

    // Without -overlay the redraw runs and calls nothing.
    k->overlay_flag = 0;
    Kanv_PostOverlayRedisplay(k);
    EXPECT_EQ(k->overlay_redisplay_pending, 1);
    pump();
    EXPECT_EQ(overlay_seen.calls, 1);
    EXPECT_EQ(k->overlay_redisplay_pending, 0);

    // Without a callback nothing is scheduled.
    k->overlay_flag = 1;
    k->overlay_display_proc = nullptr;
    Kanv_PostOverlayRedisplay(k);
    EXPECT_EQ(k->overlay_redisplay_pending, 0);
    EXPECT_TRUE(idle_queue_empty());
}

// A redraw posted on a widget that then ends, by every way it can end:
// the callback is not called on a dying widget, the record is released once,
// after the redraw has let it go.
TEST_F(WithOverlayWindow, ARedrawPostedOnAWidgetThatThenEnds)
{
    struct Case {
        const char* name;
        const char* script;       // evaluated after the post, before idle time
        const char* by_callback;  // or evaluated by the overlay callback itself
    };
    for (const Case& c : {Case{"destroy", "destroy .top.w", ""}, Case{"rename", "rename .top.w {}", ""},
                          Case{"destroyed by its callback", "", "destroy .top.w"},
                          Case{"renamed by its callback", "", "rename .top.w {}"}}) {
        SCOPED_TRACE(c.name);
        if (record(".top.w") == nullptr) {
            k = widget();
            ASSERT_NE(k, nullptr);
            k->overlay_window = overlay_xid;
            k->overlay_hglrc = overlay_context;
            k->overlay_flag = 1;
        }
        callback_log.clear();
        overlay_seen = OverlaySeen{};
        overlay_seen.script = c.by_callback;
        Kanv_PostOverlayRedisplay(k);
        ASSERT_EQ(k->overlay_redisplay_pending, 1);
        if (*c.script != '\0') {
            eval(c.script);
            EXPECT_EQ(logged("destroy"), 0) << "the record waits for the redraw";
        }
        pump();
        EXPECT_EQ(overlay_seen.calls, *c.script != '\0' ? 0 : 1);
        EXPECT_EQ(overlay_seen.released_in_script, 0) << "the record outlives the redraw that ends it";
        EXPECT_EQ(logged("destroy"), 1);
        EXPECT_EQ(record(".top.w"), nullptr);
        EXPECT_TRUE(idle_queue_empty());
    }
}

TEST_F(WithOverlayWindow, ADyingWidgetGetsNoContextChangeNoRedrawNoHide)
{
    dying_seen = DyingSeen{};
    Kanv_WidgetDestroyFunc(k, on_destroy_try_overlay);
    eval("destroy .top.w");
    pump();
    EXPECT_EQ(dying_seen.calls, 1);
    EXPECT_TRUE(dying_seen.context_kept);
    EXPECT_EQ(dying_seen.pending, 0);
    EXPECT_EQ(dying_seen.is_mapped, 1);
    EXPECT_EQ(map_state(), IsViewable);
    EXPECT_EQ(overlay_seen.calls, 0);
}
