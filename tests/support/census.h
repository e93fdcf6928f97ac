// census.h -- the layer's census of live objects, compared with an earlier
// one as a whole.
//
// Native font handles are counted too.  The layer makes one per Tk font and
// keeps it, so a test that asks for the handle of a Tk font for the first
// time in the process changes the count of fonts for good: such a test
// compares fonts by what it made, not with the census.

#ifndef KANV_TESTS_SUPPORT_CENSUS_H
#define KANV_TESTS_SUPPORT_CENSUS_H

#include <string>

#include "platform/kwin_seam.h"

namespace kanv_test {

// What changed between census |before| and census |now| (by default the
// census of this moment): each count that differs, in the order of the
// record, with its change, as in "windows -1, contexts -1"; "" when none did.
std::string census_change(const kwin::seam::Census& before, const kwin::seam::Census& now = kwin::seam::LiveObjects());

}  // namespace kanv_test

#endif
