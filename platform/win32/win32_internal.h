// win32_internal.h -- what the files of the Windows backend share.

#ifndef KANV_PLATFORM_WIN32_INTERNAL_H
#define KANV_PLATFORM_WIN32_INTERNAL_H

#include "../kwin.h"

namespace kwin::win32 {

// Set by InitForInterp: the Tk found is one whose private records have the
// layout this build reads (win32_init.cpp).
extern bool tk_records_known;

}  // namespace kwin::win32

#endif
