// widget_fixture.h -- a Tk interpreter with the package loaded, callbacks
// that record what they see, and ways to reach a widget's record.

#ifndef KANV_TESTS_SUPPORT_WIDGET_FIXTURE_H
#define KANV_TESTS_SUPPORT_WIDGET_FIXTURE_H

#include "support/harness.h"

#include <string>
#include <vector>

#include "widget/kanv_internal.h"
#include "native/kanv_native.h"
#include "palette/kanv_palette.h"
#include "platform/kwin_seam.h"

namespace kanv_test {

// What the recording callbacks saw, in order: "create", "reshape WxH" (the
// widget's size then), "display", "timer", "destroy".  WidgetTest clears it.
extern std::vector<std::string> callback_log;
// How many times |entry| stands in the log.
int logged(const std::string& entry);

// The recording callbacks: each appends its entry to the log.
void log_create(Kanv* k);
void log_display(Kanv* k);
void log_reshape(Kanv* k);
void log_destroy(Kanv* k);
void log_timer(Kanv* k);
// Installs four of the recording callbacks as the process defaults: create,
// display, reshape and destroy.  Not the timer's: with a timer callback
// every widget ticks every -time milliseconds and fills the log.
void install_logging_defaults();

// A display callback: clears the widget to the colour its user data points
// at (three floats: red, green, blue) and shows it.
void clear_to(Kanv* k);

// Callbacks that act as well: on_create, on_reshape, on_display and
// on_timer log their kind ("create", "reshape", "display", "timer") and,
// when their kind is |kill_kind|, evaluate |kill_script| once (to end their
// own widget, say); on_timer counts the ticks in |timer_ticks|.  on_destroy
// logs "destroy" and notes in |destroy_seen| what the record shows it.
extern std::string kill_kind;
extern std::string kill_script;
extern int timer_ticks;

struct DestroySeen {
    int calls = 0;                    // destroy callbacks so far
    bool strings_null = false;        // -ident, -sharelist and -sharecontext released
    bool tkwin_null = false;          // the Tk window already forgotten
    bool context_current = false;     // the widget's context current
    bool display_kept = false;        // the display still there
    bool screen_null = false;         // no screen
    bool screen_number_none = false;  // screen number -1
    bool colormap_none = false;       // no colormap
    std::string ident;                // what Kanv_Ident gave
};
extern DestroySeen destroy_seen;  // what on_destroy saw at its last call

void on_create(Kanv* k);
void on_display(Kanv* k);
void on_reshape(Kanv* k);
void on_timer(Kanv* k);
void on_destroy(Kanv* k);
// Installs the acting callbacks as the process defaults; the timer's only
// when |with_timer|, and otherwise none.
void install_acting_defaults(bool with_timer);
// Clears kill_kind, kill_script, timer_ticks and destroy_seen.
void reset_acting();

// TkTest with the package initialised in the interpreter, the process
// default callbacks reset, no seam failing and an empty log; the seams are
// cleared and the defaults reset again after the test.
class WidgetTest : public TkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The record behind a widget's path command, or null.
    Kanv* record(const char* path);
    Window xid(const char* path) { return Tk_WindowId(window(path)); }
    int realizations() const;  // pixel-format requests since SetUp

    int requests_at_setup = 0;             // the layer's pixel-format request count at SetUp
    kwin::seam::Census census_at_setup{};  // the layer's live objects at SetUp
};

}  // namespace kanv_test

#endif
