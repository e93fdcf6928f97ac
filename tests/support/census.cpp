// census.cpp -- the comparison of two censuses of the layer's live objects.

#include "support/census.h"

namespace kanv_test {

std::string census_change(const kwin::seam::Census& before, const kwin::seam::Census& now)
{
    // Pairs the label to print with a pointer to member, so one loop can read the same count from
    // both records.
    struct Count {
        const char* name;
        int kwin::seam::Census::*field;
    };
    // The order of this table is the order of the report, and a count without a row here is never
    // compared.
    static constexpr Count kCounts[] = {
        {"windows", &kwin::seam::Census::windows},   {"dcs", &kwin::seam::Census::dcs},
        {"contexts", &kwin::seam::Census::contexts}, {"palettes", &kwin::seam::Census::palettes},
        {"fonts", &kwin::seam::Census::fonts},
    };
    std::string change;
    for (const Count& c : kCounts) {
        int delta = now.*c.field - before.*c.field;
        if (delta == 0) continue;
        if (!change.empty()) change += ", ";
        // std::to_string writes the minus itself, so only a rise needs a sign: 3 to 2 gives "-1",
        // 0 to 2 gives "+2".
        change += std::string(c.name) + " " + (delta > 0 ? "+" : "") + std::to_string(delta);
    }
    return change;
}

}  // namespace kanv_test
