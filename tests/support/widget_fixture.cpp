// widget_fixture.cpp -- the widget fixture and its recording callbacks.

#include "support/widget_fixture.h"

#include <algorithm>

namespace kanv_test {

std::vector<std::string> callback_log;

int logged(const std::string& entry)
{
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

void WidgetTest::SetUp()
{
    TkTest::SetUp();
    Kanv_ResetDefaultCallbacks();
    kwin::seam::ClearFailing();
    callback_log.clear();
    ASSERT_EQ(Kanv_Init(interp), TCL_OK);
    requests_at_setup = kwin::seam::PixelFormatRequestCount();
    census_at_setup = kwin::seam::LiveObjects();
}

void WidgetTest::TearDown()
{
    kwin::seam::ClearFailing();
    TkTest::TearDown();
    Kanv_ResetDefaultCallbacks();
}

Kanv* WidgetTest::record(const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info) || info.proc != kanv_widget_cmd) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

int WidgetTest::realizations() const { return kwin::seam::PixelFormatRequestCount() - requests_at_setup; }

}  // namespace kanv_test
