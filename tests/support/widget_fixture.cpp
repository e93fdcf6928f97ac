// widget_fixture.cpp -- the widget fixture and the callbacks the widget
// tests install.

#include "support/widget_fixture.h"

#include <GL/gl.h>

#include <algorithm>

namespace kanv_test {

// Callbacks report what a widget did through process-wide variables, which a test reads
// afterwards. One set only appends to the log; the other can also run a script in the middle of a
// callback. The fixture's SetUp empties the log and takes the baseline counts, but the acting
// state is cleared only by reset_acting, which a test calls itself.
std::vector<std::string> callback_log;

int logged(const std::string& entry)
{
    // Whole entries are compared: "reshape" does not count "reshape 100x50".
    return static_cast<int>(std::count(callback_log.begin(), callback_log.end(), entry));
}

void log_create(Kanv*) { callback_log.push_back("create"); }
void log_display(Kanv*) { callback_log.push_back("display"); }
void log_reshape(Kanv* k)
{
    callback_log.push_back("reshape " + std::to_string(Kanv_Width(k)) + "x" + std::to_string(Kanv_Height(k)));
}
void log_destroy(Kanv*) { callback_log.push_back("destroy"); }
void log_timer(Kanv*) { callback_log.push_back("timer"); }

void install_logging_defaults()
{
    Kanv_CreateFunc(log_create);
    Kanv_DisplayFunc(log_display);
    Kanv_ReshapeFunc(log_reshape);
    Kanv_DestroyFunc(log_destroy);
}

void clear_to(Kanv* k)
{
    auto* rgb = static_cast<float*>(Kanv_UserData(k));
    glViewport(0, 0, Kanv_Width(k), Kanv_Height(k));
    glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Kanv_SwapBuffers(k);
    glFinish();
}

std::string kill_kind;
std::string kill_script;
int timer_ticks = 0;
DestroySeen destroy_seen;

namespace {

void act(Kanv* k, const std::string& kind)
{
    callback_log.push_back(kind);
    if (kind == kill_kind) {
        // Cleared before the script runs, since the script may set off the same kind of callback
        // again. The script may also end the widget, so |k| is not used after it.
        kill_kind.clear();
        Tcl_Eval(Kanv_GetInterp(k), kill_script.c_str());
    }
}

}  // namespace

void on_create(Kanv* k) { act(k, "create"); }
void on_display(Kanv* k) { act(k, "display"); }
void on_reshape(Kanv* k) { act(k, "reshape"); }
void on_timer(Kanv* k)
{
    ++timer_ticks;
    act(k, "timer");
}

void on_destroy(Kanv* k)
{
    ++destroy_seen.calls;
    destroy_seen.strings_null = k->ident == nullptr && k->share_list == nullptr && k->share_context == nullptr;
    destroy_seen.tkwin_null = Kanv_GetTkWindow(k) == nullptr;
    // With no context current, a null hglrc would compare equal, so it is ruled out first.
    destroy_seen.context_current = k->hglrc != nullptr && kwin::wglGetCurrentContext() == k->hglrc;
    destroy_seen.display_kept = Kanv_GetDisplay(k) == k->display && k->display != nullptr;
    destroy_seen.screen_null = Kanv_GetScreen(k) == nullptr;
    destroy_seen.screen_number_none = Kanv_GetScreenNumber(k) == -1;
    destroy_seen.colormap_none = Kanv_GetColormap(k) == None;
    destroy_seen.ident = Kanv_Ident(k);
    callback_log.push_back("destroy");
}

void install_acting_defaults(bool with_timer)
{
    Kanv_CreateFunc(on_create);
    Kanv_DisplayFunc(on_display);
    Kanv_ReshapeFunc(on_reshape);
    Kanv_DestroyFunc(on_destroy);
    Kanv_TimerFunc(with_timer ? on_timer : nullptr);
}

void reset_acting()
{
    kill_kind.clear();
    kill_script.clear();
    timer_ticks = 0;
    destroy_seen = DestroySeen{};
}

void WidgetTest::SetUp()
{
    TkTest::SetUp();
    Kanv_ResetDefaultCallbacks();
    kwin::seam::ClearFailing();
    callback_log.clear();
    ASSERT_EQ(Kanv_Init(interp), TCL_OK);
    // Taken after Kanv_Init and subtracted in realizations(): 5 here and 7 later give 2.
    requests_at_setup = kwin::seam::PixelFormatRequestCount();
    // The default colormap's record is made on first use and kept for the
    // process: made here, it never shows as a change of a test.
    kwin::TkWinColormapRecord(display, DefaultColormap(display, DefaultScreen(display)));
    census_at_setup = kwin::seam::LiveObjects();
}

void WidgetTest::TearDown()
{
    // Seams stop failing before the base tear-down, so its own calls meet no forced failure.
    kwin::seam::ClearFailing();
    TkTest::TearDown();
    Kanv_ResetDefaultCallbacks();
}

Kanv* WidgetTest::record(const char* path)
{
    Tcl_CmdInfo info;
    // A widget's path is also a Tcl command. Comparing its procedure keeps out other commands,
    // whose client data is not a Kanv.
    if (!Tcl_GetCommandInfo(interp, path, &info) || info.proc != kanv_widget_cmd) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

int WidgetTest::realizations() const { return kwin::seam::PixelFormatRequestCount() - requests_at_setup; }

}  // namespace kanv_test
