// win32_internal.h -- what the files of the Windows backend share.

#ifndef KANV_PLATFORM_WIN32_INTERNAL_H
#define KANV_PLATFORM_WIN32_INTERNAL_H

#include "../kwin.h"
#include "../kwin_seam.h"

namespace kwin::win32 {

// Set by InitForInterp: the Tk found is one whose private records have the
// layout this build reads (win32_init.cpp).
extern bool tk_records_known;

// The seams' notes of what the layer's own operations do
// (platform/win32/win32_seam.cpp): a pixel-format request ChooseFormat
// received, and a context made by a function the import table does not
// hold (wglCreateContextAttribsARB), which wglDeleteContext later counts
// out; and whether an operation is made to fail.  The seams live only in
// the test host's copy of the library (built with KANV_TEST_SEAMS): in the
// product DLL these are nothing.
#ifdef KANV_TEST_SEAMS
void note_pixel_format_request(const PIXELFORMATDESCRIPTOR& request);
void note_context_made();
inline bool seam_failing(seam::Op op) { return seam::IsFailing(op); }
#else
inline void note_pixel_format_request(const PIXELFORMATDESCRIPTOR&) {}
inline void note_context_made() {}
inline bool seam_failing(seam::Op) { return false; }
#endif

}  // namespace kwin::win32

#endif
