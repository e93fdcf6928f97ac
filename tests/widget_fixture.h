// widget_fixture.h -- a Tk interpreter with the package loaded, callbacks
// that record what they see, and ways to reach a widget's record.

#ifndef KANV_TESTS_WIDGET_FIXTURE_H
#define KANV_TESTS_WIDGET_FIXTURE_H

#include "harness.h"

#include <string>
#include <vector>

#include "widget/kanv_internal.h"
#include "native/kanv_native.h"
#include "palette/kanv_palette.h"
#include "platform/kwin_seam.h"

namespace kanv_test {

// What the recording callbacks saw, in order: "create", "reshape WxH",
// "display", "timer", "destroy".
extern std::vector<std::string> callback_log;
int logged(const std::string& entry);

void log_create(Kanv* k);
void log_display(Kanv* k);
void log_reshape(Kanv* k);
void log_destroy(Kanv* k);
void log_timer(Kanv* k);
// Installs the five recording callbacks as the process defaults.
void install_logging_defaults();

class WidgetTest : public TkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The record behind a widget's path command, or null.
    Kanv* record(const char* path);
    Window xid(const char* path) { return Tk_WindowId(window(path)); }
    int realizations() const;  // pixel-format requests since SetUp

    int requests_at_setup = 0;
    kwin::seam::Census census_at_setup{};
};

}  // namespace kanv_test

#endif
