// win32_internal.h -- what the files of the Windows backend share.

#ifndef KANV_PLATFORM_WIN32_INTERNAL_H
#define KANV_PLATFORM_WIN32_INTERNAL_H

#include "../kwin.h"

namespace kwin::win32 {

// The Tk this build was compiled against, whose private font record
// win32_font.cpp reads.
inline constexpr const char* kTkPatchLevel = "8.6.13";

// Set by InitForInterp: the Tk found is kTkPatchLevel, so Tk's font records
// have the layout win32_font.cpp reads.
extern bool tk_font_record_known;

// The seams' notes of what the layer's own operations do
// (platform/win32/win32_seam.cpp): a pixel-format request ChooseFormat
// received, and a context made by a function the import table does not
// hold (wglCreateContextAttribsARB), which wglDeleteContext later counts
// out.
void note_pixel_format_request(const PIXELFORMATDESCRIPTOR& request);
void note_context_made();

}  // namespace kwin::win32

#endif
