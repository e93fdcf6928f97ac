// test_display.h -- the X display of a test program that CTest runs.

#ifndef KANV_TESTS_SUPPORT_TEST_DISPLAY_H
#define KANV_TESTS_SUPPORT_TEST_DISPLAY_H

namespace kanv_test {

// Sets DISPLAY, when it is not set, to the display named in the file that
// KANV_TEST_DISPLAY_FILE names: the private Xvfb that CTest's display
// fixture started (scripts/display.sh).  Without either, the tests that need
// no X server still run, and the others fail in their set-up.
void use_test_display();

}  // namespace kanv_test

#endif
