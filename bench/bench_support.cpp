// bench_support.cpp -- the benchmarks' block timing and figures.

#include "bench/bench_support.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace kanv_bench {

// Reads the calling thread's CPU clock and reduces paired block times to a median with quartiles.
// The ratio, speedup and difference functions build one value per pair, matching the two sides by
// index, and pass the list to figure_of. They loop over plain's length, so widget needs at least
// as many entries.
double thread_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Figure figure_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // Both n = 4 and n = 5 pick indices 2, 1 and 3, so an even count takes the upper middle value,
    // not an average. The list must not be empty.
    return Figure{values[n / 2], values[n / 4], values[(3 * n) / 4]};
}

double median_wall(const std::vector<BlockTime>& blocks)
{
    std::vector<double> v;
    for (const BlockTime& b : blocks) v.push_back(b.wall);
    return figure_of(v).median;
}

Figure ratio_figure(const Pairs& p)
{
    std::vector<double> r;
    for (size_t i = 0; i < p.plain.size(); ++i) r.push_back(p.widget[i].wall / p.plain[i].wall);
    return figure_of(r);
}

Figure speedup_figure(const Pairs& p)
{
    std::vector<double> r;
    for (size_t i = 0; i < p.plain.size(); ++i) r.push_back(p.plain[i].wall / p.widget[i].wall);
    return figure_of(r);
}

Figure difference_us_figure(const Pairs& p, int frames, bool cpu)
{
    std::vector<double> d;
    for (size_t i = 0; i < p.plain.size(); ++i) {
        double w = cpu ? p.widget[i].cpu : p.widget[i].wall;
        double b = cpu ? p.plain[i].cpu : p.plain[i].wall;
        d.push_back((w - b) / frames * 1e6);
    }
    return figure_of(d);
}

void print_figure(const char* name, const Figure& f)
{
    std::printf("%s: %.3f\n%s_spread: %.3f\n", name, f.median, name, f.q3 - f.q1);
}

}  // namespace kanv_bench
