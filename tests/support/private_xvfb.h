// private_xvfb.h -- X servers of the test program's own, for the screens
// the shared one does not have: other default depths, several screens.
//
// A server is started on first use and kept for the rest of the process:
// Tk never closes a display it has opened, so the server must outlive
// every interpreter that used it.  The kernel asks it to end (SIGTERM) when
// the thread that started it, the program's main thread, ends, even when
// the program is killed.

#ifndef KANV_TESTS_SUPPORT_PRIVATE_XVFB_H
#define KANV_TESTS_SUPPORT_PRIVATE_XVFB_H

#include <string>
#include <vector>

namespace kanv_test {

// The display name (":N") of an Xvfb started with |arguments| (its screens
// and extensions, as in {"-screen", "0", "320x240x16"}), on a free display
// number of its own; the same server for the same arguments.  "" when no
// server could be started.
std::string private_xvfb(const std::vector<std::string>& arguments);

}  // namespace kanv_test

#endif
